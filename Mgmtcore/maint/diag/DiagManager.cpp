#include "maint/diag/DiagManager.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "access/BoardPredicates.h"
#include "access/MiniportBoards.h"
#include "access/ZdlCalls.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"

namespace diag {

namespace {

constexpr int32_t kFamilyWithoutDiagnostics = 0xF700;
constexpr uint8_t kDriverInfoFeatureVersion = 4;
constexpr uint64_t kDriverFeatureDiagnostics = 0x1;
constexpr uint8_t kDriverTypeVersioned = 0x10;
constexpr uint8_t kDriverTypeWithout = 0x01;
constexpr uint8_t kDriverTypeShortVersion = 0x11;
constexpr const char* kFirstVersionWithDiagnostics = "8.0.16.22";
constexpr const char* kFirstShortVersionWithDiagnostics = "6.1";

bool IsLive(uint32_t state) { return state != kStateFinished && state != kStateCancelled; }

}  // namespace

uint32_t MakeDiagId(const uint8_t* wwn, uint32_t slot) {
  return static_cast<uint32_t>(wwn[5]) << 24 | static_cast<uint32_t>(wwn[6]) << 16 |
         static_cast<uint32_t>(wwn[7]) << 8 | (slot & 0xFF);
}

bool DiagIdMatchesWwn(uint32_t id, const uint8_t* wwn) { return (id >> 8) == (MakeDiagId(wwn, 0) >> 8); }

std::optional<bool> DiagEnabledByDriverInfo(int answer, const ZDL_DriverInfo& info) {
  if (answer != 0) return std::nullopt;
  if (info.version == kDriverInfoFeatureVersion) return (info.featureList & kDriverFeatureDiagnostics) != 0;
  if (info.version != 2 && info.version != 3) return std::nullopt;
  char version[sizeof info.drvVer + 1] = {};
  std::memcpy(version, info.drvVer, sizeof info.drvVer);
  // The driver's version texts are compared byte by byte, as the drivers
  // that report them expect.
  if (info.drvType == kDriverTypeVersioned) return std::strcmp(version, kFirstVersionWithDiagnostics) >= 0;
  if (info.drvType == kDriverTypeWithout) return false;
  if (info.drvBytes4[0] < 2) return false;
  if (info.drvType == kDriverTypeShortVersion)
    return std::strncmp(version, kFirstShortVersionWithDiagnostics, 3) >= 0;
  return true;
}

bool IsDiagEnabledBoard(int32_t board) {
  if (core::GetBoardFamily(board) == kFamilyWithoutDiagnostics) return false;
  if (kvtaccess::IsCnaBoard(board)) return true;
  ZDL_DriverInfo info{};
  info.version = kDriverInfoFeatureVersion;
  const int answer = kvtaccess::ZdlGetDrvInfo(static_cast<uint32_t>(board), &info);
  if (const std::optional<bool> byInfo = DiagEnabledByDriverInfo(answer, info)) return *byInfo;
  int32_t type = -1;
  kvtaccess::GetDriverType(static_cast<uint32_t>(board), &type);
  return type != 0;
}

// ------------------------------------------------------ CKvtAdapterDiagnostic

CKvtAdapterDiagnostic::CKvtAdapterDiagnostic(int32_t board, const uint8_t* wwn, bool enabled)
    : board_(board), enabled_(enabled) {
  std::memcpy(wwn_.data(), wwn, 8);
}

void CKvtAdapterDiagnostic::Unlink(CKvtDiagBase* test) {
  for (CKvtDiagBase** link = &head_; *link != nullptr; link = &(*link)->next) {
    if (*link == test) {
      *link = test->next;
      test->next = nullptr;
      return;
    }
  }
}

bool CKvtAdapterDiagnostic::InQueue(const CKvtDiagBase* test) const {
  for (const CKvtDiagBase* queued = head_; queued != nullptr; queued = queued->next)
    if (queued == test) return true;
  return false;
}

uint32_t CKvtAdapterDiagnostic::EnqueueTest(std::unique_ptr<CKvtDiagBase>& test, uint32_t* slot) {
  if (!enabled_) return kStatusDiagUnavailable;
  test->board = board_;
  std::lock_guard<core::CKvtThreadLock> g(lock_);
  const uint32_t start = nextSlot_ % kSlotCount;
  uint32_t at = start;
  while (slots_[at]) {
    // The running test's slot is not free even once the test has ended.
    if (!IsLive(slots_[at]->State()) && slots_[at].get() != runningTest_) {
      // A test cancelled while queued can still be linked behind a running
      // one: take it out of the queue before it goes.
      Unlink(slots_[at].get());
      slots_[at].reset();
      break;
    }
    ++nextSlot_;
    at = nextSlot_ % kSlotCount;
    if (at == start) break;
  }
  if (slots_[at]) return kStatusNoFreeTestSlot;
  test->next = nullptr;
  test->id = MakeDiagId(wwn_.data(), at);
  CKvtDiagBase* queued = test.get();
  slots_[at] = std::move(test);
  ++nextSlot_;
  CKvtDiagBase** tail = &head_;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = queued;
  *slot = at;
  return 0;
}

uint32_t CKvtAdapterDiagnostic::GetResults(uint32_t slot, RM_DiagResults* out) {
  std::lock_guard<core::CKvtThreadLock> g(lock_);
  if (slot >= kSlotCount || !slots_[slot]) return kStatusNoSuchTest;
  // The state before the copy: a test writes its results before its final
  // state, so a copy made after that state was read holds them all.
  const uint32_t state = slots_[slot]->State();
  *out = slots_[slot]->results;
  out->State = state;
  return out->State >= kStateQueued && out->State <= kStateInProgress ? kStatusTestInProgress : 0;
}

uint32_t CKvtAdapterDiagnostic::GetResultsDPort(uint32_t slot, RM_DiagResultsDPort* out) {
  std::lock_guard<core::CKvtThreadLock> g(lock_);
  if (slot >= kSlotCount || !slots_[slot]) return kStatusNoSuchTest;
  const uint32_t state = LoadState(slots_[slot]->dportResults.Words[1]);
  *out = slots_[slot]->dportResults;
  out->Words[1] = state;
  return out->Words[1] >= kStateQueued && out->Words[1] <= kStateInProgress ? kStatusTestInProgress : 0;
}

uint32_t CKvtAdapterDiagnostic::CancelTest(uint32_t slot) {
  std::lock_guard<core::CKvtThreadLock> g(lock_);
  if (slot >= kSlotCount || !slots_[slot]) return kStatusNoSuchTest;
  CKvtDiagBase& test = *slots_[slot];
  // A test no worker has taken yet is only marked: asking it again must not
  // turn it back into one that runs (its own Cancel asks for 4), nor reach
  // the adapter.
  if (test.State() == kStateQueued || InQueue(&test)) {
    test.SetState(kStateCancelled);
    return 0;
  }
  return test.Cancel() != 0 ? 0 : 1;
}

void CKvtAdapterDiagnostic::CancelAll() {
  std::lock_guard<core::CKvtThreadLock> g(lock_);
  for (auto& test : slots_) {
    if (!test) continue;
    if (test->State() == kStateQueued) {
      test->SetState(kStateCancelled);
    } else if (IsLive(test->State())) {
      test->Cancel();
    }
  }
}

bool CKvtAdapterDiagnostic::HasWork() {
  std::lock_guard<core::CKvtThreadLock> g(lock_);
  return running_.load() != 0 || head_ != nullptr;
}

uint32_t CKvtAdapterDiagnostic::RunNextTest() {
  lock_.Lock();
  if (running_.load() != 0) {
    lock_.Unlock();
    return 0;
  }
  // Tests cancelled while queued leave the queue here; they keep their slot.
  while (head_ != nullptr && head_->State() == kStateCancelled) {
    CKvtDiagBase* dropped = head_;
    head_ = dropped->next;
    dropped->next = nullptr;
  }
  CKvtDiagBase* test = head_;
  if (test == nullptr) {
    lock_.Unlock();
    return 0;
  }
  const bool semaphore = test->usesSemaphore && test->board < kFirstCnaBoard;
  // The port is waited for with the record held: no result read, cancel or
  // start of this adapter slips in between the wait and the test's start
  // (they wait, at most for the semaphore's time-out).
  if (semaphore && core::acquireHbaSemaphoreLong(test->wwn.data()) != 0) {
    // The test stays at the head; the next pass tries again.
    lock_.Unlock();
    return 1;
  }
  head_ = test->next;
  test->next = nullptr;
  // Running from here on: a cancel from now asks the routine to stop (a
  // queued test's cancel would be lost once the worker holds it).
  StoreRunningState(test->results.State);
  running_.store(1);
  runningTest_ = test;
  lock_.Unlock();

  test->Run();

  if (semaphore) core::releaseHbaSemaphoreLong(test->wwn.data());
  std::lock_guard<core::CKvtThreadLock> g(lock_);
  runningTest_ = nullptr;
  running_.store(0);
  return 1;
}

// ----------------------------------------------------------- CKvtDiagnostics

namespace {

std::atomic<CKvtDiagnostics*> gManager{nullptr};

// The process's exit stops the process's manager too, when no library exit
// did. Registered once the first test is queued, that is after the tables
// its tests read were made: so it runs before they are destroyed.
void StopAtExit(const CKvtDiagnostics* manager) {
  static std::once_flag once;
  if (manager == gManager.load()) std::call_once(once, [] { std::atexit(StopDiagnostics); });
}

}  // namespace

CKvtDiagnostics::~CKvtDiagnostics() { Stop(); }

void CKvtDiagnostics::Stop() {
  // A worker runs inside the adapters' tests and walks adapters_ between
  // them: the pool's bounded stop wait would hand a slow one to the reaper
  // and free the adapters under it. So the tests are asked to stop and every
  // worker is waited for before anything it uses goes. No start adds a
  // worker meanwhile.
  std::lock_guard<std::mutex> g(growMu_);
  for (const auto& a : adapters_) a->CancelAll();
  const uint32_t workers = pool_.Count();
  for (uint32_t i = 0; i < workers; ++i) pool_.Worker(i)->RequestStop();
  for (uint32_t i = 0; i < workers; ++i) pool_.Worker(i)->Join(core::kThreadWaitInfinite);
  pool_.StopAll();
  workerCount_.store(0);
  learned_.store(false);
}

void CKvtDiagnostics::Forget() {
  Stop();
  std::lock_guard<std::mutex> g(initMu_);
  adapters_.clear();
  everLearned_ = false;
}

// No worker runs here: the first use, or the first after a stop.
void CKvtDiagnostics::Init() {
  uint32_t count = 1;
  std::vector<int32_t> boards(1);
  int32_t status = core::GetAllLocalBoardNumbers(&count, boards.data());
  if (status == 7) {
    boards.resize(count);
    status = core::GetAllLocalBoardNumbers(&count, boards.data());
  }
  const bool first = !everLearned_;
  everLearned_ = true;
  if (status != 0) {
    if (first) adapters_.clear();
    return;
  }
  std::vector<std::unique_ptr<CKvtAdapterDiagnostic>> learned;
  for (uint32_t i = 0; i < count && i < boards.size(); ++i) {
    uint8_t wwn[8] = {};
    core::KvtGetWwpn(boards[i], wwn);
    const bool enabled = IsDiagEnabledBoard(boards[i]);
    // An adapter learned before keeps its record: its tests' results.
    auto kept = std::find_if(adapters_.begin(), adapters_.end(),
                             [&](const auto& a) { return a && std::memcmp(a->wwn(), wwn, 8) == 0; });
    if (kept != adapters_.end()) {
      (*kept)->Relearn(boards[i], enabled);
      learned.push_back(std::move(*kept));
    } else {
      learned.push_back(std::make_unique<CKvtAdapterDiagnostic>(boards[i], wwn, enabled));
    }
  }
  adapters_ = std::move(learned);
}

CKvtAdapterDiagnostic* CKvtDiagnostics::FindAdapter(const uint8_t* wwn) {
  if (!learned_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> g(initMu_);
    if (!learned_.load(std::memory_order_relaxed)) {
      Init();
      learned_.store(true, std::memory_order_release);
    }
  }
  for (const auto& a : adapters_)
    if (std::memcmp(a->wwn(), wwn, 8) == 0) return a.get();
  return nullptr;
}

uint32_t CKvtDiagnostics::QueueTest(std::unique_ptr<CKvtDiagBase> test, uint32_t* id) {
  CKvtAdapterDiagnostic* adapter = FindAdapter(test->wwn.data());
  if (adapter == nullptr) return kStatusNotKorvatPort;
  uint32_t slot = 0;
  if (adapter->EnqueueTest(test, &slot) != 0) return kStatusDiagUnavailable;
  *id = MakeDiagId(adapter->wwn(), slot);
  StopAtExit(this);
  uint32_t busy = 0;
  for (const auto& a : adapters_)
    if (a->HasWork()) ++busy;
  {
    std::lock_guard<std::mutex> g(growMu_);
    if (workerCount_.load() < busy && busy <= static_cast<uint32_t>(kMaxDiagWorkers)) {
      workerCount_.store(busy);
      pool_.SetWorkers(static_cast<int>(busy), &CKvtDiagnostics::DiagWorkerProc, this);
    }
  }
  pool_.PostAll();
  return 0;
}

uint32_t CKvtDiagnostics::DiagWorkerProc(core::CKvtTpThread* worker, void* parameter) {
  auto* self = static_cast<CKvtDiagnostics*>(parameter);
  worker->WaitForWork(core::kThreadWaitInfinite);
  while (!worker->IsStopping()) {
    bool worked = true;
    while (worked && !worker->IsStopping()) {
      worked = false;
      for (const auto& a : self->adapters_)
        if (a->RunNextTest() != 0) worked = true;
    }
    worker->SetIdle();
    if (!worker->IsStopping()) worker->WaitForWork(core::kThreadWaitInfinite);
  }
  return 0;
}

uint32_t CKvtDiagnostics::GetResults(const uint8_t* wwn, uint32_t id, RM_DiagResults* out) {
  std::memset(out, 0, sizeof *out);
  CKvtAdapterDiagnostic* adapter = FindAdapter(wwn);
  if (adapter == nullptr || !DiagIdMatchesWwn(id, wwn)) return kStatusNoSuchTest;
  return adapter->GetResults(id & 0xFF, out);
}

uint32_t CKvtDiagnostics::GetResultsDPort(const uint8_t* wwn, uint32_t id, RM_DiagResultsDPort* out) {
  std::memset(out, 0, sizeof *out);
  CKvtAdapterDiagnostic* adapter = FindAdapter(wwn);
  if (adapter == nullptr || !DiagIdMatchesWwn(id, wwn)) return kStatusNoSuchTest;
  return adapter->GetResultsDPort(id & 0xFF, out);
}

uint32_t CKvtDiagnostics::CancelTest(const uint8_t* wwn, uint32_t id) {
  CKvtAdapterDiagnostic* adapter = FindAdapter(wwn);
  if (adapter == nullptr || !DiagIdMatchesWwn(id, wwn)) return 3;
  const uint32_t status = adapter->CancelTest(id & 0xFF);
  if (status == 0) pool_.PostAll();
  return status;
}

uint32_t CKvtDiagnostics::GetDiagLevel(const uint8_t* wwn, uint32_t* level) {
  CKvtAdapterDiagnostic* adapter = FindAdapter(wwn);
  if (adapter == nullptr) return kStatusNotKorvatPort;
  *level = adapter->level();
  return adapter->enabled() ? 0 : kStatusDiagUnavailable;
}

namespace {
template <class Test, class... Args>
uint32_t Start(CKvtDiagnostics& m, uint32_t* id, Args&&... args) {
  std::unique_ptr<CKvtDiagBase> test(new (std::nothrow) Test(std::forward<Args>(args)...));
  if (!test) return 1;
  return m.QueueTest(std::move(test), id);
}
}  // namespace

uint32_t CKvtDiagnostics::StartPOST(const uint8_t* wwn, uint32_t* id) { return Start<CKvtDiagPOST>(*this, id, wwn); }
uint32_t CKvtDiagnostics::StartMDIOSelfTest(const uint8_t* wwn, uint32_t* id) {
  return Start<CKvtDiagMDIOSelfTest>(*this, id, wwn);
}
uint32_t CKvtDiagnostics::StartTDRTest(const uint8_t* wwn, uint32_t* id) {
  return Start<CKvtDiagTDRTest>(*this, id, wwn);
}
uint32_t CKvtDiagnostics::StartDPortTest(const uint8_t* wwn, uint32_t* id) {
  return Start<CKvtDiagDPort>(*this, id, wwn);
}
uint32_t CKvtDiagnostics::StartLoopbackTest(const uint8_t* wwn, uint32_t kind, uint32_t cycles, uint32_t stopOnError,
                                            uint32_t* id, uint8_t infinite, const char* pattern) {
  return Start<CKvtDiagLoopbackTest>(*this, id, wwn, kind, cycles, stopOnError, uint32_t{infinite}, pattern);
}
uint32_t CKvtDiagnostics::StartPciLoopbackTest(const uint8_t* wwn, uint32_t cycles, uint32_t stopOnError,
                                               uint32_t* id, uint8_t infinite, const char* pattern) {
  return Start<CKvtDiagPciLoopBackTest>(*this, id, wwn, cycles, stopOnError, uint32_t{infinite}, pattern);
}
uint32_t CKvtDiagnostics::StartEchoTest(const uint8_t* wwn, const uint8_t* target, uint32_t cycles,
                                        uint32_t stopOnError, uint32_t* id, uint8_t infinite, const char* pattern) {
  return Start<CKvtDiagEchoTest>(*this, id, wwn, target, cycles, stopOnError, uint32_t{infinite}, pattern);
}
uint32_t CKvtDiagnostics::StartDownloadFW(const uint8_t* wwn, const char* path, uint32_t option, uint32_t* id) {
  if (path == nullptr) return 4;
  const uint32_t status = Start<CKvtDiagDownloadFW>(*this, id, wwn, path, option);
  return status == 1 ? 8 : status;
}

CKvtDiagnostics& Diagnostics() {
  // Never destroyed: its workers are stopped instead (StopDiagnostics).
  static CKvtDiagnostics* manager = [] {
    auto* m = new CKvtDiagnostics;
    gManager.store(m);
    return m;
  }();
  return *manager;
}

void StopDiagnostics() {
  if (CKvtDiagnostics* m = gManager.load()) m->Stop();
}

void ForgetDiagnostics() {
  if (CKvtDiagnostics* m = gManager.load()) m->Forget();
}

}  // namespace diag
