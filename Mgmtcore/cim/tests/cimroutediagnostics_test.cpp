// Diagnostics on a CIM host over doubled wrappers: the loopback worker's
// jobs and their sum, its endings, the single jobs of POST, echo and D_Port,
// the cancel, and the worker's ownership by the library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CimWrapperDoubles.h"
#include "cim/CimDiagnostics.h"
#include "cim/CimHostTable.h"
#include "plat/clock.h"

namespace {

constexpr RM_HostAddr kDiagHost{0xFE, 0, 5988, {10, 0, 0, 6}};
constexpr HBA_WWN kDiagPort{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x63, 0x63, 0x31}};

using LoopbackStart = std::function<uint32_t(CIMCredentials, RM_HostAddr, HBA_WWN, uint32_t, uint32_t, uint8_t, char*,
                                             uint8_t, const char*)>;
using ResultsRead = std::function<uint32_t(CIMCredentials, const char*, RM_DiagResults*)>;

// The doubled provider's loopback jobs: what each start asked, and what
// the job reports (all cycles done unless a row says otherwise).
struct Jobs {
  // Guards the batches alone. The functions below are read by the worker without it, so a test may
  // change them only while no loopback is running.
  std::mutex mu;
  // One entry per started job holding the frames it was asked for; the index is the job number the
  // functions below receive, counted from 0.
  std::vector<uint32_t> batches;
  std::function<uint32_t(size_t job)> startStatus = [](size_t) { return 0u; };
  std::function<uint32_t(size_t job, uint32_t batch)> completed = [](size_t, uint32_t batch) { return batch; };
  std::function<uint32_t(size_t job)> diagStatus = [](size_t) { return 0u; };
  std::function<uint32_t(size_t job)> readStatus = [](size_t) { return 0u; };
  // Runs on the worker's thread inside the start call, before the job has a name. A test can
  // block, count or cancel in it; null means no hook.
  std::function<void(size_t job)> during;

  // Puts the defaults back between two runs of one test. Call it after Finish, since the worker
  // reads the functions without the lock.
  void Reset() {
    std::lock_guard<std::mutex> lock(mu);
    batches.clear();
    startStatus = [](size_t) { return 0u; };
    completed = [](size_t, uint32_t batch) { return batch; };
    diagStatus = [](size_t) { return 0u; };
    readStatus = [](size_t) { return 0u; };
    during = nullptr;
  }
};

// Each test starts a real worker thread in the library, whose calls to the host end in the doubles
// set up here. The fixture scripts those calls through jobs_ and watches the test from outside, as
// a front end would, by polling the results.
class CimDiagnostics : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCimLookupTable(), 0u);
    std::strcpy(entry_.IpAddress, "10.0.0.6");
    ASSERT_EQ(HandleCimHostEntry(&entry_, RM_CIM_ENTRY_ADD), 0u);
    using Calls = cimtest::ScopedWrapperDoubles;
    // The doubles have to be in place before the two Replace calls, which swap the loopback start
    // and the results read for versions driven by jobs_.
    doubles_ = std::make_unique<Calls>(log_);
    Calls::Replace(&cim::CimWrapperCalls::CimDiagLoopBackTest,
                   LoopbackStart([this](CIMCredentials, RM_HostAddr, HBA_WWN, uint32_t, uint32_t batch, uint8_t,
                                        char* job, uint8_t, const char*) {
                     size_t n;
                     {
                       std::lock_guard<std::mutex> lock(jobs_.mu);
                       // The count before the push is this job's number; taking both steps under
                       // one lock keeps number and entry together.
                       n = jobs_.batches.size();
                       jobs_.batches.push_back(batch);
                     }
                     // Called after the lock is released, so a hook that blocks doesn't lock the
                     // test thread out of Batches().
                     if (jobs_.during) jobs_.during(n);
                     // The number and the batch travel in the job's name, and the results read
                     // gets them back from there: the third job of 4500 frames is "loop-2-500".
                     std::snprintf(job, 1024, "loop-%zu-%u", n, batch);
                     return jobs_.startStatus(n);
                   }));
    Calls::Replace(&cim::CimWrapperCalls::CimDiagGetResults,
                   ResultsRead([this](CIMCredentials, const char* job, RM_DiagResults* r) {
                     size_t n = 0;
                     uint32_t batch = 0;
                     // Names such as "POST job 7" don't match and count as single jobs. The time
                     // is deliberately left unset for them, which one test relies on.
                     if (std::sscanf(job, "loop-%zu-%u", &n, &batch) != 2) {
                       r->DiagStatus = 0;  // a single job: no time reported
                       return 0u;
                     }
                     r->RequestedCount = batch;
                     r->CompletedCycles = jobs_.completed(n, batch);
                     // A fixed 3 per job makes the sum predictable: three jobs have to add up to
                     // 9.
                     r->TimeToExecute = 3;
                     r->DiagStatus = jobs_.diagStatus(n);
                     return jobs_.readStatus(n);
                   }));
  }
  void TearDown() override {
    // The worker is stopped first because it may still be inside the doubles, whose functions
    // point into this fixture. Only then can the doubles and the host table go.
    cim::StopCimDiagnostics();
    cim::SetCimLoopbackWorkerHook(nullptr);
    doubles_.reset();
    DeleteCimLookupTable();
  }

  uint32_t Start(uint32_t count, uint8_t stopOnError = 0, uint8_t continuous = 0, uint32_t type = 0) {
    return cim::StartCimLoopbackTest(kDiagHost, kDiagPort, type, count, stopOnError, nullptr, continuous, "A5A5");
  }
  // Polls the results as a front end would until the test is done (after
  // a cancel the worker still ends its pass).
  RM_DiagResults Finish() {
    RM_DiagResults r{};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop needs both conditions gone: a status other than "in progress" is not enough while
    // the state has not reached 6.
    while (cim::RouteCimDiagGetResults(kDiagHost, kDiagPort, 0, &r) == kStatusTestInProgress || r.State != 6) {
      if (std::chrono::steady_clock::now() > until) {
        // After 20 seconds the test fails but the worker is still joined, so it can't go on using
        // a test's local variables.
        ADD_FAILURE() << "the loopback never ended";
        cim::StopCimDiagnostics();
        break;
      }
      std::this_thread::yield();
    }
    return r;
  }
  // Copies under the lock, since a worker may be adding an entry at the same moment.
  std::vector<uint32_t> Batches() {
    std::lock_guard<std::mutex> lock(jobs_.mu);
    return jobs_.batches;
  }

  CIMCredentials entry_{};
  cimtest::WrapperLog log_;
  std::unique_ptr<cimtest::ScopedWrapperDoubles> doubles_;
  Jobs jobs_;
};

