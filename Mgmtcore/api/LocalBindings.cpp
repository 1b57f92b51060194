// The local operations on how a port binds its targets to SCSI addresses:
// the persistent bindings of the binding store and of the running driver,
// the binding support flags and capability, the binding ranges, the
// automatic binding service, the node lists and the target ports. Each
// applies its gates, calls the binding core and merges the per-entry
// statuses of the two places into the caller's entries.
#include <algorithm>
#include <cstring>

#include "api/LocalBindings.h"
#include "api/LocalGates.h"
#include "api/LocalHelpers.h"
#include "api/PortCore.h"
#include "api/Status.h"
#include "api/WorkList.h"
#include "base/Trace.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

namespace {

constexpr uint32_t kListHeaderBytes = 8;
constexpr uint32_t kRemoveListSlackBytes = 576;
constexpr uint32_t kNodeLevelTargets = 1;

uint64_t ListBytes(uint32_t count) { return kListHeaderBytes + uint64_t{count} * sizeof(RM_NodeInfoEntry); }

// The store takes each entry in its HBA API form of 1,144 bytes; its work
// list is sized for that form (and always holds the list header).
constexpr uint64_t kStoreEntryBytes = 1144;
uint64_t StoreListBytes(uint32_t count) { return std::max(uint64_t{count} * kStoreEntryBytes, ListBytes(count)); }

RM_NodeInfoList* AsList(WorkList& work) { return reinterpret_cast<RM_NodeInfoList*>(work.Data()); }

// The fields a binding carries (the LUN identifier and the reserved bytes
// are not part of it).
void CopyBinding(RM_NodeInfoEntry& to, const RM_NodeInfoEntry& from) {
  to.Type = from.Type;
  std::memcpy(to.ScsiId.cOSDeviceName, from.ScsiId.cOSDeviceName, sizeof to.ScsiId.cOSDeviceName);
  to.ScsiId.nSCSIBusNumber = from.ScsiId.nSCSIBusNumber;
  to.ScsiId.nSCSITargetNumber = from.ScsiId.nSCSITargetNumber;
  to.ScsiId.nSCSIOSLun = from.ScsiId.nSCSIOSLun;
  to.FcpId.nFcpId = from.FcpId.nFcpId;
  to.FcpId.NodeWWN = from.FcpId.NodeWWN;
  to.FcpId.PortWWN = from.FcpId.PortWWN;
  to.FcpId.FcpLun = from.FcpId.FcpLun;
  to.NodeState = from.NodeState;
}

void CopyBindings(RM_NodeInfoList* to, const RM_NodeInfoList* from, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) CopyBinding(to->Entry[i], from->Entry[i]);
}

// The part of a write that goes to the binding store: the caller's entries
// written, and their statuses merged back so that a refusal the driver
// recorded is not overwritten by a store success.
uint32_t WriteStore(const HBA_WWN& wwn, RM_NodeInfoList* list) {
  const uint32_t count = list->NumberOfEntries;
  WorkList work;
  if (!work.Allocate(StoreListBytes(count))) return kStatusBufferAllocation;
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  RM_NodeInfoList* stored = AsList(work);
  stored->NumberOfEntries = count;
  CopyBindings(stored, list, count);
  if (Core().setStoredBindings(wwn.wwn, adapter.Get(), stored) != kStatusOk) return kStatusSetPBindFailed;
  adapter.Close();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t& status = list->Entry[i].NodeState;
    const uint32_t storeStatus = stored->Entry[i].NodeState;
    if (storeStatus != kStatusOk || status == kStatusOk) status = storeStatus;
  }
  return kStatusOk;
}

uint32_t ReadNodeList(const HBA_WWN& wwn, uint32_t level, RM_NodeInfoList* list) {
  if (list == nullptr) return kStatusNullBuffer;
  if (FeatureOff(wwn.wwn, kFeatureTargetMap)) return kStatusHardwareOrFirmwareNotSupported;
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  return Core().nodeInfoList(wwn.wwn, adapter.Get(), level, list);
}

}  // namespace

namespace api {

bool BindingSupportToStore(uint32_t driverType, uint32_t flags, uint32_t* stored) {
  if (driverType >= 3 && driverType <= 9) return false;
  if (driverType == 0) {
    *stored = flags & RM_BIND_AUTOMAP;
  } else if (driverType == 2 || driverType == 11 || driverType == 12 || driverType == 14) {
    *stored = (flags & RM_BIND_AUTOMAP) != 0 ? flags : 0;
  } else {
    *stored = flags;
  }
  return true;
}

}  // namespace api

