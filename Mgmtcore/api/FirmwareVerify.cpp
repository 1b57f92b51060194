// RM_VerifyFirmwareA/W: whether an image file on this host suits one port's
// adapter, wherever the port is. The file is always read here; the adapter
// is known only through the routed feature and attribute queries (those of
// this host's adapters in the local-only library, api/Routed.h). The
// flash-object adapters check the image header, converged adapters the UFI
// file, the other Fibre Channel adapters the image summary against their
// family (or their VPD program-type list).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "access/CoreServices.h"
#include "api/HostAddress.h"
#include "api/LocalHelpers.h"
#include "api/PortCore.h"
#include "api/Routed.h"
#include "api/StatusTexts.h"
#include "base/AttributeList.h"
#include "base/SystemEventLog.h"
#include "base/Trace.h"
#include "cna/bridge/OstrelFirmware.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "core/MaintServices.h"
#include "download/DownloadLog.h"
#include "download/UfiFiles.h"
#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "plat/export.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "verify/ImageSummary.h"

namespace api {
namespace {

constexpr uint32_t kEventVerifyFailed = 0xC0000A07;
constexpr uint32_t kAttributeBytes = 4096;
constexpr int kBusyRequests = 60;
constexpr size_t kNameBytes = 260;  // a converted wide name with its terminator

// Attributes of the adapter.
constexpr uint16_t kAttrVendorId = 0x20B, kAttrDeviceId = 0x20E, kAttrHbaType = 0x20F, kAttrVpdProgType = 0x223,
                   kAttrSubDeviceId = 0x22D, kAttrSubVendorId = 0x231, kAttrHwRevision = 0x252;

#define VERIFY_TRACE(bit, ...)                                             \
  do {                                                                     \
    if (core::LogOn(bit)) core::LogPrintf(core::RmLogFile.load(), __VA_ARGS__); \
  } while (0)

struct FeatureRead {
  bool read = false;  // the query answered 0
  uint32_t value = 0;
  bool present() const { return read && value == 1; }
};
FeatureRead Feature(RM_HostAddr host, HBA_WWN wwn, uint32_t tag) {
  FeatureRead f;
  f.read = routed::GetHBAFeature(host, wwn, tag, &f.value) == 0;
  return f;
}

std::string WwnText(const HBA_WWN& wwn) {
  char text[24];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", wwn.wwn[0], wwn.wwn[1], wwn.wwn[2],
                wwn.wwn[3], wwn.wwn[4], wwn.wwn[5], wwn.wwn[6], wwn.wwn[7]);
  return text;
}

const char* BaseName(const char* name) {
  const char* slash = std::strrchr(name, '\\');
  return slash != nullptr ? slash + 1 : name;
}

// The failed verification's event: port, file, status, its text, and the
// secure-firmware note.
void WriteVerifyEvent(const std::string& wwnText, const char* baseName, uint32_t status, const char* note) {
  char code[16];
  std::snprintf(code, sizeof code, "%d", static_cast<int>(status));
  char text[256] = {};
  LookupStatusText(static_cast<int32_t>(status), text, sizeof text);
  const char* strings[5] = {wwnText.c_str(), baseName, code, text, note};
  core::WriteSystemEventLog(core::kEventTypeError, kEventVerifyFailed, strings, 5);
}

uint32_t AttributeNumber(const std::vector<uint8_t>& list, uint16_t id, bool* found = nullptr) {
  const uint8_t* value = nullptr;
  uint16_t length = 0;
  const bool present = core::FindAttribute(list.data(), id, &value, &length, kAttributeBytes) == core::kAttrStatusOk;
  if (found != nullptr) *found = present;
  if (!present) return 0;
  uint32_t number = 0;
  std::memcpy(&number, value, length < 4 ? length : 4);
  return number;
}

std::string AttributeText(const std::vector<uint8_t>& list, uint16_t id) {
  const uint8_t* value = nullptr;
  uint16_t length = 0;
  if (core::FindAttribute(list.data(), id, &value, &length, kAttributeBytes) != core::kAttrStatusOk) return "";
  const size_t n = length < 256 ? length : 255;
  return std::string(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), n));
}