// A counted test is cut into jobs of at most 2000 frames, and the results report one test: the
// cycles and times of the jobs are summed. The reported test number depends on the type, 11 for
// type 0 and 10 for type 4.
TEST_F(CimDiagnostics, ACountedLoopbackRunsJobsOfAtMost2000Frames) {
  ASSERT_EQ(Start(4500), 0u);
  RM_DiagResults r = Finish();
  EXPECT_EQ(Batches(), (std::vector<uint32_t>{2000, 2000, 500}));
  EXPECT_EQ(r.State, 6u);
  EXPECT_EQ(r.CompletedCycles, 4500u);
  EXPECT_EQ(r.RequestedCount, 4500u);
  EXPECT_EQ(r.TimeToExecute, 9u);
  EXPECT_EQ(r.Test, 11u);
  EXPECT_EQ(r.DiagStatus, 0u);

  // A job that completes fewer cycles than asked: the next jobs cover them.
  jobs_.batches.clear();
  // The first job manages 1500 of its 2000, so after two jobs 4500 - 3500 = 1000 frames are left
  // and the third job asks for 1000 instead of 500.
  jobs_.completed = [](size_t job, uint32_t batch) { return job == 0 ? 1500u : batch; };
  ASSERT_EQ(Start(4500, 0, 0, 4), 0u);
  r = Finish();
  EXPECT_EQ(Batches(), (std::vector<uint32_t>{2000, 2000, 1000}));
  EXPECT_EQ(r.Test, 10u);
  EXPECT_EQ(r.CompletedCycles, 4500u);
}

TEST_F(CimDiagnostics, AContinuousLoopbackRunsUntilCancelOrAFailedJob) {
  jobs_.during = [](size_t job) {
    // The cancel comes from within job 3, on the worker's own thread. That job is still carried
    // through, hence four batches and not three.
    if (job == 3) cim::RouteCimDiagCancelDiagnostic(kDiagHost);
  };
  ASSERT_EQ(Start(0xFFFFFFFF, 0, 1), 0u);
  RM_DiagResults r = Finish();
  EXPECT_EQ(Batches(), (std::vector<uint32_t>(4, 2000)));
  EXPECT_EQ(r.State, 6u);

  jobs_.batches.clear();
  jobs_.during = nullptr;
  // The third job reports an error and the test ends there, although stop-on-error is 0: a
  // continuous run has no count that would end it otherwise.
  jobs_.diagStatus = [](size_t job) { return job == 2 ? 1u : 0u; };
  ASSERT_EQ(Start(0xFFFFFFFF, 0, 1), 0u);
  r = Finish();
  EXPECT_EQ(Batches().size(), 3u);
  EXPECT_EQ(r.DiagStatus, 1u);
}

