#include "scan/Snapshot.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "plat/handles.h"
#include "scan/Engine.h"
#include "scan/RmCalls.h"
#include "scan/Status.h"

namespace scan {

namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};

struct SnapshotState {
  core::CKvtThreadLock lock;
  std::unique_ptr<CHostroster> hba;
  // The walk: open from a first call that returned a count to the next
  // call that returns 0, on one thread, which holds one level of the lock.
  bool walkOpen = false;
  uint32_t walker = 0;
  std::unique_ptr<CSystemList> systems;
};

// Never destroyed: a walk may be open while the process ends.
SnapshotState& Snap() {
  static SnapshotState* state = new SnapshotState;
  return *state;
}

// A deep copy of the main list (null without one); with secure management
// on, this host's Fibre Channel and FCoE ports are listed as managed
// through the local agent.
std::unique_ptr<CHostroster> BuildSnapshot() {
  CHostroster* main = Engine().MainList();
  if (main == nullptr) return nullptr;
  uint32_t secure = 0;
  if (Rm().GetSecureMgmtConfig(&secure) != kStatusOk) secure = 0;
  RM_HostAddrV2 agent{};
  std::memcpy(agent.address, kLoopback, sizeof kLoopback);
  agent.port = Engine().AgentPort();
  agent.flags = 0;
  auto snapshot = std::make_unique<CHostroster>();
  ListLock g(*main);
  main->ForEach([&](const CHbaEntry& entry) {
    if (secure == 0 || entry.localPort != 1 || (entry.SpecialFeatures & (kFlagIscsi | kFlagNic)) != 0) {
      snapshot->AddEntry(entry);
      return;
    }
    CHbaEntry copy(entry);
    copy.ProxyIpInfoValid = 1;
    copy.ProxyIpInfoB = agent;
    copy.ProxyOnly = 1;
    snapshot->AddEntry(copy);
  });
  snapshot->SetChanged(0);
  return snapshot;
}

// The port of a per-port query: the entry the walk is on when it has that
// WWN, else (no walk positioned) the snapshot's entry with it. The caller
// holds the snapshot lock; 'hasSnapshot' tells whether one could be built.
CHbaEntry* QueryPort(const HBA_WWN& wwn, bool* hasSnapshot) {
  SnapshotState& s = Snap();
  if (!s.hba) {
    s.hba = BuildSnapshot();
    s.walkOpen = false;
  }
  *hasSnapshot = s.hba != nullptr;
  if (!s.hba) return nullptr;
  if (s.walkOpen) {
    CHbaEntry* current = s.hba->Current();
    return current != nullptr && SameWwn(current->Wwn(), wwn) ? current : nullptr;
  }
  return s.hba->FindEntry(wwn);
}

uint16_t SubAdapterNumber(const char* text) {
  bool letters = false;
  for (const char* p = text; *p != '\0'; ++p)
    if (std::isalpha(static_cast<unsigned char>(*p))) letters = true;
  return static_cast<uint16_t>(std::strtoul(text, nullptr, letters ? 16 : 10));
}

void FillV3(const CHbaEntry& entry, hba_discovery_info_V3& r) {
  std::memset(&r, 0, sizeof r);
  r.localPort = entry.localPort;
  std::memcpy(&r.HbaInfo, &entry.m_AdapterInfo, sizeof r.HbaInfo);
  r.FoundOnPortCount = 0;
  r.NumTargetMappings = entry.TargetCount();
  r.TargetBindType = entry.TargetBindType;
  r.ProxyAddress = entry.ProxyAddress;
  r.ProxyOnly = entry.ProxyOnly;
  r.LinkStatus = entry.LinkStatus;
  std::memcpy(r.SerialNumber, entry.m_AdapterInfo.SerialNumber, sizeof r.SerialNumber);
  r.PortNumber = PortNumberOf(entry);
  r.NumVPorts = entry.VPortCount();
  r.SpecialFeatures = entry.SpecialFeatures;
  if (entry.ProxyIpInfoValid) {
    r.ProxyIpInfoValid = 1;
    r.ProxyIpInfoB = entry.ProxyIpInfoB;
  }
  r.NumVFuncs = entry.VfCount();
}

