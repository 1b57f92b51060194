// Driver parameters of the miniport drivers: the registry string edits, the
// persistent changes per adapter and for every adapter, the lists and the
// set path, over a simulated host.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "AccessLab.h"
#include "access/DriverParamStrings.h"
#include "access/DriverParams.h"
#include "access/UpperServices.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "simhw/Fabric.h"

namespace {

using namespace kvtaccess;
namespace reg = plat::reg;

constexpr char kParameters[] = "System\\CurrentControlSet\\Services\\kvtstor\\Parameters";
constexpr uint32_t kDynamicSet = 0x80010116;
constexpr uint32_t kAuthEnable = 0x80000333;

// ---- the text edits ----

struct EditRow {
  const char* text;
  const char* edit;  // "insert", "replace", "remove"
  const char* name;
  uint32_t value;
  std::optional<std::string> result;
};

class ParamTextEdits : public ::testing::TestWithParam<EditRow> {};

TEST_P(ParamTextEdits, GiveTheExpectedText) {
  const EditRow& row = GetParam();
  const std::string text = paramtext::Terminated(row.text);
  std::optional<std::string> out;
  if (std::string(row.edit) == "insert") out = paramtext::Insert(text, row.name, row.value);
  if (std::string(row.edit) == "replace") out = paramtext::Replace(text, row.name, row.value);
  if (std::string(row.edit) == "remove") out = paramtext::Remove(text, row.name);
  EXPECT_EQ(out, row.result);
}

const std::string kNearlyFull = "Long=" + std::string(2040, '7') + ";";
// 2042 bytes: a longer value for A would take it past the room.
const std::string kNearlyFullAfterA = "A=1;Pad=" + std::string(2033, '7') + ";";

INSTANTIATE_TEST_SUITE_P(
    Table, ParamTextEdits,
    ::testing::Values(EditRow{"A=1;B=2", "insert", "AB", 5, "A=1;AB=5;B=2;"},
                      EditRow{"A=1;B=2;", "insert", "Z", 3, "A=1;B=2;Z=3;"},
                      EditRow{"", "insert", "A", 1, "A=1;"},
                      EditRow{"", "insert", "KorvatOption", 512, "KorvatOption=0x200;"},
                      EditRow{"", "insert", "QueueDepth", 512, "QueueDepth=512;"},
                      EditRow{"MaxLinkSpeed=4;LinkSpeed=2;", "replace", "LinkSpeed", 8, "MaxLinkSpeed=4;LinkSpeed=8;"},
                      EditRow{"MaxLinkSpeed=4;", "replace", "LinkSpeed", 8, std::nullopt},
                      EditRow{"MaxLinkSpeed=4;LinkSpeed=2;", "remove", "LinkSpeed", 0, "MaxLinkSpeed=4;"},
                      EditRow{"MaxLinkSpeed=4;", "remove", "LinkSpeed", 0, "MaxLinkSpeed=4;"},
                      EditRow{kNearlyFull.c_str(), "insert", "Zz", 12345, std::nullopt},
                      EditRow{kNearlyFullAfterA.c_str(), "replace", "A", 4294967295u, std::nullopt},
                      EditRow{kNearlyFullAfterA.c_str(), "replace", "A", 12, "A=12;Pad=" + std::string(2033, '7') + ";"},
                      EditRow{kNearlyFullAfterA.c_str(), "insert", "B", 4294967295u, std::nullopt}));

TEST(ParamText, ContainsMatchesWholeNames) {
  EXPECT_FALSE(paramtext::Contains("MaxLinkSpeed=4;", "LinkSpeed"));
  EXPECT_TRUE(paramtext::Contains("MaxLinkSpeed=4;LinkSpeed=2;", "LinkSpeed"));
  EXPECT_FALSE(paramtext::Contains("LinkSpeedX=4;", "LinkSpeed"));
}

// ---- over a simulated host ----

// Two boards of the storport driver.
class DriverParams : public accesstest::AccessLab {
 protected:
  void SetUp() override {
    Start(accesstest::SinglePortLab({0xF100, 0xF100}));
  }
  // The two boards of 'lab' in the table, no parameter set stored.
  void Start(const simhw::Lab& lab) {
    Load(lab);
    ASSERT_EQ(Discover(), 2u);
    InstallBoards();
    reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
    for (const char* key : {"Device", "Device0", "Device1"})
      reg::deleteTree(reg::Hive::LocalMachine, std::string(kParameters) + "\\" + key);
    for (uint32_t b = 0; b < 2; ++b) reg::deleteTree(reg::Hive::LocalMachine, AdapterKey(b));
  }
  // A port driver's board (no board of this table), then two miniport
  // boards of these device ids, the HBA API listing them the other way round.
  static simhw::Lab BehindAPortDriverBoard(uint16_t first, uint16_t second) {
    simhw::LabBuilder b;
    b.fcAdapter("sli2", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
    b.fcAdapter("mp0", first, 1);
    b.fcAdapter("mp1", second, 1);
    b.hbaApiOrder({2, 1, 0});
    return b.build();
  }
  void TearDown() override {
    ResetUpperServices();
    AccessLab::TearDown();
  }
  void InstallBoards() {
    JoinLab();
    CoreServices s;
    s.intGetHbaFeature = [this](const uint8_t*, uint32_t tag, uint32_t* value) {
      if (tag != kFeatureDriverParams) return 2;
      *value = featureOn_ ? 1 : 0;
      return 0;
    };
    InstallCoreServices(s);
    UpperServices u;
    u.openLocalAdapterByWwn = [](const uint8_t* wwn, int32_t) -> uint32_t { return BoardOfWwn(wwn) < 0 ? 0 : 7; };
    u.closeLocalAdapter = [](uint32_t) {};
    InstallUpperServices(u);
  }
  const uint8_t* Wwn(uint32_t board) {
    std::memcpy(wwns_[board], MiniportBoard(board).portWwn, 8);
    return wwns_[board];
  }
  std::string AdapterKey(uint32_t board) { return std::string(kParameters) + "\\" + AdapterKeyName(Wwn(board)); }
  std::string Device(uint32_t board) { return std::string(kParameters) + "\\Device" + std::to_string(board); }
  std::string Global() { return std::string(kParameters) + "\\Device"; }
  std::optional<std::string> Value(const std::string& key, const char* name) {
    return reg::getString(reg::Hive::LocalMachine, key, name);
  }
  void Put(const std::string& key, const char* name, const std::string& text) {
    ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, key, name, text), 0u);
  }
  uint32_t Set(uint32_t board, std::string text, int32_t flags) {
    return SetLocalDriverParam(Wwn(board), text.data(), flags);
  }
  std::map<std::string, uint32_t> GlobalList(uint32_t board) {
    uint32_t count = 0;
    EXPECT_EQ(GetGlobalDriverParams(Wwn(board), &count), 0u);
    std::map<std::string, uint32_t> out;
    for (const MiniportParamEntry& e : ThreadDriverParamList().miniport) out[e.name] = e.currentValue;
    return out;
  }

