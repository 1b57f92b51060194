// The information records of this host's adapter ports (HBA_info2 and its
// versions 2 to 4), filled from the local discovery attributes; the same
// record for ports a local adapter sees on the fabric; and the reader of
// single attributes that every front end uses on the lists it gets.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "adapterid/VendorIds.h"
#include "api/LocalHelpers.h"
#include "api/LocalOperations.h"
#include "api/Routed.h"
#include "api/Status.h"
#include "base/AttributeList.h"
#include "core/HbaApiLibrary.h"
#include "core/LocalAdapterTable.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "plat/host.h"
#include "plat/text.h"

using namespace api;

namespace {

// The two adapter models of the OEM customer that Flags bit 0x20 names.
constexpr uint16_t kOemModelVendor = adapterid::OemVendorIdB;
constexpr uint16_t kOemModelSubsystems[] = {0x3B01, 0x1B01};

// HBA Type values (low 24 bits) of Flags bit 0x1.
constexpr uint32_t kFlagFe05Types[] = {0xFE05, 0xFED5};

// Function Type (0x22C) values.
enum FunctionType : uint32_t { kIscsi = 1, kFcoe = 2, kNic = 3, kFunction4 = 4, kRoce = 6 };

constexpr uint32_t kLocalListBytes = 2048;
constexpr uint32_t kDiscoveredListBytes = 4096;
constexpr uint32_t kStoppedStatus = 231;
constexpr uint32_t kNvmeFeature = 453;
constexpr uint32_t kDriverParamBytes = 132;
constexpr uint32_t kDriverParamCurrentAt = 44;
constexpr uint32_t kFirstDriverParamRoom = 52;

size_t VersionBytes(int version) {
  switch (version) {
    case 1: return sizeof(HBA_info2);
    case 2: return sizeof(HBA_info2_V2);
    case 3: return sizeof(HBA_info2_V3);
    default: return sizeof(HBA_info2_V4);
  }
}

// Reads one attribute of a list.
class Attributes {
 public:
  explicit Attributes(const void* list, uint32_t size) : list_(list), size_(size) {}

  bool Has(uint16_t id) const { return Find(id, nullptr) != nullptr; }
  bool U32(uint16_t id, uint32_t* value) const {
    uint16_t length = 0;
    const uint8_t* v = Find(id, &length);
    if (v == nullptr || length < 4) return false;
    std::memcpy(value, v, 4);
    return true;
  }
  // A text into a field of 'room' bytes (cut, always terminated); false
  // when absent. 'nonEmpty' also refuses an empty text.
  bool Text(uint16_t id, char* field, size_t room, bool nonEmpty = false) const {
    uint16_t length = 0;
    const uint8_t* v = Find(id, &length);
    if (v == nullptr) return false;
    const size_t n = strnlen(reinterpret_cast<const char*>(v), length);
    if (nonEmpty && n == 0) return false;
    const size_t copied = std::min(n, room - 1);
    std::memcpy(field, v, copied);
    field[copied] = '\0';
    return true;
  }
  bool WideText(uint16_t id, char16_t* field, size_t roomChars) const {
    uint16_t length = 0;
    const uint8_t* v = Find(id, &length);
    if (v == nullptr) return false;
    size_t n = 0;
    char16_t ch = 0;
    while (n < roomChars - 1 && (n + 1) * 2 <= length && (std::memcpy(&ch, v + n * 2, 2), ch != 0)) field[n++] = ch;
    field[n] = 0;
    return n > 0;
  }
  bool Wwn(uint16_t id, HBA_WWN* out) const {
    uint16_t length = 0;
    const uint8_t* v = Find(id, &length);
    if (v == nullptr || length < 8) return false;
    std::memcpy(out->wwn, v, 8);
    return true;
  }

