#include "download/LocalDownload.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "access/BoardPredicates.h"
#include "access/MiniportBoards.h"
#include "access/MiniportMailbox.h"
#include "base/AttributeList.h"
#include "base/SystemEventLog.h"
#include "base/Trace.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaAttributes.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "core/MaintServices.h"
#include "core/ModelServices.h"
#include "download/DownloadLog.h"
#include "download/ProgramDownload.h"
#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "plat/host.h"
#include "zdl/zdl.h"

namespace maint {
namespace {

constexpr uint32_t kFlagDownloading = 4;
constexpr uint32_t kResetNormal = 1, kResetAllFirmware = 3;
constexpr uint32_t kPortStateLinkDown = 6;
constexpr uint16_t kAttrBootVersion = 0x209, kAttrFwVersion = 0x20A, kAttrOperationalFw = 0x210,
                   kAttrBootVersionCna = 0x216, kAttrFlashFwVersion = 0x24F;
constexpr int32_t kCnaRefreshMode = 10;
constexpr uint32_t kAttributeBytes = 4096;

std::atomic<StatusTextLookup> gStatusText{nullptr};
// The boards downloading in this process: one flags word each.
std::atomic<uint32_t> gDownloadState[kDownloadBoards];

#define DL_TRACE(bit, ...)                                                        \
  do {                                                                            \
    if (core::LogOn(bit)) core::LogPrintf(core::RmLogFile.load(), __VA_ARGS__);   \
  } while (0)

void TraceTime(uint32_t bit) {
  const plat::SystemTime t = plat::localTime();
  DL_TRACE(bit, "(%02d:%02d:%02d.%03d)", t.hour, t.minute, t.second, t.milliseconds);
}

bool FeatureIs(const uint8_t* wwn, uint32_t tag, uint32_t wanted, bool* answered = nullptr) {
  uint32_t value = 0;
  const bool ok = core::_IntGetHBAFeature(wwn, tag, &value) == 0;
  if (answered != nullptr) *answered = ok;
  return ok && value == wanted;
}

std::string WwnText(const uint8_t* wwn) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4],
                wwn[5], wwn[6], wwn[7]);
  return text;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  return slash != nullptr ? slash + 1 : path;
}

std::string AttributeText(const std::vector<uint8_t>& list, uint16_t id) {
  const uint8_t* value = nullptr;
  uint16_t length = 0;
  if (core::FindAttribute(list.data(), id, &value, &length, kAttributeBytes) != core::kAttrStatusOk) return {};
  return std::string(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), length));
}

struct Versions {
  std::string firmware = "n/a", boot = "n/a";
};

Versions VersionsBefore(const uint8_t* wwn, bool converged) {
  Versions v;
  char text[256] = {};
  if (converged) {
    if (core::CnaGetAttributeText(wwn, kAttrOperationalFw, text, sizeof text) == 0) v.firmware = text;
    if (core::CnaGetAttributeText(wwn, kAttrBootVersion, text, sizeof text) == 0) v.boot = text;
  }
  return v;
}

Versions VersionsAfter(const uint8_t* wwn, bool converged) {
  Versions v;
  char text[256] = {};
  if (converged) {
    core::CnaRefreshProperties(wwn, kCnaRefreshMode);
    if (core::CnaGetAttributeText(wwn, kAttrFlashFwVersion, text, sizeof text) == 0) v.firmware = text;
    if (core::CnaGetAttributeText(wwn, kAttrBootVersionCna, text, sizeof text) == 0) v.boot = text;
    return v;
  }
  std::vector<uint8_t> list(kAttributeBytes, 0);
  uint32_t count = 0;
  uint16_t size = core::kAttributeListHeaderBytes;
  if (core::buildHbaAttributes(wwn, list.data() + core::kAttributeListHeaderBytes, &count, &size,
                               core::AttributeCapacity(kAttributeBytes)) != 0)
    return v;
  std::memcpy(list.data(), &count, sizeof count);
  std::string flash = AttributeText(list, kAttrFlashFwVersion), running = AttributeText(list, kAttrFwVersion);
  if (!flash.empty()) v.firmware = flash;
  else if (!running.empty()) v.firmware = running;
  const std::string boot = AttributeText(list, kAttrBootVersion);
  if (!boot.empty()) v.boot = boot;
  return v;
}

