// The RM_ operations on a port's targets, SCSI commands, driver and
// firmware parameters, boot switches and persistent bindings: each names
// its variant of the routing rule and hands the call, unchanged, to the CIM
// branch, the local operation of the same name or the remote one. The file
// transfers, the firmware download and the reset, which do more, are in
// FrontFileOperations.cpp.
#include "api/Branches.h"
#include "api/HostAddress.h"
#include "api/Routing.h"
#include "api/Status.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

// ---- full rule --------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_GetFcpTargetMapping(RM_HostAddr host, HBA_WWN wwn, RM_TargetMappingList* mapping) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetFcpTargetMapping(host, wwn, mapping); },
                         .local = [&] { return LRM_GetFcpTargetMapping(wwn, mapping); },
                         .remote = [&] { return Remote().GetFcpTargetMapping(host, wwn, mapping); }});
}

KVT_EXPORT RM_STATUS RM_ScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun, void* data,
                                    uint32_t size, void* sense, uint32_t senseSize) {
  return RouteOperation(
      Variant::Full, host, wwn.wwn,
      {.cim = [&] { return Cim().ScsiInquiry(host, wwn, targetWwn, lun, data, size, sense, senseSize); },
       .local = [&] { return LRM_ScsiInquiry(wwn, targetWwn, lun, data, size, sense, senseSize); },
       .remote = [&] { return Remote().ScsiInquiry(host, wwn, targetWwn, lun, data, size, sense, senseSize); }});
}

KVT_EXPORT RM_STATUS RM_ScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, void* data, uint32_t size,
                                       void* sense, uint32_t senseSize) {
  return RouteOperation(
      Variant::Full, host, wwn.wwn,
      {.cim = [&] { return Cim().ScsiReportLUNs(host, wwn, targetWwn, data, size, sense, senseSize); },
       .local = [&] { return LRM_ScsiReportLUNs(wwn, targetWwn, data, size, sense, senseSize); },
       .remote = [&] { return Remote().ScsiReportLUNs(host, wwn, targetWwn, data, size, sense, senseSize); }});
}

// The virtual-port commands: the local layer takes the target before the
// virtual port, the remote client the caller's order.
KVT_EXPORT RM_STATUS RM_VpScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn,
                                      uint64_t lun, void* data, uint32_t size, void* sense, uint32_t senseSize) {
  return RouteOperation(
      Variant::Full, host, wwn.wwn,
      {.cim = [&] { return Cim().VpScsiInquiry(host, wwn, vportWwn, targetWwn, lun, data, size, sense, senseSize); },
       .local = [&] { return LRM_VpScsiInquiry(wwn, targetWwn, vportWwn, lun, data, size, sense, senseSize); },
       .remote = [&] {
         return Remote().VpScsiInquiry(host, wwn, vportWwn, targetWwn, lun, data, size, sense, senseSize);
       }});
}

KVT_EXPORT RM_STATUS RM_VpScsiReadCapacity(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn,
                                           uint64_t lun, void* data, uint32_t size, void* sense, uint32_t senseSize) {
  return RouteOperation(
      Variant::Full, host, wwn.wwn,
      {.cim = [&] {
         return Cim().VpScsiReadCapacity(host, wwn, vportWwn, targetWwn, lun, data, size, sense, senseSize);
       },
       .local = [&] { return LRM_VpScsiReadCapacity(wwn, targetWwn, vportWwn, lun, data, size, sense, senseSize); },
       .remote = [&] {
         return Remote().VpScsiReadCapacity(host, wwn, vportWwn, targetWwn, lun, data, size, sense, senseSize);
       }});
}

// The CIM route takes the target before the virtual port too.
KVT_EXPORT RM_STATUS RM_VpScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, HBA_WWN targetWwn,
                                         void* data, uint32_t size, void* sense, uint32_t senseSize) {
  return RouteOperation(
      Variant::Full, host, wwn.wwn,
      {.cim = [&] { return Cim().VpScsiReportLUNs(host, wwn, targetWwn, vportWwn, data, size, sense, senseSize); },
       .local = [&] { return LRM_VpScsiReportLUNs(wwn, targetWwn, vportWwn, data, size, sense, senseSize); },
       .remote = [&] {
         return Remote().VpScsiReportLUNs(host, wwn, vportWwn, targetWwn, data, size, sense, senseSize);
       }});
}