  bool featureOn_ = true;
  uint8_t wwns_[4][8] = {};
};

// The per-adapter persistent change by state code (16 the default value,
// 8 a global string, 4 it names the parameter, 2 an adapter string, 1 it
// names the parameter); LinkSpeed's default is 0.
struct LocalRow {
  uint32_t code;
  const char* global;   // null: no global string
  const char* adapter;  // null: no adapter string
  uint32_t value;
  const char* adapterAfter;  // null: no adapter value
};

class PersistentLocal : public DriverParams, public ::testing::WithParamInterface<LocalRow> {};

TEST_P(PersistentLocal, GivesTheRegistryTree) {
  const LocalRow& row = GetParam();
  if (row.global) Put(Global(), "DriverParameter", row.global);
  if (row.adapter) Put(AdapterKey(0), "Parameters", row.adapter);
  EXPECT_EQ(SdpMiniportLocal(Wwn(0), "LinkSpeed", row.value), 0u) << "state " << row.code;
  const std::optional<std::string> after = Value(AdapterKey(0), "Parameters");
  if (row.adapterAfter)
    EXPECT_EQ(after, std::string(row.adapterAfter)) << "state " << row.code;
  else
    EXPECT_FALSE(after.has_value()) << "state " << row.code;
  EXPECT_EQ(Value(Global(), "DriverParameter"), row.global ? std::optional<std::string>(row.global) : std::nullopt);
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, Device(0)));
}

