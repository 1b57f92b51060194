// The out-of-band engine: its cycle thread, the walk of the host list
// files, the port threads and the merge into the owner's main list.
#include "scan/OobEngine.h"

#include <algorithm>
#include <cstring>

#include "base/Settings.h"
#include "hostfiles/HostFiles.h"
#include "hostfiles/Readers.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "scan/DiscoLog.h"
#include "scan/Engine.h"
#include "scan/HostLists.h"
#include "scan/PortGather.h"
#include "scan/RmCalls.h"

namespace scan {
namespace {

using hostfiles::HostFile;

constexpr uint32_t kStartPauseMs = 100;
constexpr uint32_t kFirstWaitMs = 500;
constexpr uint32_t kPollMs = 250;
constexpr uint32_t kGiveUpMs = 5000;
constexpr uint32_t kRetryMs = 100;
constexpr int kAttempts = 5;
constexpr int kAttemptsAfterFailure = 2;
constexpr int kAttrAttempts = 5;
constexpr uint32_t kCycleClass = logclass::kSummaries | logclass::kOob;            // 0x210
constexpr uint32_t kStopClass = logclass::kSummaries | logclass::kOobMerges | logclass::kOob;  // 0x250
constexpr uint32_t kMergeClass = logclass::kOobMerges | logclass::kOob;             // 0x50
constexpr uint32_t kIntermediateClass = logclass::kOob | logclass::kInBand;         // 0x12
constexpr uint32_t kCacheOn = 1;
constexpr uint32_t kCachePurge = 2;

std::string AddressText(const RM_HostAddrV2& address) {
  char text[64] = {};
  Rm().IPtoStrA(&address, text);
  return text;
}

bool IsIpv6(const RM_HostAddrV2& address) { return (address.flags & RM_HOSTADDRV2_IPV6) != 0; }

void DeleteList(std::atomic<CHostroster*>& slot) {
  if (CHostroster* list = slot.exchange(nullptr)) {
    list->LockList();
    list->UnlockList();
    delete list;
  }
}

void DeleteAddresses(std::atomic<COobIpAddressList*>& slot) {
  if (COobIpAddressList* list = slot.exchange(nullptr)) {
    list->Lock().Lock();
    list->Lock().Unlock();
    delete list;
  }
}

}  // namespace

// ------------------------------------------------------------ address list

bool COobIpAddressList::Key::operator<(const Key& other) const {
  if (ipv6 != other.ipv6) return !ipv6;
  return std::memcmp(bytes, other.bytes, ipv6 ? 16 : 4) < 0;
}

COobIpAddressList::Key COobIpAddressList::KeyOf(const RM_HostAddrV2& address) {
  Key key{};
  key.ipv6 = IsIpv6(address);
  std::memcpy(key.bytes, address.address, key.ipv6 ? 16 : 4);
  return key;
}

int COobIpAddressList::Add(const RM_HostAddrV2& address) {
  const bool atEnd = cursor_ == entries_.end();
  const bool inserted = entries_.emplace(KeyOf(address), address).second;
  if (atEnd) cursor_ = entries_.end();
  return inserted ? 1 : 0;
}

int COobIpAddressList::Remove(const RM_HostAddrV2& address) {
  auto it = entries_.find(KeyOf(address));
  if (it == entries_.end()) return 0;
  if (it == cursor_) ++cursor_;
  entries_.erase(it);
  return 1;
}

const RM_HostAddrV2* COobIpAddressList::Find(const RM_HostAddrV2& address) const {
  auto it = entries_.find(KeyOf(address));
  return it == entries_.end() ? nullptr : &it->second;
}

std::optional<RM_HostAddrV2> COobIpAddressList::GetNext() {
  if (cursor_ == entries_.end()) return std::nullopt;
  return (cursor_++)->second;
}

std::optional<RM_HostAddrV2> COobIpAddressList::GetNextLocked() {
  std::lock_guard<core::CKvtThreadLock> g(lock_);
  return GetNext();
}

// ------------------------------------------------------------ engine

COOBHbaDiscover::COOBHbaDiscover(CHbaDiscover* owner) : m_pOwner(owner) {}

COOBHbaDiscover::~COOBHbaDiscover() { Stop(); }

void COOBHbaDiscover::WakeCycleWaiters() {
  { std::lock_guard<std::mutex> g(m_CycleMu); }
  m_CycleCv.notify_all();
}

void COOBHbaDiscover::Start(uint32_t intervalSeconds) {
  m_MaxPortThreads = core::ReadDword(core::Setting::MaxOOBThreads).value;
  m_IpTimeout = core::ReadDword(core::Setting::IpTimeout).value;
  // A port beyond 16 bits counts as 0 here (the engine stays stopped); the
  // agent's own reading takes the default port instead.
  const uint32_t port = core::ReadDwordOutOfRangeAs(core::Setting::AgentPort, 0).value;
  m_Port = static_cast<uint16_t>(port);
  Rm().SetOOBTimeout(m_IpTimeout);
  if (m_State.load() & kRunning) return;
  if (m_Port < hostfiles::kLowestPort) {
    DiscoLog(logclass::kOob, nullptr, "OOB discovery not started (illegal port number %d", m_Port);
    return;
  }
  if (intervalSeconds == 0xFFFFFFFFu) return;
  m_Interval.store(intervalSeconds >= 1 && intervalSeconds <= 4 ? kDefaultIntervalSeconds : intervalSeconds);
  DiscoLog(logclass::kOob, nullptr, "OOB discovery startup (interval = %d seconds)", m_Interval.load());
  m_State.store(kRunning | kEnabled | kForced);
  if (core::CKvtThread::Start([this] { return CycleThread(); }) == nullptr) {
    m_State.store(0);
    return;
  }
  plat::sleepMs(kStartPauseMs);
}

void COOBHbaDiscover::Stop() {
  if (IsStarted()) {
    m_State.fetch_and(~kEnabled);
    KillCycle(0);
  }
  m_PortThreads.JoinAll();
  RequestStop();
  WakeCycleWaiters();
  if (!core::CKvtThread::Stop()) Join(core::kThreadWaitInfinite);
  m_State.store(0);
}

int COOBHbaDiscover::ForceCycle() {
  int32_t mode = kCacheOn;
  Rm().OOBHandleCacheControl(&mode);
  if ((m_State.load() & kRunning) == 0) return 0;
  if (m_State.load() & kInCycle) {
    m_State.fetch_or(kForced);
    return 0;
  }
  m_State.fetch_or(kEnabled | kForced);
  Signal();
  plat::sleepMs(kStartPauseMs);
  return 1;
}

void COOBHbaDiscover::KillCycle(int giveUp) {
  if ((m_State.load() & kInCycle) == 0) return;
  m_State.fetch_or(kStopCycle);
  Signal();
  WakeCycleWaiters();
  const uint64_t began = plat::tickCountMs();
  while (m_State.load() & kInCycle) {
    std::unique_lock<std::mutex> lock(m_CycleMu);
    plat::waitFor(m_CycleCv, lock, kPollMs, [&] { return (m_State.load() & kInCycle) == 0; });
    if (giveUp && (m_State.load() & kInCycle) && plat::tickCountMs() - began > kGiveUpMs) {
      DiscoLog(logclass::kOob, nullptr, "OOB Discovery terminating - giving up wait for current discovery cycle to end");
      break;
    }
  }
  m_State.fetch_and(~kStopCycle);
}

void COOBHbaDiscover::Pause() {
  if ((m_State.load() & kRunning) == 0) return;
  m_State.fetch_and(~kEnabled);
  KillCycle(0);
}

void COOBHbaDiscover::ChangeInterval(uint32_t seconds) {
  if ((m_State.load() & kRunning) == 0) return;
  if (seconds == 0) {
    DiscoLog(logclass::kOob, nullptr, "Discovery interval = 0 - pausing OOB discovery");
    Pause();
    return;
  }
  if (seconds > 4) m_Interval.store(seconds);
  DiscoLog(logclass::kOob, nullptr, "New OOB discovery interval = %d seconds", m_Interval.load());
  const uint32_t state = m_State.load();
  if (m_Interval.load() != 0 && (state & kEnabled) && (state & kInCycle) == 0) Signal();
}

uint32_t COOBHbaDiscover::CycleThread() {
  DiscoLog(logclass::kOob, nullptr, "Main OOB discovery thread running");
  WaitForWork(kFirstWaitMs);
  while (!IsStopping()) {
    const uint32_t state = m_State.load();
    const uint32_t interval = m_Interval.load();
    if ((state & kForced) || ((state & kEnabled) && interval != 0)) {
      RunCycle();
      // A purge that keeps the cache on or off as it is.
      int32_t mode = -1;
      Rm().OOBHandleCacheControl(&mode);
      mode |= kCachePurge;
      Rm().OOBHandleCacheControl(&mode);
    }
    if (IsStopping()) break;
    const bool periodic = (m_State.load() & kEnabled) && m_Interval.load() != 0;
    WaitForWork(periodic ? m_Interval.load() * 1000 : core::kThreadWaitInfinite);
  }
  DeleteList(m_pCycleList);
  DiscoLog(logclass::kOob, nullptr, "OOB main discovery thread terminated");
  m_State.store(0);
  return 0;
}

void COOBHbaDiscover::RunCycle() {
  {
    std::lock_guard<core::CKvtThreadLock> g(m_Lock);
    if (m_State.fetch_or(kInCycle) & kInCycle) return;
  }
  m_Changed.store(0);
  const bool forced = (m_State.load() & kForced) != 0;
  DiscoLog(kCycleClass, nullptr, "OOB DISCOVERY CYCLE - Starting discovery cycle");
  m_pCycleAddresses.store(new COobIpAddressList);
  m_pCycleList.store(new CHostroster);
  COobIpAddressList* addresses = m_pCycleAddresses.load();
  CHostroster* cycle = m_pCycleList.load();
  ProcessHostList(*addresses);
  ProcessCimHostList(*addresses);
  uint32_t ports = 0;
  if (Stopping()) {
    DiscoLog(kStopClass, nullptr, "Forced stop of OOB discovery cycle");
  } else {
    uint32_t count = 0;
    {
      std::lock_guard<core::CKvtThreadLock> g(addresses->Lock());
      count = addresses->Count();
      addresses->ResetWalk();
    }
    m_PortThreads.SetWorkers(static_cast<int>(std::min(m_MaxPortThreads, count)), &COOBHbaDiscover::PortProc, this);
    bool stopped = false;
    if (count > 0) {
      DiscoLog(logclass::kOob, nullptr, "OOB Discovery: Enabling discovery threads");
      m_PortThreads.PostAll();
      const uint32_t period = m_pOwner->IntermediatePeriod() * 1000;
      const uint32_t step = period > 2000 ? period - 2000 : 0;
      uint64_t last = plat::tickCountMs();
      while (!m_PortThreads.AllIdle() && !Stopping()) {
        {
          std::unique_lock<std::mutex> lock(m_CycleMu);
          plat::waitFor(m_CycleCv, lock, kPollMs, [&] { return Stopping() || m_PortThreads.AllIdle(); });
        }
        if (!forced || step == 0) continue;
        const uint64_t now = plat::tickCountMs();
        if (now - last < step) continue;
        last = now;
        DiscoLog(kIntermediateClass, nullptr, "OOB discovery: doing intermediate list update\n");
        m_pOwner->WithMainList([&](CHostroster& main) {
          if (main.MergeLists(*cycle, 0, 0)) m_Changed.store(1);
        });
      }
      stopped = Stopping();
    }
    if (stopped) {
      DiscoLog(logclass::kOob, nullptr, "Forced stop of OOB discovery cycle");
      m_PortThreads.JoinAll();
    } else {
      {
        ListLock g(*cycle);
        ports = cycle->GetCount();
      }
      m_pOwner->WithMainList([&](CHostroster& main) {
        uint32_t before = 0;
        {
          ListLock g(main);
          before = main.GetCount();
        }
        DiscoLog(kMergeClass, nullptr, "All OOB port discovery threads idle, discovered %u HBAs, merging with list of %u HBAs",
                 ports, before);
        m_Changed.store(main.MergeLists(*cycle, 0, 1));
        uint32_t after = 0;
        {
          ListLock g(main);
          after = main.GetCount();
        }
        DiscoLog(kMergeClass, nullptr, "After merging with lists - list now has %u HBAs", after);
        if (!Stopping() && PruneBoards(main, *cycle)) m_Changed.store(1);
      });
      if (!Stopping() && m_Changed.load() && !forced) {
        DiscoLog(logclass::kOob, nullptr, "OOB DISCOVERY callback\n");
        m_pOwner->DoCallback(1, 0, 0);
      }
    }
  }
  DiscoLog(kStopClass, nullptr, "OOB DISCOVERY CYCLE DONE (%u)\n", ports);
  DeleteAddresses(m_pCycleAddresses);
  DeleteList(m_pCycleList);
  m_State.fetch_and(~(kInCycle | kForced));
  WakeCycleWaiters();
}

void COOBHbaDiscover::ProcessHostList(COobIpAddressList& addresses) {
  DiscoLog(logclass::kOob, nullptr, "OOB: Processing host list");
  hostfiles::LockScope lock(HostFile::HostList);
  const hostfiles::FileLines read = lock.Held() ? hostfiles::ReadLines(HostFile::HostList) : hostfiles::FileLines{};
  if (!read.exists) {
    DiscoLog(logclass::kOob, nullptr, "OOB discovery - host file not found");
    return;
  }
  std::lock_guard<core::CKvtThreadLock> g(addresses.Lock());
  for (const std::string& line : read.lines) {
    if (Stopping()) break;
    uint16_t port = m_Port;
    std::string host;
    if (!hostfiles::ParseOOBHostLine(line, &port, &host)) continue;
    RM_HostAddrV2 address{};
    if (Rm().RemoteOOBHostAddrV2(host.c_str(), port, &address) != 0) continue;
    if (addresses.Add(address)) {
      DiscoLog(logclass::kOob, nullptr, "OOB: Adding host %s to host list", host.c_str());
    } else {
      DiscoLog(logclass::kOob, nullptr, "OOB: Duplicate host %s in host file", host.c_str());
    }
  }
}

void COOBHbaDiscover::ProcessCimHostList(COobIpAddressList& addresses) {
  DiscoLog(logclass::kOob, nullptr, "OOB: Processing Cim host list");
  hostfiles::LockScope lock(HostFile::CimHosts);
  const hostfiles::FileLines read = lock.Held() ? hostfiles::ReadLines(HostFile::CimHosts) : hostfiles::FileLines{};
  if (!read.exists) DiscoLog(logclass::kOob, nullptr, "OOB discovery - cimhost file not found");
  // Every entry of the file takes part in the cycle (the cap of the table
  // update export is that export's own).
  std::vector<CIMCredentials> entries;
  entries.reserve(read.lines.size());
  {
    std::lock_guard<core::CKvtThreadLock> g(addresses.Lock());
    for (const std::string& line : read.lines) {
      if (Stopping()) break;
      CIMCredentials entry{};
      if (!hostfiles::ParseCimHostLine(line, &entry)) continue;
      RM_HostAddrV2 address{};
      if (Rm().RemoteCimHostAddrV2(entry.IpAddress, static_cast<uint16_t>(entry.PortNumber), &address) != 0) {
        explicit_bzero(&entry, sizeof entry);
        continue;
      }
      if (addresses.Add(address)) {
        DiscoLog(logclass::kOob, nullptr, "OOB: Adding host %s to host list", entry.IpAddress);
      } else {
        DiscoLog(logclass::kOob, nullptr, "OOB: Duplicate host %s in host file", entry.IpAddress);
      }
      entries.push_back(entry);
      explicit_bzero(&entry, sizeof entry);
    }
  }
  // A stopped cycle read only part of the file, and a file not read under
  // its lock says nothing of its hosts: the table keeps what it had then.
  if (!Stopping() && lock.Held() && read.readable) RegisterCimEntries(entries, true);
  if (!entries.empty()) explicit_bzero(entries.data(), entries.size() * sizeof(CIMCredentials));
}

int COOBHbaDiscover::PruneBoards(CHostroster& main, CHostroster& cycle) {
  std::lock_guard<core::CKvtThreadLock> mine(main.Lock());
  std::lock_guard<core::CKvtThreadLock> theirs(cycle.Lock());
  static const RM_HostAddr kNone{};
  int changed = 0;
  for (CHbaEntry* entry = main.GetFirst(); entry != nullptr; entry = main.GetNext()) {
    if (cycle.FindEntry(entry->Wwn()) != nullptr) continue;
    if (entry->ProxyOnly != 0) {
      DiscoLog(logclass::kOob, nullptr, "OOB: Removing board for host %s", entry->HostName().c_str());
      main.RemoveCurrent();
      changed = 1;
    } else if (entry->localPort != 1 && std::memcmp(&entry->ProxyAddress, &kNone, sizeof kNone) != 0) {
      entry->ProxyAddress = kNone;
      changed = 1;
    }
  }
  return changed;
}

uint32_t COOBHbaDiscover::PortProc(core::CKvtTpThread* worker, void* parameter) {
  auto* self = static_cast<COOBHbaDiscover*>(parameter);
  const uint32_t id = plat::currentThreadId();
  while (!worker->IsStopping()) {
    worker->WaitForWork(core::kThreadWaitInfinite);
    if (worker->IsStopping()) break;
    if (!worker->IsWorkRequested()) continue;
    DiscoLog(logclass::kOob, nullptr, "OOB Port Discovery Thread %x active", id);
    while (worker->IsWorkRequested() && !worker->IsStopping()) {
      COobIpAddressList* addresses = self->m_pCycleAddresses.load();
      if (addresses == nullptr) break;
      const std::optional<RM_HostAddrV2> next = addresses->GetNextLocked();
      if (!next) break;
      self->DiscoverHost(worker, *next);
    }
    DiscoLog(logclass::kOob, nullptr, "OOB Port Discovery Thread %x idle", id);
    worker->SetIdle();
    self->WakeCycleWaiters();
  }
  worker->SetIdle();
  DiscoLog(logclass::kOob, nullptr, "OOB PortDiscovery Thread %x exiting", id);
  return 0;
}

void COOBHbaDiscover::DiscoverHost(core::CKvtTpThread* worker, const RM_HostAddrV2& address) {
  const std::string text = AddressText(address);
  RM_HostAddr handle{};
  Rm().AddOOBAddressToLookupTable(&handle, address);
  bool wasUnreachable = false;
  {
    std::lock_guard<core::CKvtThreadLock> g(m_Unreachable.Lock());
    wasUnreachable = m_Unreachable.Find(address) != nullptr;
  }
  std::vector<HBA_WWN> wwns;
  const std::optional<uint32_t> listed = ListHostPorts(
      handle, wasUnreachable ? kAttemptsAfterFailure : kAttempts, [&] { return HasWork(worker); },
      [&](int left) { DiscoLog(logclass::kOob, nullptr, "OOB: RM_GetAllNodeAddr (host %s), retrying(%d)", text.c_str(), left); },
      [](uint32_t room, bool first) {
        if (first)
          DiscoLog(logclass::kOobErrors, nullptr, "OOB: Cannot allocate memory for %u HBA addresses!", room);
        else
          DiscoLog(logclass::kOobErrors, nullptr, "OOB: Cannot allocate memory for HBA addresses (%u)!", room);
      },
      &wwns);
  if (!HasWork(worker) || !listed) return;
  const uint32_t status = *listed;
  if (status != 0) {
    DiscoLog(logclass::kOobErrors, nullptr, "OOB: RM_GetAllNodeAddr returned error %d for %s", static_cast<int>(status), text.c_str());
    std::lock_guard<core::CKvtThreadLock> g(m_Unreachable.Lock());
    m_Unreachable.Add(address);
    return;
  }
  if (wasUnreachable) {
    std::lock_guard<core::CKvtThreadLock> g(m_Unreachable.Lock());
    m_Unreachable.Remove(address);
  }
  if (wwns.empty()) return;
  uint32_t local = 0;
  if (Rm().IsLocalHBA(wwns[0], &local) == 0 && local == 1) {
    DiscoLog(logclass::kOob, nullptr, "OOB: Trying to discover local host (%s) HBAs - skipped", text.c_str());
    return;
  }
  const int32_t forced = (m_State.load() & kForced) ? 1 : 0;
  for (const HBA_WWN& wwn : wwns) {
    if (worker->IsStopping() || !HasWork(worker)) break;
    HBA_info2_V4 info{};
    info.PortWWN = wwn;
    CHbaEntry entry(info, 0, &handle, 1, &address);
    int32_t result = 0;
    for (int attempt = 0; attempt < kAttrAttempts && HasWork(worker); ++attempt) {
      if (attempt > 0) {
        DiscoLog(logclass::kOob, nullptr, "OOB: GetRemotePortAttr (host %s), retrying(%d)", text.c_str(), attempt);
        plat::sleepMs(kRetryMs);
      }
      result = GetRemotePortAttr(entry, worker);
      DiscoLog(logclass::kOob, nullptr, "OOB: GetRemotePortAttr returned %d", result);
      const auto s = static_cast<uint32_t>(result);
      if (s != kStatusRemoteNotResponding && s != kStatusRemoteTimeout && s != kStatusError && result < 500) break;
    }
    if (!HasWork(worker)) break;
    const auto s = static_cast<uint32_t>(result);
    CHostroster* cycle = m_pCycleList.load();
    if ((s == kStatusOk || s == kStatusOverheat) && cycle != nullptr) {
      if (entry.LinkStatus == 0) entry.LinkStatus = s == kStatusOverheat ? kLinkOverTemperature : ReadLinkState(entry, worker);
      const HBA_info2_V4& got = entry.m_AdapterInfo;
      const std::string vpdPort = got.PortNumber[0] ? std::string(got.PortNumber, strnlen(got.PortNumber, 8)) : "n/a";
      DiscoLog(logclass::kInBand, nullptr,
               "OOB: Got info for adapter on system '%s - %s': vpdport#=%s, phyport#=%d, type=%s, model=%s",
               entry.HostName().c_str(), text.c_str(), vpdPort.c_str(), static_cast<int>(got.CnaPortNumber),
               PortKindText(entry.SpecialFeatures), got.cModel_ID);
      DiscoLog(logclass::kInBand, nullptr, "OOB: Link Status:  Physical=%u, Function=%u", (entry.LinkStatus >> 8) & 0xFF,
               entry.LinkStatus & 0xFF);
      if (!entry.IsTargetMode()) {
        AddTargetInfo(entry, worker, forced, 0);
        AddVPortInfo(entry, worker, 0);
      }
      if (s == kStatusOverheat) DiscoLog(logclass::kInBand, nullptr, "OOB: Temperature is above optimal range!!!");
      if (!HasWork(worker)) break;
      ListLock g(*cycle);
      if (CHbaEntry* held = cycle->FindEntry(wwn)) {
        held->UpdateFrom(entry);
      } else {
        cycle->AddEntry(entry);
      }
    } else {
      DiscoLog(logclass::kOobErrors, nullptr, "OOB: Did not get port attributes (host %s), error=%d", text.c_str(), result);
      if (s == kStatusRemoteTimeout) break;
    }
  }
}

std::shared_ptr<OobEngine> MakeOobEngine(CHbaDiscover& owner) { return std::make_shared<COOBHbaDiscover>(&owner); }

}  // namespace scan
