// Settings of a converged adapter as a whole from CIM: its serial number,
// personality, firmware event-log configuration and the firmware dumps its
// provider takes.
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;
using W = CimWrapperId;

namespace {

// The provider's trace level texts by their first characters, tried in
// this order (so "errors" reads as error).
struct LevelPrefix {
  const char* text;
  size_t length;
  int32_t code;
};
constexpr LevelPrefix kLevelPrefixes[] = {
    {"all", 3, 2},      {"info", 4, 5},    {"test", 4, 6},    {"show", 4, 7},
    {"error", 5, 9},    {"fatal", 5, 10},  {"always", 5, 11}, {"disable", 6, 1},
    {"verbose", 6, 4},  {"warning", 6, 8}, {"enterfunction", 7, 3},
};

constexpr uint32_t kDestinationUart = 0x1;
constexpr uint32_t kDestinationRam = 0x2;

}  // namespace

bool TraceLevelCodeOf(const std::string& text, int32_t& code) {
  for (const LevelPrefix& p : kLevelPrefixes) {
    if (text.compare(0, p.length, p.text, p.length) != 0) continue;
    code = p.code;
    return true;
  }
  return false;
}

void EventLogConfigFromCimInstances(const CIMInstance& configuration, const Array<CIMInstance>& modules,
                                    dump::VKEventLogInfo& info) {
  kvtcim::Uint32 number = 0;
  if (ReadTyped(configuration, "MaxLogEntries", number)) info.maxLogEntries = number;
  if (ReadTyped(configuration, "LogEntrySize", number)) info.logEntrySize = number;
  Array<String> types;
  if (const CimField type = FieldOf(configuration, "LogType"); type.usable() && !type.isArray)
    PutText(info.loggingType, type.text);
  else if (GetStringArrayProperty(&configuration, "LogType", types) == kStatusOk && types.size() > 0)
    PutText(info.loggingType, types[0]);

  // The record has 64 module slots of four destinations: what the provider
  // reports beyond them is not stored, and the counts say what was.
  const kvtcim::Uint32 stored = std::min<kvtcim::Uint32>(modules.size(), dump::kMaxEventLogModules);
  info.moduleCount = stored;
  for (kvtcim::Uint32 i = 0; i < stored; ++i) {
    const CIMInstance& module = modules[i];
    dump::VKEventLogModuleInfo& slot = info.modules[i];
    const String description = GetStringProperty(&module, "Description");
    if (description != String(kCimNotAvailable)) PutText(slot.moduleName, description);
    Array<String> modes, levels;
    Array<kvtcim::Uint32> portMasks, functionMasks;
    const bool haveModes = GetStringArrayProperty(&module, "Modes", modes) == kStatusOk;
    const bool havePorts = GetUint32ArrayProperty(&module, "PortMask", portMasks) == kStatusOk;
    const bool haveFunctions = GetUint32ArrayProperty(&module, "PCIFuncMask", functionMasks) == kStatusOk;
    const bool haveLevels = GetStringArrayProperty(&module, "TraceLevel", levels) == kStatusOk;
    const kvtcim::Uint32 destinations = haveModes ? std::min<kvtcim::Uint32>(modes.size(), dump::kEventLogModes) : 0;
    info.modeCount = destinations;
    for (kvtcim::Uint32 j = 0; j < destinations; ++j) {
      dump::VKEventLogModeInfo& d = slot.modes[j];
      PutText(d.mode, modes[j]);
      if (std::strncmp(d.mode, "UART", sizeof d.mode) == 0) info.destinations |= kDestinationUart;
      if (std::strncmp(d.mode, "RAM", sizeof d.mode) == 0) info.destinations |= kDestinationRam;
      // A shorter parallel array leaves its field where it has no element.
      if (havePorts && j < portMasks.size()) d.portMask = static_cast<int32_t>(portMasks[j]);
      if (haveFunctions && j < functionMasks.size()) d.pciFunctionMask = static_cast<int32_t>(functionMasks[j]);
      int32_t level = 0;
      if (haveLevels && j < levels.size() && TraceLevelCodeOf(Text(levels[j]), level)) d.traceLevel = level;
    }
  }
}

// ---- Personality ---------------------------------------------------------------

