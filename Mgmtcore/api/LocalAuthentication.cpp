// The local layer's DH-CHAP operations on a port of this host. They are
// the one family of the local layer that takes the port's semaphore
// itself: around the single driver interface library call, never across
// the status mapping or the traces. Password records pass through; no
// trace line carries a password byte.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "access/MiniportBoards.h"
#include "api/LocalGates.h"
#include "api/LocalHelpers.h"
#include "api/Status.h"
#include "base/Trace.h"
#include "core/AdapterFacade.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "zdl/zdl.h"

using namespace api;

namespace {

// The library's answer when neither password of the pair is set, before
// mapping.
constexpr uint32_t kNoPasswordSet = 0x8001;

void SemaphoreTrace(const char* operation, const char* text) {
  if (core::LogOn(core::kLogSemaphore)) core::LogLinePrintf(core::RmLogFile.load(), "%s%s", operation, text);
}

// Runs one authentication operation: board of the WWN (3), feature 18
// (251), the semaphore around 'call' (1 when it cannot be taken), the
// library's status traced and mapped. 'call' gets the driver interface
// library's board and answers the library's status; 'after' (may be
// empty) sees the status before it is mapped and may change it.
template <class Call, class After>
uint32_t RunAuthentication(const char* operation, const char* libraryCall, const HBA_WWN& wwn, Call call, After after) {
  const int32_t board = core::GetBoardNumberFromWwn(wwn.wwn);
  if (board < 0) return kStatusInvalidHandle;
  if (FeatureOff(wwn.wwn, kFeatureDhchap)) return kStatusHardwareOrFirmwareNotSupported;

  SemaphoreTrace(operation, ": calling acquireHbaSemaphoreByBoardNumber");
  if (core::acquireHbaSemaphoreByBoardNumber(board) != 0) {
    SemaphoreTrace(operation, ": error, unable to acquire HBA semaphore ");
    return kStatusError;
  }
  uint32_t status = call(kvtaccess::ZdlBoardOf(static_cast<uint32_t>(board)));
  core::releaseHbaSemaphoreByBoardNumber(board);

  if (core::LogOn(core::kLogSecureMgmt))
    core::LogLinePrintf(core::RmLogFile.load(), "%s: %s returned %" PRIu32, operation, libraryCall, status);
  after(status);
  MapAuthStatus(&status);
  return status;
}

template <class Call>
uint32_t RunAuthentication(const char* operation, const char* libraryCall, const HBA_WWN& wwn, Call call) {
  return RunAuthentication(operation, libraryCall, wwn, call, [](uint32_t&) {});
}

ZDL_Wwn AsZdlWwn(const HBA_WWN& wwn) {
  ZDL_Wwn out;
  static_assert(sizeof out == sizeof wwn);
  std::memcpy(&out, &wwn, sizeof out);
  return out;
}

}  // namespace

KVT_EXPORT RM_STATUS LRM_GetAuthenticationConfig(HBA_WWN wwn, void* config) {
  return RunAuthentication("LRM_GetAuthenticationConfig", "ZDL_GetAuthConfig", wwn, [&](uint32_t board) {
    return ZDL_GetAuthConfig(board, static_cast<ZDL_AuthConfig*>(config));
  });
}

KVT_EXPORT RM_STATUS LRM_SetAuthenticationConfig(HBA_WWN wwn, void* config, void* password) {
  return RunAuthentication("LRM_SetAuthenticationConfig", "ZDL_SetAuthConfig", wwn, [&](uint32_t board) {
    return ZDL_SetAuthConfig(board, static_cast<ZDL_AuthConfig*>(config),
                             static_cast<ZDL_AuthPasswordEntry*>(password));
  });
}

KVT_EXPORT RM_STATUS LRM_DeleteAuthenticationConfig(HBA_WWN wwn, HBA_WWN remoteWwn, void* password) {
  return RunAuthentication("LRM_DeleteAuthenticationConfig", "ZDL_DeleteAuthConfig", wwn, [&](uint32_t board) {
    return ZDL_DeleteAuthConfig(board, AsZdlWwn(wwn), AsZdlWwn(remoteWwn),
                                static_cast<ZDL_AuthPasswordEntry*>(password));
  });
}

KVT_EXPORT RM_STATUS LRM_InitiateAuthentication(HBA_WWN wwn, HBA_WWN remoteWwn) {
  return RunAuthentication("LRM_InitiateAuthentication", "ZDL_InitiateAuthentication", wwn, [&](uint32_t board) {
    return ZDL_InitiateAuthentication(board, AsZdlWwn(wwn), AsZdlWwn(remoteWwn));
  });
}

// Neither password of the pair set reads as the library's "no password".
KVT_EXPORT RM_STATUS LRM_GetAuthenticationPassWord(HBA_WWN wwn, void* password) {
  auto* record = static_cast<ZDL_AuthPassword*>(password);
  return RunAuthentication(
      "LRM_GetAuthenticationPassWord", "ZDL_GetAuthPassword", wwn,
      [&](uint32_t board) { return ZDL_GetAuthPassword(board, record); },
      [&](uint32_t& status) {
        if (status == 0 && record != nullptr && record->current.local.type == ZDL_AUTH_PASSWORD_UNCHANGED &&
            record->current.remote.type == ZDL_AUTH_PASSWORD_UNCHANGED)
          status = kNoPasswordSet;
      });
}

KVT_EXPORT RM_STATUS LRM_SetAuthenticationPassWord(HBA_WWN wwn, void* password) {
  return RunAuthentication("LRM_SetAuthenticationPassWord", "ZDL_SetAuthPassword", wwn, [&](uint32_t board) {
    return ZDL_SetAuthPassword(board, static_cast<ZDL_AuthPassword*>(password));
  });
}

KVT_EXPORT RM_STATUS LRM_GetAuthenticationState(HBA_WWN wwn, void* state) {
  auto* record = static_cast<ZDL_AuthStatus*>(state);
  return RunAuthentication(
      "LRM_GetAuthenticationState", "ZDL_GetAuthStatus", wwn,
      [&](uint32_t board) { return ZDL_GetAuthStatus(board, record); },
      [&](uint32_t&) {
        if (record != nullptr && core::LogOn(core::kLogSecureMgmt))
          core::LogPrintf(core::RmLogFile.load(),
                          "\nLRM_GetAuthenticationState: state = %u, failure reason = %u, local = %u, remote = %u.",
                          record->state[0], record->state[1], record->flags & 1u, (record->flags >> 1) & 1u);
      });
}

KVT_EXPORT RM_STATUS LRM_GetAuthConfigList(HBA_WWN wwn, void* list) {
  auto* record = static_cast<ZDL_AuthConfigList*>(list);
  return RunAuthentication(
      "LRM_GetAuthConfigList", "ZDL_GetAuthConfigList", wwn,
      [&](uint32_t board) { return ZDL_GetAuthConfigList(board, AsZdlWwn(wwn), record); },
      [&](uint32_t&) {
        if (record != nullptr && core::LogOn(core::kLogSecureMgmt))
          core::LogPrintf(core::RmLogFile.load(), "\nLRM_GetAuthConfigList: # of entries returned = %u.",
                          record->count);
      });
}