void WriteEntries(uint32_t status, bool firmware, bool bootCode, const std::string& wwnText, const char* baseName,
                  const Versions& before, const Versions& after, bool secureDisabled) {
  const bool success = status == 0 || status == 247 || status == 169;
  char code[16];
  std::snprintf(code, sizeof code, "%d", static_cast<int>(status));
  char text[256] = {};
  if (!success) {
    if (StatusTextLookup lookup = gStatusText.load(); lookup != nullptr)
      lookup(static_cast<int32_t>(status), text, sizeof text);
  }
  const char* note = !secureDisabled ? "" : success ? "Secure Firmware is disabled." : "Secure Firmware is disabled";
  auto write = [&](bool boot) {
    const std::string& was = boot ? before.boot : before.firmware;
    if (success) {
      const std::string& now = boot ? after.boot : after.firmware;
      const char* strings[5] = {wwnText.c_str(), baseName, was.c_str(), now.c_str(), note};
      core::WriteSystemEventLog(core::kEventTypeInformation, boot ? kEventBootCodeDownloaded : kEventFirmwareDownloaded,
                                strings, 5);
    } else {
      const char* strings[6] = {wwnText.c_str(), baseName, code, was.c_str(), text, note};
      core::WriteSystemEventLog(core::kEventTypeError, boot ? kEventBootCodeDownloadFailed : kEventFirmwareDownloadFailed,
                                strings, 6);
    }
  };
  if (firmware) write(false);
  if (bootCode) write(true);
}

// The port-state check of a board that is reset after the download: a
// newer-layout adapter with its link down is put into internal loopback
// for the download. True when it entered loopback.
bool EnterLoopbackForLinkDown(uint32_t board) {
  HBA_HANDLE handle = 0;
  if (core::OpenLocalAdapter(static_cast<uint32_t>(core::GetHbaapiBoardNumber(static_cast<int32_t>(board))), &handle) != 0)
    return false;
  core::HbaApiRefreshInformation(handle);
  HBA_PORTATTRIBUTES port{};
  bool entered = false;
  if (core::ReadPortAttributesFresh(handle, 0, &port) == HBA_STATUS_OK && port.PortState == kPortStateLinkDown &&
      core::CheckExpRomFamily(static_cast<uint32_t>(core::GetBoardFamily(static_cast<int32_t>(board)))) == 0) {
    DL_TRACE(core::kLogFirmware, "*** PORTSTATE: Link Down. Adapter has Exp ROM (new)");
    if (ZDL_ConfigLoopback(kvtaccess::ZdlBoardOf(board), 1, 15) == 0) {
      DL_TRACE(core::kLogFirmware, "Entered Loopback mode\n");
      entered = true;
    }
    plat::sleepMs(500);
  }
  core::CloseLocalAdapter(handle);
  return entered;
}

// INIT_LINK with the topology the port had: the port leaves loopback
// without a reset of the adapter.
void LeaveLoopback(uint32_t board) {
  constexpr uint8_t kMbxInitLink = 0x05;
  uint8_t mb[kvtaccess::kMailboxSize] = {};
  mb[1] = kMbxInitLink;
  if (kvtaccess::IssueMboxWithRetry(board, mb, 32, 32) != 0) kvtaccess::RecordLastMboxFailure(mb);
}

