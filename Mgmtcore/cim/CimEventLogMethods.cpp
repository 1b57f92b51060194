// The firmware event log of a converged adapter over CIM (its general
// settings and one instance per logging module, each module's masks and
// trace levels per destination mode, a level for chosen modes, the
// defaults) and the levels of the providers' own trace logs.
#include <cstring>
#include <functional>

#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMObjectPath;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

constexpr size_t kSerialBytes = 64;
// The dump service's calls: this many times the client's time-out.
constexpr uint32_t kLogServiceFactor = 100;
// The record holds entries for four modes; a provider's further elements
// keep their values.
constexpr size_t kModuleModes = RM_VK_EVENT_LOG_MODES;

// The firmware's trace levels by code (0 only for a level sent for modes).
constexpr const char* kTraceLevels[] = {"null",  "disable", "all",     "enterfunction", "verbose", "info",
                                        "test",  "show",    "warning", "error",         "fatal",   "always"};
constexpr uint32_t kLastTraceLevel = 11;
// Codes that leave an entry's level as it is (0 also its masks).
constexpr uint32_t kKeepLevel = 0, kKeepLevelOnly = 0xFFFFFFFFu;

// The provider trace logs by component, and the path of the provider's own.
struct DebugLog {
  uint32_t component;
  const char* recordLog;
  bool provider;
};
constexpr DebugLog kDebugLogs[] = {{106, "DOVA NODA Record Log", false}, {107, "ProviderLog", true}};
constexpr kvtcim::Uint16 kLogEnabled = 2, kLogDisabled = 3, kLogModeFile = 2;

// An instance of the port's adapter: its InstanceID after the first ':'
// holds the serial (and, for a module, the module's name).
bool OfAdapter(const CIMInstance& i, const std::string& serial, const std::string& module = "") {
  const std::string id = Text(GetStringProperty(&i, "InstanceID"));
  const size_t colon = id.find(':');
  const std::string rest = colon == std::string::npos ? id : id.substr(colon + 1);
  return !serial.empty() && rest.find(serial) != std::string::npos &&
         (module.empty() || rest.find(module) != std::string::npos);
}

// The port's adapter serial and the instances of a class.
uint32_t SerialAndList(CimClientApi& s, const String& port, const char* cls, char (&serial)[kSerialBytes],
                       Array<CIMInstance>& out) {
  const uint32_t status = s.GetAdapterSerialNo(port, serial, sizeof serial);
  if (status != kStatusOk) return status;
  return s.EnumerateInstancesDefaultNs(cls, out, kCimCacheReadStore);
}

// A converged dump service's method with Target, the rest of its
// parameters from 'build' (its non-zero answer ends the call unsent).
uint32_t CallDumpService(CimClientApi& s, CimMethodFrame& m, const String& port, const char* method,
                         const std::function<uint32_t(CimProviderCall&)>& build) {
  CIMObjectPath service;
  CIMInstance ethernet;
  const uint32_t status = s.GetDumpServiceAndEthernetInstances(port, service, ethernet);
  if (status != kStatusOk) {
    m.Tracef(__LINE__, "ERROR: GetDumpServiceAndEthernetInstances returned %u. Exiting.", status);
    return status;
  }
  CimProviderCall call(service, method);
  call.Target(ethernet.getPath()).Flags(kCimCacheInvalidate);
  if (const uint32_t refused = build(call); refused != kStatusOk) return refused;
  CimProviderReply reply;
  const uint32_t invoked = s.InvokeLongProviderMethod(call, CimLongCall::Dump, kLogServiceFactor, reply);
  return reply.ReturnIsUint32() ? reply.Status(kStatusOk) : invoked;
}

}  // namespace

