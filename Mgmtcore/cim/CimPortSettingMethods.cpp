// One setting of a port: enabled, the FCoE PFC throttle, FEC, VEPA and
// VN-tag, the PHY speed settings of a converged port and the configured
// speed of an FC port.
#include <cstring>
#include <stdexcept>
#include <string>

#include "cim/CimClientApi.h"
#include "cim/CimMatch.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

constexpr CimByPortType kInstallService{.fc = "REDIVU_SoftwareInstallationService",
                                        .fcoe = "VIVOVUZ_SoftwareInstallationService",
                                        .nic = "VIVOVUZ_SoftwareInstallationService"};
constexpr size_t kMacBytes = 32;
// A provider return value's text is kept to this many characters.
constexpr size_t kReturnChars = 15;

// The first instance of a service class: the enumeration's status; a
// class without instances ends the method as a failure would.
uint32_t ServiceOf(CimClientApi& s, const char* cls, CIMInstance& out) {
  const uint32_t status = s.FirstInstanceOf(cls, out);
  if (status == kStatusCimNoInstance) throw std::runtime_error("no service instance");
  return status;
}

// The instance of a class whose InstanceID ends (after its first ':') in
// an address the port text holds: 426 when none does.
uint32_t InstanceByTail(CimClientApi& s, const CimMethodFrame& m, const char* cls, const String& port,
                        CIMInstance& out) {
  Array<CIMInstance> instances;
  const uint32_t status = s.EnumerateInstancesDefaultNs(cls, instances, kCimCacheReadStore);
  if (status != kStatusOk) return status;
  for (const CIMInstance& instance : instances) {
    const String id = GetStringProperty(&instance, "InstanceID");
    const kvtcim::Uint32 colon = id.find(kvtcim::Char16(':'));
    const String tail = colon == kvtcim::CIM_NOT_FOUND ? id : id.subString(colon + 1);
    m.Tracef(__LINE__, "Comparing strPortWWN = %s and sNewMacAddr = %s", Text(port).c_str(), Text(tail).c_str());
    // An empty or short tail is in every port text: it needs a whole address.
    if (!PortTextHoldsAddress(port, tail)) continue;
    out = instance.clone();
    return kStatusOk;
  }
  m.Trace(__LINE__, "Instance not found");
  return kStatusCimNoInstance;
}

// A two-state text property of the port's instance (by tail) read or
// written: the state byte's value for "enabled" and "disabled".
struct Toggle {
  const char* cls;
  const char* property;
  uint32_t portType;
  const char* wrongType;
  const char* notFound;  // traced when the provider has no value
  uint8_t on, off;
  const char* noChange;  // traced when the state is already the one asked for
};

// The port's instance of the toggle's class with its current text: 0, or
// the status that ends the method.
uint32_t ToggleData(CimClientApi& s, const CimMethodFrame& m, const Toggle& t, const String& port, CIMInstance& data,
                    String& current) {
  uint32_t type = 0;
  uint32_t status = s.GetPortType(port, type);
  if (status != kStatusOk) return status;
  if (type != t.portType) {
    m.Trace(__LINE__, t.wrongType);
    return kStatusNotSupported;
  }
  status = InstanceByTail(s, m, t.cls, port, data);
  if (status != kStatusOk) return status;
  current = GetStringProperty(&data, t.property);
  if (EqualNoCase(current, kCimNotAvailable)) {
    m.Trace(__LINE__, t.notFound);
    return kStatusError;
  }
  return kStatusOk;
}

void ReadToggle(const Toggle& t, const String& current, uint8_t& state) {
  if (EqualNoCase(current, "enabled")) state = t.on;
  if (EqualNoCase(current, "disabled")) state = t.off;
}

uint32_t WriteToggle(CimClientApi& s, const CimMethodFrame& m, const Toggle& t, CIMInstance& data,
                     const String& current, uint8_t state) {
  if ((EqualNoCase(current, "enabled") && state == t.on) || (EqualNoCase(current, "disabled") && state == t.off)) {
    m.Trace(__LINE__, t.noChange);
    return kStatusOk;
  }
  SetProperty(data, t.property, CIMValue(state == t.on ? "enabled" : "disabled"));
  const uint32_t status = s.CIMModifyInstance(data, kCimCacheInvalidate);
  if (status != kStatusOk) m.Trace(__LINE__, " Modify instance failed");
  return status;
}

constexpr Toggle kThrottle{"VIVOVUZ_PFCThrottle", "PFCThrottle", kCimPortTypeFcoe, "Port type is not FCoE",
                           "PFCThrottle property not found", 2, 1, "No change in the PFCThrottle State"};
constexpr Toggle kVnTag{"VIVOVUZ_VNTag", "VNTagState", kCimPortTypeNic, "Port type is not NIC",
                        "VNTagState property not found", 1, 0, "No change in the VNTagState"};

CimMethod ToggleMethod(const char* place) {
  return {.place = place, .exceptionExit = "Exit", .absorbs = true};
}

