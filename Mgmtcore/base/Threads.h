// Locks, worker threads, worker pools and the reaper thread.
//
// Contract every user relies on: a worker sleeps on its own auto-reset wake
// event, is woken by Signal (or Post), and leaves its loop soon after
// IsStopping() becomes set. A pool runs up to 32 workers on one procedure and
// hands workers it no longer needs to a reaper (CThreadTerminator), which
// joins and deletes them in the background, so an owner never waits for a
// slow worker. An owner waits for posted work with WaitIdle: the worker that
// goes idle last wakes it.
//
// A thread object is never freed while its thread may still run: Stop keeps
// the handles of a thread that did not end in time (and says so), and the
// pool hands such workers to its reaper instead of deleting them.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "plat/handles.h"
#include "plat/sync.h"

namespace core {

inline constexpr uint32_t kThreadWaitInfinite = plat::kInfinite;
inline constexpr uint32_t kThreadStopTimeoutMs = 10000;

// One critical section; the owning thread may enter it again.
class CKvtThreadLock {
 public:
  CKvtThreadLock() = default;
  virtual ~CKvtThreadLock() = default;
  CKvtThreadLock(const CKvtThreadLock&) = delete;
  CKvtThreadLock& operator=(const CKvtThreadLock&) = delete;

  void Lock() { section_.enter(); }
  void Unlock() { section_.leave(); }
  // Takes the lock only when it is free (or already this thread's).
  bool TryLock() { return section_.tryEnter(); }
  // BasicLockable, for std::lock_guard.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  plat::CriticalSection section_;
};

// A thread with a wake event and a stop flag. The owner thread calls Start,
// Stop, Join and CloseHandles; any thread may call Signal, RequestStop.
class CKvtThread {
 public:
  using Procedure = uint32_t (*)(void* parameter);

  CKvtThread() = default;
  virtual ~CKvtThread();
  CKvtThread(const CKvtThread&) = delete;
  CKvtThread& operator=(const CKvtThread&) = delete;

  // Null when already started or when the event or the thread cannot be
  // created (then no handle stays open). A suspended thread runs after
  // plat::resumeThread on the returned handle.
  plat::Handle Start(Procedure procedure, void* parameter, int suspended = 0);
  plat::Handle Start(std::function<uint32_t()> body, bool suspended = false);

  // Sets the stop flag, signals, waits up to 10 s for the thread. True when
  // the thread ended (or was never started): the handles are closed. False
  // when it still runs: the handles stay, and the object must not be freed
  // before the thread ends (hand it to a CThreadTerminator).
  bool Stop();
  void RequestStop();
  // 1 when the thread ended within 'ms' (handles closed) or was not started;
  // 0 on time-out (handles kept).
  int Join(uint32_t ms);
  void Signal();
  void Reset();
  // 0 when woken, -1 on time-out or without a wake event.
  int WaitForWork(uint32_t ms);
  int IsStopping() const { return stop_.load(); }
  void CloseHandles();

  bool IsStarted() const;
  plat::Handle ThreadHandle() const;

 private:
  plat::Handle wakeEvent() const;

  mutable std::mutex handleMu_;  // guards the two handles against Signal racing CloseHandles
  plat::Handle wakeEvent_ = nullptr;
  plat::Handle thread_ = nullptr;
  std::atomic<int32_t> stop_{0};
};

// The busy workers of one pool and the wait for none to be left. Shared with
// the workers, as a retired worker may outlive its pool.
struct PoolIdleCount {
  std::mutex mu;
  std::condition_variable cv;
  uint32_t busy = 0;  // members posted and not idle yet
};

// A pool worker: work-requested and busy flags on top of the thread. A
// member of a pool counts itself busy in the pool from Post to SetIdle.
class CKvtTpThread : public CKvtThread {
 public:
  CKvtTpThread() = default;
  explicit CKvtTpThread(std::shared_ptr<PoolIdleCount> pool) : pool_(std::move(pool)), member_(pool_ != nullptr) {}
  ~CKvtTpThread() override = default;
  void Post();
  void Clear() { workRequested_.store(0); }
  int IsWorkRequested() const { return workRequested_.load(); }
  void SetIdle();
  int IsIdle() const { return busy_.load() == 0 ? 1 : 0; }
  // Leaves the pool: its work no longer holds up the pool's waiters.
  void LeavePool();

