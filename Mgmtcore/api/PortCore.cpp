#include "api/PortCore.h"

#include "api/Status.h"
#include "base/ServiceSeam.h"

namespace api {
namespace {

PortCore Defaults() {
  PortCore c;
  c.downloadFirmware = [](const uint8_t*, const char*) { return kStatusNotSupported; };
  c.resetHba = [](const uint8_t*, uint32_t) { return kStatusNotSupported; };
  c.getFwParams = [](const uint8_t*, RM_FwParamEntry*, uint32_t*) { return kStatusNotSupported; };
  c.setFwParam = [](const uint8_t*, const RM_FwParamEntry*) { return kStatusNotSupported; };
  c.getOstrelParams = [](int32_t, void*, int32_t) { return kStatusNotSupported; };
  c.setOstrelParam = [](int32_t, int32_t, int32_t) { return kStatusNotSupported; };
  c.ostrelDownload = [](int32_t, const char*, int32_t) { return kStatusNotSupported; };
  c.ostrelTest = [](int32_t, int32_t, int32_t, int32_t, const int32_t*) { return kStatusNotSupported; };
  c.chipRecord = [](PortCore::ChipRecord, int32_t, void*) { return kStatusNotSupported; };
  c.scsiInquiry = [](const uint8_t*, const uint8_t*, const uint8_t*, uint64_t, void*, uint32_t, void*, uint32_t) {
    return kStatusNotSupported;
  };
  c.scsiReadCapacity = [](const uint8_t*, const uint8_t*, const uint8_t*, uint64_t, void*, uint32_t, void*,
                          uint32_t) { return kStatusNotSupported; };
  c.vpScsiReportLuns = [](const uint8_t*, const uint8_t*, const uint8_t*, void*, uint32_t, void*, uint32_t) {
    return kStatusNotSupported;
  };
  c.getStoredBindings = [](const uint8_t*, HBA_HANDLE, RM_NodeInfoList*) { return kStatusNotSupported; };
  c.getCurrentBindings = [](const uint8_t*, HBA_HANDLE, RM_NodeInfoList*) { return kStatusNotSupported; };
  c.setBindingsImmediate = [](const uint8_t*, RM_NodeInfoList*) { return kStatusNotSupported; };
  c.setStoredBindings = [](const uint8_t*, HBA_HANDLE, RM_NodeInfoList*) { return kStatusNotSupported; };
  c.removeStoredBindings = [](const uint8_t*, HBA_HANDLE, RM_NodeInfoList*) { return kStatusNotSupported; };
  c.removeAllStoredBindings = [](const uint8_t*, HBA_HANDLE) { return kStatusNotSupported; };
  c.bindingCapability = [](const uint8_t*, HBA_HANDLE, uint32_t*) { return kStatusNotSupported; };
  c.readBindingSupport = [](const uint8_t*, HBA_HANDLE, uint32_t*) { return kStatusNotSupported; };
  c.currentBindingSupport = [](const uint8_t*, HBA_HANDLE, uint32_t*) { return kStatusNotSupported; };
  c.storeBindingSupport = [](const uint8_t*, HBA_HANDLE, uint32_t) { return kStatusNotSupported; };
  c.rangeValue = [](const uint8_t*, HBA_HANDLE, void*) { return kStatusNotSupported; };
  c.configureAutoPB = [](uint32_t) { return kStatusNotSupported; };
  c.autoPBState = [](uint32_t*) { return kStatusNotSupported; };
  c.nodeInfoList = [](const uint8_t*, HBA_HANDLE, uint32_t, RM_NodeInfoList*) { return kStatusNotSupported; };
  c.allFcTargetPorts = [](const uint8_t*, int32_t, void*) { return kStatusNotSupported; };
  return c;
}

using SeamType =
    core::ServiceSeam<PortCore, &PortCore::downloadFirmware, &PortCore::resetHba, &PortCore::getFwParams,
                      &PortCore::setFwParam, &PortCore::getOstrelParams, &PortCore::setOstrelParam,
                      &PortCore::ostrelDownload, &PortCore::ostrelTest, &PortCore::chipRecord,
                      &PortCore::scsiInquiry, &PortCore::scsiReadCapacity, &PortCore::vpScsiReportLuns,
                      &PortCore::getStoredBindings, &PortCore::getCurrentBindings, &PortCore::setBindingsImmediate,
                      &PortCore::setStoredBindings, &PortCore::removeStoredBindings,
                      &PortCore::removeAllStoredBindings, &PortCore::bindingCapability,
                      &PortCore::readBindingSupport, &PortCore::currentBindingSupport,
                      &PortCore::storeBindingSupport, &PortCore::rangeValue, &PortCore::configureAutoPB,
                      &PortCore::autoPBState, &PortCore::nodeInfoList, &PortCore::allFcTargetPorts>;

SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}

}  // namespace

void InstallPortCore(const PortCore& core) { Seam().Install(core); }
void ResetPortCore() { Seam().Reset(); }
const PortCore& Core() { return Seam().Get(); }

}  // namespace api
