// The port tests of a converged port over a small engine-built tree: the
// loopback runs in batches (the adapter's "Diagnostics" group answers each
// test action with scripted counters), the MDIO self test and the TDR
// test of the port's "BaseT10G" group. Waits run on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "manager_tree_fixture.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace coremodel;
using Calls = std::vector<std::string>;
using maltest::g_calls;

// What one test action reports, and whether it fails.
struct Batch {
  int result = 0;
  int errorCycles = 0, receiveErrors = 0, sendErrors = 0, miscompares = 0;
};
std::deque<Batch> g_batches;
// The test actions seen so far; after 'g_cancelAfter' of them the run is
// asked to stop, as a cancel from another thread would.
int g_testActions = 0;
int g_cancelAfter = -1;
core::RM_DiagResults* g_results = nullptr;
// 1: the next test action waits (reporting 2) until the test sets 0.
std::atomic<int> g_hold{0};

int DiagnosticsHandler(NODA_Node* group, NODA_Node* action, char* params) {
  const int status = maltest::recordingHandler(group, action, params);
  const std::string name = action->name;
  if (name != "HostToDDRDMATest" && name != "NetworkLoopBackTest") return status;
  const int cycles = std::atoi(params + 2 * NODA_VALUE_SIZE);
  if (g_hold.exchange(2) == 1)
    while (g_hold == 2) std::this_thread::yield();
  g_hold = 0;
  Batch b;
  if (!g_batches.empty()) {
    b = g_batches.front();
    g_batches.pop_front();
  }
  NODA_set_child_value(group, "TotalCompleteCycles", "%d", b.result ? 0 : cycles);
  NODA_set_child_value(group, "TotalErrorCycles", "%d", b.errorCycles);
  NODA_set_child_value(group, "ReceiveErrorCount", "%d", b.receiveErrors);
  NODA_set_child_value(group, "SendErrorCount", "%d", b.sendErrors);
  NODA_set_child_value(group, "DataMiscompareCount", "%d", b.miscompares);
  if (++g_testActions == g_cancelAfter && g_results) g_results->DiagState = core::kDiagStateCanceling;
  return b.result;
}

class PortTestsTest : public coremodeltest::ManagerTreeTest {
 protected:
  void SetUp() override {
    ManagerTreeTest::SetUp();
    g_batches.clear();
    g_testActions = 0;
    g_cancelAfter = -1;
    g_results = &results_;
    g_hold = 0;
    NODA_Node* diag = group(ctl_, "Diagnostics");
    props(diag, {{"TotalCompleteCycles", "0"},
                 {"TotalErrorCycles", "0"},
                 {"ReceiveErrorCount", "0"},
                 {"SendErrorCount", "0"},
                 {"DataMiscompareCount", "0"}});
    for (const char* name : {"HostToDDRDMATest", "NetworkLoopBackTest", "EnterLoopBackMode", "ExitLoopBackMode"}) {
      action(diag, name);
      records_.back().handler = DiagnosticsHandler;
    }
    port_.portNumber = 1;
    std::memcpy(pattern_, "A5A5A5A5", 8);
  }
  void TearDown() override {
    g_results = nullptr;
    ManagerTreeTest::TearDown();
  }
  uint32_t loopback(uint32_t kind, uint32_t count, uint32_t stop = 0, uint32_t infinite = 0) {
    return m_->PortLoopbackTest(wwn(), kind, count, stop, infinite, pattern_, &results_);
  }
  // The cycle counts the test actions were given, in order.
  static std::vector<int> actionCycles() {
    std::vector<int> cycles;
    for (const std::string& c : g_calls) {
      if (c.rfind("HostToDDRDMATest(", 0) != 0 && c.rfind("NetworkLoopBackTest(", 0) != 0) continue;
      const size_t first = c.find(',');
      cycles.push_back(std::atoi(c.c_str() + c.find(',', first + 1) + 1));
    }
    return cycles;
  }

  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
  core::RM_DiagResults results_{};
  uint8_t pattern_[8] = {};
};

TEST_F(PortTestsTest, ShortPatternsAreExpandedAndWrittenBack) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "12345678"}, {"7", "77777777"}, {"AB", "ABABABAB"}, {"ABC", "ABC"}};
  for (const auto& [in, out] : rows) {
    g_calls.clear();
    std::memset(pattern_, 0, sizeof pattern_);
    std::memcpy(pattern_, in.data(), in.size());
    ASSERT_EQ(loopback(8, 10), 0u) << in;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pattern_), strnlen(reinterpret_cast<char*>(pattern_), 8)), out);
    EXPECT_EQ(g_calls, (Calls{"HostToDDRDMATest(" + out + ",4096,10)"})) << in;
  }
}

