#include "scan/Snapshot.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plat/handles.h"
#include "scan/Engine.h"
#include "scan/RmCalls.h"

namespace scan {

namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};

// One port of the snapshot: its record (every version is a prefix of the
// third) and flat copies of its lists.
struct SnapVPort {
  HBA_WWN wwpn;
  HBA_WWN wwnn;
  std::vector<RM_NodeInfoEntry> targets;
};
struct SnapPort {
  uint64_t key = 0;
  hba_discovery_info_V3 record;
  std::vector<RM_NodeInfoEntry> targets;
  std::vector<SnapVPort> vports;  // in WWPN order
  std::vector<HBA_WWN> vfs;       // in address order
};
using Snapshot = std::vector<SnapPort>;  // in port WWN order

// One thread's walk: its own snapshot, open from a first call that
// returned a count to the next call that returns 0. No lock is held between
// calls, so a walk never holds another thread back, and a thread's end
// takes its walk with it.
struct Walk {
  std::unique_ptr<Snapshot> hba;
  size_t position = 0;  // the port the walk returned last
};

struct SnapshotState {
  // Held within one call only: the walks of every thread (termination
  // deletes them all) and the system snapshot.
  std::mutex mu;
  std::map<uint32_t, Walk> walks;  // by thread id
  std::unique_ptr<CSystemList> systems;
};

// Never destroyed: a thread's walk may go after the process's statics.
SnapshotState& Snap() {
  static SnapshotState* state = new SnapshotState;
  return *state;
}

// Made by a thread's first walk or query; its end drops that thread's walk.
struct WalkOwner {
  uint32_t thread = plat::currentThreadId();
  ~WalkOwner() {
    SnapshotState& s = Snap();
    std::lock_guard<std::mutex> g(s.mu);
    s.walks.erase(thread);
  }
};

// The calling thread's walk; the caller holds the state's mutex.
Walk& OwnWalk(SnapshotState& s) {
  thread_local WalkOwner owner;
  return s.walks[owner.thread];
}

void FillV3(const CHbaEntry& entry, uint32_t targets, uint32_t vports, uint32_t vfs, hba_discovery_info_V3& r) {
  std::memset(&r, 0, sizeof r);
  r.localPort = entry.localPort;
  std::memcpy(&r.HbaInfo, &entry.m_AdapterInfo, sizeof r.HbaInfo);
  r.FoundOnPortCount = 0;
  r.NumTargetMappings = targets;
  r.TargetBindType = entry.TargetBindType;
  r.ProxyAddress = entry.ProxyAddress;
  r.ProxyOnly = entry.ProxyOnly;
  r.LinkStatus = entry.LinkStatus;
  std::memcpy(r.SerialNumber, entry.m_AdapterInfo.SerialNumber, sizeof r.SerialNumber);
  r.PortNumber = PortNumberOf(entry);
  r.NumVPorts = vports;
  r.SpecialFeatures = entry.SpecialFeatures;
  if (entry.ProxyIpInfoValid) {
    r.ProxyIpInfoValid = 1;
    r.ProxyIpInfoB = entry.ProxyIpInfoB;
  }
  r.NumVFuncs = vfs;
}

// One entry of the main list as a snapshot holds it (the caller holds the
// list's lock).
SnapPort CopyPort(const CHbaEntry& entry) {
  SnapPort p;
  p.key = entry.Key();
  p.targets = entry.TargetData();
  entry.ForEachVPort([&](const CVPortEntry& v) { p.vports.push_back(SnapVPort{v.Wwpn(), v.Wwnn(), v.TargetData()}); });
  p.vfs = entry.CopyVfs();
  FillV3(entry, static_cast<uint32_t>(p.targets.size()), static_cast<uint32_t>(p.vports.size()),
         static_cast<uint32_t>(p.vfs.size()), p.record);
  return p;
}

