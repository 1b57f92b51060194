#include "pages/TestMode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace jnibridge::testmode {

namespace {

enum Protocol : uint32_t { kNone = 0, kNic = 1, kIscsi = 2, kFcoe = 3 };

// Function flags of the configured half.
constexpr uint32_t kNicAvailable = 0x01, kRoceAvailable = 0x02, kIscsiAvailable = 0x04, kFcoeAvailable = 0x08;
constexpr uint32_t kMayBeNone = 0x10, kSriovEnabled = 0x20;
constexpr uint32_t kSriovAll = 0x1, kSriovSome = 0x4000;
constexpr uint32_t kMaxFuncShift = 2, kIplMaxFuncShift = 8, kCountMask = 0x3F;

// The fake adapters, as the front end's test pages expect them.
struct SlotSpec {
  int ports;
  uint32_t mcType;
  // Active protocols of port 0 and of the other ports.
  std::vector<uint32_t> first, others;
  // Configured protocols where they differ (empty: as active), for port 0
  // and for the other ports.
  std::vector<uint32_t> firstConfigured, othersConfigured;
  uint32_t profileVersion = 2, profileId = 20, maxFcoe = 4, maxIscsi = 4, maxFunctions = 0;
  int profiles = 7;
  bool numbersZero = false, sriovEveryFunction = false, activeFlags = false;
};

std::vector<SlotSpec> Specs() {
  const std::vector<uint32_t> nic4 = {kNic, kNic, kNic, kNic};
  std::vector<SlotSpec> s(13);
  s[0] = {2, 0, {kNic, kIscsi, kNic, kNic}, {kNic, kFcoe, kNic, kNic}, {kNone, kIscsi, kNic, kNic}, {}};
  s[0].maxFcoe = s[0].maxIscsi = 2;
  s[0].profiles = 8;
  s[1] = {4, 0, {kNic, kIscsi, kFcoe, kNic}, {kNic, kFcoe, kIscsi, kNic}, {}, {}};
  s[2] = {2, 1, nic4, nic4, {}, {}};
  s[2].profiles = 6;
  s[3] = {2, 0, {kNic, kIscsi, kNone, kNone}, {kNic, kIscsi, kNone, kNone}, {kNic, kNone, kNone, kNone},
          {kNic, kNone, kNone, kNone}};
  s[3].profiles = 8;
  s[4] = {2, 2, {kNic, kIscsi, kNic, kNic, kNic, kNic, kNic, kNic}, {kNic, kFcoe, kNic, kNic, kNic, kNic, kNic, kNic},
          {}, {}};
  s[5] = {4, 3, nic4, nic4, {}, {}};
  s[5].profileId = 30;
  s[5].profiles = 9;
  s[6] = {2, 4, {kNic, kIscsi, kNic, kNic}, {kNic, kFcoe, kNic, kNic}, {}, {}};
  s[6].numbersZero = true;
  s[7] = {2, 5, {kNic, kIscsi, kNic, kNic}, {kNic, kFcoe, kNic, kNic}, {}, {}};
  s[7].profileVersion = 4;
  s[7].maxFunctions = 8;
  s[7].sriovEveryFunction = s[7].activeFlags = true;
  s[8] = {2, 0, {kNic, kNone, kNone, kNone}, {kNic, kNone, kNone, kNone}, {kNic, kNic, kNone, kNone},
          {kNic, kNic, kNone, kNone}};
  s[8].profileId = 23;
  s[8].maxFunctions = 8;
  s[8].numbersZero = true;
  s[9] = {4, 5, {kNic, kIscsi}, {kNic, kFcoe}, {}, {}};
  s[9].maxFunctions = 8;
  s[9].activeFlags = true;
  s[10] = {2, 5, {kNic, kIscsi, kNic, kNic, kNic, kIscsi, kNic, kNic}, {kNic, kIscsi, kNic, kNic, kNic, kFcoe, kNic, kNic},
           {kNic, kIscsi, kNic, kNic, kNic, kNone, kNic, kNic}, {kNic, kIscsi, kNic, kNic, kNic, kNone, kNic, kNic}};
  s[10].profileVersion = 4;
  s[10].maxFunctions = 16;
  s[11] = {2, 6, nic4, nic4, {}, {}};
  s[11].profiles = 6;
  s[12] = {2, 8, nic4, nic4, {}, {}};
  s[12].profiles = 6;
  return s;
}

struct ProfileSpec {
  uint32_t id;
  const char* name;
  uint32_t flags;
};
constexpr uint32_t kRoce = RM_PROFILE_FLAG_ROCE, kNicOnly = RM_PROFILE_FLAG_NIC_ONLY;
constexpr std::array<ProfileSpec, 7> kProfiles = {{{18, "ISCSI initiator + Target", 0},
                                                   {19, "FCOE initiator + Target, with DIF", 0},
                                                   {20, "ROCE", kRoce},
                                                   {21, "ROCE NDKPI", kRoce},
                                                   {22, "FCOE initiator + Target, noDIF", 0},
                                                   {23, "NIC-Only", kNicOnly},
                                                   {24, "NIC-Only, No ETS", kNicOnly}}};
constexpr ProfileSpec kEighthProfile = {25, "NIC-Only, high octane", kNicOnly};
constexpr std::array<ProfileSpec, 2> kSlot5Profiles = {{{30, "NIC", kNicOnly}, {31, "NIC-Only, high octane", kNicOnly}}};

// The lab maker's OUI, in a range of the fourth byte no simulated adapter uses.
constexpr uint8_t kMacPrefix[4] = {0x00, 0x1f, 0x2b, 0xEE};

uint32_t ChannelType(uint32_t protocol) {
  switch (protocol) {
    case kNic: return 1;
    case kFcoe: return 2;
    case kIscsi: return 4;
    default: return 0;
  }
}

uint32_t OfferedTypes(uint32_t mcType) {
  switch (mcType) {
    case 0: case 1: return 0x1;
    case 2: return 0x2;
    case 3: return 0x4;
    case 4: return 0x8;
    case 5: return 0x10;
    case 6: case 7: return 0x20;
    default: return 0;
  }
}

void Build(int slotIndex, const SlotSpec& spec, MockAdapter* slot) {
  std::memset(static_cast<void*>(slot), 0, sizeof *slot);
  RM_AdapterConfigInfo& c = slot->config;
  c.ProfileVersion = spec.profileVersion;
  c.MinPorts = c.MaxPorts = static_cast<uint32_t>(spec.ports);
  c.MaxFCoEFunctions = spec.maxFcoe;
  c.MaxiSCSIFunctions = spec.maxIscsi;
  // Mixed and concurrent modes, and RoCE on the slots that offer it.
  c.AdapterFlags = 0x2 | 0x4 | (spec.maxFcoe >= 2 && spec.maxIscsi >= 2 ? 0x8 : 0) | (spec.profiles >= 7 ? 0x40 : 0);
  for (uint32_t k = 0; k < 4; ++k) c.PairTable[k] = {k + 1, 0x10 * (k + 1) + static_cast<uint32_t>(slotIndex)};
  for (RM_AdapterConfig* half : {&c.Active, &c.Configured}) {
    const bool configured = half == &c.Configured;
    half->ProfileID = spec.profileId;
    half->ConfigFlags = kSriovAll;
    if (configured)
      half->ConfigFlags |= (spec.maxFunctions & kCountMask) << kMaxFuncShift | (spec.maxFunctions & kCountMask)
                                                                                   << kIplMaxFuncShift;
    half->PortCount = static_cast<uint32_t>(spec.ports);
    for (int p = 0; p < spec.ports; ++p) {
      RM_AdapterPort& port = half->Ports[p];
      const std::vector<uint32_t>& active = p == 0 ? spec.first : spec.others;
      const std::vector<uint32_t>& changed = p == 0 ? spec.firstConfigured : spec.othersConfigured;
      const std::vector<uint32_t>& protocols = configured && !changed.empty() ? changed : active;
      port.MCType = spec.mcType;
      port.FunctionCount = static_cast<uint32_t>(protocols.size());
      port.PhysicalPort = static_cast<uint8_t>(p);
      for (size_t j = 0; j < protocols.size(); ++j) {
        RM_AdapterFunction& f = port.Functions[j];
        f.Protocol = protocols[j];
        f.FunctionNumber = spec.numbersZero ? 0 : static_cast<uint32_t>(p + spec.ports * static_cast<int>(j));
        std::memcpy(f.MACAddress, kMacPrefix, 4);
        f.MACAddress[4] = static_cast<uint8_t>(slotIndex);
        f.MACAddress[5] = static_cast<uint8_t>(p << 4 | static_cast<int>(j));
        uint32_t flags = j == 0 ? kNicAvailable | kRoceAvailable | (p > 0 ? kMayBeNone : 0)
                                : kNicAvailable | kIscsiAvailable | kFcoeAvailable | kMayBeNone;
        if (spec.sriovEveryFunction) flags |= kSriovEnabled;
        else if (j == 0) flags |= kSriovEnabled;  // SR-IOV on function 0 of every port
        if (configured || spec.activeFlags) f.FunctionFlags = flags;
      }
    }
  }

  RM_ChannelMgmtCNAInfo& ch = slot->channels;
  ch.CurrentType = ch.ConfiguredType = spec.mcType;
  ch.CurrentState = ch.ConfiguredState = spec.mcType != 0 ? 1 : 0;
  ch.AvailableTypes = OfferedTypes(spec.mcType);
  for (int p = 0; p < std::min(spec.ports, kChannelPorts); ++p) {
    const RM_AdapterPort& port = c.Configured.Ports[p];
    RM_ChannelMgmtPortInfo& table = slot->ports[p];
    table.Count = port.FunctionCount;
    for (uint32_t j = 0; j < port.FunctionCount; ++j) {
      RM_ChannelEntry& e = table.Entries[j];
      const RM_AdapterFunction& f = c.Active.Ports[p].Functions[j];
      e.FunctionType = ChannelType(f.Protocol);
      e.FunctionNumber = f.FunctionNumber;
      e.LogicalLinkStatus = 1;
      std::memcpy(e.MacAddress, f.MACAddress, 6);
      e.Lpvid = 100 + static_cast<uint32_t>(p);
      e.BandwidthMin = 100 / port.FunctionCount;
      e.BandwidthMax = 100;
      std::snprintf(e.Name, sizeof e.Name, "Channel %d.%u", p, j);
      e.InnerVlanId = 200 + j;
    }
  }

  RM_ProfileList& list = slot->profiles;
  list.ActiveId = list.ConfiguredId = spec.profileId;
  std::vector<ProfileSpec> profiles(kProfiles.begin(), kProfiles.end());
  if (slotIndex == 5) profiles.insert(profiles.end(), kSlot5Profiles.begin(), kSlot5Profiles.end());
  else profiles.push_back(kEighthProfile);
  const size_t n = std::min<size_t>(static_cast<size_t>(spec.profiles), profiles.size());
  list.Count = static_cast<uint32_t>(n);
  for (size_t i = 0; i < n; ++i) {
    list.Entries[i].ProfileId = profiles[i].id;
    std::snprintf(list.Entries[i].Name, sizeof list.Entries[i].Name, "%s", profiles[i].name);
    list.Entries[i].Flags = profiles[i].flags;
  }
}

struct State {
  std::mutex mu;
  bool on = false;
  int32_t id = 0;
  bool built = false;
  MockAdapter slots[kSlots];
};

State& S() {
  static State* state = new State;
  return *state;
}

// Under the lock: the data set filled, and the current slot.
MockAdapter& Current(State& s) {
  if (!s.built) {
    const std::vector<SlotSpec> specs = Specs();
    for (int i = 0; i < kSlots; ++i) {
      if (i < static_cast<int>(specs.size())) Build(i, specs[static_cast<size_t>(i)], &s.slots[i]);
      else std::memset(static_cast<void*>(&s.slots[i]), 0, sizeof s.slots[i]);
    }
    s.built = true;
  }
  return s.slots[s.id];
}

bool Valid(int32_t id) { return id >= 0 && id < kSlots; }

int FindPort(const MockAdapter& slot, const uint8_t mac[6]) {
  const RM_AdapterConfig& c = slot.config.Configured;
  const uint32_t ports = std::min<uint32_t>(c.PortCount, RM_CONFIG_MAX_PORTS);
  for (uint32_t p = 0; p < ports; ++p)
    if (std::memcmp(c.Ports[p].Functions[0].MACAddress, mac, 6) == 0) return static_cast<int>(p);
  return -1;
}

}  // namespace

