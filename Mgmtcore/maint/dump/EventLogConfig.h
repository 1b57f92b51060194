// The firmware event-log configuration of the Oskerlin converged
// controllers: per firmware module and destination (mode) a trace level, a
// port mask and a PCI function mask. The bodies of the management API's
// LRM_Get_VK_EventLogConfigDataAll, LRM_Set_VK_EventLogConfigDataModule,
// LRM_Set_VK_EventLogTraceLevel and LRM_Set_VK_DefaultLoggingConfig.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mgmtcore/rm_cna.h"

namespace mal {
struct MalExtFatModule;
}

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

// Level codes and firmware trace levels; 1 for a value outside the table.
uint32_t EventLogCfg_CodeFromTraceLevel(int32_t* code, int32_t level);
uint32_t EventLogCfg_TraceLevelFromCode(int32_t* level, int32_t code);
// Variant 3: the second converged-adapter line (8-bit function masks);
// variant 2 otherwise (4 bits).
uint32_t EventLogCfg_CheckModule(VKEventLogModuleInfo* module, bool* valid, uint32_t variant);
uint32_t EventLogCfg_ModuleFromNoda(uint32_t variant, VKEventLogModuleInfo* module, const mal::MalExtFatModule& entry);
uint32_t EventLogCfg_ModuleToNoda(mal::MalExtFatModule* entry, const VKEventLogModuleInfo& module);
uint32_t EventLogCfg_Read(uint32_t controller, VKEventLogInfo* info, uint32_t variant);
uint32_t EventLogCfg_WriteModule(uint32_t controller, VKEventLogModuleInfo* module, uint32_t variant);
uint32_t EventLogCfg_SetLevelOnAllModules(uint32_t controller, int32_t code, const int32_t flags[4]);

uint32_t _IntGet_VK_EventLogConfigDataAll(const uint8_t* wwn, VKEventLogInfo* info);
uint32_t _IntSet_VK_EventLogConfigDataModule(const uint8_t* wwn, VKEventLogModuleInfo* module);
uint32_t _IntSet_VK_EventLogTraceLevel(const uint8_t* wwn, int32_t code, const int32_t flags[4]);
uint32_t _IntSet_VK_DefaultLoggingConfig(const uint8_t* wwn);

}  // namespace dump
