// The local LUN list, LUN masking, optimized-access LUN, NVMe and fabric
// priority operations: each forwards to its storage routine (StorageCore.h)
// with its own arguments; the NVMe and priority operations trace their
// names first. The QFPA priority and VMID tables are not offered on this
// system.
#include "api/LocalGates.h"
#include "api/Status.h"
#include "api/StorageCore.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

// ---- LUN lists, masking and optimized-access LUNs -----------------------------

KVT_EXPORT RM_STATUS LRM_GetLunList(HBA_WWN wwn, HBA_WWN targetWwn, int32_t source, void* list) {
  return Storage().getLunList(wwn.wwn, targetWwn.wwn, source, list);
}
KVT_EXPORT RM_STATUS LRM_GetOASLunList(HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, int32_t kind, void* list) {
  return Storage().getOasLunList(wwn.wwn, vportWwn.wwn, targetWwn.wwn, kind, list);
}
KVT_EXPORT RM_STATUS LRM_GetOASLunListV2(HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, int32_t kind,
                                         void* list) {
  return Storage().getOasLunListV2(wwn.wwn, vportWwn.wwn, targetWwn.wwn, kind, list);
}
KVT_EXPORT RM_STATUS LRM_SetLunMask(HBA_WWN wwn, HBA_WWN targetWwn, int32_t option, int32_t firstLun,
                                    int32_t lunCount, int32_t operation) {
  return Storage().setLunMask(wwn.wwn, targetWwn.wwn, option, firstLun, lunCount, operation);
}
KVT_EXPORT RM_STATUS LRM_GetLunUnMaskByHba(HBA_WWN wwn, int32_t option, int32_t* state) {
  return Storage().getLunUnMaskByHba(wwn.wwn, option, state);
}
KVT_EXPORT RM_STATUS LRM_GetLunUnMaskByTarget(HBA_WWN wwn, HBA_WWN targetWwn, int32_t option, int32_t* state) {
  return Storage().getLunUnMaskByTarget(wwn.wwn, targetWwn.wwn, option, state);
}
KVT_EXPORT RM_STATUS LRM_RescanLuns(HBA_WWN wwn, HBA_WWN targetWwn) {
  return Storage().rescanLuns(wwn.wwn, targetWwn.wwn);
}
KVT_EXPORT RM_STATUS LRM_SetOASLunState(HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, int32_t lun,
                                        int32_t value, int32_t kind) {
  return Storage().setOasLunState(wwn.wwn, vportWwn.wwn, targetWwn.wwn, lun, value, kind);
}
KVT_EXPORT RM_STATUS LRM_SetOASLunInfo(HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn, int32_t lun,
                                       void* setting) {
  return Storage().setOasLunInfo(wwn.wwn, vportWwn.wwn, targetWwn.wwn, lun, setting);
}

// ---- NVMe over Fibre Channel ----------------------------------------------------

KVT_EXPORT RM_STATUS LRM_SetNvmeSubystemTable(HBA_WWN wwn, uint8_t action, void* entry) {
  TraceCall("LRM_SetNvmeSubystemTable:");
  return Storage().setNvmeSubsystemTable(wwn.wwn, action, entry);
}
KVT_EXPORT RM_STATUS LRM_GetNvmeSubsystemList(HBA_WWN wwn, HBA_WWN targetWwn, void* list, uint8_t value1,
                                              uint8_t value2) {
  TraceCall("LRM_GetNvmeSubsystemList:");
  return Storage().getNvmeSubsystemList(wwn.wwn, targetWwn.wwn, list, value1, value2);
}
KVT_EXPORT RM_STATUS LRM_GetNvmeControllerList(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                               uint32_t namespaceId, void* list) {
  TraceCall("LRM_GetNvmeControllerList:");
  return Storage().getNvmeControllerList(wwn.wwn, targetWwn.wwn, nqn, namespaceId, list);
}
KVT_EXPORT RM_STATUS LRM_GetNvmeFeatures(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t value1,
                                         uint32_t value2, void* features, uint8_t value3) {
  TraceCall("LRM_GetNvmeFeatures:");
  return Storage().getNvmeFeatures(wwn.wwn, targetWwn.wwn, nqn, value1, value2, features, value3);
}
KVT_EXPORT RM_STATUS LRM_GetNvmeControllerAttributes(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                                     uint16_t controllerId, void* identify, uint32_t value1,
                                                     uint8_t value2) {
  TraceCall("LRM_GetNvmeControllerAttributes:");
  return Storage().getNvmeControllerAttributes(wwn.wwn, targetWwn.wwn, nqn, controllerId, identify, value1, value2);
}
KVT_EXPORT RM_STATUS LRM_GetNvmeNamespaceAttributes(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                                    uint16_t value1, uint32_t value2, uint32_t value3,
                                                    void* identify, uint32_t value4, uint8_t value5) {
  TraceCall("LRM_GetNvmeNamespaceAttributes:");
  return Storage().getNvmeNamespaceAttributes(wwn.wwn, targetWwn.wwn, nqn, value1, value2, value3, identify, value4,
                                              value5);
}
KVT_EXPORT RM_STATUS LRM_GetNvmeNamespaceList(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                              uint16_t controllerId, uint32_t selector, void* list, uint8_t value) {
  TraceCall("LRM_GetNvmeNamespaceList:");
  return Storage().getNvmeNamespaceList(wwn.wwn, targetWwn.wwn, nqn, controllerId, selector, list, value);
}
KVT_EXPORT RM_STATUS LRM_DeleteNamespace(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t value1,
                                         uint32_t value2, uint8_t flag) {
  TraceCall("LRM_DeleteNamespace:");
  return Storage().deleteNamespace(wwn.wwn, targetWwn.wwn, nqn, value1, value2, flag);
}
KVT_EXPORT RM_STATUS LRM_CreateNamespace(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint16_t controllerId,
                                         uint64_t size, uint32_t* namespaceId, uint8_t value) {
  TraceCall("LRM_CreateNamespace:");
  return Storage().createNamespace(wwn.wwn, targetWwn.wwn, nqn, controllerId, size, namespaceId, value);
}
KVT_EXPORT RM_STATUS LRM_AttachNamespace(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint64_t value1,
                                         uint32_t value2) {
  TraceCall("LRM_AttachNamespace:");
  return Storage().attachNamespace(wwn.wwn, targetWwn.wwn, nqn, value1, value2);
}
KVT_EXPORT RM_STATUS LRM_DetachNamespace(HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn, uint64_t value1,
                                         uint32_t value2) {
  TraceCall("LRM_DetachNamespace:");
  return Storage().detachNamespace(wwn.wwn, targetWwn.wwn, nqn, value1, value2);
}

// ---- Fabric priority and VMID tables ---------------------------------------------

KVT_EXPORT RM_STATUS LRM_GetPriorityLevelList(HBA_WWN wwn, void* list) {
  TraceCall("LRM_GetPriorityLevelList:");
  return Storage().getPriorityLevelList(wwn.wwn, list);
}
KVT_EXPORT RM_STATUS LRM_GetQFPAPriorityList(HBA_WWN, void*) {
  TraceCall("LRM_GetQFPAPriorityList:");
  return kStatusNotSupported;
}
KVT_EXPORT RM_STATUS LRM_GetVMIDMapping(HBA_WWN, void*) {
  TraceCall("LRM_GetVMIDMapping:");
  return kStatusNotSupported;
}
KVT_EXPORT RM_STATUS LRM_UpdateVMIDMapping(HBA_WWN, void*) {
  TraceCall("LRM_UpdateVMIDMapping:");
  return kStatusNotSupported;
}