// A provider method on a port's instance taking Target and one boolean.
uint32_t CallPortSwitch(CimClientApi& s, const CIMInstance& service, const CIMInstance& target, const char* method,
                        const char* flag, bool on) {
  CimProviderCall call(service.getPath(), method);
  call.Target(target.getPath()).With(flag, CIMValue(kvtcim::Boolean(on))).Flags(kCimCacheInvalidate);
  return s.CallProviderMethod(call);
}

}  // namespace

uint32_t CimClientApi::SetPortEnabled(const String& port, uint32_t enable, uint8_t& result) {
  return RunMethod({.place = "CimClientApi::SetPortEnabled", .entry = nullptr}, [&](CimMethodFrame& m) {
    uint32_t type = 0;
    uint32_t status = GetPortType(port, type);
    if (status != kStatusOk) return status;
    String portText = port;
    if (type == kCimPortTypeFcoe) {
      // The FCoE function is switched through the NIC port of its port.
      char mac[kMacBytes] = {};
      status = GetEthernetMac(port, mac, sizeof mac);
      if (status != kStatusOk) return status;
      portText = String(mac);
    }
    // Enumerated first; any failure of it ends the method as an exception.
    CIMInstance service;
    if (ServiceOf(*this, kInstallService.For(type), service) != kStatusOk)
      throw std::runtime_error("no installation service");
    CIMInstance target;
    status = GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", Text(portText).c_str(), target,
                                      kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "Failed to get the property")) return status;
    CimProviderCall call(service.getPath(), "SetPortEnabled");
    call.Target(target.getPath())
        .With("PortEnabled", CIMValue(kvtcim::Boolean((enable & 0xFF) != 0)))
        .Flags(kCimCacheInvalidate);
    CimProviderReply reply;
    status = InvokeProviderMethod(call, reply);
    if (m.Failed(status, __LINE__, "Invokemethod failed")) return status;
    const std::string returned = Text(reply.returnValue.toString()).substr(0, kReturnChars);
    m.Tracef(__LINE__, "Provider returned %s", returned.c_str());
    if (returned != "0") return reply.Status(kStatusOk);
    if (reply.out.size() > 0) {
      const CIMValue& first = reply.out[0].getValue();
      kvtcim::Uint8 byte = 0;
      if (!first.isNull() && !first.isArray() && first.getType() == kvtcim::CIMTYPE_UINT8) first.get(byte);
      result = byte;
    }
    return kStatusOk;
  });
}

uint32_t CimClientApi::TxThrottle(const String& port, uint32_t write, uint8_t& state) {
  return RunMethod(ToggleMethod("CimClientApi::TxThrottle"), [&](CimMethodFrame& m) {
    CIMInstance data;
    String current;
    uint32_t status = ToggleData(*this, m, kThrottle, port, data, current);
    if (status != kStatusOk) return status;
    if (write == 0)
      ReadToggle(kThrottle, current, state);
    else
      status = WriteToggle(*this, m, kThrottle, data, current, state);
    if (status == kStatusOk) m.Trace(__LINE__, "Exit");
    return status;
  });
}

uint32_t CimClientApi::SetVNTag(const String& port, uint32_t mode, void* data) {
  return RunMethod(ToggleMethod("CimClientApi::SetVNTag"), [&](CimMethodFrame& m) {
    CIMInstance tag;
    String current;
    uint32_t status = ToggleData(*this, m, kVnTag, port, tag, current);
    if (status != kStatusOk) return status;
    switch (mode) {
      case 0:
        status = WriteToggle(*this, m, kVnTag, tag, current, *static_cast<const uint8_t*>(data));
        break;
      case 1:
        // A provisioning file the data cannot take is not reported as set.
        if (!HasProperty(tag, "VNTagProvFileName")) {
          m.Trace(__LINE__, "VNTagProvFileName property not found");
          return kStatusError;
        }
        SetProperty(tag, "VNTagProvFileName", CIMValue(String(static_cast<const char*>(data))));
        status = CIMModifyInstance(tag, kCimCacheInvalidate);
        if (status != kStatusOk) m.Trace(__LINE__, " Modify instance failed");
        break;
      case 2:
        ReadToggle(kVnTag, current, *static_cast<uint8_t*>(data));
        break;
      default:
        m.Tracef(__LINE__, "Unknown mode %u", mode);
        return kStatusInvalidArgument;
    }
    if (status == kStatusOk) m.Trace(__LINE__, "Exit");
    return status;
  });
}

uint32_t CimClientApi::GetFECState(const String& port, uint8_t& state) {
  return RunMethod({.place = "CimClientApi::GetFECState", .entry = nullptr, .absorbs = true}, [&](CimMethodFrame& m) {
    state = 255;
    CIMInstance fc;
    const uint32_t status =
        GetCimInstanceByProperty("REDIVU_FCPort", "DeviceID", Text(port).c_str(), fc, kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "Failed to get the property")) return status;
    const uint8_t fec = GetUint8Property(&fc, "FECState");
    if (fec <= 1) state = fec;
    return kStatusOk;
  });
}

