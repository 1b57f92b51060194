// The NIC functions of converged adapters: the NIC port's instance with
// its port count and network-boot settings, a vNIC's VLAN endpoint
// settings, SR-IOV (state, virtual functions, switching it) and the NIC
// ports that are down.
#include <cstdio>

#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"
#include "plat/text.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMProperty;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

constexpr const char* kEthernetPortClass = "VIVOVUZ_EthernetPort";
constexpr const char* kNetworkBootPrefix = "KVT:NICNetworkboot:";
// SR-IOV states of an Ethernet port.
constexpr uint32_t kSriovOn = 1;
constexpr uint32_t kSriovUnsupported = 3;

// The network-boot setting's properties, as the NIC port instance carries
// them.
constexpr struct {
  const char* setting;
  const char* port;
} kNetworkBootProperties[] = {
    {"BootMethod", "NB_BootMethod"}, {"AvailableMethods", "NB_AvailableMethods"}, {"Value", "NB_Value"}};

}  // namespace

uint32_t CimClientApi::GetNicPortInformation(const String& port, CIMInstance& out) {
  return RunMethod({.place = "CimClientApi::GetNicPortInformation"}, [&](CimMethodFrame& m) {
    Array<CIMInstance> ports;
    // Stored for the lookups after it, never served from the cache.
    const uint32_t status = EnumerateInstancesDefaultNs(kEthernetPortClass, ports, kCimCacheStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "VIVOVUZ_EthernetPort Enumeration failed. Exiting with error!..");
      return status;
    }
    kvtcim::Uint32 self = kvtcim::CIM_NOT_FOUND;
    for (kvtcim::Uint32 i = 0; i < ports.size() && self == kvtcim::CIM_NOT_FOUND; ++i)
      if (PropertyHolds(ports[i], "DeviceID", port)) self = i;
    if (self == kvtcim::CIM_NOT_FOUND) {
      m.Trace(__LINE__, "None of the instances matched. Exiting with error.");
      return kStatusInvalidWwnShort;
    }
    CIMInstance result = ports[self];
    const String system = PropertyText(result, "SystemName");
    String serial;
    GetOtherIdentifyingInfo(&result, kVpdSerialNumber, serial);
    // The ports of the same adapter: same system and serial text; one that
    // publishes no serial text is only ever the port itself.
    kvtcim::Uint32 count = 0;
    for (kvtcim::Uint32 i = 0; i < ports.size() && !system.empty(); ++i) {
      if (i == self) {
        ++count;
        continue;
      }
      if (!HasProperty(ports[i], "SystemName") || PropertyText(ports[i], "SystemName") != system) continue;
      String other;
      GetOtherIdentifyingInfo(&ports[i], kVpdSerialNumber, other);
      if (!other.empty() && other == serial) ++count;
    }
    result.addProperty(CIMProperty("NumOfPortInstances", CIMValue(count)));  // one already there throws
    CIMInstance setting;
    const std::string key = kNetworkBootPrefix + Text(port);
    if (GetCimInstanceByProperty("CIM_SettingData", "InstanceID", key.c_str(), setting, kCimCacheReadStore) ==
        kStatusOk) {
      for (const auto& p : kNetworkBootProperties)
        if (HasProperty(setting, p.setting))
          result.addProperty(CIMProperty(p.port, setting.getProperty(setting.findProperty(p.setting)).getValue()));
    }
    out = result;
    return kStatusOk;
  });
}

uint32_t CimClientApi::GetVNicPortInformation(uint64_t mac, const String& serial, CIMInstance& out) {
  return RunMethod({.place = "CimClientApi::GetVNicPortInformation", .absorbs = true}, [&](CimMethodFrame& m) {
    char address[18];
    std::snprintf(address, sizeof address, "%02X-%02X-%02X-%02X-%02X-%02X", static_cast<unsigned>(mac & 0xFF),
                  static_cast<unsigned>((mac >> 8) & 0xFF), static_cast<unsigned>((mac >> 16) & 0xFF),
                  static_cast<unsigned>((mac >> 24) & 0xFF), static_cast<unsigned>((mac >> 32) & 0xFF),
                  static_cast<unsigned>((mac >> 40) & 0xFF));
    const std::string key = plat::format("KVT:VLANEndpointSettingData DOVA:%s:VNIC:%s:", Text(serial).c_str(), address);
    const uint32_t status = GetCimInstanceByProperty("VIVOVUZ_VLANEndpointSettingData", "InstanceID", key.c_str(),
                                                     out, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "VIVOVUZ_VLANEndpointSettingData Enumeration failed. Exiting with error!..");
      return status;
    }
    return kStatusOk;
  });
}

