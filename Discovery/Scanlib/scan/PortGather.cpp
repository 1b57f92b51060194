#include "scan/PortGather.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "adapterid/VendorIds.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "plat/text.h"
#include "scan/DiscoLog.h"
#include "scan/RmCalls.h"

namespace scan {

namespace {

constexpr uint32_t kAttributeListBytes = 4096;
constexpr uint32_t kPortAttributeBytes = 3000;
constexpr uint32_t kIscsiNamesBytes = 2316;  // the initiator's names and login options
constexpr uint32_t kIscsiDefaultsBytes = 64;
constexpr size_t kInitiatorNameAt = 0, kAliasAt = 256, kDefaultNameAt = 512;
constexpr uint32_t kIscsiFirstRoom = 128;
constexpr uint32_t kVfFirstRoom = 64;
constexpr uint32_t kVPortRecordListBytes = 24;  // one entry of the virtual port list
constexpr uint32_t kVPortTargetBytes = 304;     // one FCP mapping of a virtual port
constexpr int kAttempts = 5;
constexpr uint32_t kRetryMs = 100;
constexpr uint32_t kDriverTypeRetryMs = 500;

// The OEM customer whose two adapter models set flag 0x20.
constexpr uint32_t kOemSubVendor = adapterid::OemVendorIdB;
constexpr uint32_t kOemSubDevices[] = {0x3391, 0x3392};
constexpr uint32_t kTamselModels[] = {0xFE05, 0xFED5};

// Attribute ids.
enum : uint16_t {
  kHostName = 0x201,
  kManufacturer = 0x202,
  kSerial = 0x203,
  kModel = 0x204,
  kNodeWwn = 0x206,
  kModelId = 0x20F,
  kFabricName = 0x217,
  kHostNameWide = 0x218,
  kModelName = 0x219,
  kPortNumber = 0x229,
  kTargetMode = 0x22A,
  kBusNumber = 0x22B,
  kFunctionType = 0x22C,
  kSubDevice = 0x22D,
  kPhysicalPort = 0x22F,
  kFunctionNumber = 0x230,
  kSubVendor = 0x231,
  kConvergedNodeWwn = 0x23B,
  kAttr249 = 0x249,
  kSubAdapterId = 0x24A,
  kVirtualMachine = 0x24B,
  kPortState = 0x306,
  kPhysicalLinkState = 0x322,
};

// Driver types whose targets all count as ready.
bool DriverMakesReady(uint32_t type) { return (type >= 3 && type <= 8) || type == 13; }

// A mapping of a ready target: the ready bit (as CIM hosts give every
// target), or the library's mark of an FCP target the port sees.
constexpr uint32_t kNodeReady = 0x2;
bool NodeReady(uint32_t nodeState) { return (nodeState & (kNodeReady | RM_NODE_STATE_SCSI_TARGET)) != 0; }

core::CKvtThreadLock& NewLock() { return *new core::CKvtThreadLock; }
core::CKvtThreadLock& LocalTargetQueryLock() {
  static core::CKvtThreadLock& lock = NewLock();
  return lock;
}
core::CKvtThreadLock& LocalIscsiQueryLock() {
  static core::CKvtThreadLock& lock = NewLock();
  return lock;
}
core::CKvtThreadLock& LocalVPortQueryLock() {
  static core::CKvtThreadLock& lock = NewLock();
  return lock;
}

std::atomic<uint32_t> g_targetHint{16};

// Holds a lock only for a port of this host.
class LocalQuery {
 public:
  LocalQuery(core::CKvtThreadLock& lock, bool local) : lock_(local ? &lock : nullptr) {
    if (lock_ != nullptr) lock_->Lock();
  }
  ~LocalQuery() {
    if (lock_ != nullptr) lock_->Unlock();
  }
  LocalQuery(const LocalQuery&) = delete;
  LocalQuery& operator=(const LocalQuery&) = delete;

 private:
  core::CKvtThreadLock* lock_;
};

// One attribute list as the library answered it.
class AttrList {
 public:
  explicit AttrList(std::vector<uint8_t>& buffer) : list_(reinterpret_cast<RM_AttributeList*>(buffer.data())) {}

