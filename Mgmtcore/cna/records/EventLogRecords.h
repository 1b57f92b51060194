// The firmware event-log configuration of the Oskerlin converged
// controllers as it crosses the library's boundary: per firmware module and
// destination (mode) a trace level, a port mask and a PCI function mask.
// The local, remote and CIM paths fill the same record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mgmtcore/rm_cna.h"

namespace dump {

inline constexpr uint32_t kMaxEventLogModules = 64;
inline constexpr uint32_t kEventLogModes = 4;

#pragma pack(push, 1)
struct VKEventLogModeInfo {
  int32_t portMask;         // -1: leave unchanged
  int32_t pciFunctionMask;  // -1: leave unchanged
  int32_t traceLevel;       // the API's level code
  char mode[8];             // destination; empty ends the list
};
struct VKEventLogModuleInfo {
  VKEventLogModeInfo modes[kEventLogModes];
  char moduleName[32];
};
struct VKEventLogInfo {
  uint32_t maxLogEntries;
  uint32_t logEntrySize;
  uint32_t modeCount;
  uint32_t moduleCount;
  uint32_t destinations;  // 0x1 UART, 0x2 RAM
  char loggingType[32];
  VKEventLogModuleInfo modules[kMaxEventLogModules];
};
#pragma pack(pop)
static_assert(sizeof(VKEventLogModeInfo) == 20);
static_assert(sizeof(VKEventLogModuleInfo) == 112);
static_assert(sizeof(VKEventLogInfo) == 7220);
// The exported records are these, field for field.
static_assert(sizeof(VKEventLogModuleInfo) == sizeof(RM_VKEventLogModule) &&
              offsetof(VKEventLogModuleInfo, moduleName) == offsetof(RM_VKEventLogModule, ModuleName));
static_assert(sizeof(VKEventLogInfo) == sizeof(RM_VKEventLogConfig) &&
              offsetof(VKEventLogInfo, modules) == offsetof(RM_VKEventLogConfig, Modules));

}  // namespace dump
