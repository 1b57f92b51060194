// Extended firmware logging of a controller (the "ExtFATData" group, its
// modules and modes), the ARM log and the core dump.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalValues.h"

namespace mal {

namespace {

constexpr uint32_t kNodaLogEmpty = 205;

// 0 for an empty list, else one more than its commas, at most the four
// modes a module entry holds.
int32_t modeCount(const char (&modes)[32]) {
  if (modes[0] == '\0') return 0;
  int32_t count = 1;
  for (size_t i = 0; i < sizeof modes && modes[i]; ++i) count += modes[i] == ',';
  return std::min<int32_t>(count, kMalMaxExtFatModes);
}

uint32_t findModeGroup(uint32_t module, uint32_t j, uint32_t* tag) {
  char name[32];
  std::snprintf(name, sizeof name, "ExtFATMode%u", j);
  return findGroup(module, name, tag);
}

uint32_t readMode(uint32_t module, uint32_t j, MalExtFatMode* mode) {
  uint32_t group = 0;
  if (uint32_t s = findModeGroup(module, j, &group)) return s;
  if (uint32_t s = readAll(MAL_ReadStringProperties, group, {textField("Mode", mode->Mode)})) return s;
  if (uint32_t s = readAll(MAL_ReadInt32Properties, group, {field("TraceLevel", &mode->TraceLevel)})) return s;
  const uint32_t s = readAll(MAL_ReadHex32Properties, group,
                             {field("PortMask", &mode->PortMask), field("PCIFunctionMask", &mode->PCIFunctionMask)});
  mode->PortMask &= 0xF;
  mode->PCIFunctionMask &= 0xFF;
  return s;
}

uint32_t writeMode(uint32_t group, const MalExtFatMode& mode) {
  constexpr uint32_t kUnchanged = 0xFFFFFFFF;
  if (mode.PCIFunctionMask != kUnchanged)
    if (uint32_t s = writeTextf(group, "PCIFunctionMask", "0x%x", mode.PCIFunctionMask)) return s;
  if (mode.PortMask != kUnchanged)
    if (uint32_t s = writeTextf(group, "PortMask", "0x%x", mode.PortMask)) return s;
  if (mode.TraceLevel != -1)
    if (uint32_t s = writeTextf(group, "TraceLevel", "%d", mode.TraceLevel)) return s;
  return kMalOk;
}

uint32_t runLoggingAction(uint32_t controller, const char* action, ActionBlock& block) {
  uint32_t group = 0;
  if (uint32_t s = findGroup(controller, "ExtFATData", &group)) return s;
  return actionOutcome(runAction(group, action, block));
}

void setFlags(ActionBlock& block, uint32_t first, const int32_t flags[4]) {
  for (uint32_t i = 0; i < 4; ++i) block.copy(first + i, flags[i] ? "Yes" : "No");
}

}  // namespace

uint32_t MAL_GetExtFATLogConfig(uint32_t controller, MalExtFatLogConfig* c) {
  uint32_t data = 0;
  if (uint32_t s = findGroup(controller, "ExtFATData", &data)) return s;
  if (uint32_t s = readAll(MAL_ReadInt32Properties, data,
                           {field("MaxLogEntries", &c->MaxLogEntries), field("LogEntrySize", &c->LogEntrySize),
                            field("MaxLoggingFunctions", &c->MaxLoggingFunctions),
                            field("MaxLoggingPorts", &c->MaxLoggingPorts)}))
    return s;
  if (uint32_t s = readAll(MAL_ReadStringProperties, data,
                           {textField("LoggingType", c->LoggingType), textField("SupportedModes", c->SupportedModes)}))
    return s;
  std::vector<int32_t> modules(kMalTagArrayMin);
  uint32_t count = kMalTagArrayMin;
  if (uint32_t s = MAL_EnumerateExtFATModules(controller, &count, modules.data())) return s;
  c->moduleCount = static_cast<int32_t>(std::min(count, kMalMaxExtFatModules));
  c->modeCount = modeCount(c->SupportedModes);
  for (int32_t i = 0; i < c->moduleCount; ++i) {
    MalExtFatModule& entry = c->modules[i];
    const uint32_t module = static_cast<uint32_t>(modules[i]);
    if (uint32_t s = readAll(MAL_ReadStringProperties, module, {textField("ModuleString", entry.ModuleString)}))
      return s;
    for (int32_t j = 0; j < c->modeCount; ++j)
      if (uint32_t s = readMode(module, static_cast<uint32_t>(j), &entry.modes[j])) return s;
  }
  return kMalOk;
}

uint32_t MAL_SetExtFATModuleConfig(uint32_t module, const MalExtFatModule* entry) {
  for (uint32_t i = 0; i < 2 && entry->modes[i].Mode[0]; ++i) {
    const MalExtFatMode& wanted = entry->modes[i];
    uint32_t match = 0;
    bool found = false;
    for (uint32_t j = 0; j < 2 && !found; ++j) {
      uint32_t group = 0;
      char mode[kNodaValueSize] = "";
      if (uint32_t s = findModeGroup(module, j, &group)) return s;
      if (uint32_t s = readText(group, "Mode", mode)) return s;
      if (strncmp(mode, wanted.Mode, sizeof wanted.Mode) == 0) {
        found = true;
        match = group;
      }
    }
    if (!found) return kMalParameterInvalid;
    if (uint32_t s = writeMode(match, wanted)) return s;
  }
  return kMalOk;
}

uint32_t MAL_RetrieveARMLog(uint32_t controller, const char* fileName, const char* snapshotMode) {
  if (!fitsParameter(fileName) || !fitsParameter(snapshotMode)) return kMalInvalidArgument;
  uint32_t group = 0;
  if (uint32_t s = findGroup(controller, "ExtFATData", &group)) return s;
  ActionBlock block;
  block.copy(0, fileName);
  block.copy(1, snapshotMode);
  if (runAction(group, "RetrieveARMLog", block) == 0) return kMalOk;
  return lastStatusIs(kNodaLogEmpty) ? kMalEntityMissing : kMalDumpFileFailed;
}

uint32_t MAL_EnableLoggingOnAllModules(uint32_t controller, uint32_t traceLevel, const int32_t flags[4]) {
  ActionBlock block;
  block.set(0, "%d", static_cast<int32_t>(traceLevel));
  setFlags(block, 1, flags);
  return runLoggingAction(controller, "EnableLoggingOnAllModules", block);
}

uint32_t MAL_DisableLoggingOnAllModules(uint32_t controller, const int32_t flags[4]) {
  ActionBlock block;
  setFlags(block, 0, flags);
  return runLoggingAction(controller, "DisableLoggingOnAllModules", block);
}

uint32_t MAL_SetDefaultLoggingConfiguration(uint32_t controller) {
  ActionBlock block;
  return runLoggingAction(controller, "SetDefaultLoggingConfiguration", block);
}

uint32_t MAL_RetrieveCoreDump(uint32_t controller, const char* fileName, const char* dumpKind) {
  uint32_t action = 0;
  if (uint32_t s = findAction(controller, "RetrieveArkavellonCoreDump", &action)) return s;
  ActionBlock block;
  block.copy(0, fileName);
  if (dumpKind && dumpKind[0])
    block.copy(1, dumpKind);
  else
    block.absent(1);
  const uint32_t ran = do_action(controller, action, block.params(), block.output(), 1);
  uint32_t code = 0;
  char text[kNodaStatusTextSize] = "";
  if (uint32_t s = get_last_status(&code, text)) return s;
  // Some refusals end the action without a status of their own (a
  // controller without a function 0 to read through): no file was
  // written, which must not read as a dump taken.
  if (ran != 0 && code == 0) return kMalNodaError;
  return code;
}

}  // namespace mal
