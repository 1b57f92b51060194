// The Diagnostics group's loopback and DMA tests and the 10GBASE-T PHY
// diagnostics of a port.
#include <string>
#include <vector>

#include "device/noda_devstate.h"
#include "diag_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;

// results() returns the values in this order, so the expected lists and the indexes 3 to 6 of the
// DMA test depend on it. Adding a name also changes the length of the all-zero lists.
const char* const kResults[] = {"TotalTestCycles",   "TotalCompleteCycles", "TotalErrorCycles",  "SendErrorCount",
                                "ReceiveErrorCount", "DataMiscompareCount", "TotalCompleteCount"};

class LoopbackTest : public DiagTest {
 protected:
  void SetUp() override {
    DiagTest::SetUp();
    // Two ports, 0 and 1, on one adapter. startWith clears the request log after the start, so the
    // command counts in the tests begin at zero.
    startWith(convergedLab());
  }
  static uint32_t diag(const char* action, std::initializer_list<const char*> texts) {
    // Texts that aren't given are marked absent, not empty.
    return run({"Vandrel0", "Diagnostics"}, action, texts);
  }
  static std::vector<std::string> results() {
    std::vector<std::string> out;
    for (const char* name : kResults) out.push_back(stored({"Vandrel0", "Diagnostics"}, name));
    return out;
  }
  static void setMode(uint32_t port, int type) {
    // Writes the mode straight into the adapter's model without a command, keyed by the port
    // number as text. In the tests 2 stands for OnePortLoopBack and 3 for TwoPortLoopBack.
    simhw::cna::updateControllerState("cna0", [&](json& m) { m["loopbackModes"][std::to_string(port)] = type; });
  }
  static void testAnswer(json answer) {
    // Replaces the whole answer, so fields set by an earlier call don't carry over into the next
    // test run.
    simhw::cna::updateControllerState("cna0", [&](json& m) { m["loopbackTest"] = std::move(answer); });
  }
};

struct ActionCase {
  const char* name;
  const char* action;
  // The texts go by position into the action's parameter block. A vector can hold them in the case
  // table, but run() takes an initializer list, so the test builds the block itself.
  std::vector<const char*> params;
  int modeSet;  // the mode the adapter has on port 0 (-1 none)
  uint32_t code;
  size_t commandsSent;  // loopback commands (11, 18-20)
};
// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes
// when a case fails.
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class LoopbackRefusal : public LoopbackTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(LoopbackRefusal, RecordsItsStatus) {
  const ActionCase& c = GetParam();
  if (c.modeSet >= 0) setMode(0, c.modeSet);
  simhw::clearRequestLog();
  // The block starts with its six texts marked absent; the loop then overwrites the first ones,
  // one every NODA_VALUE_SIZE bytes.
  std::vector<char> block = params({});
  for (size_t i = 0; i < c.params.size(); ++i) std::snprintf(block.data() + NODA_VALUE_SIZE * i, NODA_VALUE_SIZE, "%s", c.params[i]);
  NODA_Node* group = node({"Vandrel0", "Diagnostics"});
  NODA_Node* a = NODA_find_child(group, c.action, NODA_KIND_ACTION);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(NODA_do_action(group->tag, a->tag, block.data(), nullptr), 0u);
  EXPECT_EQ(lastCode(), c.code);
  // A count of 1 belongs to cases that depend on the mode in force, which has to be asked for
  // first. Those with 0 are refused by their ports or values before any loopback command goes out.
  EXPECT_EQ(commands(11, 18).size() + commands(11, 19).size() + commands(11, 20).size(), c.commandsSent);
}

