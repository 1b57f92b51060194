// The dump and firmware-logging routines the local dump operations call:
// the dump folder and retention setting, the dump file list, the dump
// writers (user, EFD, core and FAT dumps, a stopped converged controller's
// core dump) and the converged adapter's firmware event-log settings. They
// are the dump layer's: the library's start installs them
// (InstallDumpLayerRoutines, DumpLayer.cpp; InstallDumpRoutines keeps what
// is installed for members left empty). Before that each answers 2 ("Not
// Supported") and writes nothing, the dead-controller path finds no
// controller (249) and the FAT dumps of every controller do nothing.
// Tests install their own and call ResetDumpRoutines afterwards.
#pragma once
#include <cstdint>
#include <functional>

#include "mgmtcore/rm_api.h"

namespace api {

struct DumpRoutines {
  using Wwn = const uint8_t*;

  // The retention count (10, written, when the setting is absent).
  std::function<uint32_t(uint32_t* count)> getRetentionCount;
  std::function<uint32_t(int32_t count)> setRetentionCount;
  // The install folder and "Dump": 4 null buffer, 191 when it does not fit.
  std::function<uint32_t(char* folder, uint32_t size)> getDumpDirectoryA;
  // Zeroes the list's first 8 bytes, counts every file of the dump folder
  // in the count word and stores up to 'capacity' names after skipping
  // 'skip'; 178 when the folder cannot be listed.
  std::function<uint32_t(Wwn wwn, RM_DumpFileList* list, uint32_t capacity, int32_t skip, int32_t* stored)>
      listDumpFiles;
  std::function<uint32_t(Wwn wwn)> deleteDumpFiles;
  std::function<uint32_t(RM_HostAddr host, Wwn wwn)> generateDump;
  std::function<uint32_t(Wwn wwn, int32_t setting1, int32_t setting2)> generateEfdDump;
  // 190 when the WWN is not a port of this host.
  std::function<uint32_t(Wwn wwn, const char* fileName)> generateCoreDump;
  // The core dump of a stopped converged controller whose NIC function has
  // the WWN; 249 when there is none.
  std::function<uint32_t(Wwn wwn, const char* fileName)> retrieveCoreFromDeadBoard;
  // The FAT data of every converged controller of the newer family.
  std::function<void()> retrieveFatDumps;
  std::function<uint32_t(Wwn wwn)> retrieveFatDump2;

  std::function<uint32_t(Wwn wwn, void* configuration)> getEventLogConfigAll;
  std::function<uint32_t(Wwn wwn, void* module)> setEventLogConfigModule;
  // The level code and four destination flags (UART, RAM, two more).
  std::function<uint32_t(Wwn wwn, int32_t level, int32_t f1, int32_t f2, int32_t f3, int32_t f4)>
      setEventLogTraceLevel;
  std::function<uint32_t(Wwn wwn)> setDefaultLoggingConfig;
};

// The dead-controller path's "no such controller".
inline constexpr uint32_t kNoDeadController = 249;

void InstallDumpRoutines(const DumpRoutines& routines);
void ResetDumpRoutines();
const DumpRoutines& Dumps();

}  // namespace api
