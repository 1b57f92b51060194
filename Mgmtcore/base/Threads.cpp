#include "base/Threads.h"

#include <algorithm>

namespace core {

namespace {

// Threads whose reaper was destroyed before they ended. They stay reachable
// here (never freed while they may run) and any later reaper pass deletes
// those that have ended. Allocated once and never destroyed, so nothing
// depends on the order of static destruction at exit.
struct OrphanList {
  std::mutex mu;
  std::vector<CKvtThread*> threads;
};

OrphanList& orphans() {
  static OrphanList* list = new OrphanList;
  return *list;
}

void sweepOrphans() {
  OrphanList& list = orphans();
  std::vector<CKvtThread*> keep;
  std::vector<CKvtThread*> pending;
  {
    std::lock_guard<std::mutex> g(list.mu);
    pending.swap(list.threads);
  }
  for (CKvtThread* t : pending) {
    if (t->Join(0) == 1) {
      delete t;
    } else {
      keep.push_back(t);
    }
  }
  if (!keep.empty()) {
    std::lock_guard<std::mutex> g(list.mu);
    list.threads.insert(list.threads.end(), keep.begin(), keep.end());
  }
}

// True when the thread behind 'h' has ended.
bool threadEnded(plat::Handle h, uint32_t ms) {
  uint32_t r = plat::waitForSingleObject(h, ms);
  if (r == plat::kWaitObject0) return true;
  if (r == plat::kWaitTimeout) return false;
  uint32_t code = 0;
  if (plat::getExitCodeThread(h, &code)) return code != plat::kStillActive;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- CKvtThread

CKvtThread::~CKvtThread() { CloseHandles(); }

plat::Handle CKvtThread::Start(Procedure procedure, void* parameter, int suspended) {
  if (procedure == nullptr) return nullptr;
  return Start([procedure, parameter]() { return procedure(parameter); }, suspended != 0);
}

plat::Handle CKvtThread::Start(std::function<uint32_t()> body, bool suspended) {
  std::lock_guard<std::mutex> g(handleMu_);
  if (thread_ != nullptr) return nullptr;
  plat::Handle event = plat::createEvent("", false, false);
  if (event == nullptr) return nullptr;
  stop_.store(0);
  // The event is in place before the thread can ask for it; the thread's
  // first WaitForWork blocks on handleMu_ until this call returns.
  wakeEvent_ = event;
  plat::Handle thread = plat::createThread(std::move(body), suspended, nullptr);
  if (thread == nullptr) {
    plat::closeHandle(event);
    wakeEvent_ = nullptr;
    return nullptr;
  }
  thread_ = thread;
  return thread;
}

bool CKvtThread::Stop() {
  plat::Handle thread;
  {
    std::lock_guard<std::mutex> g(handleMu_);
    if (wakeEvent_ == nullptr) return true;
    stop_.store(1);
    plat::setEvent(wakeEvent_);
    thread = thread_;
  }
  if (thread != nullptr && !threadEnded(thread, kThreadStopTimeoutMs)) return false;
  CloseHandles();
  return true;
}

void CKvtThread::RequestStop() {
  std::lock_guard<std::mutex> g(handleMu_);
  if (wakeEvent_ == nullptr) return;
  stop_.store(1);
  plat::setEvent(wakeEvent_);
}

int CKvtThread::Join(uint32_t ms) {
  plat::Handle thread;
  {
    std::lock_guard<std::mutex> g(handleMu_);
    if (wakeEvent_ == nullptr) return 1;
    thread = thread_;
  }
  if (thread != nullptr && !threadEnded(thread, ms)) return 0;
  CloseHandles();
  return 1;
}

void CKvtThread::Signal() {
  std::lock_guard<std::mutex> g(handleMu_);
  if (wakeEvent_ != nullptr) plat::setEvent(wakeEvent_);
}

void CKvtThread::Reset() {
  std::lock_guard<std::mutex> g(handleMu_);
  if (wakeEvent_ != nullptr) plat::resetEvent(wakeEvent_);
}

int CKvtThread::WaitForWork(uint32_t ms) {
  plat::Handle event = wakeEvent();
  if (event == nullptr) return -1;
  // The auto-reset event is consumed by the wait itself; resetting it again
  // afterwards could drop a signal that arrived in between.
  return plat::waitForSingleObject(event, ms) == plat::kWaitObject0 ? 0 : -1;
}

void CKvtThread::CloseHandles() {
  std::lock_guard<std::mutex> g(handleMu_);
  if (wakeEvent_ != nullptr) plat::closeHandle(wakeEvent_);
  if (thread_ != nullptr) plat::closeHandle(thread_);
  wakeEvent_ = nullptr;
  thread_ = nullptr;
}

bool CKvtThread::IsStarted() const {
  std::lock_guard<std::mutex> g(handleMu_);
  return thread_ != nullptr;
}

plat::Handle CKvtThread::ThreadHandle() const {
  std::lock_guard<std::mutex> g(handleMu_);
  return thread_;
}

plat::Handle CKvtThread::wakeEvent() const {
  std::lock_guard<std::mutex> g(handleMu_);
  return wakeEvent_;
}

// -------------------------------------------------------------- CKvtTpThread

void CKvtTpThread::Post() {
  workRequested_.store(1);
  MarkBusy(1);
  Signal();
}

void CKvtTpThread::SetIdle() { MarkBusy(0); }

void CKvtTpThread::MarkBusy(int32_t busy) {
  if (pool_ == nullptr) {
    busy_.store(busy);
    return;
  }
  std::lock_guard<std::mutex> g(pool_->mu);
  const int32_t was = busy_.exchange(busy);
  if (!member_ || was == busy) return;
  if (busy != 0) {
    ++pool_->busy;
  } else if (--pool_->busy == 0) {
    pool_->cv.notify_all();
  }
}

void CKvtTpThread::LeavePool() {
  if (pool_ == nullptr) return;
  std::lock_guard<std::mutex> g(pool_->mu);
  if (!member_) return;
  member_ = false;
  if (busy_.load() != 0 && --pool_->busy == 0) pool_->cv.notify_all();
}

// --------------------------------------------------------- CThreadTerminator

CThreadTerminator::CThreadTerminator() : slots_(kInitialSlots, nullptr) {
  Start(&CThreadTerminator::ReaperLoop, this, 0);
}

CThreadTerminator::~CThreadTerminator() {
  // The reaper loop ends at its next check of the stop flag; it never waits
  // long, so waiting for it without limit after the usual time is safe.
  if (!Stop()) Join(kThreadWaitInfinite);
  std::vector<CKvtThread*> left;
  {
    std::lock_guard<CKvtThreadLock> g(lock_);
    for (CKvtThread*& slot : slots_) {
      if (slot == nullptr) continue;
      if (slot->Join(0) == 1) {
        delete slot;
      } else {
        left.push_back(slot);
      }
      slot = nullptr;
    }
  }
  if (!left.empty()) {
    OrphanList& list = orphans();
    std::lock_guard<std::mutex> g(list.mu);
    list.threads.insert(list.threads.end(), left.begin(), left.end());
  }
}

void CThreadTerminator::Add(CKvtThread* thread) {
  if (thread == nullptr) return;
  thread->RequestStop();
  {
    std::lock_guard<CKvtThreadLock> g(lock_);
    auto free = std::find(slots_.begin(), slots_.end(), nullptr);
    if (free == slots_.end()) {
      size_t used = slots_.size();
      slots_.resize(used + kGrowSlots, nullptr);
      slots_[used] = thread;
    } else {
      *free = thread;
    }
  }
  Signal();
}

void CThreadTerminator::JoinAll() {
  // The reaper loop stands aside while the slots are joined here.
  if (!Stop()) Join(kThreadWaitInfinite);
  std::vector<CKvtThread*> taken;
  {
    std::lock_guard<CKvtThreadLock> g(lock_);
    for (CKvtThread*& slot : slots_) {
      if (slot != nullptr) taken.push_back(slot);
      slot = nullptr;
    }
    pending_.store(0);
  }
  for (CKvtThread* thread : taken) {
    thread->Join(kThreadWaitInfinite);
    delete thread;
  }
  Start(&CThreadTerminator::ReaperLoop, this, 0);
}

uint32_t CThreadTerminator::Capacity() {
  std::lock_guard<CKvtThreadLock> g(lock_);
  return static_cast<uint32_t>(slots_.size());
}

uint32_t CThreadTerminator::Occupied() {
  std::lock_guard<CKvtThreadLock> g(lock_);
  return static_cast<uint32_t>(std::count_if(slots_.begin(), slots_.end(), [](CKvtThread* t) { return t != nullptr; }));
}

uint32_t CThreadTerminator::ReaperLoop(void* self) {
  auto* reaper = static_cast<CThreadTerminator*>(self);
  for (;;) {
    reaper->WaitForWork(reaper->pending_.load() ? kPendingRetryMs : kThreadWaitInfinite);
    if (reaper->IsStopping()) return 0;
    reaper->Pass();
  }
}

void CThreadTerminator::Pass() {
  // Only this loop empties slots and Add only fills empty ones, so the joins
  // run without the lock: Add (called under a pool's lock) never waits for
  // a slow thread.
  std::vector<std::pair<size_t, CKvtThread*>> taken;
  {
    std::lock_guard<CKvtThreadLock> g(lock_);
    pending_.store(0);
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i] != nullptr) taken.emplace_back(i, slots_[i]);
    }
  }
  bool pending = false;
  std::vector<size_t> ended;
  for (auto& [index, thread] : taken) {
    if (IsStopping()) {
      pending = true;
      break;
    }
    if (thread->Join(kJoinMs) == 1) {
      delete thread;
      ended.push_back(index);
    } else {
      pending = true;
    }
  }
  {
    std::lock_guard<CKvtThreadLock> g(lock_);
    for (size_t index : ended) slots_[index] = nullptr;
    if (pending) pending_.store(1);
  }
  sweepOrphans();
}