uint32_t MapAfterReset(uint32_t status) {
  if (status == 0) return 0;
  switch (status & 0xFF) {
    case 0xFC: return 148;
    case 0xFD: return 150;
    case 0xFE: return 149;
  }
  if (status == 0xFFF70001) return 194;
  if (status == 0xFFEB0000) return 245;
  return 1;
}

}  // namespace

void InstallDownloadStatusTexts(StatusTextLookup lookup) { gStatusText.store(lookup); }

void TraceObjectHba(const uint8_t* wwn) {
  DL_TRACE(core::kLogEntry, "ObjectHba=%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4],
           wwn[5], wwn[6], wwn[7]);
}

uint32_t RMDL_Download(const DownloadRequest* request) {
  plat::sleepMs(1000);
  if (request == nullptr) return 193;
  const uint32_t board = request->board;
  const int32_t b = static_cast<int32_t>(board);
  const bool converged = kvtaccess::IsCnaBoard(b) != 0;
  if (!converged && static_cast<int8_t>(core::GetHbaapiBoardNumber(b)) == -1) return 3;
  if (board >= kDownloadBoards) return 3;
  const bool flashObjects = kvtaccess::IsFc16Or32GbBoard(b) != 0;
  bool resetFollows = !(converged || kvtaccess::IsFc16GbChipConvergedBoard(b) || flashObjects);
  uint32_t resetType = kResetNormal;
  // One step: a second download of the board in this process is refused
  // and leaves the first one's flag alone.
  if ((gDownloadState[board].fetch_or(kFlagDownloading) & kFlagDownloading) != 0) return 189;
  DL_TRACE(core::kLogEntry, "\nRMDL_Download: calling UpdateGlenvoeFirmware() ");
  TraceTime(core::kLogEntry);
  int32_t driverType = -1;
  if (kvtaccess::IsHbaBoardNumber(board) && kvtaccess::GetDriverType(board, &driverType) != 0) driverType = -1;
  const bool loopback = resetFollows && driverType != 0 && EnterLoopbackForLinkDown(board);

  DL_TRACE(core::kLogFirmware, "\n*** CALLING DOWNLOAD (board: 0x%x, file: %s)", board, request->path);
  uint32_t status = UpdateGlenvoeFirmware(board, request->path);
  DL_TRACE(core::kLogEntry, "\nUpdateGlenvoeFirmware returned Status = 0x%x ", status);
  TraceTime(core::kLogEntry);

  static const struct {
    uint32_t status;
    const char* trace;
    uint32_t after;  // the status returned; 0xFFFFFFFF keeps it
  } kNoReset[] = {
      {kDownloadSignatureFailed, "[RMDL_Download] ERROR_DIGITAL_SIGNATURE_CHECK_FAILED. SKIPPING RESET!!!...\n", 203},
      {189, "[RMDL_Download] RM_STATUS_ERROR_DOWNLOAD_IN_PROGRESS. SKIPPING RESET!!!...\n", 0},
      {kDownloadRebootRequired, "[RMDL_Download] ERROR_REBOOT_REQUIRED. SKIPPING RESET!!!...\n", 247},
      {169, "[RMDL_Download] RM_STATUS_ERROR_INT_REBOOT_REQ. SKIPPING RESET!!!...\n", 0xFFFFFFFF},
      {203, "[RMDL_Download] ERROR_DIGITAL_SIGNATURE_CHECK_FAILED. SKIPPING RESET!!!...\n", 0xFFFFFFFF},
      {209, "[RMDL_Download] ERROR_DIGITAL_SIGNATURE_MISSING. SKIPPING RESET!!!...\n", 0xFFFFFFFF},
  };
  for (const auto& row : kNoReset)
    if (row.status == status) {
      DL_TRACE(core::kLogFirmware, "%s", row.trace);
      resetFollows = false;
      if (row.after != 0xFFFFFFFF) status = row.after;
      break;
    }
  if (status == kDownloadResetRequired) {
    if (flashObjects) {
      DL_TRACE(core::kLogFirmware,
               "[RMDL_Download] ERROR_RESET_REQUIRED. Setting nResetType = RM_KORSIT_ALLFW_RESET.\n");
      resetFollows = true;
      resetType = kResetAllFirmware;
      status = 0;
    } else {
      DL_TRACE(core::kLogFirmware, "[RMDL_Download] ERROR_RESET_REQUIRED not supported. Skipping reset and returning "
                                   "RM_STATUS_ERROR_REBOOT_REQUIRED.\n");
      resetFollows = false;
      status = 247;
    }
  }
  if (resetFollows) {
    if (status != 0) {
      DL_TRACE(core::kLogFirmware, "[RMDL_Download] *** DOWNLOAD FAILED. Status = 0x%x\n", status);
      core::ZdlResetAdapter(board, resetType);
    } else {
      DL_TRACE(core::kLogFirmware, "*** DOWNLOAD SUCCEEDED !!! CALLING RESET...");
      if (driverType <= 0) kvtaccess::ResetAdapterViaMiniport(board);
      else core::ZdlResetAdapter(board, resetType);
      DL_TRACE(core::kLogFirmware, "*** DONE RESET...");
    }
  } else if (loopback) {
    // Without a reset nothing else takes the board out of loopback: the
    // link is started again as it was before.
    LeaveLoopback(board);
  }
  gDownloadState[board].fetch_and(~kFlagDownloading);
  return resetFollows ? MapAfterReset(status) : status;
}