// A copy of the main list (null without one); with secure management on,
// this host's Fibre Channel and FCoE ports are listed as managed through
// the local agent.
std::unique_ptr<Snapshot> BuildSnapshot() {
  uint32_t secure = 0;
  if (Rm().GetSecureMgmtConfig(&secure) != kStatusOk) secure = 0;
  RM_HostAddrV2 agent{};
  std::memcpy(agent.address, kLoopback, sizeof kLoopback);
  agent.port = Engine().AgentPort();
  agent.flags = 0;
  auto snapshot = std::make_unique<Snapshot>();
  const bool built = Engine().WithMainList([&](CHostroster& main) {
    ListLock g(main);
    snapshot->reserve(main.GetCount());
    main.ForEach([&](const CHbaEntry& entry) {
      SnapPort& p = snapshot->emplace_back(CopyPort(entry));
      if (secure != 0 && entry.localPort == 1 && (entry.SpecialFeatures & (kFlagIscsi | kFlagNic)) == 0) {
        p.record.ProxyIpInfoValid = 1;
        p.record.ProxyIpInfoB = agent;
        p.record.ProxyOnly = 1;
      }
    });
  });
  return built ? std::move(snapshot) : nullptr;
}

const SnapPort* FindPort(const Snapshot& snapshot, const HBA_WWN& wwn) {
  const uint64_t key = WwnKey(wwn);
  auto it = std::lower_bound(snapshot.begin(), snapshot.end(), key, [](const SnapPort& p, uint64_t k) { return p.key < k; });
  return it != snapshot.end() && it->key == key ? &*it : nullptr;
}

// The port of a per-port query, handed to 'fn' with whether there is a
// picture at all: while the calling thread's walk is open, the port it is
// on when it has that WWN (so the walk's answers stay consistent); outside
// a walk, the port of the current picture, copied from the main list under
// its lock. No snapshot is kept for a query: one kept outside a walk was
// never renewed, so a thread that asked before the first picture got "port
// not found" for as long as it lived.
template <class Fn>
auto WithQueryPort(const HBA_WWN& wwn, Fn&& fn) {
  {
    SnapshotState& s = Snap();
    std::lock_guard<std::mutex> g(s.mu);
    const Walk& walk = OwnWalk(s);
    if (walk.hba) {
      const SnapPort& current = (*walk.hba)[walk.position];
      return fn(current.key == WwnKey(wwn) ? &current : nullptr, true);
    }
  }
  std::optional<SnapPort> port;
  const bool picture = Engine().WithMainList([&](CHostroster& main) {
    ListLock g(main);
    if (const CHbaEntry* entry = main.FindEntry(wwn)) port = CopyPort(*entry);
  });
  return fn(port ? &*port : nullptr, picture);
}

uint16_t SubAdapterNumber(const char* text) {
  bool letters = false;
  for (const char* p = text; *p != '\0'; ++p)
    if (std::isalpha(static_cast<unsigned char>(*p))) letters = true;
  return static_cast<uint16_t>(std::strtoul(text, nullptr, letters ? 16 : 10));
}

// A per-port query with a count, under the snapshot lock: without a
// snapshot the count becomes 0, without the port it stays; both answer 0.
template <class Fn>
uint32_t WithCountedPort(const HBA_WWN& wwn, uint32_t* count, Fn&& fn) {
  if (count == nullptr) return 0;
  return WithQueryPort(wwn, [&](const SnapPort* port, bool picture) -> uint32_t {
    if (!picture) *count = 0;
    return port == nullptr ? 0 : fn(*port);
  });
}

template <class Record>
void WriteVersion(const hba_discovery_info_V3& full, Record* record) {
  std::memcpy(record, &full, sizeof(Record));
}

// Copies the first min(*count, n) targets; the result is the number that
// did not fit.
uint32_t CopyTargets(const std::vector<RM_NodeInfoEntry>& from, RM_NodeInfoEntry* out, uint32_t* count) {
  const uint32_t room = out == nullptr ? 0 : *count;
  const auto n = static_cast<uint32_t>(from.size());
  const uint32_t copied = std::min(room, n);
  if (copied > 0) std::memcpy(out, from.data(), size_t{copied} * sizeof(RM_NodeInfoEntry));
  *count = copied;
  return n - copied;
}

}  // namespace

