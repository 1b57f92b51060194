// The adapter side of the download key-encryption keys (KEK): reading the
// KEK an adapter holds, moving it forward along the KekTable rows
// (verify/ImageKeys.h) to the KEK a signed image part was made for, and
// clearing the adapter's security data after such a download. All of it
// goes through the security mailbox (0xF9). The caller holds the board's
// semaphore.
//
// Key material: rows 1 and 2 carry key fields that the adapter receives
// inside SET KEK. They come from the settings DownloadKek1/DownloadKek2
// (base/Settings.def); there is no built-in key, and without a setting the
// adapter is never moved to that row. Key bytes are never traced.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>

#include "mgmtcore/rm_api.h"
#include "verify/ImageFormat.h"

namespace maint {

inline constexpr uint8_t kMbxSecurity = 0xF9;
inline constexpr uint16_t kMbxSecurityNotSupported = 0xF06;

// The two key fields of a row.
struct KekKeyFields {
  uint8_t shortField[8] = {};
  uint8_t longField[40] = {};
};
// Row 0: both fields zero. Rows 1-2: from their setting; nullopt when it is
// missing or not 96 hexadecimal digits (clear or protected). Other rows:
// nullopt.
std::optional<KekKeyFields> KekKeyMaterial(int row);

// The adapter's KEK id: 'id' receives the answer's 64 id bytes (the rest
// of its 152 zeroed), *size in: its room (at least 152, else 93), out: the
// id length the adapter gave. 0, 2 (the adapter does not support the
// command), 93, 4 for a null argument.
uint32_t GetKEK_ID(uint32_t board, char* id, uint32_t* size);
// Sets the adapter's KEK to row 'row' of KekTable: 0, 2, 93 (also for a row
// outside the table or without key material, before any mailbox).
uint32_t SetKEK(uint32_t board, int row);
// Moves the adapter to the KEK the image names (exactly one row's id):
// the SET KEK steps along the predecessors, then the id read back must be
// the image's. 0, 2 (not supported), 93, 4 for a null id.
uint32_t ProcessKEK(uint32_t board, const char* imageId, const uint32_t* length);
// Clears the adapter's security data: 0, 189 when the adapter came back
// ready afterwards, or the failed zeroize mailbox's status (2 not
// supported, 93): the keys were then not cleared.
uint32_t ZeroizeSecurityData(uint32_t board);

// Download side of a signed part: reads its own KEK record (setting *clearFlag
// when its flag word is set, never clearing it) and moves the adapter to its
// KEK; an adapter without the KEK commands passes. 0, 4, kImageNotSigned,
// kImageFileError, a read status, or ProcessKEK's 93. The file position is
// left where it was.
uint32_t AuthenticateAWC(uint32_t board, std::FILE* file, const AifHeader* area, uint8_t* clearFlag);
uint32_t AuthenticatePRG(uint32_t board, std::FILE* file, const PrgHeader* header, uint8_t* clearFlag);
uint32_t AuthenticateFWC(uint32_t board, std::FILE* file, uint8_t* clearFlag, uint64_t areaBytes = UINT64_MAX);

}  // namespace maint
