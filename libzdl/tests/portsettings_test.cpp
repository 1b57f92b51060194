// Port settings in the registry stand-in: the persistent link-down item of
// the driver's parameter text (and the request that tells the running
// driver), and the latency thresholds.
#include "PortSettings.h"

#include <filesystem>
#include <optional>

#include "ZdlLab.h"
#include "plat/registry.h"

using namespace zdltest;
using simhw::faults::Step;
namespace reg = plat::reg;

namespace {


// Board 0 of the maker's storport driver.
class PortSettings : public ZdlLab {
 protected:
  // The scan must come before scsiPortOf(0), since the board table is filled by it, and
  // labFunction's result is checked because the next lines read through it. Both registry paths
  // end in the port's WWN, but only the parameters path takes the driver's name from the lab; the
  // latency path has a fixed service name. The request log is cleared last, so a test counts only
  // the requests its own calls send.
  void SetUp() override {
    load(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).build());
    ASSERT_EQ(scan(), 1u);
    const simhw::Function* f = labFunction(lab_, scsiPortOf(0));
    ASSERT_NE(f, nullptr);
    wwnKey_ = zdl::wwnKeyName(f->fc.wwpn.data());
    parametersKey_ = "SYSTEM\\CurrentControlSet\\Services\\" + f->driver + "\\Parameters\\" + wwnKey_;
    latencyKey_ = "SYSTEM\\CurrentControlSet\\Services\\kvtlatency\\Parameters\\" + wwnKey_;
    device_ = scsiName(scsiPortOf(0));
    simhw::clearRequestLog();
  }
  // Gives nullopt when the value does not exist, so a test can tell a missing value from an empty
  // text.
  std::optional<std::string> stored() { return reg::getString(reg::Hive::LocalMachine, parametersKey_, "Parameters"); }
  // An ASSERT in a helper returns from the helper only. After a failed write the test fails but
  // its body still runs on.
  void store(const char* text) {
    ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, parametersKey_, "Parameters", text), 0u);
  }

  std::string wwnKey_, parametersKey_, latencyKey_, device_;
};

}  // namespace

TEST(PortSettingsText, WwnKeyNameIsLowerCaseHex) {
  const uint8_t wwn[8] = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(zdl::wwnKeyName(wwn), "1000001f2babcdef");
}

// ---- the link-down flag, one table against the registry ----

struct LinkDownRow {
  const char* name;
  const char* stored;  // nullptr: no "Parameters" value
  std::optional<uint32_t> set;  // nullopt: read the flag
  int result;
  const char* after;  // the stored text afterwards (nullptr: no value)
  // Compared only in rows that read the flag; rows that set it carry 0 here as a filler.
  uint16_t flag;      // the flag read
};

class LinkDownFlag : public PortSettings, public ::testing::WithParamInterface<LinkDownRow> {};

// Each row runs on a fresh fixture, so a row without stored text really starts with no
// "Parameters" value. The stored text is compared after reads as well, which shows that reading
// never rewrites it.
TEST_P(LinkDownFlag, StoredTextAndResult) {
  const LinkDownRow& row = GetParam();
  if (row.stored) store(row.stored);
  if (row.set) {
    EXPECT_EQ(ZDL_SetPersistLinkDown(0, *row.set), row.result);
  } else {
    // Neither 0 nor 1, so a successful read that left the flag untouched would be noticed.
    uint16_t flag = 0xEEEE;
    EXPECT_EQ(ZDL_GetPersistLinkDown(0, &flag), row.result);
    EXPECT_EQ(flag, row.flag);
  }
  if (row.after) {
    EXPECT_EQ(stored(), std::optional<std::string>(row.after));
  } else {
    EXPECT_FALSE(stored().has_value());
  }
}

