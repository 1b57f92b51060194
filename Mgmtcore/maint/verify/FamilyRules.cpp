#include "verify/FamilyRules.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "core/LocalAdapterTable.h"
#include "core/MaintServices.h"
#include "verify/ImageFormat.h"
#include "verify/ImageTrace.h"

namespace maint {
namespace {

struct IdListRow {
  uint16_t owner;
  ListKind kind;
  bool oem;
  std::array<uint8_t, 9> list;  // count byte, then the ids
};

constexpr IdListRow MakeList(uint16_t owner, ListKind kind, bool oem, std::initializer_list<uint8_t> ids) {
  IdListRow row{owner, kind, oem, {}};
  row.list[0] = static_cast<uint8_t>(ids.size());
  size_t i = 1;
  for (uint8_t id : ids) row.list[i++] = id;
  return row;
}

using enum ListKind;
#define KVT_ID_LIST(owner, kind, oem, ...) MakeList(owner, kind, oem, {__VA_ARGS__}),
const IdListRow kIdLists[] = {
#include "verify/IdLists.def"
};
#undef KVT_ID_LIST

struct FamilyListRow {
  uint16_t family;
  std::array<uint16_t, 5> owner;     // T2, T3, T6, T7, TB
  std::array<uint16_t, 5> oemOwner;  // 0: the list without the OEM flag
};
#define KVT_FAMILY_LISTS(f, t2, t3, t6, t7, tb, o2, o3, o6, o7, ob) {f, {t2, t3, t6, t7, tb}, {o2, o3, o6, o7, ob}},
constexpr FamilyListRow kFamilyLists[] = {
#include "verify/FamilyListUse.def"
};
#undef KVT_FAMILY_LISTS

const FamilyListRow* FamilyRow(uint32_t family) {
  for (const FamilyListRow& r : kFamilyLists)
    if (r.family == family) return &r;
  return nullptr;
}

bool IsNewerLayoutFamily(uint32_t family) { return core::CheckExpRomFamily(family) == 0; }

// The Dorwen and Morvash variants trace the rule they run.
struct VariantTraces {
  const char* lines[5];  // 0xFC10, 0xFC1D, 0xFC20, 0xFC2D, 0xF0F5-0xF0F7
};
int VariantIndex(uint32_t family) {
  switch (family) {
    case 0xFC10: return 0;
    case 0xFC1D: return 1;
    case 0xFC20: return 2;
    case 0xFC2D: return 3;
    case 0xF0F5: case 0xF0F6: case 0xF0F7: return 4;
    default: return -1;
  }
}
constexpr VariantTraces kProgramTraces[] = {
    {{"[CheckFuncFwPrg] BRISCA_DORWEN single T2\n", "[CheckFuncFwPrg] BRISCA_DORWEN dual T2\n",
      "[CheckFuncFwPrg] TALVIN_DORWEN single T2\n", "[CheckFuncFwPrg] TALVIN_DORWEN dual T2\n",
      "[CheckFuncFwPrg] MORVASH T2\n"}},
    {{"[CheckBootBiosPrg] BRISCA_DORWEN single T3\n", "[CheckBootBiosPrg] BRISCA_DORWEN dual T3\n",
      "[CheckBootBiosPrg] T_DORWEN  single T3\n", "[CheckBootBiosPrg] T_DORWEN dual T3\n",
      "[CheckBootBiosPrg] MORVASH T3\n"}},
    {{"[CheckSli1Prg] B_DORWEN single T6\n", "[CheckSli1Prg] B_DORWEN dual T6\n", "[CheckSli1Prg] T_DORWEN single T6\n",
      "[CheckSli1Prg] T_DORWEN dual T6\n", "[CheckSli1Prg]  MORVASH T6\n"}},
    {{"[CheckSli2Prg] B_DORWEN single T7\n", "[CheckSli2Prg] B_DORWEN dual T7\n", "[CheckSli2Prg] T_DORWEN single T7\n",
      "[CheckSli2Prg] T_DORWEN dual T7\n", "[CheckSli2Prg] MORVASH T3\n"}},
    {{"[CheckSli3Prg]BRISCA_DORWEN single TB\n", "[CheckSli3Prg] BRISCA_DORWEN dual TB\n",
      "[CheckSli3Prg] TALVIN_DORWEN single TB\n", "[CheckSli3Prg] TALVIN_DORWEN dual TB\n",
      "[CheckSli3Prg] MORVASH TB\n"}},
};

uint32_t ProgramRule(uint32_t family, const uint32_t* word1, uint8_t oem, ListKind kind) {
  if (word1 == nullptr) return 4;
  if (kind == kFuncFw && family == 0xF800 && ((*word1 >> 12) & 0xF) > 2 && (*word1 & 0x800) != 0)
    return kImageNewerRevision;
  if (const int v = VariantIndex(family); v >= 0)
    KVT_IMAGE_TRACE("%s", kProgramTraces[static_cast<int>(kind)].lines[v]);
  const IdList list = FamilyIdList(family, kind, oem != 0);
  if (list == nullptr) return kImageOk;
  return CheckIdInList(*word1 >> 16, list) == 0 ? kImageOk : kImageIncompatible;
}

struct ImageFamilyRow {
  uint16_t family;
  std::initializer_list<uint8_t> bytes;
};
// The id byte 152 names 0xE100: no other byte of the table does.
const ImageFamilyRow kImageFamilies[] = {
    {0x1AE5, {0, 10}},    {0xF700, {16, 26}},  {0xF0E1, {24}},           {0xF800, {32}},      {0xF015, {40}},
    {0xF085, {48}},       {0xF0F5, {56}},      {0xF900, {64, 74}},       {0xF011, {72}},      {0xF095, {80, 81}},
    {0xFE05, {88}},       {0xF980, {96, 106}}, {0xF098, {112, 113}},     {0xF180, {114}},     {0xF100, {120}},
    {0xFA00, {128, 138}}, {0xF0A5, {144, 145}}, {0xE100, {152}},         {0xFB00, {160, 161}}, {0xF0D1, {168}},
    {0xF0A1, {176, 177}}, {0xFD00, {192, 202, 203}}, {0xF0D5, {208, 209}}, {0xFE00, {224, 234, 235}},
    {0xF0E5, {240, 241}},
};

struct AwcPairRow {
  uint16_t imageFamily;
  std::initializer_list<uint16_t> boards;
};
const AwcPairRow kAwcPairs[] = {
    {0xF980, {0xF980, 0xF98D}},
    {0xF098, {0xF098}},
    {0xFA00, {0xFA00, 0xFA0D, 0xFC00}},
    {0xF0A5, {0xF0A5, 0xFDA5}},
    {0xF0A1, {0xF0A1}},
    {0xFD00, {0xFD00, 0xFD0D, 0xFC10, 0xFC1D, 0xFD11, 0xFD12}},
    {0xF0D5, {0xF0D5}},
    {0xF0D1, {0xF0D1}},
    {0xFE00, {0xFE00, 0xFE04, 0xFE0D, 0xFC20, 0xFC2D, 0xFE11, 0xFE12}},
    {0xF0E5, {0xF0E5}},
    {0xF0E1, {0xF0E1}},
    {0xF0F5, {0xF0F5, 0xF0F6, 0xF0F7}},
    {0xF100, {0x338F, 0xF100, 0xF104, 0xF10A, 0xF10B, 0xF111, 0xF112, 0xFC40}},
    {0xF015, {0xF015}},
    {0xF011, {0xF011}},
    {0xF180, {0xF180}},
    {0xFE05, {0xFE05, 0xFED5}},
    {0xE100, {0xE100, 0xE10A, 0xE10C, 0xFC50, 0xE131}},
};

bool In(uint32_t v, std::initializer_list<uint32_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

struct TypeCodeRow {
  uint8_t code;
  std::initializer_list<uint16_t> families;
};
const TypeCodeRow kTypeCodes[] = {
    {1, {0x1AE5}}, {3, {0xF700}}, {4, {0xF800, 0xF802}}, {6, {0xF085, 0xF185}}, {7, {0xF900, 0xF902}},
    {10, {0xF095, 0xF295, 0xF912}}, {12, {0xF098}}, {13, {0xF980}}, {14, {0xF98D}}, {15, {0xFA00, 0xFA0D}},
    {17, {0xF0A5, 0xFDA5}}, {19, {0xF0A1}}, {20, {0xFD00}}, {21, {0xFD0D}}, {22, {0xF0D5}}, {23, {0xF0D1}},
    {24, {0xFE0D}}, {25, {0xFE00}}, {26, {0xF0E5}}, {27, {0xF0E1}}, {28, {0xFC00}}, {29, {0xFC10}},
    {30, {0xFC1D}}, {31, {0xFC20}}, {32, {0xFC2D}}, {33, {0xF0F5, 0xF0F6, 0xF0F7}}, {34, {0xFD11}},
    {35, {0xFD12}}, {36, {0xFE11}}, {37, {0xFE12}}, {38, {0xFE04}},
    {39, {0xF100, 0xF104, 0xF10A, 0xF111, 0xF112}}, {40, {0xF015}}, {41, {0xF011}}, {42, {0xFC40}},
    {43, {0xF180}}, {44, {0xFE05}}, {45, {0xFED5}}, {46, {0x338F, 0xF10B}},
    {47, {0xE100, 0xE10A, 0xE10C, 0xE131}}, {48, {0xFC50}},
};

}  // namespace

IdList OwnIdList(uint32_t owner, ListKind kind, bool oem) {
  for (const IdListRow& r : kIdLists)
    if (r.owner == owner && r.kind == kind && r.oem == oem) return r.list.data();
  return nullptr;
}

IdList FamilyIdList(uint32_t family, ListKind kind, bool oem) {
  if (kind == kFwc) return family == 0xF180 ? OwnIdList(0xF180, kFwc, false) : nullptr;
  const FamilyListRow* row = FamilyRow(family);
  if (row == nullptr) return nullptr;
  const size_t k = static_cast<size_t>(kind);
  if (oem && row->oemOwner[k] != 0) return OwnIdList(row->oemOwner[k], kind, true);
  return row->owner[k] == 0 ? nullptr : OwnIdList(row->owner[k], kind, false);
}

uint32_t CheckIdInList(uint32_t id, IdList list) {
  if (list == nullptr) return 1;
  const uint8_t wanted = static_cast<uint8_t>(id);
  for (uint32_t i = 1; i <= list[0]; ++i)
    if (list[i] == wanted) return 0;
  return 1;
}

uint32_t CheckFuncFwPrg(uint32_t family, const uint32_t* w, uint8_t oem) { return ProgramRule(family, w, oem, kFuncFw); }
uint32_t CheckBootBiosPrg(uint32_t family, const uint32_t* w, uint8_t oem) {
  return ProgramRule(family, w, oem, kBootBios);
}
uint32_t CheckSli1Prg(uint32_t family, const uint32_t* w, uint8_t oem) { return ProgramRule(family, w, oem, kSli1); }
uint32_t CheckSli2Prg(uint32_t family, const uint32_t* w, uint8_t oem) { return ProgramRule(family, w, oem, kSli2); }
uint32_t CheckSli3Prg(uint32_t family, const uint32_t* w, uint8_t oem) { return ProgramRule(family, w, oem, kSli3); }

uint32_t CheckDWCImageType(uint32_t family, uint8_t id, uint8_t oem) {
  if (!IsNewerLayoutFamily(family) || family == 0xFB00) {
    KVT_IMAGE_TRACE("%s\n", "[CheckDWCImageType] fileType=FILE_TYPE_DWC (Initial SLI2. default case)");
    return kImageIncompatible;
  }
  const IdList list = FamilyIdList(family, kSli2, oem != 0);
  if (list == nullptr || CheckIdInList(id, list) == 0) return kImageOk;
  static const char* const kRefusals[] = {"[CheckDWCImageType] DWC: BRISCA_DORWEN: T7 incompat\n",
                                          "[CheckDWCImageType] DWC: BRISCADC_DORWEN: T7 incompat\n",
                                          "[CheckDWCImageType] DWC: TALVIN_DORWEN: T7 incompat\n",
                                          "[CheckDWCImageType] DWC: TALVINDC_DORWEN: T7 incompat\n"};
  if (const int v = VariantIndex(family); v >= 0 && v < 4) KVT_IMAGE_TRACE("%s", kRefusals[v]);
  return kImageIncompatible;
}

uint32_t CheckBWCImageType(uint32_t family, uint8_t id) {
  if (!IsNewerLayoutFamily(family) || family == 0xFB00) {
    KVT_IMAGE_TRACE("%s\n", "[CheckBWCImageType] fileType=FILE_TYPE_BWC (default case)");
    return kImageIncompatible;
  }
  const IdList list = FamilyIdList(family, kBootBios, false);
  if (list == nullptr || CheckIdInList(id, list) == 0) return kImageOk;
  static const char* const kRefusals[] = {
      "[CheckBWCImageType] BWC: BRISCA_DORWEN: incompat\n", "[CheckBWCImageType] BWC: BRISCADC_DORWEN: incompat\n",
      "[CheckBWCImageType] BWC: TALVIN_DORWEN: incompat\n", "[CheckBWCImageType] BWC: TALVINDC_DORWEN: incompat\n",
      "[CheckBWCImageType] BWC: MORVASH: incompat\n"};
  if (const int v = VariantIndex(family); v >= 0) KVT_IMAGE_TRACE("%s", kRefusals[v]);
  return kImageIncompatible;
}

uint32_t CheckFWCImageType(uint32_t family, uint8_t id) {
  if (family == 0xF180 && CheckIdInList(id, FamilyIdList(family, kFwc, false)) == 0) return kImageOk;
  if (family != 0xF180) KVT_IMAGE_TRACE("%s\n", "[CheckFWCImageType] fileType=FILE_TYPE_FWC (default case)");
  return kImageIncompatible;
}

uint32_t CheckAWC(uint32_t family, uint32_t imageFamily, uint8_t idByte, uint8_t oem) {
  auto refuse = [](const char* trace) {
    if (trace != nullptr) KVT_IMAGE_TRACE("%s", trace);
    return kImageIncompatible;
  };
  auto wants = [&](uint32_t expected) { return imageFamily == expected ? kImageOk : kImageIncompatible; };
  if (In(family, {0x338F, 0xF100, 0xF104, 0xF10A, 0xF10B, 0xF111, 0xF112, 0xFC40})) return wants(0xF100);
  if (In(family, {0xE100, 0xE10A, 0xE10C, 0xE131, 0xFC50})) return wants(0xE100);
  if (In(family, {0xF0A5, 0xFDA5})) return wants(0xF0A5);
  if (In(family, {0xF0F5, 0xF0F6, 0xF0F7})) return wants(0xF0F5);
  if (In(family, {0xF980, 0xF98D})) return wants(0xF980);
  if (In(family, {0xFA00, 0xFA0D, 0xFC00})) return wants(0xFA00);
  if (In(family, {0xFE05, 0xFED5})) return wants(0xFE05);
  if (In(family, {0xF011, 0xF015, 0xF098, 0xF0A1, 0xF0D1, 0xF0D5, 0xF0E1, 0xF0E5, 0xF180, 0xFB00}))
    return wants(family);
  if (In(family, {0xFD00, 0xFD0D})) {
    if (imageFamily != 0xFD00) return kImageIncompatible;
    if (oem != 0 && idByte != 0xC0) return refuse("[CheckAWC] AWC: Tarvik_Vextra BRISCA: type not C0\n");
    return kImageOk;
  }
  if (In(family, {0xFE00, 0xFE0D})) {
    if (imageFamily != 0xFE00) return kImageIncompatible;
    if (oem != 0 && idByte != 0xE0) return refuse("[CheckAWC] AWC: Tarvik_Vextra TALVIN: type not E0\n");
    return kImageOk;
  }
  if (In(family, {0xFC10, 0xFC1D, 0xFD11, 0xFD12}))
    return idByte == 0xC0 ? kImageOk : refuse("[CheckAWC] AWC: BRISCA_DORWEN/ENT: type not C0\n");
  if (In(family, {0xFC20, 0xFC2D, 0xFE04, 0xFE11, 0xFE12}))
    return idByte == 0xE0 ? kImageOk : refuse("[CheckAWC] AWC: TALVIN_DORWEN/ENT/LONGWAVE: type not E0\n");
  return kImageIncompatible;
}

uint32_t ImageFamilyOfIdByte(uint8_t idByte) {
  for (const ImageFamilyRow& r : kImageFamilies)
    if (std::find(r.bytes.begin(), r.bytes.end(), idByte) != r.bytes.end()) return r.family;
  return 0;
}

uint32_t ReadImageFamily(std::FILE* file, uint8_t* idByte, long areaStart) {
  if (std::fseek(file, areaStart + static_cast<long>(kAwcIdWordOffset), SEEK_SET) != 0) return kImageFileError;
  uint8_t bytes[4] = {};
  if (idByte != nullptr) *idByte = 0;
  // A file that ends before the word names no family (its zero bytes would
  // name the first one).
  if (std::fread(bytes, 1, 4, file) != 4) return kImageFileEnded;
  const uint32_t word = BigEndianWord(bytes);
  const uint8_t id = static_cast<uint8_t>(word >> 16);
  if (idByte != nullptr) *idByte = (id == 192 || id == 224) ? id : 0;
  const uint32_t family = ImageFamilyOfIdByte(id);
  return family != 0 ? family : word;
}

int ImageFormatFromName(const char* name) {
  if (name == nullptr) return 1;
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) return 1;
  return (std::strcmp(dot + 1, "aif") == 0 || std::strcmp(dot + 1, "AIF") == 0) ? 2 : 1;
}

uint32_t CompareAwcFamilyCodes(uint32_t boardFamily, uint32_t imageFamily) {
  for (const AwcPairRow& r : kAwcPairs) {
    if (r.imageFamily != imageFamily) continue;
    if (std::find(r.boards.begin(), r.boards.end(), boardFamily) == r.boards.end()) return 1;
    const bool silent = (imageFamily == 0xF980 || imageFamily == 0xF098) && boardFamily == imageFamily;
    if (!silent) std::fputs("AWC in ALL with same Version, same ID: Skip!!!\n", stdout);
    return 0;
  }
  return 1;
}

uint32_t CompareAwcFamily(uint32_t board, uint32_t imageFamily) {
  return CompareAwcFamilyCodes(static_cast<uint32_t>(core::GetBoardFamily(static_cast<int32_t>(board))), imageFamily);
}

bool HasZeroRevisionNibble(const uint32_t* programId) {
  if (programId == nullptr) return false;
  const uint32_t type = programId[0] >> 24;
  if (type != kProgFuncFw && type != kProgSli2 && type != kProgSli3) return false;
  return ((programId[0] >> 12) & 0xF) == 0 || ((programId[0] >> 8) & 0xF) == 0;
}

uint32_t FamilyTypeCode(uint32_t family) {
  for (const TypeCodeRow& r : kTypeCodes)
    if (std::find(r.families.begin(), r.families.end(), family) != r.families.end()) return r.code;
  return 0;
}

}  // namespace maint
