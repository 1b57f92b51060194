// The test requests (0x0125 start, 0x0128 results, 0x0129 cancel) over
// the product's diagnostics and a simulated adapter: a test runs on the
// manager's worker while the adapter takes its time (a manual clock holds
// the adapter's answer), its results read 60 with the cycles done so far,
// and then it finishes or is cancelled; a port without the test's feature
// or in target mode refuses the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AgentTestSupport.h"
#include "LabBoards.h"
#include "core/HbaSemaphores.h"
#include "plat/clock.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"

namespace {

using agenttest::SentReply;
using agenttest::WireRequest;
using simhw::faults::Step;

constexpr const char* kScsi0 = "\\\\.\\Scsi0:";
constexpr uint32_t kLoopbackControl = 0x8000012B;  // one loopback cycle
constexpr uint32_t kElsControl = 0x80000132;       // one ELS ECHO
constexpr uint32_t kMbxRunBiuDiag = 0x1A;          // the power-on self test
constexpr uint32_t kAdapterMs = 1000;              // one slow answer of the adapter
constexpr uint32_t kStateCancelled = 5, kStateFinished = 6;

// Result words on the wire (from 108): the test's state and its cycles.
constexpr uint32_t kStateAt = 112, kCompletedAt = 120, kDiagStatusAt = 128;

class DiagnosticsOverTheLab : public agenttest::CapturingTest {
 protected:
  void StartLab(const std::vector<simhw::FeatureSwitch>& switches = {}, uint16_t deviceId = 0xF100) {
    const simhw::Wwn wwn = agenttest::StartOnePortLab(switches, deviceId, 1);
    std::copy(wwn.begin(), wwn.end(), wwn_.begin());
    core::createHbaSemaphore(0);
    const simhw::Lab lab = simhw::currentLab();
    const auto& targets = lab.adapters.at(0).ports.at(0).functions.at(0).fc.targets;
    if (!targets.empty()) std::copy(targets[0].wwpn.begin(), targets[0].wwpn.end(), target_.begin());
  }
  void TearDown() override {
    simhw::faults::clear();
    core::closeHbaSemaphore();
    agenttest::StopOnePortLab();
    CapturingTest::TearDown();
  }

  SentReply Start(uint32_t kind, uint32_t cycles, uint8_t internal = 0, uint8_t infinite = 0) {
    WireRequest r(0x0125, 160);
    r.PutWord(4, kind).PutWord(8, cycles).PutWord(12, 0).PutBytes(16, &internal, 1);
    r.PutBytes(20, target_.data(), 8).PutBytes(28, wwn_.data(), 8).PutBytes(44, &infinite, 1);
    return Run(r);
  }
  SentReply Results(uint32_t id) {
    WireRequest r(0x0128, 128);
    r.PutWord(4, id).PutBytes(8, wwn_.data(), 8);
    return Run(r);
  }
  // 0x0720: the D_Port test's own results request.
  SentReply DPortResults(uint32_t id) {
    WireRequest r(0x0720, 128);
    r.PutWord(4, id).PutBytes(8, wwn_.data(), 8);
    return Run(r);
  }
  SentReply Cancel(uint32_t id) {
    WireRequest r(0x0129, 128);
    r.PutWord(4, id).PutBytes(8, wwn_.data(), 8);
    return Run(r);
  }
  // Until the adapter holds an answer for kAdapterMs (the worker waits on
  // the clock there); false when it never does.
  bool AdapterAnswering() {
    return Eventually([&] {
      const uint64_t now = clock_.tickMs();
      for (uint64_t deadline : clock_.waitDeadlines())
        if (deadline == now + kAdapterMs) return true;
      return false;
    });
  }
  // The results of a test that 'started' and is cancelled while the
  // adapter answers it.
  SentReply CancelledWhileAnswering(const SentReply& started) {
    EXPECT_EQ(started.Code(), CT_RESPONSE_ACC) << int(started.Vendor());
    const uint32_t id = started.Word(108);
    EXPECT_TRUE(AdapterAnswering());
    EXPECT_EQ(Cancel(id).Code(), CT_RESPONSE_ACC);
    clock_.advance(kAdapterMs);
    return FinalResults(id);
  }
  // The results once the test has ended (the worker ends it on its own
  // thread).
  SentReply FinalResults(uint32_t id) {
    const auto ended = [](const SentReply& r) {
      return r.Vendor() != 60 && (r.Word(kStateAt) == kStateFinished || r.Word(kStateAt) == kStateCancelled);
    };
    SentReply reply{};
    Eventually([&] { return ended(reply = Results(id)); });
    return reply;
  }
  // Whether 'holds' comes true while other threads run. The bound is of
  // the steady clock, not of a count of looks: on a loaded machine the
  // worker may get no turn for thousands of yields.
  template <typename Condition>
  static bool Eventually(Condition holds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!holds()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::yield();
    }
    return true;
  }

  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped_{clock_};
  std::array<uint8_t, 8> wwn_{};
  std::array<uint8_t, 8> target_{};
};