bool On() {
  std::lock_guard lock(S().mu);
  return S().on;
}

void SwitchOn() {
  std::lock_guard lock(S().mu);
  S().on = true;
}

void Select(int32_t id) {
  std::lock_guard lock(S().mu);
  if (Valid(id)) S().id = id;
}

void Reboot(int32_t id) {
  State& s = S();
  std::lock_guard lock(s.mu);
  if (!Valid(id)) return;
  Current(s);
  RM_AdapterConfigInfo& c = s.slots[id].config;
  c.Active = c.Configured;
  c.RebootRequired = 0;
}

void ReadConfig(RM_AdapterConfigInfo* config, RM_ProfileList* profiles) {
  State& s = S();
  std::lock_guard lock(s.mu);
  MockAdapter& slot = Current(s);
  RM_AdapterConfig& c = slot.config.Configured;
  const uint32_t ports = std::min<uint32_t>(c.PortCount, RM_CONFIG_MAX_PORTS);
  uint32_t with = 0;
  for (uint32_t p = 0; p < ports; ++p)
    if ((c.Ports[p].Functions[0].FunctionFlags & kSriovEnabled) != 0) ++with;
  c.ConfigFlags &= ~(kSriovAll | kSriovSome);
  if (with != 0 && with == ports) c.ConfigFlags |= kSriovAll;
  else if (with != 0) c.ConfigFlags |= kSriovSome;
  *config = slot.config;
  *profiles = slot.profiles;
}