// Equal ports suit every mode but two-port. Under mode 3 the exit with 0 and 0 gives 68, and under
// mode 1 the exit with 0 and 1 gives 67, the same codes as on entering. 4057 is one byte over the
// MAC limit of 4056.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackRefusal,
    ::testing::Values(
        ActionCase{"MacNeedsOnePort", "EnterLoopBackMode", {"0", "1", "MacLoopBack"}, -1, 67, 0},
        ActionCase{"TwoPortNeedsTwo", "EnterLoopBackMode", {"1", "1", "TwoPortLoopBack"}, -1, 68, 0},
        ActionCase{"AlreadySet", "EnterLoopBackMode", {"0", "0", "OnePortLoopBack"}, 2, 172, 1},
        ActionCase{"NoFunctionOnTheSource", "EnterLoopBackMode", {"2", "0", "TwoPortLoopBack"}, -1, 231, 0},
        ActionCase{"ExitTwoPortWithEqualPorts", "ExitLoopBackMode", {"0", "0"}, 3, 68, 1},
        ActionCase{"ExitOnePortWithTwoPorts", "ExitLoopBackMode", {"0", "1"}, 1, 67, 1},
        ActionCase{"ExitWithoutMode", "ExitLoopBackMode", {"0", "0"}, -1, 171, 1},
        ActionCase{"PatternNotHex", "NetworkLoopBackTest", {"12345G", "1500", "1", "0", "0", "MacLoopBack"}, -1, 78, 0},
        ActionCase{"MacBytesAbove4056", "NetworkLoopBackTest", {"1234", "4057", "1", "0", "0", "MacLoopBack"}, -1, 167,
                   0}));

// The adapter has ports 0 and 1 only, so destination 3 has no function. The two actions record
// different texts for the same refusal, and each is compared letter by letter.
TEST_F(LoopbackTest, ThirdDestinationWording) {
  EXPECT_EQ(diag("ExitLoopBackMode", {"0", "3"}), 1u);
  EXPECT_EQ(lastStatus(), "There is no PhysicalHBA for thie given DestinationPortNumber.");
  EXPECT_EQ(diag("EnterLoopBackMode", {"0", "3", "TwoPortLoopBack"}), 1u);
  EXPECT_EQ(lastStatus(), "There is no PhysicalHBA for the given DestinationPortNumber.");
}

TEST_F(LoopbackTest, EnterAndExitSetTheAdaptersMode) {
  ASSERT_EQ(diag("EnterLoopBackMode", {"0", "1", "TwoPortLoopBack"}), 0u);
  auto sets = commands(11, 19);
  ASSERT_EQ(sets.size(), 1u);
  // The third byte is the mode, 3 for the two-port loopback, as the model confirms. On exit it
  // becomes 255 and the last byte drops from 1 to 0.
  EXPECT_EQ(head(sets[0]), (std::vector<uint8_t>{0, 1, 3, 1}));
  EXPECT_EQ(model()["loopbackModes"]["0"], 3);
  ASSERT_EQ(diag("ExitLoopBackMode", {"0", "1"}), 0u);
  // The log is read again and still holds the first command, so the exit is the second entry.
  sets = commands(11, 19);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(head(sets[1]), (std::vector<uint8_t>{0, 1, 255, 0}));
  // Leaving the mode removes the port's entry and doesn't store 255 as a mode.
  EXPECT_FALSE(model()["loopbackModes"].contains("0"));
}

TEST_F(LoopbackTest, RefusalsOfTheAdapterKeepTheCommandLayersRecord) {
  // The pair is a status and an additional status. 84 becomes code 154 and 83 becomes 153, and the
  // action returns that code itself, leaving the recorded status as it is.
  simhw::cna::injectStatus("", 11, 19, {{2, 84}});
  EXPECT_EQ(diag("EnterLoopBackMode", {"0", "0", "MacLoopBack"}), 154u);
  EXPECT_EQ(lastStatus(),
            "The given port is already in loopback state, only after exiting this loopback mode, a new loopback type "
            "can be applied.");
  simhw::cna::injectStatus("", 11, 20, {{2, 83}});
  EXPECT_EQ(diag("EnterLoopBackMode", {"0", "0", "MacLoopBack"}), 153u);
  EXPECT_EQ(lastCode(), 153u);
  // A status without one of those additional codes is handled differently: the action returns 1
  // and records its own 232.
  simhw::cna::injectStatus("", 11, 19, {{1, 0}});
  EXPECT_EQ(diag("EnterLoopBackMode", {"0", "0", "MacLoopBack"}), 1u);
  EXPECT_EQ(lastCode(), 232u);
}

