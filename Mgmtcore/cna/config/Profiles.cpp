// The profiles a controller offers, and choosing one by id or by the
// protocols wanted on each port.
#include <cstring>
#include <memory>

#include "cna/config/ConfigCommon.h"
#include "cna/config/ConfigOperations.h"
#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"

namespace cnaconfig {

namespace {

constexpr uint32_t kNoSuchProfile = 1;
constexpr uint32_t kFirstListedId = 16;
constexpr uint32_t kLastListedId = 99;
constexpr uint32_t kProtocolNicRoce = 4;

// The controller's profile list (allocation failure: 8).
uint32_t ReadProfiles(const uint8_t* wwn, uint32_t* controller, std::unique_ptr<mal::MalProfileList>* list) {
  uint32_t port = 0;
  if (const uint32_t s = Lookup().portTags(wwn, controller, &port)) return s;
  list->reset(new (std::nothrow) mal::MalProfileList());
  if (*list == nullptr) return kStatusNoMemory;
  return mal::MAL_ListProfiles(*controller, list->get());
}

// The profile's function count of a protocol; -1 when it has no entry.
int64_t CountOf(const mal::MalProfileEntry& p, uint32_t protocol) {
  for (uint32_t i = 0; i < p.protocolCount && i < mal::kMalMaxProfileProtocols; ++i)
    if (p.protocols[i].Protocol == protocol) return p.protocols[i].FunctionCount;
  return -1;
}

bool Fits(const mal::MalProfileEntry& p, uint32_t nic, uint32_t fcoe, uint32_t iscsi) {
  const int64_t offeredNic = CountOf(p, mal::kMalProtocolNic);
  const int64_t offeredFcoe = CountOf(p, mal::kMalProtocolFcoe);
  const int64_t offeredIscsi = CountOf(p, mal::kMalProtocolIscsi);
  const bool nicFits = nic == 0 || offeredNic >= static_cast<int64_t>(nic);
  const bool fcoeFits = offeredFcoe == static_cast<int64_t>(fcoe) || (fcoe == 0 && offeredFcoe < 0);
  const bool iscsiFits = offeredIscsi == static_cast<int64_t>(iscsi) || (iscsi == 0 && offeredIscsi < 0);
  return nicFits && fcoeFits && iscsiFits;
}

}  // namespace

uint32_t CRM_ListProfiles(const uint8_t* wwn, ProfileList* list) {
  Trace(kTraceCalls, "CRM_ListProfiles:");
  if (list == nullptr) return kStatusNoMemory;
  uint32_t controller = 0;
  std::unique_ptr<mal::MalProfileList> profiles;
  if (const uint32_t s = ReadProfiles(wwn, &controller, &profiles)) return s;
  list->activeId = profiles->active.ProfileId;
  list->configuredId = profiles->configured.ProfileId;
  if (list->count < profiles->profileCount) {
    list->count = profiles->profileCount;
    return kStatusMoreData;
  }
  ChannelMgmtCnaInfo adapter{};
  if (const uint32_t s = CRM_GetChannelMgmtCNAInfo(wwn, &adapter)) return s;
  const bool roceAllowed = profiles->active.ports[0].MaxRoCEPFCount != 0;
  uint32_t written = 0;
  for (uint32_t i = 0; i < profiles->profileCount && i < mal::kMalMaxProfiles; ++i) {
    const mal::MalProfileEntry& p = profiles->profiles[i];
    if (p.ProfileId < kFirstListedId || p.ProfileId > kLastListedId) continue;
    ProfileEntry& e = list->entries[written++];
    std::memset(&e, 0, sizeof e);
    e.profileId = p.ProfileId;
    mal::copyText(e.description, p.ProfileDescription);
    bool roce = false, nicOnly = true;
    for (uint32_t j = 0; j < p.protocolCount && j < mal::kMalMaxProfileProtocols; ++j) {
      if (p.protocols[j].Protocol == kProtocolNicRoce) roce = true;
      if (p.protocols[j].Protocol != mal::kMalProtocolNic) nicOnly = false;
    }
    e.flags = (roce && roceAllowed ? kProfileRoceUsable : 0) | (nicOnly ? kProfileNicOnly : 0);
  }
  list->count = written;
  return 0;
}

uint32_t CRM_SetPortProtocols(const uint8_t* wwn, const PortProtocolRequest* request, int32_t profileId) {
  Trace(kTraceCalls, "CRM_SetPortProtocols:");
  uint32_t nic = 0, fcoe = 0, iscsi = 0;
  if (request != nullptr)
    for (const auto& port : request->ports)
      for (uint32_t j = 0; j < port.functionCount && j < 16; ++j) {
        nic += port.protocols[j] == mal::kMalProtocolNic;
        fcoe += port.protocols[j] == mal::kMalProtocolFcoe;
        iscsi += port.protocols[j] == mal::kMalProtocolIscsi;
      }
  uint32_t controller = 0;
  std::unique_ptr<mal::MalProfileList> profiles;
  if (const uint32_t s = ReadProfiles(wwn, &controller, &profiles)) return s;
  const uint32_t count = std::min<uint32_t>(profiles->profileCount, mal::kMalMaxProfiles);
  if (request == nullptr) {
    for (uint32_t i = 0; i < count; ++i)
      if (profiles->profiles[i].ProfileId == static_cast<uint32_t>(profileId))
        return mal::MAL_SetProfileId(controller, profiles->profiles[i].ProfileId);
    return kNoSuchProfile;
  }
  const mal::MalProfileEntry* chosen = nullptr;
  for (uint32_t i = 0; i < count && chosen == nullptr; ++i)
    if (Fits(profiles->profiles[i], nic, fcoe, iscsi)) chosen = &profiles->profiles[i];
  if (chosen == nullptr) return kStatusHardwareOrFirmwareNotSupported;
  // The profile id is set first; an interface library without an action
  // that applies the protocols then answers 114 for the action.
  auto config = std::unique_ptr<mal::MalPortConfig>(new (std::nothrow) mal::MalPortConfig());
  if (config == nullptr) return kStatusNoMemory;
  config->ProfileId = chosen->ProfileId;
  config->portCount = request->portCount;
  for (uint32_t i = 0; i < mal::kMalMaxProfilePorts; ++i) {
    config->ports[i].functionCount = std::min<uint32_t>(request->ports[i].functionCount, mal::kMalMaxPortFunctions);
    for (uint32_t j = 0; j < config->ports[i].functionCount; ++j)
      config->ports[i].functions[j].Protocol = request->ports[i].protocols[j];
  }
  return mal::MAL_SetPortProtocols(controller, config.get());
}

}  // namespace cnaconfig
