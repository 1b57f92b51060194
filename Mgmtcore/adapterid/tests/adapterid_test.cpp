#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adapterid/AdapterIdentity.h"
#include "adapterid/FamilyTests.h"
#include "adapterid/ModelTables.h"
#include "adapterid/VendorIds.h"

namespace {

using namespace adapterid;

// ------------------------------------------------------------ predicates

using IdTest = int (*)(uint32_t);

TEST(FamilyTests, EdgeCases) {
  struct Case {
    const char* what;
    int actual;
    int expected;
  };
  const uint32_t m = MakerVendorId;
  const Case cases[] = {
      {"E220 is no converged family member", IsCnaDeviceId(0xE220), 0},
      {"0211 is first family", IsCnaDeviceId(0x0211), 1},
      {"chip E300", IsFc16Or32GbChipDeviceId(0xE300), 1},
      {"chip E228", IsFc16Or32GbChipDeviceId(0xE228), 1},
      {"chip E268", IsFc16Or32GbChipDeviceId(0xE268), 1},
      {"chip E240", IsFc16Or32GbChipDeviceId(0xE240), 0},
      {"chip E248", IsFc16Or32GbChipDeviceId(0xE248), 0},
      {"F10B wrong device", IsF10BFamilyModel(0xF104, m, 0xF124, m), 0},
      {"F10B wrong subsystem vendor", IsF10BFamilyModel(0xF100, m, 0xF124, OemVendorIdA), 0},
      {"F10B listed", IsF10BFamilyModel(0xF100, m, 0xF124, m), 1},
      {"F10B OEM D", IsF10BFamilyModel(0xF100, 0, 0x3053, OemVendorIdD), 1},
      {"F338F", IsF338FFamilyModel(0xF100, m, 0x338F, OemVendorIdA), 1},
      {"beacon E208 not listed", IsBeaconStateExemptModel(0xE208, m, 0xE264, m), 0},
      {"beacon E200 listed", IsBeaconStateExemptModel(0xE200, m, 0xE264, m), 1},
      {"beacon F100 listed", IsBeaconStateExemptModel(0xF100, m, 0xF135, m), 1},
      {"group 3 needs 32Gb", IsDPortUnsupportedGroup3Model(0xE200, m, 0xE374, m), 0},
      {"group 3 on 32Gb", IsDPortUnsupportedGroup3Model(0xE300, m, 0xE374, m), 1},
      {"group 2 on 32Gb device", IsDPortUnsupportedModel(0xE300, m, 0xE202, m), 1},
      {"group 1 OEM E", IsDPortUnsupportedModel(0xE208, m, 0x1055, OemVendorIdE), 1},
      {"D_Port on another family", IsDPortUnsupportedModel(0xF100, m, 0xE202, m), 0},
      {"whole 32 bits compared", IsFcClass5DeviceId(0x1F100), 0},
      {"class 5", IsFcClass5DeviceId(0xF100), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(FamilyTests, UnionsAndCounts) {
  struct Union {
    const char* name;
    IdTest whole;
    std::vector<IdTest> parts;
    int count;
  };
  const std::vector<Union> unions = {
      {"first", IsFirstCnaFamilyDeviceId, {IsFirstCnaFamilyFcoeDeviceId, IsFirstCnaFamilyIscsiDeviceId, IsFirstCnaFamilyNicDeviceId}, 6},
      {"second", IsSecondCnaFamilyDeviceId, {IsSecondCnaFamilyFcoeDeviceId, IsSecondCnaFamilyIscsiDeviceId, IsSecondCnaFamilyNicDeviceId}, 8},
      {"third", IsThirdCnaFamilyDeviceId, {IsThirdCnaFamilyFcoeDeviceId, IsThirdCnaFamilyIscsiDeviceId, IsThirdCnaFamilyNicDeviceId}, 8},
      {"cna", IsCnaDeviceId, {IsFirstCnaFamilyDeviceId, IsSecondCnaFamilyDeviceId, IsThirdCnaFamilyDeviceId}, 22},
      {"cna fcoe", IsCnaFcoeDeviceId, {IsFirstCnaFamilyFcoeDeviceId, IsSecondCnaFamilyFcoeDeviceId, IsThirdCnaFamilyFcoeDeviceId}, 6},
      {"chip", IsFc16Or32GbChipDeviceId, {IsFc16Or32GbDeviceId, IsFc16GbChipConvergedDeviceId}, 7},
      {"16/32", IsFc16Or32GbDeviceId, {IsFc32GbDeviceId, [](uint32_t id) { return int(id == 0xE200 || id == 0xE208); }}, 3},
  };
  for (const Union& u : unions) {
    int count = 0;
    for (uint32_t id = 0; id < 0x20000; ++id) {
      int any = 0;
      for (IdTest part : u.parts) any |= part(id);
      ASSERT_EQ(u.whole(id), any) << u.name << std::hex << " 0x" << id;
      count += u.whole(id);
    }
    EXPECT_EQ(count, u.count) << u.name;
  }
}

TEST(FamilyTests, AdapterClassOfFamilyCode) {
  const std::pair<uint32_t, int> cases[] = {{0xFE00, 4}, {0xF100, 5}, {0xFD0D, 3}, {0xFA00, 2}, {0xF980, 1},
                                            {0xF800, 0}, {0xE200, 6}, {0xE300, 6}, {0x0710, 7}, {0x1234, 0}};
  for (auto [code, cls] : cases) EXPECT_EQ(AdapterClassOfFamilyCode(code), cls) << std::hex << code;
}

// ------------------------------------------------------------ model lookup

struct Texts {
  std::string model, modelDescription, description, baseModel;
  bool operator==(const Texts&) const = default;
};

Texts textsOf(const AdapterIdentity& r) { return {r.Model, r.ModelDescription, r.Description, r.BaseModel}; }
Texts textsOf(const FcTexts& t) { return {t.model, t.modelDescription, t.description, t.baseModel}; }

struct LookupCase {
  std::string name;
  uint8_t (*lookup)(AdapterIdentity*);
  uint32_t deviceId, vendorId, subsystemId, subsystemVendorId;
  int smallSize;  // index of the size set to 255, or -1
  int dualPort;
  uint8_t result;
  std::optional<Texts> texts;  // none: the record is left as it was
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

std::vector<LookupCase> lookupCases() {
  const CnaFamilyTable& third = ThirdCnaFamilyTable();
  const CnaFamilyTable& second = SecondCnaFamilyTable();
  const CnaFamilyTable& first = FirstCnaFamilyTable();
  const FcFamilyTable& fc32 = Fc32GbFamilyTable();
  const FcFamilyTable& chip = Fc16Or32GbChipFamilyTable();
  const FcFamilyTable& fc8 = FcClass5FamilyTable();
  const CnaBoardRow& board = third.rows.front();
  auto cnaGeneric = [](const CnaFamilyTable& t, const char* suffix) {
    std::string d = std::string(t.familyName) + suffix;
    return Texts{t.baseModel, d, d, t.baseModel};
  };
  const FcBoardRow* variant = nullptr;
  for (const FcBoardRow& row : fc8.rows) {
    if (row.onePort.model != nullptr) {
      variant = &row;
      break;
    }
  }
  const FcFallbackRow& nicFallback = chip.fallbacks[0];
  const FcFallbackRow& fcFallback = chip.fallbacks[1];
  const uint16_t unlisted = 0x0001;
  std::vector<LookupCase> cases;
  for (int i = 0; i < 4; ++i) {
    cases.push_back({"Size255_" + std::to_string(i), GetAdapterModelInfo, board.deviceId, third.vendorId,
                     board.subsystemId, board.subsystemVendorId, i, 0, kModelNotMine, std::nullopt});
  }
  cases.insert(cases.end(), {
      {"ZeroSubsystemVendor", GetThirdCnaFamilyModelInfo, 0x0723, third.vendorId, 0x1111, 0, -1, 0, kModelNotMine, std::nullopt},
      {"ZeroSubsystem", GetAdapterModelInfo, 0x0720, third.vendorId, 0, 0x1111, -1, 0, kModelNotMine, std::nullopt},
      {"ZeroVendor", GetAdapterModelInfo, 0xE300, 0, 0xE301, MakerVendorId, -1, 0, kModelNotMine, std::nullopt},
      {"SecondFamilyIdRefusedByThird", GetThirdCnaFamilyModelInfo, 0x0710, second.vendorId, unlisted, 0x1111, -1, 0, kModelNotMine, std::nullopt},
      {"SecondFamilyIdAnsweredBySecond", GetAdapterModelInfo, 0x0710, second.vendorId, unlisted, 0x1111, -1, 0, kModelFound, cnaGeneric(second, kCnaNicSuffix)},
      {"ListedThirdFamilyBoard", GetAdapterModelInfo, board.deviceId, third.vendorId, board.subsystemId, board.subsystemVendorId, -1, 0, kModelFound,
       Texts{board.model, board.portDescription, board.description, third.baseModel}},
      {"ListedSubsystemOtherVendor", GetThirdCnaFamilyModelInfo, 0x0720, 0x1234, board.subsystemId, board.subsystemVendorId, -1, 0, kModelFound,
       cnaGeneric(third, kCnaNicSuffix)},
      {"UnlistedIscsi", GetThirdCnaFamilyModelInfo, 0x0722, third.vendorId, unlisted, MakerVendorId, -1, 0, kModelFound, cnaGeneric(third, kCnaIscsiSuffix)},
      {"UnlistedFcoe", GetAdapterModelInfo, 0x0704, first.vendorId, unlisted, MakerVendorId, -1, 0, kModelFound, cnaGeneric(first, kCnaFcoeSuffix)},
      {"OtherThirdFamilyId", GetAdapterModelInfo, 0x072B, third.vendorId, board.subsystemId, board.subsystemVendorId, -1, 0, kModelFound, cnaGeneric(third, "")},
      {"OtherSecondFamilyId", GetAdapterModelInfo, 0x0718, 0x4444, 0x5555, 0x6666, -1, 0, kModelFound, cnaGeneric(second, "")},
      {"OtherFirstFamilyId", GetAdapterModelInfo, 0x0211, 0x4444, 0x5555, 0x6666, -1, 0, kModelFound, cnaGeneric(first, "")},
      {"NoFamily", GetAdapterModelInfo, 0x1234, MakerVendorId, 0x1234, MakerVendorId, -1, 0, kModelNotMine, std::nullopt},
      {"E240IsNoFamily", GetAdapterModelInfo, 0xE240, MakerVendorId, 0x1234, MakerVendorId, -1, 0, kModelNotMine, std::nullopt},
      {"Fc32UnlistedGetsFirstRow", GetAdapterModelInfo, 0xE300, MakerVendorId, unlisted, MakerVendorId, -1, 0, kModelFound, textsOf(fc32.rows[0].texts)},
      {"Fc32ListedNeverReachesChipTable", GetAdapterModelInfo, 0xE300, MakerVendorId, fc32.rows[1].subsystemId, fc32.rows[1].subsystemVendorId, -1, 0,
       kModelFound, textsOf(fc32.rows[1].texts)},
      {"ChipNicFallback", GetAdapterModelInfo, 0xE220, MakerVendorId, unlisted, MakerVendorId, -1, 0, kModelFound, textsOf(nicFallback.texts)},
      {"ChipFcFallbackWhateverVendor", GetAdapterModelInfo, 0xE200, 0x4444, unlisted, 0x6666, -1, 0, kModelFound, textsOf(fcFallback.texts)},
      {"ChipDefault", GetAdapterModelInfo, 0xE268, MakerVendorId, unlisted, MakerVendorId, -1, 0, kModelFound, textsOf(chip.defaultTexts)},
      {"ChipListedRow", GetAdapterModelInfo, chip.rows[0].deviceId, MakerVendorId, chip.rows[0].subsystemId, chip.rows[0].subsystemVendorId, -1, 0,
       kModelFound, textsOf(chip.rows[0].texts)},
      {"Class5TwoPort", GetAdapterModelInfo, variant->deviceId, MakerVendorId, variant->subsystemId, variant->subsystemVendorId, -1, 1, kModelFound,
       textsOf(variant->texts)},
      {"Class5OnePort", GetAdapterModelInfo, variant->deviceId, MakerVendorId, variant->subsystemId, variant->subsystemVendorId, -1, 0, kModelFound,
       textsOf(variant->onePort)},
      {"Class5DefaultTwoPort", GetAdapterModelInfo, 0xF015, MakerVendorId, unlisted, MakerVendorId, -1, 1, kModelFound, textsOf(fc8.defaultTexts)},
      {"Class5DefaultOnePort", GetAdapterModelInfo, 0xF015, MakerVendorId, unlisted, MakerVendorId, -1, 0, kModelFound, textsOf(fc8.defaultOnePort)},
  });
  return cases;
}

class ModelLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ModelLookup, FollowsTheTableRules) {
  const LookupCase& c = GetParam();
  AdapterIdentity r = MakeAdapterIdentity(c.deviceId, c.vendorId, c.subsystemId, c.subsystemVendorId);
  // Marker bytes show what was written: a written text ends in one NUL and
  // leaves the bytes after it as they were.
  std::memset(r.Model, '#', sizeof r.Model * 4);
  uint32_t* sizes[] = {&r.ModelSize, &r.ModelDescriptionSize, &r.DescriptionSize, &r.BaseModelSize};
  if (c.smallSize >= 0) *sizes[c.smallSize] = 255;
  r.DualPort = c.dualPort;
  const AdapterIdentity before = r;

  EXPECT_EQ(c.lookup(&r), c.result);
  if (!c.texts) {
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "the record is left untouched";
    return;
  }
  EXPECT_EQ(textsOf(r), *c.texts);
  size_t end = std::strlen(r.Model);
  ASSERT_LT(end + 1, sizeof r.Model);
  EXPECT_EQ(r.Model[end + 1], '#');
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelLookup, ::testing::ValuesIn(lookupCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ModelLookupRules, FirstOfTwoRowsWithTheSameIdsWins) {
  const CnaBoardRow rows[] = {
      {0x0720, 0x1111, 0x2222, "EARLY", "early port", "early board"},
      {0x0720, 0x1111, 0x2222, "LATE", "late port", "late board"},
  };
  const CnaFamilyTable cna{"test", IsThirdCnaFamilyDeviceId, 0x3333, 0x0720, 0x0722, 0x0724, "BASE", "Family", rows};
  AdapterIdentity r = MakeAdapterIdentity(0x0720, 0x3333, 0x2222, 0x1111);
  ASSERT_EQ(LookupCnaFamily(cna, &r), kModelFound);
  EXPECT_EQ(textsOf(r), (Texts{"EARLY", "early port", "early board", "BASE"}));

  const FcBoardRow fcRows[] = {
      {0xE300, 0x1111, 0x2222, {"EARLY", "a", "b", "c"}, {}},
      {0xE300, 0x1111, 0x2222, {"LATE", "d", "e", "f"}, {}},
  };
  const FcFamilyTable fc{"test", IsFc32GbDeviceId, 0x3333, fcRows, {}, true, {}, {}};
  r = MakeAdapterIdentity(0xE300, 0x3333, 0x2222, 0x1111);
  ASSERT_EQ(LookupFcFamily(fc, &r), kModelFound);
  EXPECT_EQ(textsOf(r), (Texts{"EARLY", "a", "b", "c"}));
  EXPECT_EQ(GetAdapterModelInfo(nullptr), kModelNotMine);
}

TEST(ModelLookupRules, LongTextsAreCutToSizeLessTwo) {
  const std::string text(300, 'x');
  struct Case {
    uint32_t size;
    size_t written;
  };
  for (const Case& c : {Case{256, 254}, Case{5, 3}, Case{1000, 255}}) {
    char out[kIdentityTextBytes + 8];
    std::memset(out, '#', sizeof out);
    CopyIdentityText(out, c.size, text.c_str());
    EXPECT_EQ(std::strlen(out), c.written) << c.size;
    EXPECT_EQ(out[kIdentityTextBytes], '#') << "nothing past the 256-byte output";
  }
}

// ------------------------------------------------------------ row data

TEST(ModelData, ConvergedRowsKeepTheirRules) {
  for (const CnaFamilyTable* t : {&ThirdCnaFamilyTable(), &SecondCnaFamilyTable(), &FirstCnaFamilyTable()}) {
    SCOPED_TRACE(t->name);
    std::map<std::pair<uint16_t, uint16_t>, std::string> modelOfBoard;
    std::map<uint16_t, std::string> portOfKind;
    std::set<std::tuple<uint16_t, uint16_t, uint16_t>> keys;
    int lastKind = -1;
    for (const CnaBoardRow& row : t->rows) {
      int kind = row.deviceId == t->nicDeviceId ? 0 : row.deviceId == t->iscsiDeviceId ? 1 : row.deviceId == t->fcoeDeviceId ? 2 : -1;
      ASSERT_GE(kind, 0) << "a row names one of the three function ids";
      EXPECT_GE(kind, lastKind) << "rows run NIC, iSCSI, FCoE";
      lastKind = kind;
      EXPECT_TRUE(keys.insert({row.deviceId, row.subsystemVendorId, row.subsystemId}).second) << row.model;
      auto [it, added] = modelOfBoard.emplace(std::make_pair(row.subsystemVendorId, row.subsystemId), row.model);
      EXPECT_EQ(it->second, row.model) << "one model per board";
      auto [port, first] = portOfKind.emplace(row.deviceId, row.portDescription);
      EXPECT_EQ(port->second, row.portDescription) << "one port description per kind";
      for (const char* text : {row.model, row.portDescription, row.description}) EXPECT_LT(std::strlen(text), 100u);

      AdapterIdentity r = MakeAdapterIdentity(row.deviceId, t->vendorId, row.subsystemId, row.subsystemVendorId);
      ASSERT_EQ(GetAdapterModelInfo(&r), kModelFound);
      EXPECT_EQ(textsOf(r), (Texts{row.model, row.portDescription, row.description, t->baseModel}))
          << "every row is reachable through the chooser";
    }
  }
  const CnaFamilyTable& third = ThirdCnaFamilyTable();
  EXPECT_EQ(third.rows.front().portDescription, std::string(third.familyName) + kCnaNicSuffix);
}

TEST(ModelData, FibreChannelRowsAreReachable) {
  for (const FcFamilyTable* t : {&Fc32GbFamilyTable(), &Fc16Or32GbChipFamilyTable(), &FcClass5FamilyTable()}) {
    SCOPED_TRACE(t->name);
    for (const FcBoardRow& row : t->rows) {
      AdapterIdentity r = MakeAdapterIdentity(row.deviceId, t->vendorId, row.subsystemId, row.subsystemVendorId);
      r.DualPort = 1;
      ASSERT_EQ(GetAdapterModelInfo(&r), kModelFound);
      EXPECT_EQ(textsOf(r), textsOf(row.texts)) << row.texts.model;
      for (const char* text : {row.texts.model, row.texts.modelDescription, row.texts.description, row.texts.baseModel}) {
        EXPECT_LT(std::strlen(text), 100u);
      }
    }
  }
}

}  // namespace