// The flash-object adapters: the image header of the file.
uint32_t VerifyFlashObjectImage(const HBA_WWN& wwn, int32_t board, bool newer, const char* fileName,
                                const std::string& wwnText, const char* baseName) {
  const uint32_t result = newer ? maint::CheckImageHeaderTypeThree(fileName) : maint::CheckImageHeaderTypeOne(fileName);
  if (result == 0) return 0;
  const char* note = "";
  uint32_t secure = 0;
  if (core::_IntGetHBAFeature(wwn.wwn, kFeatureSecureFw, &secure) == 0 && secure == 1) {
    VERIFY_TRACE(core::kLogSemaphore, "RMDL_DownloadFirmware: calling IsSecureFwEnabled: ");
    uint32_t secureFwStat = 1;
    core::IsSecureFwEnabled(static_cast<uint32_t>(board), &secureFwStat);
    VERIFY_TRACE(core::kLogSemaphore, "secureFwStat %d\n", secureFwStat);
    if (secureFwStat == 0) note = "Secure Firmware is disabled.";
  }
  WriteVerifyEvent(wwnText, baseName, result, note);
  return result;
}

uint32_t VerifyAgainstSummary(const std::vector<uint8_t>& attributes, bool oem, const char* fileName,
                              const std::string& wwnText, const char* baseName) {
  const std::string vpdProgType = AttributeText(attributes, kAttrVpdProgType);
  bool hasType = false;
  const uint32_t hbaType = AttributeNumber(attributes, kAttrHbaType, &hasType) & 0xFFFF;
  if (!hasType) return kStatusAdapterBusy;
  uint8_t fVerified = oem ? 3 : 0;
  maint::Sra sra{};
  char repository[plat::kMaxPath] = {};
  const bool haveRepository = MakeRepositoryFileName(fileName, repository, sizeof repository) == 0;
  const uint32_t status =
      maint::RM_GetSra(fileName, haveRepository ? repository : nullptr, hbaType, &sra, vpdProgType.c_str(), &fVerified);
  const char* outcome = status != 0 ? "[RM_VerifyFirmwareA] RM_GetSra != RM_STATUS_OK: "
                                    : "[RM_VerifyFirmwareA] RM_GetSra == RM_STATUS_OK: ";
  VERIFY_TRACE(core::kLogFirmware, "%s(HbaType:0x%x, fVerified:0x%x, vpdProgType: %s)\n", outcome, hbaType, fVerified,
               vpdProgType.c_str());
  if (status != 0) {
    WriteVerifyEvent(wwnText, baseName, status, "");
    return status;
  }
  if (fVerified == 1) return 0;
  if (core::LogOn(core::kLogFirmware))
    std::printf("HbaType: 0x%x\nSra.uctsra.sra1.Hba_type: 0x%x\nSra.uctsra.sra1.Rsc_subtype: 0x%x\n"
                "Sra.uctsra.sra1.Rsc_progtype: 0x%x\n",
                hbaType, sra.hbaType(), sra.subtype(), sra.progtype());
  // A refusal of the family table is no event.
  return maint::ImageSuitsFamily(hbaType, sra) ? 0 : kStatusIncompatibleImage;
}

}  // namespace

}  // namespace api

using namespace api;