TEST_F(CimDiagnostics, AFailingStartEndsTheTestWithItsDiagStatus) {
  // Each status of a failing start has its own diagnostic status, and a test that is continuous
  // must end after that one start instead of trying again.
  const struct {
    uint32_t failure, diagStatus;
  } rows[] = {{405, 23}, {407, 4}, {406, 25}, {404, 26}, {401, 1}};
  for (const auto& row : rows) {
    jobs_.batches.clear();
    jobs_.startStatus = [&](size_t) { return row.failure; };
    ASSERT_EQ(Start(0xFFFFFFFF, 0, 1), 0u) << row.failure;
    const RM_DiagResults r = Finish();
    EXPECT_EQ(r.DiagStatus, row.diagStatus) << row.failure;
    EXPECT_EQ(r.State, 6u) << row.failure;
    EXPECT_EQ(Batches().size(), 1u) << row.failure;
  }
}

// Passes that complete no cycle would leave a counted test's frames
// undone for ever: such a pass ends it.
TEST_F(CimDiagnostics, ACountedLoopbackWhosePassesCompleteNoCycleEnds) {
  // Three ways for a pass to bring the remaining count no nearer to 0. Each must end the test
  // after one job with diagnostic status 1.
  const struct {
    const char* what;
    std::function<void(Jobs&)> setup;
  } rows[] = {
      {"jobs of no cycle", [](Jobs& j) { j.completed = [](size_t, uint32_t) { return 0u; }; }},
      {"failing starts", [](Jobs& j) { j.startStatus = [](size_t) { return 412u; }; }},
      {"failing reads", [](Jobs& j) { j.readStatus = [](size_t) { return 412u; }; }},
  };
  for (const auto& row : rows) {
    // Clears the previous row's function as well as its batches; otherwise the failures would pile
    // up from row to row.
    jobs_.Reset();
    row.setup(jobs_);
    ASSERT_EQ(Start(4500), 0u) << row.what;
    const RM_DiagResults r = Finish();
    EXPECT_EQ(r.State, 6u) << row.what;
    EXPECT_EQ(r.DiagStatus, 1u) << row.what;
    EXPECT_EQ(Batches().size(), 1u) << row.what;
  }
}

TEST_F(CimDiagnostics, ResultsWhileTheFirstJobRuns) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false, inJob = false;
  // Holds the first job open until the test releases it, so that what follows is checked while the
  // worker is surely busy. The hook uses this test's locals, so the test has to see the worker
  // finish before it returns.
  jobs_.during = [&](size_t) {
    std::unique_lock<std::mutex> lock(mu);
    inJob = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  ASSERT_EQ(Start(100), 0u);
  RM_DiagResults r{};
  // A stale 99 shows that the running test's results overwrite the caller's struct, here with 0
  // cycles.
  r.CompletedCycles = 99;
  EXPECT_EQ(cim::RouteCimDiagGetResults(kDiagHost, kDiagPort, 0, &r), kStatusTestInProgress);
  // The worker may not have got going yet at this point, so both states are allowed.
  EXPECT_TRUE(r.State == 0 || r.State == 2);
  EXPECT_EQ(r.CompletedCycles, 0u);
  {
    std::unique_lock<std::mutex> lock(mu);
    // From here on the job is known to be running, which makes the two busy answers below certain
    // and not a matter of timing.
    cv.wait(lock, [&] { return inJob; });
  }
  // The library owns the one worker: another start waits its turn.
  EXPECT_EQ(Start(100), kStatusAdapterBusy);
  uint32_t result = 0;
  EXPECT_EQ(cim::RouteCimDiagRunPOST(kDiagHost, kDiagPort, &result), kStatusAdapterBusy);
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  EXPECT_EQ(Finish().CompletedCycles, 100u);
  EXPECT_EQ(Start(0), 0u) << "a zero count that is not continuous does nothing";
}

TEST_F(CimDiagnostics, AWorkerThatCannotResolveTheHostEndsAtOnce) {
  // The hook removes the host on the worker's side, after Start has accepted it. The start thus
  // succeeds, and the failure shows in the results as 25 with no job started.
  cim::SetCimLoopbackWorkerHook([this] { HandleCimHostEntry(&entry_, RM_CIM_ENTRY_REMOVE); });
  ASSERT_EQ(Start(4500), 0u);
  const RM_DiagResults r = Finish();
  EXPECT_EQ(r.State, 6u);
  EXPECT_EQ(r.DiagStatus, 25u);
  EXPECT_TRUE(Batches().empty());
}