  const uint8_t* Find(uint16_t id, uint16_t* length) const {
    uint32_t status = 0;
    uint16_t n = 0;
    const auto* v = static_cast<const uint8_t*>(Rm().GetAttributeValue(list_, id, &n, &status));
    if (v == nullptr || status != 0) return nullptr;
    *length = n;
    return v;
  }
  bool Has(uint16_t id) const {
    uint16_t n = 0;
    return Find(id, &n) != nullptr;
  }
  bool U32(uint16_t id, uint32_t* value) const {
    uint16_t n = 0;
    const uint8_t* v = Find(id, &n);
    if (v == nullptr || n == 0) return false;
    uint8_t bytes[4] = {};
    std::memcpy(bytes, v, std::min<uint16_t>(n, 4));
    *value = plat::LoadU32(bytes, 0);
    return true;
  }
  // A text of at most room - 1 characters, terminated; 'nonEmpty' refuses "".
  bool Text(uint16_t id, char* field, size_t room, bool nonEmpty = false) const {
    uint16_t n = 0;
    const uint8_t* v = Find(id, &n);
    if (v == nullptr) return false;
    const size_t length = strnlen(reinterpret_cast<const char*>(v), n);
    if (nonEmpty && length == 0) return false;
    const size_t copied = std::min(length, room - 1);
    std::memcpy(field, v, copied);
    std::memset(field + copied, 0, room - copied);
    return true;
  }
  bool Wide(uint16_t id, char16_t* field, size_t roomChars) const {
    uint16_t n = 0;
    const uint8_t* v = Find(id, &n);
    if (v == nullptr) return false;
    size_t count = 0;
    while (count + 1 < roomChars && (count + 1) * 2 <= n) {
      const char16_t c = static_cast<char16_t>(plat::LoadU16(v, count * 2));
      if (c == 0) break;
      field[count++] = c;
    }
    if (count == 0) return false;
    std::fill(field + count, field + roomChars, char16_t{0});
    return true;
  }
  bool Wwn(uint16_t id, HBA_WWN* out) const {
    uint16_t n = 0;
    const uint8_t* v = Find(id, &n);
    if (v == nullptr || n < 8) return false;
    std::memcpy(out->wwn, v, 8);
    return true;
  }

