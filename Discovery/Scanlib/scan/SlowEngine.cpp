#include "scan/SlowEngine.h"

#include <algorithm>
#include <memory>

#include "base/Settings.h"
#include "plat/clock.h"
#include "scan/DiscoLog.h"
#include "scan/Engine.h"

namespace scan {

namespace {

constexpr uint32_t kResetSliceMs = 150;
constexpr uint32_t kPauseMs = 100;
constexpr uint32_t kShortWaitSeconds = 5;

void DeleteLocked(CHostroster* list) {
  if (list == nullptr) return;
  list->LockList();
  list->UnlockList();
  delete list;
}

}  // namespace

CSlowHbaDiscover::CSlowHbaDiscover() {
  const core::SettingValue<uint32_t> interval = core::ReadDword(core::Setting::SlowDiscoveryInterval);
  if (interval.stored()) {
    m_Interval = interval.value;
    m_MinimumInterval = static_cast<int32_t>(interval.value);
  }
}

CSlowHbaDiscover::~CSlowHbaDiscover() {
  Stop();
  m_PortThreads.JoinAll();
  DeleteLocked(m_pSlowList.exchange(nullptr));
}

void CSlowHbaDiscover::Notify() {
  { std::lock_guard<std::mutex> g(m_Mu); }
  m_Cv.notify_all();
  m_PortThreads.WakeIdleWaiters();
}

template <class Pred>
void CSlowHbaDiscover::WaitSlices(uint32_t sliceMs, Pred&& done) {
  std::unique_lock<std::mutex> lock(m_Mu);
  while (!done()) plat::waitFor(m_Cv, lock, sliceMs, [&] { return done(); });
}

void CSlowHbaDiscover::Start(CHbaDiscover* owner) {
  if (m_State.load() != 0) return;
  DiscoLog(logclass::kSlow, nullptr, "Slow discovery startup (interval = %u)", m_Interval);
  m_pOwner.store(owner);
  DeleteLocked(m_pSlowList.exchange(new CHostroster));
  m_State.store(kRunning);
  if (core::CKvtThread::Start([this] { return Run(); }) == nullptr) m_State.store(0);
}

int CSlowHbaDiscover::Stop() {
  if ((m_State.load() & kRunning) == 0) return 1;
  m_State.fetch_and(~kRunning);
  if (m_State.load() & kInCycle) {
    DiscoLog(logclass::kSlow, nullptr, "Termination slow discovery while in cycle!");
  } else {
    DiscoLog(logclass::kSlow, nullptr, "Terminating slow discovery");
  }
  // A running cycle is cancelled: it discards its lists and joins its
  // workers before the thread ends.
  m_State.fetch_and(~kInCycle);
  m_State.fetch_or(kPaused);
  RequestStop();
  Notify();
  if (!core::CKvtThread::Stop()) Join(core::kThreadWaitInfinite);
  m_PortThreads.JoinAll();
  return 1;
}

void CSlowHbaDiscover::SetPaused(int pause) {
  if ((m_State.load() & kRunning) == 0) return;
  if (pause) {
    m_State.fetch_or(kPaused);
    m_State.fetch_and(~kInCycle);
    Notify();
  } else {
    m_State.fetch_and(~kPaused);
  }
}

void CSlowHbaDiscover::Reset() {
  if ((m_State.load() & kRunning) == 0) return;
  DiscoLog(logclass::kSlow, nullptr, "Slow Discovery: reset");
  m_State.fetch_and(~kInCycle);
  m_State.fetch_or(kResetRequested);
  Notify();
  Signal();
  WaitSlices(kResetSliceMs, [&] { return (m_State.load() & kResetRequested) == 0 || IsStopping(); });
  DiscoLog(logclass::kSlow, nullptr, "Slow Discovery: reset done");
}

void CSlowHbaDiscover::DoReset() {
  DiscoLog(logclass::kSlow, nullptr, "Slow Discovery thread: resetting list");
  DeleteLocked(m_pSlowList.exchange(nullptr));
  plat::sleepMs(kPauseMs);
  m_pSlowList.store(new CHostroster);
  m_State.fetch_and(~kResetRequested);
  Notify();
}

uint32_t CSlowHbaDiscover::Run() {
  m_State.fetch_or(kRunning);
  DiscoLog(logclass::kSlow, nullptr, "Slow discovery thread running");
  uint64_t waitSeconds = m_Interval;
  while (!IsStopping()) {
    CHbaDiscover* owner = m_pOwner.load();
    const bool fullOnly = owner != nullptr && owner->FullDiscoveryOnly();
    WaitForWork(fullOnly ? core::kThreadWaitInfinite : static_cast<uint32_t>(std::min<uint64_t>(waitSeconds * 1000, 0xFFFFFFFEu)));
    if (m_State.load() & kResetRequested) {
      DoReset();
      waitSeconds = m_Interval;
      continue;
    }
    if (owner != nullptr && owner->FirstCycle()) {
      DiscoLog(logclass::kSlow, nullptr, "Slow Discovery thread: skipping - first cycle not complete");
      continue;
    }
    if (IsStopping() || fullOnly) continue;
    if (m_State.load() & kPaused) {
      DiscoLog(logclass::kSlow, nullptr, "Slow Discovery thread paused");
      waitSeconds = m_Interval;
      continue;
    }
    const uint64_t began = plat::tickCountMs();
    Cycle();
    const uint64_t tookSeconds = (plat::tickCountMs() - began) / 1000;
    if (m_State.load() & kResetRequested) {
      DoReset();
      waitSeconds = m_Interval;
    } else if (m_State.load() & kPaused) {
      DiscoLog(logclass::kSlow, nullptr, "Slow Discovery thread paused");
      waitSeconds = m_Interval;
    } else if (tookSeconds + kShortWaitSeconds > m_Interval) {
      waitSeconds = kShortWaitSeconds;
    } else {
      waitSeconds = m_Interval - tookSeconds;
    }
  }
  DeleteLocked(m_pSlowList.exchange(nullptr));
  m_pOwner.store(nullptr);
  DiscoLog(logclass::kSlow, nullptr, "Slow discovery thread terminated");
  m_State.store(0);
  return 0;
}

void CSlowHbaDiscover::Cycle() {
  CHbaDiscover* owner = m_pOwner.load();
  CHostroster* slow = m_pSlowList.load();
  if (owner == nullptr || slow == nullptr) return;
  m_State.fetch_or(kInCycle);
  auto inCycle = [&] { return (m_State.load() & kInCycle) != 0 && !IsStopping(); };
  std::unique_ptr<CHostroster> work;
  std::unique_ptr<CHostroster> result;
  {
    ListLock g(*slow);
    DiscoLog(logclass::kSlow, nullptr, "SLOW DISCOVERY CYCLE - PROCESSING SLOW LIST (%u)", slow->GetCount());
    DiscoLog(logclass::kSlow, nullptr, "Slow Discovery: Adjusting thread count, m_MaxSlowDiscoThreads is %u",
             owner->MaxSlowDiscoThreads());
    m_PortThreads.SetWorkers(static_cast<int>(std::min(slow->GetCount(), owner->MaxSlowDiscoThreads())), &PortDiscoveryProc,
                             &m_PortWork);
    plat::sleepMs(kPauseMs);
    if (slow->GetCount() > 0) {
      work = std::make_unique<CHostroster>();
      slow->ForEach([&](const CHbaEntry& entry) { work->AddEntry(entry); });
    }
  }
  if (work) {
    result = std::make_unique<CHostroster>();
    m_PortWork.ports.store(work.get());
    m_PortWork.record.store(result.get());
    m_PortWork.slow.store(nullptr);
    {
      ListLock g(*work);
      work->ResetWalk();
    }
    m_PortThreads.PostAll();
    // One wait for the whole pass, however long the ports take: the last
    // worker to go idle ends it, as does a stop, pause or reset.
    m_PortThreads.WaitIdle(core::kThreadWaitInfinite, [&] { return !inCycle(); });
    if (!inCycle()) {
      DiscoLog(logclass::kSlow, nullptr, "Slow discovery cycle stopping pre-maturely!");
      m_PortThreads.JoinAll();
    } else if (CHostroster* main = owner->MainList(); main != nullptr && result->GetCount() > 0) {
      const int changed = main->MergeLists(*result, 1, 0);
      {
        ListLock g(*slow);
        ListLock r(*result);
        result->ForEach([&](const CHbaEntry& entry) {
          if (!inCycle()) return;
          slow->RemoveEntry(entry.Wwn());
          const HBA_WWN wwn = entry.Wwn();
          DiscoLog(logclass::kSlow, &wwn, "Slow discovery: Merged with main discovery list (system: '%s')",
                   entry.HostName().c_str());
        });
      }
      if (inCycle()) {
        DiscoLog(logclass::kSlow, nullptr, "Slow discovery: callback\n");
        owner->DoCallback(changed, 0, 0);
      }
    }
  }
  m_PortWork.ports.store(nullptr);
  m_PortWork.record.store(nullptr);
  work.reset();
  result.reset();
  m_State.fetch_and(~kInCycle);
  uint32_t left = 0;
  {
    ListLock g(*slow);
    left = slow->GetCount();
  }
  DiscoLog(logclass::kSlow, nullptr, "SLOW DISCOVERY PROCESS CYCLE DONE (%u)\n\n", left);
}

}  // namespace scan
