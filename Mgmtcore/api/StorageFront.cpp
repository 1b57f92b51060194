// The RM_ operations of the LUN, optimized-access LUN, NVMe, fabric
// priority and VMID families: one row each (variant and what a host that
// may not have the operation gets), the legs beside it. The NVMe, QFPA and
// VMID operations serve ports of this host only; the LUN mask and LUN list
// check their arguments before anything is routed; the LUN mount goes to
// the named host's agent whatever the address.
#include <cstdint>

#include "api/Branches.h"
#include "api/FrontTable.h"
#include "api/Status.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

namespace {

constexpr uint32_t kHighestMaskedLun = 255;

// A port of this host only: a CIM host and another host's port get 'refusal'.
constexpr FrontRow LocalOnlyRow(const char* name, uint32_t refusal) {
  return {.name = name, .variant = Variant::LocalOnly, .otherStatus = refusal, .cimStatus = refusal};
}

constexpr FrontRow kRows[] = {
    {"RM_GetLunList", Variant::Full},
    {"RM_SetLunMask", Variant::WithoutCim},
    {"RM_GetLunUnMaskByHba", Variant::WithoutCim},
    {"RM_GetLunUnMaskByTarget", Variant::WithoutCim},
    {"RM_RescanLuns", Variant::WithoutCim},
    {"RM_SetOASLunState", Variant::Full},
    {"RM_SetOASLunInfo", Variant::Full},
    {"RM_GetOASLunList", Variant::Full},
    {"RM_GetOASLunListV2", Variant::Full},
    LocalOnlyRow("RM_SetNvmeSubystemTable", kStatusLocalOnly),
    LocalOnlyRow("RM_GetNvmeSubsystemList", kStatusLocalOnly),
    LocalOnlyRow("RM_GetNvmeControllerList", kStatusLocalOnly),
    LocalOnlyRow("RM_GetNvmeFeatures", kStatusLocalOnly),
    LocalOnlyRow("RM_GetNvmeControllerAttributes", kStatusLocalOnly),
    LocalOnlyRow("RM_GetNvmeNamespaceAttributes", kStatusLocalOnly),
    LocalOnlyRow("RM_GetNvmeNamespaceList", kStatusLocalOnly),
    LocalOnlyRow("RM_DeleteNamespace", kStatusLocalOnly),
    LocalOnlyRow("RM_CreateNamespace", kStatusLocalOnly),
    LocalOnlyRow("RM_AttachNamespace", kStatusLocalOnly),
    LocalOnlyRow("RM_DetachNamespace", kStatusLocalOnly),
    {"RM_GetPriorityLevelList", Variant::Full},
    LocalOnlyRow("RM_GetQFPAPriorityList", kStatusNotSupported),
    LocalOnlyRow("RM_GetVMIDMapping", kStatusNotSupported),
    LocalOnlyRow("RM_UpdateVMIDMapping", kStatusNotSupported),
};

consteval const FrontRow& Row(std::string_view name) { return FindRow(kRows, name); }

// The mask operations and the LUN range a mask may cover: 0, or 21.
uint32_t CheckLunMask(uint32_t firstLun, uint32_t lunCount, uint32_t operation) {
  switch (operation) {
    case RM_LUNMASK_OP_1:
    case RM_LUNMASK_OP_2:
    case RM_LUNMASK_OP_4:
    case RM_LUNMASK_OP_80000001:
      if (lunCount == 0) return kStatusParameterInvalid;
      break;
    case RM_LUNMASK_OP_80000002:
    case RM_LUNMASK_OP_80000004:
      break;
    default:
      return kStatusParameterInvalid;
  }
  // A range ending at LUN 255 is refused too (first + count counts one past it).
  if (uint64_t{firstLun} + lunCount > kHighestMaskedLun) return kStatusParameterInvalid;
  return kStatusOk;
}

int32_t Signed(uint32_t value) { return static_cast<int32_t>(value); }
int32_t* Signed(uint32_t* value) { return reinterpret_cast<int32_t*>(value); }

}  // namespace

// ---- LUNs ---------------------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_GetLunList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint32_t source, void* list) {
  if (list == nullptr) return kStatusNullBuffer;
  if (*static_cast<const uint32_t*>(list) == 0) return kStatusMoreData;  // no room for any LUN
  return RouteRow(Row("RM_GetLunList"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetLunList(host, wwn, targetWwn, source, list); },
                   .local = [&] { return LRM_GetLunList(wwn, targetWwn, Signed(source), list); },
                   .remote = [&] { return Remote().GetLunList(host, wwn, targetWwn, source, list); }});
}