 private:
  RM_AttributeList* list_;
};

uint32_t LinkWord(const AttrList& a, bool converged) {
  uint32_t word = 0, value = 0;
  if (a.U32(kPortState, &value)) word |= value & 0xFF;
  if (converged && a.U32(kPhysicalLinkState, &value)) word |= (value & 0xFF) << 8;
  return word;
}

bool Retried(uint32_t status, std::initializer_list<uint32_t> set) {
  return std::find(set.begin(), set.end(), status) != set.end();
}

}  // namespace

uint32_t TargetCountHint() { return g_targetHint.load(); }

int32_t GetRemotePortAttr(CHbaEntry& entry, core::CKvtTpThread* worker) {
  HBA_info2_V4& info = entry.m_AdapterInfo;
  const HBA_WWN wwn = info.PortWWN;
  info.NodeWWN = HBA_WWN{};
  info.FabricName = HBA_WWN{};
  std::memset(info.cName, 0, sizeof info.cName);
  std::memset(info.cMfg, 0, sizeof info.cMfg);
  std::memset(info.cModel_ID, 0, sizeof info.cModel_ID);
  std::memset(info.SerialNumber, 0, sizeof info.SerialNumber);
  std::memset(info.PortNumber, 0, sizeof info.PortNumber);
  std::memset(info.SubAdapterId, 0, sizeof info.SubAdapterId);
  info.Flags = 0;
  info.CnaPortNumber = 0;
  info.PciFuncNumber = -1;
  info.PciBusNumber = -1;

  std::vector<uint8_t> buffer(kAttributeListBytes, 0);
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  uint32_t size = kAttributeListBytes;
  bool hbaAttributes = false;
  uint32_t status = Rm().GetDiscoveryAttributes(entry.ProxyAddress, wwn, list, &size);
  if (status == kStatusNotSupported) {
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    size = kAttributeListBytes;
    status = Rm().GetHBAAttributes(entry.ProxyAddress, wwn, list, &size);
    hbaAttributes = true;
  }
  const bool overTemperature = status == kStatusOverheat;
  if (status != kStatusOk && !overTemperature) return static_cast<int32_t>(status);
  if (!HasWork(worker)) return static_cast<int32_t>(kStatusError);

  const AttrList a(buffer);
  constexpr uint32_t kFail = logclass::kErrors | logclass::kOobErrors;
  int32_t result = 0;
  uint32_t flags = 0;

  // Required attributes: the first one missing decides the result.
  a.Text(kHostName, info.cName, sizeof info.cName, true);
  std::fill(std::begin(info.cNameUC), std::end(info.cNameUC), char16_t{0});
  if (!a.Wide(kHostNameWide, info.cNameUC, 32) && info.cName[0] != '\0')
    plat::copyText(info.cNameUC, 32, plat::toUtf16(info.cName));
  if (info.cName[0] == '\0' && info.cNameUC[0] == 0) {
    DiscoLog(kFail, &wwn, "GetRemotePortAttr: NO HOST NAME for HBA!");
    result = kNoHostName;
  }
  if (result == 0 && !a.Text(kManufacturer, info.cMfg, sizeof info.cMfg)) {
    DiscoLog(kFail, &wwn, "GetRemotePortAttr: Could not get board mfg. attribute value");
    result = kNoManufacturer;
  }
  uint32_t modelId = 0;
  if (result == 0) {
    if (!a.U32(kModelId, &modelId)) {
      DiscoLog(kFail, &wwn, "GetRemotePortAttr: Could not get Model ID");
      result = kNoModelId;
    } else if (modelId != 0) {
      info.nFlags = modelId;
      if (std::find(std::begin(kTamselModels), std::end(kTamselModels), modelId) != std::end(kTamselModels)) {
        flags |= RM_INFO_FLAG_FE05;
        DiscoLog(logclass::kAttributes, &wwn, "Discovered Tamsel port: Model ID = %x", modelId);
      }
    } else if (entry.ProxyAddress.kind == RM_HOSTADDR_KIND_CIM) {
      info.nFlags = kCimModelIdUnknown;
      DiscoLog(logclass::kAttributes, &wwn, "Model Id not obtained from CimServer = %x", modelId);
    } else {
      info.nFlags = 0;
      DiscoLog(kFail, &wwn, "GetRemotePortAttr: Model ID = 0");
      result = kModelIdZero;
    }
  }
  if (result == 0 && !a.Text(kSerial, info.SerialNumber, sizeof info.SerialNumber)) {
    DiscoLog(kFail, &wwn, "GetRemotePortAttr: Could not get HBA serial number");
    result = kNoSerialNumber;
  }

  // Optional attributes.
  uint32_t subVendor = 0, subDevice = 0;
  if (a.U32(kSubVendor, &subVendor) && subVendor == kOemSubVendor && a.U32(kSubDevice, &subDevice) &&
      std::find(std::begin(kOemSubDevices), std::end(kOemSubDevices), subDevice) != std::end(kOemSubDevices)) {
    flags |= RM_INFO_FLAG_OEM_MODEL;
    DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: Got Sollik port subvenid=0x%x subdevid=0x%x", subVendor,
             subDevice);
  }
  uint32_t value = 0;
  if (a.U32(kFunctionNumber, &value)) {
    info.PciFuncNumber = static_cast<int16_t>(value);
    DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: Function Number=%d", static_cast<int>(value & 0xFFFF));
  }
  if (a.U32(kBusNumber, &value)) {
    info.PciBusNumber = static_cast<int16_t>(value);
    DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: Bus Number=%d", static_cast<int>(value & 0xFFFF));
  }
  if (a.Text(kSubAdapterId, info.SubAdapterId, sizeof info.SubAdapterId)) {
    flags |= RM_INFO_FLAG_SUBADAPTER;
    DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: subadapterid=%s", info.SubAdapterId);
  }
  if (a.U32(kFunctionType, &value)) {
    struct Kind {
      uint32_t type;
      uint32_t bits;
      const char* text;
    };
    static constexpr Kind kKinds[] = {
        {1, kFlagConverged | kFlagIscsi, "GetRemotePortAttr: CNA iSCSI port"},
        {2, kFlagConverged | kFlagFcoe, "GetRemotePortAttr: CNA FCoE port"},
        {3, kFlagConverged | kFlagNic, "GetRemotePortAttr: CNA NIC port"},
        {4, RM_INFO_FLAG_FC_OF_CNA, "GetRemotePortAttr: Korsit FC port"},
        {6, kFlagConverged | kFlagNic | kFlagRoce, "GetRemotePortAttr: CNA NIC+RoCE port"},
    };
    for (const Kind& k : kKinds) {
      if (k.type != value) continue;
      flags |= k.bits;
      DiscoLog(logclass::kAttributes, &wwn, "%s", k.text);
    }
  }
  if (a.U32(kAttr249, &value) && value == 2) flags |= RM_INFO_FLAG_ATTR249;