uint32_t CimClientApi::GetVKEventLogConfigDataAll(const String& port, Array<CIMInstance>& modules,
                                                  CIMInstance& settings) {
  return RunMethod({.place = "CimClientApi::GetVKEventLogConfigDataAll", .absorbs = true}, [&]() {
    char serial[kSerialBytes] = {};
    Array<CIMInstance> all;
    uint32_t status = SerialAndList(*this, port, "VIVOVUZ_ExtFATDumpData", serial, all);
    if (status != kStatusOk) return status;
    const CIMInstance* general = nullptr;
    for (const CIMInstance& i : all)
      if (OfAdapter(i, serial)) {
        general = &i;
        break;
      }
    if (!general) return kStatusCimNoInstance;
    settings = general->clone();
    Array<CIMInstance> advanced;
    status = EnumerateInstancesDefaultNs("VIVOVUZ_ExtFATDumpAdvancedData", advanced, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    bool any = false;
    for (const CIMInstance& i : advanced)
      if (OfAdapter(i, serial)) {
        modules.append(i.clone());
        any = true;
      }
    return any ? kStatusOk : kStatusCimNoInstance;
  });
}

uint32_t CimClientApi::SetVKEventLogConfigDataAll(const String& port, const RM_VKEventLogModule& module) {
  return RunMethod({.place = "CimClientApi::SetVKEventLogConfigDataAll", .absorbs = true}, [&]() {
    char serial[kSerialBytes] = {};
    Array<CIMInstance> advanced;
    const uint32_t status = SerialAndList(*this, port, "VIVOVUZ_ExtFATDumpAdvancedData", serial, advanced);
    if (status != kStatusOk) return status;
    const std::string name(module.ModuleName, strnlen(module.ModuleName, sizeof module.ModuleName));
    if (name.empty()) return kStatusCimNoInstance;  // names no module
    const CIMInstance* found = nullptr;
    for (const CIMInstance& i : advanced)
      if (OfAdapter(i, serial, name)) {
        found = &i;
        break;
      }
    if (!found) return kStatusCimNoInstance;
    CIMInstance instance = found->clone();
    auto masks = [&](const char* property, auto maskOf) {
      if (!HasProperty(instance, property)) return;
      Array<kvtcim::Uint32> values;
      instance.getProperty(instance.findProperty(property)).getValue().get(values);
      for (kvtcim::Uint32 j = 0; j < values.size() && j < kModuleModes; ++j) {
        const RM_VKEventLogMode& mode = module.Modes[j];
        const int32_t mask = maskOf(mode);
        if (mask != -1 && static_cast<uint32_t>(mask) != values[j] &&
            static_cast<uint32_t>(mode.TraceLevel) != kKeepLevel)
          values[j] = static_cast<uint32_t>(mask);
      }
      SetProperty(instance, property, CIMValue(values));
    };
    masks("PortMask", [](const RM_VKEventLogMode& mode) { return mode.PortMask; });
    masks("PCIFuncMask", [](const RM_VKEventLogMode& mode) { return mode.FunctionMask; });
    if (HasProperty(instance, "TraceLevel")) {
      Array<String> levels;
      instance.getProperty(instance.findProperty("TraceLevel")).getValue().get(levels);
      for (kvtcim::Uint32 j = 0; j < levels.size() && j < kModuleModes; ++j) {
        const uint32_t code = static_cast<uint32_t>(module.Modes[j].TraceLevel);
        if (code == kKeepLevel || code == kKeepLevelOnly) continue;
        const String text(code >= 1 && code <= kLastTraceLevel ? kTraceLevels[code] : "Not Available");
        if (levels[j] != text) levels[j] = text;
      }
      SetProperty(instance, "TraceLevel", CIMValue(levels));
    }
    return CIMModifyInstance(instance, kCimCacheInvalidate);
  });
}

uint32_t CimClientApi::SetVKEventLogTraceLevel(const String& port, uint32_t code, uint32_t uart, uint32_t ram,
                                               uint32_t nvram) {
  return RunMethod({.place = "CimClientApi::SetVKEventLogTraceLevel", .absorbs = true}, [&](CimMethodFrame& m) {
    return CallDumpService(*this, m, port, "SetAdvancedFATDumpTraceLevel", [&](CimProviderCall& call) -> uint32_t {
      if (code > kLastTraceLevel) return kStatusCimInvalidParameter;
      Array<String> modes;
      if (nvram) modes.append(String("NVRAM"));
      if (ram) modes.append(String("RAM"));
      if (uart) modes.append(String("UART"));
      call.With("TraceLevel", CIMValue(String(kTraceLevels[code]))).With("Mode", CIMValue(modes));
      return kStatusOk;
    });
  });
}

uint32_t CimClientApi::SetVKDefaultLoggingConfig(const String& port) {
  return RunMethod({.place = "CimClientApi::SetVKDefaultLoggingConfig", .absorbs = true}, [&](CimMethodFrame& m) {
    return CallDumpService(*this, m, port, "RestoreAdvancedFATDumpSetting", [](CimProviderCall&) { return kStatusOk; });
  });
}

uint32_t CimClientApi::SetDebugTraces(uint32_t component, uint32_t level) {
  return RunMethod({.place = "CimClientApi::SetDebugTraces", .exceptionTrace = "failed to Set Debug traces!!!!",
                    .absorbs = true},
                   [&]() {
                     const DebugLog* log = nullptr;
                     for (const DebugLog& d : kDebugLogs)
                       if (d.component == component) log = &d;
                     if (!log) return kStatusInvalidArgument;
                     Array<CIMInstance> logs;
                     uint32_t status = EnumerateInstancesDefaultNs("CIM_RecordLog", logs, kCimCacheReadStore);
                     if (status != kStatusOk) return status;
                     const CIMInstance* record = nullptr;
                     for (const CIMInstance& i : logs)
                       if (Holds(GetStringProperty(&i, "InstanceID"), String(log->recordLog))) {
                         record = &i;
                         break;
                       }
                     // Without the log nothing was set.
                     if (!record) return kStatusCimNoInstance;
                     if (log->provider) {
                       CimProviderCall state(record->getPath(), "RequestStateChange");
                       state.With("requestedstate", CIMValue(level ? kLogEnabled : kLogDisabled))
                           .Flags(kCimCacheInvalidate);
                       status = CallProviderMethod(state, kStatusOk);
                       if (status != kStatusOk || level == 0) return status;
                     }
                     CimProviderCall params(record->getPath(), "SetLogParams");
                     if (log->provider) {
                       const bool converged = Holds(GetStringProperty(record, "InstanceID"), String("VIVOVUZ"));
                       params.With("LogMode", CIMValue(kLogModeFile))
                           .With("TracePath",
                                 CIMValue(String(converged ? "/tmp/ucnaprovider.log" : "/tmp/fcprovider.log")));
                     }
                     params.With("LogLevel", CIMValue(static_cast<kvtcim::Uint16>(level & 0xFFFF)))
                         .Flags(kCimCacheInvalidate);
                     return CallProviderMethod(params, kStatusOk);
                   });
}

}  // namespace cim