// A loopback run opens with a banner in the port's trace log.
TEST_F(PortTestsTest, ALoopbackOpensWithABanner) {
  const std::filesystem::path path = plat::rootPath("loopback.log");
  core::TraceLogFile log(path);
  CnaPort logged(port_.tag, &log);
  logged.adapter = port_.adapter;
  logged.portNumber = port_.portNumber;
  nic_.port = &logged;
  EXPECT_EQ(loopback(9, 10), 0u);
  nic_.port = &port_;
  std::vector<std::string> lines;
  std::istringstream in(kvttest::readFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string stars(53, '*');
  const std::string head = "*CNALoopback. TestType= 9(MACLoopback) .Time: ";
  const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at, lines.begin());
  EXPECT_EQ(*(at - 1), stars);
  EXPECT_GT(at->size(), head.size() + stars.size());
  EXPECT_EQ(at->substr(at->size() - stars.size()), stars);
}

TEST_F(PortTestsTest, ACountOfZeroRunsNoBatch) {
  EXPECT_EQ(loopback(8, 0), 1u);
  EXPECT_EQ(results_.DiagState, core::kDiagStateRunning);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(loopback(12, 10), 1u) << "an unknown kind";
  EXPECT_EQ(results_.DiagStatus, 20u);
  EXPECT_EQ(results_.CycleErrors, 1u);
  EXPECT_EQ(m_->PortLoopbackTest(wwn(), 8, 10, 0, 0, pattern_, nullptr), 1u);
  const uint8_t unknown[8] = {1};
  EXPECT_EQ(m_->PortLoopbackTest(unknown, 8, 10, 0, 0, pattern_, &results_), 2u);
}

// A failed test action reports no counters; the counters of a passing
// one are added to the results.
TEST_F(PortTestsTest, BatchesCountCyclesAndErrors) {
  // 2,000 cycles of DMA make four batches: three of 500-509 and the rest.
  g_batches = {Batch{1}, Batch{0, 2, 0, 3, 0}, Batch{1}, Batch{0}};
  EXPECT_EQ(loopback(8, 2000), 0u) << "the last batch passed";
  const std::vector<int> cycles = actionCycles();
  ASSERT_EQ(cycles.size(), 4u);
  EXPECT_GE(cycles[0], 500);
  EXPECT_LE(cycles[0], 509);
  EXPECT_EQ(cycles[0] + cycles[1] + cycles[2] + cycles[3], 2000);
  EXPECT_EQ(results_.CycleErrors, static_cast<uint32_t>(cycles[0] + 2 + 1))
      << "the first failing batch counts whole, a later one 1, plus the error cycles reported";
  EXPECT_EQ(results_.ComplCycles, static_cast<uint32_t>(cycles[1] + cycles[3]));
  EXPECT_EQ(results_.XmitErrors, 3u);
  EXPECT_EQ(results_.DiagStatus, 0u) << "a passing batch clears the status";
}

TEST_F(PortTestsTest, AFailingBatchNamesTheErrorsOfTheRun) {
  struct Row {
    Batch reported;  // by the passing first batch
    uint32_t diagStatus;
  };
  const std::vector<Row> rows = {
      {{0, 0, 1, 0, 0}, 6}, {{0, 0, 0, 0, 1}, 6}, {{0, 0, 0, 1, 0}, 5}, {{0, 0, 0, 0, 0}, 1}};
  for (const Row& row : rows) {
    results_ = {};
    g_calls.clear();
    g_batches = {row.reported, Batch{1}};
    EXPECT_EQ(loopback(8, 1500, /*stop=*/1), 1u);
    EXPECT_EQ(results_.DiagStatus, row.diagStatus);
    EXPECT_EQ(results_.CycleErrors, 1u) << "stop on errors counts the failing batch once";
    EXPECT_EQ(actionCycles().size(), 2u) << "the run stopped at the failing batch";
  }
}

TEST_F(PortTestsTest, ACancelStopsAnInfiniteRunWithinOneBatch) {
  g_cancelAfter = 45;  // two rounds of 10,000 (20 batches each) and a part of the third
  EXPECT_EQ(loopback(9, 0, 0, /*infinite=*/1), 0u);
  EXPECT_EQ(g_testActions, 45);
  const std::vector<int> cycles = actionCycles();
  uint32_t total = 0;
  for (int c : cycles) total += static_cast<uint32_t>(c);
  EXPECT_GT(total, 20000u);
  EXPECT_EQ(results_.ComplCycles, total);
}