  if ((flags & (kFlagIscsi | kFlagNic | kFlagRoce)) == 0) {
    if (!a.Wwn(kFabricName, &info.FabricName))
      DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: Could not get fabric name attribute value");
    if (!a.Wwn(kNodeWwn, &info.NodeWWN))
      DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: Could not get node WWN attribute value");
    if (flags & kFlagFcoe) {
      if (a.U32(kPhysicalPort, &value)) {
        info.CnaPortNumber = static_cast<int16_t>(value);
        DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: Got NODA port");
      } else {
        DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: Could not get Physical Port Number attribute value");
      }
    }
    if (!a.Text(kPortNumber, info.PortNumber, sizeof info.PortNumber))
      DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: Could not get HBA port number attribute value");
    if (a.U32(kTargetMode, &value) && value != 0) {
      info.nFlags |= kNFlagTargetMode;
      DiscoLog(logclass::kAttributes, &wwn, "Discovered target mode port");
    }
    if (!a.Text(kModelName, info.cModel_ID, sizeof info.cModel_ID) &&
        !a.Text(kModel, info.cModel_ID, sizeof info.cModel_ID)) {
      char model[sizeof info.cModel_ID] = {};
      Rm().GetAdapterType(modelId, model);
      std::memcpy(info.cModel_ID, model, sizeof model);
      info.cModel_ID[sizeof info.cModel_ID - 1] = '\0';
    }
  } else {
    DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: Got NODA port");
    a.Wwn(kConvergedNodeWwn, &info.NodeWWN);
    a.Text(kModel, info.cModel_ID, sizeof info.cModel_ID - 1);
    if (a.U32(kPhysicalPort, &value)) info.CnaPortNumber = static_cast<int16_t>(value);
    if (flags & kFlagIscsi) {
      std::vector<uint8_t> names(kIscsiNamesBytes, 0), defaults(kIscsiDefaultsBytes, 0);
      const uint32_t s = Rm().iSCSI_GetInitiatorProperties(entry.ProxyAddress, wwn, names.data(), defaults.data());
      if (s == kStatusOk) {
        names[kAliasAt - 1] = names[kDefaultNameAt - 1] = names[kDefaultNameAt + 255] = 0;
        const char* text = reinterpret_cast<const char*>(names.data());
        entry.m_iSCSINames.Set(text + kInitiatorNameAt, text + kDefaultNameAt, text + kAliasAt);
        DiscoLog(logclass::kAttributes, &wwn, "GetRemotePortAttr: iSCSI initiator name='%s'\n", text + kInitiatorNameAt);
      } else {
        DiscoLog(kFail, &wwn, "GetRemotePortAttr: Could not get iSCSI names (error %d)", static_cast<int>(s));
        if (result == 0) result = kNoIscsiNames;
      }
      // The login options behind the names may hold the CHAP secrets.
      std::fill(names.begin(), names.end(), uint8_t{0});
      std::fill(defaults.begin(), defaults.end(), uint8_t{0});
    }
  }

  if (overTemperature) {
    entry.LinkStatus = kLinkOverTemperature;
  } else if (!hbaAttributes) {
    entry.LinkStatus = LinkWord(a, (flags & kFlagConverged) != 0);
  } else {
    entry.LinkStatus = 0;
  }
  if (a.U32(kVirtualMachine, &value) && value != 0) flags |= 0x100;
  info.Flags = flags;
  entry.SpecialFeatures = flags;
  if (overTemperature) return static_cast<int32_t>(kStatusOverheat);
  return result;
}

uint32_t ReadLinkState(CHbaEntry& entry, core::CKvtTpThread* worker) {
  if (!entry.ProxyIpInfoValid) return 0;
  RM_HostAddr handle{};
  if (Rm().AddOOBAddressToLookupTable(&handle, entry.ProxyIpInfoB) != kStatusOk) return 0;
  std::vector<uint8_t> buffer(kPortAttributeBytes, 0);
  uint32_t status = kStatusError;
  for (int attempt = 0; attempt < kAttempts && HasWork(worker); ++attempt) {
    if (attempt > 0) plat::sleepMs(kRetryMs);
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    uint32_t size = kPortAttributeBytes;
    status = Rm().GetPortAttributes(handle, entry.Wwn(), reinterpret_cast<RM_AttributeList*>(buffer.data()), &size);
    if (!Retried(status, {kStatusRemoteNotResponding, kStatusAdapterBusy, kStatusError})) break;
  }
  if (status == kStatusOverheat) return kLinkOverTemperature;
  if (status != kStatusOk) return 0;
  return LinkWord(AttrList(buffer), (entry.SpecialFeatures & kFlagConverged) != 0);
}