discovery_port_number PortNumberOf(const CHbaEntry& entry) {
  discovery_port_number n{};
  const HBA_info2_V4& info = entry.m_AdapterInfo;
  char sub[sizeof info.SubAdapterId + 1] = {};
  std::memcpy(sub, info.SubAdapterId, sizeof info.SubAdapterId);
  const bool function = (entry.SpecialFeatures & (kFlagIscsi | kFlagNic | kFlagFcoe)) != 0;
  if (!function && sub[0] == '\0') {
    std::memcpy(n.Text, info.PortNumber, sizeof n.Text);
    return n;
  }
  if (function || sub[0] == '\0') {
    n.Numbers[0] = static_cast<uint16_t>(info.CnaPortNumber);
  } else {
    const char first = info.PortNumber[0];
    n.Numbers[0] = std::isdigit(static_cast<unsigned char>(first)) ? static_cast<uint16_t>(first - '0') : 0;
  }
  n.Numbers[1] = static_cast<uint16_t>(info.PciFuncNumber);
  n.Numbers[2] = static_cast<uint16_t>(info.PciBusNumber);
  n.Numbers[3] = sub[0] == '\0' ? 0xFFFF : SubAdapterNumber(sub);
  return n;
}

void WriteRecord(const CHbaEntry& entry, hba_discovery_info_V3* record) {
  FillV3(entry, entry.TargetCount(), entry.VPortCount(), entry.VfCount(), *record);
}
void WriteRecord(const CHbaEntry& entry, hba_discovery_info_V2* record) {
  hba_discovery_info_V3 full;
  WriteRecord(entry, &full);
  WriteVersion(full, record);
}
void WriteRecord(const CHbaEntry& entry, hba_discovery_info* record) {
  hba_discovery_info_V3 full;
  WriteRecord(entry, &full);
  WriteVersion(full, record);
}

template <class Record>
uint32_t GetFirstHba(Record* record) {
  std::unique_ptr<Snapshot> built = BuildSnapshot();
  SnapshotState& s = Snap();
  std::lock_guard<std::mutex> g(s.mu);
  // A walk of this thread left open: the new one takes its place.
  Walk& walk = OwnWalk(s);
  walk = Walk{};
  if (!built || built->empty()) return 0;
  if (record != nullptr) WriteVersion(built->front().record, record);
  walk.hba = std::move(built);
  return static_cast<uint32_t>(walk.hba->size());
}

template <class Record>
uint32_t GetNextHba(Record* record) {
  SnapshotState& s = Snap();
  std::lock_guard<std::mutex> g(s.mu);
  auto it = s.walks.find(plat::currentThreadId());
  if (it == s.walks.end() || !it->second.hba) return 0;
  Walk& walk = it->second;
  if (walk.position + 1 < walk.hba->size()) {
    ++walk.position;
    if (record != nullptr) WriteVersion((*walk.hba)[walk.position].record, record);
    return 1;
  }
  walk = Walk{};
  return 0;
}

template uint32_t GetFirstHba<hba_discovery_info>(hba_discovery_info*);
template uint32_t GetFirstHba<hba_discovery_info_V2>(hba_discovery_info_V2*);
template uint32_t GetFirstHba<hba_discovery_info_V3>(hba_discovery_info_V3*);
template uint32_t GetNextHba<hba_discovery_info>(hba_discovery_info*);
template uint32_t GetNextHba<hba_discovery_info_V2>(hba_discovery_info_V2*);
template uint32_t GetNextHba<hba_discovery_info_V3>(hba_discovery_info_V3*);

