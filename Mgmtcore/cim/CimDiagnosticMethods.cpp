// Diagnostic tests of a CIM host's ports, run as provider jobs: the power-on
// self test, loopbacks, echo and D_Port tests start a job through the
// test's RunDiagnosticService and hand back its InstanceID (the job id);
// the results and cancel find the job's records by that id as a whole
// field (job KVT:Job:1 never takes KVT:Job:12's). The beacon is the port's
// LocationIndicator or, where the port has none, the beacon test.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cim/CimClientApi.h"
#include "cim/CimFieldLookup.h"
#include "cim/CimMatch.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

constexpr uint32_t kLoopbackTimeoutMs = 160000;
// D_Port start and cancel: this many times the client's time-out.
constexpr uint32_t kDPortFactor = 30;
// What a caller's job id buffer holds (the id and its NUL).
constexpr size_t kJobIdBytes = 1024;
constexpr size_t kMacBytes = 32;

// JobState values after which a job's completion record is read.
constexpr uint16_t kJobCompleted = 7;
constexpr uint16_t kJobVendorDone = 32768;
// RequestStateChange: terminate.
constexpr kvtcim::Uint16 kRequestTerminate = 4;
// The provider's "done" answer of a D_Port start that counts as success.
constexpr uint32_t kDPortStarted = 60;

// LocationIndicator and BeaconSetState values; the management beacon states.
constexpr uint16_t kIndicatorOn = 2, kIndicatorOff = 3;
constexpr uint32_t kBeaconUnknown = 1, kBeaconOff = 2, kBeaconOn = 3;

bool IsConverged(uint32_t type) { return type == kCimPortTypeFcoe || type == kCimPortTypeNic; }

// The first port whose DeviceID the port text holds (12 digits at least,
// without regard to case or separators); an empty or short DeviceID is
// passed over.
const CIMInstance* PortOf(const Array<CIMInstance>& ports, const String& port) {
  for (const CIMInstance& p : ports)
    if (HasProperty(p, "DeviceID") && PortTextHoldsAddress(port, PropertyText(p, "DeviceID"))) return &p;
  return nullptr;
}

// The first instance whose property holds every one of 'texts'
// (case-sensitive; an empty text is held by nothing).
const CIMInstance* Named(const Array<CIMInstance>& list, const char* property,
                         std::initializer_list<const char*> texts) {
  for (const CIMInstance& i : list) {
    if (!HasProperty(i, property)) continue;
    bool all = true;
    for (const char* t : texts) all = all && PropertyHolds(i, property, String(t));
    if (all) return &i;
  }
  return nullptr;
}

// The job id of a test's answer "0": the InstanceID of each Job reference
// in turn (the last one given stays). 412 a Job without "InstanceID=" or
// no Job at all (a caller that kept the last job's id would read that
// job); 191 an id longer than the buffer holds (untouched).
uint32_t TakeJobId(CimMethodFrame& m, const CimProviderReply& reply, char* jobId) {
  static const String kKey("InstanceID=");
  bool taken = false;
  for (const kvtcim::CIMParamValue& p : reply.out) {
    if (p.getParameterName() != String("Job")) continue;
    const std::string text = Text(p.getValue().toString());
    const size_t at = text.find("InstanceID=");
    if (at == std::string::npos) {
      m.Trace(__LINE__, "The job reference names no InstanceID");
      return kStatusCimNotFound;
    }
    std::string id = at + 12 <= text.size() ? text.substr(at + 12) : std::string();
    if (!id.empty()) id.pop_back();  // the closing quote
    if (!CopyWhole(id, jobId, kJobIdBytes)) return kStatusInsufficientBuffer;
    taken = true;
  }
  if (!taken) {
    m.Trace(__LINE__, "No job came back");
    return kStatusCimNotFound;
  }
  return kStatusOk;
}

// A provider's answer that is exactly "0" (the text of any type).
bool AnswersZero(const CimProviderReply& reply) { return Text(reply.returnValue.toString()) == "0"; }

// Sets a property of a method's copy when its value differs (type included);
// a failure leaves it as it was, traced with 'failureLine' when there is one.
void Adjust(CimMethodFrame& m, CIMInstance& instance, const char* name, const CIMValue& desired,
            const char* failureLine) {
  try {
    const kvtcim::Uint32 at = instance.findProperty(name);
    if (at == kvtcim::CIM_NOT_FOUND) return;
    if (!(instance.getProperty(at).getValue() == desired)) SetProperty(instance, name, desired);
  } catch (const std::exception&) {
    if (failureLine) m.Trace(__LINE__, failureLine);
  } catch (const kvtcim::Exception&) {
    if (failureLine) m.Trace(__LINE__, failureLine);
  }
}

