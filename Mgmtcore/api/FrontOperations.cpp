// The RM_ operations of the adapter attribute family: each names its
// variant of the routing rule and hands the call, unchanged, to the CIM
// branch, the local operation of the same name or the remote one.
#include <cstring>

#include "api/Branches.h"
#include "api/HostAddress.h"
#include "api/LocalPorts.h"
#include "api/Routing.h"
#include "api/Status.h"
#include "base/Trace.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

KVT_EXPORT RM_STATUS RM_GetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetHBAAttributes(host, wwn, list, size); },
                         .local = [&] { return LRM_GetHBAAttributes(wwn, list, size); },
                         .remote = [&] { return Remote().GetHbaAttributes(host, wwn, list, size); }});
}

KVT_EXPORT RM_STATUS RM_GetDiscoveryAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list,
                                               uint32_t* size) {
  return RouteOperation(Variant::CimRefused, host, wwn.wwn,
                        {.local = [&] { return LRM_GetDiscoveryAttributes(wwn, list, size); },
                         .remote = [&] { return Remote().GetDiscoveryAttributes(host, wwn, list, size); }});
}

KVT_EXPORT RM_STATUS RM_GetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetPortAttributes(host, wwn, list, size); },
                         .local = [&] { return LRM_GetPortAttributes(wwn, list, size); },
                         .remote = [&] { return Remote().GetPortAttributes(host, wwn, list, size); }});
}

KVT_EXPORT RM_STATUS RM_GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetPortStatistics(host, wwn, list, size); },
                         .local = [&] { return LRM_GetPortStatistics(wwn, list, size); },
                         .remote = [&] { return Remote().GetPortStatistics(host, wwn, list, size); }});
}

// The host names the host: kind byte 0 is this one.
KVT_EXPORT RM_STATUS RM_GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list,
                                            uint32_t* size) {
  return RouteOperation(Variant::Host, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetServerAttributes(host, wwn, list, size); },
                         .local = [&] { return LRM_GetServerAttributes(wwn, list, size); },
                         .remote = [&] { return Remote().GetServerAttributes(host, wwn, list, size); }});
}

// Every address that is not a CIM host gets this host's versions. No block:
// 4 on every route (a CIM host's versions would be written through it).
KVT_EXPORT RM_STATUS RM_GetAllVersions(RM_HostAddr host, char* versions) {
  if (versions == nullptr) return kStatusInvalidArgument;
  return RouteOperation(Variant::HostWithoutRemote, host, nullptr,
                        {.cim = [&] { return Cim().GetAllVersions(host, versions); },
                         .local = [&] { return LRM_GetAllVersions(versions); }});
}

KVT_EXPORT RM_STATUS RM_GetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun,
                                         RM_AttributeList* list, uint32_t* size) {
  return RouteOperation(
      Variant::Full, host, wwn.wwn,
      {.cim = [&] { return Cim().GetLunAttributes(host, wwn, targetWwn, lun, list, size); },
       .local = [&] { return LRM_GetLunAttributes(wwn, targetWwn, lun, list, size); },
       .remote = [&] { return Remote().GetLunAttributes(host, wwn, targetWwn, lun, list, size); }});
}

// Counters of another host's port are not reset from here.
KVT_EXPORT RM_STATUS RM_ResetPortStatistics(RM_HostAddr host, HBA_WWN wwn) {
  return RouteOperation(Variant::WithoutCim, host, wwn.wwn,
                        {.local = [&] { return LRM_ResetPortStatistics(wwn); },
                         .remote = [&] { return kStatusHardwareOrFirmwareNotSupported; }});
}

KVT_EXPORT RM_STATUS RM_Clear10GBaseTCounter(RM_HostAddr host, HBA_WWN wwn) {
  return RouteOperation(Variant::WithoutCim, host, wwn.wwn,
                        {.local = [&] { return LRM_Clear10GBaseTCounter(wwn); },
                         .remote = [&] { return Remote().Clear10GBaseTCounter(host, wwn); }});
}

KVT_EXPORT RM_STATUS RM_GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetHBAFeature(host, wwn, feature, value); },
                         .local = [&] { return LRM_GetHBAFeature(wwn, static_cast<int32_t>(feature), value); },
                         .remote = [&] { return Remote().GetHBAFeature(host, wwn, feature, value); }});
}

KVT_EXPORT RM_STATUS RM_GetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t size, uint8_t* features) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetHBAFeatureList(host, wwn, size, features); },
                         .local = [&] { return LRM_GetHBAFeatureList(wwn, size, features); },
                         .remote = [&] { return Remote().GetHBAFeatureList(host, wwn, size, features); }});
}

// No output: 186 on every route, as the remote form answers.
KVT_EXPORT RM_STATUS RM_GetDriverType(RM_HostAddr host, HBA_WWN wwn, uint32_t* driverType) {
  if (driverType == nullptr) return kStatusNullBuffer;
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetDriverType(host, wwn, driverType); },
                         .local = [&] { return LRM_GetDriverType(wwn, driverType); },
                         .remote = [&] { return Remote().GetDriverType(host, wwn, driverType); }});
}

KVT_EXPORT RM_STATUS RM_mplGetAdapterDriverDeviceInstance(RM_HostAddr host, HBA_WWN wwn, int32_t* instance) {
  return RouteOperation(Variant::WithoutCim, host, wwn.wwn,
                        {.local = [&] { return LRM_mplGetAdapterDriverDeviceInstance(wwn, instance); },
                         .remote = [&] { return Remote().mplGetAdapterDriverDeviceInstance(host, wwn, instance); }});
}

