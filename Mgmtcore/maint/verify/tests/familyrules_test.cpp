#include "verify/FamilyRules.h"

#include <gtest/gtest.h>

#include "verify/ImageFormat.h"

namespace maint {
namespace {

uint32_t Word1(uint8_t type, uint8_t id, uint16_t version = 0x1200) {
  return uint32_t(type) << 24 | uint32_t(id) << 16 | version;
}

// The first id of a family's own list, and an id in none of its lists.
uint8_t ListedId(uint32_t family, ListKind kind, bool oem = false) { return FamilyIdList(family, kind, oem)[1]; }
constexpr uint8_t kUnlisted = 0x07;

TEST(ProgramRules, ByFamilyTypeIdAndOemFlag) {
  using Rule = uint32_t (*)(uint32_t, const uint32_t*, uint8_t);
  struct Row {
    const char* what;
    Rule rule;
    uint32_t family;
    uint32_t word1;
    uint8_t oem;
    uint32_t expected;
  };
  const Row rows[] = {
      {"0xF800 T2 of revision 3 with bit 11: refused before its id",
       CheckFuncFwPrg, 0xF800, Word1(2, ListedId(0xF800, ListKind::kFuncFw), 0x3800), 0, kImageNewerRevision},
      {"0xF800 T2 of revision 2 with bit 11 goes on to the list", CheckFuncFwPrg, 0xF800,
       Word1(2, ListedId(0xF800, ListKind::kFuncFw), 0x2800), 0, kImageOk},
      {"0xF800 T2 of revision 2, id not listed", CheckFuncFwPrg, 0xF800, Word1(2, kUnlisted, 0x2800), 0,
       kImageIncompatible},
      {"SLI-3 on 0xF700 has no list", CheckSli3Prg, 0xF700, Word1(11, kUnlisted), 0, kImageOk},
      {"boot BIOS on 0xFB00 has no list", CheckBootBiosPrg, 0xFB00, Word1(3, kUnlisted), 0, kImageOk},
      {"0xFD00 T2 from the examples", CheckFuncFwPrg, 0xFD00, Word1(2, 0xC8), 0, kImageOk},
      {"0xFD00 T2 not in its list", CheckFuncFwPrg, 0xFD00, Word1(2, 0xC2), 0, kImageIncompatible},
      {"0xFD00 T2 with the OEM flag reads the OEM list", CheckFuncFwPrg, 0xFD00,
       Word1(2, ListedId(0xFD00, ListKind::kFuncFw, true)), 3, kImageOk},
      {"0xFD00 T2 of the plain list refused with the OEM flag", CheckFuncFwPrg, 0xFD00, Word1(2, 0xC8), 3,
       kImageIncompatible},
      {"0xF802 SLI-2 on its own list", CheckSli2Prg, 0xF802, Word1(7, ListedId(0xF802, ListKind::kSli2)), 0, kImageOk},
      {"0xF802 SLI-2 only in 0xF800's list", CheckSli2Prg, 0xF802, Word1(7, ListedId(0xF800, ListKind::kSli2)), 0,
       kImageIncompatible},
      {"0xF104 shares 0x338F's function firmware list", CheckFuncFwPrg, 0xF104,
       Word1(2, ListedId(0x338F, ListKind::kFuncFw)), 0, kImageOk},
      {"a family of no row passes", CheckFuncFwPrg, 0x1234, Word1(2, kUnlisted), 0, kImageOk},
  };
  for (const Row& r : rows) EXPECT_EQ(r.rule(r.family, &r.word1, r.oem), r.expected) << r.what;
  EXPECT_EQ(CheckSli1Prg(0xF700, nullptr, 0), 4u);
}

TEST(AreaRules, ByFamily) {
  EXPECT_EQ(CheckBWCImageType(0xFB00, ListedId(0xFD00, ListKind::kBootBios)), kImageIncompatible);
  EXPECT_EQ(CheckBWCImageType(0xF700, 0x11), kImageIncompatible) << "older layout";
  EXPECT_EQ(CheckBWCImageType(0xFD00, 0xC5), kImageOk);
  EXPECT_EQ(CheckDWCImageType(0xFE00, 0xEB, 0), kImageOk);
  EXPECT_EQ(CheckDWCImageType(0xFE00, 0xE1, 0), kImageIncompatible);
  EXPECT_EQ(CheckFWCImageType(0xF180, ListedId(0xF180, ListKind::kFwc)), kImageOk);
  EXPECT_EQ(CheckFWCImageType(0xF100, ListedId(0xF180, ListKind::kFwc)), kImageIncompatible);
}

TEST(AwcRule, ImageFamilyIdByteAndOemFlag) {
  struct Row {
    uint32_t family;
    uint8_t imageIdByte;  // the byte at offset 624
    uint8_t oem;
    uint32_t expected;
  };
  const Row rows[] = {
      {0xFD00, 0xCA, 0, kImageOk},           {0xFD00, 0xCA, 3, kImageIncompatible}, {0xFD00, 0xC0, 3, kImageOk},
      {0xFC10, 0xC0, 0, kImageOk},           {0xFC10, 0xCA, 0, kImageIncompatible}, {0xFE12, 0xE0, 0, kImageOk},
      {0xF98D, 96, 0, kImageOk},             {0xF180, 114, 0, kImageOk},            {0xF180, 120, 0, kImageIncompatible},
      {0xFC50, 152, 0, kImageOk},            {0xF185, 48, 0, kImageIncompatible},
  };
  for (const Row& r : rows) {
    const uint8_t marker = (r.imageIdByte == 0xC0 || r.imageIdByte == 0xE0) ? r.imageIdByte : 0;
    EXPECT_EQ(CheckAWC(r.family, ImageFamilyOfIdByte(r.imageIdByte), marker, r.oem), r.expected)
        << std::hex << r.family << " byte " << int(r.imageIdByte) << " oem " << int(r.oem);
  }
}

TEST(CompareAwcFamily, PairsOfImageAndBoardFamilies) {
  struct Row {
    uint32_t board, image, expected;
  };
  const Row rows[] = {{0xFC00, 0xFA00, 0}, {0xF98D, 0xF980, 0}, {0xF980, 0xF980, 0}, {0xFC50, 0xE100, 0},
                      {0xE131, 0xE100, 0}, {0xE100, 0xFB00, 1}, {0xFD00, 0xFE00, 1}, {0xF185, 0xF085, 1}};
  for (const Row& r : rows) EXPECT_EQ(CompareAwcFamilyCodes(r.board, r.image), r.expected) << std::hex << r.board;
  EXPECT_EQ(ImageFamilyOfIdByte(152), 0xE100u);
  EXPECT_EQ(ImageFamilyOfIdByte(160), 0xFB00u);
}

TEST(ImageFormatFromName, TextAfterTheFirstDot) {
  const struct {
    const char* name;
    int format;
  } rows[] = {{"image.aif", 2},       {"IMAGE.AIF", 2}, {"image.Aif", 1},    {"image.all", 1},
              {"C:\\fw.v2\\img.aif", 1}, {"noextension", 1}, {"image.aif.bak", 1}};
  for (const auto& r : rows) EXPECT_EQ(ImageFormatFromName(r.name), r.format) << r.name;
}

TEST(HasZeroRevisionNibble, FunctionAndOverlayTypesOnly) {
  const uint32_t zeroMinor[2] = {Word1(2, 1, 0x1000), 0}, zeroMajor[2] = {Word1(7, 1, 0x0300), 0},
                 full[2] = {Word1(11, 1, 0x1300), 0}, boot[2] = {Word1(3, 1, 0x0000), 0};
  EXPECT_TRUE(HasZeroRevisionNibble(zeroMinor));
  EXPECT_TRUE(HasZeroRevisionNibble(zeroMajor));
  EXPECT_FALSE(HasZeroRevisionNibble(full));
  EXPECT_FALSE(HasZeroRevisionNibble(boot));
}

TEST(IdLists, EveryFamilyOfTheTypeCodesHasItsSharedListsInPlace) {
  // A family row naming a list that is not in the data would pass every id.
  for (uint32_t family : {0xE10Au, 0xF0F7u, 0xF10Au, 0xF295u, 0xF902u, 0xFA0Du, 0xFC40u, 0xFDA5u, 0xFED5u})
    for (ListKind kind : {ListKind::kFuncFw, ListKind::kBootBios})
      if (FamilyIdList(family, kind, false) == nullptr) ADD_FAILURE() << std::hex << family;
  EXPECT_EQ(FamilyIdList(0xF10A, ListKind::kSli3, true), OwnIdList(0xF100, ListKind::kSli3, true));
  EXPECT_EQ(CheckIdInList(0x1C8, FamilyIdList(0xFD00, ListKind::kFuncFw, false)), 0u) << "low 8 bits count";
}

}  // namespace
}  // namespace maint