// LoopControlParameter: one element, the count, unless its first element
// already is it (an empty list stays as it is).
void AdjustLoops(CimMethodFrame& m, CIMInstance& settings, int32_t count) {
  try {
    const kvtcim::Uint32 at = settings.findProperty("LoopControlParameter");
    if (at == kvtcim::CIM_NOT_FOUND) return;
    const CIMValue value = settings.getProperty(at).getValue();
    if (!value.isArray()) return;
    Array<String> loops;
    value.get(loops);
    if (loops.size() == 0) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    if (loops[0] != String(text)) SetProperty(settings, "LoopControlParameter", CIMValue(Array<String>{String(text)}));
  } catch (const kvtcim::Exception&) {
    m.Trace(__LINE__, "Exception while getting LoopControlParameter");
  }
}

// A list read in its own guarded step: the enumeration's failure is
// returned, an exception traced and the list left as it is.
std::optional<uint32_t> Listed(CimMethodFrame& m, CimClientApi& s, const char* cls, Array<CIMInstance>& out,
                               const char* exceptionText) {
  try {
    const uint32_t status = s.EnumerateInstancesDefaultNs(cls, out, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
  } catch (...) {
    m.Trace(__LINE__, exceptionText);
  }
  return std::nullopt;
}

// A test's adjusted settings written back: the modify's status, 1 for an
// exception.
uint32_t WriteSettings(CimMethodFrame& m, CimClientApi& s, const CIMInstance& settings) {
  try {
    const uint32_t status = s.CIMModifyInstance(settings, kCimCacheInvalidate);
    if (status != kStatusOk) m.Trace(__LINE__, " Modify instance failed");
    return status;
  } catch (...) {
    m.Trace(__LINE__, "Exception for ModifyInstance");
    return kStatusError;
  }
}

// A D_Port provider call: its failure traced.
uint32_t InvokeTraced(CimMethodFrame& m, CimClientApi& s, const CimProviderCall& call, CimProviderReply& reply) {
  const uint32_t status = s.InvokeProviderMethod(call, reply);
  if (status != kStatusOk) m.Trace(__LINE__, "Invokemethod failed");
  return status;
}

// The three lists a test is chosen from.
struct TestLists {
  Array<CIMInstance> tests, ports, settings;
};
constexpr const char* kSettingsException = "Exception while enumerating CIM_DiagnosticSettingData";
// The beacon names the setting data's list without its prefix.
constexpr const char* kBeaconSettingsException = "Exception while enumerating DiagnosticSettingData";

std::optional<uint32_t> ListTests(CimMethodFrame& m, CimClientApi& s, const char* portClass, TestLists& l,
                                  const char* portsException, const char* settingsException = kSettingsException) {
  if (auto failed = Listed(m, s, "CIM_DiagnosticTest", l.tests, "Exception while enumerating CIM_DiagnosticTest"))
    return failed;
  if (portClass)
    if (auto failed = Listed(m, s, portClass, l.ports, portsException)) return failed;
  return Listed(m, s, "CIM_DiagnosticSettingData", l.settings, settingsException);
}

CIMValue Ref(const CIMInstance& i) { return CIMValue(i.getPath()); }

// The loopback kinds: the test's Name and the setting data's InstanceID by
// port family (both names must be held where two are given).
struct LoopbackKind {
  int32_t kind;
  bool fc;
  const char* test;
  const char* test2;
  const char* setting;
  const char* setting2;  // another setting data the kind accepts
};
constexpr LoopbackKind kLoopbacks[] = {
    {0, true, "KVT:FCHBA External Loopback Test", nullptr, "VIVOVUZ: External LoopBackTest",
     "KVT:FCHBA External Loopback Test"},
    {1, true, "KVT:FCHBA Internal Loopback Test", nullptr, "KVT:FCHBA Internal Loopback Test", nullptr},
    {10, true, "KVT:FCHBA Host Loopback Test", nullptr, "KVT:FCHBA Host Loopback Test", nullptr},
    {0, false, "External LoopBackTest", "VIVOVUZ", "VIVOVUZ: External LoopBackTest", nullptr},
    {2, false, "NIC DMA LoopBackTest", nullptr, "NIC DMA LoopBackTest", nullptr},
    {3, false, "NIC MAC LoopBackTest", nullptr, "NIC MAC LoopBackTest", nullptr},
    {4, false, "NIC PHY LoopBackTest", nullptr, "NIC PHY LoopBackTest", nullptr},
};

const LoopbackKind* LoopbackOf(int32_t kind, bool fc) {
  for (const LoopbackKind& k : kLoopbacks)
    if (k.kind == kind && k.fc == fc) return &k;
  return nullptr;
}

}  // namespace

