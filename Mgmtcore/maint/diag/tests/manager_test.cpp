// The diagnostics manager over gated tests: each test runs only when the
// test lets it, so a scenario holds tests queued or running as it needs.
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "DiagLab.h"
#include "core/MaintServices.h"
#include "core/ModelServices.h"
#include "download/LocalDownload.h"
#include "maint/diag/DiagOperations.h"
#include "plat/clock.h"

namespace {

using diagtest::Wwn;
using namespace diag;

// Permits handed to gated tests, and what they did.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  int permits = 0;
  int running = 0;
  int maxRunning = 0;
  int ran = 0;
  int started = 0;

  void Allow(int n) {
    std::lock_guard<std::mutex> g(mu);
    permits += n;
    cv.notify_all();
  }
  void WaitRunning(int n) {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return running >= n; });
  }
  void WaitStarted(int n) {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return started >= n; });
  }
  void WaitRan(int n) {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return ran >= n; });
  }
};

// Opens a gate for good when it goes. Declared after a manager, it goes
// first, whatever failed: a worker held in a gated test would keep the
// manager's stop waiting for ever.
struct OpenAtExit {
  Gate& gate;
  ~OpenAtExit() { gate.Allow(1000); }
};

class GatedTest : public CKvtDiagBase {
 public:
  GatedTest(const uint8_t* wwn, Gate& gate) : CKvtDiagBase(wwn, kTestPost, 1), gate_(gate) {}
  void Run() override {
    Timed([&] {
      SetState(kStateRunning);
      std::unique_lock<std::mutex> l(gate_.mu);
      ++gate_.running;
      ++gate_.started;
      gate_.maxRunning = std::max(gate_.maxRunning, gate_.running);
      gate_.cv.notify_all();
      gate_.cv.wait(l, [&] { return gate_.permits > 0; });
      --gate_.permits;
      --gate_.running;
    });
    std::lock_guard<std::mutex> g(gate_.mu);
    ++gate_.ran;
    gate_.cv.notify_all();
  }
  uint32_t Cancel() override {
    SetState(kStateCanceling);
    return 1;
  }

 private:
  Gate& gate_;
};

// A routine that ends as soon as it is asked to stop.
class StoppableTest : public GatedTest {
 public:
  StoppableTest(const uint8_t* wwn, Gate& gate) : GatedTest(wwn, gate), gate_(gate) {}
  uint32_t Cancel() override {
    GatedTest::Cancel();
    gate_.Allow(1);
    return 1;
  }

 private:
  Gate& gate_;
};

// A routine that has ended (its state says so) and still has work of its
// own to do before its Run returns: it waits for a second permit.
class LingeringTest : public GatedTest {
 public:
  LingeringTest(const uint8_t* wwn, Gate& gate) : GatedTest(wwn, gate), gate_(gate) {}
  void Run() override {
    GatedTest::Run();
    std::unique_lock<std::mutex> l(gate_.mu);
    gate_.cv.wait(l, [&] { return gate_.permits > 0; });
    --gate_.permits;
  }

 private:
  Gate& gate_;
};

class ManagerTest : public diagtest::DiagLab {
 protected:
  void SetUp() override {
    Start();
    a_ = WwnOf(0);
    b_ = WwnOf(1);
  }
  void TearDown() override {
    gate_.Allow(1000);  // no worker stays blocked in a test
    manager_.reset();
    scoped_.reset();
    DiagLab::TearDown();
  }
  uint32_t StartGated(const Wwn& wwn, uint32_t* id) {
    return manager_->QueueTest(std::make_unique<GatedTest>(wwn.data(), gate_), id);
  }
  RM_DiagResults Results(const Wwn& wwn, uint32_t id, uint32_t expected) {
    RM_DiagResults r{};
    EXPECT_EQ(manager_->GetResults(wwn.data(), id, &r), expected);
    return r;
  }

  plat::FakeClock clock_;
  std::optional<plat::ScopedClock> scoped_{std::in_place, clock_};
  Gate gate_;
  std::unique_ptr<CKvtDiagnostics> manager_ = std::make_unique<CKvtDiagnostics>();
  Wwn a_{}, b_{};
};

struct Scenario {
  const char* name;
  std::function<void(ManagerTest&)> run;
  friend void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
};