KVT_EXPORT RM_STATUS RM_SetLunMask(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint32_t destination,
                                   uint32_t firstLun, uint32_t lunCount, uint32_t operation) {
  if (const uint32_t refused = CheckLunMask(firstLun, lunCount, operation); refused != kStatusOk) return refused;
  return RouteRow(Row("RM_SetLunMask"), host, wwn.wwn, {},
                  {.local = [&] {
                     return LRM_SetLunMask(wwn, targetWwn, Signed(destination), Signed(firstLun), Signed(lunCount),
                                           Signed(operation));
                   },
                   .remote = [&] {
                     return Remote().SetLunMask(host, wwn, targetWwn, destination, firstLun, lunCount, operation);
                   }});
}

KVT_EXPORT RM_STATUS RM_GetLunUnMaskByHba(RM_HostAddr host, HBA_WWN wwn, uint32_t source, uint32_t* state) {
  return RouteRow(Row("RM_GetLunUnMaskByHba"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetLunUnMaskByHba(wwn, Signed(source), Signed(state)); },
                   .remote = [&] { return Remote().GetLunUnMaskByHba(host, wwn, source, state); }});
}

KVT_EXPORT RM_STATUS RM_GetLunUnMaskByTarget(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint32_t source,
                                             uint32_t* state) {
  return RouteRow(Row("RM_GetLunUnMaskByTarget"), host, wwn.wwn, {},
                  {.local = [&] {
                     return LRM_GetLunUnMaskByTarget(wwn, targetWwn, Signed(source), Signed(state));
                   },
                   .remote = [&] { return Remote().GetLunUnMaskByTarget(host, wwn, targetWwn, source, state); }});
}

KVT_EXPORT RM_STATUS RM_RescanLuns(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn) {
  return RouteRow(Row("RM_RescanLuns"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_RescanLuns(wwn, targetWwn); },
                   .remote = [&] { return Remote().RescanLuns(host, wwn, targetWwn); }});
}

KVT_EXPORT RM_STATUS RM_SetOASLunState(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn,
                                       uint32_t lun, uint32_t state, uint32_t destination) {
  return RouteRow(
      Row("RM_SetOASLunState"), host, wwn.wwn, {},
      {.cim = [&] { return Cim().SetOASLunState(host, wwn, vportWwn, targetWwn, lun, state, destination); },
       .local = [&] {
         return LRM_SetOASLunState(wwn, vportWwn, targetWwn, Signed(lun), Signed(state), Signed(destination));
       },
       .remote = [&] { return Remote().SetOASLunState(host, wwn, vportWwn, targetWwn, lun, state, destination); }});
}

KVT_EXPORT RM_STATUS RM_SetOASLunInfo(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn,
                                      uint32_t lun, void* setting) {
  return RouteRow(Row("RM_SetOASLunInfo"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().SetOASLunInfo(host, wwn, vportWwn, targetWwn, lun, setting); },
                   .local = [&] { return LRM_SetOASLunInfo(wwn, vportWwn, targetWwn, Signed(lun), setting); },
                   .remote = [&] { return Remote().SetOASLunInfo(host, wwn, vportWwn, targetWwn, lun, setting); }});
}

KVT_EXPORT RM_STATUS RM_GetOASLunList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn,
                                      uint32_t source, void* list) {
  return RouteRow(Row("RM_GetOASLunList"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetOASLunList(host, wwn, vportWwn, targetWwn, source, list); },
                   .local = [&] { return LRM_GetOASLunList(wwn, vportWwn, targetWwn, Signed(source), list); },
                   .remote = [&] { return Remote().GetOASLunList(host, wwn, vportWwn, targetWwn, source, list); }});
}

KVT_EXPORT RM_STATUS RM_GetOASLunListV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn,
                                        uint32_t source, void* list) {
  return RouteRow(Row("RM_GetOASLunListV2"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetOASLunListV2(host, wwn, vportWwn, targetWwn, source, list); },
                   .local = [&] { return LRM_GetOASLunListV2(wwn, vportWwn, targetWwn, Signed(source), list); },
                   .remote = [&] { return Remote().GetOASLunListV2(host, wwn, vportWwn, targetWwn, source, list); }});
}

// No port and no routing: the named host's agent mounts the LUN.
KVT_EXPORT RM_STATUS RM_MountRemoteLun(RM_HostAddr host, const void* lun, uint32_t length, char16_t* mountPoint,
                                       uint8_t flag) {
  return Remote().MountRemoteLun(host, lun, length, mountPoint, flag);
}

// ---- NVMe administration: ports of this host only ------------------------------------

KVT_EXPORT RM_STATUS RM_SetNvmeSubystemTable(RM_HostAddr host, HBA_WWN wwn, uint8_t action, void* entry) {
  return RouteRow(Row("RM_SetNvmeSubystemTable"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_SetNvmeSubystemTable(wwn, action, entry); }});
}

