// The discovery engine (CHbaDiscover): one per process, behind the HBADisc_
// exports. Its own thread runs the in-band cycles; it owns the port
// threads, the slow engine, the out-of-band engine (OobEngine.h), the
// directed-refresh thread, the main list of the picture and the callback.
//
// Contract: the termination returns once every engine thread has ended,
// before the management library is exited and before a list goes. A
// control export that waits for a cycle (kill, pause, forced cycle,
// terminate) called from the callback's own thread returns at once. Every
// wait goes through the platform clock.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "base/Threads.h"
#include "plat/clock.h"
#include "scan/Hostroster.h"
#include "scan/LocalPorts.h"
#include "scan/OobEngine.h"
#include "scan/PortGather.h"
#include "scan/SlowEngine.h"
#include "scanlib/scanlib.h"

namespace scan {

class CHbaDiscover : public core::CKvtThread {
 public:
  // State bits of m_State.
  static constexpr uint32_t kEnabled = 0x01;
  static constexpr uint32_t kStarted = 0x02;
  static constexpr uint32_t kInCycle = 0x04;
  static constexpr uint32_t kKillRequested = 0x08;
  static constexpr uint32_t kForced = 0x10;

  static constexpr uint32_t kDefaultIntervalSeconds = 90;
  static constexpr uint32_t kIntermediatePeriodSeconds = 8;
  static constexpr uint32_t kPollMs = 250;
  static constexpr uint32_t kKillGiveUpMs = 10000;

  // Reads the settings of the Discovery key and opens the discovery log.
  CHbaDiscover();
  void ReadSettings();
  // Terminates an engine still started.
  ~CHbaDiscover() override;

  // ---- the control exports
  void RegisterCallBack(HBADisc_CallBack callback, uint32_t filter, void* argument);
  void StartupEx(uint32_t inBandSeconds, uint32_t outOfBandSeconds, uint32_t localOnly);
  void Terminate();
  void Pause();
  uint32_t StartDiscoveryCycle();
  uint32_t InDiscoveryCycle() const { return (m_State.load() & kInCycle) ? 1 : 0; }
  void KillDiscoveryCycle();
  void ChangeDiscoveryInterval(uint32_t seconds);
  void ChangeOOBDiscoveryInterval(uint32_t seconds);
  uint32_t DirectedDiscoveryUpdate(const HBA_WWN& wwn, uint32_t items);

  // ---- for the engines
  // The callback for the end of a cycle (or an intermediate update).
  void DoCallback(int changed, int forced, int intermediate);
  // The main list, for the engine's own threads (the termination deletes
  // it only after they have ended).
  CHostroster* MainList() const { return m_pMainList.load(); }
  // Runs 'fn' on the main list while it exists: for callers outside the
  // engine's threads, which the termination does not wait for. False
  // without a main list.
  template <class Fn>
  bool WithMainList(Fn&& fn) {
    std::shared_lock<std::shared_mutex> g(m_MainListLife);
    CHostroster* main = m_pMainList.load();
    if (main == nullptr) return false;
    fn(*main);
    return true;
  }
  // The engines, kept alive for the caller while it uses them.
  std::shared_ptr<OobEngine> Oob() const;
  std::shared_ptr<CSlowHbaDiscover> Slow() const;
  uint32_t State() const { return m_State.load(); }
  int32_t FullDiscoveryOnly() const { return m_FullDiscoveryOnly; }
  int32_t FirstCycle() const { return m_FirstCycle.load(); }
  uint32_t MaxThreads() const { return m_MaxThreads; }
  uint32_t MaxSlowDiscoThreads() const { return m_MaxSlowDiscoThreads; }
  uint32_t IntermediatePeriod() const { return m_IntermediatePeriod; }
  // The in-band interval in milliseconds (0: no periodic cycles).
  uint32_t InBandIntervalMs() const { return m_InBandInterval.load(); }
  // True on the thread that runs the callback now.
  bool OnCallbackThread() const;
  // The agent port of the out-of-band engine, or the default agent port.
  uint16_t AgentPort() const;
  // Port threads of the in-band cycles now.
  uint32_t PortThreadCount() const { return m_PortThreads ? m_PortThreads->Count() : 0; }

 private:
  uint32_t MainThread();
  void RunCycle(bool first);
  int UndiscoveredCheck(CHostroster& list, uint32_t generation);
  void Kill(bool giveUp);
  void WakeCycleWaiters();
  // Waits on the cycle's condition for up to 'ms', or until 'done' holds.
  template <class Pred>
  bool CycleWait(uint32_t ms, Pred&& done) {
    std::unique_lock<std::mutex> lock(m_CycleMu);
    return plat::waitFor(m_CycleCv, lock, ms, [&] { return done(); });
  }
  uint32_t DirectedThread();
  void RunDirected(const HBA_WWN& wwn, uint32_t items);
  void CallDirected(int changed, const HBA_WWN& wwn);
  void JoinWorkers();
  static void WorkerIdle(void* self);

  core::CKvtThreadLock m_DiscoLock;
  core::CKvtThreadLock m_CallbackLock;
  // Made by the start, gone with the termination (with its reaper).
  std::unique_ptr<core::CKvtThreadPool> m_PortThreads;
  std::atomic<CHostroster*> m_pMainList{nullptr};
  std::atomic<CHostroster*> m_pCycleList{nullptr};
  std::unique_ptr<CSystemList> m_pSystemList;
  PortWork m_PortWork;
  HBADisc_CallBack m_pCallback = nullptr;
  uint32_t m_CallbackFlags = 0;
  void* m_pCallbackArg = nullptr;
  std::atomic<uint32_t> m_InBandInterval{kDefaultIntervalSeconds * 1000};
  std::atomic<uint32_t> m_State{0};
  uint32_t m_LiteCycle = 0;
  uint32_t m_MaxThreads = 32;
  uint32_t m_MaxSlowDiscoThreads = 32;
  int32_t m_FullDiscoveryOnly = 0;
  int32_t m_LocalOnly = 0;
  mutable std::mutex m_EnginesMu;  // guards the two pointers, not the engines
  std::shared_ptr<CSlowHbaDiscover> m_pSlowDiscover;
  std::shared_ptr<OobEngine> m_pOOBDiscover;
  HBA_WWN m_DirectedWWN{};
  uint32_t m_DirectedItems = 0;
  std::unique_ptr<core::CKvtTpThread> m_pDirectedThread;
  std::mutex m_DirectedMu;  // a request against the thread's going
  std::atomic<int32_t> m_FirstCycle{1};
  uint32_t m_IntermediatePeriod = kIntermediatePeriodSeconds;

  CPortInfo m_PortPass;
  std::atomic<uint16_t> m_OobAgentPort{0};
  // From a cycle's start to the end of its callback: a directed refresh
  // waits for the whole cycle, its callback included.
  std::atomic<bool> m_CycleRunning{false};
  // The thread in the callback now (0: none).
  std::atomic<uint32_t> m_CallbackThread{0};
  // Serialises start and termination.
  std::mutex m_LifeMu;
  // Callers outside the engine hold it shared while they use the main list.
  std::shared_mutex m_MainListLife;
  // Told when the cycle ends, a worker goes idle or a kill is asked.
  std::mutex m_CycleMu;
  std::condition_variable m_CycleCv;
};

// The one engine of the process.
CHbaDiscover& Engine();
// Tests, while the engine is not started: its settings read again and the
// log opened in the current root, as the engine a process builds at its
// first use does (the process keeps one engine for its life).
void ReadEngineSettingsAgain();

}  // namespace scan