class ManagerScenario : public ManagerTest, public ::testing::WithParamInterface<Scenario> {
 public:
  using ManagerTest::Results;
  using ManagerTest::StartGated;
  Gate& gate() { return gate_; }
  CKvtDiagnostics& m() { return *manager_; }
  const Wwn& a() const { return a_; }
  const Wwn& b() const { return b_; }
};

ManagerScenario& Fixture(ManagerTest& t) { return static_cast<ManagerScenario&>(t); }

const Scenario kScenarios[] = {
    {"UnknownAdapter",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       const Wwn other{0x10, 0, 0, 0, 0, 0x99, 0x99, 0x99};
       uint32_t id = 0, level = 0;
       EXPECT_EQ(f.StartGated(other, &id), 190u);
       EXPECT_EQ(f.m().StartPOST(other.data(), &id), 190u);
       EXPECT_EQ(f.m().GetDiagLevel(other.data(), &level), 190u);
       RM_DiagResults r{};
       EXPECT_EQ(f.m().GetResults(other.data(), 0, &r), 61u);
       EXPECT_EQ(f.m().CancelTest(other.data(), 0), 3u);
     }},
    {"ThirtyThirdLiveTestIsRefusedUntilOneEnds",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       uint32_t id = 0;
       for (uint32_t n = 0; n < kSlotCount; ++n) ASSERT_EQ(f.StartGated(f.a(), &id), 0u);
       f.gate().WaitRunning(1);
       EXPECT_EQ(f.StartGated(f.a(), &id), 63u);
       f.gate().Allow(1);
       // The worker is done with the first test once it runs the second:
       // until then that slot is still in use.
       f.gate().WaitStarted(2);
       ASSERT_EQ(f.StartGated(f.a(), &id), 0u);
       EXPECT_EQ(id & 0xFF, 0u);  // the finished first test's slot
     }},
    {"AnEndedTestKeepsItsSlotUntilItsWorkerIsDone",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       uint32_t first = 0, id = 0;
       ASSERT_EQ(f.m().QueueTest(std::make_unique<LingeringTest>(f.a().data(), f.gate()), &first), 0u);
       for (uint32_t n = 1; n < kSlotCount; ++n) ASSERT_EQ(f.StartGated(f.a(), &id), 0u);
       f.gate().WaitRunning(1);
       f.gate().Allow(1);
       f.gate().WaitRan(1);
       EXPECT_EQ(f.Results(f.a(), first, 0).State, kStateFinished);
       // Ended, but its worker is still inside it: freeing it now would pull
       // the test out from under the worker.
       EXPECT_EQ(f.StartGated(f.a(), &id), 63u);
       f.gate().Allow(1);
       f.gate().WaitStarted(2);
       ASSERT_EQ(f.StartGated(f.a(), &id), 0u);
       EXPECT_EQ(id & 0xFF, first & 0xFF);
     }},
    {"SlotsRotate",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       f.gate().Allow(1000);
       for (uint32_t n = 1; n <= 40; ++n) {
         uint32_t id = 0;
         ASSERT_EQ(f.StartGated(f.a(), &id), 0u);
         EXPECT_EQ(id, MakeDiagId(f.a().data(), (n - 1) % kSlotCount));
         f.gate().WaitRan(static_cast<int>(n));
       }
     }},
    {"ResultsOfQueuedRunningAndFinishedTests",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       uint32_t first = 0, second = 0;
       ASSERT_EQ(f.StartGated(f.a(), &first), 0u);
       ASSERT_EQ(f.StartGated(f.a(), &second), 0u);
       f.gate().WaitRunning(1);
       EXPECT_EQ(f.Results(f.a(), first, 60).State, kStateRunning);
       const RM_DiagResults queued = f.Results(f.a(), second, 60);
       EXPECT_EQ(queued.State, kStateQueued);
       EXPECT_EQ(queued.Test, kTestPost);
       EXPECT_EQ(queued.RequestedCount, 1u);
       f.gate().Allow(1);
       f.gate().WaitRan(1);
       const RM_DiagResults done = f.Results(f.a(), first, 0);
       EXPECT_EQ(done.State, kStateFinished);
       EXPECT_EQ(done.TimeToExecute, 5u);  // no time passed on the clock
     }},
    {"CancelQueuedRunningAndFinished",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       uint32_t running = 0, queued = 0;
       ASSERT_EQ(f.StartGated(f.a(), &running), 0u);
       ASSERT_EQ(f.StartGated(f.a(), &queued), 0u);
       f.gate().WaitRunning(1);
       EXPECT_EQ(f.m().CancelTest(f.a().data(), queued), 0u);
       EXPECT_EQ(f.Results(f.a(), queued, 0).State, kStateCancelled);
       EXPECT_EQ(f.m().CancelTest(f.a().data(), running), 0u);
       EXPECT_EQ(f.Results(f.a(), running, 0).State, kStateCanceling);
       f.gate().Allow(10);
       f.gate().WaitRan(1);
       EXPECT_EQ(f.Results(f.a(), running, 0).State, kStateCancelled);
       // The cancelled queued test never ran: one more start runs next.
       uint32_t later = 0;
       ASSERT_EQ(f.StartGated(f.a(), &later), 0u);
       f.gate().WaitRan(2);
       EXPECT_EQ(f.Results(f.a(), later, 0).State, kStateFinished);
       EXPECT_EQ(f.gate().ran, 2);
       // A finished test asked to cancel counts as live again: its slot is
       // skipped by the next round of starts.
       EXPECT_EQ(f.m().CancelTest(f.a().data(), later), 0u);
       EXPECT_EQ(f.Results(f.a(), later, 0).State, kStateCanceling);
       for (uint32_t n = 0; n < kSlotCount - 1; ++n) {
         uint32_t id = 0;
         ASSERT_EQ(f.StartGated(f.a(), &id), 0u);
         EXPECT_NE(id, later);
       }
     }},
    {"ASecondCancelOfAQueuedTestKeepsItFromRunning",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       uint32_t running = 0, queued = 0, later = 0;
       ASSERT_EQ(f.StartGated(f.a(), &running), 0u);
       ASSERT_EQ(f.StartGated(f.a(), &queued), 0u);
       f.gate().WaitRunning(1);
       EXPECT_EQ(f.m().CancelTest(f.a().data(), queued), 0u);
       EXPECT_EQ(f.m().CancelTest(f.a().data(), queued), 0u);
       EXPECT_EQ(f.Results(f.a(), queued, 0).State, kStateCancelled);
       ASSERT_EQ(f.StartGated(f.a(), &later), 0u);
       f.gate().Allow(10);
       RM_DiagResults r{};
       EXPECT_EQ(diagtest::DiagLab::WaitForResults(f.m(), f.a(), later, &r), 0u);
       // Tests run in queue order: had the cancelled one run, it would have
       // run before the later one.
       std::lock_guard<std::mutex> g(f.gate().mu);
       EXPECT_EQ(f.gate().ran, 2);
       EXPECT_EQ(f.Results(f.a(), queued, 0).State, kStateCancelled);
     }},
    {"TestsOfOneAdapterRunOneAtATime",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       uint32_t first = 0, second = 0, third = 0, other = 0;
       ASSERT_EQ(f.StartGated(f.a(), &first), 0u);
       ASSERT_EQ(f.StartGated(f.a(), &second), 0u);
       ASSERT_EQ(f.StartGated(f.a(), &third), 0u);
       ASSERT_EQ(f.StartGated(f.b(), &other), 0u);
       f.gate().WaitRunning(2);  // one test of each adapter, on two workers
       EXPECT_EQ(f.m().WorkerCount(), 2u);
       EXPECT_EQ(f.Results(f.a(), second, 60).State, kStateQueued);
       EXPECT_EQ(f.Results(f.a(), third, 60).State, kStateQueued);
       f.gate().Allow(4);
       f.gate().WaitRan(4);
       std::lock_guard<std::mutex> g(f.gate().mu);
       EXPECT_EQ(f.gate().maxRunning, 2);
     }},
    {"CancelOfDownloadTestIsRefused",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       uint32_t blocker = 0, download = 0;
       ASSERT_EQ(f.StartGated(f.a(), &blocker), 0u);
       f.gate().WaitRunning(1);
       ASSERT_EQ(f.m().StartDownloadFW(f.a().data(), "C:\\fw\\image.all", 0, &download), 0u);
       EXPECT_EQ(f.m().StartDownloadFW(f.a().data(), nullptr, 0, &download), 4u);
       // Queued: a cancel makes it cancelled; once it runs, a cancel is refused.
       EXPECT_EQ(f.m().CancelTest(f.a().data(), download), 0u);
       uint32_t second = 0;
       ASSERT_EQ(f.m().StartDownloadFW(f.a().data(), "C:\\fw\\image.all", 0, &second), 0u);
       f.gate().Allow(1);
       RM_DiagResults r{};
       EXPECT_EQ(diagtest::DiagLab::WaitForResults(f.m(), f.a(), second, &r), 0u);
       EXPECT_EQ(r.State, kStateFinished);
       // The download's own answer for a file that is not there.
       EXPECT_EQ(r.AdditionalErrorInfo, maint::RMDL_DownloadFirmware(f.a().data(), "C:\\fw\\image.all"));
       EXPECT_NE(r.AdditionalErrorInfo, 0u);
       EXPECT_EQ(f.m().CancelTest(f.a().data(), second), 1u);
       EXPECT_EQ(f.Results(f.a(), second, 0).State, kStateFinished);
     }},
    {"IdOfAnotherWwn",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       uint32_t id = 0;
       ASSERT_EQ(f.StartGated(f.a(), &id), 0u);
       const uint32_t foreign = MakeDiagId(f.b().data(), id & 0xFF);
       RM_DiagResults r{};
       EXPECT_EQ(f.m().GetResults(f.a().data(), foreign, &r), 61u);
       EXPECT_EQ(f.m().CancelTest(f.a().data(), foreign), 3u);
       EXPECT_EQ(f.m().GetResults(f.a().data(), id | 0x20, &r), 61u);  // slot 32 and above
     }},
    {"TwoAdaptersRunAtOnce",
     [](ManagerTest& t) {
       auto& f = Fixture(t);
       uint32_t id = 0;
       ASSERT_EQ(f.StartGated(f.a(), &id), 0u);
       ASSERT_EQ(f.StartGated(f.b(), &id), 0u);
       f.gate().WaitRunning(2);
       EXPECT_EQ(f.m().WorkerCount(), 2u);
     }},
};