uint32_t CimClientApi::DiagRunPOST(const String& port, char* jobId) {
  // No catch-all: a failure outside the guarded lists leaves the method.
  const CimMethod method{.place = "CimClientApi::DiagRunPOST"};
  CimMethodFrame m(*this, method);
  m.Trace(__LINE__, "Init");
  TestLists l;
  if (auto failed = ListTests(m, *this, "REDIVU_PortController", l, "Exception while enumerating REDIVU_PortController"))
    return *failed;
  const CIMInstance* test = Named(l.tests, "Name", {"KVT:FCHBA Self Test"});
  if (!test) {
    m.Trace(__LINE__, "Required DiagnosticTest Instance was not found.");
    return kStatusCimNoInstance;
  }
  const CIMInstance* controller = PortOf(l.ports, port);
  if (!controller) {
    m.Trace(__LINE__, "The Required Port Instance was not found.");
    return kStatusCimNoInstance;
  }
  const CIMInstance* settings = Named(l.settings, "InstanceID", {"KVT:FCHBA Self Test"});
  if (!settings) {
    m.Trace(__LINE__, "Required DiagnosticSettingData Instance was not found.");
    return kStatusCimNoInstance;
  }
  Array<CIMInstance> jobSettings;
  (void)EnumerateInstancesDefaultNs("CIM_JobSettingData", jobSettings, kCimCacheReadStore);
  CimProviderCall call(test->getPath(), "RunDiagnosticService");
  call.With("ManagedElement", Ref(*controller))
      .With("DiagnosticSettings", Ref(*settings))
      .With("JobSettings", Ref(jobSettings[0]))
      .Flags(kCimCacheInvalidate);
  CimProviderReply reply;
  const uint32_t status = InvokeProviderMethod(call, reply);
  if (status != kStatusOk) return status;
  if (AnswersZero(reply)) return TakeJobId(m, reply, jobId);
  return reply.Status(kStatusError);
}

uint32_t CimClientApi::DiagLoopBackTest(const String& portText, int32_t kind, uint32_t loops, uint8_t haltOnError,
                                        char* jobId, uint8_t, const char* pattern) {
  return RunMethod({.place = "CimClientApi::DiagLoopBackTest", .absorbs = true}, [&](CimMethodFrame& m) -> uint32_t {
    String port = portText;
    uint32_t type = 0xFFFFFFFFu;  // none: no port class, so no port matches
    (void)GetPortType(port, type);
    const bool fc = type == kCimPortTypeFc;
    if (type == kCimPortTypeFcoe) {
      char mac[kMacBytes] = {};
      port = GetEthernetMac(port, mac, sizeof mac) == kStatusOk ? String(mac) : String();
    }
    const char* portClass = fc ? "REDIVU_PortController" : IsConverged(type) ? "CIM_EthernetPort" : nullptr;
    TestLists l;
    if (auto failed = ListTests(m, *this, portClass, l, "Exception while enumerating Ethernet/FCPort")) return *failed;
    const LoopbackKind* k = LoopbackOf(kind, fc);
    if (IsConverged(type) && !k)
      for (const CIMInstance& t : l.tests)
        if (HasProperty(t, "Name")) return kStatusNotSupported;
    const CIMInstance* test = nullptr;
    if (k && (fc || IsConverged(type)))
      test = k->test2 ? Named(l.tests, "Name", {k->test, k->test2}) : Named(l.tests, "Name", {k->test});
    if (!test) {
      m.Trace(__LINE__, "Required DiagnosticTest Instance was not found.");
      return kStatusCimNoInstance;
    }
    const CIMInstance* target = PortOf(l.ports, port);
    if (!target) {
      m.Trace(__LINE__, "The Required Port Instance was not found.");
      return kStatusCimNoInstance;
    }
    const CIMInstance* found = nullptr;
    for (const CIMInstance& sd : l.settings)
      if (PropertyHolds(sd, "InstanceID", String(k->setting)) ||
          (k->setting2 && PropertyHolds(sd, "InstanceID", String(k->setting2)))) {
        found = &sd;
        break;
      }
    if (!found) {
      m.Trace(__LINE__, "Required DiagnosticSettingData Instance was not found.");
      return kStatusCimNoInstance;
    }
    CIMInstance settings = found->clone();
    Adjust(m, settings, "HaltOnError", CIMValue(haltOnError != 0), "Exception while getting HaltOnError");
    AdjustLoops(m, settings, static_cast<int32_t>(loops));
    Adjust(m, settings, "LoopPattern", CIMValue(String(pattern ? pattern : "")), nullptr);
    CimProviderCall call(test->getPath(), "RunDiagnosticService");
    call.With("ManagedElement", Ref(*target));
    if (fc) {
      Array<CIMInstance> jobSettings;
      (void)EnumerateInstancesDefaultNs("CIM_JobSettingData", jobSettings, kCimCacheReadStore);
      call.With("DiagnosticSettings", Ref(*found)).With("JobSettings", Ref(jobSettings[0]));
    } else {
      if (const uint32_t status = WriteSettings(m, *this, settings); status != kStatusOk) return status;
      call.With("DiagnosticSettings", CIMValue(kvtcim::Sint32(0))).With("JobSettings", CIMValue(kvtcim::Sint32(0)));
    }
    call.Timeout(kLoopbackTimeoutMs).Flags(kCimCacheInvalidate);
    CimProviderReply reply;
    if (InvokeProviderMethod(call, reply) != kStatusOk) return kStatusCimUnknownException;
    if (AnswersZero(reply)) return TakeJobId(m, reply, jobId);
    const uint32_t status = reply.Status(kStatusError);
    return status == kStatusOk ? kStatusError : status;
  });
}

