// Diagnostics on a CIM host end to end: the routes over the real wrappers,
// methods and sockets, against stand-in hosts whose test runs start
// scripted jobs (loopback passes of chosen cycles, failing starts, jobs
// without records or an execution time). Every case runs on a manual fake
// clock: time moves only where a case moves it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CimManualClock.h"
#include "CimStandInRoute.h"
#include "cim/CimDiagnostics.h"
#include "cimsim/ProviderFixtures.h"
#include "plat/clock.h"

using namespace cimtest;
using cimsim::DiagnosticJob;
using cimsim::loopbackPass;

namespace diagstandintest {
namespace {

constexpr const char* kFcTests = "REDIVU_FCHBADiagnosticTest";
constexpr const char* kConvergedTests = "VIVOVUZ_DiagnosticTest";
// Loopback types: external (an FC port's), PHY (a NIC function's).
constexpr uint32_t kExternalLoopback = 0, kPhyLoopback = 4;
constexpr uint32_t kContinuousCount = 0xFFFFFFFFu;

// Waits (in real time, bounded) until a thread of the library or the
// stand-in got where the case needs it.
bool WaitUntil(const std::function<bool()>& ready) {
  const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready() && std::chrono::steady_clock::now() < give) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ready();
}

class CimDiagOverStandIn : public StandInRouteTest {
 protected:
  void TearDown() override {
    cim::StopCimDiagnostics();
    StandInRouteTest::TearDown();
  }

  // A new host, and no test of the one before.
  void Serve(const json& fixture) {
    cim::StopCimDiagnostics();
    StandInRouteTest::Serve(fixture);
  }
  // The FC base host whose test runs start these jobs in turn.
  void ServeFc(const std::vector<DiagnosticJob>& jobs) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    cimsim::scriptDiagnosticJobs(fixture, kFcTests, jobs);
    Serve(fixture);
  }
  void ServeConverged(const std::vector<DiagnosticJob>& jobs) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    cimsim::scriptDiagnosticJobs(fixture, kConvergedTests, jobs);
    Serve(fixture);
  }

  uint32_t Start(HBA_WWN port, uint32_t type, uint32_t count, uint8_t stopOnError = 0) {
    const uint8_t continuous = count == kContinuousCount ? 1 : 0;
    return cim::StartCimLoopbackTest(kHost, port, type, count, stopOnError, nullptr, continuous, "A5A5");
  }
  uint32_t Results(RM_DiagResults& r) { return cim::RouteCimDiagGetResults(kHost, fc0_, 0, &r); }
  // Polls the results as a front end does until the test is done.
  RM_DiagResults Finish() {
    RM_DiagResults r{};
    const bool done = WaitUntil([&] { return Results(r) == kStatusOk && r.State == 6; });
    if (!done) {
      ADD_FAILURE() << "the loopback never ended";
      cim::StopCimDiagnostics();
    }
    return r;
  }
  // The provider jobs started so far.
  size_t Runs() { return host_->Count("InvokeMethod", "RunDiagnosticService"); }
  // The frames each NIC loopback job was asked for, in order.
  std::vector<std::string> Batches() {
    std::vector<std::string> out;
    for (const json& r : host_->Requests("ModifyInstance"))
      if (r.value("path", "").find("VIVOVUZ_DiagnosticSettingData") != std::string::npos)
        out.push_back(r["properties"]["LoopControlParameter"].at(0).get<std::string>());
    return out;
  }

  // The host stops in TearDown, before the clock goes.
  ManualClock clock_;
};

TEST_F(CimDiagOverStandIn, ACountedLoopbackRunsJobsOfAtMost2000Frames) {
  struct Row {
    const char* what;
    bool nic;
    std::vector<DiagnosticJob> jobs;
    std::vector<std::string> batches;  // asked of a NIC function's jobs
    size_t runs;
    uint32_t test;
  };
  const std::vector<Row> rows = {
      {"4500 frames on an FC port",
       false,
       {loopbackPass(2000), loopbackPass(2000), loopbackPass(500)},
       {},
       3,
       11},
      {"4500 frames on a NIC function", true, {loopbackPass(2000), loopbackPass(2000), loopbackPass(500)},
       {"2000", "2000", "500"}, 3, 10},
      {"a short job made up", true, {loopbackPass(1500), loopbackPass(2000), loopbackPass(1000)},
       {"2000", "2000", "1000"}, 3, 10},
  };
  for (const Row& row : rows) {
    row.nic ? ServeConverged(row.jobs) : ServeFc(row.jobs);
    ASSERT_EQ(Start(row.nic ? nic0_ : fc0_, row.nic ? kPhyLoopback : kExternalLoopback, 4500), 0u) << row.what;
    const RM_DiagResults r = Finish();
    EXPECT_EQ(r.State, 6u) << row.what;
    EXPECT_EQ(r.DiagStatus, 0u) << row.what;
    EXPECT_EQ(r.CompletedCycles, 4500u) << row.what;
    EXPECT_EQ(r.TimeToExecute, 300u) << row.what << ": the jobs' times added up";
    EXPECT_EQ(r.Test, row.test) << row.what;
    EXPECT_EQ(Runs(), row.runs) << row.what;
    if (row.nic) {
      EXPECT_EQ(Batches(), row.batches) << row.what;
    }
  }
}

