// Adapter port configuration and profiles from CIM: the profile list, the
// current, pending and available configurations in one record, the set of
// the pending one, factory defaults and the ARI function count.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "cim/CimConvergedRecords.h"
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

constexpr uint32_t kConfigPortsRead = 4;
static_assert(std::size(portconfig::kConfigPort) == kConfigPortsRead);

struct ProtocolName {
  const char* text;
  int32_t protocol;
};
constexpr ProtocolName kProtocolNames[] = {{"FCOE", 3}, {"NIC", 1}, {"ISCSI", 2}, {"NONE", 0}, {"NIC+ROCE", 4}};

struct ProtocolFlag {
  const char* word;
  uint32_t flag;
};
constexpr ProtocolFlag kProtocolFlags[] = {{"FCOE", cnaconfig::kFunctionFcoeAvailable},
                                           {"NIC", cnaconfig::kFunctionNicAvailable},
                                           {"ISCSI", cnaconfig::kFunctionIscsiAvailable},
                                           {"NONE", cnaconfig::kFunctionMayBeNone}};

// Sets or clears one bit by the lowest bit of a value.
void PutBit(uint32_t& word, uint32_t bit, int32_t value) {
  if (value & 1)
    word |= bit;
  else
    word &= ~bit;
}

String SerialKeyAndSubAdapter(const CIMInstance& port) {
  String key;
  GetOtherIdentifyingInfo(&port, String(kSerialAndSubAdapter), key);
  return key;
}

// One configuration instance's profile id, flags, multichannel type and
// ports (steps shared by the current and the pending configuration).
void ProfileFromCimInstance(const CIMInstance& config, const Array<CIMInstance>& ports, uint32_t sriovBit,
                            cnaconfig::ProfileSection& profile) {
  profile.profileId = GetUint8Property(&config, "PID");
  PutBit(profile.flags, cnaconfig::kProfileSriov, static_cast<int32_t>(sriovBit));
  const uint8_t mcType = GetUint8Property(&config, "MCType");
  const uint32_t countBits = (cnaconfig::kProfileCountMask << cnaconfig::kProfileMaxFunctionShift) |
                             (cnaconfig::kProfileCountMask << cnaconfig::kProfileIplMaxFunctionShift);
  profile.flags &= ~countBits;
  profile.flags |= (GetUint8Property(&config, "MaxFunctionCount") & cnaconfig::kProfileCountMask)
                   << cnaconfig::kProfileMaxFunctionShift;
  profile.flags |= (GetUint8Property(&config, "IPLMaxFunctionCount") & cnaconfig::kProfileCountMask)
                   << cnaconfig::kProfileIplMaxFunctionShift;
  for (uint32_t n = 0; n < kConfigPortsRead; ++n) {
    Array<String> protocols;
    if (GetStringArrayProperty(&config, portconfig::kConfigPort[n], protocols) != kStatusOk) continue;
    ParsePortProtocols(profile.ports[n], protocols);
    if (profile.ports[n].functionCount != 0) ++profile.portCount;
  }
  for (uint32_t n = 0; n < kConfigPortsRead; ++n) {
    Array<kvtcim::Sint8> numbers;
    Array<String> macs;
    if (GetSint8ArrayProperty(&config, portconfig::kFuncNumPort[n], numbers) != kStatusOk) continue;
    if (GetStringArrayProperty(&config, portconfig::kMacAddrPort[n], macs) != kStatusOk) continue;
    FillFunctionNumbersAndMacs(profile.ports[n], numbers, macs);
  }
  const uint32_t usedPorts = std::min(profile.portCount, cnaconfig::kMaxConfigPorts);
  if (profile.flags & cnaconfig::kProfileSriov) {
    for (uint32_t p = 0; p < usedPorts; ++p)
      for (uint32_t f = 0; f < std::min(profile.ports[p].functionCount, cnaconfig::kMaxConfigFunctions); ++f)
        PutBit(profile.ports[p].functions[f].flags, cnaconfig::kFunctionSriov, GetBooleanProperty(&config, "SRIOV"));
  }
  for (uint32_t p = 0; p < usedPorts; ++p) {
    profile.ports[p].mcType = mcType;
    FindPortNumberByMac(profile.ports[p], ports);
  }
}

}  // namespace

// ---- Helpers of the configuration read -------------------------------------------

void ParsePortProtocols(cnaconfig::PortConfigEntry& port, const Array<String>& protocols) {
  uint32_t count = 0;
  for (const String& text : protocols) {
    const std::string name = Text(text);
    for (const ProtocolName& p : kProtocolNames) {
      if (name != p.text) continue;
      // A port has room for 16 functions: the provider's further ones are
      // not kept.
      if (count < cnaconfig::kMaxConfigFunctions) port.functions[count++].protocol = p.protocol;
      break;
    }
  }
  port.functionCount = count;
}