template <class Record>
void WriteVersion(const CHbaEntry& entry, Record* record) {
  hba_discovery_info_V3 full;
  FillV3(entry, full);
  std::memcpy(record, &full, sizeof(Record));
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

void WriteRecord(const CHbaEntry& entry, hba_discovery_info* record) { WriteVersion(entry, record); }
void WriteRecord(const CHbaEntry& entry, hba_discovery_info_V2* record) { WriteVersion(entry, record); }
void WriteRecord(const CHbaEntry& entry, hba_discovery_info_V3* record) { WriteVersion(entry, record); }

template <class Record>
uint32_t GetFirstHba(Record* record) {
  SnapshotState& s = Snap();
  s.lock.Lock();
  const uint32_t self = plat::currentThreadId();
  // A walk of this thread left open: the new one takes its place.
  if (s.walkOpen && s.walker == self) s.lock.Unlock();
  s.walkOpen = false;
  s.walker = 0;
  s.hba = BuildSnapshot();
  uint32_t count = 0;
  if (s.hba) {
    if (CHbaEntry* first = s.hba->GetFirst()) {
      if (record != nullptr) WriteRecord(*first, record);
      count = s.hba->GetCount();
    } else {
      s.hba.reset();
    }
  }
  if (count == 0) {
    s.lock.Unlock();
    return 0;
  }
  s.walkOpen = true;
  s.walker = self;
  return count;
}

template <class Record>
uint32_t GetNextHba(Record* record) {
  SnapshotState& s = Snap();
  std::lock_guard<core::CKvtThreadLock> g(s.lock);
  if (!s.hba || !s.walkOpen || s.walker != plat::currentThreadId()) return 0;
  if (CHbaEntry* next = s.hba->GetNext()) {
    if (record != nullptr) WriteRecord(*next, record);
    return 1;
  }
  s.hba.reset();
  s.walkOpen = false;
  s.walker = 0;
  s.lock.Unlock();  // the walk's own level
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
  s.systems.reset();
  if (CHostroster* main = Engine().MainList()) {
    ListLock g(*main);
    s.systems = std::make_unique<CSystemList>();
  }
  // Nothing groups ports into systems: the snapshot has no first system.
  s.systems.reset();
  return 0;
}

uint32_t GetNextSystem(system_discovery_info* record) {
  Snap().systems.reset();
  return 0;
}

uint32_t GetTargetMappings(const HBA_WWN& wwn, RM_NodeInfoEntry* targets, uint32_t* count) {
  if (count == nullptr) return 0;
  SnapshotState& s = Snap();
  std::lock_guard<core::CKvtThreadLock> g(s.lock);
  bool hasSnapshot = false;
  const CHbaEntry* port = QueryPort(wwn, &hasSnapshot);
  if (!hasSnapshot) {
    *count = 0;
    return 0;
  }
  if (port == nullptr) return 0;
  return port->GetTargets(targets, count);
}

uint32_t GetVPorts(const HBA_WWN& wwn, discovery_vport_info* vports, uint32_t* count) {
  if (count == nullptr) return 0;
  SnapshotState& s = Snap();
  std::lock_guard<core::CKvtThreadLock> g(s.lock);
  bool hasSnapshot = false;
  const CHbaEntry* port = QueryPort(wwn, &hasSnapshot);
  if (!hasSnapshot) {
    *count = 0;
    return 0;
  }
  if (port == nullptr) return 0;
  const uint32_t room = vports == nullptr ? 0 : *count;
  uint32_t written = 0, total = 0;
  port->ForEachVPort([&](const CVPortEntry& vport) {
    ++total;
    if (written >= room) return;
    discovery_vport_info& out = vports[written++];
    out.vpWWPN = vport.Wwpn();
    out.vpWWNN = vport.Wwnn();
    out.NumTargetMappings = vport.TargetCount();
  });
  *count = written;
  return total - written;
}

uint32_t GetVPortTargets(const HBA_WWN& wwn, const HBA_WWN& vportWwn, RM_NodeInfoEntry* targets, uint32_t* count) {
  if (count == nullptr) return 0;
  SnapshotState& s = Snap();
  std::lock_guard<core::CKvtThreadLock> g(s.lock);
  bool hasSnapshot = false;
  const CHbaEntry* port = QueryPort(wwn, &hasSnapshot);
  if (!hasSnapshot) {
    *count = 0;
    return 0;
  }
  if (port == nullptr) return 0;
  const uint32_t room = *count;
  *count = 0;
  uint32_t notFitted = 0;
  port->ForEachVPort([&](const CVPortEntry& vport) {
    if (!SameWwn(vport.Wwpn(), vportWwn)) return;
    uint32_t n = room;
    notFitted = vport.GetTargets(targets, &n);
    *count = n;
  });
  return notFitted;
}

uint32_t GetVirtualFunctionAddrs(const HBA_WWN& wwn, discovery_vf_addrs* list) {
  constexpr uint32_t kNoPort = 2;
  if (list == nullptr) return kNoPort;
  SnapshotState& s = Snap();
  std::lock_guard<core::CKvtThreadLock> g(s.lock);
  bool hasSnapshot = false;
  const CHbaEntry* port = QueryPort(wwn, &hasSnapshot);
  if (port == nullptr) return kNoPort;
  const std::vector<HBA_WWN> vfs = port->CopyVfs();
  const auto n = static_cast<uint32_t>(vfs.size());
  if (list->Count < n) {
    list->Count = n;
    return 1;
  }
  // From byte 4 on, 8 bytes each: written byte-wise, they are not aligned.
  auto* bytes = reinterpret_cast<uint8_t*>(list);
  for (uint32_t i = 0; i < n; ++i) std::memcpy(bytes + 4 + size_t{i} * 8, vfs[i].wwn, 8);
  list->Count = n;
  return 0;
}

uint32_t GetiSCSINames(const HBA_WWN& wwn, discovery_iscsi_names* names) {
  if (names == nullptr) return 0;
  std::memset(names, 0, sizeof *names);
  CHostroster* main = Engine().MainList();
  if (main == nullptr) return 0;
  ListLock g(*main);
  const CHbaEntry* port = main->FindEntry(wwn);
  if (port == nullptr || !port->IsIscsi()) return 0;
  const CDiscISCSINames& n = port->m_iSCSINames;
  auto put = [](char* field, const std::optional<std::string>& text) {
    if (text) std::memcpy(field, text->c_str(), std::min<size_t>(text->size(), 255));
  };
  put(names->InitiatorName, n.Initiator());
  put(names->DefaultiSCSIName, n.DefaultName());
  put(names->Alias, n.Alias());
  return 1;
}

void DeleteSnapshots() {
  SnapshotState& s = Snap();
  s.lock.Lock();
  if (s.walkOpen && s.walker == plat::currentThreadId()) s.lock.Unlock();
  s.walkOpen = false;
  s.walker = 0;
  s.hba.reset();
  s.systems.reset();
  s.lock.Unlock();
}

}  // namespace scan
