// WWN management of an FC or FCoE port: read the WWNs of one kind, the
// capability word, change and restore, each one call of the port type's
// WWN service with the port's CIM_FCPort as its target.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMParamValue;
using kvtcim::String;

namespace {

// Provider status words of a WWN operation.
inline constexpr uint16_t kWwnOpNotReported = 0xFFFF;
inline constexpr uint16_t kWwnOpNoSuchWwns = 9;

// What differs between the four methods.
struct WwnMethod {
  const char* place;
  const char* method;
  // The status when the provider's return value is no uint32.
  uint32_t notUint32;
  uint32_t flags;
};

bool IsUint16(const kvtcim::CIMValue& v) {
  return !v.isNull() && !v.isArray() && v.getType() == kvtcim::CIMTYPE_UINT16;
}

// The shared flow: classify the port, take the service and the port's
// CIM_FCPort, invoke, map the return value, hand every out-parameter to
// 'read' in order (also after a provider failure).
uint32_t CallWwnService(CimClientApi& s, const WwnMethod& w, const String& port,
                        const std::function<void(CimProviderCall&)>& params, const std::function<uint32_t()>& timeout,
                        const std::function<void(const CIMParamValue&, uint32_t&)>& read) {
  return s.RunMethod({.place = w.place, .entry = nullptr, .exceptionTrace = nullptr}, [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    uint32_t status = s.GetPortType(port, type);
    if (status != kStatusOk) return status;
    static constexpr CimByPortType kServices{"REDIVU_FCHBAWWNService", "VIVOVUZ_FCWWNService", nullptr};
    if (type != kCimPortTypeFc && type != kCimPortTypeFcoe) return kStatusHardwareOrFirmwareNotSupported;
    m.Trace(__LINE__, "Init");
    Array<CIMInstance> services;
    status = s.EnumerateInstancesDefaultNs(kServices.For(type), services, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    if (services.size() == 0) throw kvtcim::CIMException(kvtcim::CIM_ERR_NOT_FOUND, "no WWN service");
    Array<CIMInstance> ports;
    status = s.EnumerateInstancesDefaultNs("CIM_FCPort", ports, kCimCacheReadStore);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "EnumerateInstances returned error.");
      return status;
    }
    const CIMInstance* target = FirstHolding(ports, "DeviceID", port);
    if (target == nullptr) return kStatusHostNotFound;
    CimProviderCall call(services[0].getPath(), w.method);
    call.Target(target->getPath());
    params(call);
    call.Timeout(timeout()).Flags(w.flags);
    m.Tracef(__LINE__, "Invoking %s (%u ms)", w.method, call.timeoutMs);
    CimProviderReply reply;
    status = s.InvokeProviderMethod(call, reply);
    if (status != kStatusOk) return status;
    status = reply.Status(w.notUint32);
    for (const CIMParamValue& p : reply.out) read(p, status);
    m.Trace(__LINE__, "Exit");
    return status;
  });
}

// The uint16 operation status of a change or restore, unless not reported.
void ChangeStatus(const CIMParamValue& p, uint32_t& opStatus) {
  if (p.getParameterName() != String("WWNOperationStatus") || !IsUint16(p.getValue())) return;
  kvtcim::Uint16 value = 0;
  p.getValue().get(value);
  if (value != kWwnOpNotReported) opStatus = value;
}

// A WWN as the provider takes it: 16 lower-case digits, byte 0 first.
String WwnParam(const uint8_t* wwn) {
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", wwn[i]);
  return String(text);
}

// Puts the session's time-out back when a long call is over, whatever its
// end: the one in force when the call's wait was computed (never a wait
// divided back).
class TimeoutRestore {
 public:
  TimeoutRestore() = default;
  ~TimeoutRestore() {
    if (client_) client_->setTimeout(before_);
  }
  TimeoutRestore(const TimeoutRestore&) = delete;
  TimeoutRestore& operator=(const TimeoutRestore&) = delete;
  void Keep(kvtcim::CIMClient* client) {
    client_ = client;
    if (client_) before_ = client_->getTimeout();
  }

 private:
  kvtcim::CIMClient* client_ = nullptr;
  uint32_t before_ = 0;
};

}  // namespace

uint32_t CimClientApi::ReadWWN(const String& port, uint32_t kind, HBA_WWN& wwpn, HBA_WWN& wwnn, uint32_t& opStatus) {
  const WwnMethod w{"CimClientApi::ReadWWN", "ReadWWN", kStatusOk, 0};
  return CallWwnService(
      *this, w, port,
      [&](CimProviderCall& call) { call.With("Type", kvtcim::CIMValue(static_cast<kvtcim::Uint16>(kind))); },
      [] { return kCimProviderCallTimeoutMs; },
      [&](const CIMParamValue& p, uint32_t& status) {
        const String name = p.getParameterName();
        if (name == String("WWPN") || name == String("WWNN")) {
          char digits[64];
          RemoveColons(Text(p.getValue().toString()).c_str(), digits, sizeof digits);
          WwnTextToBytes(String(digits), (name == String("WWPN") ? wwpn : wwnn).wwn);
        } else if (name == String("WWNOperationStatus") && IsUint16(p.getValue())) {
          kvtcim::Uint16 value = 0;
          p.getValue().get(value);
          // "No such WWNs" is an answer, not a failure.
          if (value == kWwnOpNoSuchWwns) status = kStatusOk;
          if (value != kWwnOpNotReported) opStatus = value;
        }
      });
}

uint32_t CimClientApi::GetWWNCapability(const String& port, uint32_t& capability) {
  const WwnMethod w{"CimClientApi::GetWWNCapability", "GetWWNCapability", kStatusOk, 0};
  return CallWwnService(
      *this, w, port, [](CimProviderCall&) {}, [] { return kCimProviderCallTimeoutMs; },
      [&](const CIMParamValue& p, uint32_t&) {
        if (p.getParameterName() != String("WWNCapability")) return;
        const std::string text = Text(p.getValue().toString());
        uint32_t value = 0;
        for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
          value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        capability = value;
      });
}

uint32_t CimClientApi::ChangeWWN(const String& port, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t kind,
                                 uint32_t& opStatus) {
  const WwnMethod w{"CimClientApi::ChangeWWN", "ChangeWWN", kStatusError, kCimCacheInvalidate};
  TimeoutRestore restore;
  return CallWwnService(
      *this, w, port,
      [&](CimProviderCall& call) {
        call.With("Type", kvtcim::CIMValue(static_cast<kvtcim::Uint16>(kind)))
            .With("NewWWPN", kvtcim::CIMValue(WwnParam(newWwpn.wwn)))
            .With("NewWWNN", kvtcim::CIMValue(WwnParam(newWwnn.wwn)));
      },
      [&] {
        restore.Keep(Client());
        return LongCallTimeout(CimLongCall::Wwn);
      },
      [&](const CIMParamValue& p, uint32_t&) { ChangeStatus(p, opStatus); });
}

uint32_t CimClientApi::RestoreWWN(const String& port, uint32_t kind, uint32_t& opStatus) {
  const WwnMethod w{"CimClientApi::RestoreWWN", "RestoreWWN", kStatusOk, kCimCacheInvalidate};
  TimeoutRestore restore;
  return CallWwnService(
      *this, w, port,
      [&](CimProviderCall& call) { call.With("Type", kvtcim::CIMValue(static_cast<kvtcim::Uint16>(kind))); },
      [&] {
        restore.Keep(Client());
        return LongCallTimeout(CimLongCall::Wwn);
      },
      [&](const CIMParamValue& p, uint32_t&) { ChangeStatus(p, opStatus); });
}

}  // namespace cim