TEST_F(LoopbackTest, PhyLoopbackNeedsTheControllersSupport) {
  // 0xFF lacks the bit 0x100, which is the only one set further down where the same two actions
  // succeed.
  simhw::cna::updateControllerState("cna0", [](json& m) { m["functionalities"] = 0xFF; });
  EXPECT_EQ(diag("EnterLoopBackMode", {"0", "0", "PhyLoopBack"}), 1u);
  EXPECT_EQ(lastCode(), 168u);
  EXPECT_TRUE(commands(11, 19).empty());
  EXPECT_EQ(diag("NetworkLoopBackTest", {"111", "8192", "1", "0", "0", "PhyLoopBack"}), 1u);
  EXPECT_EQ(lastCode(), 168u);
  simhw::cna::updateControllerState("cna0", [](json& m) { m["functionalities"] = 0x100; });
  EXPECT_EQ(diag("EnterLoopBackMode", {"0", "0", "PhyLoopBack"}), 0u);
  EXPECT_EQ(diag("NetworkLoopBackTest", {"111", "8192", "1", "0", "0", "PhyLoopBack"}), 0u) << "8,192 bytes pass";
  // One 1/32 command for each of the four actions: the functionalities are asked for anew every
  // time, so the changed model takes effect without a restart.
  EXPECT_EQ(commands(1, 32).size(), 4u);
}

TEST_F(LoopbackTest, TestSendsItsRequestAndWritesTheResults) {
  // Of 10 loops 9 were sent and 8 received: 1 send error, 2 receive errors and 2 miscompares leave
  // 10 - 3 = 7 complete. The 100 ticks are split in that proportion, 100 * 7 / 10 = 70 complete
  // and 100 * 3 / 10 = 30 in error.
  testAnswer({{"sent", 9}, {"received", 8}, {"ticks", 100}});
  ASSERT_EQ(diag("NetworkLoopBackTest", {"A5A5000011112222", "4056", "10", "1", "1", "MacLoopBack"}), 0u);
  const auto tests = commands(11, 18);
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0].fields.value("testType", -1), 0);
  EXPECT_EQ(tests[0].fields.value("testLoops", -1), 10);
  // The 16 hex digits fill the whole 64-bit pattern, so a conversion through 32 bits would lose
  // the upper half.
  EXPECT_EQ(tests[0].fields.value("testPattern", uint64_t{0}), 0xA5A5000011112222u);
  EXPECT_EQ(tests[0].fields.value("testSource", -1), 1);
  EXPECT_EQ(tests[0].fields.value("testBytes", -1), 4056);
  EXPECT_EQ(tests[0].fields.value("port", -1), 1);
  EXPECT_EQ(results(), (std::vector<std::string>{"100", "70", "30", "1", "2", "2", "7"}));
}

// loops is the text given as the test's third parameter, and results are listed in the order of
// kResults.
struct ResultCase {
  const char* name;
  json answer;
  const char* loops;
  std::vector<std::string> results;
};
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class LoopbackResults : public LoopbackTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(LoopbackResults, AreComputedWithoutOverflowOrNegativeCounts) {
  testAnswer(GetParam().answer);
  ASSERT_EQ(diag("NetworkLoopBackTest", {"111", "8192", GetParam().loops, "0", "1", "TwoPortLoopBack"}), 0u);
  EXPECT_EQ(results(), GetParam().results);
}

// Zero ticks count as 1. In LongTestWithErrors 1 + 96 errors leave 3999 loops; 3000000 * 3999
// needs more than 32 bits, and / 4096 gives 2928955. The error share 3000000 * 97 / 4096 gives
// 71044; both are cut off, so they add up to one less than the total. More loops reported than
// asked for give 0 errors, not negative ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackResults,
    ::testing::Values(ResultCase{"TicksZeroCountOne", {{"ticks", 0}}, "4", {"1", "1", "0", "0", "0", "0", "4"}},
                      ResultCase{"LongTest", {{"ticks", 3000000}}, "4096", {"3000000", "3000000", "0", "0", "0", "0", "4096"}},
                      ResultCase{"LongTestWithErrors",
                                 {{"ticks", 3000000}, {"sent", 4095}, {"received", 4000}},
                                 "4096",
                                 {"3000000", "2928955", "71044", "1", "96", "96", "3999"}},
                      ResultCase{"MoreReportedThanAsked",
                                 {{"ticks", 50}, {"sent", 12}, {"received", 11}},
                                 "10",
                                 {"50", "50", "0", "0", "0", "0", "10"}}));

