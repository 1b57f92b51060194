// Optimized-access (OAS) LUNs of a port and target: the driver-parameter
// instances that describe them, one LUN switched on (created) or off
// (deleted), or every LUN of an initiator and target switched off by the
// driver-parameter service.
#include <string>

#include "cim/CimClientApi.h"
#include "cim/CimFieldLookup.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;

namespace {

constexpr const char* kOasMark = "KVT:Brtway:";
constexpr const char* kConvergedParams = "VIVOVUZ_DriverParameterSettingData";

// The initiator and target of an OAS id "KVT:Brtway:<kind>:<initiator>:<target>:...":
// the target is as long as the initiator. False for an id of another form.
bool PairOf(const std::string& id, std::string& initiator, std::string& target) {
  const size_t mark = id.find(kOasMark);
  if (mark == std::string::npos) return false;
  const size_t kindEnd = id.find(':', mark + std::char_traits<char>::length(kOasMark));
  if (kindEnd == std::string::npos) return false;
  const size_t initiatorEnd = id.find(':', kindEnd + 1);
  if (initiatorEnd == std::string::npos) return false;
  initiator = id.substr(kindEnd + 1, initiatorEnd - kindEnd - 1);
  target = id.substr(initiatorEnd + 1, initiator.size());
  return !initiator.empty() && target.size() == initiator.size();
}

}  // namespace

uint32_t CimClientApi::GetOASLunList(const String& port, const String& vport, const String& target,
                                     Array<CIMInstance>& out) {
  const CimMethod method{.place = "CimClientApi::GetOASLunList",
                         .entry = nullptr,
                         .exceptionTrace = "Error reading Brightway Lun List",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    uint32_t type = kCimPortTypeFc;
    if (GetPortType(port, type) == kStatusOk && type != kCimPortTypeFc && type != kCimPortTypeFcoe) {
      m.Trace(__LINE__, "not FC/FCoE port");
      return kStatusHardwareOrFirmwareNotSupported;
    }
    const char* cls = type == kCimPortTypeFcoe ? kConvergedParams : "REDIVU_DriverParams";
    Array<CIMInstance> params;
    const uint32_t status = EnumerateInstancesDefaultNs(cls, params, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    if (params.size() == 0) return kStatusError;
    bool offered = false;
    for (const CIMInstance& p : params) {
      const String id = GetStringProperty(&p, "InstanceID");
      if (Holds(id, String(kOasMark)) && (Holds(id, port) || Holds(id, vport)) && Holds(id, target)) out.append(p);
      offered = offered || Holds(id, String("EnableBway"));
    }
    return offered ? kStatusOk : kStatusNotSupported;
  });
}

uint32_t CimClientApi::SetOASLunState(const String& id, int32_t lun, uint32_t state, const String& className) {
  const CimMethod method{.place = "CimClientApi::SetOASLunState",
                         .entry = nullptr,
                         .exceptionTrace = "Error while setting Brightway Lun State",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    const std::string idText = Text(id);
    if (lun == -1) {
      // All LUNs of the pair can only be switched off.
      if (state != 0) return kStatusInvalidArgument;
      m.Trace(__LINE__, idText.c_str());
      std::string initiator, target;
      if (!PairOf(idText, initiator, target)) return kStatusInvalidArgument;
      const char* serviceClass = Text(className) == kConvergedParams ? "VIVOVUZ_DriverParameterService"
                                                                       : "REDIVU_FCHBADriverParamService";
      CIMInstance service;
      uint32_t status = GetCimInstanceByProperty(serviceClass, "Name", serviceClass, service, kCimCacheReadStore);
      if (status != kStatusOk) return status;
      const kvtcim::Uint8 option = idText.find("Config") != std::string::npos ? 1 : 0;
      CimProviderCall call(service.getPath(), "DisableAllBrtwayLuns");
      call.With("InitiatorWWPN", kvtcim::CIMValue(String(initiator)))
          .With("TargetWWPN", kvtcim::CIMValue(String(target)))
          .With("Option", kvtcim::CIMValue(option))
          .Timeout(30 * (HasClient() ? Client()->getTimeout() : kCimConnectTimeoutMs))
          .Flags(kCimCacheInvalidate);
      CimProviderReply reply;
      status = InvokeProviderMethod(call, reply);
      if (m.Failed(status, __LINE__, "Invokemethod failed")) return status;
      return reply.Status(kStatusError);
    }
    if (state != 0) {
      CIMInstance created((kvtcim::CIMName(className)));
      created.addProperty(kvtcim::CIMProperty("InstanceID", kvtcim::CIMValue(id)));
      return CIMCreateInstance(created, kCimCacheInvalidate);
    }
    m.Trace(__LINE__, idText.c_str());
    // LUN 1's id is inside LUN 10's: the id must be a whole field.
    CIMInstance found;
    const uint32_t status = GetCimInstanceByField(*this, Text(className).c_str(), "InstanceID", id, found);
    if (m.Failed(status, __LINE__, "Unable to find the Brightway instance for deleting")) return status;
    return CIMDeleteInstance(found, kCimCacheInvalidate);
  });
}

}  // namespace cim