 private:
  const uint8_t* Find(uint16_t id, uint16_t* length) const {
    const uint8_t* value = nullptr;
    uint16_t n = 0;
    if (core::FindAttribute(list_, id, &value, &n, size_) != core::kAttrStatusOk) return nullptr;
    if (length != nullptr) *length = n;
    return value;
  }
  const void* list_;
  uint32_t size_;
};

void Widen(const char* text, char16_t* out, size_t roomChars) {
  const std::u16string wide = plat::toUtf16(text);
  plat::copyText(out, roomChars, wide);
}

void ClearRecord(HBA_info2_V4& r, int version) {
  std::memset(&r, 0, sizeof r);
  if (version >= 3) r.PciFuncNumber = -1;
  if (version >= 4) r.PciBusNumber = -1;
}

uint32_t FlagsOfFunctionType(uint32_t type, bool local) {
  switch (type) {
    case kIscsi: return RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_ISCSI;
    case kFcoe: return RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_FCOE;
    case kNic: return RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_NIC;
    case kFunction4: return local ? RM_INFO_FLAG_FC_OF_CNA : 0;
    case kRoce: return RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_ROCE | (local ? RM_INFO_FLAG_NIC : 0);
    default: return 0;
  }
}

bool IsOemModel(const Attributes& a) {
  uint32_t vendor = 0, subsystem = 0;
  if (!a.U32(0x231, &vendor) || !a.U32(0x22D, &subsystem) || vendor != kOemModelVendor) return false;
  return std::find(std::begin(kOemModelSubsystems), std::end(kOemModelSubsystems), subsystem) !=
         std::end(kOemModelSubsystems);
}

// The model text: 0x219, else 0x204, else the model name of the HBA Type.
void FillModel(const Attributes& a, uint32_t hbaType, HBA_info2_V4& r) {
  if (a.Text(0x219, r.cModel_ID, sizeof r.cModel_ID) || a.Text(0x204, r.cModel_ID, sizeof r.cModel_ID)) return;
  char model[80] = {};
  RM_GetAdapterType(hbaType, model);
  plat::copyText(r.cModel_ID, sizeof r.cModel_ID, model);
}

// Flags bit 0x800: the port's driver parameter "EnableNVME" is 1. A failed
// feature query or parameter read is the operation's status.
uint32_t ReadNvmeFlag(const HBA_WWN& wwn, HBA_info2_V4& r) {
  uint32_t feature = 0;
  uint32_t status = LRM_GetHBAFeature(wwn, static_cast<int32_t>(kNvmeFeature), &feature);
  if (status != kStatusOk || feature != 1) return status;
  uint32_t count = kFirstDriverParamRoom;
  std::vector<uint8_t> table;
  try {
    table.resize(count * kDriverParamBytes);
    status = LRM_GetDriverParams(wwn, reinterpret_cast<RM_DriverParamEntry*>(table.data()), &count);
    if (status == kStatusMoreData || status == kStatusInsufficientBuffer) {
      table.resize(static_cast<size_t>(count) * kDriverParamBytes);
      status = LRM_GetDriverParams(wwn, reinterpret_cast<RM_DriverParamEntry*>(table.data()), &count);
    }
  } catch (const std::bad_alloc&) {
    return kStatusOk;  // no table to test: the flag stays clear
  }
  if (status != kStatusOk) return status;
  for (uint32_t i = 0; i < count && (i + 1) * kDriverParamBytes <= table.size(); ++i) {
    const uint8_t* entry = table.data() + i * kDriverParamBytes;
    const std::string name(reinterpret_cast<const char*>(entry), strnlen(reinterpret_cast<const char*>(entry), 32));
    uint32_t current = 0;
    std::memcpy(&current, entry + kDriverParamCurrentAt, 4);
    if (plat::iequals(name, "EnableNVME") && current == 1) r.Flags |= RM_INFO_FLAG_NVME;
  }
  return kStatusOk;
}

uint32_t LocalInfo(RM_LocalPortEntry* entry, void* out, int version) {
  if (entry == nullptr || out == nullptr) return kStatusInvalidArgument;
  HBA_info2_V4 r;
  ClearRecord(r, version);
  std::memcpy(out, &r, VersionBytes(version));
  entry->Reserved0 = 0;
  entry->DiscoveredPorts = 0;

  const int32_t board = version <= 2 ? core::GetBoardNumberFromHbaapi(static_cast<int32_t>(entry->BoardNumber))
                                     : static_cast<int32_t>(entry->BoardNumber);
  HBA_WWN wwn{};
  if (board < 0 || core::KvtGetWwpn(board, wwn.wwn) != 0) return kStatusNoLocalHba;

  std::vector<uint8_t> list(kLocalListBytes);
  uint32_t size = kLocalListBytes;
  uint32_t status =
      LRM_GetDiscoveryAttributes(wwn, reinterpret_cast<RM_AttributeList*>(list.data()), &size);
  if (status == kStoppedStatus) {
    const uint8_t stopped[4] = {0, 0, 0, 0xEE};
    std::memcpy(&entry->FunctionPortState, stopped, 4);
    status = kStatusOk;
  } else if (status != kStatusOk) {
    return status;
  }
  const Attributes a(list.data(), kLocalListBytes);

  r.PortWWN = wwn;
  if (!a.Text(0x201, r.cName, sizeof r.cName, true)) plat::copyText(r.cName, sizeof r.cName, "UNKNOWN HOST");
  if (!a.WideText(0x218, r.cNameUC, 32)) Widen(r.cName, r.cNameUC, 32);
  a.Text(0x202, r.cMfg, sizeof r.cMfg);

  uint32_t hbaType = 0;
  if (a.U32(0x20F, &hbaType)) {
    r.nFlags = hbaType | RM_INFO_NFLAG_VALID;
    if (version >= 3) {
      const uint32_t low = hbaType & 0xFFFFFF;
      if (std::find(std::begin(kFlagFe05Types), std::end(kFlagFe05Types), low) != std::end(kFlagFe05Types))
        r.Flags |= RM_INFO_FLAG_FE05;
      if (IsOemModel(a)) r.Flags |= RM_INFO_FLAG_OEM_MODEL;
    }
  } else {
    status = kStatusError;
  }

  bool fcIdentity = true;
  if (status == kStatusOk && version >= 2) a.Text(0x203, r.SerialNumber, sizeof r.SerialNumber);
  if (status == kStatusOk && version >= 3) {
    uint32_t type = 0;
    if (a.U32(0x22C, &type)) {
      r.Flags |= FlagsOfFunctionType(type, true);
      fcIdentity = !(type == kIscsi || type == kNic || type == kRoce);
    }
    uint32_t v249 = 0;
    if (a.U32(0x249, &v249) && v249 == 2) r.Flags |= RM_INFO_FLAG_ATTR249;
  }

  uint32_t state = 0;
  if (a.U32(0x306, &state)) entry->FunctionPortState = static_cast<uint8_t>(state);
  if (version >= 3 && (r.Flags & RM_INFO_FLAG_CONVERGED) && a.U32(0x322, &state))
    entry->PortState = static_cast<uint8_t>(state);

  if (fcIdentity) {
    uint32_t discovered = 0;
    if (a.U32(0x30E, &discovered)) entry->DiscoveredPorts = discovered;
    if (status == kStatusOk) {
      a.Wwn(0x217, &r.FabricName);
      a.Wwn(0x206, &r.NodeWWN);
      FillModel(a, hbaType, r);
      if (version >= 2) a.Text(0x229, r.PortNumber, sizeof r.PortNumber);
      uint32_t targetMode = 0;
      if (a.U32(0x22A, &targetMode) && targetMode != 0) r.nFlags |= RM_INFO_NFLAG_TARGET_MODE;
      if (version >= 3) {
        uint32_t v = 0;
        if (a.U32(0x230, &v)) r.PciFuncNumber = static_cast<int16_t>(v);
        if (a.U32(0x22F, &v)) r.CnaPortNumber = static_cast<int16_t>(v);
        if (!(r.Flags & RM_INFO_FLAG_FCOE)) status = ReadNvmeFlag(wwn, r);
      }
    }
  } else {
    a.Text(0x204, r.cModel_ID, sizeof r.cModel_ID);
    uint32_t v = 0;
    if (a.U32(0x22F, &v)) r.CnaPortNumber = static_cast<int16_t>(v);
    if (a.U32(0x230, &v)) r.PciFuncNumber = static_cast<int16_t>(v);
    if (!a.Wwn(0x23B, &r.NodeWWN)) std::memset(r.NodeWWN.wwn, 0, 8);
  }

  if (status == kStatusOk && version >= 4) {
    uint32_t v = 0;
    if (a.U32(0x22B, &v)) r.PciBusNumber = static_cast<int16_t>(v);
    if (a.Text(0x24A, r.SubAdapterId, sizeof r.SubAdapterId)) r.Flags |= RM_INFO_FLAG_SUBADAPTER;
  }
  std::memcpy(out, &r, VersionBytes(version));
  return status;
}

// ---- ports a local adapter sees ------------------------------------------------

const RM_HostAddr kThisHost{};

// Reads discovered port 'index' on port 0, refreshing once on stale data
// (a second stale answer is accepted).
HBA_STATUS ReadDiscoveredPort(HBA_HANDLE handle, uint32_t index, HBA_PORTATTRIBUTES* port) {
  const HBA_STATUS status = core::ReadDiscoveredPortFresh(handle, 0, index, port);
  return status == HBA_STATUS_ERROR_STALE_DATA ? static_cast<HBA_STATUS>(HBA_STATUS_OK) : status;
}

// A discovered port of a local adapter, read through an adapter handle of
// its own: the open's status, or the read's.
uint32_t ReadDiscoveredPortOf(uint32_t adapter, uint32_t discovered, HBA_PORTATTRIBUTES* port) {
  HBA_HANDLE handle = 0;
  const uint32_t open = static_cast<uint32_t>(core::OpenLocalAdapter(adapter, &handle));
  if (open != kStatusOk) return open;
  const HBA_STATUS status = ReadDiscoveredPort(handle, discovered, port);
  core::CloseLocalAdapter(handle);
  return status;
}

uint32_t DiscoveredInfo(RM_AdapterRef* ref, void* out, int version) {
  if (ref == nullptr || out == nullptr || ref->Valid == 0) return kStatusNoLocalHba;
  HBA_info2_V4 r;
  ClearRecord(r, version);
  std::memcpy(out, &r, VersionBytes(version));

  int32_t index = static_cast<int32_t>(ref->AdapterIndex);
  if (version >= 3) {
    index = core::GetHbaapiBoardNumber(index);
    if (index < 0) return kStatusNotKorvatPort;
  }
  HBA_PORTATTRIBUTES port{};
  uint32_t status = ReadDiscoveredPortOf(static_cast<uint32_t>(index), ref->DiscoveredIndex, &port);
  if (status != kStatusOk) return status;

  const std::string symbolic =
      plat::toUpperAscii(std::string(port.PortSymbolicName, strnlen(port.PortSymbolicName, sizeof port.PortSymbolicName)));
  if (symbolic.find("VPORT") != std::string::npos) return kStatusNotKorvatPort;
  if (routed::CheckKorvatNodeName(kThisHost, port.NodeWWN) != kStatusOk) return kStatusNotKorvatPort;

  // The port's own attributes, through the routing rule: a port of this
  // host answers locally; another host's port goes to the remote branch,
  // which does not serve the all-zero address (2). (The local-only library
  // asks this host's adapters.)
  std::vector<uint8_t> list(kDiscoveredListBytes);
  uint32_t size = kDiscoveredListBytes;
  auto* attributes = reinterpret_cast<RM_AttributeList*>(list.data());
  status = routed::GetDiscoveryAttributes(kThisHost, port.PortWWN, attributes, &size);
  if (status == kStatusNotSupported) {
    size = kDiscoveredListBytes;
    status = routed::GetHBAAttributes(kThisHost, port.PortWWN, attributes, &size);
  }
  if (status != kStatusOk) return status;
  const Attributes a(list.data(), kDiscoveredListBytes);

  r.PortWWN = port.PortWWN;
  r.NodeWWN = port.NodeWWN;
  r.FabricName = port.FabricName;
  a.Text(0x201, r.cName, sizeof r.cName);
  a.WideText(0x218, r.cNameUC, 32);
  a.Text(0x202, r.cMfg, sizeof r.cMfg);
  uint32_t hbaType = 0;
  a.U32(0x20F, &hbaType);
  r.nFlags = hbaType & 0xFFFFFF;
  uint32_t targetMode = 0;
  if (a.U32(0x22A, &targetMode) && targetMode != 0) r.nFlags |= RM_INFO_NFLAG_TARGET_MODE;
  FillModel(a, hbaType, r);
  if (version >= 2) {
    a.Text(0x203, r.SerialNumber, sizeof r.SerialNumber);
    a.Text(0x229, r.PortNumber, sizeof r.PortNumber);
  }
  if (version >= 3) {
    uint32_t v = 0;
    if (a.U32(0x22F, &v)) r.CnaPortNumber = static_cast<int16_t>(v);
    if (a.U32(0x230, &v)) r.PciFuncNumber = static_cast<int16_t>(v);
    uint32_t type = 0;
    r.Flags = a.U32(0x22C, &type) ? FlagsOfFunctionType(type, false) : 0;
  }
  if (version >= 4) {
    uint32_t v = 0;
    if (a.U32(0x22B, &v)) r.PciBusNumber = static_cast<int16_t>(v);
    a.Text(0x24A, r.SubAdapterId, sizeof r.SubAdapterId);
  }
  std::memcpy(out, &r, VersionBytes(version));
  return kStatusOk;
}

}  // namespace

