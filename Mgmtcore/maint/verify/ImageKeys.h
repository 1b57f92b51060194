// The key-encryption-key (KEK) record of a signed image part and the option
// ROM of a boot image, as the image checks read them from the file (no
// adapter is asked). The download moves the adapter's KEK with the rows
// of KekTable (download/KekUpdate.h).
//
// KEK record: 264 bytes; word 0 (big-endian) is its flag word (not zero:
// the download clears the adapter's security data afterwards); bytes
// 112-263 the KEK id text in file byte order, zero-padded.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "mgmtcore/rm_api.h"
#include "verify/ImageFormat.h"

namespace maint {

inline constexpr uint32_t kKekRecordBytes = 264;
inline constexpr uint32_t kKekIdOffset = 112;
inline constexpr uint32_t kKekIdBytes = 152;

// The download KEKs, in table order: row 0 the default KEK (no update
// leads to it), row 1, row 2 (whose predecessor is row 1).
struct KekRow {
  std::string_view id;
  uint32_t flags;       // bit 0: reached only by zeroizing
  uint8_t predecessor;  // the row the adapter must hold before this one is set
};
inline constexpr KekRow kKekRows[] = {
    {"KORVAT DEFAULT DOWNLOAD KEK", 1, 0},
    {"KORVAT DOWNLOAD KEK 1", 0, 0},
    {"KORVAT DOWNLOAD KEK 2", 0, 1},
};
// The row whose id is exactly 'id' (length and text): -1 for none. An id
// that only begins with a row's id names no row.
int FindKekRow(std::string_view id);

// Reads the record 'distance' bytes from the file position: the id into
// 'id' (room in *size, at least 152, else 93; out: its length up to the
// first zero byte), the flag word sets *clearFlag to 1 when not zero. 0,
// 93, kImageFileError (seek or read), kImageFileEnded. Leaves the position
// after the record.
uint32_t ReadKekIdFromPRG(std::FILE* file, char* id, uint32_t* size, long distance, uint8_t* clearFlag);
// 0 when the record names a known KEK; 93 when not or unreadable;
// kImageFileError when the position cannot be restored.
uint32_t ValidateKekIdFromImage(std::FILE* file, long distance, uint8_t* clearFlag);

// Verification side: 0 only when the part's own record names a known KEK
// and its flag word is set, else kImageNotSigned; kImageFileError, 4 for a
// null argument. The position is left where it was.
uint32_t CheckAwcKekId(std::FILE* file, const AifHeader* area, uint8_t* clearFlag);
uint32_t CheckPrgKekId(std::FILE* file, const PrgHeader* header, uint8_t* clearFlag, uint8_t shifted);
// An FWC area's program must also fit the area ('areaBytes', its rosize):
// a length word past it would place the record in what follows the area.
uint32_t CheckFwcKekId(std::FILE* file, uint8_t* clearFlag, uint64_t areaBytes = UINT64_MAX);

// Where the record lies from the file position of each caller.
inline long AwcKekDistance(const AifHeader& area) { return long(area.rosize) - 268; }
inline long PrgKekDistance(const PrgHeader& h, bool shifted) { return long(h.word[8]) - (shifted ? 264 : 268); }
inline long FwcKekDistance(const PrgHeader& h) { return long(h.word[8]) - 264; }
// Whether the part's record lies inside the part itself, after a program's
// header and before its end (an AWC area's within its content): a record
// found anywhere else belongs to no part, or to another one.
inline bool KekRecordInside(int64_t offset, uint64_t partBytes, uint32_t headerBytes) {
  return offset >= int64_t(headerBytes) && uint64_t(offset) + kKekRecordBytes <= partBytes;
}
inline bool AwcKekInside(const AifHeader& area) {
  return KekRecordInside(int64_t(area.rosize) - 268, area.rosize, 0);
}
// The same record offset, from the program's start, however it is read.
inline bool PrgKekInside(const PrgHeader& h) { return KekRecordInside(int64_t(h.word[8]) - 220, h.word[0], kPrgHeaderBytes); }
inline bool FwcKekInside(const PrgHeader& h, uint64_t areaBytes) {
  return h.word[0] <= areaBytes && KekRecordInside(int64_t(h.word[8]) - 216, h.word[0], kPrgHeaderBytes);
}

// The PCI data structure of the option ROM at the file position (28
// bytes): 0, 1 not a valid ROM or a null argument, kImageFileError,
// kImageFileEnded.
uint32_t ReadBootImagePciHeader(std::FILE* file, uint8_t* pciHeader);
// The boot image's option ROM must be built for the family's device (0xF180
// on 0xF180, anything else on the six others of its line; other families
// are not checked): 0, kImageIncompatible, or the ROM read's failure. The
// position is restored.
uint32_t ValidateQuorinOrDrubelBootProgId(std::FILE* file, uint32_t family);

}  // namespace maint
