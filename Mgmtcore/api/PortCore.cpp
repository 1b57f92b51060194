#include "api/PortCore.h"

#include "access/BindingStore.h"
#include "access/BindingSupport.h"
#include "access/DriverBindings.h"
#include "api/Status.h"
#include "base/ServiceSeam.h"
#include "diag/DiagOperations.h"
#include "download/LocalDownload.h"
#include "lun/LunScsi.h"

namespace api {
namespace {

static_assert(sizeof(RM_FwParamEntry) == sizeof(diag::RM_FwParam), "one firmware parameter layout");

PortCore Defaults() {
  PortCore c;
  c.downloadFirmware = maint::RMDL_DownloadFirmware;
  c.resetHba = maint::RMDL_ResetHBA;
  // The firmware parameters are the diagnostics layer's table (one layout).
  c.getFwParams = [](const uint8_t* wwn, RM_FwParamEntry* entries, uint32_t* count) {
    return diag::_IntGetFwParams(wwn, reinterpret_cast<diag::RM_FwParam*>(entries), count);
  };
  c.setFwParam = [](const uint8_t* wwn, RM_FwParamEntry* entry) {
    return diag::_IntSetFwParam(wwn, reinterpret_cast<diag::RM_FwParam*>(entry));
  };
  c.getOstrelParams = [](int32_t, void*, int32_t) { return kStatusNotSupported; };
  c.setOstrelParam = [](int32_t, int32_t, int32_t) { return kStatusNotSupported; };
  c.ostrelDownload = [](int32_t, const char*, int32_t) { return kStatusNotSupported; };
  c.verifyOstrelFile = [](const char*, uint32_t*, uint32_t*) { return kStatusNotSupported; };
  c.ostrelTest = [](int32_t, int32_t, int32_t, int32_t, const int32_t*) { return kStatusNotSupported; };
  c.chipRecord = [](PortCore::ChipRecord, int32_t, void*) { return kStatusNotSupported; };
  // The storage features' SCSI commands: a null virtual port is the port.
  c.scsiInquiry = [](const uint8_t* wwn, const uint8_t* vport, const uint8_t* target, uint64_t lun, void* data,
                     uint32_t size, void* sense, uint32_t senseSize) {
    return vport == nullptr ? storage::KVT_ScsiInquiry(wwn, target, lun, data, size, sense, senseSize)
                            : storage::KVT_VpScsiInquiry(wwn, vport, target, lun, data, size, sense, senseSize);
  };
  c.scsiReadCapacity = [](const uint8_t* wwn, const uint8_t* vport, const uint8_t* target, uint64_t lun, void* data,
                          uint32_t size, void* sense, uint32_t senseSize) {
    return vport == nullptr ? storage::KVT_ScsiReadCapacity(wwn, target, lun, data, size, sense, senseSize)
                            : storage::KVT_VpScsiReadCapacity(wwn, vport, target, lun, data, size, sense, senseSize);
  };
  c.vpScsiReportLuns = storage::KVT_VpScsiReportLUNs;
  // The persistent bindings of the access layer.
  c.getStoredBindings = [](const uint8_t* wwn, HBA_HANDLE handle, RM_NodeInfoList* list) {
    return kvtaccess::GetStoredPersistentBindings(handle, wwn, list);
  };
  c.getCurrentBindings = [](const uint8_t* wwn, HBA_HANDLE handle, RM_NodeInfoList* list) {
    return kvtaccess::GetCurrentPersistentBindings(wwn, handle, list);
  };
  c.setBindingsImmediate = [](const uint8_t* wwn, RM_NodeInfoList* list) {
    return kvtaccess::SetPersistentBindingImmediate(wwn, list);
  };
  c.setStoredBindings = [](const uint8_t* wwn, HBA_HANDLE handle, RM_NodeInfoList* list) {
    return kvtaccess::SetStoredPersistentBinding(handle, wwn, list);
  };
  c.removeStoredBindings = [](const uint8_t* wwn, HBA_HANDLE handle, RM_NodeInfoList* list) {
    return kvtaccess::RemoveStoredPersistentBinding(handle, wwn, list);
  };
  c.removeAllStoredBindings = [](const uint8_t* wwn, HBA_HANDLE handle) {
    return kvtaccess::RemoveAllStoredPersistentBindings(handle, wwn);
  };
  c.bindingCapability = [](const uint8_t* wwn, HBA_HANDLE handle, uint32_t* capability) {
    return kvtaccess::GetBindingCapability(handle, wwn, capability);
  };
  c.readBindingSupport = [](const uint8_t* wwn, HBA_HANDLE handle, uint32_t* flags) {
    return kvtaccess::ReadBindingSupport(handle, wwn, flags);
  };
  c.currentBindingSupport = [](const uint8_t* wwn, HBA_HANDLE handle, uint32_t* flags) {
    return kvtaccess::GetCurrentBindingSupport(wwn, handle, flags);
  };
  c.storeBindingSupport = [](const uint8_t* wwn, HBA_HANDLE handle, uint32_t flags) {
    return kvtaccess::StoreBindingSupport(handle, wwn, flags);
  };
  c.rangeValue = [](const uint8_t* wwn, HBA_HANDLE handle, void* range) {
    return kvtaccess::GetRangeValue(wwn, handle, static_cast<kvtaccess::BindingRangeRecord*>(range));
  };
  c.configureAutoPB = kvtaccess::ConfigureAutoPB;
  c.autoPBState = kvtaccess::GetAutoPBState;
  c.nodeInfoList = [](const uint8_t* wwn, HBA_HANDLE handle, uint32_t level, RM_NodeInfoList* list) {
    return kvtaccess::GetNodeInfoList(wwn, handle, level, list);
  };
  c.allNodeInfo = [](const uint8_t* wwn, HBA_HANDLE handle, RM_NodeInfoList* list) {
    return kvtaccess::GetAllNodeInfoByDriver(wwn, handle, list);
  };
  c.allFcTargetPorts = [](const uint8_t* wwn, int32_t kind, void* list) {
    return kvtaccess::KVT_GetAllFCTargetPorts(wwn, static_cast<uint16_t>(kind), list);
  };
  return c;
}

using SeamType =
    core::ServiceSeam<PortCore, &PortCore::downloadFirmware, &PortCore::resetHba, &PortCore::getFwParams,
                      &PortCore::setFwParam, &PortCore::getOstrelParams, &PortCore::setOstrelParam,
                      &PortCore::ostrelDownload, &PortCore::verifyOstrelFile, &PortCore::ostrelTest, &PortCore::chipRecord,
                      &PortCore::scsiInquiry, &PortCore::scsiReadCapacity, &PortCore::vpScsiReportLuns,
                      &PortCore::getStoredBindings, &PortCore::getCurrentBindings, &PortCore::setBindingsImmediate,
                      &PortCore::setStoredBindings, &PortCore::removeStoredBindings,
                      &PortCore::removeAllStoredBindings, &PortCore::bindingCapability,
                      &PortCore::readBindingSupport, &PortCore::currentBindingSupport,
                      &PortCore::storeBindingSupport, &PortCore::rangeValue, &PortCore::configureAutoPB,
                      &PortCore::autoPBState, &PortCore::nodeInfoList, &PortCore::allNodeInfo,
                      &PortCore::allFcTargetPorts>;

SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}

}  // namespace

void InstallPortCore(const PortCore& core) { Seam().Install(core); }
void ResetPortCore() { Seam().Reset(); }
const PortCore& Core() { return Seam().Get(); }

}  // namespace api