int32_t AddTargetInfo(CHbaEntry& entry, core::CKvtTpThread* worker, int32_t refresh, int32_t inBand) {
  if (entry.IsNic()) {
    entry.TargetBindType = 0;
    return 0;
  }
  if (entry.IsIscsi()) return AddISCSITargetInfo(entry, worker, refresh);
  const uint32_t cls = inBand ? logclass::kInBand : logclass::kOob;
  const uint32_t errors = inBand ? logclass::kErrors : logclass::kOobErrors;
  const HBA_WWN wwn = entry.Wwn();
  const uint32_t oldCount = entry.TargetCount();
  LocalQuery query(LocalTargetQueryLock(), entry.localPort == 1);
  DiscoLog(cls, &wwn, "AddTargetInfo, last target count=%u", g_targetHint.load());

  auto withRetries = [&](uint32_t pauseMs, auto&& call) {
    uint32_t status = kStatusError;
    for (int attempt = 0; attempt < kAttempts && HasWork(worker); ++attempt) {
      if (attempt > 0) plat::sleepMs(pauseMs);
      status = call();
      if (!Retried(status, {kStatusRemoteNotResponding, kStatusAdapterBusy, kStatusLinkUnavailable})) break;
    }
    return status;
  };
  uint32_t driverType = 0;
  const uint32_t typeStatus = withRetries(kDriverTypeRetryMs, [&] { return Rm().GetDriverType(entry.ProxyAddress, wwn, &driverType); });
  const bool allReady = typeStatus == kStatusOk && DriverMakesReady(driverType);
  if (!HasWork(worker)) return static_cast<int32_t>(oldCount);
  uint32_t bindType = 0;
  if (withRetries(kRetryMs, [&] { return Rm().GetBindingSupport(entry.ProxyAddress, wwn, 1, &bindType); }) == kStatusOk)
    entry.TargetBindType = bindType;
  if (!HasWork(worker)) return static_cast<int32_t>(oldCount);

  uint32_t room = std::max<uint32_t>(g_targetHint.load(), 1);
  std::vector<uint8_t> buffer;
  RM_NodeInfoList* list = nullptr;
  uint32_t status = kStatusError;
  for (int pass = 0; pass < 2; ++pass) {
    try {
      buffer.assign(offsetof(RM_NodeInfoList, Entry) + size_t{room} * sizeof(RM_NodeInfoEntry), 0);
    } catch (const std::bad_alloc&) {
      DiscoLog(errors, &wwn, "AddTargetInfo, unable to allocate memory for %u targets %d", room, 0);
      status = kStatusError;
      break;
    }
    list = reinterpret_cast<RM_NodeInfoList*>(buffer.data());
    status = withRetries(kRetryMs, [&] {
      list->NumberOfEntries = room;
      list->Reserved = 0;
      return Rm().GetAllNodeInfo(entry.ProxyAddress, wwn, list);
    });
    const bool sized = status == kStatusOk || status == kStatusMoreData || status == kStatusInsufficientBuffer;
    if (pass == 0 && sized && list->NumberOfEntries > room) {
      room = list->NumberOfEntries;
      DiscoLog(cls, &wwn, "AddTargetInfo, increased target count to %u", room);
      continue;
    }
    break;
  }
  if (!HasWork(worker)) return static_cast<int32_t>(oldCount);
  if (status == kStatusAdapterBusy || status == kStatusLinkUnavailable) return static_cast<int32_t>(oldCount);
  if (status != kStatusOk) {
    entry.ClearTargets();
    DiscoLog(errors, &wwn, "AddTargetInfo, error getting targets %u", status);
    return 0;
  }
  entry.ClearTargets();
  const uint32_t records = std::min(list->NumberOfEntries, room);
  if (records == 0) {
    DiscoLog(cls, &wwn, "AddTargetInfo, no targets");
  } else {
    DiscoLog(cls, &wwn, "AddTargetInfo: got %u targets", records);
  }
  for (uint32_t i = 0; i < records; ++i) {
    RM_NodeInfoEntry node = list->Entry[i];
    const bool ready = NodeReady(node.NodeState) || allReady;
    if (ready) {
      node.NodeState |= kNodeReady;
      entry.AddFcTarget(node);
    }
    const uint8_t* p = node.FcpId.PortWWN.wwn;
    const uint8_t* n = node.FcpId.NodeWWN.wwn;
    DiscoLog(cls, &wwn,
             "Target %u%s WWPN=%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x, WWNN=%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x,\n"
             "           BindType=0x%x, NodeState=%x, Bus=%u, Target=%u, LUN=%u",
             i, ready ? ":" : " (NOT READY - not added to list!):", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], n[0],
             n[1], n[2], n[3], n[4], n[5], n[6], n[7], entry.TargetBindType, node.NodeState, node.ScsiId.nSCSIBusNumber,
             node.ScsiId.nSCSITargetNumber, node.ScsiId.nSCSIOSLun);
  }
  g_targetHint.store(records + 1);
  return static_cast<int32_t>(entry.TargetCount());
}

