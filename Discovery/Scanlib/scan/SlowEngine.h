// The slow engine: retries, on a long interval and with a pool of its own,
// the ports whose attribute query failed in band (the slow list), and moves
// each port that answers now into the owner's main list.
//
// Contract: Stop returns once the slow thread and its workers have ended,
// also when a cycle was running (the cycle is cancelled and its lists
// discarded). Reset returns once the thread has replaced the slow list by
// an empty one.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/Threads.h"
#include "scan/Hostroster.h"
#include "scan/PortGather.h"

namespace scan {

class CHbaDiscover;

class CSlowHbaDiscover : public core::CKvtThread {
 public:
  static constexpr int32_t kRunning = 0x1;
  static constexpr int32_t kResetRequested = 0x2;
  static constexpr int32_t kPaused = 0x4;
  static constexpr int32_t kInCycle = 0x8;
  static constexpr uint32_t kDefaultIntervalSeconds = 240;

  // Reads SlowDiscoveryInterval.
  CSlowHbaDiscover();
  ~CSlowHbaDiscover() override;

  void Start(CHbaDiscover* owner);
  // 1 when the thread was stopped or was not running.
  int Stop();
  void SetPaused(int pause);
  void Reset();
  CHostroster* GetSlowList() const { return m_pSlowList.load(); }

  int32_t State() const { return m_State.load(); }
  uint32_t IntervalSeconds() const { return m_Interval; }

 private:
  uint32_t Run();
  void Cycle();
  void DoReset();
  void Notify();
  // Waits in slices of 'sliceMs' until 'done' holds.
  template <class Pred>
  void WaitSlices(uint32_t sliceMs, Pred&& done);

  std::atomic<CHbaDiscover*> m_pOwner{nullptr};
  std::atomic<CHostroster*> m_pSlowList{nullptr};
  std::atomic<int32_t> m_State{0};
  int32_t m_MinimumInterval = -1;
  uint32_t m_Interval = kDefaultIntervalSeconds;
  PortWork m_PortWork;
  core::CKvtThreadPool m_PortThreads;
  std::mutex m_Mu;
  std::condition_variable m_Cv;
};

}  // namespace scan
