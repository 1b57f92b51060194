// The CEE parameters of the older FCoE chip of an FC port: the chip's CEE
// firmware identity and driver parameters, and one parameter set through
// the driver parameter service.
#include <cstdio>

#include "cim/CimClientApi.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;

namespace {

// The parameter a kind names ("UifPortType" for any other kind).
const char* CeeParameterName(uint32_t kind) {
  switch (kind) {
    case 1: return "PauseType";
    case 2: return "PfcPriority";
    case 3: return "FcoePriority";
    default: return "UifPortType";
  }
}

}  // namespace

uint32_t CimClientApi::GetOstrelParams(String port, Array<CIMInstance>& result) {
  return RunMethod({.place = "CimClientApi::GetOstrelParams"}, [&](CimMethodFrame& m) {
    Array<CIMInstance> params, identities;
    uint32_t status = EnumerateInstancesDefaultNs("REDIVU_CEEDriverParameter", params, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    status = EnumerateInstancesDefaultNs("REDIVU_SoftwareIdentity", identities, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    for (const CIMInstance& identity : identities) {
      if (!HasProperty(identity, "InstanceID")) continue;
      const String id = PropertyText(identity, "InstanceID");
      if (Holds(id, String("CEE Firmware")) && Holds(id, port)) result.append(identity);
    }
    // The port's parameters first, in enumeration order.
    kvtcim::Uint32 taken = 0;
    for (const CIMInstance& p : params)
      if (PropertyHolds(p, "InstanceID", port)) result.insert(taken++, p.clone());
    if (params.size() == 0) return kStatusCimNotFound;
    if (taken == 0) return kStatusInvalidWwnShort;
    m.Trace(__LINE__, "Exit");
    return kStatusOk;
  });
}

uint32_t CimClientApi::SetOstrelParam(String port, uint32_t kind, int32_t value) {
  return RunMethod({.place = "CimClientApi::SetOstrelParam", .entry = nullptr, .timeoutGives303 = true}, [&] {
    Array<CIMInstance> services;
    uint32_t status = EnumerateInstancesDefaultNs("REDIVU_FCHBADriverParamService", services, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    if (services.size() == 0) throw kvtcim::CIMException(kvtcim::CIM_ERR_NOT_FOUND, "no parameter service");
    Array<kvtcim::CIMObjectPath> ports;
    status = EnumerateInstanceNames(NameSpace(), "REDIVU_FCPort", ports);
    if (status != kStatusOk) return status;
    const kvtcim::CIMObjectPath* target = nullptr;
    for (const kvtcim::CIMObjectPath& path : ports) {
      for (const kvtcim::CIMKeyBinding& key : path.getKeyBindings())
        if (key.getName().getString() == String("DeviceID") && key.getValue() == port) target = &path;
      if (target) break;
    }
    if (target == nullptr) return kStatusHostNotFound;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    CimProviderCall call(services[0].getPath(), "CEESetDriverParameter");
    call.Target(*target)
        .With("strParam", kvtcim::CIMValue(String(CeeParameterName(kind))))
        .With("strValue", kvtcim::CIMValue(String(text)))
        .Flags(kCimCacheInvalidate);
    return CallProviderMethod(call);
  });
}

}  // namespace cim