int32_t AddISCSITargetInfo(CHbaEntry& entry, core::CKvtTpThread* worker, int32_t refresh) {
  const uint32_t cls = entry.localPort == 1 ? logclass::kInBand : logclass::kOob;
  const HBA_WWN wwn = entry.Wwn();
  entry.TargetBindType = 0;
  entry.ClearTargets();
  DiscoLog(cls, &wwn, "iSCSI AddTargetInfo (refresh targets=%s)", refresh ? "true" : "false");
  uint32_t room = kIscsiFirstRoom;
  std::vector<uint8_t> buffer;
  LocalQuery query(LocalIscsiQueryLock(), entry.localPort == 1);
  uint32_t status = kStatusError;
  for (int pass = 0; pass < 2 && HasWork(worker); ++pass) {
    try {
      buffer.assign(8 + size_t{room} * kIscsiTargetBytes, 0);
    } catch (const std::bad_alloc&) {
      DiscoLog(cls, &wwn, "iSCSI AddTargetInfo: failed to allocate target list");
      return 0;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      plat::StoreU32(buffer.data(), 0, room);
      status = Rm().iSCSI_GetTargets(entry.ProxyAddress, wwn, static_cast<uint8_t>(refresh ? 1 : 0), buffer.data());
      if (status != kStatusError) break;
    }
    if (pass == 0 && status == kStatusMoreData && plat::LoadU32(buffer.data(), 0) > room) {
      room = plat::LoadU32(buffer.data(), 0);
      continue;
    }
    break;
  }
  if (!HasWork(worker)) return 0;
  if (status != kStatusOk) {
    DiscoLog(cls, &wwn, "iSCSI AddTargetInfo: get targets error %u", status);
    return 0;
  }
  const uint32_t count = std::min(plat::LoadU32(buffer.data(), 0), room);
  DiscoLog(cls, &wwn, "iSCSI AddTargetInfo: got %u targets", count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = buffer.data() + 8 + size_t{i} * kIscsiTargetBytes;
    const CTargetEntry target = CTargetEntry::Iscsi(record);
    entry.AddIscsiTarget(record);
    const std::string name(target.Name());
    if (target.IscsiState() & kIscsiHasSessions) DiscoLog(cls, &wwn, "iSCSI AddTarget %s - has sessions", name.c_str());
    if (target.IscsiState() & kIscsiConnected) DiscoLog(cls, &wwn, "iSCSI AddTarget %s - connected", name.c_str());
  }
  return static_cast<int32_t>(entry.TargetCount());
}

namespace {

// Reads a list whose u32 count word at 0 is the capacity in and the number
// of entries out, growing once for the count that a "more data" answer
// gives. Null when memory runs out.
template <class Read>
uint32_t ReadGrowing(std::vector<uint8_t>& buffer, uint32_t room, size_t header, size_t entryBytes, Read&& read,
                     bool* noMemory) {
  uint32_t status = kStatusError;
  for (int pass = 0; pass < 2; ++pass) {
    try {
      buffer.assign(header + size_t{room} * entryBytes, 0);
    } catch (const std::bad_alloc&) {
      *noMemory = true;
      return kStatusAllocationFailed;
    }
    plat::StoreU32(buffer.data(), 0, room);
    status = read(buffer.data());
    if (pass == 0 && status == kStatusMoreData && plat::LoadU32(buffer.data(), 0) > room) {
      room = plat::LoadU32(buffer.data(), 0);
      continue;
    }
    break;
  }
  return status;
}

}  // namespace