 private:
  // Sets the busy flag; with a pool, under its lock so flag and count agree.
  void MarkBusy(int32_t busy);

  std::atomic<int32_t> workRequested_{0};
  std::atomic<int32_t> busy_{0};
  const std::shared_ptr<PoolIdleCount> pool_;
  bool member_ = false;  // guarded by pool_->mu
};

// The reaper: joins retired threads in the background and deletes them.
class CThreadTerminator : public CKvtThread {
 public:
  static constexpr uint32_t kInitialSlots = 20;
  static constexpr uint32_t kGrowSlots = 10;
  static constexpr uint32_t kJoinMs = 100;
  static constexpr uint32_t kPendingRetryMs = 5000;

  CThreadTerminator();
  // Stops the reaper thread. Threads still waiting in its slots are not
  // freed: they go to a process-wide list and are reaped by a later pass of
  // any reaper once they have ended.
  ~CThreadTerminator() override;

  // Requests the thread to stop and takes ownership of it.
  void Add(CKvtThread* thread);
  // Waits without limit for every thread handed over so far, deletes them,
  // and goes on reaping.
  void JoinAll();

  uint32_t Capacity();
  uint32_t Occupied();
  int IsPending() const { return pending_.load(); }

 private:
  static uint32_t ReaperLoop(void* self);
  void Pass();

  CKvtThreadLock lock_;
  std::vector<CKvtThread*> slots_;
  std::atomic<int32_t> pending_{0};
};

// Up to 32 workers on one procedure.
class CKvtThreadPool {
 public:
  static constexpr int kMaxWorkers = 32;
  using WorkerProcedure = uint32_t (*)(CKvtTpThread* worker, void* parameter);

  CKvtThreadPool() = default;
  // Retires the workers (does not wait for them) and deletes the reaper.
  virtual ~CKvtThreadPool();
  CKvtThreadPool(const CKvtThreadPool&) = delete;
  CKvtThreadPool& operator=(const CKvtThreadPool&) = delete;

  // Grows or shrinks the pool to n workers (clamped to 0-32); returns the
  // number running. A worker whose thread does not end within 10 s of its
  // stop request goes to the reaper instead of being deleted.
  uint32_t SetWorkers(int n, WorkerProcedure procedure, void* parameter);
  void PostAll();
  int AllIdle();
  // Waits until the work posted so far has ended: each posted worker called
  // SetIdle or left the pool (stopped, retired, dropped by SetWorkers). At
  // once when nothing is posted. At most 'ms' on the installed clock; true
  // when the pool is idle.
  bool WaitIdle(uint32_t ms = kThreadWaitInfinite);
  // The same, also returning once 'giveUp' holds. Whoever makes it hold calls
  // WakeIdleWaiters afterwards.
  bool WaitIdle(uint32_t ms, const std::function<bool()>& giveUp);
  void WakeIdleWaiters();
  // Stops every worker (up to 10 s each) and deletes those that ended; the
  // others go to the reaper.
  void StopAll();
  // Hands every worker to the reaper at once; does not wait.
  void RetireAll();
  // Withdraws every worker's work, asks each to stop and waits for each
  // without limit, then deletes them; also waits for the workers handed to
  // the reaper before. No thread of the pool runs afterwards.
  void JoinAll();

  uint32_t Count();
  CKvtTpThread* Worker(uint32_t index);
  CThreadTerminator* Terminator() { return terminator_; }

 private:
  void DisposeStopped(CKvtTpThread* worker);

  const std::shared_ptr<PoolIdleCount> idle_ = std::make_shared<PoolIdleCount>();
  CKvtThreadLock lock_;
  uint32_t count_ = 0;
  CKvtTpThread* workers_[kMaxWorkers] = {};
  CThreadTerminator* terminator_ = nullptr;
};

}  // namespace core