// Two rows show how the value is cut and checked. 0x10001 keeps its low 16 bits, which are 1, so
// it stores "PersistLnkDn=1;" and gives 0. The value 2 stays 2 after the cut and is refused with
// 4. When the item is appended to "X=1", the missing semicolon is put in first, or the two items
// would run together.
INSTANTIATE_TEST_SUITE_P(
    Texts, LinkDownFlag,
    ::testing::Values(
        LinkDownRow{"OtherItemWithoutSemicolon", "X=1", 1, 0, "X=1;PersistLnkDn=1;", 0},
        LinkDownRow{"OnlyTheDigitChanges", "PersistLnkDn=1;Y=2;", 0, 0, "PersistLnkDn=0;Y=2;", 0},
        LinkDownRow{"AnyOtherDigitReadsAsSet", "PersistLnkDn=7;", std::nullopt, 0, "PersistLnkDn=7;", 1},
        LinkDownRow{"ZeroReadsAsClear", "A=1;PersistLnkDn=0;B=2", std::nullopt, 0, "A=1;PersistLnkDn=0;B=2", 0},
        // an item whose name only ends in the flag's name is another item
        LinkDownRow{"LongerNameIsAnotherItem", "XPersistLnkDn=5;", 1, 0, "XPersistLnkDn=5;PersistLnkDn=1;", 0},
        LinkDownRow{"LongerNameIsNotRead", "XPersistLnkDn=0;", std::nullopt, 0, "XPersistLnkDn=0;", 0},
        // an empty value gets its digit without eating the next item
        LinkDownRow{"EmptyValueKeepsTheNextItem", "PersistLnkDn=;Y=2;", 1, 0, "PersistLnkDn=1;Y=2;", 0},
        LinkDownRow{"LongerValueIsReplaced", "PersistLnkDn=10;Y=2;", 0, 0, "PersistLnkDn=0;Y=2;", 0},
        LinkDownRow{"NoValueReadsAsClear", nullptr, std::nullopt, 0, nullptr, 0},
        LinkDownRow{"NoValueGetsTheItem", nullptr, 1, 0, "PersistLnkDn=1;", 0},
        LinkDownRow{"OnlyTheLow16BitsCount", "PersistLnkDn=0;", 0x10001u, 0, "PersistLnkDn=1;", 0},
        LinkDownRow{"FlagTwoChangesNothing", "PersistLnkDn=0;", 2u, 4, "PersistLnkDn=0;", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The driver gets the bare item, "PersistLnkDn=1", which is 12 characters of name plus "=1". The
// closing semicolon belongs to the registry text only.
TEST_F(PortSettings, SetTellsTheRunningDriverTheItem) {
  ASSERT_EQ(ZDL_SetPersistLinkDown(0, 1), 0);
  const auto sent = simhw::requestsWithCode(zdl::cc::kIssueParse);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].inSize, 18464u);
  // The 14 characters at 28 and nothing after them.
  EXPECT_EQ(sent[0].fields.value("item", ""), "PersistLnkDn=1");
  // The simulated driver's own state is read as well, so the item was not just sent but also
  // parsed.
  EXPECT_EQ(simhw::readBoardState(scsiPortOf(0))["parsedItems"]["PersistLnkDn"], "1");
}

TEST_F(PortSettings, FlagTwoSendsNothing) {
  EXPECT_EQ(ZDL_SetPersistLinkDown(0, 2), 4);
  // The whole log is empty, not just free of the parse request: the value is refused before the
  // driver is asked for anything.
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(PortSettings, RegistryKeepsTheFlagWhenTheDriverRequestFails) {
  // The steps are used up in order, one for each set call below: the request that fails outright
  // gives 1, and the one that completes with code 5 passes that 5 on.
  simhw::faults::onControl(device_, zdl::cc::kIssueParse, {Step::fail(31), Step::rc(5)});
  EXPECT_EQ(ZDL_SetPersistLinkDown(0, 1), 1);
  // The text is written before the driver is told, and a failed request does not roll it back. The
  // caller can therefore get an error while the new setting is already stored.
  EXPECT_EQ(stored(), std::optional<std::string>("PersistLnkDn=1;"));
  EXPECT_EQ(ZDL_SetPersistLinkDown(0, 0), 5) << "the driver's code";
  EXPECT_EQ(stored(), std::optional<std::string>("PersistLnkDn=0;"));
}

TEST_F(PortSettings, TextThatWouldNotFitIsNotRewritten) {
  // The text has 2040 + 3 = 2043 characters, and the new item needs 15 more, 2058 in all. The set
  // call gives 1 and neither the registry nor the driver sees a change.
  const std::string longText = std::string(2040, 'a') + "=1;";
  store(longText.c_str());
  EXPECT_EQ(ZDL_SetPersistLinkDown(0, 1), 1);
  EXPECT_EQ(stored(), std::optional<std::string>(longText));
  EXPECT_TRUE(simhw::requestsWithCode(zdl::cc::kIssueParse).empty());
}

TEST_F(PortSettings, UnreadablePortAttributesFailAllThreeAndLeaveTheFlag) {
  store("PersistLnkDn=1;");
  // One failure for each of the three calls below. Their registry keys are named after the port's
  // WWN, so without the attributes there is no key to read or write.
  simhw::faults::onControl(device_, kPortAttributes, {Step::fail(31), Step::fail(31), Step::fail(31)});
  uint16_t flag = 0xEEEE;
  EXPECT_EQ(ZDL_GetPersistLinkDown(0, &flag), 1);
  EXPECT_EQ(flag, 0xEEEE);
  EXPECT_EQ(ZDL_SetPersistLinkDown(0, 0), 1);
  ZDL_LatencyInfo info{};
  EXPECT_EQ(ZDL_SetLatency(0, &info), 1u);
  EXPECT_EQ(stored(), std::optional<std::string>("PersistLnkDn=1;"));
  // The missing key shows that the latency call gave up before it created anything.
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, latencyKey_));
}

