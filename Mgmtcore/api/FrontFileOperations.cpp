// The RM_ operations that move files and firmware: the file transfer to
// another host's agent, the firmware download with its completion wait,
// the adapter reset with its recovery wait, and the firmware upgrade's wide
// form. Every wait goes through the platform clock.
#include <cstring>
#include <string>

#include "api/Branches.h"
#include "api/FileNames.h"
#include "api/FrontWaits.h"
#include "api/HostAddress.h"
#include "api/LibraryState.h"
#include "api/LocalHelpers.h"
#include "api/Routing.h"
#include "api/Status.h"
#include "base/Trace.h"
#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "plat/export.h"
#include "plat/paths.h"
#include "plat/text.h"

using namespace api;

namespace {

constexpr size_t kMaxResourceName = 513;
constexpr uint32_t kDownloadNoWait = 0x4;
constexpr uint32_t kQueryPauseMs = 5000;
constexpr uint32_t kLocalDownloadWaitMs = 60000;
constexpr uint32_t kRemoteDownloadWaitMs = 360000;
constexpr uint32_t kDiagPollLimitMs = 360000;
constexpr uint32_t kDiagStateDone = 6;
constexpr uint32_t kDiagStateAt = 1;   // word index of the state (bytes 4-7)
constexpr uint32_t kDiagStatusAt = 6;  // word index of the status (bytes 24-27)
constexpr uint32_t kDiagResultWords = 12;
constexpr uint32_t kDiagTimedOut = 254;
constexpr uint32_t kResetType = 1;
constexpr uint32_t kResetSettleMs = 500;
constexpr uint32_t kResetQueries = 90;
constexpr uint32_t kResetQueryPauseMs = 1000;

void Trace(const char* format, auto... values) {
  if (core::LogOn(core::kLogFirmware)) core::LogPrintf(core::RmLogFile.load(), format, values...);
}

// The repository file's base name and extension (blanks as "_").
uint32_t RepositoryBaseName(const char* path, std::string& name) {
  char full[plat::kMaxPath];
  if (uint32_t status = MakeRepositoryFileName(path, full, sizeof full); status != kStatusOk) return status;
  name = full + RepositoryFolder().size();
  return kStatusOk;
}

// Asks the port until it answers 0, at most 'tries' times, pausing after
// each other answer (not after the last); the last answer.
uint32_t QueryUntilReady(RM_HostAddr host, HBA_WWN wwn, uint32_t tries, uint32_t pauseMs, const char* trace) {
  uint32_t status = kStatusError;
  for (uint32_t i = 0; i < tries; ++i) {
    status = RM_QueryHBA(host, wwn);
    if (trace != nullptr) Trace(trace, static_cast<int>(status));
    if (status == kStatusOk) break;
    if (i + 1 < tries) plat::sleepMs(pauseMs);
  }
  return status;
}

// The agent's diagnostic download job, polled every 5 s for up to 360 s.
uint32_t DiagnosticDownload(RM_HostAddr host, HBA_WWN wwn, const std::string& resource, bool* offered) {
  uint32_t job = 0;
  const uint32_t status = Remote().DiagDownloadFirmware(host, wwn, resource.c_str(), 0, &job);
  *offered = status != kStatusNotSupported;
  if (status != kStatusOk) return status;
  const uint64_t start = plat::tickCountMs();
  uint32_t results[kDiagResultWords] = {};
  for (;;) {
    plat::sleepMs(kQueryPauseMs);
    const uint32_t read = Remote().DiagGetResults(host, wwn, job, results);
    Trace("[RM_DownloadFirmwareA] RRM_DiagGetResults: ret=%d, diag_state=%d\n", static_cast<int>(read),
          static_cast<int>(results[kDiagStateAt]));
    if (read == kStatusOk || results[kDiagStateAt] == kDiagStateDone) break;
    if (plat::tickCountMs() - start >= kDiagPollLimitMs) break;
  }
  const uint32_t result = results[kDiagStateAt] == kDiagStateDone ? results[kDiagStatusAt] : kDiagTimedOut;
  Trace("[RM_DownloadFirmwareA] RRM_DiagGetResults loop done: status=%d\n", static_cast<int>(result));
  return result;
}

// A wide-form call's name in its narrow form, traced with the call's two
// lines (the name pair, then the converted and given lengths).
uint32_t NarrowTraced(const char16_t* name, char (&narrow)[kNarrowNameBytes], const char* namesLine,
                      const char* lengthsLine) {
  if (uint32_t status = NarrowFileName(name, narrow); status != kStatusOk) return status;
  Trace(namesLine, plat::toUtf8(plat::u16view(name)).c_str(), narrow);
  Trace(lengthsLine, static_cast<int>(std::strlen(narrow)), static_cast<int>(plat::u16len(name)));
  return kStatusOk;
}

}  // namespace

// ---- file transfer ------------------------------------------------------------

// Only another host's agent receives files: a CIM host, a port of this host
// and this host's loopback address take nothing.
KVT_EXPORT RM_STATUS RM_SendHBAFileA(RM_HostAddr host, HBA_WWN wwn, const char* destination, const char* localFile) {
  return RouteOperation(Variant::Full, host, wwn.wwn,
                        {.cim = [] { return kStatusOk; },
                         .local = [] { return kStatusOk; },
                         .remote = [&] {
                           if (IsLoopbackHost(host)) return kStatusOk;
                           std::string destinationName, localName;
                           if (uint32_t s = RepositoryBaseName(destination, destinationName); s != kStatusOk) return s;
                           if (uint32_t s = RepositoryBaseName(localFile, localName); s != kStatusOk) return s;
                           return Remote().SendSoftwareResource(host, wwn, destinationName.c_str(),
                                                                localName.c_str());
                         }});
}

