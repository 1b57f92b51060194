// The local dump and firmware-logging operations: the dump folder and its
// retention (settings of this host: the WWN is not looked at), the dump
// file list with its size rule, the dump writers with the core dump's
// dead-controller fallback, and the converged adapter's firmware event-log
// settings. The routines are the dump layer's (DumpRoutines.h).
#include <string>
#include <utility>

#include "api/DumpRoutines.h"
#include "api/LocalGates.h"
#include "api/Status.h"
#include "base/RmSettings.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "plat/text.h"

using namespace api;

namespace {

constexpr uint32_t kInstallFolderChars = 256;
// The folder used when the install folder cannot be read or does not fit.
constexpr char16_t kFallbackDumpFolder[] = u"\\Program Files\\Korvat\\Util\\Dump";
constexpr char16_t kDumpFolderName[] = u"Dump";

}  // namespace

KVT_EXPORT RM_STATUS LRM_GetDumpRetentionCount(HBA_WWN, uint32_t* count) { return Dumps().getRetentionCount(count); }
KVT_EXPORT RM_STATUS LRM_SetDumpRetentionCount(HBA_WWN, int32_t count) { return Dumps().setRetentionCount(count); }

KVT_EXPORT RM_STATUS LRM_GetDumpFileNames(HBA_WWN wwn, RM_DumpFileList* list) {
  if (list == nullptr) return kStatusInvalidArgument;
  const uint32_t capacity = list->Count;
  int32_t stored = 0;
  const uint32_t status = Dumps().listDumpFiles(wwn.wwn, list, capacity, 0, &stored);
  // The count word holds every file; only the first 'capacity' names fit.
  if (list->Count > capacity) return kStatusInsufficientBuffer;
  return status;
}

KVT_EXPORT RM_STATUS LRM_GetDumpDirectoryA(HBA_WWN, char* folder, uint32_t size) {
  return Dumps().getDumpDirectoryA(folder, size);
}

// The install folder and "Dump"; the fixed folder when the install folder
// cannot be read or does not fit, and 191 (nothing written) when neither
// fits the caller's size.
KVT_EXPORT RM_STATUS LRM_GetDumpDirectoryW(HBA_WWN, char16_t* folder, uint32_t sizeChars) {
  if (folder == nullptr) return kStatusInvalidArgument;
  char16_t install[kInstallFolderChars] = {};
  std::u16string text = kFallbackDumpFolder;
  if (core::GetAppInstallDirW(install, kInstallFolderChars) == core::kInstallDirOk) {
    std::u16string installed = std::u16string(install) + kDumpFolderName;
    if (installed.size() + 1 <= sizeChars) text = std::move(installed);
  }
  if (text.size() + 1 > sizeChars) return kStatusInsufficientBuffer;
  plat::copyText(folder, sizeChars, text);
  return kStatusOk;
}

// The dump folder is fixed.
KVT_EXPORT RM_STATUS LRM_SetDumpDirectory(HBA_WWN, const char*) { return kStatusNotSupported; }

KVT_EXPORT RM_STATUS LRM_DeleteDumpFiles(HBA_WWN wwn) { return Dumps().deleteDumpFiles(wwn.wwn); }
KVT_EXPORT RM_STATUS LRM_GenerateDump(RM_HostAddr host, HBA_WWN wwn) { return Dumps().generateDump(host, wwn.wwn); }
KVT_EXPORT RM_STATUS LRM_GenerateEfdDump(HBA_WWN wwn, int32_t setting1, int32_t setting2) {
  return Dumps().generateEfdDump(wwn.wwn, setting1, setting2);
}

// A WWN that is no port of this host (190) may be the NIC function of a
// converged controller that has stopped answering.
KVT_EXPORT RM_STATUS LRM_GenerateCoreDump(HBA_WWN wwn, const char* fileName) {
  const uint32_t status = Dumps().generateCoreDump(wwn.wwn, fileName);
  if (status != kStatusNotKorvatPort) return status;
  return Dumps().retrieveCoreFromDeadBoard(wwn.wwn, fileName);
}

KVT_EXPORT RM_STATUS LRM_RetrieveFATDump(void) {
  TraceCall("LRM_RetrieveFATDump:");
  Dumps().retrieveFatDumps();
  return kStatusOk;
}
KVT_EXPORT RM_STATUS LRM_RetrieveFATDump2(HBA_WWN wwn) {
  TraceCall("LRM_RetrieveFATDump2:");
  return Dumps().retrieveFatDump2(wwn.wwn);
}

KVT_EXPORT RM_STATUS LRM_Get_VK_EventLogConfigDataAll(HBA_WWN wwn, void* configuration) {
  if (configuration == nullptr) return kStatusInvalidArgument;
  return Dumps().getEventLogConfigAll(wwn.wwn, configuration);
}
KVT_EXPORT RM_STATUS LRM_Set_VK_EventLogConfigDataModule(HBA_WWN wwn, void* module) {
  if (module == nullptr) return kStatusInvalidArgument;
  return Dumps().setEventLogConfigModule(wwn.wwn, module);
}
KVT_EXPORT RM_STATUS LRM_Set_VK_EventLogTraceLevel(HBA_WWN wwn, int32_t level, int32_t module, int32_t destination1,
                                                   int32_t destination2, int32_t destination3) {
  return Dumps().setEventLogTraceLevel(wwn.wwn, level, module, destination1, destination2, destination3);
}
KVT_EXPORT RM_STATUS LRM_Set_VK_DefaultLoggingConfig(HBA_WWN wwn) { return Dumps().setDefaultLoggingConfig(wwn.wwn); }
