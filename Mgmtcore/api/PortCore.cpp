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
  c.malTest = [](int32_t, int32_t, const int64_t*) { return kStatusNotSupported; };
  c.scsiInquiry = [](const uint8_t*, const uint8_t*, const uint8_t*, uint64_t, void*, uint32_t, void*, uint32_t) {
    return kStatusNotSupported;
  };
  c.scsiReadCapacity = [](const uint8_t*, const uint8_t*, const uint8_t*, uint64_t, void*, uint32_t, void*,
                          uint32_t) { return kStatusNotSupported; };
  c.vpScsiReportLuns = [](const uint8_t*, const uint8_t*, const uint8_t*, void*, uint32_t, void*, uint32_t) {
    return kStatusNotSupported;
  };
  return c;
}

using SeamType =
    core::ServiceSeam<PortCore, &PortCore::downloadFirmware, &PortCore::resetHba, &PortCore::getFwParams,
                      &PortCore::setFwParam, &PortCore::getOstrelParams, &PortCore::setOstrelParam,
                      &PortCore::ostrelDownload, &PortCore::ostrelTest, &PortCore::chipRecord, &PortCore::malTest,
                      &PortCore::scsiInquiry, &PortCore::scsiReadCapacity, &PortCore::vpScsiReportLuns>;

SeamType& Seam() {
  static SeamType seam(Defaults);
  return seam;
}

}  // namespace

void InstallPortCore(const PortCore& core) { Seam().Install(core); }
void ResetPortCore() { Seam().Reset(); }
const PortCore& Core() { return Seam().Get(); }

}  // namespace api
