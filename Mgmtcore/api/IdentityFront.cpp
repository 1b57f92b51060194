// The RM_ operations of the WWN, adapter identity and virtual-port
// families: one row each (variant and argument checks), the legs beside
// it. Three answer without routing: the company-identifier test of a port
// WWN, and the node-name tests of the remote client.
#include <cstdint>

#include "api/Branches.h"
#include "api/FrontTable.h"
#include "api/LocalHelpers.h"
#include "api/Status.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

namespace {

constexpr CheckStep kOutNull186{ArgumentCheck::NullOut, kStatusNullBuffer};
constexpr CheckStep kNameNull186{ArgumentCheck::NullName, kStatusNullBuffer};

constexpr FrontRow kRows[] = {
    {"RM_GetWWNCapability", Variant::Full},
    {"RM_ReadWWN", Variant::Full},
    {"RM_ChangeWWN", Variant::Full},
    {"RM_RestoreWWN", Variant::Full},
    {"RM_VPCreate", Variant::WithoutCim, {kOutNull186}},
    {"RM_VPDelete", Variant::WithoutCim},
    {"RM_VPList", Variant::Full, {kOutNull186}},
    {"RM_VPListTargets", Variant::Full, {kOutNull186}},
    {"RM_VPAutoGenGetNext", Variant::WithoutCim},
    {"RM_VPAutoGenCreate", Variant::WithoutCim},
    {"RM_VPGetAttributes", Variant::Full},
    {"RM_VPReadyStatus", Variant::WithoutCim},
    {"RM_VMGetHostInfo", Variant::WithoutCim, {kOutNull186}},
    {"RM_ListVM", Variant::WithoutCim, {kOutNull186}},
    {"RM_GetVMInfo", Variant::WithoutCim, {kNameNull186, kOutNull186}},
    {"RM_GetVMFromVPort", Variant::WithoutCim, {kOutNull186}},
    {"RM_GetVPortFromVM", Variant::WithoutCim, {kOutNull186}},
};

consteval const FrontRow& Row(std::string_view name) { return FindRow(kRows, name); }

int32_t* AsSigned(uint32_t* value) { return reinterpret_cast<int32_t*>(value); }

}  // namespace

// ---- WWNs ------------------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_GetWWNCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability) {
  return RouteRow(Row("RM_GetWWNCapability"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetWWNCapability(host, wwn, capability); },
                   .local = [&] { return LRM_GetWWNCapability(wwn, AsSigned(capability)); },
                   .remote = [&] { return Remote().GetWWNCapability(host, wwn, capability); }});
}

KVT_EXPORT RM_STATUS RM_ReadWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn,
                                uint32_t* detail) {
  return RouteRow(Row("RM_ReadWWN"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().ReadWWN(host, wwn, kind, wwpn, wwnn, detail); },
                   .local = [&] { return LRM_ReadWWN(wwn, static_cast<int32_t>(kind), wwpn, wwnn, AsSigned(detail)); },
                   .remote = [&] { return Remote().ReadWWN(host, wwn, kind, wwpn, wwnn, detail); }});
}

KVT_EXPORT RM_STATUS RM_ChangeWWN(RM_HostAddr host, HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t kind,
                                  uint32_t* detail) {
  return RouteRow(
      Row("RM_ChangeWWN"), host, wwn.wwn, {},
      {.cim = [&] { return Cim().ChangeWWN(host, wwn, newWwpn, newWwnn, kind, detail); },
       .local = [&] { return LRM_ChangeWWN(wwn, newWwpn, newWwnn, static_cast<int32_t>(kind), AsSigned(detail)); },
       .remote = [&] { return Remote().ChangeWWN(host, wwn, newWwpn, newWwnn, kind, detail); }});
}

KVT_EXPORT RM_STATUS RM_RestoreWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* detail) {
  return RouteRow(Row("RM_RestoreWWN"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().RestoreWWN(host, wwn, kind, detail); },
                   .local = [&] { return LRM_RestoreWWN(wwn, static_cast<int32_t>(kind), AsSigned(detail)); },
                   .remote = [&] { return Remote().RestoreWWN(host, wwn, kind, detail); }});
}

// ---- Identity --------------------------------------------------------------------

// Asked of the fabric whatever the host kind.
KVT_EXPORT RM_STATUS RM_GetSymbolicNodeName(RM_HostAddr host, HBA_WWN wwn, char* name) {
  if (name == nullptr) return kStatusNullBuffer;
  return Remote().GetSymbolicNodeName(host, wwn, name);
}

// 0 ("yes") when bytes 2-4 hold the maker's principal company identifier.
KVT_EXPORT uint32_t RM_IsKorvatPort(const HBA_WWN* wwn) {
  return HasKorvatOui(wwn != nullptr ? wwn->wwn : nullptr) ? 0 : 1;
}

KVT_EXPORT RM_STATUS RM_IsKorvatNodeName(RM_HostAddr host, HBA_WWN nodeWwn) {
  return Remote().CheckKorvatNodeName(host, nodeWwn);
}