KVT_EXPORT RM_STATUS LRM_GetPersistentBinding(HBA_WWN wwn, uint32_t kind, RM_NodeInfoList* list) {
  TraceCall("LRM_GetPersistentBinding:");
  if (core::IsWwnInTargetMode(wwn.wwn)) return kStatusTargetMode;
  if (list == nullptr) return kStatusNullBuffer;
  if (FeatureOff(wwn.wwn, kFeatureTargetMap)) return kStatusHardwareOrFirmwareNotSupported;
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  if (kind == 1) return Core().getCurrentBindings(wwn.wwn, adapter.Get(), list);
  if (kind != 0) return kStatusOk;
  const uint32_t capacity = list->NumberOfEntries;
  WorkList work;
  if (!work.Allocate(ListBytes(capacity))) return kStatusBufferAllocation;
  RM_NodeInfoList* stored = AsList(work);
  stored->NumberOfEntries = capacity;
  const uint32_t status = Core().getStoredBindings(wwn.wwn, adapter.Get(), stored);
  if (status == kStatusOk) {
    list->NumberOfEntries = stored->NumberOfEntries < capacity ? stored->NumberOfEntries : capacity;
    CopyBindings(list, stored, list->NumberOfEntries);
  } else if (status == kStatusMoreData) {
    list->NumberOfEntries = stored->NumberOfEntries;
  }
  return status;
}

// Scope bit 0 the binding store, bit 1 the running driver (a higher bit
// asks for both). With both, the write fails only when both parts failed:
// the entries carry what each part refused.
KVT_EXPORT RM_STATUS LRM_SetPersistentBinding(HBA_WWN wwn, uint32_t scope, RM_NodeInfoList* list) {
  TraceCall("LRM_SetPersistentBinding:");
  if (list == nullptr) return kStatusNullBuffer;
  if (FeatureOff(wwn.wwn, kFeatureTargetMap)) return kStatusHardwareOrFirmwareNotSupported;
  const bool toDriver = (scope & ~uint32_t{RM_BIND_SCOPE_STORE}) != 0;
  const bool toStore = (scope & ~uint32_t{RM_BIND_SCOPE_DRIVER}) != 0;
  uint32_t driverStatus = kStatusOk;
  if (toDriver) {
    driverStatus = Core().setBindingsImmediate(wwn.wwn, list);
    if (driverStatus != kStatusOk && driverStatus != kStatusTargetMode) driverStatus = kStatusSetPBindFailed;
  }
  uint32_t storeStatus = kStatusOk;
  if (toStore) {
    storeStatus = WriteStore(wwn, list);
    // A store write that could not even start is no refusal of entries.
    if (storeStatus == kStatusBufferAllocation || storeStatus == kStatusInvalidWwn) return storeStatus;
  }
  if (driverStatus == kStatusTargetMode || storeStatus == kStatusTargetMode) return kStatusTargetMode;
  if (toDriver && toStore)
    return driverStatus != kStatusOk && storeStatus != kStatusOk ? kStatusSetPBindFailed : kStatusOk;
  return toDriver ? driverStatus : storeStatus;
}

KVT_EXPORT RM_STATUS LRM_RemovePersistentBinding(HBA_WWN wwn, RM_NodeInfoList* list) {
  TraceCall("LRM_RemovePersistentBinding:");
  if (list == nullptr) return kStatusNullBuffer;
  if (FeatureOff(wwn.wwn, kFeatureTargetMap)) return kStatusHardwareOrFirmwareNotSupported;
  const uint32_t count = list->NumberOfEntries;
  WorkList work;
  if (!work.Allocate(uint64_t{count} * sizeof(RM_NodeInfoEntry) + kRemoveListSlackBytes))
    return kStatusBufferAllocation;
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  RM_NodeInfoList* removed = AsList(work);
  removed->NumberOfEntries = count;
  CopyBindings(removed, list, count);
  const bool trace = core::LogOn(core::kLogGeneral);
  if (trace) core::LogPrintf(core::RmLogFile.load(), "\nLRM_RemovePersistentBinding: Calling HBA_RemovePersistentBinding");
  const uint32_t status = Core().removeStoredBindings(wwn.wwn, adapter.Get(), removed);
  adapter.Close();
  if (trace)
    core::LogPrintf(core::RmLogFile.load(),
                    "\nLRM_RemovePersistentBinding: Back from HBA_RemovePersistentBinding. status=%08lx, "
                    "pTargets_entries=%08lx",
                    static_cast<unsigned long>(status), static_cast<unsigned long>(removed->NumberOfEntries));
  if (status != kStatusOk) return status;
  for (uint32_t i = 0; i < count; ++i) {
    list->Entry[i].NodeState = removed->Entry[i].NodeState;
    if (trace)
      core::LogPrintf(core::RmLogFile.load(),
                      "\nLRM_RemovePersistentBinding: Back from HBA_HBA_RemovePersistentBinding. "
                      "Entry_status=%08lx, pBindingentry_status=%08lx",
                      static_cast<unsigned long>(removed->Entry[i].NodeState),
                      static_cast<unsigned long>(list->Entry[i].NodeState));
  }
  return kStatusOk;
}

