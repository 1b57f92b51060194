// A port's boot settings and transceiver data: the boot BIOS state (read
// and switched through the boot BIOS services), the NIC's network boot
// method and the transceiver instance.
#include "cim/CimClientApi.h"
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

constexpr CimByPortType kBootBiosService{"REDIVU_BootBIOSService", "REDIVU_BootBIOSService", "VIVOVUZ_BootBIOSService"};
constexpr CimByPortType kTransceiverClass{"REDIVU_Transceiver", "VIVOVUZ_Transceiver", "VIVOVUZ_Transceiver"};
constexpr const char* kNetworkBootPrefix = "KVT:NICNetworkboot:";
constexpr size_t kMacBytes = 32;

}  // namespace

uint32_t CimClientApi::GetBootBiosState(const String& port, uint32_t& state) {
  return RunMethod({.place = "CimClientApi::GetBootBiosState", .entry = nullptr, .exceptionTrace = nullptr},
                   [&](CimMethodFrame& m) {
    CIMInstance fcPort;
    uint32_t status = GetCimInstanceByProperty("REDIVU_FCPort", "DeviceID", Text(port).c_str(), fcPort,
                                               kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Tracef(__LINE__, "REDIVU_FCPort enumeration failed with status %u", status);
      return status;
    }
    // A provider that publishes the state on the port answers without a call.
    state = GetUint32Property(&fcPort, "BootBiosStatus");
    if (state != 0xFFFFFFFFu) return kStatusOk;
    Array<CIMInstance> services;
    status = EnumerateInstancesDefaultNs("REDIVU_BootBIOSService", services, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    CimProviderCall call(services[0].getPath(), "GetBootBIOSStatus");  // no service throws: the frame reports it
    call.Target(fcPort.getPath());
    CimProviderReply reply;
    status = InvokeProviderMethod(call, reply);
    if (status != kStatusOk) return status;
    status = reply.Status(kStatusOk);
    if (status != kStatusOk) return status;
    kvtcim::Uint32 reported = state;
    if (reply.Out("nBootBIOSStatus", reported)) state = reported;
    return kStatusOk;
  });
}

uint32_t CimClientApi::SetBootBiosState(const String& port, uint32_t enable) {
  return RunMethod({.place = "CimClientApi::SetBootBiosState", .entry = nullptr, .exceptionTrace = nullptr},
                   [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    uint32_t status = GetPortType(port, type);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Unable to determine the port type");
      return status;
    }
    Array<CIMInstance> services;
    status = EnumerateInstancesDefaultNs(kBootBiosService.For(type), services, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    const kvtcim::CIMObjectPath service = services[0].getPath();  // no service throws: the frame reports it
    CIMInstance logical;
    status = GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", Text(port).c_str(), logical, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Unable to find the port instance");
      return status;
    }
    CimProviderCall call(service, enable != 0 ? "EnableBootBIOS" : "DisableBootBIOS");
    call.Target(logical.getPath()).Flags(kCimCacheInvalidate);
    return CallProviderMethod(call);
  });
}

uint32_t CimClientApi::SetNetbootMethod(const String& port, uint32_t value, const char* method) {
  const CimMethod frame{.place = "CimClientApi::SetNetbootMethod",
                        .entry = nullptr,
                        .exceptionTrace = "Unexpected error while setting Network Boot",
                        .absorbs = true};
  return RunMethod(frame, [&] {
    const std::string key = kNetworkBootPrefix + Text(port);
    CIMInstance setting;
    const uint32_t status =
        GetCimInstanceByProperty("CIM_SettingData", "InstanceID", key.c_str(), setting, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    if (!HasProperty(setting, "BootMethod") || !HasProperty(setting, "Value")) return kStatusError;
    SetProperty(setting, "BootMethod", CIMValue(String(method ? method : "None")));
    SetProperty(setting, "Value", CIMValue(kvtcim::Uint32(value)));
    return CIMModifyInstance(setting, kCimCacheInvalidate);
  });
}

uint32_t CimClientApi::GetSffData(const String& port, CIMInstance& out) {
  return RunMethod({.place = "CimClientApi::GetSffData", .entry = nullptr, .exceptionTrace = nullptr},
                   [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    GetPortType(port, type);  // an unclassified port is read as Fibre Channel
    m.Trace(__LINE__, "Init");
    String text = port;
    if (type == kCimPortTypeFcoe || type == kCimPortTypeNic) {
      // The converged provider names a transceiver by its NIC port.
      char mac[kMacBytes] = {};
      GetEthernetMac(port, mac, sizeof mac);
      text = String(mac);
    }
    Array<CIMInstance> transceivers;
    const uint32_t status = EnumerateInstancesDefaultNs(kTransceiverClass.For(type), transceivers, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    if (transceivers.size() == 0) return kStatusCimNotFound;
    // No NIC address found: an empty text names no transceiver.
    const CIMInstance* match = FirstHolding(transceivers, "Name", text);
    if (match == nullptr) return kStatusInvalidWwnShort;
    out = *match;
    return kStatusOk;
  });
}

}  // namespace cim
