// The remote members of the LUN, optimized-access LUN, priority, dump,
// boot and older FCoE chip operations: each hands the call to its remote
// client operation, which reaches the host's agent.
#include "api/Branches.h"
#include "remote/ops/RemoteOps.h"

namespace api {

// ---- remote -----------------------------------------------------------------

uint32_t RemoteBranch::GetLunList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint32_t option, void* list) {
  return RRM_GetLunList(host, wwn.wwn, target.wwn, option, list);
}
uint32_t RemoteBranch::SetLunMask(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint32_t option, uint32_t firstLun,
                                  uint32_t count, uint32_t operation) {
  return RRM_SetLunMask(host, wwn.wwn, target.wwn, option, firstLun, count, operation);
}
uint32_t RemoteBranch::GetLunUnMaskByHba(RM_HostAddr host, HBA_WWN wwn, uint32_t option, uint32_t* state) {
  return RRM_GetLunUnMaskByHba(host, wwn.wwn, option, state);
}
uint32_t RemoteBranch::GetLunUnMaskByTarget(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint32_t option,
                                            uint32_t* state) {
  return RRM_GetLunUnMaskByTarget(host, wwn.wwn, target.wwn, option, state);
}
uint32_t RemoteBranch::RescanLuns(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target) {
  return RRM_RescanLuns(host, wwn.wwn, target.wwn);
}
uint32_t RemoteBranch::SetOASLunState(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t lun,
                                      uint32_t state, uint32_t option) {
  return RRM_SetOASLunState(host, wwn.wwn, vport.wwn, target.wwn, lun, state, option);
}
uint32_t RemoteBranch::SetOASLunInfo(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t option,
                                     void* info) {
  return RRM_SetOASLunInfo(host, wwn.wwn, vport.wwn, target.wwn, option, info);
}
uint32_t RemoteBranch::GetOASLunList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t option,
                                     void* list) {
  return RRM_GetOASLunList(host, wwn.wwn, vport.wwn, target.wwn, option, list);
}
uint32_t RemoteBranch::GetOASLunListV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target,
                                       uint32_t option, void* list) {
  return RRM_GetOASLunListV2(host, wwn.wwn, vport.wwn, target.wwn, option, list);
}
uint32_t RemoteBranch::MountRemoteLun(RM_HostAddr host, const void* lun, uint32_t length, char16_t* mountPoint,
                                      uint8_t flag) {
  return RRM_MountRemoteLun(host, lun, length, mountPoint, flag);
}
uint32_t RemoteBranch::GetPriorityLevelList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_GetPriorityLevelList(host, wwn.wwn, list);
}
uint32_t RemoteBranch::GetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, uint32_t* count) {
  return RRM_GetDumpRetentionCount(host, wwn.wwn, count);
}
uint32_t RemoteBranch::SetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, int32_t count) {
  return RRM_SetDumpRetentionCount(host, wwn.wwn, static_cast<uint32_t>(count));
}
uint32_t RemoteBranch::GetDumpDirectoryA(RM_HostAddr host, HBA_WWN wwn, char* folder, uint32_t size) {
  return RRM_GetDumpDirectoryA(host, wwn.wwn, folder, size);
}
uint32_t RemoteBranch::GetDumpDirectoryW(RM_HostAddr host, HBA_WWN wwn, char16_t* folder, uint32_t sizeChars) {
  return RRM_GetDumpDirectoryW(host, wwn.wwn, folder, sizeChars);
}
uint32_t RemoteBranch::SetDumpDirectory(RM_HostAddr host, HBA_WWN wwn, const char* folder) {
  return RRM_SetDumpDirectory(host, wwn.wwn, folder);
}
uint32_t RemoteBranch::GetDumpFileNames(RM_HostAddr host, HBA_WWN wwn, RM_DumpFileList* list) {
  return RRM_GetDumpFileNames(host, wwn.wwn, list);
}
uint32_t RemoteBranch::DeleteDumpFiles(RM_HostAddr host, HBA_WWN wwn) { return RRM_DeleteDumpFiles(host, wwn.wwn); }
uint32_t RemoteBranch::GenerateDump(RM_HostAddr host, HBA_WWN wwn) { return RRM_GenerateDump(host, wwn.wwn); }
uint32_t RemoteBranch::GetDumpFile(RM_HostAddr host, HBA_WWN wwn, const char* fileName) {
  return RRM_GetDumpFile(host, wwn.wwn, fileName);
}
// The source (1 RAM, 0 flash) travels as the dump word's option byte.
uint32_t RemoteBranch::GenerateCoreDump(RM_HostAddr host, HBA_WWN wwn, const char* fileName) {
  return RRM_GenerateCoreDump(host, wwn.wwn, fileName);
}
uint32_t RemoteBranch::GenerateEfdDump(RM_HostAddr host, HBA_WWN wwn, int32_t setting1, int32_t) {
  return RRM_GenerateEfdDump(host, wwn.wwn, static_cast<uint32_t>(setting1));
}
uint32_t RemoteBranch::GetBootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* record) {
  return RRM_GetBootParams(host, wwn.wwn, record, kind);
}
uint32_t RemoteBranch::SetBootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, const void* record) {
  return RRM_SetBootParams(host, wwn.wwn, record, kind);
}
uint32_t RemoteBranch::GetOstrelParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_GetOstrelParams(host, wwn.wwn, record);
}
uint32_t RemoteBranch::SetOstrelParam(RM_HostAddr host, HBA_WWN wwn, uint32_t id, uint32_t value) {
  return RRM_SetOstrelParam(host, wwn.wwn, id, value);
}
uint32_t RemoteBranch::OstrelDownload(RM_HostAddr host, HBA_WWN wwn, const char* fileName, uint32_t flags) {
  return RRM_OstrelDownload(host, wwn.wwn, fileName, flags);
}
uint32_t RemoteBranch::OstrelTest(RM_HostAddr host, HBA_WWN wwn, uint32_t test) {
  return RRM_OstrelTest(host, wwn.wwn, test);
}

}  // namespace api