RM_AdapterConfigInfo CopyConfig() {
  State& s = S();
  std::lock_guard lock(s.mu);
  return Current(s).config;
}

void WriteConfig(const RM_AdapterConfigInfo& config) {
  State& s = S();
  std::lock_guard lock(s.mu);
  MockAdapter& slot = Current(s);
  slot.config = config;
  slot.config.RebootRequired = 1;
}

void SetAriFuncs(int32_t count) {
  State& s = S();
  std::lock_guard lock(s.mu);
  MockAdapter& slot = Current(s);
  RM_AdapterConfig& c = slot.config.Configured;
  const uint32_t ports = std::min<uint32_t>(c.PortCount, RM_CONFIG_MAX_PORTS);
  if (ports == 0) return;
  const uint32_t countBits = kCountMask << kMaxFuncShift;
  if (count == -1) {
    const std::vector<SlotSpec> specs = Specs();
    if (s.id >= static_cast<int32_t>(specs.size())) return;
    MockAdapter built;
    Build(s.id, specs[static_cast<size_t>(s.id)], &built);
    const RM_AdapterConfig& b = built.config.Configured;
    c.ConfigFlags = (c.ConfigFlags & ~countBits) | (b.ConfigFlags & countBits);
    for (uint32_t p = 0; p < ports; ++p) c.Ports[p].FunctionCount = b.Ports[p].FunctionCount;
    return;
  }
  const auto value = static_cast<uint32_t>(count);
  c.ConfigFlags = (c.ConfigFlags & ~countBits) | (value & kCountMask) << kMaxFuncShift;
  const uint32_t perPort = std::min<uint32_t>(value / ports, RM_CONFIG_MAX_FUNCTIONS);
  for (uint32_t p = 0; p < ports; ++p) c.Ports[p].FunctionCount = perPort;
}

void ReadChannels(const uint8_t mac[6], RM_ChannelMgmtCNAInfo* adapter, RM_ChannelMgmtPortInfo* port) {
  State& s = S();
  std::lock_guard lock(s.mu);
  MockAdapter& slot = Current(s);
  *adapter = slot.channels;
  const int p = FindPort(slot, mac);
  if (p >= 0 && p < kChannelPorts) *port = slot.ports[p];
  else std::memset(port, 0, sizeof *port);
}

void WriteChannels(const uint8_t mac[6], const RM_ChannelMgmtPortInfo& port) {
  State& s = S();
  std::lock_guard lock(s.mu);
  MockAdapter& slot = Current(s);
  const int p = FindPort(slot, mac);
  if (p >= 0 && p < kChannelPorts) slot.ports[p] = port;
}

}  // namespace jnibridge::testmode
