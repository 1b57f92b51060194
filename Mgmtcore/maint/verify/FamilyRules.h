// Which images suit which adapter family. The family is the adapter's PCI
// device id; the image side is an image id byte (and, for AWC areas, the
// family the image's id byte names). One rule a program type or area kind,
// each reading the family's id list (IdLists.def, FamilyListUse.def).
//
// Rule results: 0 passes, kImageIncompatible, kImageNewerRevision (the
// 0xF800 function-firmware rule), 4 for a null program header.
#pragma once
#include <cstdint>
#include <cstdio>

namespace maint {

// Program kinds of the id lists.
enum class ListKind : uint8_t { kFuncFw, kBootBios, kSli1, kSli2, kSli3, kFwc };

// An id list: a count byte n, then n id bytes. Null: no list.
using IdList = const uint8_t*;
// The list a family tests for a kind (the OEM list when 'oem' and the
// family has one); null when the family has none.
IdList FamilyIdList(uint32_t family, ListKind kind, bool oem);
// The list of an owner family itself (no sharing); null when it has none.
IdList OwnIdList(uint32_t owner, ListKind kind, bool oem);
// 0 when the id's low 8 bits are in the list, else 1.
uint32_t CheckIdInList(uint32_t id, IdList list);

// Program rules: 'programWord1' is word 1 of the program header in host
// order (type, id byte, version).
uint32_t CheckFuncFwPrg(uint32_t family, const uint32_t* programWord1, uint8_t oem);
uint32_t CheckBootBiosPrg(uint32_t family, const uint32_t* programWord1, uint8_t oem);
uint32_t CheckSli1Prg(uint32_t family, const uint32_t* programWord1, uint8_t oem);
uint32_t CheckSli2Prg(uint32_t family, const uint32_t* programWord1, uint8_t oem);
uint32_t CheckSli3Prg(uint32_t family, const uint32_t* programWord1, uint8_t oem);

// Area rules (ids from the area header's AVersion).
uint32_t CheckDWCImageType(uint32_t family, uint8_t id, uint8_t oem);
uint32_t CheckBWCImageType(uint32_t family, uint8_t id);
uint32_t CheckFWCImageType(uint32_t family, uint8_t id);
// AWC areas: the image family from the image's id byte (ReadImageFamily),
// the id byte itself when it is 0xC0 or 0xE0 (else 0).
uint32_t CheckAWC(uint32_t family, uint32_t imageFamily, uint8_t imageIdByte, uint8_t oem);

// The family an AWC image's id byte names (the word at offset 624 of the
// area that starts at 'areaStart', the file's first area by default; the
// whole word when the byte names none); 'idByte' (optional) receives 192
// or 224 for those bytes, else 0. kImageFileError when the file cannot be
// positioned, kImageFileEnded when it ends before the word. Leaves the
// position after the word (or at the file's end).
uint32_t ReadImageFamily(std::FILE* file, uint8_t* idByte, long areaStart = 0);
uint32_t ImageFamilyOfIdByte(uint8_t idByte);

// 2 when the text after the first '.' of the name is "aif" or "AIF"
// (a plain image), else 1.
int ImageFormatFromName(const char* name);

// 0 when the board family runs the AWC line of the image family, else 1.
uint32_t CompareAwcFamilyCodes(uint32_t boardFamily, uint32_t imageFamily);
uint32_t CompareAwcFamily(uint32_t board, uint32_t imageFamily);

// True for a program of type 2, 7 or 11 whose version digits (bits 15-12
// or 11-8 of the first id word) hold a zero.
bool HasZeroRevisionNibble(const uint32_t* programId);

// The adapter type code an image's records name for a family (0 none).
uint32_t FamilyTypeCode(uint32_t family);

}  // namespace maint