// The lab has a single board, so 1 is the first index out of range. All three calls answer 3, and
// the flag keeps its starting value.
TEST_F(PortSettings, BadBoard) {
  uint16_t flag = 0xEEEE;
  EXPECT_EQ(ZDL_GetPersistLinkDown(1, &flag), 3);
  EXPECT_EQ(flag, 0xEEEE);
  EXPECT_EQ(ZDL_SetPersistLinkDown(1, 1), 3);
  ZDL_LatencyInfo info{};
  EXPECT_EQ(ZDL_SetLatency(1, &info), 3u);
}

// ---- latency ----

TEST_F(PortSettings, LatencyValuesInFieldOrder) {
  // Value i is 100 + i, so each number names its position in the structure: 110 must land in the
  // eleventh value, "ReadLatencyLarge". The copy takes sizeof info bytes from 19 values of 4
  // bytes, so a structure larger than 76 bytes would read past the array.
  ZDL_LatencyInfo info;
  uint32_t values[19];
  for (uint32_t i = 0; i < 19; ++i) values[i] = 100 + i;
  std::memcpy(&info, values, sizeof info);
  ASSERT_EQ(ZDL_SetLatency(0, &info), 0u);

  reg::Key key;
  ASSERT_EQ(reg::openKey(reg::Hive::LocalMachine, latencyKey_, reg::kRead, key), 0u);
  std::vector<std::pair<std::string, uint32_t>> written;
  std::string name;
  uint32_t type = 0;
  // The loop ends at the first index for which enumValue returns nonzero. The comparison below
  // covers order as well as content, so the values must be enumerated in the order of the
  // structure's fields.
  for (uint32_t i = 0; reg::enumValue(key, i, name, &type) == 0; ++i) {
    EXPECT_EQ(type, reg::kDword) << name;
    // 0 is not among the expected numbers, so a value that cannot be read back shows up as a
    // mismatch.
    written.emplace_back(name, reg::getDword(reg::Hive::LocalMachine, latencyKey_, name).value_or(0));
  }
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"LatencyEnable", 100},    {"defaultReadLatency", 101}, {"defaultWriteLatency", 102}, {"ReadLatency512", 103},
      {"ReadLatency2K", 104},    {"ReadLatency4K", 105},      {"ReadLatency8K", 106},       {"ReadLatency16K", 107},
      {"ReadLatency32K", 108},   {"ReadLatency64K", 109},     {"ReadLatencyLarge", 110},    {"WriteLatency512", 111},
      {"WriteLatency2K", 112},   {"WriteLatency4K", 113},     {"WriteLatency8K", 114},      {"WriteLatency16K", 115},
      {"WriteLatency32K", 116},  {"WriteLatency64K", 117},    {"WriteLatencyLarge", 118},
  };
  EXPECT_EQ(written, expected);
}

TEST_F(PortSettings, LatencyValueThatCannotBeWrittenGivesOne) {
  ZDL_LatencyInfo info{};
  // This call creates the key with all values 0, which gives the later calls something to compare
  // with.
  ASSERT_EQ(ZDL_SetLatency(0, &info), 0u);
  // The keys stay; the hive cannot be written any more (its replacement
  // file's name is taken by a folder). Values that do not change need no
  // write and still succeed.
  const std::filesystem::path blocker = reg::hiveFile(reg::Hive::LocalMachine).string() + ".tmp";
  std::filesystem::create_directory(blocker);
  // A single changed value is enough to need a write, and that write fails while the folder is in
  // the way.
  info.WriteLatencyLarge = 7;
  EXPECT_EQ(ZDL_SetLatency(0, &info), 1u);
  std::filesystem::remove(blocker);
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, latencyKey_, "WriteLatencyLarge"), std::optional<uint32_t>(0));
  // Back to the stored 0, so that LatencyEnable is the one value that differs once the hive can be
  // written again.
  info.WriteLatencyLarge = 0;
  info.LatencyEnable = 1;
  EXPECT_EQ(ZDL_SetLatency(0, &info), 0u);
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, latencyKey_, "LatencyEnable"), std::optional<uint32_t>(1));
}