TEST_F(LoopbackTest, FailedTestsZeroTheResultsUnlessTheCommandLayerRefused) {
  testAnswer({{"ticks", 100}});
  ASSERT_EQ(diag("NetworkLoopBackTest", {"111", "1500", "4", "0", "0", "OnePortLoopBack"}), 0u);
  // The reference for results that must stay; they are not zeros, as the run took 100 ticks.
  const std::vector<std::string> before = results();
  struct Row {
    uint16_t additional;
    uint32_t code;
    bool zeroed;
  };
  // Additional status 83 is the one in this list that keeps the old results; the other three are
  // turned into the action's own codes and clear them.
  for (const Row& r : {Row{85, 155, true}, Row{99, 198, true}, Row{0, 62, true}, Row{83, 153, false}}) {
    SCOPED_TRACE(r.code);
    // A good run first puts the results back, so that zeros left by the previous row can't pass
    // for zeros written by this one.
    ASSERT_EQ(diag("NetworkLoopBackTest", {"111", "1500", "4", "0", "0", "OnePortLoopBack"}), 0u);
    simhw::cna::injectStatus("", 11, 18, {{2, r.additional}});
    EXPECT_NE(diag("NetworkLoopBackTest", {"111", "1500", "4", "0", "0", "OnePortLoopBack"}), 0u);
    EXPECT_EQ(lastCode(), r.code);
    EXPECT_EQ(results(), r.zeroed ? std::vector<std::string>(7, "0") : before);
  }
  // Status words of the test itself leave the results as they were.
  const uint32_t words[][2] = {{1, 248}, {2, 249}, {3, 250}, {4, 251}, {5, 52}, {9, 62}};
  for (const auto& w : words) {
    // Here the command succeeds and the failure is a status inside its answer. The 5 ticks differ
    // from the 100 of the earlier run, so results wrongly taken from this answer would show.
    testAnswer({{"status", w[0]}, {"ticks", 5}});
    EXPECT_EQ(diag("NetworkLoopBackTest", {"111", "1500", "4", "0", "0", "OnePortLoopBack"}), 1u);
    EXPECT_EQ(lastCode(), w[1]) << w[0];
    EXPECT_EQ(results(), before);
  }
}

TEST_F(LoopbackTest, DmaComparesTheRoundedByteCountAndCountsErrors) {
  // The run numbers count from 0: the second of the four runs miscompares and the third has a send
  // error.
  simhw::cna::updateControllerState("cna0", [](json& m) { m["dma"] = {{"miscompareAt", {1}}, {"sendErrorAt", {2}}}; });
  ASSERT_EQ(diag("HostToDDRDMATest", {"0102030405060708", "100", "4"}), 0u) << lastStatus();
  const auto runs = commands(11, 17);
  ASSERT_EQ(runs.size(), 4u);
  // The 100 bytes asked for are rounded down to 96, which holds the 8-byte pattern a whole number
  // of times.
  EXPECT_EQ(runs[0].fields.value("dmaBytes", -1), 96);
  EXPECT_EQ(head(runs[0])[16], 0x08) << "the pattern's low byte first";
  EXPECT_EQ(head(runs[0])[23], 0x01);
  const auto r = results();
  EXPECT_EQ(r[3], "1");
  // The miscompared run counts both as a receive error and as a miscompare, and the send error
  // counts on its own. Two bad runs out of four leave 2 complete.
  EXPECT_EQ(r[4], "1");
  EXPECT_EQ(r[5], "1");
  EXPECT_EQ(r[6], "2");
}

TEST_F(LoopbackTest, DmaFailingMidRunZeroesTheResults) {
  simhw::cna::updateControllerState("cna0", [](json& m) { m["dma"] = {{"failAt", 2}}; });
  EXPECT_EQ(diag("HostToDDRDMATest", {"ABC", "64", "5"}), 1u);
  EXPECT_EQ(lastCode(), 63u);
  // Run 2 is the third, so three commands go out and the last two of the five are never tried. The
  // two runs that passed don't keep the results from being zeroed.
  EXPECT_EQ(commands(11, 17).size(), 3u);
  EXPECT_EQ(results(), std::vector<std::string>(7, "0"));
}