TEST_P(ManagerScenario, Runs) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Manager, ManagerScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiagIdTest, UpperBitsAreTheWwnsLastThreeBytes) {
  const uint8_t wwn[8] = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x12, 0x34, 0x56};
  EXPECT_EQ(MakeDiagId(wwn, 7), 0x12345607u);
  EXPECT_TRUE(DiagIdMatchesWwn(0x123456FFu, wwn));
  EXPECT_FALSE(DiagIdMatchesWwn(0x12345706u, wwn));
}

TEST(ElapsedTicksTest, WrapAndZero) {
  EXPECT_EQ(ElapsedTicks(100, 350), 250u);
  EXPECT_EQ(ElapsedTicks(100, 100), 5u);
  EXPECT_EQ(ElapsedTicks(0xFFFFFFF0u, 0x10u), 0x1Fu);
}

// Many adapters with a blocked test each: the pool stops at 8 workers.
class ManyAdaptersTest : public diagtest::DiagLab {};

TEST_F(ManyAdaptersTest, NeverMoreThanEightWorkers) {
  simhw::LabBuilder b;
  for (int i = 0; i < 10; ++i) b.fcAdapter("fc" + std::to_string(i), 0xE200, 1);
  Start(b.build());
  Gate gate;
  {
    CKvtDiagnostics m;
    const OpenAtExit open{gate};
    for (int32_t board = 0; board < 10; ++board) {
      uint32_t id = 0;
      ASSERT_EQ(m.QueueTest(std::make_unique<GatedTest>(WwnOf(board).data(), gate), &id), 0u);
    }
    gate.WaitRunning(8);
    EXPECT_EQ(m.WorkerCount(), 8u);
    gate.Allow(10);
    gate.WaitRan(10);
    EXPECT_EQ(gate.maxRunning, 8);
  }
}