// Each kind runs on its worker: while the adapter takes its time with the
// second cycle the results read 60 with one cycle done; once the clock
// passes, the test finishes with all its cycles.
TEST_F(DiagnosticsOverTheLab, ATestRunsThenFinishes) {
  StartLab();
  const struct {
    const char* what;
    uint32_t kind;
    uint8_t internal;
    uint32_t cycles;
    uint32_t doneWhileRunning, doneAtEnd;  // completed cycles
    std::function<void()> slowAnswer;
  } rows[] = {
      {"internal loopback", 2, 0xFF, 3, 1, 3,
       [] { simhw::faults::onControl(kScsi0, kLoopbackControl, {Step::ok(), Step{0, std::nullopt, kAdapterMs}}); }},
      {"ECHO to a target", 4, 0, 3, 1, 3,
       [] { simhw::faults::onControl(kScsi0, kElsControl, {Step::ok(), Step{0, std::nullopt, kAdapterMs}}); }},
      {"power-on self test (no cycles)", 1, 0, 1, 0, 0,
       [] { simhw::faults::onMailboxAnswers(kScsi0, kMbxRunBiuDiag, {{0, kAdapterMs}}); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    row.slowAnswer();
    const SentReply started = Start(row.kind, row.cycles, row.internal);
    ASSERT_EQ(started.Code(), CT_RESPONSE_ACC) << int(started.Vendor());
    const uint32_t id = started.Word(108);
    ASSERT_TRUE(AdapterAnswering());
    const SentReply running = Results(id);
    EXPECT_EQ(running.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(running.Vendor(), 60);
    EXPECT_EQ(running.bytes.size(), 160u);
    EXPECT_EQ(running.Word(108), row.kind == 2 ? 2u : row.kind);
    EXPECT_EQ(running.Word(kCompletedAt), row.doneWhileRunning) << "the cycles done so far";
    clock_.advance(kAdapterMs);
    const SentReply done = FinalResults(id);
    EXPECT_EQ(done.Code(), CT_RESPONSE_ACC) << int(done.Vendor());
    EXPECT_EQ(done.Word(kStateAt), kStateFinished);
    EXPECT_EQ(done.Word(kCompletedAt), row.doneAtEnd);
    EXPECT_EQ(done.Word(kDiagStatusAt), 0u);
  }
}

// The D_Port test runs on the adapter after the worker has started it:
// its results read 60 until the adapter's test time has passed, then the
// record of the finished test (three stages, the last failed).
TEST_F(DiagnosticsOverTheLab, TheDPortTestRunsThenFinishes) {
  constexpr uint32_t kRecordAt = 112, kResultAt = kRecordAt + 48, kLatencyAt = kRecordAt + 52;
  const auto adapterRunsIt = [] {
    return simhw::readBoardState(0).value("dport", nlohmann::json::object()).value("running", false);
  };
  StartLab({}, 0xE200);
  ASSERT_TRUE(simhw::updateBoardState(0, [](nlohmann::json& s) { s["dport"]["ms"] = kAdapterMs; }));
  const SentReply started = Start(15, 0);
  ASSERT_EQ(started.Code(), CT_RESPONSE_ACC) << int(started.Vendor());
  const uint32_t id = started.Word(108);
  // The worker's part ends with the start: from then on the adapter
  // answers the results.
  EXPECT_EQ(FinalResults(id).Word(kStateAt), kStateFinished);
  ASSERT_TRUE(adapterRunsIt());
  const SentReply running = DPortResults(id);
  EXPECT_EQ(running.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(running.Vendor(), 60);
  EXPECT_TRUE(adapterRunsIt()) << "a running test stays in D_Port mode";
  clock_.advance(kAdapterMs);
  const SentReply done = DPortResults(id);
  ASSERT_EQ(done.Code(), CT_RESPONSE_ACC) << int(done.Vendor());
  EXPECT_EQ(done.bytes.size(), 624u);
  EXPECT_EQ(done.bytes[kResultAt], 0) << "every stage of the lab's link passes";
  EXPECT_EQ(done.bytes[kResultAt + 1], 3) << "stages";
  EXPECT_EQ(done.Word(kLatencyAt), 0x120u);
  EXPECT_FALSE(adapterRunsIt()) << "the results end the adapter's D_Port mode";
}

// A test that runs until stopped: the cancel ends it after the cycle the
// adapter is answering.
TEST_F(DiagnosticsOverTheLab, ACancelEndsARunningTest) {
  StartLab();
  simhw::faults::onControl(kScsi0, kLoopbackControl, {Step::ok(), Step{0, std::nullopt, kAdapterMs}});
  const SentReply ended = CancelledWhileAnswering(Start(2, 100, 0xFF));
  EXPECT_EQ(ended.Word(kStateAt), kStateCancelled);
  EXPECT_EQ(ended.Word(kCompletedAt), 2u);
}

// The cable TDR test of a converged function's 10GBASE-T port: the
// worker waits while the PHY tests the cable, then the results carry the
// four pair results (the bytes of the detail word, as the port wrote them)
// and the four lengths.
class TdrOverTheLab : public DiagnosticsOverTheLab {
 protected:
  // Pair results A-D as the PHY reports them (a nibble each): good with a
  // length, open, short, good without a length (which keeps the length
  // of an earlier run, none here); the lengths in the PHY's units.
  static constexpr uint32_t kPairNibbles = 0x1320;
  static constexpr uint8_t kPairResults[4] = {0, 2, 3, 1};
  static constexpr uint32_t kPhyLengths[4] = {3, 5, 7, 9};
  static constexpr uint32_t kLengths[4] = {30, 50, 70, 0};
  // Result words on the wire: the time taken, the detail word and the four
  // counters after it.
  static constexpr uint32_t kTimeAt = 124, kDetailAt = 132, kLengthsAt = 136;

  // A Fibre Channel board and a converged adapter whose port 0 is a
  // 10GBASE-T port and port 1 an SFP+ port.
  void SetUp() override {
    DiagnosticsOverTheLab::SetUp();
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xF100, 1);
    b.convergedAdapter("cna0", 2, false);
    nlohmann::json& controller = b.adapter().controller;
    controller["phyInterface"] = {{"p0", 6}, {"p1", 3}};
    controller["tdr"] = {{"status", kPairNibbles}, {"lengths", kPhyLengths}, {"ms", kAdapterMs}};
    agenttest::StartConvergedLab(b.build());
    core::createHbaSemaphore(0);
    fcPort_ = simhw::currentLab().adapters.at(0).ports.at(0).functions.at(0).fc.wwpn;
    baseTPort_ = agenttest::ConvergedFunctionWwn(agenttest::kFirstConvergedBoard);
    sfpPort_ = agenttest::ConvergedFunctionWwn(agenttest::kFirstConvergedBoard + 1);
  }
  void TearDown() override {
    agenttest::StopConvergedLab();
    DiagnosticsOverTheLab::TearDown();
  }
  void On(const simhw::Wwn& port) { std::copy(port.begin(), port.end(), wwn_.begin()); }
  SentReply StartTdr() { return Start(13, 0); }
  static size_t CableTests() {
    size_t n = 0;
    for (const auto& r : simhw::readRequestLog())
      n += r.fields.value("subsystem", 0) == 18 && r.fields.value("opcode", 0) == 11 ? 1 : 0;
    return n;
  }

  simhw::Wwn fcPort_{}, baseTPort_{}, sfpPort_{};
};

TEST_F(TdrOverTheLab, TheTestRunsThenReportsEachPair) {
  On(baseTPort_);
  const SentReply started = StartTdr();
  ASSERT_EQ(started.Code(), CT_RESPONSE_ACC) << int(started.Vendor());
  const uint32_t id = started.Word(108);
  ASSERT_TRUE(AdapterAnswering()) << "the PHY takes its time with the cable";
  const SentReply running = Results(id);
  EXPECT_EQ(running.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(running.Vendor(), 60);
  EXPECT_EQ(running.bytes.size(), 160u);
  EXPECT_EQ(running.Word(108), 13u);
  EXPECT_EQ(running.Word(kStateAt), 2u) << "running";
  EXPECT_EQ(running.Word(kDiagStatusAt), 1u) << "no result yet";

  clock_.advance(kAdapterMs);
  const SentReply done = FinalResults(id);
  ASSERT_EQ(done.Code(), CT_RESPONSE_ACC) << int(done.Vendor());
  EXPECT_EQ(done.Word(kStateAt), kStateFinished);
  EXPECT_EQ(done.Word(kDiagStatusAt), 0u);
  EXPECT_EQ(done.Word(kTimeAt), kAdapterMs) << "the time the PHY took";
  for (int pair = 0; pair < 4; ++pair) {
    SCOPED_TRACE("pair " + std::string(1, static_cast<char>('A' + pair)));
    EXPECT_EQ(done.bytes[kDetailAt + pair], kPairResults[pair]) << "in the port's byte order";
    EXPECT_EQ(done.Word(kLengthsAt + 4 * pair), kLengths[pair]);
  }
  EXPECT_EQ(CableTests(), 1u);
}

// The cancel of a running TDR test is seen when the PHY has answered.
TEST_F(TdrOverTheLab, ACancelEndsTheTest) {
  On(baseTPort_);
  const SentReply ended = CancelledWhileAnswering(StartTdr());
  EXPECT_EQ(ended.Word(108), 13u);
  EXPECT_EQ(ended.Word(kStateAt), kStateCancelled);
}

// A port without the cable test refuses the start and nothing reaches the
// adapter; on a Fibre Channel port, which has no rule for the test, it
// runs and fails at once without a result.
TEST_F(TdrOverTheLab, PortsWithoutTheCableTest) {
  On(sfpPort_);
  const SentReply refused = StartTdr();
  EXPECT_EQ(refused.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(refused.Reason(), 0xFF);
  EXPECT_EQ(refused.Vendor(), 251);

  On(fcPort_);
  const SentReply started = StartTdr();
  ASSERT_EQ(started.Code(), CT_RESPONSE_ACC) << int(started.Vendor());
  const SentReply done = FinalResults(started.Word(108));
  EXPECT_EQ(done.Code(), CT_RESPONSE_ACC) << int(done.Vendor());
  EXPECT_EQ(done.Word(kStateAt), kStateFinished);
  EXPECT_EQ(done.Word(kDiagStatusAt), 1u) << "failed";
  EXPECT_EQ(done.Word(kLengthsAt), 0u);
  EXPECT_EQ(CableTests(), 0u);
}

// What the port lacks refuses the start before any test is queued.
struct Refusal {
  const char* what;
  simhw::FeatureSwitch feature;
  uint32_t kind;
  uint8_t vendor;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.what; }

class DiagnosticRefusals : public DiagnosticsOverTheLab, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DiagnosticRefusals, TheStartIsRefused) {
  StartLab({GetParam().feature});
  const SentReply reply = Start(GetParam().kind, 1, 0xFF);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Reason(), 0xFF);
  EXPECT_EQ(reply.Vendor(), GetParam().vendor);
}

INSTANTIATE_TEST_SUITE_P(Features, DiagnosticRefusals,
                         ::testing::Values(Refusal{"no self test", {8, 0}, 1, 251},
                                           Refusal{"no internal loopback", {15, 0}, 2, 251},
                                           Refusal{"no ECHO", {17, 0}, 4, 251},
                                           Refusal{"target mode, self test", {104, 1}, 1, 9},
                                           Refusal{"target mode, loopback", {104, 1}, 2, 9}),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::to_string(info.index); });

}  // namespace
