// Settings of a converged adapter as a whole from CIM: its serial number,
// personality, firmware event-log configuration and the firmware dumps its
// provider takes.
#include <algorithm>
#include <cstring>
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

// ---- Serial number --------------------------------------------------------------

uint32_t CimGetAdapterSerialNo(CIMCredentials entry, HBA_WWN wwn, char* serial) {
  return RunCimWrapper(W::CimGetAdapterSerialNo, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.GetAdapterSerialNo(port, serial, kCimSerialNumberBytes);
                       }});
}

}  // namespace cim