uint32_t CimClientApi::IsAdapterSRIOVEnabled(const String& port, uint32_t& enabled) {
  enabled = 0;
  const CimMethod method{.place = "CimClientApi::IsAdapterSRIOVEnabled",
                         .entry = nullptr,
                         .exceptionTrace = "Unhandled exception while executing IsAdapterSRIOVEnabled()",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    char serial[64] = {};
    const uint32_t status = GetAdapterSerialNo(port, serial, sizeof serial);
    if (status != kStatusOk) return status;
    m.Tracef(__LINE__, "Enumerating %s", kEthernetPortClass);
    Array<CIMInstance> ports;
    if (EnumerateInstancesDefaultNs(kEthernetPortClass, ports, kCimCacheReadStore) != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error");
      return kStatusError;
    }
    for (const CIMInstance& instance : ports) {
      const String text = FirstIdentifyingInfo(instance, {kSerialAndSubAdapter, kSerialNumber, kVpdSerialNumber});
      if (text.empty() || !Holds(text, String(serial))) continue;
      // Either provider's width (uint16 or uint32).
      if (GetUint16Or32Property(&instance, "SRIOVState") == kSriovOn) {
        enabled = 1;
        break;
      }
    }
    return kStatusOk;
  });
}

uint32_t CimClientApi::GetVFs(const String& port, Array<CIMInstance>& out) {
  const CimMethod method{.place = "CimClientApi::GetVFs",
                         .entry = "Init GetVFs",
                         .exceptionTrace = "Exception in GetVFs",
                         .exceptionExit = "Exiting GetVFs",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    CIMInstance nic;
    uint32_t status = GetCimInstanceByProperty(kEthernetPortClass, "DeviceID", Text(port).c_str(), nic,
                                               kCimCacheReadStore);
    if (status != kStatusOk) return status;  // 412: no such port
    const uint32_t state = GetUint16Or32Property(&nic, "SRIOVState");
    if (state == kSriovUnsupported) return kStatusHardwareOrFirmwareNotSupported;
    m.Trace(__LINE__, "Enumerating VIVOVUZ_NICLogicalDevice");
    status = EnumerateInstancesDefaultNs("VIVOVUZ_NICLogicalDevice", out, kCimCacheReadStore);
    if (status == kStatusCimInvalidClass) return kStatusHardwareOrFirmwareNotSupported;
    if (status != kStatusOk) return status;
    m.Tracef(__LINE__, "Enumeration resulted in %u instances", out.size());
    if (out.size() == 0 && state == kSriovOn) return kStatusCimNoInstance;
    m.Trace(__LINE__, "Exiting GetVFs");
    return kStatusOk;
  });
}

uint32_t CimClientApi::SetSRIOVState(const String& port, uint8_t state) {
  const CimMethod method{
      .place = "CimClientApi::SetSRIOVState", .exceptionTrace = "failed to Set SRIOV state!!!!", .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    CIMInstance nic;
    uint32_t status = GetNicPortInformation(port, nic);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "failed to Get Ethernet Instance!!!!");
      return status;
    }
    CIMInstance service;
    status = FirstInstanceOf("VIVOVUZ_SoftwareInstallationService", service);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "failed to Get Software installation service Instance!!!!");
      return status;  // 426: the provider has no such service
    }
    CimProviderCall call(service.getPath(), "SetSRIOVState");
    call.With("EnableState", CIMValue(kvtcim::Boolean(state != 0))).Target(nic.getPath()).Flags(kCimCacheInvalidate);
    return CallProviderMethod(call, kStatusError);
  });
}

uint32_t CimClientApi::ListDeadNicPorts(Array<CIMInstance>& out) {
  const CimMethod method{.place = "CimClientApi::ListDeadNicPorts",
                         .entry = nullptr,
                         .exceptionTrace = "failed to collect FAT dump!!!!",
                         .absorbs = true};
  return RunMethod(method,
                   [&] { return EnumerateInstancesDefaultNs("VIVOVUZ_DownEthernetPort", out, kCimCacheReadStore); });
}

}  // namespace cim
