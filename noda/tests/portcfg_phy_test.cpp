// A port's physical layer and link speeds over a started library: link
// status, PHY type, the 10GBASE-T diagnostics and their 10-second
// throttle, NVP, TX throttle, the speed a function sees, the FCoE share,
// the configured link speed and SetPortSpeed.
#include "maint_labs.h"
#include "plat/clock.h"
#include "portcfg/noda_profile_desc.h"
#include "portcfg_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;
namespace cna = simhw::cna;


// Comma-separated path pieces, used inside braces at the call sites. BASET extends PORT0 by the
// 10GBASE-T group.
#define PORT0 "Vandrel0", "PortDiscoveryAndConfiguration0"
#define BASET PORT0, "BaseT10G"
#define NIC0 "Vandrel0", "NICPhysicalHBA0"

// Runs the library on a fake clock, so the ten-second throttle can be tested to the millisecond
// without waiting.
class PhyTest : public PortcfgTest {
 protected:
  void SetUp() override {
    PortcfgTest::SetUp();
    scoped_ = std::make_unique<plat::ScopedClock>(clock_);
  }
  void TearDown() override {
    // The base class is torn down while the fake clock is still installed; the clock is released
    // afterwards.
    PortcfgTest::TearDown();
    scoped_.reset();
  }
  // The carrier lab of a generation with the controller's model changed
  // by 'firmware'; the log cleared after the start.
  void startGeneration(uint16_t iscsiId, const std::function<void(json&)>& firmware = {},
                       const std::function<void(simhw::Lab&)>& shape = {}) {
    // 'shape' edits the lab description and so must run before prepare(), while 'firmware' edits
    // the state of the prepared controller. Both come before NODA_init(), so the start sees them.
    simhw::Lab lab = carrierNicLab(iscsiId);
    if (shape) shape(lab);
    prepare(lab);
    if (firmware) cna::updateControllerState("cna0", firmware);
    ASSERT_EQ(NODA_init(), 0u);
    simhw::clearRequestLog();
  }
  // For changes while the library is running; the next query that reaches the controller sees
  // them.
  static void setController(const std::function<void(json&)>& fn) { cna::updateControllerState("cna0", fn); }
  // SetPortSpeed on port 0; an empty text is an absent parameter.
  static uint32_t setPortSpeed(const std::vector<std::string>& params) {
    NODA_Node* group = node({PORT0});
    NODA_Node* a = group ? NODA_find_child(group, "SetPortSpeed", NODA_KIND_ACTION) : nullptr;
    // A value no test expects as a result, so a missing group or action cannot pass for a success
    // (0) or a refusal (1).
    if (!a) return 0xDEAD;
    // The action takes one flat buffer of fixed slots: parameter i starts at i * NODA_VALUE_SIZE.
    std::vector<char> buffer(NODA_PARAMS_SIZE, 0);
    for (int i = 0; i < NODA_PARAM_COUNT; ++i) {
      // A slot past the end of 'params' counts as absent too, so a caller may pass fewer texts
      // than there are slots. Absence is a marker in the slot's first byte, which differs from
      // leaving the slot an empty string.
      if (i < static_cast<int>(params.size()) && !params[i].empty())
        snprintf(&buffer[i * NODA_VALUE_SIZE], NODA_VALUE_SIZE, "%s", params[i].c_str());
      else
        buffer[i * NODA_VALUE_SIZE] = static_cast<char>(NODA_PARAM_ABSENT);
    }
    return NODA_do_action(group->tag, a->tag, buffer.data(), nullptr);
  }
  static std::vector<uint8_t> head(const simhw::LoggedRequest& r) {
    return r.fields.value("requestHead", std::vector<uint8_t>{});
  }

  plat::FakeClock clock_;
  // Declared after clock_ and therefore destroyed before it, so the scope does not outlive the
  // clock it was given.
  std::unique_ptr<plat::ScopedClock> scoped_;
};

// ---- link status, PHY type, NVP ---------------------------------------------------