int32_t AddVPortInfo(CHbaEntry& entry, core::CKvtTpThread* worker, int32_t inBand) {
  if (entry.IsNic()) return AddVirtualFunctions(entry, worker, inBand);
  if (entry.IsIscsi()) return 0;
  const uint32_t cls = inBand ? logclass::kInBand : logclass::kOob;
  const HBA_WWN wwn = entry.Wwn();
  LocalQuery query(LocalVPortQueryLock(), entry.localPort == 1);
  std::vector<uint8_t> ports;
  bool noMemory = false;
  uint32_t status = ReadGrowing(ports, 1, 4, kVPortRecordListBytes,
                                [&](void* list) { return Rm().VPList(entry.ProxyAddress, wwn, list); }, &noMemory);
  if (status != kStatusOk || !HasWork(worker)) return static_cast<int32_t>(status);
  entry.ClearVPorts();
  const uint32_t count = std::min<uint32_t>(plat::LoadU32(ports.data(), 0), static_cast<uint32_t>((ports.size() - 4) / kVPortRecordListBytes));
  for (uint32_t i = 0; i < count && HasWork(worker); ++i) {
    const uint8_t* item = ports.data() + 4 + size_t{i} * kVPortRecordListBytes;
    uint8_t record[kVPortRecordBytes] = {};
    std::memcpy(record, item, 16);
    CVPortEntry vport(record);
    const HBA_WWN vwwn = vport.Wwpn();
    const uint8_t* v = vwwn.wwn;
    DiscoLog(cls, &wwn, "NPIVDISC: VPORT %u - %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", i, v[0], v[1], v[2], v[3], v[4],
             v[5], v[6], v[7]);
    std::vector<uint8_t> targets;
    bool targetsNoMemory = false;
    status = ReadGrowing(targets, 1, 8, kVPortTargetBytes,
                         [&](void* list) { return Rm().VPListTargets(entry.ProxyAddress, wwn, vwwn, list); },
                         &targetsNoMemory);
    if (status == kStatusOk) {
      const uint32_t n = std::min<uint32_t>(plat::LoadU32(targets.data(), 0),
                                            static_cast<uint32_t>((targets.size() - 8) / kVPortTargetBytes));
      for (uint32_t t = 0; t < n; ++t) {
        const uint8_t* mapping = targets.data() + 8 + size_t{t} * kVPortTargetBytes;
        RM_NodeInfoEntry node{};
        node.Type = 0;
        std::memcpy(&node.ScsiId, mapping, sizeof node.ScsiId);
        std::memcpy(&node.FcpId, mapping + 272, sizeof node.FcpId);
        node.NodeState = 2;
        vport.AddTarget(node);
      }
      DiscoLog(cls, &wwn, "NPIVDISC: VPORT %u - %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x, add %u targets", i, v[0], v[1],
               v[2], v[3], v[4], v[5], v[6], v[7], n);
    } else if (targetsNoMemory) {
      DiscoLog(cls, &wwn, "NPIVDISC: VPORT %u - %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x, No memory to get %u targets", i,
               v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], plat::LoadU32(targets.data(), 0));
    } else {
      DiscoLog(cls, &wwn, "NPIVDISC: VPORT %u - %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x, Get targets failed %u", i, v[0],
               v[1], v[2], v[3], v[4], v[5], v[6], v[7], status);
    }
    entry.AddVPort(vport);
  }
  return static_cast<int32_t>(status);
}

int32_t AddVirtualFunctions(CHbaEntry& entry, core::CKvtTpThread* worker, int32_t inBand) {
  const uint32_t cls = inBand ? logclass::kInBand : logclass::kOob;
  const HBA_WWN wwn = entry.Wwn();
  std::vector<uint8_t> list;
  bool noMemory = false;
  const uint32_t status = ReadGrowing(list, kVfFirstRoom, 4, 8,
                                      [&](void* l) { return Rm().GetVirtualFunctionList(entry.ProxyAddress, wwn, l); },
                                      &noMemory);
  DiscoLog(cls, &wwn, "RM_GetVirtualFunctionList status = %u", status);
  if (status == kStatusOk && HasWork(worker)) {
    const uint32_t count = std::min<uint32_t>(plat::LoadU32(list.data(), 0), static_cast<uint32_t>((list.size() - 4) / 8));
    if (count > 0) DiscoLog(cls, &wwn, "Virtual Functions:");
    for (uint32_t i = 0; i < count; ++i) {
      HBA_WWN address;
      std::memcpy(address.wwn, list.data() + 4 + size_t{i} * 8, 8);
      DiscoLog(cls, &address, "VFAddr");
      entry.AddVf(address);
    }
  }
  DiscoLog(cls, &wwn, "VFs count:%u", entry.VfCount());
  return 0;
}