// ---- Virtual ports ---------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_VPCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name) {
  return RouteRow(Row("RM_VPCreate"), host, wwn.wwn, {.out = vport},
                  {.local = [&] { return LRM_VPCreate(wwn, vport, name); },
                   .remote = [&] { return Remote().VPCreate(host, wwn, vport, name); }});
}

KVT_EXPORT RM_STATUS RM_VPDelete(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn) {
  return RouteRow(Row("RM_VPDelete"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_VPDelete(wwn, vportWwn); },
                   .remote = [&] { return Remote().VPDelete(host, wwn, vportWwn); }});
}

KVT_EXPORT RM_STATUS RM_VPList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(Row("RM_VPList"), host, wwn.wwn, {.out = list},
                  {.cim = [&] { return Cim().VPList(host, wwn, list); },
                   .local = [&] { return LRM_VPList(wwn, list); },
                   .remote = [&] { return Remote().VPList(host, wwn, list); }});
}

KVT_EXPORT RM_STATUS RM_VPListTargets(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* list) {
  return RouteRow(Row("RM_VPListTargets"), host, wwn.wwn, {.out = list},
                  {.cim = [&] { return Cim().VPListTargets(host, wwn, vportWwn, list); },
                   .local = [&] { return LRM_VPListTargets(wwn, vportWwn, list); },
                   .remote = [&] { return Remote().VPListTargets(host, wwn, vportWwn, list); }});
}

KVT_EXPORT RM_STATUS RM_VPAutoGenGetNext(RM_HostAddr host, HBA_WWN wwn, char* name, void* next) {
  return RouteRow(Row("RM_VPAutoGenGetNext"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_VPAutoGenGetNext(wwn, name, next); },
                   .remote = [&] { return Remote().VPAutoGenGetNext(host, wwn, name, next); }});
}

// No check of its own: the local operation refuses a null record (186).
KVT_EXPORT RM_STATUS RM_VPAutoGenCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name) {
  return RouteRow(Row("RM_VPAutoGenCreate"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_VPAutoGenCreate(wwn, vport, name); },
                   .remote = [&] { return Remote().VPAutoGenCreate(host, wwn, vport, name); }});
}

KVT_EXPORT RM_STATUS RM_VPGetAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* attributes) {
  return RouteRow(Row("RM_VPGetAttributes"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().VPGetAttributes(host, wwn, vportWwn, attributes); },
                   .local = [&] { return LRM_VPGetAttributes(wwn, vportWwn, attributes); },
                   .remote = [&] { return Remote().VPGetAttributes(host, wwn, vportWwn, attributes); }});
}

KVT_EXPORT RM_STATUS RM_VPReadyStatus(RM_HostAddr host, HBA_WWN wwn, uint32_t* checklist, uint32_t* ready) {
  return RouteRow(Row("RM_VPReadyStatus"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_VPReadyStatus(wwn, checklist, AsSigned(ready)); },
                   .remote = [&] { return Remote().VPReadyStatus(host, wwn, checklist, ready); }});
}

// ---- Virtual machines: the local operations get their own buffers only -----------

KVT_EXPORT RM_STATUS RM_VMGetHostInfo(RM_HostAddr host, HBA_WWN wwn, void* info) {
  return RouteRow(Row("RM_VMGetHostInfo"), host, wwn.wwn, {.out = info},
                  {.local = [&] { return LRM_VMGetHostInfo(info); },
                   .remote = [&] { return Remote().VMGetHostInfo(host, wwn, info); }});
}

KVT_EXPORT RM_STATUS RM_ListVM(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(
      Row("RM_ListVM"), host, wwn.wwn, {.out = list},
      {.local = [&] { return LRM_ListVM(list); }, .remote = [&] { return Remote().ListVM(host, wwn, list); }});
}

KVT_EXPORT RM_STATUS RM_GetVMInfo(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* info) {
  return RouteRow(Row("RM_GetVMInfo"), host, wwn.wwn, {.out = info, .name = vmName},
                  {.local = [&] { return LRM_GetVMInfo(vmName, info); },
                   .remote = [&] { return Remote().GetVMInfo(host, wwn, vmName, info); }});
}

KVT_EXPORT RM_STATUS RM_GetVMFromVPort(RM_HostAddr host, HBA_WWN wwn, const void* vport, char* vmName) {
  return RouteRow(Row("RM_GetVMFromVPort"), host, wwn.wwn, {.out = vmName},
                  {.local = [&] { return LRM_GetVMFromVPort(vport, vmName); },
                   .remote = [&] { return Remote().GetVMFromVPort(host, wwn, vport, vmName); }});
}

KVT_EXPORT RM_STATUS RM_GetVPortFromVM(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* vport) {
  return RouteRow(Row("RM_GetVPortFromVM"), host, wwn.wwn, {.out = vport},
                  {.local = [&] { return LRM_GetVPortFromVM(vmName, vport); },
                   .remote = [&] { return Remote().GetVPortFromVM(host, wwn, vmName, vport); }});
}