TEST_F(PortTestsTest, EachNetworkPassEntersLoopbackWaitsAndExits) {
  struct Row {
    uint32_t kind;
    const char* type;
    const char* bytes;
  };
  const std::vector<Row> rows = {{9, "MacLoopBack", "4056"}, {10, "PhyLoopBack", "8192"}, {11, "OnePortLoopBack", "8192"}};
  for (const Row& row : rows) {
    g_calls.clear();
    const uint64_t slept = clock_.sleptMs();
    ASSERT_EQ(loopback(row.kind, 100), 0u) << row.type;
    EXPECT_EQ(g_calls, (Calls{std::string("EnterLoopBackMode(1,1,") + row.type + ")",
                              std::string("NetworkLoopBackTest(A5A5A5A5,") + row.bytes + ",100,1,1," + row.type + ")",
                              "ExitLoopBackMode(1,1)"}));
    EXPECT_EQ(clock_.sleptMs() - slept, 1000u);
  }
  // A refused test action still leaves loopback mode.
  g_calls.clear();
  g_batches = {Batch{1}};
  EXPECT_EQ(loopback(10, 100), 1u);
  EXPECT_EQ(g_calls.back(), "ExitLoopBackMode(1,1)");
}

TEST_F(PortTestsTest, TheAdapterAnswersWhileALoopbackRuns) {
  g_hold = 1;
  uint32_t status = 99;
  std::thread run([&] { status = loopback(8, 10); });
  while (g_hold != 2) std::this_thread::yield();
  bool free = false;
  {
    std::unique_lock<std::recursive_mutex> probe(adapter_.callLock, std::try_to_lock);
    free = probe.owns_lock();
  }
  EXPECT_TRUE(free) << "the run does not hold the adapter";
  if (free) {
    port_.speedMode = 3;
    uint32_t mode = 0;
    EXPECT_EQ(m_->GetAttributeValue(wwn(), 0x352, &mode), 0u);
    EXPECT_EQ(mode, 3u);
  }
  g_hold = 0;
  run.join();
  EXPECT_EQ(status, 0u);
}

TEST_F(PortTestsTest, MdioSelfTestResults) {
  NODA_Node* phy = group(portGroup_, "BaseT10G");
  NODA_Node* result = prop(phy, "SelfTestResult", "0");
  action(phy, "SelfTest");
  const std::vector<std::pair<const char*, uint32_t>> rows = {{"0", 0}, {"1", 22}, {"4", 21}, {"7", 1}};
  for (const auto& [read, diagStatus] : rows) {
    NODA_set_own_value(result, "%s", read);
    results_.DiagStatus = 99;
    EXPECT_EQ(m_->PortMdioSelfTest(wwn(), &results_), 0u);
    EXPECT_EQ(results_.DiagStatus, diagStatus) << read;
  }
  maltest::MalTreeTest::answer("SelfTest", {{1, 218, "failed"}});
  EXPECT_EQ(m_->PortMdioSelfTest(wwn(), &results_), 114u);
  EXPECT_EQ(results_.DiagStatus, 1u);
  EXPECT_EQ(m_->PortMdioSelfTest(wwn(), nullptr), 1u);
}

TEST_F(PortTestsTest, TdrResultsGoToBothRecords) {
  core::TdrResults tdr{};
  EXPECT_EQ(m_->PortTdrTest(wwn(), &results_, &tdr), 114u) << "no BaseT10G group";
  EXPECT_EQ(results_.DiagStatus, 1u);
  NODA_Node* phy = group(portGroup_, "BaseT10G");
  props(phy, {{"PairAResult", "1"},
              {"PairBResult", "2"},
              {"PairCResult", "3"},
              {"PairDResult", "260"},
              {"PairALengthEstimation", "10"},
              {"PairBLengthEstimation", "20"},
              {"PairCLengthEstimation", "30"},
              {"PairDLengthEstimation", "40"},
              {"NVPUsed", "66"}});
  action(phy, "RunTDR");
  ASSERT_EQ(m_->PortTdrTest(wwn(), &results_, &tdr), 0u);
  EXPECT_EQ(std::vector<int>(tdr.PairResult, tdr.PairResult + 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(tdr.PairLengthEstimation[3], 40u);
  uint8_t addl[4];
  std::memcpy(addl, &results_.AddlErrInfo, 4);
  EXPECT_EQ(std::vector<int>(addl, addl + 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<uint32_t>({results_.CycleErrors, results_.XmitErrors, results_.RecvErrors,
                                   results_.DataMiscompares}),
            (std::vector<uint32_t>{10, 20, 30, 40}));
  EXPECT_EQ(results_.DiagStatus, 0u);
  EXPECT_EQ(m_->PortTdrTest(wwn(), nullptr, &tdr), 1u);
}

}  // namespace