uint32_t GetFirstSystem(system_discovery_info* record) {
  SnapshotState& s = Snap();
  std::unique_ptr<CSystemList> systems;
  Engine().WithMainList([&](CHostroster& main) {
    ListLock g(main);
    systems = std::make_unique<CSystemList>();
  });
  // Nothing groups ports into systems: the snapshot has no first system.
  std::lock_guard<std::mutex> g(s.mu);
  s.systems.reset();
  return 0;
}

uint32_t GetNextSystem(system_discovery_info* record) {
  SnapshotState& s = Snap();
  std::lock_guard<std::mutex> g(s.mu);
  s.systems.reset();
  return 0;
}

uint32_t GetTargetMappings(const HBA_WWN& wwn, RM_NodeInfoEntry* targets, uint32_t* count) {
  return WithCountedPort(wwn, count, [&](const SnapPort& port) { return CopyTargets(port.targets, targets, count); });
}

uint32_t GetVPorts(const HBA_WWN& wwn, discovery_vport_info* vports, uint32_t* count) {
  return WithCountedPort(wwn, count, [&](const SnapPort& port) {
    const uint32_t room = vports == nullptr ? 0 : *count;
    const auto total = static_cast<uint32_t>(port.vports.size());
    const uint32_t written = std::min(room, total);
    for (uint32_t i = 0; i < written; ++i) {
      const SnapVPort& v = port.vports[i];
      vports[i] = discovery_vport_info{v.wwpn, v.wwnn, static_cast<uint32_t>(v.targets.size())};
    }
    *count = written;
    return total - written;
  });
}

uint32_t GetVPortTargets(const HBA_WWN& wwn, const HBA_WWN& vportWwn, RM_NodeInfoEntry* targets, uint32_t* count) {
  return WithCountedPort(wwn, count, [&](const SnapPort& port) -> uint32_t {
    const uint32_t room = *count;
    *count = 0;
    for (const SnapVPort& v : port.vports) {
      if (!SameWwn(v.wwpn, vportWwn)) continue;
      uint32_t n = room;
      const uint32_t notFitted = CopyTargets(v.targets, targets, &n);
      *count = n;
      return notFitted;
    }
    return 0;
  });
}

uint32_t GetVirtualFunctionAddrs(const HBA_WWN& wwn, discovery_vf_addrs* list) {
  constexpr uint32_t kNoPort = 2;
  if (list == nullptr) return kNoPort;
  return WithQueryPort(wwn, [&](const SnapPort* port, bool) -> uint32_t {
    if (port == nullptr) return kNoPort;
    const auto n = static_cast<uint32_t>(port->vfs.size());
    if (list->Count < n) {
      list->Count = n;
      return 1;
    }
    // From byte 4 on, 8 bytes each: written byte-wise, they are not aligned.
    auto* bytes = reinterpret_cast<uint8_t*>(list);
    for (uint32_t i = 0; i < n; ++i) std::memcpy(bytes + 4 + size_t{i} * 8, port->vfs[i].wwn, 8);
    list->Count = n;
    return 0;
  });
}

uint32_t GetiSCSINames(const HBA_WWN& wwn, discovery_iscsi_names* names) {
  if (names == nullptr) return 0;
  std::memset(names, 0, sizeof *names);
  uint32_t found = 0;
  Engine().WithMainList([&](CHostroster& main) {
    ListLock g(main);
    const CHbaEntry* port = main.FindEntry(wwn);
    if (port == nullptr || !port->IsIscsi()) return;
    const CDiscISCSINames& n = port->m_iSCSINames;
    auto put = [](char* field, const std::optional<std::string>& text) {
      if (text) std::memcpy(field, text->c_str(), std::min<size_t>(text->size(), 255));
    };
    put(names->InitiatorName, n.Initiator());
    put(names->DefaultiSCSIName, n.DefaultName());
    put(names->Alias, n.Alias());
    found = 1;
  });
  return found;
}

void DeleteSnapshots() {
  SnapshotState& s = Snap();
  std::lock_guard<std::mutex> g(s.mu);
  s.walks.clear();
  s.systems.reset();
}

}  // namespace scan