TEST_F(PhyTest, LinkStatusFollowsThePhysicalSpeedAndAFailedQueryKeepsIt) {
  startGeneration(kKestrune);
  EXPECT_EQ(value({PORT0}, "PhysicalLinkStatus"), "Up");
  setController([](json& s) { s["speedCode"]["p0"] = 0; });
  EXPECT_EQ(value({PORT0}, "PhysicalLinkStatus"), "Down");
  // The model now has speed 0, and the failed query leaves the earlier "Down" in place while
  // reporting status 93.
  cna::injectStatus("", 1, 5, {{1, 0}});
  uint32_t status = 0;
  value({PORT0}, "PhysicalLinkStatus", &status);
  EXPECT_NE(status, 0u);
  EXPECT_EQ(lastCode(), 93u);
  EXPECT_EQ(stored({PORT0}, "PhysicalLinkStatus"), "Down");
  EXPECT_EQ(value({PORT0}, "PHYType"), "0x1");
}

TEST_F(PhyTest, NvpIsReadPerPortAndOnlyAChangeIsSent) {
  // Port 1 gets a value different from port 0's 72, so reading the wrong port would be noticed.
  startGeneration(kKestrune, [](json& s) { s["nvp"]["p1"] = 65; });
  EXPECT_EQ(value({BASET}, "NVPValue"), "72");
  EXPECT_EQ(value({"Vandrel0", "PortDiscoveryAndConfiguration1", "BaseT10G"}, "NVPValue"), "65");
  simhw::clearRequestLog();
  // 72 is what the port already has, so the set succeeds without sending a command.
  EXPECT_EQ(set({BASET}, "NVPValue", "72"), 0u);
  EXPECT_TRUE(commands(18, 10).empty());
  EXPECT_EQ(set({BASET}, "NVPValue", "68"), 0u);
  ASSERT_EQ(commands(18, 10).size(), 1u);
  EXPECT_EQ(commands(18, 10)[0].fields.value("nvpValue", 0u), 68u);
  EXPECT_EQ(value({BASET}, "NVPValue"), "68");
  // Unlike the link status, which keeps its last text, a refused NVP read replaces the value with
  // "N/A".
  cna::injectStatus("", 18, 12, {{66, 0}});
  EXPECT_EQ(value({BASET}, "NVPValue"), "N/A");
}