uint32_t RMDL_DownloadFirmware(const uint8_t* wwn, const char* path) {
  DL_TRACE(core::kLogEntry, "\nEPT: RMDL_DownloadFirmware: ");
  TraceTime(core::kLogEntry);
  DL_TRACE(core::kLogEntry, "\n  pResourceName=%s, ", path != nullptr ? path : "");
  TraceObjectHba(wwn);
  if (path == nullptr) return 4;
  uint64_t wwnValue = 0;
  std::memcpy(&wwnValue, wwn, 8);
  const bool converged = kvtaccess::IsCnaWwn(wwnValue) != 0;
  Versions before;
  bool allPorts = false;
  if (converged) {
    before = VersionsBefore(wwn, true);
  } else {
    bool answered = false;
    if (FeatureIs(wwn, kFeatureFwDownload, 0, &answered) && answered) return 251;
    allPorts = FeatureIs(wwn, kFeatureKorsitFc, 1) || FeatureIs(wwn, kFeatureKorsitCna, 1);
    const HBA_HANDLE handle = core::OpenLocalAdapterByWwn(wwn);
    if (handle == 0) {
      std::printf("RMDL_DownloadHBA: Can't find adapter.\n");
      return 5;
    }
    HBA_ADAPTERATTRIBUTES attributes{};
    if (core::ReadAdapterAttributesFresh(handle, &attributes) == HBA_STATUS_OK) {
      before.firmware = attributes.FirmwareVersion;
      before.boot = attributes.OptionROMVersion;
    }
    core::CloseLocalAdapter(handle);
  }
  const int32_t board = core::GetBoardNumberFromWwn(wwn);
  if (board < 0) return 3;
  DownloadRequest request{path, static_cast<uint32_t>(board)};

  uint32_t status = 64;
  bool secureDisabled = false;
  if (converged) {
    status = RMDL_Download(&request);
  } else {
    for (uint32_t attempt = 0; attempt < kSemaphoreTries; ++attempt) {
      if (attempt > 0) plat::sleepMs(1000);
      const int32_t taken = allPorts ? core::acquireAllAdapterSemaphores(wwn) : core::acquireHbaSemaphoreLong(wwn);
      if (taken != 0) {
        status = 64;
        DL_TRACE(core::kLogSemaphore, "RMDL_DownloadFirmware: ERROR: could not acquire semaphore: ");
        DL_TRACE(core::kLogSemaphore, "handle=%x, retryCount=%d", static_cast<unsigned>(board), attempt);
        continue;
      }
      DL_TRACE(core::kLogSemaphore, allPorts ? "RMDL_DownloadFirmware: calling acquireAllAdapterSemaphores: "
                                             : "RMDL_DownloadFirmware: calling acquireHbaSemaphoreLong: ");
      DL_TRACE(core::kLogSemaphore, "handle=%x", static_cast<unsigned>(board));
      status = RMDL_Download(&request);
      if (allPorts) {
        if (FeatureIs(wwn, kFeatureSecureFw, 1)) {
          DL_TRACE(core::kLogSemaphore, "RMDL_DownloadFirmware: calling IsSecureFwEnabled: ");
          uint32_t secureFwStat = 1;
          core::IsSecureFwEnabled(static_cast<uint32_t>(board), &secureFwStat);
          // The board's secure state goes to an open log whatever the mode.
          core::LogPrintf(core::RmLogFile.load(), "secureFwStat %d\n", secureFwStat);
          secureDisabled = secureFwStat == 0;
        }
        DL_TRACE(core::kLogSemaphore, "RMDL_DownloadFirmware: calling releaseAllAdapterSemaphores: ");
        DL_TRACE(core::kLogSemaphore, "handle=%x", static_cast<unsigned>(board));
        core::releaseAllAdapterSemaphores(wwn);
      } else {
        DL_TRACE(core::kLogSemaphore, "RMDL_DownloadFirmware: calling releaseHbaSemaphoreLong: ");
        DL_TRACE(core::kLogSemaphore, "handle=%x", static_cast<unsigned>(board));
        core::releaseHbaSemaphoreLong(wwn);
      }
      break;
    }
  }

  const std::string wwnText = WwnText(wwn);
  const char* baseName = BaseName(path);
  bool firmware = true, bootCode = false;
  if (!converged && !allPorts) {
    uint32_t kind = 0;
    uint8_t isFirmware = 0, isBoot = 0;
    LegacyDownloadLog(path, &kind, &isFirmware, &isBoot);
    firmware = isFirmware != 0;
    bootCode = isBoot != 0;
  }
  const bool success = status == 0 || status == 247 || status == 169;
  const Versions after = success ? VersionsAfter(wwn, converged) : Versions{};
  WriteEntries(status, firmware, bootCode, wwnText, baseName, before, after, secureDisabled);
  return status;
}

