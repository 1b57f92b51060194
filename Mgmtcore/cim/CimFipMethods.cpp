// The FIP settings of an FCoE port (FC-MAP, VLAN, the FCF to connect to)
// and the FCFs it discovered.
#include <cstdio>
#include <string>

#include "cim/CimClientApi.h"
#include "cim/CimConvergedRecords.h"
#include "cim/CimMethodFrame.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"
#include "plat/bytes.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

constexpr const char* kFipData = "VIVOVUZ_FIPData";
constexpr const char* kFcfData = "VIVOVUZ_FIPFCFData";

// The first instance whose InstanceID holds the port text (case counts),
// appended to 'out' (all of them when 'all').
void MatchingInstances(const CimMethodFrame& m, const Array<CIMInstance>& instances, const String& port, bool all,
                       Array<CIMInstance>& out) {
  for (const CIMInstance& instance : instances) {
    if (!HasProperty(instance, "InstanceID")) continue;
    const String id = PropertyText(instance, "InstanceID");
    if (CimDebugOn()) m.Tracef(__LINE__, "Comparing %s and %s", Text(id).c_str(), Text(port).c_str());
    if (!Holds(id, port)) continue;
    m.Trace(__LINE__, "Found the matching instance.");
    out.append(instance.clone());
    if (!all) return;
  }
}

// The port's FIP data: the enumeration's status, 426 when none matches.
uint32_t FipDataOf(CimClientApi& s, const CimMethodFrame& m, const String& port, CIMInstance& out) {
  Array<CIMInstance> instances;
  const uint32_t status = s.EnumerateInstancesDefaultNs(kFipData, instances, kCimCacheReadStore);
  if (m.Failed(status, __LINE__, "Enumerate VIVOVUZ_FIPData failed. Disconnecting")) return status;
  Array<CIMInstance> found;
  MatchingInstances(m, instances, port, false, found);
  if (found.size() == 0) return kStatusCimNoInstance;
  out = found[0];
  return kStatusOk;
}

std::string WwnText(const uint8_t* b) {
  char text[24];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5],
                b[6], b[7]);
  return text;
}

CIMValue OneText(const std::string& text) {
  Array<String> one;
  one.append(String(text));
  return CIMValue(one);
}

// The changed FIP data written back: its status, 1 when the write raised.
uint32_t WriteFipData(CimClientApi& s, const CimMethodFrame& m, const CIMInstance& data, const char* before) {
  m.Trace(__LINE__, before);
  TraceCimInstance(m.Place(), __LINE__, data);
  uint32_t status = kStatusOk;
  try {
    status = s.CIMModifyInstance(data, kCimCacheInvalidate);
  } catch (...) {
    m.Trace(__LINE__, "Exception while calling modifyInstance");
    return kStatusError;
  }
  if (status != kStatusOk) m.Trace(__LINE__, " Modify instance failed");
  return status;
}

}  // namespace

uint32_t CimClientApi::GetFipFCFParams(const String& port, CIMInstance& out) {
  return RunMethod({.place = "CimClientApi::GetFipFCFParams"}, [&](CimMethodFrame& m) {
    CIMInstance data;
    const uint32_t status = FipDataOf(*this, m, port, data);
    if (status != kStatusOk) return status;
    struct Name {
      const char* property;
      const char* traced;  // with the text and its plain form
    };
    for (const Name& n : {Name{"PrimaryFabricName", "Fabric Name: Removing delimiters of %s to get %s"},
                          Name{"PrimarySwitchName", "Switch Name: Removing delimiters of %s to get %s"}}) {
      const char* name = n.property;
      if (!HasProperty(data, name)) continue;
      // The plain form of the name, whole (the comparison form is never
      // longer than the text).
      const String text = PropertyText(data, name);
      std::string plain(text.size() + 1, '\0');
      NormalizeCimString(text, plain.data(), plain.size());
      plain.resize(std::char_traits<char>::length(plain.c_str()));
      m.Tracef(__LINE__, n.traced, Text(text).c_str(), plain.c_str());
      SetProperty(data, name, CIMValue(String(plain)));
    }
    TraceCimInstance(m.Place(), __LINE__, data);
    out = data;
    return kStatusOk;
  });
}