// ------------------------------------------------------------ CKvtThreadPool

namespace {

struct PoolEntryRecord {
  CKvtTpThread* worker;
  CKvtThreadPool::WorkerProcedure procedure;
  void* parameter;
};

uint32_t poolEntry(void* p) {
  PoolEntryRecord record = *static_cast<PoolEntryRecord*>(p);
  delete static_cast<PoolEntryRecord*>(p);
  return record.procedure(record.worker, record.parameter);
}

}  // namespace

CKvtThreadPool::~CKvtThreadPool() {
  RetireAll();
  delete terminator_;
  terminator_ = nullptr;
}

uint32_t CKvtThreadPool::SetWorkers(int n, WorkerProcedure procedure, void* parameter) {
  std::lock_guard<CKvtThreadLock> g(lock_);
  if (terminator_ == nullptr) terminator_ = new CThreadTerminator;
  uint32_t wanted = static_cast<uint32_t>(std::clamp(n, 0, kMaxWorkers));
  while (count_ < wanted) {
    if (procedure == nullptr) break;
    auto* worker = new CKvtTpThread(idle_);
    auto* record = new PoolEntryRecord{worker, procedure, parameter};
    if (worker->Start(&poolEntry, record, 0) == nullptr) {
      // Not counted, so AllIdle never waits for it; stop trying for now.
      delete record;
      delete worker;
      break;
    }
    workers_[count_++] = worker;
  }
  while (count_ > wanted) {
    CKvtTpThread* worker = workers_[--count_];
    workers_[count_] = nullptr;
    worker->Clear();
    worker->LeavePool();
    DisposeStopped(worker);
  }
  return count_;
}