// A number kept as a string is read whole and within its range before
// anything is sent; a refusal is the engine's bad-value status.
TEST_F(PhyTest, NvpValueIsReadWholeBeforeAnythingIsSent) {
  startGeneration(kKestrune);
  struct Row {
    const char* value;
    // 6 marks text that is not entirely a number, such as "70x" or an empty value; 7 marks a
    // proper number outside 0 to 100, such as "-5".
    uint32_t code;     // 0: set
    const char* text;  // the last status text of a refusal
    uint32_t sent;
  };
  // Hexadecimal is accepted: "0x1E" is 16 + 14 = 30. The last row checks that the upper bound 100
  // itself is allowed. Both accepted values differ from the one in force before them, so the rule
  // that an unchanged value is not sent does not hide their commands.
  const Row rows[] = {
      {"abc", 6, "Invalid value.", 0},
      {"70x", 6, "Invalid value.", 0},
      {"", 6, "Invalid value.", 0},
      {"200", 7, "Value out of range. Valid range is from 0 to 100.", 0},
      {"-5", 7, "Value out of range. Valid range is from 0 to 100.", 0},
      {"0x1E", 0, "", 30},
      {"100", 0, "", 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    simhw::clearRequestLog();
    EXPECT_EQ(set({BASET}, "NVPValue", row.value), row.code == 0 ? 0u : 1u);
    if (row.code != 0) {
      EXPECT_EQ(lastCode(), row.code);
      EXPECT_EQ(lastStatus(), row.text);
      EXPECT_TRUE(commands(18, 10).empty());
    } else {
      ASSERT_EQ(commands(18, 10).size(), 1u);
      EXPECT_EQ(commands(18, 10)[0].fields.value("nvpValue", 0u), row.sent);
    }
  }
}

// ---- 10GBASE-T diagnostics --------------------------------------------------------

TEST_F(PhyTest, StatisticsAreReadAtMostOnceEveryTenSeconds) {
  // Word 0 is the diagnostic status and word 1 the temperature.
  startGeneration(kKestrune, [](json& s) { s["baseTWords"]["p0"] = {0, 41}; });
  // The library has just started: the port's first read asks the PHY, so a
  // short-lived program shows its readings and not the initial texts.
  EXPECT_EQ(value({BASET}, "Temperature"), "41");
  EXPECT_EQ(commands(18, 8).size(), 1u);
  setController([](json& s) { s["baseTWords"]["p0"] = {0, 50}; });
  // One millisecond short of the window. The model already says 50, so the old 41 proves that the
  // reading came from the last refresh.
  clock_.advance(9999);
  EXPECT_EQ(value({BASET}, "Temperature"), "41");
  // Another property of the same group shares the window and causes no query of its own.
  EXPECT_EQ(value({BASET}, "PairASNR"), "0x0");
  EXPECT_EQ(commands(18, 8).size(), 1u);
  // At exactly 10000 ms the next read asks the PHY again; the limit is inclusive.
  clock_.advance(1);
  EXPECT_EQ(value({BASET}, "Temperature"), "50");
  EXPECT_EQ(commands(18, 8).size(), 2u);
}

// The throttle runs on the process clock: an exit and a new start open no
// new ten-second window; the refresh before them is what counts.
TEST_F(PhyTest, ANewStartKeepsTheRefreshClock) {
  startGeneration(kKestrune, [](json& s) { s["baseTWords"]["p0"] = {0, 41}; });
  clock_.advance(10000);
  EXPECT_EQ(value({BASET}, "Temperature"), "41");
  ASSERT_EQ(commands(18, 8).size(), 1u);
  // Lets the window of the refresh above run out before the restart, so the first read after the
  // start is due for a query.
  clock_.advance(10000);
  ASSERT_EQ(NODA_exit(), 0u);
  ASSERT_EQ(NODA_init(), 0u);
  // Drops whatever the second start sent, so the counts below cover the reads alone.
  simhw::clearRequestLog();
  setController([](json& s) { s["baseTWords"]["p0"] = {0, 50}; });
  EXPECT_EQ(value({BASET}, "Temperature"), "50") << "10 s after the last refresh, just after the start";
  EXPECT_EQ(commands(18, 8).size(), 1u);
  // The window now runs from the refresh just made, not from the start, so 9999 ms later the count
  // is still 1.
  clock_.advance(9999);
  value({BASET}, "Temperature");
  EXPECT_EQ(commands(18, 8).size(), 1u);
}

// A start inside the window builds a new tree: it shows the readings of the
// last refresh, not the group's initial texts, and sends no command.
TEST_F(PhyTest, ANewStartInsideTheWindowShowsTheLastReadings) {
  startGeneration(kKestrune, [](json& s) { s["baseTWords"]["p0"] = {0, 41}; });
  EXPECT_EQ(value({BASET}, "Temperature"), "41");
  ASSERT_EQ(commands(18, 8).size(), 1u);
  // Timeline: refresh at 0, restart at 5000 and the next refresh at 10000. The restart falls in
  // the middle of the window.
  clock_.advance(5000);
  ASSERT_EQ(NODA_exit(), 0u);
  ASSERT_EQ(NODA_init(), 0u);
  simhw::clearRequestLog();
  // Changed after the start so that an unexpected query would show 50 where the cached 41 is due.
  setController([](json& s) { s["baseTWords"]["p0"] = {0, 50}; });
  EXPECT_EQ(value({BASET}, "Temperature"), "41");
  EXPECT_EQ(value({BASET}, "PHYFrameCounter"), "0");
  EXPECT_TRUE(commands(18, 8).empty());
  // The two steps of 5000 ms add up to the full window since the first refresh, across the
  // restart.
  clock_.advance(5000);
  EXPECT_EQ(value({BASET}, "Temperature"), "50");
  EXPECT_EQ(commands(18, 8).size(), 1u);
}

TEST_F(PhyTest, FrameCounterOfEachRecordVersion) {
  // Word 19 the low half, word 21 the high half (version 1 only).
  std::vector<uint32_t> words(28, 0);
  words[0] = 0xA5;
  words[19] = 5;
  // Together the halves make 1 * 4294967296 + 5 = 4294967301, a value that does not fit in 32
  // bits.
  words[21] = 1;
  startGeneration(kKestrune, [&](json& s) { s["baseTWords"]["p0"] = words; });
  clock_.advance(10000);
  EXPECT_EQ(value({BASET}, "PHYFrameCounter"), "4294967301");
  EXPECT_EQ(stored({BASET}, "10GBaseTDiagStatus"), "0xa5");
  ASSERT_EQ(commands(18, 8).size(), 1u);
  // The fallback 9 matches no version, so a request without the field fails the check.
  EXPECT_EQ(commands(18, 8)[0].fields.value("version", 9u), 1u);

  // Firmware without the version-1 record: the 32-bit counter.
  simhw::clearRequestLog();
  // Without this step the throttle would answer from the last readings and the injected status
  // would not be met.
  clock_.advance(10000);
  cna::injectStatus("", 18, 8, {{66, 0}});
  // Word 21 is still 1 in the model, but the version 0 reading takes the low half alone, hence 5.
  EXPECT_EQ(value({BASET}, "PHYFrameCounter"), "5");
  ASSERT_EQ(commands(18, 8).size(), 2u);
  EXPECT_EQ(commands(18, 8)[1].fields.value("version", 9u), 0u);

  // Neither version: every diagnostic "N/A", status 149.
  clock_.advance(10000);
  // One injected status for each attempt: the version 1 request uses up the first and the version
  // 0 request the second.
  cna::injectStatus("", 18, 8, {{66, 0}, {66, 0}});
  uint32_t status = 0;
  EXPECT_EQ(value({BASET}, "Temperature", &status), "N/A");
  EXPECT_EQ(status, 149u);
  EXPECT_EQ(stored({BASET}, "PHYFrameCounter"), "N/A");
}

TEST_F(PhyTest, OlderControllersShowNoDiagnostics) {
  // Generation 0 selects the Korsit adapter, which has a lab of its own.
  for (uint16_t generation : {kVk2, uint16_t{0}}) {
    if (generation)
      startGeneration(generation);
    else {
      prepare(korsitLab("cna1"));
      ASSERT_EQ(NODA_init(), 0u);
      simhw::clearRequestLog();
    }
    // Opens the window, so the absence of commands comes from the controller's generation and not
    // from the throttle.
    clock_.advance(10000);
    for (const char* name : {"10GBaseTDiagStatus", "Temperature", "PairDSNR", "LDPCFrameLow", "PHYFrameCounter"})
      EXPECT_EQ(value({BASET}, name), "N/A") << generation << " " << name;
    EXPECT_TRUE(commands(18, 8).empty());
    // The library must be down before the next generation's lab is prepared.
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

// ---- TX throttle ----------------------------------------------------------------------

TEST_F(PhyTest, TxThrottleOnlyOnTheOlderFcoeController) {
  // Functions 2 and 3 get type 2, which makes the adapter's personality FCoE. The assertion after
  // the start confirms this, since the throttle checks below depend on it.
  const auto fcoe = [](json& m) {
    m["profileQuery"] = false;
    m["vkConf"] = json::array({{{"pf", 0}, {"state", 0}, {"type", 0}},
                               {{"pf", 2}, {"state", 0}, {"type", 2}},
                               {{"pf", 3}, {"state", 0}, {"type", 2}}});
  };
  startWith(iscsiLab(kVk2), "v0", fcoe);
  ASSERT_EQ(stored({"Vandrel0", "Personality"}, "CurrentPersonality"), "FCoE");
  EXPECT_EQ(value({PORT0}, "TXThrottle"), "2");
  simhw::clearRequestLog();
  // Covers a number outside the choices, a valid digit with trailing text, and no number. All
  // three are refused with the same text before a command is sent.
  for (const char* bad : {"3", "1x", "a"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(set({PORT0}, "TXThrottle", bad), 1u);
    EXPECT_EQ(lastStatus(), "Invalid Value. Valid values are 1 or 2.");
    EXPECT_TRUE(commands(1, 132).empty());
  }
  EXPECT_EQ(set({PORT0}, "TXThrottle", "1"), 0u);
  EXPECT_EQ(commands(1, 132).size(), 1u);
  EXPECT_EQ(value({PORT0}, "TXThrottle"), "1");
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }

  // On the later controller the property still exists but reads "N/A", and a set is refused with
  // status 210.
  startGeneration(kVk3);
  EXPECT_EQ(value({PORT0}, "TXThrottle"), "N/A");
  EXPECT_EQ(set({PORT0}, "TXThrottle", "1"), 1u);
  EXPECT_EQ(lastCode(), 210u);
  EXPECT_TRUE(commands(1, 133).empty());
}

// ---- speeds -------------------------------------------------------------------------------

TEST_F(PhyTest, FunctionSpeedFromTheLinkOrItsShare) {
  struct Row {
    const char* name;
    uint16_t generation;
    json firmware;
    // Null leaves the model's running profile untouched; otherwise the list replaces it.
    json profile;  // running descriptors (hex), null for none
    const char* shown;
  };
  // The QoS speed counts in units of 10 Mb: 25 gives 250Mb, 150 gives 1.5Gb and 1000 gives 10Gb. A
  // zero falls back to the port's speed, here code 3 for 1Gb. On kKestrune the descriptor's last
  // argument is a percentage: 25 of a 10Gb link is 2.5Gb, and 0 shows as link down.
  const std::vector<Row> rows = {
      {"quarterGigabit", kVk3, {{"qosSpeed", {{"p0", 25}}}}, nullptr, "250Mb"},
      {"fractionOfGigabits", kVk3, {{"qosSpeed", {{"p0", 150}}}}, nullptr, "1.5Gb"},
      {"wholeGigabits", kVk3, {{"qosSpeed", {{"p0", 1000}}}}, nullptr, "10Gb"},
      {"noQosTakesThePortSpeed", kVk3, {{"qosSpeed", {{"p0", 0}}}, {"speedCode", {{"p0", 3}}}}, nullptr, "1Gb"},
      {"maximumShareOnKestrune", kKestrune, json::object(),
       hexList({cna::functionDescriptor(0x51, 0, 0, {}, 0, 25)}), "2.5Gb"},
      {"noShareOnKestrune", kKestrune, json::object(), hexList({cna::functionDescriptor(0x51, 0, 0, {}, 0, 0)}),
       "0 (Link Down)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startGeneration(row.generation, [&](json& s) {
      s.update(row.firmware);
      if (!row.profile.is_null()) s["profiles"]["running"] = row.profile;
    });
    EXPECT_EQ(value({NIC0}, "PortSpeed"), row.shown);
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(PhyTest, BothLinksDownNeedNoCommand) {
  startGeneration(kVk3, [](json& s) { s["speedCode"]["p0"] = 0; });
  // The driver's media state must say down as well as the controller's speed code; the test covers
  // the case where both agree.
  cna::updateNicDriverState("cna0", 0, [](json& s) { s["mediaState"] = 1; });
  // This read goes before the log is cleared, so its own query is not counted. It leaves "Down" on
  // the port before the function's speed is read.
  ASSERT_EQ(value({PORT0}, "PhysicalLinkStatus"), "Down");
  simhw::clearRequestLog();
  EXPECT_EQ(value({NIC0}, "PortSpeed"), "0 (Link Down)");
  EXPECT_TRUE(mailboxRequests().empty());
}

TEST_F(PhyTest, FcoeShareOfThePort) {
  struct Row {
    uint8_t speedIndex;
    uint32_t maxBandwidth;
    const char* shown;
  };
  // The share is a percentage of the link speed. Index 4 is 10Gb, so 5 gives 500Mb; index 3 is
  // 1Gb, so 30 gives 300Mb; index 1 is 10Mb, so 25 gives 2.5Mb. A share of 0 means the full link,
  // and a link that is down outweighs the share.
  const std::vector<Row> rows = {{4, 50, "5Gb"}, {4, 5, "500Mb"}, {4, 15, "1.5Gb"},   {1, 25, "2.5Mb"},
                                 {3, 100, "1Gb"}, {3, 30, "300Mb"}, {4, 0, "10Gb"},   {0, 50, "0 (Link Down)"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.speedIndex) + "/" + std::to_string(row.maxBandwidth));
    startWith(kestruneLab("k5", true), "k5", [&](json& m) {
      // Query type 0 of a port outside vNIC1 and UFP reads the configured list.
      m["running"] = m["configured"] = hexList({cna::portDescriptor(0, 0), cna::portDescriptor(1, 0),
                                                cna::functionDescriptor(0x53, 4, 0, {}, 0, row.maxBandwidth)});
    });
    // Changed after the start, so the expected text depends on the link speed being queried at the
    // read.
    cna::updateControllerState("k5", [&](json& s) { s["speedCode"]["p0"] = row.speedIndex; });
    EXPECT_EQ(value({PORT0}, "FCoELinkSpeed"), row.shown);
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
  // A port without an FCoE function.
  startGeneration(kKestrune);
  // Without an FCoE function the answer is "N/A" and the link speed is not queried at all.
  EXPECT_EQ(value({PORT0}, "FCoELinkSpeed"), "N/A");
  EXPECT_TRUE(commands(1, 5).empty());
}

TEST_F(PhyTest, ConfiguredLinkSpeedByCode) {
  struct Row {
    uint16_t code;
    const char* speed, *mode;
  };
  startGeneration(kKestrune);
  // Code 0 is the default with all speeds, 7 a list for negotiation, and 14 and 12 single forced
  // speeds. The library stays up between the codes, so each row also shows that a read picks up
  // the changed code.
  for (const Row& row : {Row{0, "All Supported Speeds", "Default"}, Row{7, "10Gb/1Gb/100Mb", "Auto-Negotiate"},
                         Row{14, "40Gb", "Force"}, Row{12, "100Mb", "Force"}}) {
    setController([&](json& s) { s["linkSpeed"]["p0"] = {{"code", row.code}, {"dac", 3}}; });
    EXPECT_EQ(value({PORT0}, "ConfiguredSpeed"), row.speed) << row.code;
    EXPECT_EQ(stored({PORT0}, "Mode"), row.mode) << row.code;
    EXPECT_EQ(stored({PORT0}, "DACCableLength"), "3");
  }
  // A refused query gives "N/A" instead of keeping the last row's "Force".
  cna::injectStatus("", 1, 134, {{1, 30}});
  EXPECT_EQ(value({PORT0}, "Mode"), "N/A");
}

// ---- SetPortSpeed ----------------------------------------------------------------------

TEST_F(PhyTest, SetPortSpeedChecksTheRequestAgainstThePhy) {
  struct Row {
    const char* name;
    json firmware;
    std::vector<std::string> params;  // Speed, Mode, DACCableLength
    uint32_t result, lastStatus;
    // The code in the request stands for speed and mode together: forced 10Gb is 1, forced 1Gb is
    // 2, 10Gb/1Gb by negotiation is 6 and the default is 0.
    int sentCode;  // -1: nothing sent
    uint32_t sentCable;
  };
  // The first two rows differ by one bit of the fixed-speed mask. With 0x0C two speeds are listed
  // and 10Gb is accepted; 0x0E adds a lower bit, which pushes 10Gb past the first two, and it is
  // refused with 229. The cable length depends on the PHY interface: 3 requires one when forcing
  // 1Gb, 10 passes it on, and 6 drops the 7 given and sends 0.
  const std::vector<Row> rows = {
      {"forceOneOfTheFirstTwo", {{"phyFixedSpeeds", 0x0C}}, {"10Gb", "Force", ""}, 0, 0, 1, 0},
      {"forceBeyondTheFirstTwo", {{"phyFixedSpeeds", 0x0E}}, {"10Gb", "Force", ""}, 1, 229, -1, 0},
      {"autoTableRow", {{"phyAnSpeeds", 0x01}}, {"10Gb/1Gb", "Auto-Negotiate", ""}, 0, 0, 6, 0},
      {"autoWithoutSpeed", json::object(), {"", "Auto-Negotiate", ""}, 1, 225, -1, 0},
      {"defaultIgnoresTheSpeed", json::object(), {"40Gb", "Default", "2"}, 0, 0, 0, 0},
      {"sfpNeedsACableLength", {{"phyInterface", 3}}, {"1Gb", "Force", ""}, 1, 224, -1, 0},
      {"sfpSendsTheCableLength", {{"phyInterface", 3}}, {"1Gb", "Force", "5"}, 0, 0, 2, 5},
      {"qsfpSendsTheCableLength", {{"phyInterface", 10}}, {"10Gb", "Force", "7"}, 0, 0, 1, 7},
      {"baseTSendsNoCableLength", {{"phyInterface", 6}}, {"10Gb", "Force", "7"}, 0, 0, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startGeneration(kKestrune, [&](json& s) { s.update(row.firmware); });
    EXPECT_EQ(setPortSpeed(row.params), row.result);
    EXPECT_EQ(lastCode(), row.lastStatus);
    const auto sent = commands(1, 57);
    // A refused request must be stopped by the library's own checks, before the adapter is asked.
    if (row.sentCode < 0) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      // The fallbacks 99 and 9 are values no row expects, so a missing field cannot pass as a
      // match.
      EXPECT_EQ(sent[0].fields.value("speedCode", 99), row.sentCode);
      EXPECT_EQ(sent[0].fields.value("dacLength", 99u), row.sentCable);
      // The request carries the port number in two places, and both must name port 0.
      EXPECT_EQ(sent[0].fields.value("speedPort", 9u), 0u);
      EXPECT_EQ(sent[0].fields.value("speedPortAgain", 9u), 0u);
    }
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(PhyTest, SetPortSpeedResults) {
  startGeneration(kKestrune);
  // Asserted because the repeat below needs 1Gb forced to be the setting in force.
  ASSERT_EQ(setPortSpeed({"1Gb", "Force", ""}), 0u);
  EXPECT_EQ(value({PORT0}, "ConfiguredSpeed"), "1Gb");
  EXPECT_EQ(stored({PORT0}, "Mode"), "Force");
  // The same setting again changes nothing.
  simhw::clearRequestLog();
  // Equality is judged on meaning, not spelling: lower case matches, and a cable length of "0"
  // equals the absent one before. The action still succeeds, with status 240 as a note.
  EXPECT_EQ(setPortSpeed({"1gb", "force", "0"}), 0u);
  EXPECT_EQ(lastCode(), 240u);
  EXPECT_TRUE(commands(1, 57).empty());
  // 10Gb differs from the current 1Gb, so the request gets past the unchanged check and reaches
  // the adapter. Its second status number decides the result: 75 gives 229, the same status as an
  // unsupported forced speed, and 7 gives 222.
  cna::injectStatus("", 1, 57, {{1, 75}});
  EXPECT_EQ(setPortSpeed({"10Gb", "Force", ""}), 1u);
  EXPECT_EQ(lastCode(), 229u);
  cna::injectStatus("", 1, 57, {{1, 7}});
  EXPECT_EQ(setPortSpeed({"10Gb", "Force", ""}), 1u);
  EXPECT_EQ(lastCode(), 222u);
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }
  // The older controller refuses the action with status 226 for a request that is accepted on
  // kKestrune.
  startGeneration(kVk2);
  EXPECT_EQ(setPortSpeed({"10Gb", "Force", ""}), 1u);
  EXPECT_EQ(lastCode(), 226u);
}

}  // namespace
}  // namespace nodatest
