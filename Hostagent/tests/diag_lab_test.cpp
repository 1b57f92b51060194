// The test requests (0x0125 start, 0x0128 results, 0x0129 cancel) over
// the product's diagnostics and a simulated adapter: a test runs on the
// manager's worker while the adapter takes its time (a manual clock holds
// the adapter's answer), its results read 60 with the cycles done so far,
// and then it finishes or is cancelled; a port without the test's feature
// or in target mode refuses the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
  void StartLab(const std::vector<simhw::FeatureSwitch>& switches = {}) {
    const simhw::Wwn wwn = agenttest::StartOnePortLab(switches, 0xF100, 1);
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
  SentReply Cancel(uint32_t id) {
    WireRequest r(0x0129, 128);
    r.PutWord(4, id).PutBytes(8, wwn_.data(), 8);
    return Run(r);
  }
  // Until the adapter holds an answer for kAdapterMs (the worker waits on
  // the clock there); false when it never does.
  bool AdapterAnswering() {
    for (int look = 0; look < 20000; ++look) {
      const uint64_t now = clock_.tickMs();
      for (uint64_t deadline : clock_.waitDeadlines())
        if (deadline == now + kAdapterMs) return true;
      std::this_thread::yield();
    }
    return false;
  }
  // The results once the test has ended (the worker ends it on its own
  // thread).
  SentReply FinalResults(uint32_t id) {
    const auto ended = [](const SentReply& r) {
      return r.Vendor() != 60 && (r.Word(kStateAt) == kStateFinished || r.Word(kStateAt) == kStateCancelled);
    };
    SentReply reply = Results(id);
    for (int look = 0; look < 20000 && !ended(reply); ++look) {
      std::this_thread::yield();
      reply = Results(id);
    }
    return reply;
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

// A test that runs until stopped: the cancel ends it after the cycle the
// adapter is answering.
TEST_F(DiagnosticsOverTheLab, ACancelEndsARunningTest) {
  StartLab();
  simhw::faults::onControl(kScsi0, kLoopbackControl, {Step::ok(), Step{0, std::nullopt, kAdapterMs}});
  const SentReply started = Start(2, 100, 0xFF);
  ASSERT_EQ(started.Code(), CT_RESPONSE_ACC) << int(started.Vendor());
  const uint32_t id = started.Word(108);
  ASSERT_TRUE(AdapterAnswering());
  EXPECT_EQ(Cancel(id).Code(), CT_RESPONSE_ACC);
  clock_.advance(kAdapterMs);
  const SentReply ended = FinalResults(id);
  EXPECT_EQ(ended.Word(kStateAt), kStateCancelled);
  EXPECT_EQ(ended.Word(kCompletedAt), 2u);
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