INSTANTIATE_TEST_SUITE_P(
    StateCodes, PersistentLocal,
    ::testing::Values(LocalRow{0, nullptr, nullptr, 8, "LinkSpeed=8;"},
                      LocalRow{2, nullptr, "QueueDepth=16;", 8, "LinkSpeed=8;QueueDepth=16;"},
                      LocalRow{3, nullptr, "LinkSpeed=4;QueueDepth=16;", 8, "LinkSpeed=8;QueueDepth=16;"},
                      LocalRow{8, "QueueDepth=16;", nullptr, 8, "LinkSpeed=8;QueueDepth=16;"},
                      LocalRow{12, "LinkSpeed=4;", nullptr, 8, "LinkSpeed=8;"},
                      LocalRow{19, nullptr, "LinkSpeed=4;QueueDepth=16;", 0, "QueueDepth=16;"},
                      LocalRow{28, "LinkSpeed=4;", nullptr, 0, "LinkSpeed=0;"},
                      LocalRow{16, nullptr, nullptr, 0, nullptr}));

TEST_F(DriverParams, AnAdapterStringEqualToTheGlobalOneIsDroppedAndAnExistingBoardKeyRefreshed) {
  Put(Global(), "DriverParameter", "LinkSpeed=4;");
  Put(AdapterKey(0), "Parameters", "LinkSpeed=8;");
  Put(Device(0), "DriverParameter", "LinkSpeed=8;");
  EXPECT_EQ(SdpMiniportLocal(Wwn(0), "LinkSpeed", 4), 0u);
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, AdapterKey(0)));
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, Device(0)));

  Put(Device(0), "DriverParameter", "LinkSpeed=8;");
  EXPECT_EQ(SdpMiniportLocal(Wwn(0), "LinkSpeed", 2), 0u);
  EXPECT_EQ(Value(AdapterKey(0), "Parameters"), "LinkSpeed=2;");
  EXPECT_EQ(Value(Device(0), "DriverParameter"), "LinkSpeed=2;");
}

TEST_F(DriverParams, AnInsertPastTheRoomFailsAndLeavesTheText) {
  Put(AdapterKey(0), "Parameters", kNearlyFull);
  const ParamStringPlace place{ParamScope::Adapter, 0, AdapterKeyName(Wwn(0))};
  EXPECT_EQ(DrvParamRegInsertEntry(place, "Zz", 12345), 1);
  EXPECT_EQ(Value(AdapterKey(0), "Parameters"), kNearlyFull);
}

// The agent's start moves a board-numbered set to the WWPN-named one.
TEST_F(DriverParams, ABoardSetMovesToTheAdapterKeyWithItsEnd) {
  EXPECT_FALSE(HasDriverParameterSet(0));
  Put(Device(0), "DriverParameter", "LinkSpeed=4;QueueDepth=16");
  EXPECT_TRUE(HasDriverParameterSet(0));
  const ParamStringPlace adapter{ParamScope::Adapter, 0, AdapterKeyName(Wwn(0))};
  EXPECT_EQ(DrvParamRegValueExists(adapter), 0);
  EXPECT_EQ(DrvParamRegCopyBoardToAdapterKey(0, AdapterKeyName(Wwn(0))), 0);
  EXPECT_EQ(Value(AdapterKey(0), "Parameters"), "LinkSpeed=4;QueueDepth=16;");
  EXPECT_EQ(DrvParamRegCopyBoardToAdapterKey(1, AdapterKeyName(Wwn(1))), 1);  // no board set
}

TEST_F(DriverParams, AGlobalSetToTheDefaultRemovesTheEntryEverywhereAndKeepsTheDeviceKey) {
  Put(Global(), "DriverParameter", "LinkSpeed=4;");
  Put(AdapterKey(0), "Parameters", "LinkSpeed=4;QueueDepth=16;");
  Put(AdapterKey(1), "Parameters", "LinkSpeed=4;");
  EXPECT_EQ(SdpMiniportGlobal(Wwn(0), "LinkSpeed", 0), 0u);
  EXPECT_FALSE(Value(Global(), "DriverParameter").has_value());
  EXPECT_TRUE(reg::keyExists(reg::Hive::LocalMachine, Global()));
  EXPECT_EQ(Value(AdapterKey(0), "Parameters"), "QueueDepth=16;");
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, AdapterKey(1)));
}

