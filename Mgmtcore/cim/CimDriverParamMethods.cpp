// Driver parameters of a port (or of its driver, globally): read from the
// provider's parameter instances, set through the FC provider's parameter
// service or, on converged ports, by changing the parameter's setting
// data.
#include <cctype>
#include <cstring>
#include <optional>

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

// "name=value": leading '=' skipped, the name up to the next '=', the value
// the rest. Empty parts: no name or no value.
struct Assignment {
  std::string name, value;
};
Assignment SplitAssignment(const char* text) {
  const std::string all = text ? text : "";
  const size_t start = all.find_first_not_of('=');
  if (start == std::string::npos) return {};
  const size_t equals = all.find('=', start);
  if (equals == std::string::npos) return {all.substr(start), ""};
  return {all.substr(start, equals - start), all.substr(equals + 1)};
}

// Set modes: bit 0 permanent, bit 1 global; 0-3 only.
struct SetMode {
  bool permanent, global;
};
std::optional<SetMode> DecodeMode(uint32_t mode) {
  if (mode > 3) return std::nullopt;
  return SetMode{(mode & 1u) != 0, (mode & 2u) != 0};
}

bool AllOf(const std::string& text, size_t from, int (*is)(int)) {
  if (from >= text.size()) return false;
  for (size_t i = from; i < text.size(); ++i)
    if (!is(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// A value text the methods convert: "0x" (or "0X") and hexadecimal digits
// when it holds an 'x', else decimal digits; a number that fits 32 bits.
// Anything else ("0xZZ", "0x2G", "12abc", "") is no number.
std::optional<uint32_t> ValueNumber(const std::string& text) {
  if (text.find('x') != std::string::npos) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || !AllOf(text, 2, std::isxdigit))
      return std::nullopt;
    const size_t first = text.find_first_not_of('0', 2);
    if (first != std::string::npos && text.size() - first > 8) return std::nullopt;
    return HexTextToNumber(text.c_str());
  }
  if (!AllOf(text, 0, std::isdigit)) return std::nullopt;
  const size_t first = text.find_first_not_of('0');
  if (first != std::string::npos && text.size() - first > 10) return std::nullopt;
  const unsigned long long value = std::stoull(text);
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

uint32_t CimClientApi::GetDriverParameters(String port, uint8_t global, uint32_t& count, Array<CIMInstance>& params) {
  return RunMethod({.place = "CimClientApi::GetDriverParameters"}, [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    uint32_t status = GetPortType(port, type);
    if (status != kStatusOk) return status;
    CimProviderVersion provider{};
    status = GetProviderVersion(provider);
    if (status != kStatusOk) return status;
    const bool converged = provider.isDovaProvider == 1 && type != kCimPortTypeFc;
    const char* cls = converged ? "VIVOVUZ_DriverParameterSettingData"
                                : (global ? "REDIVU_DriverParamGlobal" : "REDIVU_DriverParams");
    const char* key = converged ? "InstanceID" : "DeviceID";
    m.Tracef(__LINE__, "drvparamclassname = %s, PropName = %s", cls, key);
    Array<CIMInstance> instances;
    status = EnumerateInstancesDefaultNs(cls, instances, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    m.Tracef(__LINE__, "Enumeration returned %u instances", instances.size());
    String lowerPort = port;
    lowerPort.toLower();
    Array<CIMInstance> taken;
    for (const CIMInstance& instance : instances) {
      m.Trace(__LINE__, "Trying to find DeviceID parameter");
      bool take = false;
      if (!converged && global) {
        take = true;
      } else if (converged && global) {
        take = PropertyHolds(instance, "InstanceID", String("Global"));
      } else if (HasProperty(instance, key)) {
        String text = PropertyText(instance, key);
        m.Tracef(__LINE__, "Comparing cimValue='%s' and strPortWWN='%s'", Text(text).c_str(), Text(port).c_str());
        text.toLower();
        take = converged ? Holds(text, lowerPort) : text == lowerPort;
      }
      if (!take) continue;
      m.Trace(__LINE__, "Got the instance.");
      taken.append(instance.clone());
    }
    if (taken.size() == 0) {
      m.Trace(__LINE__, "Requested instance Not found.");
      return kStatusInvalidWwnShort;
    }
    m.Tracef(__LINE__, "Got %u driver params", taken.size());
    params.appendArray(taken);
    count = taken.size();
    m.Trace(__LINE__, "Exit");
    return kStatusOk;
  });
}

uint32_t CimClientApi::SetDriverParameters(String port, const char* assignment, uint32_t mode) {
  const CimMethod method{.place = "CimClientApi::SetDriverParameters", .timeoutGives303 = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    uint32_t status = GetPortType(port, type);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "GetPortType() failed..");
      return status;
    }
    if (type == kCimPortTypeFcoe || type == kCimPortTypeNic) {
      m.Trace(__LINE__, "PortType FCoE so calling SetDOVADriverParameters()..");
      return SetDOVADriverParameters(port, assignment, mode);
    }
    m.Trace(__LINE__, "Enumerating REDIVU_FCHBADriverParamService");
    Array<CIMInstance> services;
    status = EnumerateInstancesDefaultNs("REDIVU_FCHBADriverParamService", services, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    // A host without the service cannot take the call: the frame reports
    // it as a failed method.
    if (services.size() == 0) throw kvtcim::CIMException(kvtcim::CIM_ERR_NOT_FOUND);
    const CIMObjectPath service = services[0].getPath();
    Array<CIMObjectPath> names;
    status = EnumerateInstanceNames(NameSpace(), "REDIVU_FCPort", names);
    if (status != kStatusOk) return status;
    m.Tracef(__LINE__, "Enumeration returned %u instances", names.size());
    const CIMObjectPath* target = nullptr;
    for (const CIMObjectPath& name : names) {
      for (const kvtcim::CIMKeyBinding& key : name.getKeyBindings())
        if (key.getName().getString() == String("DeviceID") && key.getValue() == port) target = &name;
      if (target != nullptr) break;
    }
    if (target == nullptr) {
      m.Trace(__LINE__, "Did not get the requested host/parameter");
      return kStatusHostNotFound;
    }
    const std::optional<SetMode> decoded = DecodeMode(mode);
    if (!decoded) return kStatusError;
    const Assignment a = SplitAssignment(assignment);
    if (a.name.empty() || a.value.empty()) return kStatusError;
    std::string value = a.value;
    if (value.find('x') != std::string::npos) {
      const std::optional<uint32_t> number = ValueNumber(value);
      if (!number) {
        m.Tracef(__LINE__, "Value %s is no hexadecimal number", value.c_str());
        return kStatusError;
      }
      // Unsigned decimal, so 0xFFFFFFFF reads 4294967295.
      value = std::to_string(*number);
    }
    m.Trace(__LINE__, "Invoking the provider method");
    CimProviderCall call(service, "SetDriverParameter");
    call.With("bPermanent", CIMValue(decoded->permanent))
        .Target(*target)
        .With("bGlobal", CIMValue(decoded->global))
        .With("strParam", CIMValue(String(a.name)))
        .With("strValue", CIMValue(String(value)))
        .Timeout(LongCallTimeout(CimLongCall::ParameterSet))
        .Flags(kCimCacheInvalidate);
    CimProviderReply reply;
    status = InvokeProviderMethod(call, reply);
    if (status != kStatusOk) return status;
    m.Tracef(__LINE__, "Provider returned %s", Text(reply.returnValue.toString()).c_str());
    status = reply.Status(kStatusOk);
    m.Trace(__LINE__, "Exit");
    return status;
  });
}

uint32_t CimClientApi::SetDOVADriverParameters(String port, const char* assignment, uint32_t mode) {
  return RunMethod({.place = "CimClientApi::SetDOVADriverParameters", .entry = nullptr}, [&](CimMethodFrame& m) {
    const Assignment a = SplitAssignment(assignment);
    if (a.name.empty()) {
      m.Trace(__LINE__, "Unable to extract driver param");
      return kStatusError;
    }
    if (a.value.empty()) {
      m.Trace(__LINE__, "Unable to extract driver param value");
      return kStatusError;
    }
    m.Tracef(__LINE__, "paramname = %s, paramValue = %s", a.name.c_str(), a.value.c_str());
    const std::optional<SetMode> decoded = DecodeMode(mode);
    if (!decoded) return kStatusError;
    // A value that is no number never reaches the host.
    const std::optional<uint32_t> number = ValueNumber(a.value);
    if (!number) {
      m.Tracef(__LINE__, "Value %s is no number", a.value.c_str());
      return kStatusError;
    }
    Array<CIMInstance> settings;
    const uint32_t status =
        EnumerateInstancesDefaultNs("VIVOVUZ_DriverParameterSettingData", settings, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    m.Tracef(__LINE__, "Enumeration returned %u instances", settings.size());
    // The parameter's own current setting (by its name, not by a name that
    // contains it: "Speed" is not "LinkSpeed").
    const CIMInstance* found = nullptr;
    for (const CIMInstance& setting : settings) {
      if (!HasProperty(setting, "InstanceID") || !HasProperty(setting, "ParameterName")) continue;
      const String id = PropertyText(setting, "InstanceID");
      if (PropertyText(setting, "ParameterName") != String(a.name) || !Holds(id, String("Current")) ||
          (!decoded->global && !Holds(id, port)))
        continue;
      m.Tracef(__LINE__, "Found the intance with InstanceID = %s", Text(id).c_str());
      found = &setting;
      break;
    }
    if (found == nullptr) {
      m.Trace(__LINE__, "Could find the required driver param instance");
      return kStatusHostNotFound;
    }
    CIMInstance changed = found->clone();
    if (!HasProperty(changed, "Value")) return kStatusError;
    m.Tracef(__LINE__, "%s, Found the 'Value' Property with Value = %u", a.value.c_str(), *number);
    SetProperty(changed, "Value", CIMValue(kvtcim::Uint32(*number)));
    if (!HasProperty(changed, "ChangeableType")) {
      m.Tracef(__LINE__, "Could not find the property 'ChangeableType' for driverparam %s", a.name.c_str());
      return kStatusError;
    }
    const kvtcim::Uint16 changeable = decoded->permanent ? 0 : 1;
    m.Tracef(__LINE__, "%s, Found the 'ChangeableType' Property with Value = %u", a.value.c_str(),
             unsigned{changeable});
    SetProperty(changed, "ChangeableType", CIMValue(changeable));
    return CIMModifyInstance(changed, kCimCacheInvalidate);
  });
}

}  // namespace cim
