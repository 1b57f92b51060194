// The flash side of the firmware download of the mailbox adapters: the
// adapter's flash load list (a chain in adapter memory headed by the word
// at 0x79C), the deletion of programs, the wait for the adapter before a
// flash erase, the adapter's error code, and the names and version texts of
// the programs in the list. Every mailbox goes through IssueMboxWithRetry;
// a failed one is recorded as the last mailbox failure.
#pragma once
#include <cstdint>
#include <vector>

#include "access/CoreServices.h"
#include "mgmtcore/rm_api.h"

namespace maint {

inline constexpr uint32_t kLoadListHead = 0x79C;  // head word, and the chain's end mark
inline constexpr int kLoadListEmpty = 1;
inline constexpr int kLoadListEnd = 2;
inline constexpr int kFlashDumpFailed = static_cast<int>(0xFFFF0000);

// A walk of the chain: the next entry's address (0 before the first), and
// the entries met, so that a chain that comes back ends.
struct LoadListWalk {
  uint32_t position = 0;
  std::vector<uint32_t> visited;
};

// The used entries of the list into the record (at most 20): 0; 1 empty
// list or a chain that revisits an entry; 191 when more than 20 programs
// are chained (the 20 first are kept); 0xFFFF0000 a dump failed; -1 a
// version pointer outside its program.
int ReadFlashLoadList(uint32_t board, kvtaccess::FlashLoadList* list);
// Every used entry of the chain, however many (the clean-ups of a full
// flash must reach them all): 0, 1 empty list or a revisited entry, or a
// read error (the entries before it kept).
int ReadLoadListEntries(uint32_t board, std::vector<kvtaccess::FlashLoadEntry>& entries);
// The next used entry: 0, 2 at the chain's end, 1 for an empty list or a
// revisited entry, or a read error. Free slots are skipped.
int ReadNextLoadListEntry(uint32_t board, kvtaccess::FlashLoadEntry* entry, LoadListWalk& walk);
// Deletes every used entry of the program type: 0, or the list read's or
// the first failing delete's error.
int DeleteImageType(uint32_t board, uint8_t type);
// The delete-program mailbox (0x1D) for one program id.
int DeleteFlashProgram(uint32_t board, const uint32_t* programId);
// Polls control register 8 for the ready bits: 0xFFFE0000 unreadable, the
// adapter error code, 1 (first bit never came), 3 (second never came), 2.
uint32_t WaitAdapterReady(uint32_t board);
// 0, 0xFFF40000 plus the error code, 0xFFFC0000 memory unreadable.
uint32_t ReadAdapterErrorCode(uint32_t board);
void GetProgramTypeName(const uint32_t* programId, char* out, size_t size);
// The version text of an entry (kind 1): 0 or -1.
int GetLoadListEntryVersion(uint32_t board, int kind, kvtaccess::FlashLoadEntry* entry);
// The boot code name and version of a boot BIOS program id ("XX" for an
// unknown id byte).
void GetBootCodeName(const uint32_t* programId, char* out, size_t size);

}  // namespace maint