TEST_F(DriverParams, AGlobalListShowsRegistryValuesOverDefaults) {
  ASSERT_EQ(Set(0, "LinkTimeOut=60", 0), 0u);  // the running driver's value is not the global one
  Put(Global(), "DriverParameter", "queuedepth=16;KorvatOption=0x1F;");
  const auto list = GlobalList(0);
  EXPECT_EQ(list.at("QueueDepth"), 16u);
  EXPECT_EQ(list.at("KorvatOption"), 0x1Fu);
  EXPECT_EQ(list.at("LinkTimeOut"), 30u);
  EXPECT_EQ(list.count("LegacyTune"), 1u);
  EXPECT_EQ(list.count("Topology"), 0u);  // per adapter only
  Put(Global(), "DriverParameter", "QueueDepth;");
  uint32_t count = 0;
  EXPECT_EQ(GetGlobalDriverParams(Wwn(0), &count), 158u);
}

TEST_F(DriverParams, ALongDriverTableIsCutToItsFirstSixtyFourEntries) {
  simhw::fabric::setDriverParamFill(MiniportBoard(0).scsiPort, 70);
  uint32_t count = 0;
  ASSERT_EQ(GetDriverParamCount(Wwn(0), &count), 0u);
  EXPECT_EQ(count, 64u);
  std::vector<DriverParamEntry> records(count);
  ConvertDriverParamTable(records.data(), ThreadDriverParamList().miniport.data(), count);
  EXPECT_STREQ(records[63].name, "Tune63");
}

TEST_F(DriverParams, TheListCarriesTheMappedActivationClass) {
  uint32_t count = 0;
  ASSERT_EQ(GetDriverParamCount(Wwn(0), &count), 0u);
  std::map<std::string, uint16_t> classes;
  for (const MiniportParamEntry& e : ThreadDriverParamList().miniport) classes[e.name] = e.activation;
  EXPECT_EQ(classes.at("LinkSpeed"), 0);
  EXPECT_EQ(classes.at("QueueDepth"), 1);
  EXPECT_EQ(classes.at("MaxLinkSpeed"), 5);
  EXPECT_EQ(classes.at("Topology"), 5);
  EXPECT_EQ(classes.count("GlobalTrace"), 0u);
  EXPECT_EQ(classes.count("Hidden"), 0u);
}

// QueueDepth takes 1 to 254: each value at a limit is set, each past one
// (also one that only wraps into the range as a 32-bit number) is refused
// with nothing sent to the driver and nothing stored.
TEST_F(DriverParams, ValuesAtAndPastTheLimits) {
  const struct {
    const char* value;
    uint32_t status;
  } rows[] = {
      {"1", 0},           {"254", 0},          {"0x1", 0},          {"0xFE", 0},
      {"0", 156},         {"255", 156},        {"0xFF", 156},       {"-1", 156},
      {"4294967297", 156}, {"-4294967295", 156}, {"0x100000001", 156}, {"99999999999999999999", 156},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    simhw::fabric::setDriverParamValue(MiniportBoard(0).scsiPort, "QueueDepth", 7);
    const std::optional<std::string> stored = Value(AdapterKey(0), "Parameters");
    simhw::clearRequestLog();
    EXPECT_EQ(Set(0, std::string("QueueDepth=") + row.value, kSetPersistent), row.status);
    if (row.status == 0) continue;
    EXPECT_TRUE(Sent(0, kDynamicSet).empty());
    EXPECT_EQ(simhw::fabric::driverParamValue(MiniportBoard(0).scsiPort, "QueueDepth"), 7u);
    EXPECT_EQ(Value(AdapterKey(0), "Parameters"), stored);
  }
}

