#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "base/Threads.h"
#include "plat/clock.h"

namespace {

using core::CKvtThread;
using core::CKvtThreadPool;
using core::CKvtTpThread;
using core::CThreadTerminator;

// A gate that busy workers wait at, ignoring their stop request, until the
// test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> g(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> g(mu_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(g, [&] { return open_; });
    --waiting_;
  }
  // Waits (real time, bounded) until n threads stand at the gate.
  bool WaitForWaiting(int n) {
    std::unique_lock<std::mutex> g(mu_);
    return cv_.wait_for(g, std::chrono::seconds(10), [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
};

struct PoolContext {
  Gate* gate = nullptr;  // null: work finishes at once
  std::atomic<int> workDone{0};
};

// The users' worker loop: wait, leave when stopping, work, SetIdle.
uint32_t workerLoop(CKvtTpThread* worker, void* p) {
  auto* ctx = static_cast<PoolContext*>(p);
  for (;;) {
    worker->WaitForWork(core::kThreadWaitInfinite);
    if (worker->IsStopping()) return 0;
    if (worker->IsWorkRequested()) {
      if (ctx->gate != nullptr) ctx->gate->Pass();
      ctx->workDone++;
    }
    worker->SetIdle();
  }
}

// A pool of workers, posted and each held at the gate.
struct HeldPool {
  Gate gate;
  PoolContext ctx{&gate};
  CKvtThreadPool pool;
  ::testing::AssertionResult Hold(int n) {
    if (pool.SetWorkers(n, workerLoop, &ctx) != static_cast<uint32_t>(n)) return ::testing::AssertionFailure() << "not all workers started";
    pool.PostAll();
    if (!gate.WaitForWaiting(n)) return ::testing::AssertionFailure() << "not all workers reached the gate";
    return ::testing::AssertionSuccess();
  }
};

// Polls a condition on the real clock, bounded.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    plat::sleepMs(10);
  }
  return condition();
}

// A thread object that reports its deletion.
class ProbeThread : public CKvtThread {
 public:
  explicit ProbeThread(std::atomic<bool>* deleted) : deleted_(deleted) {}
  ~ProbeThread() override { deleted_->store(true); }

 private:
  std::atomic<bool>* deleted_;
};

TEST(ThreadPool, SetWorkersClampsAndShrinks) {
  PoolContext ctx;
  CKvtThreadPool pool;
  EXPECT_EQ(pool.AllIdle(), 1) << "a pool without workers is idle";
  EXPECT_EQ(pool.SetWorkers(40, workerLoop, &ctx), 32u);
  EXPECT_EQ(pool.Count(), 32u);
  CKvtTpThread* kept = pool.Worker(29);
  EXPECT_EQ(pool.SetWorkers(30, workerLoop, &ctx), 30u);
  EXPECT_EQ(pool.Worker(29), kept) << "the last workers are the ones stopped";
  EXPECT_EQ(pool.Worker(30), nullptr);
  EXPECT_EQ(pool.SetWorkers(-5, workerLoop, &ctx), 0u);
}

TEST(ThreadPool, PostedWorkRunsAndPoolTurnsIdle) {
  PoolContext ctx;
  CKvtThreadPool pool;
  ASSERT_EQ(pool.SetWorkers(4, workerLoop, &ctx), 4u);
  pool.PostAll();
  ASSERT_TRUE(pool.WaitIdle());
  EXPECT_EQ(pool.AllIdle(), 1);
  EXPECT_EQ(ctx.workDone.load(), 4);
  pool.StopAll();
  EXPECT_EQ(pool.Count(), 0u);
}

TEST(ThreadPool, WaitIdleReturnsOnceThePostedWorkHasEnded) {
  Gate gate;
  PoolContext ctx;
  ctx.gate = &gate;
  CKvtThreadPool pool;
  EXPECT_TRUE(pool.WaitIdle()) << "a pool without workers";
  ASSERT_EQ(pool.SetWorkers(3, workerLoop, &ctx), 3u);
  EXPECT_TRUE(pool.WaitIdle()) << "nothing posted";
  pool.PostAll();
  ASSERT_TRUE(gate.WaitForWaiting(3));
  {
    plat::FakeClock fake(plat::FakeClock::Mode::AutoAdvance);
    plat::ScopedClock scoped(fake);
    EXPECT_FALSE(pool.WaitIdle(60000)) << "the workers are still held";
    EXPECT_EQ(fake.sleptMs(), 0u);
  }
  gate.Open();
  EXPECT_TRUE(pool.WaitIdle());
  EXPECT_EQ(ctx.workDone.load(), 3);
  EXPECT_TRUE(pool.WaitIdle()) << "a second wait returns at once";
  pool.PostAll();
  EXPECT_TRUE(pool.WaitIdle());
  EXPECT_EQ(ctx.workDone.load(), 6) << "a wait after a second post waits for that work";
  pool.StopAll();
}