void CKvtThreadPool::DisposeStopped(CKvtTpThread* worker) {
  if (worker->Stop()) {
    delete worker;
  } else {
    // Still running after its stop request: the reaper frees it once it ends.
    terminator_->Add(worker);
  }
}

void CKvtThreadPool::PostAll() {
  std::lock_guard<CKvtThreadLock> g(lock_);
  for (uint32_t i = 0; i < count_; ++i) workers_[i]->Post();
}

int CKvtThreadPool::AllIdle() {
  std::lock_guard<CKvtThreadLock> g(lock_);
  for (uint32_t i = 0; i < count_; ++i) {
    if (!workers_[i]->IsIdle()) return 0;
  }
  return 1;
}

bool CKvtThreadPool::WaitIdle(uint32_t ms) { return WaitIdle(ms, [] { return false; }); }

bool CKvtThreadPool::WaitIdle(uint32_t ms, const std::function<bool()>& giveUp) {
  std::unique_lock<std::mutex> lock(idle_->mu);
  plat::waitFor(idle_->cv, lock, ms, [&] { return idle_->busy == 0 || giveUp(); });
  return idle_->busy == 0;
}

void CKvtThreadPool::WakeIdleWaiters() {
  { std::lock_guard<std::mutex> g(idle_->mu); }
  idle_->cv.notify_all();
}

void CKvtThreadPool::StopAll() {
  std::lock_guard<CKvtThreadLock> g(lock_);
  for (uint32_t i = 0; i < count_; ++i) {
    workers_[i]->Clear();
    workers_[i]->LeavePool();
  }
  // Ask all first, so they wind down together while we wait for each.
  for (uint32_t i = 0; i < count_; ++i) workers_[i]->RequestStop();
  for (uint32_t i = 0; i < count_; ++i) {
    DisposeStopped(workers_[i]);
    workers_[i] = nullptr;
  }
  count_ = 0;
}

void CKvtThreadPool::RetireAll() {
  std::lock_guard<CKvtThreadLock> g(lock_);
  if (count_ == 0) return;
  for (uint32_t i = 0; i < count_; ++i) {
    workers_[i]->Clear();
    workers_[i]->LeavePool();
    terminator_->Add(workers_[i]);
    workers_[i] = nullptr;
  }
  count_ = 0;
  terminator_->Signal();
}

void CKvtThreadPool::JoinAll() {
  std::lock_guard<CKvtThreadLock> g(lock_);
  for (uint32_t i = 0; i < count_; ++i) {
    workers_[i]->Clear();
    workers_[i]->LeavePool();
  }
  for (uint32_t i = 0; i < count_; ++i) workers_[i]->RequestStop();
  for (uint32_t i = 0; i < count_; ++i) {
    if (!workers_[i]->Stop()) workers_[i]->Join(kThreadWaitInfinite);
    delete workers_[i];
    workers_[i] = nullptr;
  }
  count_ = 0;
  if (terminator_ != nullptr) terminator_->JoinAll();
}

uint32_t CKvtThreadPool::Count() {
  std::lock_guard<CKvtThreadLock> g(lock_);
  return count_;
}

CKvtTpThread* CKvtThreadPool::Worker(uint32_t index) {
  std::lock_guard<CKvtThreadLock> g(lock_);
  return index < count_ ? workers_[index] : nullptr;
}

}  // namespace core
