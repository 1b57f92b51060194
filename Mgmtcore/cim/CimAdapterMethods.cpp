// Whether a host's CIM server takes a connection, resetting a port's
// adapter, and the FC port instance with the adapter's added facts.
#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimTrace.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMProperty;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

// The reset by port type: a port that cannot be classified is reset as a
// Fibre Channel port.
constexpr CimByPortType kResetService{"REDIVU_SoftwareInstallationService", "VIVOVUZ_SoftwareInstallationService",
                                      "VIVOVUZ_SoftwareInstallationService"};
constexpr CimByPortType kResetMethod{"Resethba", "Reset", "Reset"};
// The provider is given a thousand times the client's time-out (20,000 s
// after an enumeration), capped by CimResetTimeout.
constexpr uint64_t kResetTimeoutFactor = 1000;

}  // namespace

uint32_t CimClientApi::DiscoveryCheck() {
  static constexpr const char* kPlace = "CimClientApi::DiscoveryCheck";
  CimDebugTrace(kPlace, __LINE__, "Init");
  if (!client_) return kStatusError;
  try {
    // Connect answers a connected client with 0 and leaves it connected.
    const bool connected = client_->isConnected();
    const uint32_t status = Connect(kCimDiscoveryTimeoutMs);
    if (status == kStatusOk && !connected) Disconnect();
    CimDebugTracef(kPlace, __LINE__, "Exit with status %u", status);
    return status;
  } catch (...) {
    CimDebugTrace(kPlace, __LINE__, "Exception");
    TraceCimException(kvtcim::CIMException(kvtcim::CIM_ERR_FAILED), TraceContext(), kPlace);
    return kStatusCimConnectionFailed;
  }
}

uint32_t CimClientApi::ResetHBA(const String& port) {
  return RunMethod({.place = "CimClientApi::ResetHBA", .exceptionTrace = nullptr}, [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    uint32_t status = GetPortType(port, type);
    if (status != kStatusOk) m.Tracef(__LINE__, "GetPortType returned %u", status);
    CIMInstance service;
    status = FirstInstanceOf(kResetService.For(type), service);
    if (status != kStatusOk) return status;  // 426: no service to reset with
    Array<CIMInstance> ports;
    status = EnumerateInstancesDefaultNs("CIM_FCPort", ports, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    const CIMInstance* target = FirstHolding(ports, "DeviceID", port);
    if (target == nullptr) return kStatusHostNotFound;
    const uint64_t computed = kResetTimeoutFactor * (client_ ? client_->getTimeout() : kCimConnectTimeoutMs);
    CimProviderCall call(service.getPath(), kResetMethod.For(type));
    call.Target(target->getPath()).Timeout(CapMethodTimeout(CimLongCall::Reset, computed)).Flags(kCimCacheInvalidate);
    return CallProviderMethod(call);
  });
}

uint32_t CimClientApi::GetAdditionalAdapterInformation(const String& port, CIMInstance& out) {
  return RunMethod(
      {.place = "CimClientApi::GetAdditionalAdapterInformation", .entry = nullptr, .exceptionTrace = nullptr},
      [&](CimMethodFrame& m) {
        Array<CIMInstance> ports;
        const uint32_t status = EnumerateInstancesDefaultNs("REDIVU_FCPort", ports, kCimCacheReadStore);
        if (status != kStatusOk) {
          m.Trace(__LINE__, "EnumerateInstances returned error.");
          return status;
        }
        const CIMInstance* match = FirstHolding(ports, "DeviceID", port);
        if (match == nullptr) return kStatusHostNotFound;
        // A state that cannot be read leaves 0 (no port) or 0xFFFFFFFF (no
        // answer): the method goes on either way.
        uint32_t state = 0;
        try {
          GetBootBiosState(port, state);
        } catch (const kvtcim::CIMException&) {
        }
        CIMInstance result = *match;
        result.addProperty(CIMProperty("NumOfPortInstances", CIMValue(kvtcim::Uint32(1))));
        result.addProperty(CIMProperty("nBootBIOSStatus", CIMValue(kvtcim::Uint32(state))));
        out = result;
        return kStatusOk;
      });
}

}  // namespace cim
