// Link reconfiguration of a converged adapter (the active and configured
// link configurations and those on offer, per adapter serial) and the
// priority settings of an FC port.
#include <algorithm>
#include <cstring>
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

constexpr const char* kLinkData = "VIVOVUZ_LinkReConfigSettingData";
constexpr const char* kPriorityData = "REDIVU_PriorityLevelSettingData";

// The adapter serial ("SerialNumber + Sub-AdapterID") of the port's
// instance in the class: the lookup's status; 1 when it is empty (it would
// pick another adapter's data).
uint32_t LinkSerialOf(CimClientApi& s, const CimMethodFrame& m, const char* portClass, const String& port,
                      String& serial) {
  CIMInstance ethernet;
  const uint32_t status =
      s.GetCimInstanceByProperty(portClass, "DeviceID", Text(port).c_str(), ethernet, kCimCacheReadStore);
  if (status != kStatusOk) {
    m.Trace(__LINE__, "Unable to fetch the Ethernet instance");
    return status;
  }
  GetOtherIdentifyingInfo(&ethernet, kSerialAndSubAdapter, serial);
  if (serial.size() != 0) return kStatusOk;
  m.Trace(__LINE__, "Invalid serial number");
  return kStatusError;
}

// The setting data "Active:<serial>" or "Config:<serial>" of the adapter.
uint32_t LinkDataOf(CimClientApi& s, const CimMethodFrame& m, const char* which, const String& serial,
                    CIMInstance& out) {
  const uint32_t status = GetCimInstanceByField(s, kLinkData, "InstanceId", String(which) + serial, out);
  if (status != kStatusOk) m.Trace(__LINE__, "Unable to fetch the VIVOVUZ_LinkReConfigSettingData instance");
  return status;
}

}  // namespace

uint32_t CimClientApi::GetPortLinkReConfigInfo(const String& port, CimLinkReConfigInfo& info) {
  const CimMethod method{.place = "CimClientApi::GetPortLinkReConfigInfo",
                         .entry = nullptr,
                         .exceptionTrace = "Exceptions in GetPortLinkReConfigInfo",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    String serial;
    uint32_t status = LinkSerialOf(*this, m, "cim_logicalport", port, serial);
    if (status != kStatusOk) return status;
    CIMInstance active, configured;
    status = LinkDataOf(*this, m, "Active:", serial, active);
    if (status == kStatusOk) status = LinkDataOf(*this, m, "Config:", serial, configured);
    if (status != kStatusOk) return status;
    info.activeId = GetUint32Property(&active, "LinkID");
    info.configuredId = GetUint32Property(&configured, "LinkID");
    Array<kvtcim::Uint32> ids;
    Array<String> descriptions;
    (void)GetUint32ArrayProperty(&active, "AvailLinkConfigID", ids);
    (void)GetStringArrayProperty(&active, "AvailLinkConfigDesc", descriptions);
    info.count = std::min<uint32_t>(ids.size(), kCimMaxLinkConfigs);
    for (uint32_t i = 0; i < info.count; ++i) {
      info.configs[i].id = ids[i];
      // A description array shorter than the ids ends the method (1).
      CopyCut(Text(descriptions[i]), info.configs[i].description, sizeof info.configs[i].description);
    }
    return kStatusOk;
  });
}

uint32_t CimClientApi::SetPortLinkReConfigInfo(const String& port, uint32_t linkId, uint32_t factoryDefault) {
  const CimMethod method{.place = "CimClientApi::SetPortLinkReConfigInfo",
                         .entry = nullptr,
                         .exceptionTrace = "Exceptions in SetPortLinkReConfigInfo",
                         .absorbs = true};
  return RunMethod(method, [&](CimMethodFrame& m) {
    String serial;
    uint32_t status = LinkSerialOf(*this, m, "VIVOVUZ_EthernetPort", port, serial);
    if (status != kStatusOk) return status;
    CIMInstance configured;
    status = LinkDataOf(*this, m, "Config:", serial, configured);
    if (status != kStatusOk) return status;
    // The id is the provider's to judge; a setting the data lacks is not
    // written back unchanged as if it had been set.
    const bool restore = (factoryDefault & 0xFF) != 0;
    const char* property = restore ? "FactoryDefault" : "LinkID";
    if (!HasProperty(configured, property)) {
      m.Tracef(__LINE__, "No %s to set", property);
      return kStatusError;
    }
    SetProperty(configured, property,
                restore ? kvtcim::CIMValue(kvtcim::Sint32(1)) : kvtcim::CIMValue(kvtcim::Uint32(linkId)));
    status = CIMModifyInstance(configured, kCimCacheInvalidate);
    if (status != kStatusOk) {
      m.Trace(__LINE__, "Unable to set the VIVOVUZ_LinkReConfigSettingData instance");
      return status;
    }
    return kStatusOk;
  });
}

namespace {

// The priority setting data of a port with one property replaced and
// written back; 1 when the data lacks the property (nothing written).
uint32_t SetPriorityProperty(CimClientApi& s, const CimMethodFrame& m, const String& port, const char* property,
                             const kvtcim::CIMValue& value) {
  CIMInstance data;
  uint32_t status = kStatusOk;
  try {
    status = s.GetCimInstanceByProperty(kPriorityData, "ElementName", Text(port).c_str(), data, kCimCacheReadStore);
  } catch (...) {
    return kStatusError;
  }
  if (status != kStatusOk) return status;
  if (!HasProperty(data, property)) {
    m.Trace(__LINE__, "Unable to find the property");
    return kStatusError;
  }
  SetProperty(data, property, value);
  return s.CIMModifyInstance(data, kCimCacheInvalidate);
}

}  // namespace

uint32_t CimClientApi::SetPriorityLevel(const String& port, const String& level) {
  return RunMethod({.place = "CimClientApi::SetPriorityLevel", .entry = nullptr}, [&](CimMethodFrame& m) {
    return SetPriorityProperty(*this, m, port, "PriorityLevel", kvtcim::CIMValue(level));
  });
}

uint32_t CimClientApi::SetTidemarkPriority(const String& port, uint32_t value) {
  return RunMethod({.place = "CimClientApi::SetTidemarkPriority", .entry = nullptr}, [&](CimMethodFrame& m) {
    return SetPriorityProperty(*this, m, port, "PriorityValue", kvtcim::CIMValue(kvtcim::Uint32(value)));
  });
}

}  // namespace cim
