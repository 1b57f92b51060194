// The dump layer's routines behind the local dump and firmware-logging
// operations: the dump folder, retention and listing, the user, EFD, core
// and FAT dumps, the stopped controller's core dump and the converged
// controllers' firmware event-log settings.
#include "api/DumpRoutines.h"
#include "api/LocalHelpers.h"
#include "maint/dump/AdapterDumps.h"
#include "maint/dump/CnaDumps.h"
#include "maint/dump/DumpFolder.h"
#include "maint/dump/EventLogConfig.h"

namespace api {

void InstallDumpLayerRoutines() {
  DumpRoutines d;
  d.getRetentionCount = dump::_IntGetDumpRetentionCount;
  // A negative count reaches the layer as a huge one, which it refuses.
  d.setRetentionCount = [](int32_t count) { return dump::_IntSetDumpRetentionCount(static_cast<uint32_t>(count)); };
  d.getDumpDirectoryA = dump::_IntGetDumpDirectoryA;
  d.listDumpFiles = [](const uint8_t* wwn, RM_DumpFileList* list, uint32_t capacity, int32_t skip, int32_t* stored) {
    uint32_t names = 0;
    const uint32_t status = dump::_IntGetDumpFileNames(wwn, reinterpret_cast<uint8_t*>(list), capacity,
                                                       static_cast<uint32_t>(skip), &names);
    if (stored != nullptr) *stored = static_cast<int32_t>(names);
    return status;
  };
  d.deleteDumpFiles = dump::_IntDeleteDumpFiles;
  d.generateDump = [](RM_HostAddr host, const uint8_t* wwn) {
    return dump::_IntGenerateDump(reinterpret_cast<const uint8_t*>(&host), wwn);
  };
  d.generateEfdDump = [](const uint8_t* wwn, int32_t mode, int32_t unused) {
    return dump::_IntGenerateEfdDump(wwn, static_cast<uint32_t>(mode), static_cast<uint32_t>(unused));
  };
  d.generateCoreDump = dump::_IntGenerateCoreDump;
  d.retrieveCoreFromDeadBoard = dump::Dump_RetrieveCoreFromDeadBoard;
  d.retrieveFatDumps = dump::Dump_Oskerlins;
  d.retrieveFatDump2 = dump::_IntRetrieveFATDump2;
  d.getEventLogConfigAll = [](const uint8_t* wwn, void* configuration) {
    return dump::_IntGet_VK_EventLogConfigDataAll(wwn, static_cast<dump::VKEventLogInfo*>(configuration));
  };
  d.setEventLogConfigModule = [](const uint8_t* wwn, void* module) {
    return dump::_IntSet_VK_EventLogConfigDataModule(wwn, static_cast<dump::VKEventLogModuleInfo*>(module));
  };
  // The front's five values: the level code, then the four destination
  // flags (UART, RAM and two more).
  d.setEventLogTraceLevel = [](const uint8_t* wwn, int32_t level, int32_t f1, int32_t f2, int32_t f3, int32_t f4) {
    const int32_t flags[dump::kEventLogModes] = {f1, f2, f3, f4};
    return dump::_IntSet_VK_EventLogTraceLevel(wwn, level, flags);
  };
  d.setDefaultLoggingConfig = dump::_IntSet_VK_DefaultLoggingConfig;
  InstallDumpRoutines(d);
}

}  // namespace api
