// The remote members of the adapter, port, firmware and binding
// operations: each hands the call to its remote client operation, which
// reaches the host's agent.
#include <cstring>

#include "api/Branches.h"
#include "api/LibraryState.h"
#include "remote/ops/RemoteOps.h"

namespace api {

// ---- remote -----------------------------------------------------------------

uint32_t RemoteBranch::ScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun, void* data,
                                   uint32_t size, void* sense, uint32_t senseSize) {
  return RRM_ScsiInquiry(host, wwn.wwn, target.wwn, lun, data, size, sense, senseSize);
}
uint32_t RemoteBranch::ScsiReadCapacity(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun, void* data,
                                        uint32_t size, void* sense, uint32_t senseSize) {
  return RRM_ScsiReadCapacity(host, wwn.wwn, target.wwn, lun, data, size, sense, senseSize);
}
uint32_t RemoteBranch::ScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, void* data, uint32_t size,
                                      void* sense, uint32_t senseSize) {
  return RRM_ScsiReportLUNs(host, wwn.wwn, target.wwn, data, size, sense, senseSize);
}
uint32_t RemoteBranch::VpScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint64_t lun,
                                     void* data, uint32_t size, void* sense, uint32_t senseSize) {
  return RRM_VpScsiInquiry(host, wwn.wwn, vport.wwn, target.wwn, lun, data, size, sense, senseSize);
}
uint32_t RemoteBranch::VpScsiReadCapacity(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint64_t lun,
                                          void* data, uint32_t size, void* sense, uint32_t senseSize) {
  return RRM_VpScsiReadCapacity(host, wwn.wwn, vport.wwn, target.wwn, lun, data, size, sense, senseSize);
}
uint32_t RemoteBranch::VpScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, void* data,
                                        uint32_t size, void* sense, uint32_t senseSize) {
  return RRM_VpScsiReportLUNs(host, wwn.wwn, vport.wwn, target.wwn, data, size, sense, senseSize);
}
uint32_t RemoteBranch::SetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list) {
  return RRM_SetHBAAttributes(host, wwn.wwn, list, 0);
}
uint32_t RemoteBranch::SetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list) {
  return RRM_SetPortAttributes(host, wwn.wwn, list, 0);
}
uint32_t RemoteBranch::SetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list) {
  return RRM_SetServerAttributes(host, wwn.wwn, list, 0);
}
uint32_t RemoteBranch::GetStatus(RM_HostAddr host, HBA_WWN wwn, uint32_t value) {
  return RRM_GetStatus(host, wwn.wwn, value);
}
uint32_t RemoteBranch::GetHbaAttributes2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RRM_GetHbaAttributes2(wwn.wwn, list, size);
}
uint32_t RemoteBranch::GetPortAttributes2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RRM_GetPortAttributes2(wwn.wwn, list, size);
}
uint32_t RemoteBranch::GetPortStatistics2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RRM_GetPortStatistics2(wwn.wwn, list, size);
}
uint32_t RemoteBranch::UpgradeFirmware(RM_HostAddr host, uint64_t value, HBA_WWN wwn, const char* fileName,
                                       uint32_t option) {
  uint8_t bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);
  return RRM_UpgradeFirmware(host, bytes, wwn.wwn, fileName, option);
}
uint32_t RemoteBranch::ResetHBA(RM_HostAddr host, HBA_WWN wwn, uint32_t kind) {
  return RRM_ResetHBA(host, wwn.wwn, kind);
}
uint32_t RemoteBranch::GetFcpTargetMapping(RM_HostAddr host, HBA_WWN wwn, RM_TargetMappingList* mapping) {
  return RRM_GetFcpTargetMapping(host, wwn.wwn, mapping);
}
uint32_t RemoteBranch::GetAllNodeInfo(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list) {
  return RRM_GetAllNodeInfo(host, wwn.wwn, list);
}
uint32_t RemoteBranch::GetAllNodeInfoV2(RM_HostAddr host, HBA_WWN wwn, uint8_t level, RM_NodeInfoList* list) {
  return RRM_GetAllNodeInfoV2(host, wwn.wwn, level, list);
}
uint32_t RemoteBranch::GetPersistentBinding(RM_HostAddr host, HBA_WWN wwn, uint32_t mode, RM_NodeInfoList* list) {
  return RRM_GetPersistentBinding(host, wwn.wwn, mode, list);
}
uint32_t RemoteBranch::SendSoftwareResource(RM_HostAddr host, HBA_WWN wwn, const char* destination,
                                            const char* localName) {
  return RRM_SendSoftwareResource(host, wwn.wwn, destination, localName, RepositoryFolder().c_str());
}
uint32_t RemoteBranch::DownloadFirmware(RM_HostAddr host, HBA_WWN wwn, const char* resource, uint32_t flags) {
  return RRM_DownloadFirmware(host, wwn.wwn, resource, flags);
}
uint32_t RemoteBranch::DiagDownloadFirmware(RM_HostAddr host, HBA_WWN wwn, const char* resource, uint32_t flags,
                                            uint32_t* jobId) {
  return RRM_DiagDownloadFirmware(host, wwn.wwn, resource, flags, jobId);
}
// The download job's results are the diagnostic results record, read as
// its twelve words.
uint32_t RemoteBranch::DiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t jobId, uint32_t* results) {
  RM_DiagResults record{};
  const uint32_t status = RRM_DiagGetResults(host, wwn.wwn, jobId, &record);
  static_assert(sizeof record == 12 * sizeof(uint32_t));
  std::memcpy(results, &record, sizeof record);
  return status;
}
uint32_t RemoteBranch::GetDriverParams(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count) {
  return RRM_GetDriverParams(host, wwn.wwn, entries, count);
}
uint32_t RemoteBranch::GetDriverParamsGlobal(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries,
                                             uint32_t* count) {
  return RRM_GetDriverParamsGlobal(host, wwn.wwn, entries, count);
}
uint32_t RemoteBranch::SetDriverParam(RM_HostAddr host, HBA_WWN wwn, const char* text, uint32_t flags) {
  return RRM_SetDriverParam(host, wwn.wwn, text, flags);
}
uint32_t RemoteBranch::GetFwParams(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entries, uint32_t* count) {
  return RRM_GetFwParams(host, wwn.wwn, entries, count);
}
uint32_t RemoteBranch::SetFwParam(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entry) {
  return RRM_SetFwParam(host, wwn.wwn, entry);
}