KVT_EXPORT RM_STATUS LRM_RemoveAllPersistentBindings(HBA_WWN wwn) {
  TraceCall("LRM_RemoveAllPersistentBindings:");
  if (FeatureOff(wwn.wwn, kFeatureTargetMap)) return kStatusHardwareOrFirmwareNotSupported;
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  return Core().removeAllStoredBindings(wwn.wwn, adapter.Get());
}

KVT_EXPORT RM_STATUS LRM_GetBindingCapability(HBA_WWN wwn, uint32_t* capability) {
  TraceCall("LRM_GetBindingCapability:");
  if (FeatureOff(wwn.wwn, kFeatureTargetMap)) return kStatusHardwareOrFirmwareNotSupported;
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  return Core().bindingCapability(wwn.wwn, adapter.Get(), capability);
}

// Stored flags of 0 read as binding by WWPN, the drivers' default.
KVT_EXPORT RM_STATUS LRM_GetBindingSupport(HBA_WWN wwn, uint32_t kind, uint32_t* flags) {
  TraceCall("LRM_GetBindingSupport:");
  if (FeatureOff(wwn.wwn, kFeatureTargetMap)) return kStatusHardwareOrFirmwareNotSupported;
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  if (kind == 1) return Core().currentBindingSupport(wwn.wwn, adapter.Get(), flags);
  if (kind != 0) return kStatusOk;
  const uint32_t status = Core().readBindingSupport(wwn.wwn, adapter.Get(), flags);
  if (status == kStatusOk && flags != nullptr && *flags == 0) *flags = RM_BIND_BY_WWPN;
  return status;
}

KVT_EXPORT RM_STATUS LRM_SetBindingSupport(HBA_WWN wwn, uint32_t flags) {
  TraceCall("LRM_SetBindingSupport:");
  if (FeatureOff(wwn.wwn, kFeatureTargetMap)) return kStatusHardwareOrFirmwareNotSupported;
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  uint32_t type = 0;
  if (GetDriverTypeByWwn(wwn.wwn, &type) != kStatusOk) return kStatusDriverTypeUnavailable;
  uint32_t stored = 0;
  if (!BindingSupportToStore(type, flags, &stored)) return kStatusOk;
  return Core().storeBindingSupport(wwn.wwn, adapter.Get(), stored);
}

KVT_EXPORT RM_STATUS LRM_GetRangeValue(HBA_WWN wwn, void* range) {
  TraceCall("LRM_GetRangeValue:");
  AdapterHandle adapter(wwn.wwn);
  if (!adapter.Opened()) return kStatusInvalidWwn;
  return Core().rangeValue(wwn.wwn, adapter.Get(), range);
}

KVT_EXPORT RM_STATUS LRM_AutoPBConfigure(HBA_WWN /*wwn*/, uint32_t flags) {
  TraceCall("LRM_AutoPBConfigure:");
  return Core().configureAutoPB(flags);
}

KVT_EXPORT RM_STATUS LRM_AutoPBState(HBA_WWN /*wwn*/, uint32_t* state) {
  TraceCall("LRM_AutoPBState:");
  return Core().autoPBState(state);
}

KVT_EXPORT RM_STATUS LRM_GetAllNodeInfo(HBA_WWN wwn, RM_NodeInfoList* list) {
  TraceCall("LRM_GetAllNodeInfo:");
  return ReadNodeList(wwn, kNodeLevelTargets, list);
}

KVT_EXPORT RM_STATUS LRM_GetAllNodeInfoV2(HBA_WWN wwn, uint32_t level, RM_NodeInfoList* list) {
  TraceCall("LRM_GetAllNodeInfoV2:");
  return ReadNodeList(wwn, level, list);
}

KVT_EXPORT RM_STATUS LRM_GetAllFCTargetPorts(HBA_WWN wwn, int32_t kind, void* list) {
  TraceCall("LRM_GetAllFCTargetPorts:");
  return Core().allFcTargetPorts(wwn.wwn, kind, list);
}