// A value is a whole number: one with anything after it is no value (21),
// nothing reaches the driver and nothing is stored. Only the line end that
// closes the last entry of a driver configuration file may follow it.
TEST_F(DriverParams, AValueWithCharactersAfterItsNumberSetsNothing) {
  const struct {
    const char* value;
    uint32_t status;
    uint32_t set;  // the driver's value after a set
  } rows[] = {
      {"12abc", 21, 0}, {"12 ", 21, 0},  {"12\r", 21, 0},  {"12\n3", 21, 0}, {"0x1g", 21, 0}, {"0x", 21, 0},
      {"0x 12", 21, 0}, {"0x-1", 21, 0}, {"0x0x10", 21, 0}, {"12", 0, 12},    {"0x1a", 0, 26}, {"12\n", 0, 12},
      {"12\r\n", 0, 12},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.value));
    simhw::fabric::setDriverParamValue(MiniportBoard(0).scsiPort, "QueueDepth", 7);
    reg::deleteTree(reg::Hive::LocalMachine, AdapterKey(0));
    simhw::clearRequestLog();
    EXPECT_EQ(Set(0, std::string("QueueDepth=") + row.value, kSetPersistent), row.status);
    if (row.status == 0) {
      EXPECT_EQ(simhw::fabric::driverParamValue(MiniportBoard(0).scsiPort, "QueueDepth"), row.set);
      EXPECT_EQ(Value(AdapterKey(0), "Parameters"), "QueueDepth=" + std::to_string(row.set) + ";");
      continue;
    }
    EXPECT_TRUE(Sent(0, kDynamicSet).empty());
    EXPECT_EQ(simhw::fabric::driverParamValue(MiniportBoard(0).scsiPort, "QueueDepth"), 7u);
    EXPECT_EQ(Value(AdapterKey(0), "Parameters"), std::nullopt);
  }
}

TEST_F(DriverParams, TheSetPathChecksNameScopeAndRange) {
  EXPECT_EQ(Set(0, "GlobalTrace=3", 0), 208u);  // newer form, bits 0-2 clear: not per adapter
  EXPECT_EQ(Set(0, "GlobalTrace=3", kSetGlobal), 0u);
  EXPECT_EQ(Set(0, "NoSuchParam=3", 0), 208u);
  EXPECT_EQ(Set(0, "QueueDepth=255", 0), 156u);
  EXPECT_EQ(Set(0, "QueueDepth", 0), 21u);
  EXPECT_EQ(Set(0, "QueueDepth=x", 0), 21u);
  EXPECT_EQ(Set(0, "QueueDepth=0x10", 0), 0u);
  EXPECT_EQ(simhw::fabric::driverParamValue(MiniportBoard(0).scsiPort, "QueueDepth"), 16u);

  simhw::clearRequestLog();
  EXPECT_EQ(Set(0, "enablenpiv=1", 0), 0u);
  const auto sent = Sent(0, kDynamicSet);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("text", ""), "EnableNPIV=1");

  simhw::fabric::addVirtualPort(MiniportBoard(0).scsiPort, {});
  EXPECT_EQ(Set(0, "EnableNPIV=0", 0), 242u);
  // The registry stays untouched when the driver refuses.
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, AdapterKey(0)));
  EXPECT_EQ(Set(1, "EnableNPIV=0", kSetPersistent), 0u);
  EXPECT_EQ(Value(AdapterKey(1), "Parameters"), std::nullopt);  // the default, nothing to store

  featureOn_ = false;
  EXPECT_EQ(Set(0, "QueueDepth=8", 0), 251u);
}

// A driver that refuses the table read or the running change with a code
// of its own: the caller hears the refusal, nothing is taken as done.
TEST_F(DriverParams, ADriverRefusalIsNoSuccess) {
  constexpr uint32_t kTableRead = 0x80010117;
  const struct {
    uint32_t code;
    uint32_t returnCode;
    const char* text;
    int32_t flags;
    uint32_t status;
  } rows[] = {{kDynamicSet, 1, "LinkTimeOut=60", 0, 163},
              {kDynamicSet, 7, "LinkTimeOut=60", kSetPersistent, 163},
              {kDynamicSet, 2, "LinkTimeOut=60", 0, 242},
              {kTableRead, 1, "LinkTimeOut=60", 0, 164}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.returnCode);
    simhw::faults::onControl(DeviceOfBoard(0), row.code, {simhw::faults::Step::rc(row.returnCode)});
    EXPECT_EQ(Set(0, row.text, row.flags), row.status);
    EXPECT_FALSE(Value(AdapterKey(0), "Parameters").has_value()) << "nothing stored for the restart";
  }
  uint32_t count = 0;
  simhw::faults::onControl(DeviceOfBoard(0), kTableRead, {simhw::faults::Step::rc(1)});
  EXPECT_EQ(BuildLocalDriverParamList(Wwn(0), &count), 164u);
}