TEST_F(DiagTest, KorsitHasNoDmaTestAndAVirtualFunctionNoLoopback) {
  startWith(korsitLab("cna1"), nullptr, "cna1");
  EXPECT_EQ(run({"Vandrel0", "Diagnostics"}, "HostToDDRDMATest", {"ABC", "64", "1"}), 1u);
  EXPECT_EQ(lastCode(), 259u);
  EXPECT_TRUE(commands(11, 17).empty());
  // The flag is global and outlives the test, so it is put back to 0 at the end.
  noda_glob.virtual_function = 1;
  EXPECT_EQ(run({"Vandrel0", "Diagnostics"}, "EnterLoopBackMode", {"0", "0", "MacLoopBack"}), 1u);
  EXPECT_EQ(lastCode(), 256u);
  noda_glob.virtual_function = 0;
}

TEST_F(DiagTest, UnsupportedLoopbackRefusesEveryLoopbackAction) {
  // The model is changed before the library starts, since IsLoopbackSupported must already read
  // "False" right after the start.
  startWith(convergedLab(), [](json& m) { m["loopbackSupported"] = false; });
  EXPECT_EQ(stored({"Vandrel0", "Diagnostics"}, "IsLoopbackSupported"), "False");
  EXPECT_EQ(run({"Vandrel0", "Diagnostics"}, "ExitLoopBackMode", {"0", "0"}), 1u);
  // No mode is set, which by itself would give 171, as in ExitWithoutMode. The 324 shows that the
  // support check comes first.
  EXPECT_EQ(lastCode(), 324u);
}

// ---- 10GBASE-T --------------------------------------------------------------------

class BaseTTest : public DiagTest {
 protected:
  static uint32_t baseT(const char* action, std::initializer_list<const char*> texts = {}) {
    // Port 1 is used and not port 0, so a port number that was never filled in shows up as a wrong
    // 0 in the request.
    return run({"Vandrel0", "PortDiscoveryAndConfiguration1", "BaseT10G"}, action, texts);
  }
  static std::string result(const char* property) {
    return stored({"Vandrel0", "PortDiscoveryAndConfiguration1", "BaseT10G"}, property);
  }
};

TEST_F(BaseTTest, TdrSplitsThePairStatusesAndKeepsLengthsWithoutEstimate) {
  // Each pair has four bits of the status, pair A the lowest: 0x3210 gives A 0, B 1, C 2 and D 3.
  // The lengths are stored times ten, so 7 becomes 70.
  startWith(convergedLab(), [](json& m) { m["tdr"] = {{"status", 0x3210}, {"lengths", {7, 8, 9, 10}}, {"nvp", 69}}; });
  NODA_Node* group = node({"Vandrel0", "PortDiscoveryAndConfiguration1", "BaseT10G"});
  // Pair B's status 1 comes without an estimate. The value planted here must survive, where a
  // plain conversion of its length 8 would write 80.
  ASSERT_EQ(NODA_set_child_value(group, "PairBLengthEstimation", "55"), 0);
  ASSERT_EQ(baseT("RunTDR"), 0u);
  const auto sent = commands(18, 11);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("tdrPort", -1), 1);
  const char* names[][2] = {{"PairAResult", "0"},           {"PairBResult", "1"},
                            {"PairCResult", "2"},           {"PairDResult", "3"},
                            {"PairALengthEstimation", "70"}, {"PairBLengthEstimation", "55"},
                            {"PairCLengthEstimation", "90"}, {"PairDLengthEstimation", "100"},
                            {"NVPUsed", "69"}};
  for (const auto& n : names) EXPECT_EQ(result(n[0]), n[1]) << n[0];
  simhw::cna::injectStatus("", 18, 11, {{1, 0}});
  EXPECT_EQ(baseT("RunTDR"), 1u);
  EXPECT_EQ(lastCode(), 218u);
}

// The PHY measures the cable with the NVP last set on its port: the
// cable test reports it as used, another port keeps its own.
TEST_F(BaseTTest, TdrUsesTheCableNvpSetOnThePort) {
  startWith(convergedLab());
  ASSERT_EQ(baseT("RunTDR"), 0u);
  EXPECT_EQ(result("NVPUsed"), "72") << "the PHY's default";
  simhw::clearRequestLog();
  ASSERT_EQ(set({"Vandrel0", "PortDiscoveryAndConfiguration1", "BaseT10G"}, "NVPValue", "66"), 0u);
  const auto sent = commands(18, 10);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("nvpPort", -1), 1);
  EXPECT_EQ(sent[0].fields.value("nvpValue", -1), 66);
  // The 66 comes back in the cable test's answer, so the setting has reached the PHY and isn't
  // just a stored property.
  ASSERT_EQ(baseT("RunTDR"), 0u);
  EXPECT_EQ(result("NVPUsed"), "66");
  // Port 0 was never set and still reports 72, which shows that the value is held per port.
  ASSERT_EQ(run({"Vandrel0", "PortDiscoveryAndConfiguration0", "BaseT10G"}, "RunTDR"), 0u);
  EXPECT_EQ(stored({"Vandrel0", "PortDiscoveryAndConfiguration0", "BaseT10G"}, "NVPUsed"), "72");
}