namespace {

// The adapter's serial number first (its own session); its failure is the
// answer without a personality request.
uint32_t WithAdapterSerial(CimWrapperId id, const CIMCredentials& entry, HBA_WWN wwn,
                           const std::function<uint32_t(CimClientApi&, const char*)>& call) {
  char serial[kCimSerialBytes] = {};
  const uint32_t status = CimGetAdapterSerialNo(entry, wwn, serial);
  if (status != kStatusOk) return status;
  return RunCimWrapper(id, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String&) { return call(s, serial); }});
}

}  // namespace

uint32_t CimGetAdapterPersonalityInfo(CIMCredentials entry, HBA_WWN wwn, void* info) {
  return WithAdapterSerial(W::CimGetAdapterPersonalityInfo, entry, wwn, [&](CimClientApi& s, const char* serial) {
    return s.GetAdapterPersonalityInfo(info, serial);
  });
}

uint32_t CimChangeAdapterPersonality(CIMCredentials entry, HBA_WWN wwn, const char* personality) {
  return WithAdapterSerial(W::CimChangeAdapterPersonality, entry, wwn, [&](CimClientApi& s, const char* serial) {
    return s.ChangeAdapterPersonality(personality, serial);
  });
}

// ---- Event log --------------------------------------------------------------------

namespace {

// The module slot as the exported record the method takes (the same
// layout, asserted with the records).
RM_VKEventLogModule AsExported(const dump::VKEventLogModuleInfo& module) {
  RM_VKEventLogModule exported;
  std::memcpy(&exported, &module, sizeof exported);
  return exported;
}

}  // namespace

uint32_t CimGet_VK_EventLogConfigDataAll(CIMCredentials entry, HBA_WWN wwn, dump::VKEventLogInfo* info) {
  return RunCimWrapper(W::CimGet_VK_EventLogConfigDataAll, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                         Array<CIMInstance> modules;
                         CIMInstance configuration;
                         const uint32_t status = s.GetVKEventLogConfigDataAll(port, modules, configuration);
                         if (status == kStatusOk) EventLogConfigFromCimInstances(configuration, modules, *info);
                         return status;
                       }});
}

uint32_t CimSet_VK_EventLogConfigDataModule(CIMCredentials entry, HBA_WWN wwn, dump::VKEventLogModuleInfo* module) {
  return RunCimWrapper(W::CimSet_VK_EventLogConfigDataModule, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.SetVKEventLogConfigDataAll(port, AsExported(*module));
                       }});
}

uint32_t CimSet_VK_EventLogTraceLevel(CIMCredentials entry, HBA_WWN wwn, uint32_t level, uint32_t uart, uint32_t ram,
                                      uint32_t nvram) {
  return RunCimWrapper(W::CimSet_VK_EventLogTraceLevel, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.SetVKEventLogTraceLevel(port, level, uart, ram, nvram);
                       }});
}

uint32_t CimSet_VK_DefaultLoggingConfig(CIMCredentials entry, HBA_WWN wwn) {
  return RunCimWrapper(W::CimSet_VK_DefaultLoggingConfig, entry, wwn.wwn,
                       {.attempt = [](CimClientApi& s, const String& port) { return s.SetVKDefaultLoggingConfig(port); }});
}

// ---- Dumps ---------------------------------------------------------------------------

uint32_t CimGenerateEfdDump(CIMCredentials entry, HBA_WWN wwn, int32_t kind, int32_t second) {
  return RunCimWrapper(W::CimGenerateEfdDump, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.GenerateEfdDump(port, static_cast<uint32_t>(kind), static_cast<uint32_t>(second));
                       }});
}

uint32_t CimGenerateCoreDump(CIMCredentials entry, HBA_WWN wwn, char* options) {
  return RunCimWrapper(W::CimGenerateCoreDump, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) {
                         // Only the caller's text is known to be there: "live" is not written back.
                         return s.GenerateCoreDump(port, options, options ? std::strlen(options) + 1 : 0);
                       }});
}

uint32_t CimRetrieveFATDump(CIMCredentials entry, HBA_WWN wwn) {
  return RunCimWrapper(W::CimRetrieveFATDump, entry, wwn.wwn,
                       {.gate = [&](CimClientApi&, const String&) -> std::optional<uint32_t> {
                          uint32_t type = kCimPortTypeNic;
                          if (CimGetPortType(entry, wwn, &type) == kStatusOk && type != kCimPortTypeNic)
                            return kStatusHardwareOrFirmwareNotSupported;
                          return std::nullopt;
                        },
                        .attempt = [](CimClientApi& s, const String& port) { return s.RetrieveFATDump(port); }});
}

}  // namespace cim
