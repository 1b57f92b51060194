/*
 * Controls the life of the discovery engine: a main thread that runs in-band cycles, a second
 * thread that refreshes single ports, and the slow and out-of-band engines beside them. Control
 * calls set bits in the atomic m_State and signal the main thread, which decides from those bits
 * and the interval whether to run a cycle. Results reach the one registered callback through
 * DoCallback and CallDirected, which share m_CallbackLock. StartupEx comes first; Terminate stops
 * the threads before it frees the lists they use. Calls that would wait for a cycle return early
 * on the callback's own thread, which would otherwise wait for itself.
 */
#include "scan/Engine.h"

#include <cstdlib>
#include <optional>

#include "base/Settings.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "scan/DiscoLog.h"
#include "scan/RmCalls.h"

namespace scan {

namespace {

constexpr uint32_t kNoOob = 0xFFFFFFFFu;
constexpr uint32_t kOobStartPauseMs = 100;
constexpr uint32_t kAllItems = HBADISC_ITEM_ADAPTER | HBADISC_ITEM_TARGETS | HBADISC_ITEM_VPORTS;
constexpr uint32_t kCallbackClass = logclass::kInBand | 0x10;  // 0x12
constexpr uint32_t kSummaryAndOob = logclass::kSummaries | logclass::kOob;
constexpr uint32_t kForcedClass = logclass::kSummaries | kCallbackClass;  // 0x212

// The in-band interval of a start: 1-4 seconds mean the default.
uint32_t IntervalSeconds(uint32_t seconds) {
  // 3 becomes the default, while 0 (no periodic cycles) and 5 pass unchanged.
  return seconds >= 1 && seconds <= 4 ? CHbaDiscover::kDefaultIntervalSeconds : seconds;
}

}  // namespace

CHbaDiscover::CHbaDiscover() { ReadSettings(); }

void CHbaDiscover::ReadSettings() {
  const uint32_t mask = core::ReadDword(core::Setting::DiscoveryLogMode).value;
  m_MaxThreads = core::ReadDword(core::Setting::DiscoveryMaxThreads).value;
  m_FullDiscoveryOnly = core::ReadDword(core::Setting::FullDiscoveryOnly).value != 0 ? 1 : 0;
  // Lets a port worker that runs out of work wake a thread waiting for the cycle.
  m_PortWork.idleNotice = &CHbaDiscover::WorkerIdle;
  m_PortWork.idleContext = this;
  if (mask != 0) OpenDiscoLog(mask);
}

CHbaDiscover::~CHbaDiscover() {
  // For the engine of Engine() the exit handler set in StartupEx runs before this destructor,
  // because it is registered after the constructor has finished; normally nothing is left to do
  // here.
  if (m_State.load() & kStarted) Terminate();
}

void CHbaDiscover::WorkerIdle(void* self) { static_cast<CHbaDiscover*>(self)->WakeCycleWaiters(); }

// The empty locked block matters: a waiter that has tested its condition under m_CycleMu but does
// not sleep yet gets to its wait before the notify. Without it the wakeup could be lost and the
// waiter would sleep out its time limit.
void CHbaDiscover::WakeCycleWaiters() {
  { std::lock_guard<std::mutex> g(m_CycleMu); }
  m_CycleCv.notify_all();
}

bool CHbaDiscover::OnCallbackThread() const {
  // 0 means that no callback is running.
  const uint32_t thread = m_CallbackThread.load();
  return thread != 0 && thread == plat::currentThreadId();
}

std::shared_ptr<OobEngine> CHbaDiscover::Oob() const {
  std::lock_guard<std::mutex> g(m_EnginesMu);
  // The returned copy keeps the engine alive for the caller even if Terminate takes it out of the
  // member meanwhile. Slow() works the same way.
  return m_pOOBDiscover;
}

std::shared_ptr<CSlowHbaDiscover> CHbaDiscover::Slow() const {
  std::lock_guard<std::mutex> g(m_EnginesMu);
  return m_pSlowDiscover;
}

uint16_t CHbaDiscover::AgentPort() const {
  const uint16_t port = m_OobAgentPort.load();
  return port != 0 ? port : core::kDefaultAgentPort;
}

void CHbaDiscover::RegisterCallBack(HBADisc_CallBack callback, uint32_t filter, void* argument) {
  // The lock is held throughout a callback, so a registration from another thread waits for a
  // running one. After it returns, the old argument is no longer in use.
  std::lock_guard<core::CKvtThreadLock> g(m_CallbackLock);
  m_pCallback = callback;
  m_CallbackFlags = filter;
  m_pCallbackArg = argument;
}

void CHbaDiscover::StartupEx(uint32_t inBandSeconds, uint32_t outOfBandSeconds, uint32_t localOnly) {
  std::lock_guard<std::mutex> life(m_LifeMu);
  // A second start changes nothing, not even the intervals, until Terminate has run.
  if (m_State.load() & kStarted) return;
  m_LocalOnly = localOnly != 0 ? 1 : 0;
  Rm().InitLib();
  // A process that ends without terminating the engine still has its
  // threads joined before the management library's state goes away.
  static const bool atExit = std::atexit([] { Engine().Terminate(); }) == 0;
  (void)atExit;
  m_pMainList.store(new CHostroster);
  m_PortThreads = std::make_unique<core::CKvtThreadPool>();
  m_pSystemList = std::make_unique<CSystemList>();
  const uint32_t seconds = IntervalSeconds(inBandSeconds);
  DiscoLog(logclass::kEngine, nullptr, "Discovery startup");
  DiscoLog(logclass::kInBand, nullptr, "In-band interval = %u seconds", seconds);
  m_InBandInterval.store(seconds * 1000);
  m_FirstCycle.store(1);
  m_LiteCycle = 0;
  std::shared_ptr<CSlowHbaDiscover> slow = Slow();
  if (!slow) {
    slow = std::make_shared<CSlowHbaDiscover>();
    std::lock_guard<std::mutex> g(m_EnginesMu);
    m_pSlowDiscover = slow;
  }
  // The slow engine exists after a local-only start too; it is just not started.
  if (!m_LocalOnly) slow->Start(this);
  if (!m_LocalOnly && outOfBandSeconds != kNoOob) {
    std::shared_ptr<OobEngine> oob = MakeOobEngine(*this);
    if (oob) {
      {
        std::lock_guard<std::mutex> g(m_EnginesMu);
        // Published before Start, so that code on the engine's threads can already find it through
        // Oob().
        m_pOOBDiscover = oob;
      }
      oob->Start(outOfBandSeconds);
      m_OobAgentPort.store(oob->AgentPort());
      plat::sleepMs(kOobStartPauseMs);
    }
  }
  // kForced makes the main thread run a first cycle even with an interval of 0. The bits are set
  // before the thread starts, because it reads them at once.
  m_State.fetch_or(kEnabled | kStarted | kForced);
  Start([this] { return MainThread(); });
  m_pDirectedThread = std::make_unique<core::CKvtTpThread>();
  // DirectedThread reads m_pDirectedThread, so the member is set before the thread starts. If the
  // start fails, the empty pointer makes later refresh requests return 0.
  if (m_pDirectedThread->Start([this] { return DirectedThread(); }) == nullptr) m_pDirectedThread.reset();
}

void CHbaDiscover::Terminate() {
  if (OnCallbackThread()) {
    DiscoLog(kForcedClass, nullptr, "Terminate called from the discovery callback - not waiting for the engine");
    return;
  }
  std::lock_guard<std::mutex> life(m_LifeMu);
  if ((m_State.load() & kStarted) == 0) return;
  DiscoLog(logclass::kEngine, nullptr, "Terminating discovery");
  // From here StartDiscoveryCycle refuses requests, while m_LifeMu holds back a new StartupEx
  // until everything is freed.
  m_State.fetch_and(~(kStarted | kEnabled));
  Kill(true);
  std::shared_ptr<CSlowHbaDiscover> slow;
  std::shared_ptr<OobEngine> oob;
  {
    // The engines are taken out under the lock but stopped outside it, so that their threads can
    // still call Oob() or Slow() while this thread waits for them.
    std::lock_guard<std::mutex> g(m_EnginesMu);
    slow.swap(m_pSlowDiscover);
    oob.swap(m_pOOBDiscover);
  }
  if (slow) slow->Stop();
  if (oob) {
    oob->Stop();
    m_OobAgentPort.store(0);
  }
  // A cycle that outlived the give-up ends at its next look at the stop flag.
  RequestStop();
  WakeCycleWaiters();
  // The wait has no limit here: the lists are deleted below, so the main thread must have ended.
  if (!Stop()) Join(core::kThreadWaitInfinite);
  JoinWorkers();
  m_PortThreads.reset();
  if (m_pDirectedThread) {
    // Clearing the work and requesting the stop both make RunDirected give up, and the wakeup ends
    // its wait for a cycle.
    m_pDirectedThread->Clear();
    m_pDirectedThread->RequestStop();
    WakeCycleWaiters();
    if (!m_pDirectedThread->Stop()) m_pDirectedThread->Join(core::kThreadWaitInfinite);
    // DirectedDiscoveryUpdate uses the raw pointer under this lock, so the thread object must not
    // go away in the middle of a request.
    std::lock_guard<std::mutex> g(m_DirectedMu);
    m_pDirectedThread.reset();
  }
  m_PortWork.ports.store(nullptr);
  m_PortWork.record.store(nullptr);
  m_PortWork.slow.store(nullptr);
  Rm().ExitLib();
  CHostroster* gone = nullptr;
  {
    // Waits for holders of the shared side; whoever comes later finds a null list.
    std::unique_lock<std::shared_mutex> g(m_MainListLife);
    gone = m_pMainList.exchange(nullptr);
  }
  if (CHostroster* main = gone) {
    // Taking the list lock once waits for a thread that still holds it before the list is deleted.
    main->LockList();
    main->UnlockList();
    delete main;
  }
  if (CHostroster* cycle = m_pCycleList.exchange(nullptr)) {
    cycle->LockList();
    cycle->UnlockList();
    delete cycle;
  }
  m_pSystemList.reset();
  m_State.fetch_and(~kStarted);
  DiscoLog(logclass::kEngine, nullptr, "Discovery terminated");
}

void CHbaDiscover::JoinWorkers() {
  if (m_PortThreads) m_PortThreads->JoinAll();
}

void CHbaDiscover::Pause() {
  if (OnCallbackThread()) {
    DiscoLog(kForcedClass, nullptr, "HBADisc_PauseDiscovery called from the discovery callback - not waiting for the cycle");
    return;
  }
  DiscoLog(kCallbackClass, nullptr, "Discovery paused");
  // Cleared before the kill, or the main thread could begin its next periodic cycle right after
  // the killed one. StartDiscoveryCycle sets the bit again, so a forced cycle ends the pause.
  m_State.fetch_and(~kEnabled);
  Kill(false);
  if (std::shared_ptr<OobEngine> oob = Oob()) oob->Pause();
  if (std::shared_ptr<CSlowHbaDiscover> slow = Slow()) slow->SetPaused(1);
}

uint32_t CHbaDiscover::StartDiscoveryCycle() {
  if (OnCallbackThread()) {
    DiscoLog(kForcedClass, nullptr, "HBADisc_StartDiscoveryCycle called from the discovery callback - not restarting");
    return 0;
  }
  if ((m_State.load() & kStarted) == 0) return 0;
  // RunDirected holds this lock for a whole refresh, including its wait for a running cycle, so a
  // forced request may wait here that long.
  std::lock_guard<core::CKvtThreadLock> g(m_DiscoLock);
  DiscoLog(kForcedClass, nullptr, "*** FORCED DISCOVERY CYCLE REQUESTED ***");
  const uint32_t state = m_State.load();
  const std::shared_ptr<OobEngine> oobEngine = Oob();
  const std::shared_ptr<CSlowHbaDiscover> slowEngine = Slow();
  const uint32_t oob = oobEngine ? oobEngine->GetState() : 0;
  // Either engine counts: with the in-band side idle and a forced out-of-band cycle running, the
  // request is refused with 0. A forced cycle that is only pending does not count as running, so a
  // second request then returns 1.
  const bool running = (state & kInCycle) || (oob & OobEngine::kInCycle);
  if (running) {
    if ((state & kForced) || (oob & OobEngine::kForced)) {
      if (state & kForced) {
        DiscoLog(logclass::kSummaries | logclass::kInBand, nullptr, "In-band already doing forced discovery cycle");
      } else {
        DiscoLog(kSummaryAndOob, nullptr, "OOB Already doing forced discovery cycle");
      }
      DiscoLog(kForcedClass, nullptr, "Already doing forced discovery cycle - not restarting");
      return 0;
    }
    DiscoLog(logclass::kInBand, nullptr, "Killing current in-band cycle");
    if (oobEngine) DiscoLog(kSummaryAndOob, nullptr, "Killing current OOB cycle");
    // Waits without a time limit until the ordinary cycle has ended, so that the forced one starts
    // afresh.
    Kill(false);
    if (slowEngine) {
      DiscoLog(kForcedClass, nullptr, "Resetting slow discovery");
      slowEngine->SetPaused(0);
      slowEngine->Reset();
    }
  }
  if (oobEngine) {
    DiscoLog(kSummaryAndOob, nullptr, "Starting OOB cycle");
    oobEngine->ForceCycle();
  }
  DiscoLog(logclass::kSummaries | logclass::kInBand, nullptr, "Starting in-band cycle");
  // The bits are set before the signal, so that the woken thread finds the request.
  m_State.fetch_or(kEnabled | kForced);
  Signal();
  return 1;
}

void CHbaDiscover::KillDiscoveryCycle() {
  if (OnCallbackThread()) {
    DiscoLog(kForcedClass, nullptr, "HBADisc_KillDiscoveryCycle called from the discovery callback - not waiting for the cycle");
    return;
  }
  Kill(false);
}

void CHbaDiscover::Kill(bool giveUp) {
  // The out-of-band cycle is killed even when no in-band cycle runs.
  if (std::shared_ptr<OobEngine> oob = Oob()) oob->KillCycle(giveUp ? 1 : 0);
  if ((m_State.load() & kInCycle) == 0) return;
  m_State.fetch_or(kKillRequested);
  WakeCycleWaiters();
  const uint64_t began = plat::tickCountMs();
  while (m_State.load() & kInCycle) {
    // The condition is looked at again at least every kPollMs, so a missed wakeup only delays the
    // end. Only a caller with giveUp leaves after kKillGiveUpMs; the others stay until the cycle
    // is over.
    CycleWait(kPollMs, [&] { return (m_State.load() & kInCycle) == 0; });
    if (giveUp && (m_State.load() & kInCycle) && plat::tickCountMs() - began > kKillGiveUpMs) {
      DiscoLog(kSummaryAndOob, nullptr, "Discovery terminating - giving up wait for current discovery cycle to end");
      break;
    }
  }
  // Also cleared after giving up, which is why Terminate then relies on the stop flag to end the
  // cycle.
  m_State.fetch_and(~kKillRequested);
}

void CHbaDiscover::ChangeDiscoveryInterval(uint32_t seconds) {
  // Unlike StartupEx, which turns 1-4 into the default, a change to these values is ignored.
  if (seconds >= 1 && seconds <= 4) return;
  DiscoLog(logclass::kInBand, nullptr, "Change discovery interval to %u seconds", seconds);
  m_InBandInterval.store(seconds * 1000);
  // Wakes the main thread from a wait based on the old interval; if enabled, it runs a cycle at
  // once. During a cycle no signal is needed, as the interval is read again afterwards.
  if (seconds != 0 && (m_State.load() & kInCycle) == 0) Signal();
}

void CHbaDiscover::ChangeOOBDiscoveryInterval(uint32_t seconds) {
  const std::shared_ptr<OobEngine> oob = Oob();
  if (!oob) return;
  oob->ChangeInterval(seconds);
  DiscoLog(logclass::kOob, nullptr, "OOB - Change discovery interval to %u seconds", seconds);
}

// Turns the outcome into reason bits, testing intermediate first, then forced, then changed. A
// forced cycle with changes gives 0x02 | 0x04 | 0x01 = 0x07 to a filter of 0x01, and 0x06 to a
// filter of 0x02. An intermediate update goes to any non-zero filter and carries no 0x01.
void CHbaDiscover::DoCallback(int changed, int forced, int intermediate) {
  std::lock_guard<core::CKvtThreadLock> g(m_CallbackLock);
  if (m_pCallback == nullptr || m_CallbackFlags == 0) return;
  const uint32_t filter = m_CallbackFlags;
  const uint32_t all = filter & HBADISC_FILTER_ALL;
  uint32_t reason = 0;
  if (intermediate) {
    DiscoLog(kCallbackClass, nullptr, "Doing intermediate update discovery callback");
    reason = HBADISC_REASON_INTERMEDIATE;
  } else if (forced) {
    DiscoLog(kCallbackClass, nullptr, "Doing forced discovery callback");
    if (filter & (HBADISC_FILTER_FORCED | HBADISC_FILTER_ALL))
      reason = HBADISC_REASON_FORCED | (changed ? HBADISC_REASON_CHANGE : 0) | all;
  } else if (changed) {
    DiscoLog(kCallbackClass, nullptr, "Doing Update discovery callback");
    if (filter & (HBADISC_FILTER_CHANGES | HBADISC_FILTER_ALL)) reason = HBADISC_REASON_CHANGE | all;
  } else if (all) {
    DiscoLog(kCallbackClass, nullptr, "Doing discovery callback (no change)");
    reason = HBADISC_REASON_NO_CHANGE;
  }
  if (reason == 0) return;
  // Marks this thread for OnCallbackThread. The previous value is put back rather than 0, so a
  // nested callback does not remove the outer one's mark.
  const uint32_t previous = m_CallbackThread.exchange(plat::currentThreadId());
  m_pCallback(reason, m_pCallbackArg);
  m_CallbackThread.store(previous);
}

uint32_t CHbaDiscover::MainThread() {
  DiscoLog(logclass::kInBand, nullptr, "Main in-band discovery thread running");
  if (CHostroster* main = MainList()) {
    uint32_t count = 0;
    {
      // The count is taken in its own block so that the callback below runs without the list lock.
      ListLock g(*main);
      count = main->GetCount();
    }
    if (count > 0) {
      DiscoLog(logclass::kInBand, nullptr, "Got persistent discovery data - doing callback now");
      DoCallback(1, 0, 0);
    }
  }
  bool first = true;
  while (!IsStopping()) {
    const uint32_t state = m_State.load();
    const uint32_t interval = m_InBandInterval.load();
    // A forced request runs regardless of a pause or an interval of 0; a periodic cycle needs both
    // kEnabled and an interval.
    if ((state & kForced) || ((state & kEnabled) && interval != 0)) {
      RunCycle(first);
      first = false;
    }
    if (IsStopping()) break;
    // Read again because the interval may have changed during the cycle. With 0 the thread sleeps
    // until it is signalled.
    const uint32_t wait = m_InBandInterval.load();
    WaitForWork(wait == 0 ? core::kThreadWaitInfinite : wait);
  }
  DiscoLog(logclass::kInBand, nullptr, "Main in-band discovery thread terminating");
  return 0;
}

// ------------------------------------------------------------ directed refresh

uint32_t CHbaDiscover::DirectedDiscoveryUpdate(const HBA_WWN& wwn, uint32_t items) {
  DiscoLog(kCallbackClass, nullptr, "-- Directed Discovery Call --");
  // Makes requests take turns and keeps Terminate from deleting the thread object during one.
  std::lock_guard<std::mutex> request(m_DirectedMu);
  core::CKvtTpThread* thread = m_pDirectedThread.get();
  // There is room for one request: while a refresh is pending or running, another is refused, not
  // queued.
  if (thread == nullptr || !thread->IsIdle()) return 0;
  bool listed = false;
  if (!WithMainList([&](CHostroster& main) {
        ListLock g(main);
        listed = main.FindEntry(wwn) != nullptr;
      }))
    return 0;
  if (!listed) {
    DiscoLog(kCallbackClass, &wwn, "Directed Discovery error - did not find existing HBA entry");
    DiscoLog(kCallbackClass, nullptr, "Directed Discovery not done");
    return 0;
  }
  // Both values are stored before Post, since the thread reads them once it sees the work; the
  // idle test above keeps them unchanged until the refresh ends.
  m_DirectedWWN = wwn;
  m_DirectedItems = items == 0 ? kAllItems : items;
  thread->Post();
  return 1;
}

uint32_t CHbaDiscover::DirectedThread() {
  core::CKvtTpThread* self = m_pDirectedThread.get();
  while (!self->IsStopping()) {
    self->WaitForWork(core::kThreadWaitInfinite);
    if (self->IsStopping()) break;
    // A wakeup without work goes back to waiting.
    if (!self->IsWorkRequested()) continue;
    const HBA_WWN wwn = m_DirectedWWN;
    RunDirected(wwn, m_DirectedItems);
  }
  return 0;
}

void CHbaDiscover::RunDirected(const HBA_WWN& wwn, uint32_t items) {
  core::CKvtTpThread* self = m_pDirectedThread.get();
  auto stopping = [&] { return self->IsStopping() || !self->IsWorkRequested(); };
  DiscoLog(kCallbackClass, &wwn, "Directed Discovery - getting discovery lock");
  std::lock_guard<core::CKvtThreadLock> disco(m_DiscoLock);
  // Waits in steps of at most 500 ms for the cycle to end. As m_DiscoLock is already held,
  // StartDiscoveryCycle cannot force a new cycle meanwhile.
  auto cycleRuns = [&] { return (m_State.load() & kInCycle) != 0 || m_CycleRunning.load(); };
  while (!stopping() && cycleRuns()) CycleWait(500, [&] { return stopping() || !cycleRuns(); });
  CHostroster* main = MainList();
  if (main == nullptr || stopping()) {
    // Every way out must set the thread idle, or all later requests would be refused.
    self->SetIdle();
    return;
  }
  // Stays 1 when the port has left the list since the request, so the callback reports a change.
  int changed = 1;
  std::optional<CHbaEntry> copy;
  bool local = false;
  {
    ListLock g(*main);
    if (const CHbaEntry* held = main->FindEntry(wwn)) {
      // The queries work on a copy, so the list is not locked while the port is being asked.
      copy.emplace(*held);
      local = held->localPort == 1;
    }
  }
  if (copy) {
    changed = 0;
    DiscoLog(kCallbackClass, &wwn, "Directed Discovery - starting");
    if (items & HBADISC_ITEM_ADAPTER) {
      const HBA_info2_V4 before = copy->m_AdapterInfo;
      const uint32_t link = copy->LinkStatus, features = copy->SpecialFeatures;
      const int32_t status = GetRemotePortAttr(*copy, self);
      // kStatusOverheat counts as an answer, so the new values are kept.
      if (status != 0 && static_cast<uint32_t>(status) != kStatusOverheat) {
        // A port that did not answer keeps the information it had.
        copy->m_AdapterInfo = before;
        copy->LinkStatus = link;
        copy->SpecialFeatures = features;
      } else if (local) {
        copy->m_AdapterInfo.nFlags |= kNFlagLocal;
      }
    }
    if (!stopping() && (items & HBADISC_ITEM_TARGETS)) {
      // Emptied first, so that targets that are gone do not survive the refresh.
      copy->ClearTargets();
      AddTargetInfo(*copy, self, 1, 1);
    }
    if (!stopping() && (items & HBADISC_ITEM_VPORTS)) {
      copy->ClearVPorts();
      AddVPortInfo(*copy, self, 1);
    }
    // A refresh that was stopped drops its partly filled copy and leaves the list as it was.
    if (!stopping()) {
      ListLock g(*main);
      // Looked up again because the entry may have moved or gone while the list was unlocked.
      if (CHbaEntry* held = main->FindEntry(wwn)) changed = held->UpdateFrom(*copy);
    }
  }
  // Runs before SetIdle, so a directed request made from the callback is refused.
  CallDirected(changed, wwn);
  DiscoLog(kCallbackClass, nullptr, "-- Directed Discovery Done --");
  self->SetIdle();
}

void CHbaDiscover::CallDirected(int changed, const HBA_WWN& wwn) {
  std::lock_guard<core::CKvtThreadLock> g(m_CallbackLock);
  const uint32_t filter = m_CallbackFlags;
  if (m_pCallback == nullptr || (filter & (HBADISC_FILTER_DIRECTED | HBADISC_FILTER_ALL)) == 0) return;
  DiscoLog(kCallbackClass, &wwn, "Directed Discovery - doing callback");
  // A change with a filter of 0x09 gives 0x08 | 0x04 | 0x01 = 0x0D; no change with 0x08 gives
  // 0x08.
  const uint32_t reason = HBADISC_REASON_DIRECTED | (changed ? HBADISC_REASON_CHANGE : 0) | (filter & HBADISC_FILTER_ALL);
  const uint32_t previous = m_CallbackThread.exchange(plat::currentThreadId());
  m_pCallback(reason, m_pCallbackArg);
  m_CallbackThread.store(previous);
}

CHbaDiscover& Engine() {
  // Built on the first call, which also reads the settings and may open the log.
  static CHbaDiscover engine;
  return engine;
}

void ReadEngineSettingsAgain() {
  // Closed first because OpenDiscoLog ignores a new mask while a log is open.
  CloseDiscoLog();
  Engine().ReadSettings();
}

}  // namespace scan