KVT_EXPORT RM_STATUS RM_GetLocalHBAInfo(RM_LocalPortEntry* entry, HBA_info2* info) { return LocalInfo(entry, info, 1); }
KVT_EXPORT RM_STATUS RM_GetLocalHBAInfoV2(RM_LocalPortEntry* entry, HBA_info2_V2* info) {
  return LocalInfo(entry, info, 2);
}
KVT_EXPORT RM_STATUS RM_GetLocalHBAInfoV3(RM_LocalPortEntry* entry, HBA_info2_V3* info) {
  return LocalInfo(entry, info, 3);
}
KVT_EXPORT RM_STATUS RM_GetLocalHBAInfoV4(RM_LocalPortEntry* entry, HBA_info2_V4* info) {
  return LocalInfo(entry, info, 4);
}

KVT_EXPORT RM_STATUS RM_GetDiscoveredAdapterInfo(RM_AdapterRef* ref, HBA_info2* info) {
  return DiscoveredInfo(ref, info, 1);
}
KVT_EXPORT RM_STATUS RM_GetDiscoveredAdapterInfoV2(RM_AdapterRef* ref, HBA_info2_V2* info) {
  return DiscoveredInfo(ref, info, 2);
}
KVT_EXPORT RM_STATUS RM_GetDiscoveredAdapterInfoV3(RM_AdapterRef* ref, HBA_info2_V3* info) {
  return DiscoveredInfo(ref, info, 3);
}
KVT_EXPORT RM_STATUS RM_GetDiscoveredAdapterInfoV4(RM_AdapterRef* ref, HBA_info2_V4* info) {
  return DiscoveredInfo(ref, info, 4);
}

