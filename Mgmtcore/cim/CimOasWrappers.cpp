// Optimized-access (OAS) LUNs of a port on a CIM host: the lists (the
// target's LUNs, physical or through a virtual port, marked by the OAS
// setting instances of the chosen store) and the two setters, which create
// or delete one setting instance (or switch a pair's LUNs off).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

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

constexpr const char* kOasMark = "KVT:Brtway:";
constexpr const char* kFcParams = "REDIVU_DriverParams";
constexpr const char* kConvergedParams = "VIVOVUZ_DriverParameterSettingData";
// The target's LUN list the wrappers read through: room for 255 LUNs.
constexpr uint32_t kOasLunRoom = 255;

// The target's LUN list of kOasLunRoom entries, its count the room; null
// when it cannot be had.
std::unique_ptr<uint8_t[]> NewLunList() {
  const size_t bytes = offsetof(RM_LunList, entry) + size_t{kOasLunRoom} * sizeof(RM_LunEntry);
  std::unique_ptr<uint8_t[]> list(new (std::nothrow) uint8_t[bytes]());
  if (list) reinterpret_cast<RM_LunList*>(list.get())->count = kOasLunRoom;
  return list;
}
RM_LunList* LunListOf(const std::unique_ptr<uint8_t[]>& bytes) { return reinterpret_cast<RM_LunList*>(bytes.get()); }

// What an OAS setting's id names after "KVT:Brtway:<store>:<initiator>:<target>:".
struct OasField {
  int32_t lun = 0;
  int32_t priority = 0;
};
bool OasFieldOf(const std::string& id, bool withPriority, OasField& out) {
  const size_t mark = id.find(kOasMark);
  if (mark == std::string::npos) return false;
  size_t at = mark + std::char_traits<char>::length(kOasMark);
  for (int i = 0; i < 3; ++i) {
    const size_t colon = id.find(':', at);
    if (colon == std::string::npos) return false;
    at = colon + 1;
  }
  const std::string rest = id.substr(at);
  out.lun = static_cast<int32_t>(std::strtol(rest.c_str(), nullptr, 10));
  if (!withPriority) return true;
  // A set-state id has no priority: the LUN uses the port's BwayPriority.
  const size_t colon = rest.find(':');
  out.priority = colon == std::string::npos ? 0 : static_cast<int32_t>(std::strtol(rest.c_str() + colon + 1, nullptr, 10));
  return true;
}

// The entries of both list versions, as the fill and mark steps see them.
template <class Entry>
void MarkOasLuns(Entry* entries, uint32_t count, const Array<CIMInstance>& settings, int32_t option,
                 bool withPriority) {
  const char* store = option == 0 ? "Driver" : option == 1 ? "Config" : nullptr;
  if (store == nullptr) return;
  for (const CIMInstance& setting : settings) {
    const std::string id = Text(GetStringProperty(&setting, "InstanceID"));
    OasField field;
    if (!Contains(id, store) || !OasFieldOf(id, withPriority, field)) continue;
    for (uint32_t i = 0; i < count; ++i) {
      if (entries[i].osLun[0] != static_cast<uint8_t>(field.lun)) continue;
      entries[i].oasState = 1;
      if constexpr (std::is_same_v<Entry, RM_OASLunEntryV2>) entries[i].priority = static_cast<uint8_t>(field.priority);
    }
  }
}

template <class Entry>
void FillOASLunList(Entry* entries, const RM_LunList& luns) {
  const auto* lun = reinterpret_cast<const RM_LunEntry*>(reinterpret_cast<const uint8_t*>(&luns) +
                                                         offsetof(RM_LunList, entry));
  for (uint32_t i = 0; i < luns.count; ++i) {
    std::memcpy(entries[i].fcpLun, lun[i].fcpLun, 8);
    entries[i].osLun[0] = lun[i].fcpLun[1];
  }
}

// The visible volumes of a virtual port in order; the number listed.
template <class Entry>
uint32_t FillOASLunListFromVport(Entry* entries, const Array<CIMInstance>& volumes) {
  uint32_t listed = 0;
  for (const CIMInstance& volume : volumes) {
    if (GetBooleanProperty(&volume, "VMVisibility") != 1) continue;
    const uint16_t lun = VolumeLunOf(volume);
    entries[listed].fcpLun[0] = static_cast<uint8_t>(lun >> 8);
    entries[listed].fcpLun[1] = static_cast<uint8_t>(lun);
    entries[listed].osLun[0] = static_cast<uint8_t>(lun);
    ++listed;
  }
  return listed;
}