KVT_EXPORT RM_STATUS RM_VerifyFirmwareA(RM_HostAddr host, HBA_WWN wwn, const char* fileName) {
  if (!IsSupportedPort(wwn.wwn)) return kStatusNotKorvatPort;
  const int32_t board = core::GetBoardNumberFromWwn(wwn.wwn);
  VERIFY_TRACE(core::kLogFirmware, "\n[RM_VerifyFirmwareA] Begin firmware verification: board %d\n", board);
  const std::string wwnText = WwnText(wwn);
  if (fileName == nullptr || fileName[0] == '\0') return kStatusErrorOpeningResource;
  const char* baseName = BaseName(fileName);

  if (const std::optional<uint32_t> answer = routed::VerifyOnCimHost(host, wwn)) return *answer;
  const bool converged = Feature(host, wwn, kFeatureCnaFunction).present();
  const bool flashObjectCna = Feature(host, wwn, kFeatureKorsitCna).present();
  const bool flashObjectFc = Feature(host, wwn, kFeatureKorsitFc).present();
  const bool newerFlashObject = flashObjectFc && Feature(host, wwn, kFeatureKorsitG6).present();
  const FeatureRead download = Feature(host, wwn, converged ? kFeatureCnaFwDownload : kFeatureFwDownload);
  if (download.read && download.value == 0) return kStatusHardwareOrFirmwareNotSupported;

  if (flashObjectCna || flashObjectFc)
    return VerifyFlashObjectImage(wwn, board, newerFlashObject, fileName, wwnText, baseName);

  std::vector<uint8_t> attributes(kAttributeBytes, 0);
  uint32_t status = 0;
  for (int request = 0; request < kBusyRequests; ++request) {
    uint32_t size = kAttributeBytes;
    status = routed::GetHBAAttributes(host, wwn, reinterpret_cast<RM_AttributeList*>(attributes.data()), &size);
    if (status != kStatusAdapterBusy || request + 1 == kBusyRequests) break;
    VERIFY_TRACE(core::kLogSemaphore, "[RM_VerifyFirmwareA] ADAPTER_BUSY: RetryCount=%d", request);
    plat::sleepMs(1000);
  }
  if (status == kStatusAdapterBusy) return kStatusAdapterBusy;
  if (status != 0) {
    WriteVerifyEvent(wwnText, baseName, status, "");
    return status;
  }
  if (converged) {
    const uint32_t result = maint::VerifyCNAFirmware(
        AttributeNumber(attributes, kAttrDeviceId), AttributeNumber(attributes, kAttrVendorId),
        AttributeNumber(attributes, kAttrSubDeviceId), AttributeNumber(attributes, kAttrSubVendorId),
        AttributeNumber(attributes, kAttrHwRevision), fileName);
    if (result != 0) WriteVerifyEvent(wwnText, baseName, result, "");
    return result;
  }
  const bool oem = Feature(host, wwn, kFeatureTarvikVextra).present();
  return VerifyAgainstSummary(attributes, oem, fileName, wwnText, baseName);
}

namespace {
// A wide name into the 260-byte narrow form; 200 when it does not fit.
uint32_t NarrowName(const char16_t* name, std::string& out) {
  if (name == nullptr) return kStatusErrorOpeningResource;
  out = plat::toUtf8(plat::u16view(name));
  return out.size() < kNameBytes ? 0 : kStatusErrorOpeningResource;
}
}  // namespace

KVT_EXPORT RM_STATUS RM_VerifyFirmwareW(RM_HostAddr host, HBA_WWN wwn, const char16_t* fileName) {
  std::string narrow;
  if (uint32_t status = NarrowName(fileName, narrow); status != 0) return status;
  return RM_VerifyFirmwareA(host, wwn, narrow.c_str());
}

KVT_EXPORT RM_STATUS RM_VerifyOstrelFirmwareFileA(const char* fileName) {
  uint32_t detail = 0, size = 0;
  return bridge::MapOstrelVerifyStatus(Core().verifyOstrelFile(fileName, &detail, &size));
}

KVT_EXPORT RM_STATUS RM_VerifyOstrelFirmwareFileW(const char16_t* fileName) {
  std::string narrow;
  if (uint32_t status = NarrowName(fileName, narrow); status != 0) return status;
  return RM_VerifyOstrelFirmwareFileA(narrow.c_str());
}