uint32_t CimClientApi::SetFipParams(const String& port, const void* fipParams) {
  return RunMethod({.place = "CimClientApi::SetFipParams"}, [&](CimMethodFrame& m) {
    CIMInstance data;
    const uint32_t status = FipDataOf(*this, m, port, data);
    if (status != kStatusOk) return status;
    const auto* record = static_cast<const uint8_t*>(fipParams);
    const uint8_t* map = record + fip::kFcMap;
    const uint16_t vlan = plat::LoadU16(record, fip::kVlanId);
    m.Tracef(__LINE__, "Setting the values FCMap=%u %u %u, VLanID=%u, VLANValid=%u", map[0], map[1], map[2], vlan,
             record[fip::kVlanValid]);
    if (HasProperty(data, "FCMap")) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%02X%02X%02X", map[0], map[1], map[2]);
      SetProperty(data, "FCMap", CIMValue(String(text)));
    }
    if (HasProperty(data, "CinVlanID")) SetProperty(data, "CinVlanID", CIMValue(kvtcim::Uint32(vlan)));
    return WriteFipData(*this, m, data, "About to call modify instance with the following parameters.");
  });
}

uint32_t CimClientApi::SetFCFConnectList(const String& port, const void* connectList) {
  return RunMethod({.place = "CimClientApi::SetFCFConnectList"}, [&](CimMethodFrame& m) {
    CIMInstance data;
    const uint32_t status = FipDataOf(*this, m, port, data);
    if (status != kStatusOk) return status;
    const auto* list = static_cast<const uint8_t*>(connectList);
    const std::string fabric = WwnText(list + fip::kFabricName), fcfSwitch = WwnText(list + fip::kSwitchName);
    const uint16_t vlan = plat::LoadU16(list, fip::kConnectVlanId);
    const uint8_t* f = list + fip::kFabricName;
    const uint8_t* w = list + fip::kSwitchName;
    m.Tracef(__LINE__,
             "Setting the values FabricName=%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X, "
             "SwitchName=%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X, VLanId=%d",
             f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], vlan);
    if (HasProperty(data, "PrimaryFabricName")) SetProperty(data, "PrimaryFabricName", OneText(fabric));
    if (HasProperty(data, "PrimarySwitchName")) SetProperty(data, "PrimarySwitchName", OneText(fcfSwitch));
    if (HasProperty(data, "VlanID")) {
      const bool valid = (plat::LoadU32(list, fip::kConnectFlags) & fip::kVlanValidFlag) != 0;
      SetProperty(data, "VlanID", OneText(valid ? std::to_string(vlan) : "any"));
    }
    return WriteFipData(*this, m, data, "About to call modify instance with the following values");
  });
}

uint32_t CimClientApi::GetFCFList(const String& port, Array<CIMInstance>& out) {
  return RunMethod({.place = "CimClientApi::GetFCFList"}, [&](CimMethodFrame& m) {
    CIMInstance fcoe;
    // A port that cannot be found reads as FCFStatus 0xFFFFFFFF below.
    (void)GetCimInstanceByProperty("VIVOVUZ_FCPort", "DeviceID", Text(port).c_str(), fcoe, kCimCacheReadStore);
    const uint32_t fcfStatus = GetUint32Property(&fcoe, "FCFStatus");
    m.Trace(__LINE__, "Enumerating VIVOVUZ_FIPFCFData");
    Array<CIMInstance> instances;
    const uint32_t status = EnumerateInstancesDefaultNs(kFcfData, instances, kCimCacheReadStore);
    if (m.Failed(status, __LINE__, "Enumerate VIVOVUZ_FIPFCFData failed. Disconnecting")) return status;
    if (fcfStatus != 0) return fcfStatus;
    MatchingInstances(m, instances, port, true, out);
    return kStatusOk;
  });
}

}  // namespace cim