// POST, echo and D_Port start one job each, without the loopback worker. The doubles give the jobs
// names that the results read takes for single jobs.
TEST_F(CimDiagnostics, SingleJobsOfPostEchoAndDPort) {
  // The double reads this variable by reference, so assigning it later changes the port's type for
  // the calls that follow.
  uint32_t portType = 0;
  cimtest::ScopedWrapperDoubles::Replace(
      &cim::CimWrapperCalls::CimGetPortType,
      std::function<uint32_t(CIMCredentials, HBA_WWN, uint32_t*)>([&](CIMCredentials, HBA_WWN, uint32_t* t) {
        *t = portType;
        return 0u;
      }));
  cimtest::ScopedWrapperDoubles::Replace(
      &cim::CimWrapperCalls::CimDiagRunPOST,
      std::function<uint32_t(CIMCredentials, RM_HostAddr, HBA_WWN, char*)>(
          [](CIMCredentials, RM_HostAddr, HBA_WWN, char* job) {
            std::strcpy(job, "POST job 7");
            return 0u;
          }));
  cimtest::ScopedWrapperDoubles::Replace(
      &cim::CimWrapperCalls::CimDiagDPortTest,
      std::function<uint32_t(CIMCredentials, HBA_WWN, char*)>([](CIMCredentials, HBA_WWN, char* job) {
        std::strcpy(job, "D-Port job 9");
        return 0u;
      }));
  uint32_t result = 0;
  ASSERT_EQ(cim::RouteCimDiagRunPOST(kDiagHost, kDiagPort, &result), 0u);
  RM_DiagResults r{};
  // A leftover 55 must not come back: the double sets no time, and the results then show 1789.
  r.TimeToExecute = 55;
  EXPECT_EQ(cim::RouteCimDiagGetResults(kDiagHost, kDiagPort, 0, &r), 0u);
  EXPECT_EQ(r.TimeToExecute, 1789u) << "the provider reported no time";
  EXPECT_EQ(r.State, 6u);

  // POST on a NIC function: no job. Echo on an FCoE function: a job.
  portType = 3;
  log_.calls.clear();
  EXPECT_EQ(cim::RouteCimDiagRunPOST(kDiagHost, kDiagPort, &result), kStatusNotSupported);
  portType = 2;
  EXPECT_EQ(cim::RouteCimDiagEchoTestV2(kDiagHost, kDiagPort, kDiagPort, 10, 0, &result, 0, nullptr), 0u);
  EXPECT_EQ(log_.calls,
            (std::vector<std::string>{"CimDiagEchoTestV2(10.0.0.6, 1000001f2b636331, "
                                      "1000001f2b636331, 10, 0, \"\", 0, null)"}));

  // A D_Port job is cancelled on the host after its time; a loopback's
  // cancel answers at once.
  plat::FakeClock clock;
  // With the fake clock the cancel's wait is added up in sleptMs instead of being slept through.
  plat::ScopedClock scoped(clock);
  ASSERT_EQ(cim::RouteCimDiagDPortTest(kDiagHost, kDiagPort, &result), 0u);
  log_.calls.clear();
  const uint64_t before = clock.sleptMs();
  EXPECT_EQ(cim::RouteCimDiagCancelDiagnostic(kDiagHost), 0u);
  EXPECT_EQ(clock.sleptMs() - before, 2000u);
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"CimCancelDPortTest(10.0.0.6, \"D-Port job 9\")"}));
  ASSERT_EQ(Start(10), 0u);
  // The loopback has ended before the cancel. The slept total has to stay at 2000, which shows
  // that this cancel adds no wait and that the D_Port job isn't cancelled again.
  Finish();
  EXPECT_EQ(cim::RouteCimDiagCancelDiagnostic(kDiagHost), 0u);
  EXPECT_EQ(clock.sleptMs() - before, 2000u);
}

// The library's last exit ends a running test and joins its worker.
TEST_F(CimDiagnostics, TheExitJoinsARunningWorker) {
  // Atomic because the worker counts while the test thread reads. Waiting for two jobs makes sure
  // that the stop meets a test in full swing.
  std::atomic<int> jobs{0};
  jobs_.during = [&](size_t) { ++jobs; };
  ASSERT_EQ(Start(0xFFFFFFFF, 0, 1), 0u);
  while (jobs.load() < 2) std::this_thread::yield();
  cim::StopCimDiagnostics();
  RM_DiagResults r{};
  // The 9 has to turn into 0: after the stop, asking for results succeeds but finds no test.
  r.State = 9;
  EXPECT_EQ(cim::RouteCimDiagGetResults(kDiagHost, kDiagPort, 0, &r), 0u);
  EXPECT_EQ(r.State, 0u) << "the test is forgotten";
  EXPECT_EQ(Start(10), 0u) << "a new test may start";
  // Needed before the test returns, as the new worker's hook still counts in the local variable
  // above.
  Finish();
}

}  // namespace
