// Host-level exports that need no routing: install folder, adapter counts,
// WWN and VPD helpers, user logon, the secure-management mode and the dead
// NIC port list of this host. (The management-host registration and the
// routed dead NIC port list are in HostLevelFront.cpp.)
#include <cstring>

#include "api/LocalPorts.h"
#include "api/Status.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "cna/config/ConfigOperations.h"
#include "cna/maltest/NodaReport.h"
#include "core/Vpd.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "remote/secure/Logon.h"
#include "remote/secure/SecureMgmt.h"

using namespace api;

KVT_EXPORT RM_STATUS RM_GetAppInstallDirA(char* buffer, uint32_t sizeBytes) {
  return static_cast<RM_STATUS>(core::GetAppInstallDirA(buffer, sizeBytes));
}

KVT_EXPORT RM_STATUS RM_GetAppInstallDirW(char16_t* buffer, uint32_t sizeChars) {
  return static_cast<RM_STATUS>(core::GetAppInstallDirW(buffer, sizeChars));
}

KVT_EXPORT RM_STATUS RM_NodaReport(uint32_t selector, FILE* file) {
  uint32_t count = 0;
  try {
    count = mal::_IntNodaReport(selector, file);
  } catch (...) {
    // A report cut short by memory still says how far it got.
  }
  core::DebugPrintf("\nTotal nodes: %d\n", static_cast<int32_t>(count));
  return kStatusOk;
}

// No gate and no adapter test: the self-test always runs here.
KVT_EXPORT RM_STATUS RM_MalTest(RM_HostAddr /*host*/, HBA_WWN wwn, uint32_t test, const char* text1,
                                const char* text2, const char* text3, const char* text4, const char* text5,
                                const char* text6) {
  return LRM_MalTest(wwn, test, text1, text2, text3, text4, text5, text6);
}

KVT_EXPORT uint32_t RM_GetNumberOfLocalAdapters(void) { return core::GetNumberOfLocalAdapters(); }

KVT_EXPORT RM_STATUS RM_GetAllLocalHBAInstances(uint32_t* count, uint32_t* boardNumbers) {
  return static_cast<RM_STATUS>(core::GetAllLocalBoardNumbers(count, reinterpret_cast<int32_t*>(boardNumbers)));
}

KVT_EXPORT RM_STATUS RM_GetAllDiscoveredPortsInfo(uint32_t /*adapter*/, uint32_t* count) {
  if (count != nullptr) *count = 0;
  return kStatusOk;
}

KVT_EXPORT RM_STATUS RM_CloseAdapter(uint32_t /*adapter*/) { return kStatusOk; }

// Per-thread hooks the GUI bridge calls around its work; nothing to do.
KVT_EXPORT void RM_NewThread(uint32_t /*value*/) {}
KVT_EXPORT void RM_ThreadExit(uint32_t /*value*/) {}

KVT_EXPORT const uint8_t* RM_GetNextVpdEntry(const uint8_t* cursor, char* keyword, uint32_t keywordSize,
                                            uint8_t* data, uint32_t dataSize) {
  return core::GetNextVpdEntry(cursor, keyword, keywordSize, data, dataSize);
}

KVT_EXPORT RM_STATUS RM_ValidateWwn(const HBA_WWN* wwn) {
  return static_cast<RM_STATUS>(core::ValidateWwnFormat(wwn != nullptr ? wwn->wwn : nullptr));
}

KVT_EXPORT uint8_t RM_RunningInVM(void) { return cnaconfig::CRM_RunningInVM(); }

// A valid logon keeps the pair for the security sections of later
// secure-management requests of this process.
KVT_EXPORT RM_STATUS RM_AuthenticateUser(const char* userName, const char* password, uint32_t* privilegeLevel) {
  return AuthenticateUser(userName, password, privilegeLevel);
}

KVT_EXPORT RM_STATUS RM_GetSecureMgmtConfig(uint32_t* mode) {
  if (mode == nullptr) return kStatusInvalidArgument;
  *mode = GetSecureMgmtMode();
  return kStatusOk;
}

// Target mode is never run on this host's ports: nothing to update.
KVT_EXPORT RM_STATUS RM_UpdateTargetMode(HBA_WWN wwn) {
  return IsLocalPort(wwn.wwn) ? kStatusOk : kStatusLocalOnly;
}

// The NIC functions (with a MAC address) of this host's inoperative
// converged controllers.
KVT_EXPORT RM_STATUS RM_ListDeadNicPorts(DeadNicPortEntry* list, uint32_t* count) {
  return cnaconfig::CRM_ListDeadNicPorts(list, count);
}

// This host's node tree only: no host is named.
KVT_EXPORT RM_STATUS RM_GetNodaPropValFromPath(const char* path, char* value, uint32_t* length, int32_t* nodaStatus) {
  return cnaconfig::CRM_GetNodaPropValFromPath(path, value, length, nodaStatus);
}

KVT_EXPORT RM_STATUS RM_SetNodaPropValFromPath(const char* path, const char* value, int32_t length,
                                               int32_t* nodaStatus) {
  return cnaconfig::CRM_SetNodaPropValFromPath(path, value, length, nodaStatus);
}

KVT_EXPORT RM_STATUS RM_DoNodaActionFromPath(const char* path, uint32_t count, const char* const* parameters,
                                             int32_t* nodaStatus) {
  return cnaconfig::CRM_DoNodaActionFromPath(path, count, parameters, nodaStatus);
}