// Bindings and boot.
uint32_t RemoteBranch::SetBootBiosState(RM_HostAddr host, HBA_WWN wwn, uint32_t state) {
  return RRM_SetBootBiosState(host, wwn.wwn, state);
}
uint32_t RemoteBranch::SetNetbootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t value, const char* text) {
  return RRM_SetNetbootParams(host, wwn.wwn, value, text);
}
uint32_t RemoteBranch::SetPersistentBinding(RM_HostAddr host, HBA_WWN wwn, uint32_t scope, RM_NodeInfoList* list) {
  return RRM_SetPersistentBinding(host, wwn.wwn, scope, list);
}
uint32_t RemoteBranch::GetRangeValue(RM_HostAddr host, HBA_WWN wwn, void* range) {
  return RRM_GetRangeValue(host, wwn.wwn, range);
}
uint32_t RemoteBranch::AutoPBConfigure(RM_HostAddr host, HBA_WWN wwn, uint32_t flags) {
  return RRM_AutoPBConfigure(host, wwn.wwn, flags);
}
uint32_t RemoteBranch::AutoPBState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state) {
  return RRM_AutoPBState(host, wwn.wwn, state);
}
uint32_t RemoteBranch::GetBindingCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability) {
  return RRM_GetBindingCapability(host, wwn.wwn, capability);
}
uint32_t RemoteBranch::GetBindingSupport(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* flags) {
  return RRM_GetBindingSupport(host, wwn.wwn, kind, flags);
}
uint32_t RemoteBranch::SetBindingSupport(RM_HostAddr host, HBA_WWN wwn, uint32_t flags) {
  return RRM_SetBindingSupport(host, wwn.wwn, flags);
}
uint32_t RemoteBranch::RemovePersistentBinding(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list) {
  return RRM_RemovePersistentBinding(host, wwn.wwn, list);
}
uint32_t RemoteBranch::RemoveAllPersistentBindings(RM_HostAddr host, HBA_WWN wwn) {
  return RRM_RemoveAllPersistentBindings(host, wwn.wwn);
}

// ---- remote: the test request ------------------------------------------------

// The 8-byte value has no place in the request.
uint32_t RemoteBranch::Test(RM_HostAddr host, HBA_WWN wwn, void* test, uint64_t) {
  return RRM_Test(host, wwn.wwn, test);
}

}  // namespace api