// Version 1 is sorted by LUN number; equal numbers keep their order.
void SortOASLunList(RM_OASLunEntry* entries, uint32_t count) {
  std::stable_sort(entries, entries + count,
                   [](const RM_OASLunEntry& a, const RM_OASLunEntry& b) { return a.osLun[0] < b.osLun[0]; });
}

// The listing of both versions: 'Header' is the caller's list record.
template <class Header>
uint32_t ListOasLuns(CimWrapperId id, const CIMCredentials& entry, HBA_WWN wwn, HBA_WWN initiator, HBA_WWN target,
                     int32_t option, Header* list) {
  std::unique_ptr<uint8_t[]> lunBytes = NewLunList();
  if (!lunBytes) return kStatusError;
  RM_LunList& luns = *LunListOf(lunBytes);
  const std::string i = WwnHex(initiator), t = WwnHex(target);
  bool virtualPort = false;
  Array<CIMInstance> volumes, settings;
  uint32_t needed = 0;
  return RunCimWrapper(
      id, entry, wwn.wwn,
      {.attempt = [&](CimClientApi& s, const String& port) {
         virtualPort = i != Text(port);
         uint32_t status = kStatusOk;
         if (virtualPort) {
           status = s.VpScsiReportLUNs(port, String(t), String(i), volumes);
           needed = volumes.size();
         } else {
           status = s.GetLunList(Text(port).c_str(), t.c_str(), &luns);
           needed = std::min(luns.count, kOasLunRoom);
         }
         if (status == kStatusOk) status = s.GetOASLunList(port, String(i), String(t), settings);
         return status;
       },
       .convert = [&]() -> uint32_t {
         if (list->count < needed) {
           list->count = needed;
           return kStatusMoreData;
         }
         constexpr bool v2 = std::is_same_v<Header, RM_OASLunListV2>;
         std::memset(list, 0, offsetof(Header, entry) + size_t{list->count} * sizeof(list->entry[0]));
         list->count = needed;
         auto* entries = reinterpret_cast<std::remove_reference_t<decltype(list->entry[0])>*>(
             reinterpret_cast<uint8_t*>(list) + offsetof(Header, entry));
         if (virtualPort)
           list->count = FillOASLunListFromVport(entries, volumes);
         else
           FillOASLunList(entries, luns);
         MarkOasLuns(entries, list->count, settings, option, v2);
         if constexpr (!v2) SortOASLunList(entries, list->count);
         return kStatusOk;
       }});
}

// The setters' shared steps (state and info differ where the flags say).
struct OasSet {
  bool info;                  // the info setter's rules
  int32_t lun;
  uint32_t state;
  std::optional<uint8_t> priority;  // info with state 1: the ids carry it
};

// The two stores of an OAS setting.
enum class OasStore { Driver, Config };

std::string OasId(OasStore store, const std::string& initiator, const std::string& target, int32_t lun,
                  const std::optional<uint8_t>& priority) {
  const bool driver = store == OasStore::Driver;
  char id[160];
  if (priority)
    std::snprintf(id, sizeof id, driver ? "KVT:Brtway:Driver:%s:%s:%d:%d" : "KVT:Brtway:Config:%s:%s:%d:%d",
                  initiator.c_str(), target.c_str(), lun, *priority);
  else
    std::snprintf(id, sizeof id, driver ? "KVT:Brtway:Driver:%s:%s:%d" : "KVT:Brtway:Config:%s:%s:%d",
                  initiator.c_str(), target.c_str(), lun);
  return id;
}