KVT_EXPORT RM_STATUS RM_GetDiscoveredPortInfo(RM_AdapterRef* ref, HBA_PORTATTRIBUTES* attributes) {
  if (ref == nullptr || ref->Valid == 0) return kStatusNoLocalHba;
  if (attributes == nullptr) return kStatusInvalidArgument;
  HBA_PORTATTRIBUTES port{};
  const uint32_t status = ReadDiscoveredPortOf(ref->AdapterIndex, ref->DiscoveredIndex, &port);
  if (status != kStatusOk) return status;
  *attributes = port;
  return kStatusOk;
}

KVT_EXPORT RM_STATUS RM_GetLocalAdapterInfo(RM_AdapterRef* ref, HBA_info2* info) {
  if (ref == nullptr || ref->Valid == 0) return kStatusNoLocalHba;
  if (info == nullptr) return kStatusInvalidArgument;
  HBA_HANDLE handle = 0;
  const uint32_t open = static_cast<uint32_t>(core::OpenLocalAdapter(ref->AdapterIndex, &handle));
  if (open != kStatusOk) return open;
  HBA_ADAPTERATTRIBUTES adapter{};
  HBA_PORTATTRIBUTES port{};
  const HBA_STATUS status = core::ReadAdapterAttributesFresh(handle, &adapter);
  if (status != HBA_STATUS_OK && status != HBA_STATUS_ERROR_STALE_DATA) {
    core::CloseLocalAdapter(handle);
    return status;
  }
  core::ReadPortAttributesFresh(handle, 0, &port);
  if (!HasKorvatOui(port.PortWWN.wwn)) {
    core::CloseLocalAdapter(handle);
    return kStatusNotKorvatPort;
  }
  ref->DiscoveredIndex = 0;
  ref->DiscoveredCount = port.NumberofDiscoveredPorts;
  std::memset(info, 0, sizeof *info);
  info->NodeWWN = port.NodeWWN;
  info->PortWWN = port.PortWWN;
  info->FabricName = port.FabricName;
  const HBA_HANDLE byWwn = core::OpenLocalAdapterByWwn(port.PortWWN.wwn);
  if (byWwn != 0) {
    const int32_t board = core::GetBoardNumberFromWwn(port.PortWWN.wwn);
    if (board >= 0) info->nFlags = static_cast<uint32_t>(core::GetBoardFamily(board)) & 0xFFFFFF;
    core::CloseLocalAdapter(byWwn);
  }
  std::string computer;
  if (plat::computerName(computer)) {
    plat::copyText(info->cName, sizeof info->cName, computer);
    info->nFlags |= RM_INFO_NFLAG_VALID;
  } else {
    plat::copyText(info->cName, sizeof info->cName, "UNKNOWN HOST");
  }
  std::memcpy(info->cMfg, adapter.Manufacturer, sizeof info->cMfg);
  info->cMfg[sizeof info->cMfg - 1] = '\0';

  const int32_t board = core::GetBoardNumberFromWwn(port.PortWWN.wwn);
  if (board < 0) {
    core::CloseLocalAdapter(handle);
    return kStatusInvalidHandle;
  }
  uint8_t record[616] = {};
  const uint32_t recordVersion = 1;
  std::memcpy(record, &recordVersion, 4);
  const char* model = reinterpret_cast<const char*>(record + 260);
  if (kvtaccess::GetMiniportAdapterInfo(kvtaccess::MiniportHandle(static_cast<uint32_t>(board)), record,
                                        sizeof record) == 0 &&
      model[0] != '\0') {
    plat::copyText(info->cModel_ID, sizeof info->cModel_ID, std::string(model, strnlen(model, 80)));
  } else {
    RM_GetAdapterType(info->nFlags, info->cModel_ID);
  }
  core::CloseLocalAdapter(handle);
  return kStatusOk;
}

KVT_EXPORT void* RM_GetAttributeValue(RM_AttributeList* list, uint16_t id, uint16_t* length, uint32_t* status) {
  const uint8_t* value = nullptr;
  uint16_t n = 0;
  const bool found = list != nullptr && length != nullptr &&
                     core::FindAttribute(list, id, &value, &n) == core::kAttrStatusOk;
  if (status != nullptr) *status = found ? kStatusOk : kStatusInvalidArgument;
  if (!found) return nullptr;
  *length = n;
  return const_cast<uint8_t*>(value);
}