KVT_EXPORT RM_STATUS RM_GetDriverParams(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries,
                                        uint32_t* count) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetDriverParams(host, wwn, entries, count); },
                         .local = [&] { return LRM_GetDriverParams(wwn, entries, count); },
                         .remote = [&] { return Remote().GetDriverParams(host, wwn, entries, count); }});
}

KVT_EXPORT RM_STATUS RM_GetDriverParamsGlobal(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries,
                                              uint32_t* count) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetDriverParamsGlobal(host, wwn, entries, count); },
                         .local = [&] { return LRM_GetDriverParamsGlobal(wwn, entries, count); },
                         .remote = [&] { return Remote().GetDriverParamsGlobal(host, wwn, entries, count); }});
}

KVT_EXPORT RM_STATUS RM_SetDriverParam(RM_HostAddr host, HBA_WWN wwn, const char* text, uint32_t flags) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().SetDriverParam(host, wwn, text, flags); },
                         .local = [&] { return LRM_SetDriverParam(wwn, text, static_cast<int32_t>(flags)); },
                         .remote = [&] { return Remote().SetDriverParam(host, wwn, text, flags); }});
}

KVT_EXPORT RM_STATUS RM_GetAllNodeInfo(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().GetAllNodeInfo(host, wwn, list); },
                         .local = [&] { return LRM_GetAllNodeInfo(wwn, list); },
                         .remote = [&] { return Remote().GetAllNodeInfo(host, wwn, list); }});
}

// NVMe targets alone are listed for ports of this host only; a CIM host
// lists its SCSI targets whatever the selection.
KVT_EXPORT RM_STATUS RM_GetAllNodeInfoV2(RM_HostAddr host, HBA_WWN wwn, uint8_t selection, RM_NodeInfoList* list) {
  constexpr uint8_t kNvmeTargets = 2;
  return RouteOperation(
      Variant::Full, host, wwn.wwn,
      {.cim = [&] { return selection == kNvmeTargets ? kStatusNotSupported : Cim().GetAllNodeInfo(host, wwn, list); },
       .local = [&] { return LRM_GetAllNodeInfoV2(wwn, selection, list); },
       .remote = [&] {
         return selection == kNvmeTargets ? kStatusLocalOnly : Remote().GetAllNodeInfoV2(host, wwn, selection, list);
       }});
}

KVT_EXPORT RM_STATUS RM_SetBootBiosState(RM_HostAddr host, HBA_WWN wwn, uint32_t state) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().SetBootBiosState(host, wwn, state); },
                         .local = [&] { return LRM_SetBootBiosState(wwn, static_cast<int32_t>(state)); },
                         .remote = [&] { return Remote().SetBootBiosState(host, wwn, state); }});
}

KVT_EXPORT RM_STATUS RM_SetNetbootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t value, const char* text) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [&] { return Cim().SetNetbootParams(host, wwn, value, text); },
                         .local = [&] { return LRM_SetNetbootParams(wwn, static_cast<int32_t>(value), text); },
                         .remote = [&] { return Remote().SetNetbootParams(host, wwn, value, text); }});
}

// ---- rule without CIM branch --------------------------------------------------

KVT_EXPORT RM_STATUS RM_ScsiReadCapacity(RM_HostAddr host, HBA_WWN wwn, HBA_WWN targetWwn, uint64_t lun, void* data,
                                         uint32_t size, void* sense, uint32_t senseSize) {
  return RouteOperation(
      Variant::WithoutCim, host, wwn.wwn,
      {.local = [&] { return LRM_ScsiReadCapacity(wwn, targetWwn, lun, data, size, sense, senseSize); },
       .remote = [&] {
         return Remote().ScsiReadCapacity(host, wwn, targetWwn, lun, data, size, sense, senseSize);
       }});
}

KVT_EXPORT RM_STATUS RM_SetPersistentBinding(RM_HostAddr host, HBA_WWN wwn, uint32_t scope, RM_NodeInfoList* list) {
  return RouteOperation(Variant::WithoutCim, host, wwn.wwn,
                        {.local = [&] { return LRM_SetPersistentBinding(wwn, scope, list); },
                         .remote = [&] { return Remote().SetPersistentBinding(host, wwn, scope, list); }});
}