KVT_EXPORT RM_STATUS RM_SendHBAFileW(RM_HostAddr host, HBA_WWN wwn, const char16_t* destination,
                                     const char16_t* localFile) {
  if (IsCimAddress(host)) return kStatusOk;
  char localName[kNarrowNameBytes], destinationName[kNarrowNameBytes];
  if (uint32_t s = NarrowTraced(localFile, localName, "[RM_SendHBAFileW] pLocalFileName: %s, mbsFileName: %s\n",
                                "[RM_SendHBAFileW] bytesConverted: %d, fileNameLen: %d\n");
      s != kStatusOk)
    return s;
  if (uint32_t s = NarrowTraced(destination, destinationName,
                                "[RM_SendHBAFileW] pDestFileName: %s, mbsDestFileName: %s\n",
                                "[RM_SendHBAFileW] bytesConvertedDest: %d, fileNameLenDest: %d\n");
      s != kStatusOk)
    return s;
  return RM_SendHBAFileA(host, wwn, destinationName, localName);
}

// ---- firmware download ----------------------------------------------------------

KVT_EXPORT RM_STATUS RM_DownloadFirmwareA(RM_HostAddr host, HBA_WWN wwn, const char* fileName, uint32_t flags) {
  const uint8_t* w = wwn.wwn;
  Trace("\n[RM_DownloadFirmwareA] ObjectPort = %02x %02x %02x %02x %02x %02x %02x %02x\n", w[0], w[1], w[2], w[3],
        w[4], w[5], w[6], w[7]);
  Trace("[RM_DownloadFirmwareA] Filename: %s\n", fileName != nullptr ? fileName : "");
  if (fileName == nullptr) return kStatusInvalidArgument;

  bool cim = false, local = false;
  uint32_t status = RouteOperation(
      Variant::Full, host, wwn.wwn,
      {.cim = [&] {
         cim = true;
         return Cim().DownloadFirmware(host, wwn, fileName, flags);
       },
       .local = [&] {
         local = true;
         return kStatusOk;
       },
       .remote = [] { return kStatusOk; }});
  if (cim || status != kStatusOk) return status;

  // With feature 444 the agent takes the caller's path as it is.
  std::string resource = fileName;
  uint32_t byPath = 0;
  if (RM_GetHBAFeature(host, wwn, kFeatureCallerPath, &byPath) != kStatusOk || byPath != 1) {
    if (uint32_t s = RepositoryBaseName(fileName, resource); s != kStatusOk) return s;
    if (resource.size() > kMaxResourceName) return kStatusPathLength;
  }

  if (local) {
    status = LRM_DownloadFirmware(wwn, resource.c_str(), static_cast<int32_t>(flags));
  } else {
    bool offered = false;
    if (flags == 0) {
      status = DiagnosticDownload(host, wwn, resource, &offered);
      if (offered) return status;
    }
    Trace("[RM_DownloadFirmwareA] Using old way to download, Ccw=%x\n", flags);
    status = Remote().DownloadFirmware(host, wwn, resource.c_str(), flags);
  }
  if (flags & kDownloadNoWait) return status;
  // A local download's status is the adapter's own: only a remote exchange
  // can time out while the agent goes on.
  if (!local && TimedOutExchange(status)) {
    Trace("[RM_DownloadFirmwareA]RM_STATUS_ERROR_OOB_TIMEOUT. status=%d. Reset to 0.\n", static_cast<int>(status));
    status = kStatusOk;
  }
  if (status != kStatusOk) return status;
  const uint32_t waitMs = local ? kLocalDownloadWaitMs : kRemoteDownloadWaitMs;
  return QueryUntilReady(host, wwn, waitMs / kQueryPauseMs, kQueryPauseMs,
                         "[RM_DownloadFirmwareA]Calling RM_QueryHBA: status=%d. Reset to 0.\n");
}

KVT_EXPORT RM_STATUS RM_DownloadFirmwareW(RM_HostAddr host, HBA_WWN wwn, const char16_t* fileName, uint32_t flags) {
  char narrow[kNarrowNameBytes];
  if (uint32_t s = NarrowTraced(fileName, narrow, "[RM_DownloadFirmwareW] pFileName: %s, mbsFileName: %s\n",
                                "[RM_DownloadFirmwareW] bytesConverted: %d, fileNameLen: %d\n");
      s != kStatusOk)
    return s;
  return RM_DownloadFirmwareA(host, wwn, narrow, flags);
}

KVT_EXPORT RM_STATUS RM_UpgradeFirmwareW(RM_HostAddr host, uint64_t value, HBA_WWN wwn, const char16_t* fileName) {
  char narrow[kNarrowNameBytes];
  if (uint32_t s = NarrowFileName(fileName, narrow); s != kStatusOk) return s;
  return RM_UpgradeFirmwareA(host, value, wwn, narrow);
}

// ---- reset --------------------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_ResetHBA(RM_HostAddr host, HBA_WWN wwn) {
  bool cim = false, remote = false;
  uint32_t status = RouteOperation(Variant::Full, host, wwn.wwn,
                                   {.cim = [&] {
                                      cim = true;
                                      return Cim().ResetHBA(host, wwn, kResetType);
                                    },
                                    .local = [&] { return LRM_ResetHBA(wwn, kResetType); },
                                    .remote = [&] {
                                      remote = true;
                                      return Remote().ResetHBA(host, wwn, kResetType);
                                    }});
  if (cim) return status;
  if (remote && TimedOutExchange(status)) status = kStatusOk;
  if (status != kStatusOk) return status;
  plat::sleepMs(kResetSettleMs);
  return QueryUntilReady(host, wwn, kResetQueries, kResetQueryPauseMs, nullptr);
}
