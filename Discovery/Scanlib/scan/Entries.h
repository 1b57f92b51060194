// One discovered port (CHbaEntry) with its targets, virtual ports, SR-IOV
// virtual functions and iSCSI initiator names.
//
// Contract: WWNs order byte by byte, first byte most significant. The lists
// of an entry have no lock of their own; four process-wide locks guard them,
// one per kind (targets of ports, virtual ports, targets of virtual ports,
// virtual functions), and every list operation of an entry takes its kind's
// lock (the virtual port lock before the virtual port target lock). Plain
// members are read and written by the holder of the entry's list lock.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Threads.h"
#include "mgmtcore/rm_api.h"

namespace scan {

// Adapter flags of the adapter information (RM_INFO_FLAG_*) the engine reads.
inline constexpr uint32_t kFlagConverged = RM_INFO_FLAG_CONVERGED;
inline constexpr uint32_t kFlagIscsi = RM_INFO_FLAG_ISCSI;
inline constexpr uint32_t kFlagNic = RM_INFO_FLAG_NIC;
inline constexpr uint32_t kFlagFcoe = RM_INFO_FLAG_FCOE;
inline constexpr uint32_t kFlagRoce = RM_INFO_FLAG_ROCE;
inline constexpr uint32_t kNFlagTargetMode = RM_INFO_NFLAG_TARGET_MODE;
inline constexpr uint32_t kNFlagLocal = RM_INFO_NFLAG_VALID;

// LinkStatus of an adapter above its operating temperature.
inline constexpr uint32_t kLinkOverTemperature = RM_LOCAL_PORT_STOPPED;
// LinkStatus until the port's state is known.
inline constexpr uint32_t kLinkUnknown = 2;
// TargetBindType until the port reports one.
inline constexpr uint32_t kBindTypeUnset = 0x1002;
// Lite cycles that may queue a new port for a target refresh.
inline constexpr uint32_t kLiteRefreshes = 3;

// Marks of a merge.
inline constexpr uint32_t kMarkNone = 0;
inline constexpr uint32_t kMarkMerged = 0xAB;
inline constexpr uint32_t kMarkNotSeen = 0xFF;

// The 516-byte record of one iSCSI target: its name, a second text and
// state bits (0x40 sessions, 0x80 connected).
inline constexpr size_t kIscsiTargetBytes = 516;
inline constexpr size_t kIscsiStateAt = 512;
inline constexpr uint32_t kIscsiHasSessions = 0x40;
inline constexpr uint32_t kIscsiConnected = 0x80;
// The virtual port record of the virtual port list.
inline constexpr size_t kVPortRecordBytes = 304;

uint64_t WwnKey(const HBA_WWN& wwn);
HBA_WWN WwnOfKey(uint64_t key);
bool SameWwn(const HBA_WWN& a, const HBA_WWN& b);
bool IsZeroWwn(const HBA_WWN& wwn);
std::string WwnText(const HBA_WWN& wwn);

// The port kind printed in log texts: "iSCSI", "FCoE", "NIC+RoCE", "NIC", "FC".
const char* PortKindText(uint32_t flags);

core::CKvtThreadLock& PortTargetLock();
core::CKvtThreadLock& VPortLock();
core::CKvtThreadLock& VPortTargetLock();
core::CKvtThreadLock& VfLock();

// One target mapping: a whole RM_NodeInfoEntry (FC form), or the 516-byte
// iSCSI record followed by zeros (iSCSI form).
struct CTargetEntry {
  RM_NodeInfoEntry data{};
  int32_t iscsi = 0;

  static CTargetEntry Fc(const RM_NodeInfoEntry& node);
  static CTargetEntry Iscsi(const void* record);
  // The same data area in the given form.
  CTargetEntry InForm(bool iscsiForm) const;

  uint64_t PortKey() const { return WwnKey(data.FcpId.PortWWN); }
  std::string_view Name() const;
  uint32_t IscsiState() const;
  bool Equals(const CTargetEntry& other) const;
};

struct TargetOrder {
  bool operator()(const CTargetEntry& a, const CTargetEntry& b) const;
};

// Targets in key order, one per key. No lock of its own.
class CTargetList {
 public:
  bool Add(const CTargetEntry& target) { return set_.insert(target).second; }
  void Clear() { set_.clear(); }
  uint32_t Count() const { return static_cast<uint32_t>(set_.size()); }
  bool Equals(const CTargetList& other) const;
  // Copies the first min(*count, n) data areas; *count becomes the number
  // copied; the result is the number that did not fit.
  uint32_t CopyOut(RM_NodeInfoEntry* out, uint32_t* count) const;
  const std::set<CTargetEntry, TargetOrder>& Items() const { return set_; }

 private:
  std::set<CTargetEntry, TargetOrder> set_;
};

// One virtual port: its record (WWPN at 0, WWNN at 8) and its targets.
class CVPortEntry {
 public:
  explicit CVPortEntry(const uint8_t* record);
  CVPortEntry(const CVPortEntry& other);
  CVPortEntry& operator=(const CVPortEntry&) = delete;
  virtual ~CVPortEntry() = default;