TEST_F(CimDiagOverStandIn, AContinuousLoopbackRunsUntilCancelOrAFailedJob) {
  ServeFc({loopbackPass(2000)});
  ASSERT_EQ(Start(fc0_, kExternalLoopback, kContinuousCount), 0u);
  RM_DiagResults r{};
  ASSERT_TRUE(WaitUntil([&] { return Results(r) == kStatusTestInProgress && r.CompletedCycles >= 6000; }));
  EXPECT_EQ(cim::RouteCimDiagCancelDiagnostic(kHost), 0u);
  r = Finish();
  EXPECT_EQ(r.DiagStatus, 0u);
  const size_t runs = Runs();
  EXPECT_GE(runs, 3u);
  EXPECT_EQ(r.CompletedCycles, 2000u * runs) << "each pass of the worker counted once";

  DiagnosticJob failed = loopbackPass(2000);
  failed.passed = false;
  ServeFc({loopbackPass(2000), loopbackPass(2000), failed});
  ASSERT_EQ(Start(fc0_, kExternalLoopback, kContinuousCount), 0u);
  r = Finish();
  EXPECT_EQ(r.DiagStatus, 1u);
  EXPECT_EQ(r.CompletedCycles, 6000u);
  EXPECT_EQ(Runs(), 3u);
}

TEST_F(CimDiagOverStandIn, AFailingStartEndsTheTestWithItsDiagStatus) {
  const struct {
    uint32_t failure, diagStatus;
  } rows[] = {{405, 23}, {407, 4}, {406, 25}, {404, 26}, {401, 1}};
  for (const auto& row : rows) {
    ServeFc({DiagnosticJob{.startFails = row.failure}});
    ASSERT_EQ(Start(fc0_, kExternalLoopback, kContinuousCount), 0u) << row.failure;
    const RM_DiagResults r = Finish();
    EXPECT_EQ(r.DiagStatus, row.diagStatus) << row.failure;
    EXPECT_EQ(r.State, 6u) << row.failure;
    EXPECT_EQ(Runs(), 1u) << row.failure;
  }
  // A host that refuses the connection: the start's own 405.
  ServeFc({loopbackPass(2000)});
  host_->host.server.setRefusing(true);
  ASSERT_EQ(Start(fc0_, kExternalLoopback, kContinuousCount), 0u);
  const RM_DiagResults r = Finish();
  EXPECT_EQ(r.DiagStatus, 23u);
  EXPECT_EQ(r.State, 6u);
}

// A counted loopback whose passes complete no cycle would never run out of
// frames: such a pass ends it.
TEST_F(CimDiagOverStandIn, CountedLoopbacksWhosePassesCompleteNoCycleEnd) {
  const struct {
    const char* what;
    DiagnosticJob job;
  } rows[] = {
      {"jobs of no cycle", loopbackPass(0)},
      {"failing starts", DiagnosticJob{.startFails = 412}},
      {"jobs whose results cannot be read", DiagnosticJob{.passedLoops = 2000, .recorded = false}},
  };
  for (const auto& row : rows) {
    ServeFc({row.job});
    ASSERT_EQ(Start(fc0_, kExternalLoopback, 4500), 0u) << row.what;
    const RM_DiagResults r = Finish();
    EXPECT_EQ(r.State, 6u) << row.what;
    EXPECT_EQ(r.DiagStatus, 1u) << row.what;
    EXPECT_EQ(Runs(), 1u) << row.what;
  }
}

TEST_F(CimDiagOverStandIn, ResultsWhileTheFirstJobRuns) {
  ServeFc({loopbackPass(100)});
  // The provider holds the first run until the clock moves.
  cimsim::Fault held = fault("delay", "InvokeMethod", "RunDiagnosticService", 1000);
  held.when = "once";
  host_->host.server.addFault(held);
  ASSERT_EQ(Start(fc0_, kExternalLoopback, 100), 0u);
  RM_DiagResults r{};
  r.CompletedCycles = 99;
  EXPECT_EQ(Results(r), kStatusTestInProgress);
  EXPECT_TRUE(r.State == 0 || r.State == 2) << r.State;
  EXPECT_EQ(r.CompletedCycles, 0u);
  const uint64_t release = clock_.clock().tickMs() + 1000;
  ASSERT_TRUE(WaitUntil([&] {
    for (uint64_t deadline : clock_.clock().waitDeadlines())
      if (deadline == release) return true;
    return false;
  })) << "the stand-in holds the run";
  EXPECT_EQ(Results(r), kStatusTestInProgress);
  EXPECT_EQ(r.State, 2u);
  EXPECT_EQ(Start(fc0_, kExternalLoopback, 100), kStatusAdapterBusy) << "the library's one worker runs";
  clock_.clock().advance(1000);
  r = Finish();
  EXPECT_EQ(r.CompletedCycles, 100u);
  EXPECT_EQ(r.DiagStatus, 0u);
}

