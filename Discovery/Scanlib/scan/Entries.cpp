#include "scan/Entries.h"

#include <algorithm>
#include <cstring>

#include "plat/text.h"

namespace scan {

namespace {

// Never destroyed: engine threads may still hold one while the process ends.
core::CKvtThreadLock& NewLock() { return *new core::CKvtThreadLock; }

size_t TextLength(const char* text, size_t room) { return strnlen(text, room); }

bool SameText(const char* a, const char* b, size_t room) {
  const size_t n = TextLength(a, room);
  return n == TextLength(b, room) && std::memcmp(a, b, n) == 0;
}

}  // namespace

uint64_t WwnKey(const HBA_WWN& wwn) {
  uint64_t key = 0;
  for (uint8_t b : wwn.wwn) key = key << 8 | b;
  return key;
}

HBA_WWN WwnOfKey(uint64_t key) {
  HBA_WWN wwn{};
  for (int i = 7; i >= 0; --i) {
    wwn.wwn[i] = static_cast<uint8_t>(key);
    key >>= 8;
  }
  return wwn;
}

bool SameWwn(const HBA_WWN& a, const HBA_WWN& b) { return std::memcmp(a.wwn, b.wwn, 8) == 0; }

bool IsZeroWwn(const HBA_WWN& wwn) { return WwnKey(wwn) == 0; }

std::string WwnText(const HBA_WWN& wwn) {
  const uint8_t* w = wwn.wwn;
  return plat::format("%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

const char* PortKindText(uint32_t flags) {
  if (flags & kFlagIscsi) return "iSCSI";
  if (flags & kFlagFcoe) return "FCoE";
  if (flags & kFlagRoce) return "NIC+RoCE";
  if (flags & kFlagNic) return "NIC";
  return "FC";
}

core::CKvtThreadLock& PortTargetLock() {
  static core::CKvtThreadLock& lock = NewLock();
  return lock;
}
core::CKvtThreadLock& VPortLock() {
  static core::CKvtThreadLock& lock = NewLock();
  return lock;
}
core::CKvtThreadLock& VPortTargetLock() {
  static core::CKvtThreadLock& lock = NewLock();
  return lock;
}
core::CKvtThreadLock& VfLock() {
  static core::CKvtThreadLock& lock = NewLock();
  return lock;
}

// ---------------------------------------------------------------- targets

CTargetEntry CTargetEntry::Fc(const RM_NodeInfoEntry& node) {
  CTargetEntry t;
  t.data = node;
  return t;
}

CTargetEntry CTargetEntry::Iscsi(const void* record) {
  CTargetEntry t;
  std::memcpy(&t.data, record, kIscsiTargetBytes);
  t.iscsi = 1;
  return t;
}

CTargetEntry CTargetEntry::InForm(bool iscsiForm) const {
  if (iscsiForm) return Iscsi(&data);
  CTargetEntry t;
  t.data = data;
  return t;
}

std::string_view CTargetEntry::Name() const {
  const auto* text = reinterpret_cast<const char*>(&data);
  return std::string_view(text, strnlen(text, 256));
}

uint32_t CTargetEntry::IscsiState() const {
  uint32_t state = 0;
  std::memcpy(&state, reinterpret_cast<const uint8_t*>(&data) + kIscsiStateAt, 4);
  return state;
}

bool CTargetEntry::Equals(const CTargetEntry& other) const {
  if (iscsi != other.iscsi) return false;
  if (iscsi) {
    const auto* a = reinterpret_cast<const char*>(&data) + 256;
    const auto* b = reinterpret_cast<const char*>(&other.data) + 256;
    constexpr uint32_t kBits = kIscsiHasSessions | kIscsiConnected;
    return SameText(a, b, 256) && (IscsiState() & kBits) == (other.IscsiState() & kBits);
  }
  const RM_NodeInfoEntry& a = data;
  const RM_NodeInfoEntry& b = other.data;
  return a.Type == b.Type && a.NodeState == b.NodeState && SameWwn(a.FcpId.PortWWN, b.FcpId.PortWWN) &&
         SameWwn(a.FcpId.NodeWWN, b.FcpId.NodeWWN) && a.FcpId.FcpLun == b.FcpId.FcpLun &&
         SameText(a.ScsiId.cOSDeviceName, b.ScsiId.cOSDeviceName, 256) &&
         a.ScsiId.nSCSIBusNumber == b.ScsiId.nSCSIBusNumber && a.ScsiId.nSCSITargetNumber == b.ScsiId.nSCSITargetNumber &&
         a.ScsiId.nSCSIOSLun == b.ScsiId.nSCSIOSLun;
}

bool TargetOrder::operator()(const CTargetEntry& a, const CTargetEntry& b) const {
  // Every iSCSI target sorts before every FC target.
  if (a.iscsi != b.iscsi) return a.iscsi > b.iscsi;
  if (a.iscsi) return a.Name() < b.Name();
  return a.PortKey() < b.PortKey();
}

bool CTargetList::Equals(const CTargetList& other) const {
  if (set_.size() != other.set_.size()) return false;
  // Both sets hold one target a key in one order: equal sets pair up in turn.
  const TargetOrder less;
  for (auto a = set_.begin(), b = other.set_.begin(); a != set_.end(); ++a, ++b) {
    if (less(*a, *b) || less(*b, *a) || !a->Equals(*b)) return false;
  }
  return true;
}

uint32_t CTargetList::CopyOut(RM_NodeInfoEntry* out, uint32_t* count) const {
  const uint32_t room = out == nullptr ? 0 : *count;
  uint32_t copied = 0;
  for (auto it = set_.begin(); it != set_.end() && copied < room; ++it) out[copied++] = it->data;
  *count = copied;
  return Count() - copied;
}

// ---------------------------------------------------------- virtual ports

CVPortEntry::CVPortEntry(const uint8_t* record) { std::memcpy(record_, record, kVPortRecordBytes); }

CVPortEntry::CVPortEntry(const CVPortEntry& other) {
  std::memcpy(record_, other.record_, kVPortRecordBytes);
  for (const CTargetEntry& t : other.targets_.Items()) {
    std::lock_guard<core::CKvtThreadLock> g(VPortTargetLock());
    targets_.Add(t);
  }
}

HBA_WWN CVPortEntry::Wwpn() const {
  HBA_WWN w;
  std::memcpy(w.wwn, record_, 8);
  return w;
}

HBA_WWN CVPortEntry::Wwnn() const {
  HBA_WWN w;
  std::memcpy(w.wwn, record_ + 8, 8);
  return w;
}

uint64_t CVPortEntry::Key() const { return WwnKey(Wwpn()); }

bool CVPortEntry::AddTarget(const RM_NodeInfoEntry& node) {
  std::lock_guard<core::CKvtThreadLock> g(VPortTargetLock());
  return targets_.Add(CTargetEntry::Fc(node));
}

uint32_t CVPortEntry::GetTargets(RM_NodeInfoEntry* out, uint32_t* count) const {
  std::lock_guard<core::CKvtThreadLock> g(VPortTargetLock());
  return targets_.CopyOut(out, count);
}

std::vector<RM_NodeInfoEntry> CVPortEntry::TargetData() const {
  std::lock_guard<core::CKvtThreadLock> g(VPortTargetLock());
  std::vector<RM_NodeInfoEntry> out;
  out.reserve(targets_.Count());
  for (const CTargetEntry& t : targets_.Items()) out.push_back(t.data);
  return out;
}

uint32_t CVPortEntry::TargetCount() const {
  std::lock_guard<core::CKvtThreadLock> g(VPortTargetLock());
  return targets_.Count();
}

bool CVPortEntry::EqualsLocked(const CVPortEntry& other) const {
  return std::memcmp(record_, other.record_, kVPortRecordBytes) == 0 && targets_.Equals(other.targets_);
}

// -------------------------------------------------------------- iSCSI names

void CDiscISCSINames::Set(const char* initiator, const char* defaultName, const char* alias) {
  auto take = [](const char* text) -> std::optional<std::string> {
    if (text == nullptr) return std::nullopt;
    return std::string(text, strnlen(text, 255));
  };
  // Copies first: a text may be one of the names held now.
  auto i = take(initiator), d = take(defaultName), a = take(alias);
  initiator_ = std::move(i);
  default_ = std::move(d);
  alias_ = std::move(a);
}

// -------------------------------------------------------------------- entry

CHbaEntry::CHbaEntry(const HBA_WWN& wwn) { m_AdapterInfo.PortWWN = wwn; }

CHbaEntry::CHbaEntry(const HBA_info2_V4& info, int32_t local, const RM_HostAddr* proxy, int32_t proxyOnly,
                     const RM_HostAddrV2* ip)
    : localPort(local), m_AdapterInfo(info), SpecialFeatures(info.Flags), ProxyOnly(proxyOnly) {
  if (proxy != nullptr) ProxyAddress = *proxy;
  if (ip != nullptr) {
    ProxyIpInfoValid = 1;
    ProxyIpInfoB = *ip;
    if ((ip->flags & RM_HOSTADDRV2_IPV6) == 0) {
      ProxyAddress.kind = (ip->flags & RM_HOSTADDRV2_CIM) ? RM_HOSTADDR_KIND_CIM : RM_HOSTADDR_KIND_TCP;
      ProxyAddress.form = 0;
      ProxyAddress.port = ip->port;
      std::memcpy(ProxyAddress.address, ip->address, 4);
    }
  }
}

CHbaEntry::CHbaEntry(const CHbaEntry& other)
    : localPort(other.localPort),
      m_AttrKnown(other.m_AttrKnown),
      m_AdapterInfo(other.m_AdapterInfo),
      m_Generation(other.m_Generation),
      m_MergeMark(other.m_MergeMark),
      LinkStatus(other.LinkStatus),
      SpecialFeatures(other.SpecialFeatures),
      m_LastTargetCount(other.m_LastTargetCount),
      m_LiteRefreshes(other.m_LiteRefreshes),
      TargetBindType(other.TargetBindType),
      ProxyAddress(other.ProxyAddress),
      ProxyOnly(other.ProxyOnly),
      m_iSCSINames(other.m_iSCSINames),
      ProxyIpInfoValid(other.ProxyIpInfoValid),
      ProxyIpInfoB(other.ProxyIpInfoB) {
  {
    std::lock_guard<core::CKvtThreadLock> g(PortTargetLock());
    const bool iscsiForm = IsIscsi();
    for (const CTargetEntry& t : other.m_Targets.Items()) m_Targets.Add(t.iscsi == iscsiForm ? t : t.InForm(iscsiForm));
  }
  {
    std::lock_guard<core::CKvtThreadLock> g(VPortLock());
    for (const auto& [key, vport] : other.m_VPorts) m_VPorts.emplace(key, vport);
  }
  std::lock_guard<core::CKvtThreadLock> g(VfLock());
  m_VFs = other.m_VFs;
}

std::string CHbaEntry::HostName() const {
  return std::string(m_AdapterInfo.cName, strnlen(m_AdapterInfo.cName, sizeof m_AdapterInfo.cName - 1));
}

void CHbaEntry::AddFcTarget(const RM_NodeInfoEntry& node) {
  std::lock_guard<core::CKvtThreadLock> g(PortTargetLock());
  m_Targets.Add(CTargetEntry::Fc(node));
}

void CHbaEntry::AddIscsiTarget(const void* record) {
  std::lock_guard<core::CKvtThreadLock> g(PortTargetLock());
  m_Targets.Add(CTargetEntry::Iscsi(record));
}

uint32_t CHbaEntry::GetTargets(RM_NodeInfoEntry* out, uint32_t* count) const {
  std::lock_guard<core::CKvtThreadLock> g(PortTargetLock());
  return m_Targets.CopyOut(out, count);
}

std::vector<CTargetEntry> CHbaEntry::CopyTargets() const {
  std::lock_guard<core::CKvtThreadLock> g(PortTargetLock());
  return std::vector<CTargetEntry>(m_Targets.Items().begin(), m_Targets.Items().end());
}

std::vector<RM_NodeInfoEntry> CHbaEntry::TargetData() const {
  std::lock_guard<core::CKvtThreadLock> g(PortTargetLock());
  std::vector<RM_NodeInfoEntry> out;
  out.reserve(m_Targets.Count());
  for (const CTargetEntry& t : m_Targets.Items()) out.push_back(t.data);
  return out;
}

void CHbaEntry::ClearTargets() {
  std::lock_guard<core::CKvtThreadLock> g(PortTargetLock());
  m_Targets.Clear();
}

uint32_t CHbaEntry::TargetCount() const {
  std::lock_guard<core::CKvtThreadLock> g(PortTargetLock());
  return m_Targets.Count();
}

void CHbaEntry::AddVPort(const CVPortEntry& vport) {
  std::lock_guard<core::CKvtThreadLock> g(VPortLock());
  m_VPorts.emplace(vport.Key(), vport);
}

void CHbaEntry::ClearVPorts() {
  std::lock_guard<core::CKvtThreadLock> g(VPortLock());
  m_VPorts.clear();
}

uint32_t CHbaEntry::VPortCount() const {
  std::lock_guard<core::CKvtThreadLock> g(VPortLock());
  return static_cast<uint32_t>(m_VPorts.size());
}

void CHbaEntry::AddVf(const HBA_WWN& address) {
  std::lock_guard<core::CKvtThreadLock> g(VfLock());
  m_VFs.insert(WwnKey(address));
}

void CHbaEntry::ClearVfs() {
  std::lock_guard<core::CKvtThreadLock> g(VfLock());
  m_VFs.clear();
}

uint32_t CHbaEntry::VfCount() const {
  std::lock_guard<core::CKvtThreadLock> g(VfLock());
  return static_cast<uint32_t>(m_VFs.size());
}

std::vector<HBA_WWN> CHbaEntry::CopyVfs() const {
  std::lock_guard<core::CKvtThreadLock> g(VfLock());
  std::vector<HBA_WWN> out;
  out.reserve(m_VFs.size());
  for (uint64_t key : m_VFs) out.push_back(WwnOfKey(key));
  return out;
}

void CHbaEntry::TakeGatheredFrom(const CHbaEntry& source) {
  if (&source == this) return;
  {
    std::lock_guard<core::CKvtThreadLock> g(PortTargetLock());
    m_Targets = source.m_Targets;
  }
  {
    std::lock_guard<core::CKvtThreadLock> g(VPortLock());
    m_VPorts.clear();
    for (const auto& [key, vport] : source.m_VPorts) m_VPorts.emplace(key, vport);
  }
  {
    std::lock_guard<core::CKvtThreadLock> g(VfLock());
    m_VFs = source.m_VFs;
  }
  TargetBindType = source.TargetBindType;
}

uint32_t CHbaEntry::TakeLiteRefresh() {
  const uint32_t now = m_LiteRefreshes;
  if (m_LiteRefreshes != 0) --m_LiteRefreshes;
  return now;
}

int CHbaEntry::UpdateFrom(const CHbaEntry& newer) {
  if (&newer == this) return 0;
  int changed = 0;
  if (newer.LinkStatus != LinkStatus) {
    LinkStatus = newer.LinkStatus;
    changed = 1;
    // Above its operating temperature the adapter keeps the rest of its
    // old picture.
    if (LinkStatus == kLinkOverTemperature) return 1;
  }
  if (std::memcmp(&m_AdapterInfo, &newer.m_AdapterInfo, sizeof m_AdapterInfo) != 0) {
    m_AdapterInfo = newer.m_AdapterInfo;
    changed = 1;
  }
  static constexpr RM_HostAddr kNoProxy{};
  if (std::memcmp(&newer.ProxyAddress, &kNoProxy, sizeof kNoProxy) != 0 &&
      std::memcmp(reinterpret_cast<const uint8_t*>(&newer.ProxyAddress) + 1,
                  reinterpret_cast<const uint8_t*>(&ProxyAddress) + 1, sizeof ProxyAddress - 1) != 0) {
    ProxyAddress = newer.ProxyAddress;
    changed = 1;
  }
  if (newer.ProxyIpInfoValid != ProxyIpInfoValid) {
    ProxyIpInfoValid = newer.ProxyIpInfoValid;
    changed = 1;
  }
  if (newer.ProxyIpInfoValid && std::memcmp(&newer.ProxyIpInfoB, &ProxyIpInfoB, sizeof ProxyIpInfoB) != 0) {
    ProxyIpInfoB = newer.ProxyIpInfoB;
    changed = 1;
  }
  if (ProxyOnly == 1 && newer.ProxyOnly == 0) {
    ProxyOnly = 0;
    changed = 1;
  }
  if (IsIscsi()) {
    const CDiscISCSINames& n = newer.m_iSCSINames;
    const CDiscISCSINames& mine = m_iSCSINames;
    if (n.Initiator() && n.Alias() &&
        (!mine.Initiator() || !mine.Alias() || *mine.Initiator() != *n.Initiator() || *mine.Alias() != *n.Alias())) {
      const std::optional<std::string> keepDefault = mine.DefaultName();
      m_iSCSINames.Set(n.Initiator()->c_str(), keepDefault ? keepDefault->c_str() : nullptr, n.Alias()->c_str());
      changed = 1;
    }
  }
  {
    std::lock_guard<core::CKvtThreadLock> g(PortTargetLock());
    if (!m_Targets.Equals(newer.m_Targets)) {
      m_Targets.Clear();
      const bool iscsiForm = IsIscsi();
      for (const CTargetEntry& t : newer.m_Targets.Items()) m_Targets.Add(t.InForm(iscsiForm));
      changed = 1;
    }
  }
  {
    std::lock_guard<core::CKvtThreadLock> g(VPortLock());
    std::lock_guard<core::CKvtThreadLock> t(VPortTargetLock());
    bool equal = m_VPorts.size() == newer.m_VPorts.size();
    auto b = newer.m_VPorts.begin();
    for (auto a = m_VPorts.cbegin(); equal && a != m_VPorts.cend(); ++a, ++b)
      equal = a->first == b->first && a->second.EqualsLocked(b->second);
    if (!equal) {
      m_VPorts.clear();
      for (const auto& [key, vport] : newer.m_VPorts) m_VPorts.emplace(key, vport);
      changed = 1;
    }
  }
  if (newer.LinkStatus != LinkStatus) {
    LinkStatus = newer.LinkStatus;
    changed = 1;
  }
  if (newer.TargetBindType != TargetBindType) {
    TargetBindType = newer.TargetBindType;
    changed = 1;
  }
  {
    std::lock_guard<core::CKvtThreadLock> g(VfLock());
    if (m_VFs != newer.m_VFs) {
      m_VFs = newer.m_VFs;
      changed = 1;
    }
  }
  return changed;
}

}  // namespace scan