// Cancelled queued tests behind a running one, their slots reused again and
// again: the queue must never keep a test that was deleted (the sanitizer
// build catches a stale link when the worker walks the queue).
TEST_F(ManagerTest, ReusingSlotsOfCancelledQueuedTests) {
  uint32_t running = 0;
  ASSERT_EQ(StartGated(a_, &running), 0u);
  gate_.WaitRunning(1);
  for (int round = 0; round < 5; ++round) {
    std::vector<uint32_t> ids;
    for (uint32_t n = 0; n < kSlotCount - 1; ++n) {
      uint32_t id = 0;
      ASSERT_EQ(StartGated(a_, &id), 0u) << "round " << round << " start " << n;
      ids.push_back(id);
    }
    for (uint32_t id : ids) EXPECT_EQ(manager_->CancelTest(a_.data(), id), 0u);
  }
  uint32_t last = 0;
  ASSERT_EQ(StartGated(a_, &last), 0u);
  gate_.Allow(2);
  gate_.WaitRan(2);
  EXPECT_EQ(Results(a_, last, 0).State, kStateFinished);
  EXPECT_EQ(gate_.ran, 2);
}

// Another process holds the port: the worker waits for the port's
// semaphore holding the adapter record, so a results read of that adapter
// answers only once the wait has timed out; the test stays queued and runs
// on a later pass, once the port is free.
TEST_F(ManagerTest, WaitingForThePortHoldsTheAdapterRecord) {
  diagtest::PortHolder holder(a_);
  ASSERT_TRUE(holder.holding());
  clock_.setMode(plat::FakeClock::Mode::Manual);

  uint32_t id = 0;
  ASSERT_EQ(StartGated(a_, &id), 0u);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (clock_.waitDeadlines().empty() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_FALSE(clock_.waitDeadlines().empty()) << "the worker waits for the port";
  const uint64_t waitEnds = clock_.waitDeadlines().front();

  // The reader notes the clock when it is answered: only the wait's end
  // (the clock moved past it) lets it in.
  auto read = std::async(std::launch::async, [&] {
    RM_DiagResults r{};
    const uint32_t status = manager_->GetResults(a_.data(), id, &r);
    return std::make_tuple(status, r.State, clock_.tickMs());
  });
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the results read answered while the worker waited for the port";
  // Each pass of the worker waits again (the port stays held): the clock
  // is moved past every wait until the reader gets in between two.
  while (read.wait_for(std::chrono::seconds(0)) != std::future_status::ready && std::chrono::steady_clock::now() < until) {
    const auto deadlines = clock_.waitDeadlines();
    if (!deadlines.empty() && deadlines.front() > clock_.tickMs()) clock_.advance(deadlines.front() - clock_.tickMs());
    std::this_thread::yield();
  }
  ASSERT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  const auto [status, state, answeredAt] = read.get();
  EXPECT_EQ(status, 60u);
  EXPECT_EQ(state, uint32_t{kStateQueued});
  EXPECT_GE(answeredAt, waitEnds);

  EXPECT_TRUE(holder.Release()) << "the helper held the port throughout";
  clock_.setMode(plat::FakeClock::Mode::AutoAdvance);
  gate_.Allow(1);
  CKvtAdapterDiagnostic* adapter = manager_->FindAdapter(a_.data());
  while (adapter->HasWork() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_FALSE(adapter->HasWork());
  {
    std::lock_guard<std::mutex> g(gate_.mu);
    EXPECT_EQ(gate_.ran, 1) << "the test ran once the port was free";
  }
  EXPECT_TRUE(SemaphoreFree(0));
}

// The level the attribute builders read once the manager answers it.
// The manager's end while a test runs, on a clock nobody moves (the pool's
// own stop wait passes at once): the running test is asked to stop, the
// queued one never runs, and the manager is gone only after its worker.
TEST_F(ManagerTest, EndingWhileATestRunsStopsItAndWaitsForTheWorker) {
  uint32_t running = 0;
  uint32_t queued = 0;
  ASSERT_EQ(manager_->QueueTest(std::make_unique<StoppableTest>(a_.data(), gate_), &running), 0u);
  gate_.WaitRunning(1);
  ASSERT_EQ(StartGated(a_, &queued), 0u);
  manager_.reset();
  std::lock_guard<std::mutex> g(gate_.mu);
  EXPECT_EQ(gate_.ran, 1);
  EXPECT_EQ(gate_.running, 0);
}

TEST_F(ManagerTest, DiagStateReportsTheLevel) {
  InstallDiagnosticsServices(*manager_);
  uint32_t level = 0;
  EXPECT_EQ(core::_IntGetDiagState(a_.data(), &level), 0u);
  EXPECT_EQ(level, kDiagnosticsLevel);
  const uint8_t other[8] = {0x10, 0, 0, 0, 0, 1, 2, 3};
  EXPECT_EQ(core::_IntGetDiagState(other, &level), 190u);
  core::ResetModelServices();
}

}  // namespace
