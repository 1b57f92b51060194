// Driver parameters of a port on a CIM host: read in either provider's
// shape into the driver-parameter table, and set one by its assignment text.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cim/CimMatch.h"
#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;
using W = CimWrapperId;

namespace {

constexpr const char* kVisited = "IsVisited";

// The entry fields a value of the converged provider's setting goes to, by
// the kind its InstanceID names (first match wins).
enum class ValueKind { Maximum, Minimum, Default, Current, None };
ValueKind KindOf(const std::string& id) {
  if (Contains(id, "Maximum")) return ValueKind::Maximum;
  if (Contains(id, "Minimum")) return ValueKind::Minimum;
  if (Contains(id, "Default")) return ValueKind::Default;
  if (Contains(id, "Current")) return ValueKind::Current;
  return ValueKind::None;
}

// The Fibre Channel provider's instance: every value a property of its own.
void FcEntry(const CIMInstance& p, bool global, RM_DriverParamEntry& e) {
  const CimField name = FieldOf(p, "paramname");
  if (name.usable()) PutText(e.Name, name.text);
  ReadTyped(p, "current", e.CurrentValue);
  ReadTyped(p, "lowRange", e.LowLimit);
  ReadTyped(p, "highRange", e.HighLimit);
  ReadTyped(p, global ? "glbl" : "def", e.DefaultValue);
  ReadTyped(p, "exportFlag", e.Flags);
  ReadTyped(p, "dynamic", e.Activation);
  const CimField help = FieldOf(p, "help");
  if (help.usable()) PutText(e.HelpText, help.text);
}

}  // namespace

void BuildDriverParamEntries(Array<CIMInstance>& params, const RM_DriverParamEntry* caller, uint32_t room,
                             std::vector<RM_DriverParamEntry>& entries) {
  for (kvtcim::Uint32 at = 0; at < params.size(); ++at) {
    const CIMInstance& first = params[at];
    if (HasProperty(first, kVisited) || !HasProperty(first, "ParameterName")) continue;
    entries.push_back(entries.size() < room ? caller[entries.size()] : RM_DriverParamEntry{});
    RM_DriverParamEntry& e = entries.back();
    const CimField name = FieldOf(first, "ParameterName");
    if (name.usable()) PutText(e.Name, name.text);
    const std::string entryName(e.Name, strnlen(e.Name, sizeof e.Name));
    for (kvtcim::Uint32 i = at; i < params.size(); ++i) {
      CIMInstance& p = params[i];
      const std::string id = Text(PropertyText(p, "InstanceID"));
      // The name must be a whole field: Lim is not Limit.
      if (!HasWholeField(std::string_view(id), std::string_view(entryName)) || !HasProperty(p, "Value")) continue;
      const bool current = Contains(Text(PropertyText(p, "ElementName")), "Current");
      e.Flags = 1;
      const uint32_t value = static_cast<uint32_t>(std::strtoul(Text(PropertyText(p, "Value")).c_str(), nullptr, 10));
      const ValueKind kind = KindOf(id);
      if (kind == ValueKind::None) continue;
      if (kind == ValueKind::Maximum) e.HighLimit = value;
      if (kind == ValueKind::Minimum) e.LowLimit = value;
      if (kind == ValueKind::Default) e.DefaultValue = value;
      if (kind == ValueKind::Current || current) e.CurrentValue = value;
      if (kind == ValueKind::Current && HasProperty(p, "ChangeableType"))
        e.Activation = GetUint16Property(&p, "ChangeableType");
      // The array holds the wrapper's own copies of the instances.
      if (!HasProperty(p, kVisited)) p.addProperty(kvtcim::CIMProperty(kVisited, kvtcim::CIMValue(kvtcim::Boolean(true))));
    }
  }
}

uint32_t CimGetDriverParams(CIMCredentials entry, HBA_WWN wwn, uint32_t global, RM_DriverParamEntry* entries,
                            uint32_t* count) {
  Array<CIMInstance> params;
  uint32_t found = 0;
  CimClientApi* session = nullptr;
  return RunCimWrapper(
      W::CimGetDriverParams, entry, wwn.wwn,
      {.attempt = [&](CimClientApi& s, const String& port) {
         session = &s;
         return s.GetDriverParameters(port, static_cast<uint8_t>(global), found, params);
       },
       .convert = [&]() -> uint32_t {
         uint32_t status = kStatusError;
         uint32_t kind = 0xFFFFFFFFu;
         CimProviderVersion version{};
         try {
           char text[kCimPortTextBytes] = {};
           WwnToHexString(wwn.wwn, text, sizeof text);
           session->GetPortType(String(text), kind);
           status = CimGetProviderVersion(entry, &version);
         } catch (...) {
           return kStatusError;
         }
         // Entries are built apart and copied only when all fit the
         // caller's room.
         std::vector<RM_DriverParamEntry> built;
         if (status == kStatusOk && version.isDovaProvider == 1 &&
             (kind == kCimPortTypeFcoe || kind == kCimPortTypeNic)) {
           BuildDriverParamEntries(params, entries, *count, built);
         } else {
           if (status != kStatusOk) return status;
           for (kvtcim::Uint32 i = 0; i < params.size(); ++i) {
             built.push_back(i < *count ? entries[i] : RM_DriverParamEntry{});
             FcEntry(params[i], global != 0, built.back());
           }
         }
         if (built.size() > *count) {
           *count = static_cast<uint32_t>(built.size());
           return kStatusMoreData;
         }
         std::memcpy(entries, built.data(), built.size() * sizeof(RM_DriverParamEntry));
         *count = static_cast<uint32_t>(built.size());
         return kStatusOk;
       }});
}

uint32_t CimSetDriverParam(CIMCredentials entry, HBA_WWN wwn, const char* assignment, uint32_t scope) {
  return RunCimWrapper(W::CimSetDriverParam, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         if (assignment != nullptr && std::strstr(assignment, "BwayPriority") != nullptr &&
                             CimSetBwayPriority(entry, wwn, assignment) == kStatusOk)
                           return kStatusOk;
                         return s.SetDriverParameters(port, assignment, scope);
                       }});
}

}  // namespace cim
