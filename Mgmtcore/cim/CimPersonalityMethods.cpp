// A converged adapter's personalities (those on offer, the current and the
// pending one, and the switch to another) and a port's feature list.
#include <string>
#include <vector>

#include "cim/CimClientApi.h"
#include "cim/CimConvergedRecords.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "plat/bytes.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;

namespace {

constexpr const char* kConfigurationService = "VIVOVUZ_AdapterConfigurationService";
constexpr const char* kAvailableMarker = "Available Personalities";

// The personality setting data's texts, cut as the record keeps them.
constexpr size_t kListChars = 255, kNameChars = 31;

std::string Cut(const String& text, size_t chars) { return Text(text).substr(0, chars); }

}  // namespace

uint32_t CimClientApi::GetAdapterPersonalityInfo(void* info, const char* serialKey) {
  return RunMethod({.place = "CimClientApi::GetAdapterPersonalityInfo", .absorbs = true}, [&](CimMethodFrame& m) {
    Array<CIMInstance> data;
    const uint32_t status = EnumerateInstancesDefaultNs("CIM_SettingData", data, kCimCacheReadStore);
    if (status != kStatusOk) return status;
    const String key(serialKey ? serialKey : "");
    bool found = false;
    std::string list, pending, current;
    for (const CIMInstance& instance : data) {
      const String id = GetStringProperty(&instance, "InstanceID");
      if (!Holds(id, key)) continue;
      const String value = GetStringProperty(&instance, "Value");
      // One instance may give several texts; the last one found wins.
      const bool isList = Holds(id, kAvailableMarker), isPending = Holds(id, "Pending Personality"),
                 isCurrent = Holds(id, "Current Personality");
      if (isList) list = Cut(value, kListChars);
      if (isPending) pending = Cut(value, kNameChars);
      if (isCurrent) current = Cut(value, kNameChars);
      found = found || isList || isPending || isCurrent;
    }
    const uint32_t slots = plat::LoadU32(info, personality::kCount);
    uint32_t result = kStatusOk, count = 0;
    for (size_t at = 0; found && at <= list.size();) {
      size_t end = list.find(',', at);
      if (end == std::string::npos) end = list.size();
      const std::string name = list.substr(at, end - at);
      at = end + 1;
      if (name.empty()) continue;
      const uint32_t i = count++;
      if (i >= slots) {
        result = kStatusMoreData;
        continue;
      }
      char* slot = static_cast<char*>(info) + personality::kSlots + i * personality::kSlotBytes;
      CopyCut(name, slot, personality::kSlotBytes);
      if (name == pending) plat::StoreU32(info, personality::kPending, i);
      if (name == current) plat::StoreU32(info, personality::kCurrent, i);
    }
    plat::StoreU32(info, personality::kCount, count);
    if (!found) {
      m.Trace(__LINE__, "Could not find the instance");
      return kStatusCimNoInstance;
    }
    return result;
  });
}

uint32_t CimClientApi::ChangeAdapterPersonality(const char* personality, const char* serialKey) {
  return RunMethod({.place = "CimClientApi::ChangeAdapterPersonality", .absorbs = true}, [&](CimMethodFrame& m) {
    CIMInstance service;
    uint32_t status = FirstInstanceOf(kConfigurationService, service);
    // A service class without an instance ends as a failure would (1).
    if (status == kStatusCimNoInstance) return kStatusError;
    if (status != kStatusOk) return status;
    // Without the adapter's chip or card there is no Target to name.
    CIMInstance asic;
    if (GetDOVAChipOrCardInstance(asic, serialKey) != kStatusOk || asic.isUninitialized()) {
      m.Trace(__LINE__, "Could not find the instance");
      return kStatusCimNoInstance;
    }
    CimProviderCall call(service.getPath(), "SelectPersonality");
    call.With("PersonalityName", kvtcim::CIMValue(String(personality ? personality : "")))
        .Target(asic.getPath())
        .Timeout(CurrentTimeout())
        .Flags(kCimCacheInvalidate);
    CimProviderReply reply;
    status = InvokeProviderMethod(call, reply);
    if (status != kStatusOk) {
      m.Tracef(__LINE__, "Invokemethod failed. Provider returned %s", Text(reply.returnValue.toString()).c_str());
      return status;
    }
    return reply.Status(kStatusError);
  });
}

uint32_t CimClientApi::GetHBAFeatureList(const String& port, Array<kvtcim::Uint8>& features) {
  const CimMethod method{.place = "CimClientApi::GetHBAFeatureList", .entry = nullptr, .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    CIMInstance logical;
    uint32_t status = GetCimInstanceByProperty("CIM_LogicalPort", "DeviceID", Text(port).c_str(), logical,
                                               kCimCacheReadStore);
    if (status == kStatusCimNotFound) return kStatusWwnNotFound;
    if (status != kStatusOk) return status;
    // Every class of the FC provider begins with its prefix.
    String cls = GetStringProperty(&logical, "CreationClassName");
    cls.toLower();
    const char* serviceClass =
        Holds(cls, "redivu_") ? "REDIVU_SoftwareInstallationService" : "VIVOVUZ_SoftwareInstallationService";
    CIMInstance service;
    status = FirstInstanceOf(serviceClass, service);
    if (status == kStatusCimNoInstance) return kStatusError;
    if (m.Failed(status, __LINE__, "Unable to get software installation service")) return status;
    CimProviderCall call(service.getPath(), "GetHBAFeatures");
    call.Target(logical.getPath()).Timeout(LongCallTimeout(CimLongCall::FeatureList)).Flags(0);
    CimProviderReply reply;
    status = InvokeProviderMethod(call, reply);
    if (m.Failed(status, __LINE__, "CIMInvokemethod failed")) return status;
    if (reply.ReturnIsUint32()) {
      kvtcim::Uint32 value = 0;
      reply.returnValue.get(value);
      if (value != 0) return MapProviderReturn(value);
    }
    if (reply.out.size() > 0 && reply.out[0].getValue().isArray()) {
      // An array of another type leaves through the frame (1).
      Array<kvtcim::Uint8> bytes;
      reply.out[0].getValue().get(bytes);
      features = bytes;
    }
    return kStatusOk;
  });
}

}  // namespace cim