KVT_EXPORT RM_STATUS RM_GetRangeValue(RM_HostAddr host, HBA_WWN wwn, void* range) {
  return RouteOperation(Variant::WithoutCim, host, wwn.wwn,
                        {.local = [&] { return LRM_GetRangeValue(wwn, range); },
                         .remote = [&] { return Remote().GetRangeValue(host, wwn, range); }});
}

KVT_EXPORT RM_STATUS RM_AutoPBConfigure(RM_HostAddr host, HBA_WWN wwn, uint32_t flags) {
  return RouteOperation(Variant::WithoutCim, host, wwn.wwn,
                        {.local = [&] { return LRM_AutoPBConfigure(wwn, flags); },
                         .remote = [&] { return Remote().AutoPBConfigure(host, wwn, flags); }});
}

// ---- CIM host refused ----------------------------------------------------------

KVT_EXPORT RM_STATUS RM_GetFwParams(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entries, uint32_t* count) {
  return RouteOperation(Variant::CimRefused, host, wwn.wwn,
                        {.local = [&] { return LRM_GetFwParams(wwn, entries, count); },
                         .remote = [&] { return Remote().GetFwParams(host, wwn, entries, count); }});
}

KVT_EXPORT RM_STATUS RM_SetFwParam(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entry) {
  return RouteOperation(Variant::CimRefused, host, wwn.wwn,
                        {.local = [&] { return LRM_SetFwParam(wwn, entry); },
                         .remote = [&] { return Remote().SetFwParam(host, wwn, entry); }});
}

KVT_EXPORT RM_STATUS RM_GetBindingCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability) {
  return RouteOperation(Variant::CimRefused, host, wwn.wwn,
                        {.local = [&] { return LRM_GetBindingCapability(wwn, capability); },
                         .remote = [&] { return Remote().GetBindingCapability(host, wwn, capability); }});
}

KVT_EXPORT RM_STATUS RM_SetBindingSupport(RM_HostAddr host, HBA_WWN wwn, uint32_t flags) {
  return RouteOperation(Variant::CimRefused, host, wwn.wwn,
                        {.local = [&] { return LRM_SetBindingSupport(wwn, flags); },
                         .remote = [&] { return Remote().SetBindingSupport(host, wwn, flags); }});
}

KVT_EXPORT RM_STATUS RM_RemovePersistentBinding(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list) {
  return RouteOperation(Variant::CimRefused, host, wwn.wwn,
                        {.local = [&] { return LRM_RemovePersistentBinding(wwn, list); },
                         .remote = [&] { return Remote().RemovePersistentBinding(host, wwn, list); }});
}

KVT_EXPORT RM_STATUS RM_RemoveAllPersistentBindings(RM_HostAddr host, HBA_WWN wwn) {
  return RouteOperation(Variant::CimRefused, host, wwn.wwn,
                        {.local = [&] { return LRM_RemoveAllPersistentBindings(wwn); },
                         .remote = [&] { return Remote().RemoveAllPersistentBindings(host, wwn); }});
}

// ---- a fixed answer for a CIM host ------------------------------------------------

// A CIM host reports every binding flag.
KVT_EXPORT RM_STATUS RM_GetBindingSupport(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* flags) {
  return RouteOperation(Variant::FixedCimAnswer, host, wwn.wwn,
                        {.cim = [&] {
                           if (flags != nullptr) *flags = 0xFFFFFFFFu;
                           return kStatusOk;
                         },
                         .local = [&] { return LRM_GetBindingSupport(wwn, kind, flags); },
                         .remote = [&] { return Remote().GetBindingSupport(host, wwn, kind, flags); }});
}

KVT_EXPORT RM_STATUS RM_GetPersistentBinding(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, RM_NodeInfoList* list) {
  return RouteOperation(Variant::FixedCimAnswer, host, wwn.wwn,
                        {.cim = [&] { return kStatusOk; },
                         .local = [&] { return LRM_GetPersistentBinding(wwn, kind, list); },
                         .remote = [&] { return Remote().GetPersistentBinding(host, wwn, kind, list); }});
}

