// The out-of-band engine (COOBHbaDiscover): its own cycle thread and pool of
// port threads discover the adapter ports of the hosts named in the host
// list files (hosts with the agent, over TCP, and CIM hosts), gather them
// into a cycle list, merge that into the owner's main list (MergeLists with
// inBand 0) and report a change through the owner's callback dispatch.
// The owner reaches it through the OobEngine interface; the host exports
// through AddOOBHost, AddCimHost and the removals of scan/HostLists.h.
//
// Contract: Stop returns once the cycle thread and every port thread have
// ended. The state bits are one word, changed by atomic read-modify-writes.
// Every wait goes through the platform clock.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/Threads.h"
#include "mgmtcore/rm_api.h"

namespace scan {

class CHbaDiscover;
class CHostroster;

class OobEngine {
 public:
  // State bits of GetState.
  static constexpr uint32_t kRunning = 0x01;
  static constexpr uint32_t kEnabled = 0x02;
  static constexpr uint32_t kInCycle = 0x04;
  static constexpr uint32_t kStopCycle = 0x08;
  static constexpr uint32_t kForced = 0x10;

  virtual ~OobEngine() = default;
  // Reads its settings and starts its cycle thread (interval in seconds;
  // 1-4 mean 90, 0 runs the first, forced cycle only).
  virtual void Start(uint32_t intervalSeconds) = 0;
  // Stops the running cycle, the port threads and the cycle thread, and
  // returns once none of them runs.
  virtual void Stop() = 0;
  // 1 when a new cycle was woken, 0 otherwise.
  virtual int ForceCycle() = 0;
  // Stops the running cycle and waits for its end (with 'giveUp', 5 s at most).
  virtual void KillCycle(int giveUp) = 0;
  virtual void Pause() = 0;
  virtual void ChangeInterval(uint32_t seconds) = 0;
  virtual uint32_t GetState() const = 0;
  // Whether its last cycle changed the main list; 'clear' resets the flag.
  virtual int GetChanged(bool clear) = 0;
  // The agent port it reaches hosts on (the IpPort setting).
  virtual uint16_t AgentPort() const = 0;
};

// An ordered set of host addresses: IPv4 before IPv6, then by the address
// bytes; the port and the CIM flag are not part of the key, so a host is
// held once whatever its port and file. A walk cursor for the port threads.
class COobIpAddressList {
 public:
  virtual ~COobIpAddressList() = default;
  int Add(const RM_HostAddrV2& address);
  int Remove(const RM_HostAddrV2& address);
  const RM_HostAddrV2* Find(const RM_HostAddrV2& address) const;
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  void ResetWalk() { cursor_ = entries_.begin(); }
  std::optional<RM_HostAddrV2> GetNext();
  std::optional<RM_HostAddrV2> GetNextLocked();
  core::CKvtThreadLock& Lock() { return lock_; }

 private:
  struct Key {
    bool ipv6;
    uint8_t bytes[16];
    bool operator<(const Key& other) const;
  };
  static Key KeyOf(const RM_HostAddrV2& address);
  std::map<Key, RM_HostAddrV2> entries_;
  std::map<Key, RM_HostAddrV2>::iterator cursor_ = entries_.end();
  mutable core::CKvtThreadLock lock_;
};

class COOBHbaDiscover : public OobEngine, public core::CKvtThread {
 public:
  static constexpr uint32_t kDefaultIntervalSeconds = 90;
  static constexpr uint32_t kDefaultPortThreads = 14;

  explicit COOBHbaDiscover(CHbaDiscover* owner);
  ~COOBHbaDiscover() override;

  void Start(uint32_t intervalSeconds) override;
  void Stop() override;
  int ForceCycle() override;
  void KillCycle(int giveUp) override;
  void Pause() override;
  void ChangeInterval(uint32_t seconds) override;
  uint32_t GetState() const override { return m_State.load(); }
  int GetChanged(bool clear) override { return clear ? m_Changed.exchange(0) : m_Changed.load(); }
  uint16_t AgentPort() const override { return m_Port; }

  // The host exports (results of HBADisc_AddOOBHostA and HBADisc_AddCimHost).
  int32_t AddOOBHost(const char* text);
  int32_t AddCimHost(CIMCredentials* entry);
  // Hosts whose last port listing failed.
  COobIpAddressList& Unreachable() { return m_Unreachable; }

  // For tests: the port threads of the last cycle, and the interval.
  uint32_t PortThreadCount() { return m_PortThreads.Count(); }
  uint32_t MaxPortThreads() const { return m_MaxPortThreads; }
  uint32_t IntervalSeconds() const { return m_Interval.load(); }

 private:
  uint32_t CycleThread();
  void RunCycle();
  void ProcessHostList(COobIpAddressList& addresses);
  void ProcessCimHostList(COobIpAddressList& addresses);
  int PruneBoards(CHostroster& main, CHostroster& cycle);
  static uint32_t PortProc(core::CKvtTpThread* worker, void* parameter);
  void DiscoverHost(core::CKvtTpThread* worker, const RM_HostAddrV2& address);
  void WakeCycleWaiters();
  bool Stopping() const { return (m_State.load() & kStopCycle) != 0 || IsStopping(); }

  core::CKvtThreadLock m_Lock;
  CHbaDiscover* m_pOwner;
  std::atomic<CHostroster*> m_pCycleList{nullptr};
  std::atomic<COobIpAddressList*> m_pCycleAddresses{nullptr};
  std::atomic<uint32_t> m_State{0};
  std::atomic<uint32_t> m_Interval{kDefaultIntervalSeconds};
  core::CKvtThreadPool m_PortThreads;
  uint16_t m_Port = 23333;
  uint32_t m_IpTimeout = 10;
  COobIpAddressList m_Unreachable;
  std::atomic<int32_t> m_Changed{0};
  uint32_t m_MaxPortThreads = kDefaultPortThreads;
  std::mutex m_CycleMu;
  std::condition_variable m_CycleCv;
};

// The out-of-band engine of 'owner'.
std::shared_ptr<OobEngine> MakeOobEngine(CHbaDiscover& owner);

}  // namespace scan