KVT_EXPORT RM_STATUS RM_mplGetAdapterWwn(RM_HostAddr host, HBA_WWN wwn, int32_t instance, HBA_WWN* adapterWwn) {
  return RouteOperation(Variant::WithoutCim, host, wwn.wwn,
                        {.local = [&] { return LRM_mplGetAdapterWwn(wwn, instance, adapterWwn); },
                         .remote = [&] { return Remote().mplGetAdapterWWN(host, wwn, instance, adapterWwn); }});
}

KVT_EXPORT RM_STATUS RM_QueryHBA(RM_HostAddr host, HBA_WWN wwn) {
  return RouteOperation(Variant::WithoutCim, host, wwn.wwn,
                        {.local = [&] { return LRM_QueryHBA(wwn); },
                         .remote = [&] { return Remote().QueryHBA(host, wwn); }});
}

KVT_EXPORT RM_STATUS RM_getZdlLibraryVersion(RM_HostAddr host, HBA_WWN wwn, uint32_t* major, uint32_t* minor) {
  return RouteOperation(Variant::WithoutCim, host, wwn.wwn,
                        {.local = [&] { return LRM_getZdlLibraryVersion(wwn, major, minor); },
                         .remote = [&] { return Remote().getZdlLibraryVersion(host, wwn, major, minor); }});
}

KVT_EXPORT RM_STATUS RM_SetAdapterAttribute(RM_HostAddr host, HBA_WWN wwn, uint16_t id, void* value,
                                            uint32_t length) {
  return RouteOperation(
      Variant::Full, host, wwn.wwn,
      {.cim = [&] { return Cim().SetAdapterAttribute(host, wwn, id, value, length); },
       .local = [&] { return LRM_SetAdapterAttribute(wwn, id, value, static_cast<int32_t>(length)); },
       .remote = [&] { return Remote().SetAdapterAttribute(host, wwn, id, value, length); }});
}

KVT_EXPORT RM_STATUS RM_GetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetVPD(host, wwn, vpd, size); },
                         .local = [&] { return LRM_GetVPD(wwn, vpd, size); },
                         .remote = [&] { return Remote().GetVPD(host, wwn, vpd, size); }});
}

KVT_EXPORT RM_STATUS RM_GetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetVPDV2(host, wwn, kind, vpd, size); },
                         .local = [&] { return LRM_GetVPDV2(wwn, static_cast<int32_t>(kind), vpd, size); },
                         .remote = [&] { return Remote().GetVPDV2(host, wwn, kind, vpd, size); }});
}

KVT_EXPORT RM_STATUS RM_GetSffData(RM_HostAddr host, HBA_WWN wwn, void* sff, uint32_t* size) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetSffData(host, wwn, sff, size); },
                         .local = [&] { return LRM_GetSffData(wwn, sff, size); },
                         .remote = [&] { return Remote().GetSffData(host, wwn, sff, size); }});
}

// The one 8-byte value is the host address for the CIM test and the WWN for
// the local test, and both branches receive it.
KVT_EXPORT RM_STATUS RM_GetAllNodeAddr(RM_HostAddr host, RM_NodeAddrList* list) {
  HBA_WWN asWwn;
  static_assert(sizeof asWwn == sizeof host);
  std::memcpy(asWwn.wwn, &host, sizeof host);
  return RouteOperation(Variant::Full, host, asWwn.wwn,
                        {.cim = [&] { return Cim().GetAllNodeAddr(host, list); },
                         .local = [&] { return LRM_GetAllNodeAddr(list); },
                         .remote = [&] { return Remote().GetAllNodeAddr(host, list); }});
}

// Port state of a port of this host only: the adapter test is made only
// for this host's address (kind byte 0); CIM and TCP hosts get 2.
KVT_EXPORT RM_STATUS RM_GetPortState(RM_HostAddr host, HBA_WWN wwn, uint32_t* states, uint32_t selector) {
  if (states == nullptr) return kStatusInvalidArgument;
  if (!IsThisHostAddress(host)) return IsSupportedPort(wwn.wwn) ? kStatusNotSupported : kPortGateRefused;
  return RouteOperation(Variant::LocalOnly, host, wwn.wwn,
                        {.local = [&] { return LRM_GetPortState(wwn, states, static_cast<int32_t>(selector)); },
                         .cimStatus = kStatusNotSupported,
                         .otherStatus = kStatusNotSupported});
}

// Ports of this host only; the CIM address is not tested.
KVT_EXPORT RM_STATUS RM_GetBoardNumber(RM_HostAddr host, HBA_WWN wwn, int32_t* board) {
  return RouteOperation(Variant::LocalOnly, host, wwn.wwn,
                        {.local = [&] { return LRM_GetBoardNumber(wwn, board); },
                         .otherStatus = kStatusNotSupported,
                         .skipCimTest = true});
}

// The WWN only selects this host; the entry is written to this host's log.
KVT_EXPORT RM_STATUS RM_SystemLog(RM_HostAddr host, HBA_WWN wwn, uint16_t type, uint32_t id, const char** texts,
                                  uint16_t count) {
  return RouteOperation(
      Variant::LocalOnly, host, wwn.wwn,
      {.local = [&] { return LRM_SystemLog(type, static_cast<int32_t>(id), texts, count); },
       .otherStatus = kStatusNotSupported,
       .skipCimTest = true});
}

// Events are served for ports of this host, in the process that registered.
KVT_EXPORT RM_STATUS RM_RegisterForAdapterPortEvents(RM_AdapterPortEventCallback callback, HBA_WWN wwn,
                                                     uint32_t* type, RM_EventHandle* handle) {
  return LRM_RegisterForAdapterPortEvents(callback, wwn, type, handle);
}

KVT_EXPORT RM_STATUS RM_UnRegisterForAdapterPortEvents(RM_EventHandle handle) {
  return LRM_UnRegisterForAdapterPortEvents(handle);
}