uint32_t CimClientApi::SetFECState(const String& port, uint8_t state) {
  return RunMethod({.place = "CimClientApi::SetFECState", .entry = nullptr}, [&](CimMethodFrame& m) {
    CIMInstance fc;
    uint32_t status = GetCimInstanceByProperty("REDIVU_FCPort", "DeviceID", Text(port).c_str(), fc, kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "Failed to get the property")) return status;
    CIMInstance service;
    status = ServiceOf(*this, "REDIVU_SoftwareInstallationService", service);
    if (m.Failed(status, __LINE__, "Failed to Enumerate REDIVU_SoftwareInstallationService instances")) return status;
    return CallPortSwitch(*this, service, fc, "SetFECState", "EnableFlag", state == 1);
  });
}

uint32_t CimClientApi::SetVEPAState(const String& port, uint8_t state) {
  return RunMethod({.place = "CimClientApi::SetVEPAState", .entry = nullptr}, [&](CimMethodFrame& m) {
    CIMInstance nic;
    uint32_t status =
        GetCimInstanceByProperty("VIVOVUZ_EthernetPort", "DeviceID", Text(port).c_str(), nic, kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "Error reading VIVOVUZ_EthernetPort")) return status;
    CIMInstance service;
    status = ServiceOf(*this, "VIVOVUZ_ChannelMgmtService", service);
    if (m.Failed(status, __LINE__, "Error reading VIVOVUZ_ChannelMgmtService")) return status;
    return CallPortSwitch(*this, service, nic, "SetVEPAState", "EnableState", state == 1);
  });
}

uint32_t CimClientApi::SetPhyPortSpeedSettings(const String& port, const char* speed, uint32_t mode,
                                               uint32_t cableLength) {
  return RunMethod({.place = "CimClientApi::SetPhyPortSpeedSettings", .entry = nullptr}, [&](CimMethodFrame& m) {
    uint32_t type = 0;
    uint32_t status = GetPortType(port, type);
    if (m.Failed(status, __LINE__, "Unable to fetch port type")) return status;
    if (type == kCimPortTypeFc) {
      m.Trace(__LINE__, "FC Port type");
      return kStatusInvalidWwnShort;
    }
    CIMInstance controller;
    status = GetPortControllerInst(port, controller);
    if (m.Failed(status, __LINE__, "Unable to get port controller instance")) return status;
    try {
      if (controller.isUninitialized()) throw std::runtime_error("no port controller");
      const String wanted(speed ? speed : "");
      if (HasProperty(controller, "ConfiguredPortSpeed") && PropertyText(controller, "ConfiguredPortSpeed") != wanted)
        SetProperty(controller, "ConfiguredPortSpeed", CIMValue(wanted));
      if (HasProperty(controller, "DACCableLength") && cableLength != 0xFFFFFFFFu &&
          GetUint32Property(&controller, "DACCableLength") != cableLength)
        SetProperty(controller, "DACCableLength", CIMValue(kvtcim::Uint32(cableLength)));
      if (HasProperty(controller, "PortSpeedMode") && GetUint16Property(&controller, "PortSpeedMode") != mode)
        SetProperty(controller, "PortSpeedMode", CIMValue(kvtcim::Uint16(mode & 0xFFFF)));
      TraceCimInstance(m.Place(), __LINE__, controller);
      status = CIMModifyInstance(controller, kCimCacheInvalidate);
      if (status != kStatusOk) m.Trace(__LINE__, " Modify instance failed");
      return status;
    } catch (...) {
      m.Trace(__LINE__, "Exception for ModifyInstance");
      return kStatusError;
    }
  });
}

uint32_t CimClientApi::SetConfigSpeed(const String& port, const String& speed) {
  // Only the lookup is guarded: a failure later leaves as it was raised.
  CIMInstance fc;
  uint32_t status = kStatusOk;
  try {
    status = GetCimInstanceByProperty("REDIVU_FCPort", "DeviceID", Text(port).c_str(), fc, kCimCacheReadStore);
  } catch (...) {
    return kStatusError;
  }
  static constexpr const char* kPlace = "CimClientApi::SetConfigSpeed";
  if (status != kStatusOk) {
    CimDebugTracef(kPlace, __LINE__, "Get CIM Instance status %d ", status);
    return status;
  }
  if (!HasProperty(fc, "ConfigSpeed")) {
    CimDebugTracef(kPlace, __LINE__, "Property ConfigSpeeed not found in instance with Port %s ", Text(port).c_str());
    return kStatusError;
  }
  SetProperty(fc, "ConfigSpeed", CIMValue(speed));
  status = CIMModifyInstance(fc, kCimCacheInvalidate);
  CimDebugTracef(kPlace, __LINE__, "CIM Modify Instance status %d ", status);
  return status;
}

}  // namespace cim