TEST_F(CimDiagOverStandIn, PostEchoAndDPortJobs) {
  // A POST whose provider reports no execution time.
  ServeFc({DiagnosticJob{.timed = false}});
  uint32_t result = 0;
  ASSERT_EQ(cim::RouteCimDiagRunPOST(kHost, fc0_, &result), 0u);
  RM_DiagResults r{};
  r.TimeToExecute = 55;
  EXPECT_EQ(Results(r), 0u);
  EXPECT_EQ(r.TimeToExecute, 1789u);
  EXPECT_EQ(r.State, 6u);
  EXPECT_EQ(r.CompletedCycles, 1u) << "read from the job's record";

  // POST on a NIC function: no job. Echo on an FCoE function: a job.
  ServeConverged({DiagnosticJob{}});
  EXPECT_EQ(cim::RouteCimDiagRunPOST(kHost, nic0_, &result), kStatusNotSupported);
  EXPECT_EQ(Runs(), 0u);
  ASSERT_EQ(cim::RouteCimDiagEchoTestV2(kHost, fcoe0_, fc0_, 10, 0, &result, 0, nullptr), 0u);
  const std::vector<json> runs = host_->Requests("InvokeMethod", "RunDiagnosticService");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(runs[0].value("path", "").find("FCOE EchoTest"), std::string::npos);
  r = RM_DiagResults{};
  EXPECT_EQ(Results(r), 0u);
  EXPECT_EQ(r.TimeToExecute, 100u) << "the echo job's own record";

  // A D_Port job is cancelled on the host 2000 ms after the cancel; a
  // loopback's cancel answers at once.
  Serve(baseHost(cimsim::BaseHost::Fc));
  ASSERT_EQ(cim::RouteCimDiagDPortTest(kHost, fc0_, &result), 0u);
  const uint64_t before = clock_.clock().sleptMs();
  // Each move of the clock: the time slept so far, the cancels sent by then.
  std::vector<std::pair<uint64_t, size_t>> moves;
  const uint64_t watch = plat::onClockAdvance([&] {
    moves.emplace_back(clock_.clock().sleptMs() - before, host_->Count("InvokeMethod", "RequestStateChange"));
  });
  EXPECT_EQ(cim::RouteCimDiagCancelDiagnostic(kHost), 0u);
  plat::removeClockAdvance(watch);
  EXPECT_EQ(moves, (std::vector<std::pair<uint64_t, size_t>>{{2000, 0}})) << "2000 ms, before the host hears of it";
  const std::vector<json> cancels = host_->Requests("InvokeMethod", "RequestStateChange");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_NE(cancels[0].value("path", "").find("D-Port"), std::string::npos);
  ServeFc({loopbackPass(10)});
  ASSERT_EQ(Start(fc0_, kExternalLoopback, 10), 0u);
  Finish();
  const uint64_t slept = clock_.clock().sleptMs();
  EXPECT_EQ(cim::RouteCimDiagCancelDiagnostic(kHost), 0u);
  EXPECT_EQ(clock_.clock().sleptMs(), slept);
  EXPECT_EQ(host_->Count("InvokeMethod", "RequestStateChange"), 0u);
}

// The library's last exit ends a loopback mid-run and joins its worker
// while the host still answers; the sanitizer build runs it too.
TEST_F(CimDiagOverStandIn, TheExitStopsALoopbackMidRun) {
  ServeFc({loopbackPass(2000)});
  ASSERT_EQ(Start(fc0_, kExternalLoopback, kContinuousCount), 0u);
  ASSERT_TRUE(WaitUntil([&] { return Runs() >= 2; }));
  cim::StopCimDiagnostics();
  const size_t runs = Runs();
  RM_DiagResults r{};
  r.State = 9;
  EXPECT_EQ(Results(r), 0u);
  EXPECT_EQ(r.State, 0u) << "the test is forgotten";
  EXPECT_EQ(Runs(), runs) << "no job after the exit";
  ASSERT_EQ(Start(fc0_, kExternalLoopback, 10), 0u) << "a new test may start";
  EXPECT_EQ(Finish().CompletedCycles, 2000u);
}

}  // namespace
}  // namespace diagstandintest