KVT_EXPORT RM_STATUS RM_AutoPBState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state) {
  return RouteOperation(Variant::FixedCimAnswer, host, wwn.wwn,
                        {.cim = [&] { return kStatusOk; },
                         .local = [&] { return LRM_AutoPBState(wwn, state); },
                         .remote = [&] { return Remote().AutoPBState(host, wwn, state); }});
}

// ---- remote only ---------------------------------------------------------------

// Another host's setters answer what its remote branch answers; a port of
// this host is not set from here.
KVT_EXPORT RM_STATUS RM_SetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list) {
  return RouteOperation(Variant::RemoteOnly, host, wwn.wwn,
                        {.remote = [&] { return Remote().SetHBAAttributes(host, wwn, list); },
                         .localStatus = kStatusRemoteOnlyLocalPort});
}

KVT_EXPORT RM_STATUS RM_SetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list) {
  return RouteOperation(Variant::RemoteOnly, host, wwn.wwn,
                        {.remote = [&] { return Remote().SetPortAttributes(host, wwn, list); },
                         .localStatus = kStatusRemoteOnlyLocalPort});
}

KVT_EXPORT RM_STATUS RM_SetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list) {
  return RouteOperation(Variant::RemoteOnly, host, wwn.wwn,
                        {.remote = [&] { return Remote().SetServerAttributes(host, wwn, list); },
                         .localStatus = kStatusRemoteOnlyLocalPort});
}

KVT_EXPORT RM_STATUS RM_GetStatus(RM_HostAddr host, HBA_WWN wwn, uint32_t value) {
  return RouteOperation(Variant::RemoteOnly, host, wwn.wwn,
                        {.remote = [&] { return Remote().GetStatus(host, wwn, value); },
                         .localStatus = kStatusRemoteOnlyLocalPort});
}

// The version-2 lists have no host address: the remote exchange has nothing
// to send them to.
KVT_EXPORT RM_STATUS RM_GetHBAAttributes2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RouteOperation(Variant::RemoteOnly, RM_HostAddr{}, wwn.wwn,
                        {.remote = [&] { return Remote().GetHbaAttributes2(wwn, list, size); },
                         .localStatus = kStatusInvalidWwnShort});
}

KVT_EXPORT RM_STATUS RM_GetPortAttributes2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RouteOperation(Variant::RemoteOnly, RM_HostAddr{}, wwn.wwn,
                        {.remote = [&] { return Remote().GetPortAttributes2(wwn, list, size); },
                         .localStatus = kStatusInvalidWwnShort});
}

KVT_EXPORT RM_STATUS RM_GetPortStatistics2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RouteOperation(Variant::RemoteOnly, RM_HostAddr{}, wwn.wwn,
                        {.remote = [&] { return Remote().GetPortStatistics2(wwn, list, size); },
                         .localStatus = kStatusInvalidWwnShort});
}

// ---- not supported ---------------------------------------------------------------

// The local-only library answers 0 (Localcore/FixedAnswers.cpp).
KVT_EXPORT RM_STATUS RM_IsDefaultSesPassword(RM_HostAddr, HBA_WWN, uint32_t*) { return kStatusNotSupported; }

// ---- the remote exchange for every address -------------------------------------

KVT_EXPORT RM_STATUS RM_Test(RM_HostAddr host, HBA_WWN wwn, void* test, uint64_t value) {
  return RouteOperation(Variant::RemoteExchange, host, wwn.wwn,
                        {.remote = [&] { return Remote().Test(host, wwn, test, value); }});
}

KVT_EXPORT RM_STATUS RM_UpgradeFirmwareA(RM_HostAddr host, uint64_t value, HBA_WWN wwn, const char* fileName) {
  constexpr uint32_t kUpgradeOption = 1;
  if (!IsSupportedPort(wwn.wwn)) return kPortGateRefused;
  return RouteOperation(Variant::RemoteExchange, host, wwn.wwn,
                        {.remote = [&] { return Remote().UpgradeFirmware(host, value, wwn, fileName, kUpgradeOption); }});
}

KVT_EXPORT RM_STATUS RM_CreateSoftwareResource(uint64_t, uint64_t, uint64_t) { return kStatusOk; }