// A waiter on busy workers is let go when they leave the pool (idle) or when
// its owner gives up (not idle).
struct WaitEndCase {
  const char* name;
  std::function<void(CKvtThreadPool&, std::atomic<bool>& giveUp)> end;
  bool idle;
};
void PrintTo(const WaitEndCase& c, std::ostream* os) { *os << c.name; }

class ThreadPoolWaitEnd : public ::testing::TestWithParam<WaitEndCase> {};

TEST_P(ThreadPoolWaitEnd, LetsTheWaiterGo) {
  HeldPool held;
  auto& [gate, ctx, pool] = held;
  ASSERT_TRUE(held.Hold(2));
  std::atomic<bool> giveUp{false};
  bool idle = !GetParam().idle;
  std::thread waiter([&] { idle = pool.WaitIdle(core::kThreadWaitInfinite, [&] { return giveUp.load(); }); });
  GetParam().end(pool, giveUp);
  waiter.join();
  EXPECT_EQ(idle, GetParam().idle);
  gate.Open();
  pool.JoinAll();
  EXPECT_EQ(ctx.workDone.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ThreadPoolWaitEnd,
    ::testing::Values(WaitEndCase{"RetireAll", [](CKvtThreadPool& p, std::atomic<bool>&) { p.RetireAll(); }, true},
                      WaitEndCase{"GiveUp",
                                  [](CKvtThreadPool& p, std::atomic<bool>& giveUp) {
                                    giveUp.store(true);
                                    p.WakeIdleWaiters();
                                  },
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadPool, RetireAllOfBusyWorkersReturnsAtOnceAndGrowsReaper) {
  HeldPool held;
  auto& [gate, ctx, pool] = held;
  ASSERT_TRUE(held.Hold(25));
  EXPECT_EQ(pool.AllIdle(), 0);

  uint64_t before = plat::tickCountMs();
  pool.RetireAll();
  EXPECT_LT(plat::tickCountMs() - before, 1000u) << "retiring must not wait for busy workers";
  EXPECT_EQ(pool.Count(), 0u);
  CThreadTerminator* reaper = pool.Terminator();
  ASSERT_NE(reaper, nullptr);
  EXPECT_EQ(reaper->Capacity(), 30u);

  gate.Open();
  ASSERT_TRUE(eventually([&] {
    reaper->Signal();
    return reaper->Occupied() == 0;
  }));
  EXPECT_EQ(ctx.workDone.load(), 25);
  // The pool starts fresh workers after retiring and reuses its reaper.
  EXPECT_EQ(pool.SetWorkers(2, workerLoop, &ctx), 2u);
  EXPECT_EQ(pool.Terminator(), reaper);
}

// A worker that does not end within Stop's 10 s is handed to the reaper,
// never deleted while it still runs (the sanitizer build catches a worker
// touching its freed object when the gate opens).
struct StuckStopCase {
  const char* name;
  std::function<void(CKvtThreadPool&)> stop;
};
void PrintTo(const StuckStopCase& c, std::ostream* os) { *os << c.name; }

class ThreadPoolStuckWorker : public ::testing::TestWithParam<StuckStopCase> {};

TEST_P(ThreadPoolStuckWorker, GoesToReaperInsteadOfBeingDeleted) {
  HeldPool held;
  auto& [gate, ctx, pool] = held;
  ASSERT_TRUE(held.Hold(1));
  {
    // Outlives the scope: the reaper may still be inside a wait on it.
    static plat::FakeClock& fake = *new plat::FakeClock(plat::FakeClock::Mode::AutoAdvance);
    plat::ScopedClock scoped(fake);
    uint64_t before = fake.tickMs();
    GetParam().stop(pool);
    EXPECT_GE(fake.tickMs() - before, core::kThreadStopTimeoutMs) << "the stop waited its full time";
  }
  EXPECT_EQ(pool.Count(), 0u);
  CThreadTerminator* reaper = pool.Terminator();
  ASSERT_NE(reaper, nullptr);
  EXPECT_EQ(reaper->Occupied(), 1u);
  gate.Open();
  ASSERT_TRUE(eventually([&] {
    reaper->Signal();
    return reaper->Occupied() == 0;
  }));
  EXPECT_EQ(ctx.workDone.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, ThreadPoolStuckWorker,
    ::testing::Values(StuckStopCase{"SetWorkers", [](CKvtThreadPool& p) { p.SetWorkers(0, workerLoop, nullptr); }},
                      StuckStopCase{"StopAll", [](CKvtThreadPool& p) { p.StopAll(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A thread whose body only ends when the test lets it.
class ThreadFixture : public ::testing::Test {
 protected:
  void StartHeld() {
    ASSERT_NE(thread_.Start([this] {
      held_.Pass();
      return 7u;
    }),
              nullptr);
  }
  void TearDown() override {
    held_.Open();
    EXPECT_TRUE(thread_.Stop());
  }
  Gate held_;
  CKvtThread thread_;
};

TEST_F(ThreadFixture, WaitForWorkTimesOutOrReturnsAtOnceWhenSignalledBefore) {
  StartHeld();
  plat::FakeClock fake(plat::FakeClock::Mode::AutoAdvance);
  plat::ScopedClock scoped(fake);

  uint64_t before = fake.tickMs();
  EXPECT_EQ(thread_.WaitForWork(100), -1);
  EXPECT_GE(fake.tickMs() - before, 100u);
  EXPECT_LT(fake.tickMs() - before, 200u);

  thread_.Signal();
  before = fake.tickMs();
  EXPECT_EQ(thread_.WaitForWork(100), 0);
  EXPECT_EQ(fake.tickMs(), before) << "a signal that came first is consumed at once";
  EXPECT_EQ(thread_.WaitForWork(0), -1) << "and only once";
}

TEST_F(ThreadFixture, JoinOfRunningThreadTimesOutAndKeepsHandles) {
  StartHeld();
  EXPECT_EQ(thread_.Join(0), 0);
  EXPECT_TRUE(thread_.IsStarted());
  EXPECT_EQ(thread_.Start([] { return 0u; }), nullptr) << "a started thread is not started again";
  held_.Open();
  EXPECT_EQ(thread_.Join(core::kThreadWaitInfinite), 1);
  EXPECT_FALSE(thread_.IsStarted());
}

TEST(Thread, CallsOnThreadNeverStartedReturnAtOnce) {
  CKvtThread thread;
  EXPECT_TRUE(thread.Stop());
  EXPECT_EQ(thread.Join(1000), 1);
  EXPECT_EQ(thread.WaitForWork(1000), -1);
  thread.Signal();
  thread.RequestStop();
  EXPECT_EQ(thread.IsStopping(), 0);
}

TEST(Thread, StopWakesTheLoopAndTheThreadCanStartAgain) {
  CKvtThread thread;
  std::atomic<int> runs{0};
  auto body = [&] {
    runs++;
    while (thread.WaitForWork(core::kThreadWaitInfinite) == 0 && !thread.IsStopping()) {
    }
    return 0u;
  };
  ASSERT_NE(thread.Start(body), nullptr);
  EXPECT_TRUE(thread.Stop());
  EXPECT_EQ(thread.IsStopping(), 1);
  ASSERT_NE(thread.Start(body), nullptr);
  EXPECT_EQ(thread.IsStopping(), 0) << "Start clears the stop flag";
  EXPECT_TRUE(thread.Stop());
  EXPECT_EQ(runs.load(), 2);
}

TEST(Terminator, DeletesRetiredThreadsOnceEndedAndKeepsDestroyedReapersOrphans) {
  Gate gate;
  std::atomic<bool> deletedQuick{false};
  std::atomic<bool> deletedStuck{false};
  auto* quick = new ProbeThread(&deletedQuick);
  auto* stuck = new ProbeThread(&deletedStuck);
  ASSERT_NE(quick->Start([quick] {
    while (!quick->IsStopping()) quick->WaitForWork(core::kThreadWaitInfinite);
    return 0u;
  }),
            nullptr);
  ASSERT_NE(stuck->Start([&gate, stuck] {
    gate.Pass();
    return static_cast<uint32_t>(stuck->IsStopping());  // touches its object after the gate
  }),
            nullptr);
  ASSERT_TRUE(gate.WaitForWaiting(1));
  {
    CThreadTerminator reaper;
    reaper.Add(quick);
    reaper.Add(stuck);
    ASSERT_TRUE(eventually([&] { return deletedQuick.load(); }));
    EXPECT_TRUE(eventually([&] { return reaper.IsPending() == 1; }));
    EXPECT_FALSE(deletedStuck.load());
  }
  // Its reaper is gone; the stuck thread's object must outlive its thread.
  EXPECT_FALSE(deletedStuck.load());
  gate.Open();
  CThreadTerminator later;
  ASSERT_TRUE(eventually([&] {
    later.Signal();
    return deletedStuck.load();
  })) << "a later reaper pass frees the orphan";
}

}  // namespace