uint32_t CimClientApi::DiagGetResults(const char* jobId, RM_DiagResults& results) {
  return RunMethod({.place = "CimClientApi::DiagGetResults", .absorbs = true, .absorbedStatus = kStatusCimNoInstance},
                   [&](CimMethodFrame& m) -> uint32_t {
                     const std::string id = jobId ? jobId : "";
                     Array<CIMInstance> records;
                     uint32_t status = EnumerateInstancesDefaultNs("CIM_DiagnosticServiceRecord", records, 0);
                     if (status != kStatusOk) {
                       m.Trace(__LINE__, "EnumerateInstances returned error.");
                       return status;
                     }
                     const CIMInstance* record = nullptr;
                     for (const CIMInstance& r : records)
                       if (HasProperty(r, "InstanceID") && HasWholeField(std::string_view(Text(PropertyText(r, "InstanceID"))), std::string_view(id))) {
                         record = &r;
                         break;
                       }
                     if (!record) return kStatusCimNoInstance;
                     Array<kvtcim::Uint32> errors;
                     if (GetUint32ArrayProperty(record, "ErrorCount", errors) == kStatusOk) {
                       results.TransmitErrors = errors.size() > 0 ? errors[0] : 0;
                       results.ReceiveErrors = errors.size() > 1 ? errors[1] : 0;
                     }
                     results.CompletedCycles = 0;
                     if (HasProperty(*record, "LoopsFailed")) {
                       const long failed = std::strtol(Text(PropertyText(*record, "LoopsFailed")).c_str(), nullptr, 10);
                       if (failed >= 0) results.CompletedCycles = results.Cycle = static_cast<uint32_t>(failed);
                     }
                     // The requested-cycles word holds the failed loops.
                     results.RequestedCount = results.CompletedCycles;
                     if (HasProperty(*record, "LoopsPassed")) {
                       const uint32_t passed = GetUint32Property(record, "LoopsPassed");
                       if (passed != 0xFFFFFFFFu) results.CompletedCycles += passed;
                     }
                     if (HasProperty(*record, "TimeToExecute"))
                       results.TimeToExecute = GetUint32Property(record, "TimeToExecute");
                     const bool converged = id.size() >= 6 && EqualNoCase(String(id.substr(0, 6)), "KVTUCN");
                     Array<CIMInstance> completions;
                     status = EnumerateInstancesDefaultNs(
                         converged ? "VIVOVUZ_DiagnosticCompletionRecord" : "REDIVU_DiagnosticCompletionRecord",
                         completions, 0);
                     if (status != kStatusOk) {
                       m.Trace(__LINE__, "EnumerateInstances returned error.");
                       return status;
                     }
                     const CIMInstance* done = record;
                     for (const CIMInstance& c : completions)
                       if (HasProperty(c, "InstanceID") && HasWholeField(std::string_view(Text(PropertyText(c, "InstanceID"))), std::string_view(id))) {
                         done = &c;
                         break;
                       }
                     if (HasProperty(*done, "CompletionState"))
                       results.DiagStatus = GetUint16Property(done, "CompletionState") == 2 ? 0 : 1;
                     return kStatusOk;
                   });
}