// A stored string too long to read is no string to write over: the
// persistent change fails and every entry of it stays.
TEST_F(DriverParams, AStringTooLongToReadIsKeptWhole) {
  std::string longText;
  for (int i = 0; longText.size() <= 2100; ++i) longText += "Tune" + std::to_string(i) + "=100;";
  for (const bool global : {false, true}) {
    SCOPED_TRACE(global);
    const std::string key = global ? Global() : AdapterKey(0);
    const char* value = global ? "DriverParameter" : "Parameters";
    Put(key, value, longText);
    const uint32_t status = global ? SdpMiniportGlobal(Wwn(0), "LinkSpeed", 8) : SdpMiniportLocal(Wwn(0), "LinkSpeed", 8);
    EXPECT_NE(status, 0u);
    EXPECT_EQ(Value(key, value), longText);
    reg::deleteTree(reg::Hive::LocalMachine, kParameters);
  }
}

TEST_F(DriverParams, AGlobalTemporarySetReachesEveryBoardOfTheDriver) {
  EXPECT_EQ(Set(0, "LinkTimeOut=45", kSetGlobal), 0u);
  EXPECT_EQ(simhw::fabric::driverParamValue(MiniportBoard(0).scsiPort, "LinkTimeOut"), 45u);
  EXPECT_EQ(simhw::fabric::driverParamValue(MiniportBoard(1).scsiPort, "LinkTimeOut"), 45u);
  EXPECT_EQ(Set(1, "LinkTimeOut=50", kSetGlobal | kSetPersistent), 0u);
  EXPECT_EQ(Value(Global(), "DriverParameter"), "LinkTimeOut=50;");
}

