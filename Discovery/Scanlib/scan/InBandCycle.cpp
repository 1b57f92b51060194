// The in-band cycle of the engine's main thread: the local port pass, the
// port threads, the fold into the main list, the wait for a forced
// out-of-band cycle and the callback.
#include <algorithm>

#include "plat/clock.h"
#include "scan/DiscoLog.h"
#include "scan/Engine.h"

namespace scan {

namespace {

constexpr uint32_t kStartWaitMs = 1000;
constexpr uint32_t kCycleClass = logclass::kSummaries | logclass::kInBand;  // 0x202
constexpr uint32_t kCallbackClass = logclass::kInBand | 0x10;               // 0x12

// Empties the slot before the delete, so a later reader of it gets null, then takes and drops the
// list lock once to wait out a thread still inside it. With a null slot it does nothing.
void DeleteList(std::atomic<CHostroster*>& slot) {
  if (CHostroster* list = slot.exchange(nullptr)) {
    list->LockList();
    list->UnlockList();
    delete list;
  }
}

}  // namespace

// Ages out ports that the given generation did not stamp; the caller holds the list's lock. The
// result is 1 only when an entry was removed: turning a port proxy-only does not count. Local
// ports stay in the list whatever their stamp.
int CHbaDiscover::UndiscoveredCheck(CHostroster& list, uint32_t generation) {
  int removed = 0;
  for (CHbaEntry* entry = list.GetFirst(); entry != nullptr; entry = list.GetNext()) {
    const HBA_WWN wwn = entry->Wwn();
    if (entry->localPort == 1 && entry->LinkStatus == kLinkOverTemperature) {
      DiscoLog(logclass::kInBand, &wwn, "In-Band Discovery: Keeping local adapter with above operating temperature");
      continue;
    }
    // With generation 5, a remote entry stamped 5 stays and one stamped 4 goes on to the tests
    // below. An entry already marked ProxyOnly is left as it is.
    if (entry->localPort == 1 || entry->m_Generation == generation || entry->ProxyOnly != 0) continue;
    if (entry->ProxyAddress.kind != 0) {
      entry->ProxyOnly = 1;
      continue;
    }
    const std::string host = entry->HostName();
    if (host.empty()) {
      DiscoLog(logclass::kInBand, &wwn, "In-Band Discovery: No longer discovered, removed from list");
    } else {
      DiscoLog(logclass::kInBand, &wwn, "In-Band Discovery: No longer discovered on system %s, removed from list",
               host.c_str());
    }
    list.RemoveCurrent();
    removed = 1;
  }
  return removed;
}

// Runs one cycle to its end on the calling thread. A true 'first' rules out a lite cycle, which is
// also how the forced cycle after a lite one asks for a full pass.
void CHbaDiscover::RunCycle(bool first) {
  {
    std::lock_guard<core::CKvtThreadLock> g(m_DiscoLock);
    // fetch_or returns the earlier bits, so a call that finds kInCycle set returns without
    // touching the running cycle.
    if (m_State.fetch_or(kInCycle) & kInCycle) return;
    m_CycleRunning.store(true);
  }
  auto killed = [&] { return (m_State.load() & kKillRequested) != 0 || IsStopping(); };
  CHostroster* main = MainList();
  // The shared pointer keeps the slow engine alive for the whole cycle, because 'slow' points at a
  // list obtained from it.
  const std::shared_ptr<CSlowHbaDiscover> slowEngine = Slow();
  CHostroster* slow = slowEngine ? slowEngine->GetSlowList() : nullptr;
  bool lite = !(m_FullDiscoveryOnly || first || (m_State.load() & kForced));
  // A full cycle that was killed leaves its list in the slot, and it is freed here. A lite cycle
  // then runs with the slot null.
  DeleteList(m_pCycleList);
  if (lite) {
    DiscoLog(kCycleClass, nullptr, "In-Band Discovery: Doing Lite discovery cycle");
    ++m_LiteCycle;
  } else {
    DiscoLog(kCycleClass, nullptr, "In-Band Discovery: Doing full discovery cycle");
    m_pCycleList.store(new CHostroster);
    m_LiteCycle = 0;
  }
  int result = m_PortPass.BuildDiscoPortsList(main, m_pCycleList.load(), slow, lite ? 1 : 0, m_LiteCycle);
  DiscoLog(logclass::kInBand, nullptr, "In-Band Discovery: Back from BuildDiscoPortsList - result = %d", result);
  // Only a lite pass returns a positive result, and it has dropped its port list by then. The pass
  // is run again as a full one, with an empty cycle list and generation 0; that second result can
  // only be 0 and is not read.
  if (result > 0) {
    if (result == kPassLinkChanged) {
      DiscoLog(kCycleClass, nullptr, "Local HBA port state change - DOING FULL DISCOVERY CYCLE!");
    } else if (result == kPassVfCountChanged) {
      DiscoLog(kCycleClass, nullptr, "Local HBA port VFCount change - DOING FULL DISCOVERY CYCLE!");
    } else {
      DiscoLog(kCycleClass, nullptr, "Target info change - DOING FULL DISCOVERY CYCLE!");
    }
    lite = false;
    m_LiteCycle = 0;
    DeleteList(m_pCycleList);
    m_pCycleList.store(new CHostroster);
    m_PortPass.BuildDiscoPortsList(main, m_pCycleList.load(), slow, 0, m_LiteCycle);
  }
  CHostroster* cycle = m_pCycleList.load();
  CHostroster* ports = m_PortPass.Ports();
  uint32_t n = 0;
  if (ports != nullptr) {
    ListLock g(*ports);
    n = ports->GetCount();
  }
  DiscoLog(logclass::kInBand, nullptr, "In-Band Discovery: Number of disco ports: %u", n);
  // One thread per port up to the limit: with m_MaxThreads 8, 3 ports ask for 3 threads and 20
  // ports ask for 8.
  m_PortThreads->SetWorkers(static_cast<int>(std::min(n, m_MaxThreads)), &PortDiscoveryProc, &m_PortWork);
  CycleWait(kStartWaitMs, killed);

  const bool forcedFull = !lite && (m_State.load() & kForced);
  if (n > 0 && !killed()) {
    // The work is stored before PostAll starts the threads on it. A lite cycle records straight
    // into the main list, a full one into the cycle list, which stays apart until MergeLists.
    m_PortWork.ports.store(ports);
    m_PortWork.record.store(lite ? main : cycle);
    m_PortWork.slow.store(slow);
    {
      ListLock g(*ports);
      // LiteCheck leaves the walk of this list at its end, so it has to be put back before the
      // threads are posted.
      ports->ResetWalk();
    }
    DiscoLog(logclass::kInBand, nullptr, "In-Band Discovery: Enabling port discovery threads");
    m_PortThreads->PostAll();
    uint64_t lastIntermediate = plat::tickCountMs();
    while (!m_PortThreads->AllIdle() && !killed()) {
      CycleWait(kPollMs, [&] { return killed() || m_PortThreads->AllIdle(); });
      // Intermediate callbacks need a forced full cycle and a period above 2 seconds. A period of
      // 5 lets a check through once 5000 ms have passed since the last.
      if (!forcedFull || m_IntermediatePeriod <= 2) continue;
      const uint64_t now = plat::tickCountMs();
      if (now - lastIntermediate < uint64_t{m_IntermediatePeriod} * 1000) continue;
      lastIntermediate = now;
      DiscoLog(kCallbackClass, nullptr, "Main Discovery wating for IB & OOB: checking to do int. callback\n");
      // Prune stays 0 while threads still run: a port absent from the cycle list may simply not
      // have been reached yet.
      const int merged = main->MergeLists(*cycle, 1, 0);
      const std::shared_ptr<OobEngine> oob = Oob();
      const int oobChanged = oob ? oob->GetChanged(false) : 0;
      if (merged || oobChanged) DoCallback(0, 0, 1);
    }
    DiscoLog(logclass::kInBand, nullptr, "In-Band Discovery: All port discovery threads idle");
  }

  int changed = 0;
  if (!killed()) {
    if (lite) {
      main->LockList();
      // BuildDiscoPortsList cleared this flag at the start of the pass, so it holds the changes
      // made since then.
      changed = main->IsChanged();
      DiscoLog(logclass::kInBand, nullptr, "In-Band Discovery: Checking for undiscovered HBAs on main discovery list");
      if (UndiscoveredCheck(*main, m_LiteCycle)) changed = 1;
      if (!killed() && slow != nullptr) {
        DiscoLog(logclass::kInBand, nullptr, "In-Band Discovery: Checking for undiscovered HBAs on slow discovery list");
        ListLock g(*slow);
        UndiscoveredCheck(*slow, m_LiteCycle);
      }
      // A force request that came in during the lite cycle starts a full cycle at once, and the
      // lite result gets no callback of its own. kInCycle has to be cleared first or the nested
      // RunCycle would return at its entry test; kForced stays set so that it runs as forced. The
      // nested cycle is full and cannot reach this branch, so the recursion is one level deep. It
      // also does the closing steps, hence the return.
      if (m_State.load() & kForced) {
        DiscoLog(logclass::kInBand, nullptr, "In-Band Discovery: Forced discovery requested during lite cycle.");
        main->UnlockList();
        if (slowEngine) {
          slowEngine->SetPaused(0);
          slowEngine->Reset();
        }
        DiscoLog(logclass::kInBand, nullptr,
                 "In-Band Discovery: Starting forced discovery request after lite cycle completion.");
        m_State.fetch_and(~kInCycle);
        WakeCycleWaiters();
        RunCycle(true);
        return;
      }
      main->UnlockList();
    } else {
      DiscoLog(logclass::kInBand, nullptr, "In-Band Discovery: Full discovery - updating discovery lists");
      // The cycle list is finished now, so this merge may prune the ports it lacks.
      changed = main->MergeLists(*cycle, 1, 1);
      DeleteList(m_pCycleList);
    }
  }

  // Read once, so that the closing log line matches the path taken here even if a kill comes in
  // later.
  const bool wasKilled = killed();
  if (wasKilled) {
    DiscoLog(kCycleClass, nullptr, "Forced stop of discovery cycle");
    // The workers leave the lists of this cycle before it ends.
    JoinWorkers();
    // A kill also drops a pending force request, and this path makes no callback.
    m_State.fetch_and(~(kInCycle | kForced));
    WakeCycleWaiters();
  } else {
    const bool forced = (m_State.load() & kForced) != 0;
    const std::shared_ptr<OobEngine> oob = Oob();
    if (oob && forced && (oob->GetState() & OobEngine::kRunning)) {
      DiscoLog(logclass::kInBand, nullptr, "Main Discovery: Waiting for OOB discovery to complete");
      uint64_t lastIntermediate = plat::tickCountMs();
      bool firstLook = true;
      // A forced cycle asked of it but not begun yet counts as running.
      while ((oob->GetState() & (OobEngine::kInCycle | OobEngine::kForced)) && !killed()) {
        CycleWait(kPollMs, killed);
        if (m_IntermediatePeriod <= 2) continue;
        const uint64_t now = plat::tickCountMs();
        if (now - lastIntermediate < uint64_t{m_IntermediatePeriod} * 1000) continue;
        lastIntermediate = now;
        DiscoLog(logclass::kInBand, nullptr, "Main Discovery waiting for OOB: checking to do int. callback\n");
        const int oobChanged = oob->GetChanged(true);
        // The cycle's own change is reported at the first check only; later checks need a change
        // from the out-of-band engine. 'changed' keeps its value for the final callback.
        if (oobChanged || (firstLook && changed)) DoCallback(0, 0, 1);
        firstLook = false;
      }
      DiscoLog(logclass::kInBand, nullptr, "Main Discovery: OOB discovery completed");
      if (!changed) {
        DiscoLog(logclass::kInBand, nullptr, "Main Discovery: Checking OOB discovery for changes.");
        changed = oob->GetChanged(false);
        if (changed) DiscoLog(logclass::kInBand, nullptr, "Main Discovery: OOB discovery list changed");
      }
    }
    // The cycle bits are cleared and the waiters woken before the callback is made. It is made
    // even when 'changed' is 0, but not without kStarted and kEnabled, nor after a kill.
    const bool killedNow = killed();
    m_State.fetch_and(~(kInCycle | kForced));
    WakeCycleWaiters();
    const uint32_t state = m_State.load();
    if ((state & kStarted) && (state & kEnabled) && !killedNow) {
      DiscoLog(logclass::kInBand, nullptr, "Main Discovery: doing callback\n");
      DoCallback(changed, forced ? 1 : 0, 0);
    }
  }
  m_FirstCycle.store(0);
  m_CycleRunning.store(false);
  WakeCycleWaiters();
  if (wasKilled) {
    DiscoLog(kCycleClass, nullptr, "** DISCOVERY CYCLE DONE **\n\n");
  } else {
    uint32_t count = 0;
    {
      ListLock g(*main);
      count = main->GetCount();
    }
    DiscoLog(kCycleClass, nullptr, "** DISCOVERY CYCLE DONE Adapter Ports=%u **\n\n", count);
  }
}

}  // namespace scan