uint32_t CimClientApi::DiagGetBeaconState(const String& portText, uint32_t& state) {
  return RunMethod({.place = "CimClientApi::DiagGetBeaconState", .absorbs = true}, [&](CimMethodFrame& m) -> uint32_t {
    uint32_t reached = kStatusError;
    try {
      String port = portText;
      uint32_t type = kCimPortTypeFc;
      uint32_t status = GetPortType(port, type);
      if (status != kStatusOk) return status;
      if (type == kCimPortTypeFcoe) {
        char mac[kMacBytes] = {};
        status = GetEthernetMac(port, mac, sizeof mac);
        if (status != kStatusOk) return status;
        port = String(mac);
      }
      Array<CIMInstance> ports;
      status = EnumerateInstancesDefaultNs(type == kCimPortTypeFc ? "REDIVU_FCPort" : "CIM_EthernetPort", ports,
                                           kCimCacheReadStore);
      if (status != kStatusOk) {
        m.Trace(__LINE__, "EnumerateInstances returned error.");
        return status;
      }
      reached = kStatusCimNoInstance;
      const CIMInstance* found = PortOf(ports, port);
      if (!found) {
        m.Trace(__LINE__, "The Required Port Instance was not found.");
        return kStatusCimNoInstance;
      }
      if (!HasProperty(*found, "LocationIndicator")) return kStatusCimNoInstance;
      const uint16_t indicator = GetUint16Property(found, "LocationIndicator");
      state = indicator == kIndicatorOn ? kBeaconOn : indicator == kIndicatorOff ? kBeaconOff : kBeaconUnknown;
      return reached = kStatusOk;
    } catch (...) {
      m.CatchAll(__LINE__);
      return reached;
    }
  });
}

uint32_t CimClientApi::DiagSetBeaconState(const String& portText, uint32_t request) {
  return RunMethod({.place = "CimClientApi::DiagSetBeaconState", .absorbs = true}, [&](CimMethodFrame& m) -> uint32_t {
    // Off and on only, whichever way the port is served.
    if (request != kBeaconOff && request != kBeaconOn) {
      m.Trace(__LINE__, "Invalid beacon state");
      return kStatusInvalidArgument;
    }
    String port = portText;
    uint32_t type = kCimPortTypeFc;
    const bool classified = GetPortType(port, type) == kStatusOk;
    if (classified && type == kCimPortTypeFc) {
      try {
        CIMInstance instance;
        const uint32_t status = GetPortInformation(port, &instance);
        if (status != kStatusOk) {
          m.Trace(__LINE__, "Required FC Instance not found !!! quit!!!");
          return status;
        }
        if (HasProperty(instance, "LocationIndicator")) {
          const uint16_t current = GetUint16Property(&instance, "LocationIndicator");
          if ((current == kIndicatorOff && request == kBeaconOff) || (current == kIndicatorOn && request == kBeaconOn))
            return kStatusOk;
          // The port as the host has it: the count GetPortInformation adds
          // is none of its properties.
          const kvtcim::Uint32 added = instance.findProperty("NumOfPortInstances");
          if (added != kvtcim::CIM_NOT_FOUND) instance.removeProperty(added);
          SetProperty(instance, "LocationIndicator",
                      CIMValue(static_cast<kvtcim::Uint16>(request == kBeaconOff ? kIndicatorOff : kIndicatorOn)));
          return CIMModifyInstance(instance, kCimCacheInvalidate);
        }
      } catch (...) {
        m.Trace(__LINE__, "Exception while setting beacon state");
        return kStatusError;
      }
    }
    if (type == kCimPortTypeFcoe) {
      char mac[kMacBytes] = {};
      const uint32_t status = GetEthernetMac(port, mac, sizeof mac);
      if (status != kStatusOk) return status;
      port = String(mac);
    }
    const bool fc = type == kCimPortTypeFc;
    TestLists l;
    if (auto failed = ListTests(m, *this, fc ? "REDIVU_PortController" : "CIM_EthernetPort", l,
                                "Exception while enumerating the ports", kBeaconSettingsException))
      return *failed;
    const char* name = fc ? "FCHBA Beacon Test" : "NIC LED(Beacon)Test";
    const CIMInstance* test = Named(l.tests, "Name", {name});
    if (!test) {
      m.Trace(__LINE__, "Required DiagnosticTest Instance was not found.");
      return kStatusNotSupported;
    }
    const CIMInstance* target = PortOf(l.ports, port);
    if (!target) {
      m.Trace(__LINE__, "The Required Port Instance was not found.");
      return kStatusCimNoInstance;
    }
    const CIMInstance* found = Named(l.settings, "InstanceID", {name});
    if (!found) {
      m.Trace(__LINE__, "Required DiagnosticSettingData Instance was not found.");
      return kStatusCimNoInstance;
    }
    CIMInstance settings = found->clone();
    Adjust(m, settings, "BeaconSetState",
           CIMValue(static_cast<kvtcim::Uint32>(request == kBeaconOff ? kIndicatorOff : kIndicatorOn)),
           "Exception while setting BeaconSetState");
    if (const uint32_t status = WriteSettings(m, *this, settings); status != kStatusOk) return status;
    CimProviderCall call(test->getPath(), "RunDiagnosticService");
    call.With("ManagedElement", Ref(*target))
        .With("DiagnosticSettings", CIMValue(kvtcim::Sint32(0)))
        .With("JobSettings", CIMValue(kvtcim::Sint32(0)))
        .Flags(kCimCacheInvalidate);
    return CallProviderMethod(call, kStatusOk);
  });
}