TEST_F(BaseTTest, SelfTestSendsTheTargetOnlyForCrossTalk) {
  startWith(convergedLab(), [](json& m) { m["selfTestResult"] = 3; });
  // PairC is given but the noise test has no use for a target, so the request carries 0 and not 2.
  // Pairs are numbered from 0, which makes PairB 1.
  ASSERT_EQ(baseT("SelfTest", {"noise", "PairB", "PairC"}), 0u);
  auto sent = commands(18, 9);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("selfTestPort", -1), 1);
  EXPECT_EQ(sent[0].fields.value("selfTestType", -1), 1);
  EXPECT_EQ(sent[0].fields.value("selfTestSource", -1), 1);
  EXPECT_EQ(sent[0].fields.value("selfTestTarget", -1), 0);
  EXPECT_EQ(result("SelfTestResult"), "3");

  // Cross talk runs between two pairs, so a missing target is refused with 216 before a command is
  // sent.
  EXPECT_EQ(baseT("SelfTest", {"CrossTalk", "PairA", nullptr}), 1u);
  EXPECT_EQ(lastCode(), 216u);
  EXPECT_EQ(commands(18, 9).size(), 1u) << "nothing sent";

  ASSERT_EQ(baseT("SelfTest", {"CrossTalk", "PairA", "PairD"}), 0u);
  sent = commands(18, 9);
  EXPECT_EQ(sent.back().fields.value("selfTestType", -1), 5);
  EXPECT_EQ(sent.back().fields.value("selfTestTarget", -1), 3);
  simhw::cna::injectStatus("", 18, 9, {{1, 0}});
  // No target is given here either, yet the command is sent, because the type isn't CrossTalk; the
  // 217 comes from the injected status.
  EXPECT_EQ(baseT("SelfTest", {"NonLinear", "PairA"}), 1u);
  EXPECT_EQ(lastCode(), 217u);
}

TEST_F(BaseTTest, ClearCountersOnlyOnKestruneThatSupportsIt) {
  startWith(convergedLab());
  EXPECT_EQ(result("IsClearCountersSupported"), "True");
  ASSERT_EQ(baseT("ClearCounters"), 0u);
  const auto sent = commands(18, 8);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("version", -1), 1);
  EXPECT_EQ(sent[0].fields.value("statsClear", false), true);
  EXPECT_EQ(sent[0].fields.value("statsPort", -1), 1);
  NODA_Node* group = node({"Vandrel0", "PortDiscoveryAndConfiguration1", "BaseT10G"});
  // The action goes by the stored property, so changing it is enough to have the same adapter
  // refuse with 325.
  ASSERT_EQ(NODA_set_child_value(group, "IsClearCountersSupported", "False"), 0);
  EXPECT_EQ(baseT("ClearCounters"), 1u);
  EXPECT_EQ(lastCode(), 325u);
}

TEST_F(BaseTTest, ClearCountersOnVk3IsRefusedWhateverItsSupportReads) {
  startWith(convergedLab(0x0710));
  NODA_Node* group = node({"Vandrel0", "PortDiscoveryAndConfiguration1", "BaseT10G"});
  // Support is forced to "True" so that only the adapter's generation can cause the refusal.
  // Nothing is sent, so the check comes before the command.
  ASSERT_EQ(NODA_set_child_value(group, "IsClearCountersSupported", "True"), 0);
  EXPECT_EQ(baseT("ClearCounters"), 1u);
  EXPECT_EQ(lastStatus(), "ClearCounters test is not supported on specific adapter");
  EXPECT_TRUE(commands(18, 8).empty());
}

}  // namespace
}  // namespace nodatest