uint32_t SetOasLun(CimWrapperId id, const CIMCredentials& entry, HBA_WWN wwn, HBA_WWN initiator, HBA_WWN target,
                   int32_t option, const OasSet& set) {
  // Another store is no request: nothing is sent.
  if (option < 0 || option > 2) return kStatusInvalidArgument;
  std::unique_ptr<uint8_t[]> lunBytes = NewLunList();
  if (!lunBytes) return kStatusError;
  const std::string i = WwnHex(initiator), t = WwnHex(target);
  return RunCimWrapper(id, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& objectPort) -> uint32_t {
    const std::string object = Text(objectPort);
    // The state setter works on the initiator from the start, the info
    // setter after the LUN list.
    String p = set.info ? objectPort : String(i);
    uint32_t type = kCimPortTypeFc;
    if (s.GetPortType(p, type) != kStatusOk) type = kCimPortTypeFc;
    if (!set.info && type != kCimPortTypeFc && type != kCimPortTypeFcoe) return kStatusHardwareOrFirmwareNotSupported;
    char serial[kCimSerialBytes] = {};
    if (CimGetAdapterSerialNo(entry, wwn, serial) == kStatusOk) {
      CIMInstance adapter;
      const uint32_t found = type == kCimPortTypeFc ? s.GetHBAChipOrPhyPackageInstance(adapter, String(serial), p)
                                                    : s.GetDOVAChipOrCardInstance(adapter, serial);
      const char* capability = set.info ? "BrtwayCapability" : "OASCapability";
      if (found == kStatusOk && HasProperty(adapter, capability) && GetSint32Property(&adapter, capability) == 0)
        return kStatusNotSupported;
    }
    const bool fc = set.info ? type == kCimPortTypeFc : type != kCimPortTypeFcoe;
    const char* cls = fc ? kFcParams : kConvergedParams;
    Array<CIMInstance> params;
    if (s.EnumerateInstancesDefaultNs(cls, params, kCimCacheReadStore) == kStatusOk) {
      const std::string owner = set.info ? object : Text(p);
      for (const CIMInstance& param : params) {
        const std::string pid = Text(GetStringProperty(&param, "InstanceID"));
        if (!Contains(pid, "EnableBway") || !Contains(pid, owner)) continue;
        const bool byValue = !set.info && !fc;
        if (byValue && (!Contains(pid, "Current") || GetUint32Property(&param, "Value") != 0)) continue;
        if (!byValue && GetUint32Property(&param, "Current") != 0) continue;
        return kStatusOasDisabled;
      }
    }
    const uint32_t listed = s.GetLunList(Text(p).c_str(), t.c_str(), LunListOf(lunBytes));
    if (listed != kStatusOk) return listed;
    auto setIn = [&](OasStore store) {
      return s.SetOASLunState(String(OasId(store, i, t, set.lun, set.priority)), set.lun, set.state, String(cls));
    };
    if (option == 0) return setIn(OasStore::Driver);
    if (option == 1) return setIn(OasStore::Config);
    // Both stores; the first failure is the answer.
    const uint32_t config = setIn(OasStore::Config);
    const uint32_t driver = setIn(OasStore::Driver);
    return config != kStatusOk ? config : driver;
  }});
}

}  // namespace

uint32_t CimGetOASLunList(CIMCredentials entry, HBA_WWN wwn, HBA_WWN initiator, HBA_WWN target, int32_t option,
                          RM_OASLunList* list) {
  return ListOasLuns(W::CimGetOASLunList, entry, wwn, initiator, target, option, list);
}

uint32_t CimGetOASLunListV2(CIMCredentials entry, HBA_WWN wwn, HBA_WWN initiator, HBA_WWN target, int32_t option,
                            RM_OASLunListV2* list) {
  return ListOasLuns(W::CimGetOASLunListV2, entry, wwn, initiator, target, option, list);
}

uint32_t CimSetOASLunState(CIMCredentials entry, HBA_WWN wwn, HBA_WWN initiator, HBA_WWN target, int32_t lun,
                           int32_t state, int32_t option) {
  return SetOasLun(W::CimSetOASLunState, entry, wwn, initiator, target, option,
                   {.info = false, .lun = lun, .state = static_cast<uint32_t>(state), .priority = std::nullopt});
}

uint32_t CimSetOASLunInfo(CIMCredentials entry, HBA_WWN wwn, HBA_WWN initiator, HBA_WWN target, int32_t option,
                          const RM_OASLunInfo* info) {
  if (info == nullptr) return kStatusInvalidArgument;
  return SetOasLun(W::CimSetOASLunInfo, entry, wwn, initiator, target, option,
                   {.info = true,
                    .lun = info->osLun,
                    .state = info->oasState,
                    .priority = info->oasState == 1 ? std::optional<uint8_t>(info->priority) : std::nullopt});
}

}  // namespace cim
