// The firmware event-log configuration of the Oskerlin converged
// controllers (records: cna/records/EventLogRecords.h). The bodies of the
// management API's LRM_Get_VK_EventLogConfigDataAll,
// LRM_Set_VK_EventLogConfigDataModule, LRM_Set_VK_EventLogTraceLevel and
// LRM_Set_VK_DefaultLoggingConfig.
#pragma once
#include <cstdint>

#include "cna/records/EventLogRecords.h"

namespace mal {
struct MalExtFatModule;
}

namespace dump {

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