uint32_t PortDiscoveryProc(core::CKvtTpThread* worker, void* parameter) {
  auto* work = static_cast<PortWork*>(parameter);
  const uint32_t self = plat::currentThreadId();
  DiscoLog(logclass::kInBand, nullptr, "Port Discovery Thread %x started", self);
  while (!worker->IsStopping()) {
    worker->WaitForWork(core::kThreadWaitInfinite);
    if (worker->IsStopping()) break;
    if (!worker->IsWorkRequested()) continue;
    DiscoLog(logclass::kInBand, nullptr, "Port Discovery Thread %x active", self);
    CHostroster* ports = work->ports.load();
    CHostroster* record = work->record.load();
    CHostroster* slow = work->slow.load();
    while (ports != nullptr && record != nullptr && worker->IsWorkRequested()) {
      CHbaEntry* port = ports->GetNextLocked();
      if (port == nullptr) break;
      const HBA_WWN wwn = port->Wwn();
      if (!port->m_AttrKnown) {
        int32_t status = 0;
        for (int attempt = 0; attempt < kAttempts && HasWork(worker); ++attempt) {
          if (attempt > 0) plat::sleepMs(kRetryMs);
          status = GetRemotePortAttr(*port, worker);
          const auto s = static_cast<uint32_t>(status);
          if (s != kStatusAdapterBusy && s != kStatusLinkUnavailable && status < 500) break;
        }
        if (!HasWork(worker)) break;
        if (status != 0 && static_cast<uint32_t>(status) != kStatusOverheat) {
          DiscoLog(logclass::kErrors, &wwn, "RM_GetHBAAttributes() error %d, ", status & 0xFF);
          if (slow != nullptr) {
            ListLock g(*slow);
            slow->AddEntry(*port);
            DiscoLog(logclass::kInBand | logclass::kSlow, &wwn, "put on slow discovery list");
          }
          continue;
        }
        const HBA_info2_V4& info = port->m_AdapterInfo;
        DiscoLog(logclass::kInBand, &wwn, "Got info for adapter on system '%s': vpdport#=%s, phyport#=%d, type=%s, model=%s",
                 port->HostName().c_str(), info.PortNumber[0] ? std::string(info.PortNumber, strnlen(info.PortNumber, 8)).c_str() : "n/a",
                 static_cast<int>(info.CnaPortNumber), PortKindText(port->SpecialFeatures), info.cModel_ID);
      }
      // Gathered on a copy: the list's own entry changes only under its lock.
      std::optional<CHbaEntry> found;
      {
        ListLock g(*record);
        if (const CHbaEntry* e = record->FindEntry(wwn)) found.emplace(*e);
      }
      if (found) {
        if (!found->IsTargetMode()) {
          const auto count = static_cast<uint32_t>(AddTargetInfo(*found, worker, 1, 1));
          const bool targetsChanged = count != found->m_LastTargetCount;
          AddVPortInfo(*found, worker, 1);
          if (!HasWork(worker)) break;
          ListLock g(*record);
          if (CHbaEntry* e = record->FindEntry(wwn)) {
            e->TakeGatheredFrom(*found);
            if (targetsChanged) {
              e->m_LiteRefreshes = 0;
              record->SetChanged(1);
              DiscoLog(logclass::kInBand, &wwn, "Got %u targets (oldcount=%u) for HBA (system: '%s')", count,
                       e->m_LastTargetCount, e->HostName().c_str());
            }
          }
        }
      } else {
        if (!port->IsTargetMode()) {
          AddTargetInfo(*port, worker, 1, 1);
          AddVPortInfo(*port, worker, 1);
        }
        if (!HasWork(worker)) break;
        port->m_AttrKnown = 1;
        ListLock g(*record);
        record->AddEntry(*port);
        DiscoLog(logclass::kInBand, &wwn, "Added to discovery list (system: '%s')", port->HostName().c_str());
      }
    }
    DiscoLog(logclass::kInBand, nullptr, "Port Discovery Thread %x idle", self);
    worker->SetIdle();
    if (work->idleNotice != nullptr) work->idleNotice(work->idleContext);
  }
  DiscoLog(logclass::kInBand, nullptr, "PortDiscovery Thread %x exitting", self);
  return 0;
}

}  // namespace scan