  HBA_WWN Wwpn() const;
  HBA_WWN Wwnn() const;
  uint64_t Key() const;
  const uint8_t* Record() const { return record_; }
  bool AddTarget(const RM_NodeInfoEntry& node);
  uint32_t GetTargets(RM_NodeInfoEntry* out, uint32_t* count) const;
  uint32_t TargetCount() const;
  std::vector<RM_NodeInfoEntry> TargetData() const;
  // Equal records and equal target lists (the caller holds the locks).
  bool EqualsLocked(const CVPortEntry& other) const;

 private:
  uint8_t record_[kVPortRecordBytes] = {};
  CTargetList targets_;
};

// The initiator names of an iSCSI function; each is absent or at most 255
// characters.
class CDiscISCSINames {
 public:
  void Set(const char* initiator, const char* defaultName, const char* alias);
  const std::optional<std::string>& Initiator() const { return initiator_; }
  const std::optional<std::string>& DefaultName() const { return default_; }
  const std::optional<std::string>& Alias() const { return alias_; }

 private:
  std::optional<std::string> initiator_, default_, alias_;
};

class CHbaEntry {
 public:
  // A search key: the adapter information is zero but for the WWN.
  explicit CHbaEntry(const HBA_WWN& wwn);
  // With an RM_HostAddrV2 the entry keeps it and, for an IPv4 host, fills
  // ProxyAddress from it (kind 0xFE for a CIM host, else 0xFF; the port; the
  // address).
  CHbaEntry(const HBA_info2_V4& info, int32_t local, const RM_HostAddr* proxy, int32_t proxyOnly,
            const RM_HostAddrV2* ip);
  // Copies every member and the lists, each under its kind's lock.
  CHbaEntry(const CHbaEntry& other);
  CHbaEntry& operator=(const CHbaEntry&) = delete;
  virtual ~CHbaEntry() = default;

  HBA_WWN Wwn() const { return m_AdapterInfo.PortWWN; }
  uint64_t Key() const { return WwnKey(m_AdapterInfo.PortWWN); }
  bool IsIscsi() const { return (SpecialFeatures & kFlagIscsi) != 0; }
  bool IsNic() const { return (SpecialFeatures & kFlagNic) != 0; }
  bool IsTargetMode() const { return (m_AdapterInfo.nFlags & kNFlagTargetMode) != 0; }
  // The host name of cName (at most 31 characters).
  std::string HostName() const;

  // Folds a newer entry into this one; 1 when anything changed.
  int UpdateFrom(const CHbaEntry& newer);

  void AddFcTarget(const RM_NodeInfoEntry& node);
  void AddIscsiTarget(const void* record);
  uint32_t GetTargets(RM_NodeInfoEntry* out, uint32_t* count) const;
  std::vector<CTargetEntry> CopyTargets() const;
  // The targets' data areas in list order.
  std::vector<RM_NodeInfoEntry> TargetData() const;
  void ClearTargets();
  uint32_t TargetCount() const;

  void AddVPort(const CVPortEntry& vport);
  void ClearVPorts();
  uint32_t VPortCount() const;
  // Calls 'fn' for each virtual port in WWPN order, under the virtual port lock.
  template <class Fn>
  void ForEachVPort(Fn&& fn) const {
    std::lock_guard<core::CKvtThreadLock> g(VPortLock());
    for (const auto& [key, vport] : m_VPorts) fn(vport);
  }

  void AddVf(const HBA_WWN& address);
  void ClearVfs();
  uint32_t VfCount() const;
  std::vector<HBA_WWN> CopyVfs() const;

  // The gathered parts of 'source' (targets, virtual ports, virtual
  // functions, TargetBindType) replace this entry's.
  void TakeGatheredFrom(const CHbaEntry& source);

  // The current m_LiteRefreshes, one fewer afterwards unless it was 0.
  uint32_t TakeLiteRefresh();

  int32_t localPort = 0;
  int32_t m_AttrKnown = 0;
  HBA_info2_V4 m_AdapterInfo{};
  uint32_t m_Generation = 0;
  uint32_t m_MergeMark = kMarkNone;
  uint32_t LinkStatus = kLinkUnknown;
  uint32_t SpecialFeatures = 0;
  uint32_t m_LastTargetCount = 0;
  uint32_t m_LiteRefreshes = kLiteRefreshes;
  uint32_t TargetBindType = kBindTypeUnset;
  RM_HostAddr ProxyAddress{};
  int32_t ProxyOnly = 0;
  CDiscISCSINames m_iSCSINames;
  int32_t ProxyIpInfoValid = 0;
  RM_HostAddrV2 ProxyIpInfoB{};

 private:
  CTargetList m_Targets;
  std::map<uint64_t, CVPortEntry> m_VPorts;
  std::set<uint64_t> m_VFs;
};

}  // namespace scan