uint32_t RMDL_ResetHBA(const uint8_t* wwn, uint32_t controlWord) {
  DL_TRACE(core::kLogEntry, "\nEPT: RMDL_ResetHBA: ");
  TraceObjectHba(wwn);
  DL_TRACE(core::kLogEntry, ", Ccw=%08lx", static_cast<unsigned long>(controlWord));
  if (FeatureIs(wwn, kFeatureReset, 0)) return 251;
  const HBA_HANDLE handle = core::OpenLocalAdapterByWwn(wwn);
  if (handle == 0) {
    std::printf("\nRMDL_ResetHBA: Can't find adapter.");
    return 5;
  }
  const int32_t board = core::GetBoardNumberFromWwn(wwn);
  core::CloseLocalAdapter(handle);
  if (board < 0) return 3;
  const core::ResetRequest request{static_cast<uint32_t>(board), controlWord};
  DL_TRACE(core::kLogSemaphore, "RMDL_ResetHBA: calling acquireHbaSemaphore: ");
  if (core::acquireHbaSemaphoreLong(wwn) != 0) {
    DL_TRACE(core::kLogSemaphore, "RMDL_ResetHBA: ERROR: could not acquire semaphore: ");
    DL_TRACE(core::kLogSemaphore, "handle=%x", static_cast<unsigned>(board));
    return 64;
  }
  const uint32_t status = core::ResetBoard(&request);
  core::releaseHbaSemaphoreLong(wwn);
  return status;
}

}  // namespace maint