void MergeFunctionProtocolFlags(cnaconfig::PortConfigEntry& port, const Array<String>& protocols) {
  for (kvtcim::Uint32 i = 0; i < protocols.size() && i < cnaconfig::kMaxConfigFunctions; ++i) {
    const std::string text = Text(protocols[i]);
    for (const ProtocolFlag& f : kProtocolFlags)
      if (text.find(f.word) != std::string::npos) port.functions[i].flags |= f.flag;
  }
}

void FillFunctionNumbersAndMacs(cnaconfig::PortConfigEntry& port, const Array<kvtcim::Sint8>& numbers,
                                const Array<String>& macs) {
  const uint32_t count = std::min(port.functionCount, cnaconfig::kMaxConfigFunctions);
  for (kvtcim::Uint32 i = 0; i < count && i < numbers.size(); ++i) {
    cnaconfig::FunctionConfig& f = port.functions[i];
    f.functionNumber = static_cast<uint32_t>(static_cast<int32_t>(numbers[i]));
    // A function the MAC array does not reach gets no address.
    std::memset(f.mac, 0, sizeof f.mac);
    if (i >= macs.size()) continue;
    char plain[64];
    NormalizeCimString(macs[i], plain, sizeof plain);
    HexTextInto(plain, f.mac, sizeof f.mac);
  }
}

void KeepPortsOfSameAdapter(const String& port, Array<CIMInstance>& ports) {
  const CIMInstance* own = nullptr;
  for (const CIMInstance& p : ports)
    if (String::equalNoCase(GetStringProperty(&p, "DeviceID"), port)) {
      own = &p;
      break;
    }
  if (own == nullptr) return;
  const String key = SerialKeyAndSubAdapter(*own);
  for (kvtcim::Uint32 i = 0; i < ports.size();) {
    if (String::equalNoCase(SerialKeyAndSubAdapter(ports[i]), key))
      ++i;
    else
      ports.remove(i);  // the element moving into place i is examined next
  }
}

uint16_t GetLowestGenerationSriovState(const Array<CIMInstance>& ports) {
  const CIMInstance* lowest = nullptr;
  uint64_t generation = 0;
  for (const CIMInstance& p : ports) {
    const uint64_t g = GetUint64Property(&p, "Generation");
    if (g >= 65535 || (lowest != nullptr && g >= generation)) continue;
    lowest = &p;
    generation = g;
  }
  return lowest ? GetUint16Property(lowest, "SRIOVState") : 0;
}

void FindPortNumberByMac(cnaconfig::PortConfigEntry& port, const Array<CIMInstance>& ports) {
  char text[kCimPortTextBytes];
  WwnToHexString(port.functions[0].mac, text, sizeof text);  // the MAC and the 2 bytes after it
  for (const CIMInstance& p : ports) {
    if (Text(GetStringProperty(&p, "DeviceID")).find(text) == std::string::npos) continue;
    port.portNumber = static_cast<uint8_t>(GetUint16Property(&p, "PortNumber"));
    return;
  }
}

uint32_t AdapterPortConfigFromCimInstances(const CIMInstance& current, const CIMInstance& available,
                                           const CIMInstance& pending, const Array<CIMInstance>& ports,
                                           cnaconfig::AdapterConfigInfo& config) {
  if (current.isUninitialized() && pending.isUninitialized()) return kStatusError;
  if (!current.isUninitialized()) {
    config.profileVersion = GetUint8Property(&current, "ProfileVersion");
    config.maxFcoeFunctions = GetUint8Property(&current, "MaxFCoEFunctions");
    config.maxIscsiFunctions = GetUint8Property(&current, "MaxiSCSIFunctions");
    config.maxPorts = GetUint8Property(&current, "MaxPorts");
    config.minPorts = GetUint8Property(&current, "MinPorts");
    // An unreported setting reads -1 and so sets its bit.
    PutBit(config.capabilities, cnaconfig::kCapConcurrentMode, GetBooleanProperty(&current, "ConcurrentModeAllowed"));
    PutBit(config.capabilities, cnaconfig::kCapMixedMode, GetBooleanProperty(&current, "MixedModeAllowed"));
    ProfileFromCimInstance(current, ports, static_cast<uint32_t>(GetBooleanProperty(&current, "SRIOV")),
                           config.active);
  }
  if (!pending.isUninitialized()) {
    config.rebootRequired = static_cast<uint32_t>(GetBooleanProperty(&pending, "RebootRequired"));
    ProfileFromCimInstance(pending, ports, GetLowestGenerationSriovState(ports), config.configured);
  }
  if (!available.isUninitialized()) {
    for (uint32_t n = 0; n < kConfigPortsRead; ++n) {
      Array<String> protocols;
      if (GetStringArrayProperty(&available, portconfig::kFuncProtocolsPort[n], protocols) == kStatusOk)
        MergeFunctionProtocolFlags(config.configured.ports[n], protocols);
    }
  }
  return kStatusOk;
}