uint32_t CimClientApi::DiagEchoTest(const String& source, const String& destination, uint32_t count,
                                    uint8_t stopOnError, char* jobId, uint8_t, const char* pattern) {
  return RunMethod({.place = "CimClientApi::DiagEchoTest", .absorbs = true}, [&](CimMethodFrame& m) -> uint32_t {
    CIMInstance port;
    uint32_t status = GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", Text(source).c_str(), port,
                                               kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Unable to get port Instance");
      return status;
    }
    if (EqualNoCase(GetStringProperty(&port, "CreationClassName"), "REDIVU_FCPort")) return kStatusNotSupported;
    CIMInstance settings;
    status = GetCimInstanceByProperty("VIVOVUZ_DiagnosticSettingData", "InstanceID", "VIVOVUZ: FCOE EchoTest",
                                      settings, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Unable to get DiagnosticSettingData");
      return status;
    }
    Adjust(m, settings, "HaltOnError", CIMValue(stopOnError != 0), "Exception while getting HaltOnError");
    if (HasProperty(settings, "TargetDevice") && !EqualNoCase(PropertyText(settings, "TargetDevice"),
                                                              Text(destination).c_str()))
      SetProperty(settings, "TargetDevice", CIMValue(destination));
    AdjustLoops(m, settings, static_cast<int32_t>(count));
    if (HasProperty(settings, "LoopPattern")) {
      const String wanted(pattern ? pattern : "");
      if (PropertyText(settings, "LoopPattern") != wanted) SetProperty(settings, "LoopPattern", CIMValue(wanted));
    }
    status = CIMModifyInstance(settings, kCimCacheInvalidate);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Unable to set the setting data");
      return status;
    }
    CIMInstance test;
    status = GetCimInstanceByProperty("VIVOVUZ_DiagnosticTest", "Name", "VIVOVUZ: FCOE EchoTest", test,
                                      kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Unable to find DiagnosticTest instance");
      return status;
    }
    Array<CIMInstance> jobSettings;
    (void)EnumerateInstancesDefaultNs("CIM_JobSettingData", jobSettings, kCimCacheReadStore);
    CimProviderCall call(test.getPath(), "RunDiagnosticService");
    call.With("ManagedElement", Ref(port))
        .With("DiagnosticSettings", Ref(settings))
        .With("JobSettings", Ref(jobSettings[0]))
        .Flags(kCimCacheInvalidate);
    CimProviderReply reply;
    status = InvokeProviderMethod(call, reply);
    if (status != kStatusOk) return status;
    if (AnswersZero(reply)) return TakeJobId(m, reply, jobId);
    return reply.Status(kStatusError);
  });
}