KVT_EXPORT RM_STATUS RM_GetNvmeSubsystemList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, void* list,
                                             uint8_t value1, uint8_t value2) {
  return RouteRow(Row("RM_GetNvmeSubsystemList"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetNvmeSubsystemList(wwn, targetWwn, list, value1, value2); }});
}

KVT_EXPORT RM_STATUS RM_GetNvmeControllerList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                              uint32_t namespaceId, void* list) {
  return RouteRow(Row("RM_GetNvmeControllerList"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetNvmeControllerList(wwn, targetWwn, nqn, namespaceId, list); }});
}

KVT_EXPORT RM_STATUS RM_GetNvmeFeatures(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                        uint16_t value1, uint32_t value2, void* features, uint8_t value3) {
  return RouteRow(
      Row("RM_GetNvmeFeatures"), host, wwn.wwn, {},
      {.local = [&] { return LRM_GetNvmeFeatures(wwn, targetWwn, nqn, value1, value2, features, value3); }});
}

KVT_EXPORT RM_STATUS RM_GetNvmeControllerAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn,
                                                    const char* nqn, uint16_t controllerId, void* identify,
                                                    uint32_t value1, uint8_t value2) {
  return RouteRow(Row("RM_GetNvmeControllerAttributes"), host, wwn.wwn, {},
                  {.local = [&] {
                    return LRM_GetNvmeControllerAttributes(wwn, targetWwn, nqn, controllerId, identify, value1,
                                                           value2);
                  }});
}

KVT_EXPORT RM_STATUS RM_GetNvmeNamespaceAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn,
                                                   const char* nqn, uint16_t value1, uint32_t value2,
                                                   uint32_t value3, void* identify, uint32_t value4,
                                                   uint8_t value5) {
  return RouteRow(Row("RM_GetNvmeNamespaceAttributes"), host, wwn.wwn, {},
                  {.local = [&] {
                    return LRM_GetNvmeNamespaceAttributes(wwn, targetWwn, nqn, value1, value2, value3, identify,
                                                          value4, value5);
                  }});
}

KVT_EXPORT RM_STATUS RM_GetNvmeNamespaceList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                             uint16_t controllerId, uint32_t selector, void* list, uint8_t value) {
  return RouteRow(
      Row("RM_GetNvmeNamespaceList"), host, wwn.wwn, {},
      {.local = [&] { return LRM_GetNvmeNamespaceList(wwn, targetWwn, nqn, controllerId, selector, list, value); }});
}

KVT_EXPORT RM_STATUS RM_DeleteNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                        uint16_t value1, uint32_t value2, uint8_t value3) {
  return RouteRow(Row("RM_DeleteNamespace"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_DeleteNamespace(wwn, targetWwn, nqn, value1, value2, value3); }});
}

KVT_EXPORT RM_STATUS RM_CreateNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                        uint16_t controllerId, uint64_t size, uint32_t* namespaceId, uint8_t value) {
  return RouteRow(
      Row("RM_CreateNamespace"), host, wwn.wwn, {},
      {.local = [&] { return LRM_CreateNamespace(wwn, targetWwn, nqn, controllerId, size, namespaceId, value); }});
}

KVT_EXPORT RM_STATUS RM_AttachNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                        uint64_t value1, uint32_t value2) {
  return RouteRow(Row("RM_AttachNamespace"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_AttachNamespace(wwn, targetWwn, nqn, value1, value2); }});
}

KVT_EXPORT RM_STATUS RM_DetachNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, const char* nqn,
                                        uint64_t value1, uint32_t value2) {
  return RouteRow(Row("RM_DetachNamespace"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_DetachNamespace(wwn, targetWwn, nqn, value1, value2); }});
}

// ---- Fabric priority and VMID tables --------------------------------------------------

KVT_EXPORT RM_STATUS RM_GetPriorityLevelList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(Row("RM_GetPriorityLevelList"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetPriorityLevelList(host, wwn, list); },
                   .local = [&] { return LRM_GetPriorityLevelList(wwn, list); },
                   .remote = [&] { return Remote().GetPriorityLevelList(host, wwn, list); }});
}

KVT_EXPORT RM_STATUS RM_GetQFPAPriorityList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(Row("RM_GetQFPAPriorityList"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetQFPAPriorityList(wwn, list); }});
}

KVT_EXPORT RM_STATUS RM_GetVMIDMapping(RM_HostAddr host, HBA_WWN wwn, void* table) {
  return RouteRow(Row("RM_GetVMIDMapping"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetVMIDMapping(wwn, table); }});
}

KVT_EXPORT RM_STATUS RM_UpdateVMIDMapping(RM_HostAddr host, HBA_WWN wwn, void* update) {
  return RouteRow(Row("RM_UpdateVMIDMapping"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_UpdateVMIDMapping(wwn, update); }});
}