// ---- Profiles ---------------------------------------------------------------

uint32_t ProfileListFromCimInstance(const CIMInstance& profiles, cnaconfig::ProfileList& list) {
  list.activeId = GetUint8Property(&profiles, "ActivePID");
  list.configuredId = GetUint8Property(&profiles, "ConfiguredPID");
  Array<kvtcim::Uint16> numbers;
  Array<String> descriptions;
  if (!ReadTyped(profiles, "PIDNumbers", numbers) || !ReadTyped(profiles, "PIDDescriptions", descriptions)) {
    // Without both lists there is no profile: the count says so (not the
    // caller's room).
    list.count = 0;
    return kStatusOk;
  }
  Array<kvtcim::Boolean> roce, nicOnly;
  const bool haveRoce = ReadTyped(profiles, "PIDRoCE", roce);
  const bool haveNicOnly = ReadTyped(profiles, "PIDNICOnly", nicOnly);
  const uint32_t room = list.count;
  const uint32_t walked = std::min(numbers.size(), descriptions.size());
  cnaconfig::ProfileEntry* entries = list.entries;  // 'count' entries follow the header
  for (uint32_t i = 0; i < walked && i < room; ++i) {
    cnaconfig::ProfileEntry& e = entries[i];
    e.profileId = numbers[i];
    PutText(e.description, descriptions[i]);
    if (haveNicOnly && i < nicOnly.size()) PutBit(e.flags, cnaconfig::kProfileNicOnly, nicOnly[i] ? 1 : 0);
    if (haveRoce && i < roce.size()) PutBit(e.flags, cnaconfig::kProfileRoceUsable, roce[i] ? 1 : 0);
  }
  list.count = walked;
  return walked > room ? kStatusMoreData : kStatusOk;
}

// ---- Wrappers -------------------------------------------------------------------

uint32_t CimListProfiles(CIMCredentials entry, HBA_WWN wwn, cnaconfig::ProfileList* list) {
  CIMInstance profiles;
  return RunCimWrapper(W::CimListProfiles, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) { return s.GetProfilesInstance(port, profiles); },
                        .convert = [&] {
                          try {
                            return ProfileListFromCimInstance(profiles, *list);
                          } catch (...) {
                            return kStatusError;
                          }
                        }});
}

uint32_t CimGetAdapterPortConfig(CIMCredentials entry, HBA_WWN wwn, cnaconfig::AdapterConfigInfo* config) {
  return RunCimWrapper(W::CimGetAdapterPortConfig, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         CIMInstance current, available, pending;
                         Array<CIMInstance> ports;
                         try {
                           if (s.GetAdapterConfig(port, current, "Active") != kStatusOk) current = CIMInstance();
                           if (s.GetAdapterConfig(port, available, "Available") != kStatusOk) available = CIMInstance();
                           const uint32_t pendingStatus = s.GetAdapterConfig(port, pending, "Pending");
                           if (pendingStatus != kStatusOk) pending = CIMInstance();
                           // Without a pending configuration the available one is reported.
                           if (pendingStatus == kStatusCimNotFound && !available.isUninitialized())
                             pending = available.clone();
                           if (s.EnumerateInstancesDefaultNs("CIM_LOGICALPort", ports, kCimCacheReadStore) == kStatusOk)
                             KeepPortsOfSameAdapter(port, ports);
                           else
                             ports.clear();
                         } catch (...) {
                           // A failed lookup leaves its configuration out.
                         }
                         return AdapterPortConfigFromCimInstances(current, available, pending, ports, *config);
                       }});
}

uint32_t CimSetAdapterPortConfig(CIMCredentials entry, HBA_WWN wwn, cnaconfig::AdapterConfigInfo* config) {
  return RunCimWrapper(W::CimSetAdapterPortConfig, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         const uint32_t status = s.SetAdapterConfig(port, config);
                         // Later reads enumerate afresh; a failed set keeps the cache.
                         if (status == kStatusOk) s.InvalidateCimCacheForHost();
                         return status;
                       }});
}

uint32_t CimSetAdapterPortConfigDefaults(CIMCredentials entry, HBA_WWN wwn) {
  return RunCimWrapper(W::CimSetAdapterPortConfigDefaults, entry, wwn.wwn,
                       {.attempt = [](CimClientApi& s, const String& port) { return s.SetAdapterConfigDefaults(port); }});
}

uint32_t CimSetAriFuncs(CIMCredentials entry, HBA_WWN wwn, int32_t count) {
  return RunCimWrapper(W::CimSetAriFuncs, entry, wwn.wwn,
                       {.attempt = [&](CimClientApi& s, const String& port) { return s.SetAriFuncs(port, count); }});
}

}  // namespace cim