uint32_t CimClientApi::DiagDPortTest(const String& port, char* jobId) {
  return RunMethod({.place = "CimClientApi::DiagDPortTest", .entry = nullptr, .absorbs = true},
                   [&](CimMethodFrame& m) -> uint32_t {
                     uint32_t type = kCimPortTypeFc;
                     if (GetPortType(port, type) == kStatusOk && type != kCimPortTypeFc && type != kCimPortTypeFcoe) {
                       m.Trace(__LINE__, "Not a FC/FCoE port, D-Port not supported");
                       return kStatusHardwareOrFirmwareNotSupported;
                     }
                     CIMInstance controller;
                     uint32_t status = GetCimInstanceByProperty("REDIVU_PortController", "DeviceID",
                                                                Text(port).c_str(), controller, kCimCacheReadStore);
                     if (status != kStatusOk) {
                       m.Trace(__LINE__, "Unable to fetch the port instance");
                       return status;
                     }
                     CIMInstance test;
                     status = GetCimInstanceByProperty("REDIVU_FCHBADiagnosticTest", "ElementName",
                                                       "KVT:FCHBA D-Port Test", test, kCimCacheReadStore);
                     if (status != kStatusOk) {
                       m.Trace(__LINE__, "Unable to fetch the REDIVU_FCHBADiagnosticTest instance");
                       return status;
                     }
                     CimProviderCall call(test.getPath(), "RunDiagnosticService");
                     call.With("ManagedElement", Ref(controller))
                         .Timeout(kDPortFactor * (client_ ? client_->getTimeout() : kCimConnectTimeoutMs))
                         .Flags(kCimCacheInvalidate);
                     CimProviderReply reply;
                     status = InvokeTraced(m, *this, call, reply);
                     if (status != kStatusOk) return status;
                     status = reply.Status(kStatusError);
                     if (status == kDPortStarted) status = kStatusOk;
                     // The job's id is taken whatever the answer.
                     bool hasJob = false;
                     for (const kvtcim::CIMParamValue& p : reply.out) hasJob = hasJob || p.getParameterName() == String("Job");
                     if (hasJob || status == kStatusOk) {
                       const uint32_t taken = TakeJobId(m, reply, jobId);
                       if (taken != kStatusOk) return taken;
                     }
                     return status;
                   });
}

uint32_t CimClientApi::DiagGetResultsDPort(const String&, const char* jobId, CIMInstance& job, CIMInstance& record) {
  return RunMethod({.place = "CimClientApi::DiagGetResultsDPort", .entry = nullptr, .absorbs = true},
                   [&](CimMethodFrame& m) -> uint32_t {
                     const String id(jobId ? jobId : "");
                     uint32_t status = GetCimInstanceByField(*this, "REDIVU_ConcreteJob", "InstanceID", id, job, 0);
                     if (status != kStatusOk) {
                       m.Trace(__LINE__, "Unable to fetch the job instance");
                       return status;
                     }
                     const uint16_t state = GetUint16Property(&job, "JobState");
                     if (state != kJobCompleted && state != kJobVendorDone) return kStatusOk;
                     status = GetCimInstanceByField(*this, "REDIVU_DiagnosticCompletionRecord", "InstanceID", id,
                                                    record, 0);
                     if (status != kStatusOk) {
                       m.Trace(__LINE__, "Unable to fetch the completion record instance");
                       return status;
                     }
                     return kStatusOk;
                   });
}

uint32_t CimClientApi::CancelDPort(const char* jobId) {
  return RunMethod({.place = "CimClientApi::CancelDPort", .entry = nullptr, .absorbs = true},
                   [&](CimMethodFrame& m) -> uint32_t {
                     CIMInstance job;
                     uint32_t status =
                         GetCimInstanceByField(*this, "REDIVU_ConcreteJob", "InstanceID", String(jobId ? jobId : ""), job);
                     if (status != kStatusOk) return status;
                     CimProviderCall call(job.getPath(), "RequestStateChange");
                     call.With("Requestedstate", CIMValue(kRequestTerminate))
                         .Timeout(kDPortFactor * (client_ ? client_->getTimeout() : kCimConnectTimeoutMs))
                         .Flags(kCimCacheInvalidate);
                     CimProviderReply reply;
                     status = InvokeTraced(m, *this, call, reply);
                     return status != kStatusOk ? status : reply.Status(kStatusError);
                   });
}

}  // namespace cim
