#include "maint/dump/EventLogConfig.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "cna/mal/MalOperations.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "maint/dump/CnaDumps.h"
#include "maint/dump/DumpWriter.h"

namespace dump {

namespace {

struct LevelRow {
  int32_t code;
  int32_t level;
};
constexpr LevelRow kLevels[] = {{0, -1}, {1, 255}, {2, 0},  {3, 1},  {4, 4},   {5, 5},
                                {6, 8},  {7, 16},  {8, 32}, {9, 48}, {10, 64}, {11, 128}};
constexpr const char* kModeNames[] = {"UART", "RAM", "NVRAM", "TFTP"};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Text(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

void CopyText(char* out, size_t room, const char* in, size_t inSize) {
  std::memset(out, 0, room);
  std::memcpy(out, in, std::min(room - 1, strnlen(in, inSize)));
}

// 2 when the port's controller keeps no extended event log.
uint32_t CommonStart(const uint8_t* wwn, uint32_t* variant, uint32_t* controller) {
  uint32_t value = 0;
  if (core::_IntGetHBAFeature(wwn, kFeatureExtFatDump, &value) == 0 && value == 0) return kDumpNotSupported;
  if (variant != nullptr)
    *variant = core::_IntGetHBAFeature(wwn, kFeatureSecondCnaLine, &value) == 0 && value == 1 ? 3 : 2;
  uint32_t portTag = 0;
  return core::KVT_CNA_GetPortDiscoConfigTags(wwn, controller, &portTag);
}

uint32_t ReadConfig(uint32_t controller, std::vector<int32_t>& tags, mal::MalExtFatLogConfig& config) {
  const ControllerOps& ops = Controllers();
  tags.assign(1024, 0);
  uint32_t count = 1024;
  if (const uint32_t s = ops.enumerateLogModules(controller, &count, tags.data()); s != 0) return s;
  tags.resize(std::min<uint32_t>(count, 1024));
  std::memset(&config, 0, sizeof config);
  return ops.getLogConfig(controller, &config);
}

bool KnownMode(const std::string& upper) {
  for (const char* m : kModeNames)
    if (upper == m) return true;
  return false;
}

}  // namespace

uint32_t EventLogCfg_CodeFromTraceLevel(int32_t* code, int32_t level) {
  for (const LevelRow& r : kLevels)
    if (r.level == level) return *code = r.code, kDumpOk;
  return kDumpError;
}

uint32_t EventLogCfg_TraceLevelFromCode(int32_t* level, int32_t code) {
  if (code == -1) return *level = -1, kDumpOk;
  for (const LevelRow& r : kLevels)
    if (r.code == code) return *level = r.level, kDumpOk;
  return kDumpError;
}

uint32_t EventLogCfg_CheckModule(VKEventLogModuleInfo* module, bool* valid, uint32_t variant) {
  *valid = true;
  if (module->moduleName[0] == 0 || strnlen(module->moduleName, sizeof module->moduleName) == sizeof module->moduleName) {
    *valid = false;
    return kDumpInvalidValue;
  }
  const int32_t maxFunctionMask = variant == 3 ? 0xFF : 0xF;
  for (uint32_t i = 0; i < kEventLogModes; ++i) {
    VKEventLogModeInfo& m = module->modes[i];
    const std::string name = Upper(Text(m.mode, sizeof m.mode));
    std::memcpy(m.mode, name.c_str(), std::min(name.size(), sizeof m.mode));  // upper-cased in the caller's record
    if (!KnownMode(name)) {
      if (i == 0) {
        *valid = false;
        return kDumpInvalidValue;
      }
      return kDumpOk;  // the rest is not checked
    }
    if (m.pciFunctionMask < -1 || m.pciFunctionMask > maxFunctionMask || m.portMask < -1 || m.portMask > 15) {
      *valid = false;
      return kDumpInvalidValue;
    }
  }
  return kDumpOk;
}

uint32_t EventLogCfg_ModuleFromNoda(uint32_t variant, VKEventLogModuleInfo* module, const mal::MalExtFatModule& entry) {
  std::memset(module, 0, sizeof *module);
  CopyText(module->moduleName, sizeof module->moduleName, entry.ModuleString, sizeof entry.ModuleString);
  for (uint32_t i = 0; i < kEventLogModes; ++i) {
    const mal::MalExtFatMode& from = entry.modes[i];
    VKEventLogModeInfo& to = module->modes[i];
    to.portMask = static_cast<int32_t>(from.PortMask);
    to.pciFunctionMask = static_cast<int32_t>(from.PCIFunctionMask & (variant == 3 ? 0xFFu : 0xFu));
    if (const uint32_t s = EventLogCfg_CodeFromTraceLevel(&to.traceLevel, from.TraceLevel); s != 0) return s;
    std::memcpy(to.mode, from.Mode, sizeof to.mode);
  }
  return kDumpOk;
}

uint32_t EventLogCfg_ModuleToNoda(mal::MalExtFatModule* entry, const VKEventLogModuleInfo& module) {
  std::memset(entry, 0, sizeof *entry);
  std::memcpy(entry->ModuleString, module.moduleName, sizeof module.moduleName);
  for (uint32_t i = 0; i < kEventLogModes; ++i) {
    const VKEventLogModeInfo& from = module.modes[i];
    mal::MalExtFatMode& to = entry->modes[i];
    if (from.mode[0] == 0) {
      if (i == 0) return kDumpInvalidValue;
      to.PortMask = to.PCIFunctionMask = 0xFFFFFFFFu;
      to.TraceLevel = -1;
      break;
    }
    std::memcpy(to.Mode, from.mode, sizeof to.Mode);
    to.PCIFunctionMask = static_cast<uint32_t>(from.pciFunctionMask);
    to.PortMask = static_cast<uint32_t>(from.portMask);
    if (const uint32_t s = EventLogCfg_TraceLevelFromCode(&to.TraceLevel, from.traceLevel); s != 0) return s;
  }
  return kDumpOk;
}

uint32_t EventLogCfg_Read(uint32_t controller, VKEventLogInfo* info, uint32_t variant) {
  if (info == nullptr) return kDumpBadParameter;
  std::memset(info, 0, sizeof *info);
  std::vector<int32_t> tags;
  mal::MalExtFatLogConfig config;
  if (const uint32_t s = ReadConfig(controller, tags, config); s != 0) return s;
  info->maxLogEntries = static_cast<uint32_t>(config.MaxLogEntries);
  info->logEntrySize = static_cast<uint32_t>(config.LogEntrySize);
  info->modeCount = static_cast<uint32_t>(config.modeCount);
  const uint32_t modules = std::min<uint32_t>(static_cast<uint32_t>(std::max(config.moduleCount, 0)), kMaxEventLogModules);
  info->moduleCount = modules;
  std::string supported = Text(config.SupportedModes, sizeof config.SupportedModes);
  for (size_t at = 0; at < supported.size();) {
    const size_t end = supported.find_first_of(" ,", at);
    const std::string piece = Upper(supported.substr(at, std::min(end, supported.size()) - at).substr(0, 31));
    if (piece == "UART") info->destinations |= 0x1;
    if (piece == "RAM") info->destinations |= 0x2;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  CopyText(info->loggingType, sizeof info->loggingType, config.LoggingType, sizeof config.LoggingType);
  for (uint32_t i = 0; i < modules; ++i)
    if (const uint32_t s = EventLogCfg_ModuleFromNoda(variant, &info->modules[i], config.modules[i]); s != 0) return s;
  return kDumpOk;
}

uint32_t EventLogCfg_WriteModule(uint32_t controller, VKEventLogModuleInfo* module, uint32_t variant) {
  bool valid = false;
  if (const uint32_t s = EventLogCfg_CheckModule(module, &valid, variant); s != 0 || !valid)
    return s != 0 ? s : kDumpInvalidValue;
  std::vector<int32_t> tags;
  mal::MalExtFatLogConfig config;
  if (const uint32_t s = ReadConfig(controller, tags, config); s != 0) return s;
  // The command line hands names over lower-cased (an exact match would
  // never find a module): a module is found in any letter case and written
  // under its own name.
  size_t slot = kMaxEventLogModules;
  for (size_t i = 0; i < kMaxEventLogModules; ++i)
    if (strncasecmp(config.modules[i].ModuleString, module->moduleName, sizeof module->moduleName) == 0) {
      slot = i;
      break;
    }
  if (slot == kMaxEventLogModules || slot >= tags.size()) return kDumpInvalidValue;
  CopyText(module->moduleName, sizeof module->moduleName, config.modules[slot].ModuleString,
           sizeof config.modules[slot].ModuleString);
  mal::MalExtFatModule entry;
  if (const uint32_t s = EventLogCfg_ModuleToNoda(&entry, *module); s != 0) return s;
  return Controllers().setModuleConfig(static_cast<uint32_t>(tags[slot]), &entry);
}

uint32_t EventLogCfg_SetLevelOnAllModules(uint32_t controller, int32_t code, const int32_t flags[4]) {
  if (flags[0] == 0 && flags[1] == 0 && flags[2] == 0 && flags[3] == 0) return kDumpInvalidValue;
  if (code == 1) return Controllers().disableLogging(controller, flags);
  int32_t level = 0;
  if (const uint32_t s = EventLogCfg_TraceLevelFromCode(&level, code); s != 0) return s;
  return Controllers().enableLogging(controller, static_cast<uint32_t>(level), flags);
}

uint32_t _IntGet_VK_EventLogConfigDataAll(const uint8_t* wwn, VKEventLogInfo* info) {
  if (info == nullptr) return kDumpBadParameter;
  uint32_t variant = 2, controller = 0;
  if (const uint32_t s = CommonStart(wwn, &variant, &controller); s != 0) return s;
  return EventLogCfg_Read(controller, info, variant);
}

uint32_t _IntSet_VK_EventLogConfigDataModule(const uint8_t* wwn, VKEventLogModuleInfo* module) {
  if (module == nullptr) return kDumpBadParameter;
  uint32_t variant = 2, controller = 0;
  if (const uint32_t s = CommonStart(wwn, &variant, &controller); s != 0) return s;
  return EventLogCfg_WriteModule(controller, module, variant);
}

uint32_t _IntSet_VK_EventLogTraceLevel(const uint8_t* wwn, int32_t code, const int32_t flags[4]) {
  uint32_t controller = 0;
  if (const uint32_t s = CommonStart(wwn, nullptr, &controller); s != 0) return s;
  return EventLogCfg_SetLevelOnAllModules(controller, code, flags);
}

uint32_t _IntSet_VK_DefaultLoggingConfig(const uint8_t* wwn) {
  uint32_t controller = 0;
  if (const uint32_t s = CommonStart(wwn, nullptr, &controller); s != 0) return s;
  return Controllers().setDefaultLogging(controller);
}

}  // namespace dump