TEST_F(DriverParams, GetDriverParamByNameIsCaseSensitive) {
  uint32_t value = 0;
  EXPECT_EQ(GetDriverParamByName(Wwn(0), "LinkTimeOut", &value), 0u);
  EXPECT_EQ(value, 30u);
  EXPECT_EQ(GetDriverParamByName(Wwn(0), "linktimeout", &value), 158u);
  const uint8_t unknown[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(GetDriverParamByName(unknown, "LinkTimeOut", &value), 5u);
}

TEST_F(DriverParams, SwapReversesTheNumbers) {
  DriverParamEntry in{};
  std::strcpy(in.name, "LinkSpeed");
  in.low = 1;
  in.high = 0x01020304;
  in.flags = 0x100F;
  DriverParamEntry out{};
  SwapDriverParamTable(&out, &in, 1);
  EXPECT_STREQ(out.name, "LinkSpeed");
  EXPECT_EQ(out.low, 0x01000000u);
  EXPECT_EQ(out.high, 0x04030201u);
  EXPECT_EQ(out.flags, 0x0F10);
}

// Each thread counts and copies its own port's table.
TEST_F(DriverParams, TwoThreadsEachGetTheirOwnPortsTable) {
  simhw::fabric::setDriverParamFill(MiniportBoard(1).scsiPort, 20);
  std::vector<DriverParamEntry> tables[2];
  auto run = [&](uint32_t board) {
    for (int round = 0; round < 20; ++round) {
      uint32_t count = 0;
      ASSERT_EQ(GetDriverParamCount(Wwn(board), &count), 0u);
      tables[board].assign(count, DriverParamEntry{});
      ConvertDriverParamTable(tables[board].data(), ThreadDriverParamList().miniport.data(), count);
    }
  };
  std::thread a(run, 0u), b(run, 1u);
  a.join();
  b.join();
  EXPECT_EQ(tables[0].size(), 17u);
  EXPECT_EQ(tables[1].size(), 37u);
  EXPECT_STREQ(tables[0][0].name, "LinkSpeed");
  EXPECT_STREQ(tables[1][0].name, "Tune00");
}

// A port driver's board (not a board of this table), then the two miniport
// boards, the HBA API listing them in another order: the global switch
// reaches each local board on its own port.
class MixedLab : public DriverParams {
 protected:
  void SetUp() override { Start(BehindAPortDriverBoard(0xF100, 0xE200)); }
};

TEST_F(MixedLab, AGlobalEnableAuthSwitchesEveryLocalBoardAndSendsNoText) {
  simhw::clearRequestLog();
  EXPECT_EQ(Set(0, "EnableAUTH=1", kSetGlobal), 0u);
  EXPECT_TRUE(simhw::requestsWithCode(kDynamicSet).empty());
  EXPECT_EQ(Sent(0, kAuthEnable).size(), 1u);
  EXPECT_EQ(Sent(1, kAuthEnable).size(), 1u);
  EXPECT_EQ(simhw::requestsWithCode(kAuthEnable).size(), 2u);
  EXPECT_TRUE(simhw::fabric::authEnabled(MiniportBoard(0).scsiPort));
  EXPECT_TRUE(simhw::fabric::authEnabled(MiniportBoard(1).scsiPort));

  // One board, and a failed switch mapped by the API front's table.
  CoreServices mapped;
  mapped.mapAuthStatus = [](uint32_t* status) { *status = *status == 32781 ? 77 : 1; };
  InstallCoreServices(mapped);
  simhw::faults::onControl(DeviceOfBoard(1), kAuthEnable, {simhw::faults::Step::fail(31)});
  EXPECT_EQ(Set(1, "EnableAUTH=0", 0), 77u);
}

// Two boards of one driver behind a port driver's board, the HBA API
// listing them the other way round: a persistent global change edits each
// board's own adapter string and board key, found by its WWPN.
class ReorderedLab : public DriverParams {
 protected:
  void SetUp() override { Start(BehindAPortDriverBoard(0xF100, 0xF100)); }
};

TEST_F(ReorderedLab, APersistentGlobalChangeEditsEachBoardsOwnStrings) {
  Put(AdapterKey(0), "Parameters", "LinkSpeed=4;QueueDepth=16;");
  Put(AdapterKey(1), "Parameters", "LinkSpeed=2;");
  Put(Device(0), "DriverParameter", "stale");
  Put(Device(1), "DriverParameter", "stale");
  EXPECT_EQ(Set(1, "LinkSpeed=8", kSetGlobal | kSetPersistent), 0u);
  EXPECT_EQ(Value(Global(), "DriverParameter"), "LinkSpeed=8;");
  EXPECT_EQ(Value(AdapterKey(0), "Parameters"), "LinkSpeed=8;QueueDepth=16;");
  EXPECT_EQ(Value(Device(0), "DriverParameter"), "LinkSpeed=8;QueueDepth=16;");
  // Board 1's string became the global one: its own key and board key go.
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, AdapterKey(1)));
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, Device(1)));
  for (uint32_t board = 0; board < 2; ++board)
    EXPECT_EQ(simhw::fabric::driverParamValue(MiniportBoard(board).scsiPort, "LinkSpeed"), 8u) << board;
}

// The registry refuses the write (the driver's keys are for administrators
// and this caller is none): the running driver has the value, the
// persistent change reports its failure, not success.
TEST_F(DriverParams, AFailedPersistentWriteIsReportedAfterTheRunningDriverChanged) {
  const struct {
    int32_t flags;
    uint32_t status;
  } rows[] = {{kSetPersistent, 1}, {kSetPersistent | kSetGlobal, 1}, {0, 0}, {kSetGlobal, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flags);
    simhw::fabric::setDriverParamValue(MiniportBoard(0).scsiPort, "LinkTimeOut", 30);
    reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
    reg::Key parameters;
    ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, kParameters, reg::kAllAccess, parameters), 0u);
    ASSERT_EQ(reg::restrictToAdministrators(parameters), 0u);
    reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0);
    EXPECT_EQ(Set(0, "LinkTimeOut=60", row.flags), row.status);
    EXPECT_EQ(simhw::fabric::driverParamValue(MiniportBoard(0).scsiPort, "LinkTimeOut"), 60u);
    reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
    EXPECT_FALSE(Value(AdapterKey(0), "Parameters").has_value());
    EXPECT_FALSE(Value(Global(), "DriverParameter").has_value());
    reg::deleteTree(reg::Hive::LocalMachine, kParameters);
  }
}

}  // namespace
