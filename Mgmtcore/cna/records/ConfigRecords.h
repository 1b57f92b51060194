// The records the converged configuration operations exchange with their
// callers. The local, remote and CIM paths pass them through unchanged
// (the remote path turns their numbers to network order), so their sizes
// and offsets are fixed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

namespace cnaconfig {

// Channel-management types of every record below.
enum ChannelMgmtType : int32_t {
  kMcNone = 0,
  kMcUmc = 1,
  kMcVnic1 = 2,
  kMcVnic2 = 3,
  kMcUfp = 4,
  kMcNpar = 5,
  kMcJxFlex = 6,
  kMcJxUmc = 7,
  kMcJxFlexQbg = 8
};

struct ChannelMgmtCnaInfo {
  int32_t currentType;
  uint32_t currentValid;
  uint32_t configuredValid;  // on a set: 1 enable multichannel, 0 disable it
  uint32_t supportedMask;    // 0x01 UMC, 0x02 vNIC1, 0x04 vNIC2, 0x08 UFP, 0x10 NPAR, 0x20 JXUMC
  int32_t configuredType;    // on a set: the type to configure
  uint8_t reserved[12];
};
static_assert(sizeof(ChannelMgmtCnaInfo) == 32);

inline constexpr uint32_t kMaxChannels = 16;

// Which fields a set may change in the configured mode.
inline constexpr uint32_t kSettableLpvid = 0x04;
inline constexpr uint32_t kSettableBandwidth = 0x08;
inline constexpr uint32_t kSettableProtocol = 0x10;
inline constexpr uint32_t kSettableSecondLpvid = 0x20;

// Channel protocols as bits.
inline constexpr uint32_t kChannelNic = 1;
inline constexpr uint32_t kChannelFcoe = 2;
inline constexpr uint32_t kChannelIscsi = 4;
inline constexpr uint32_t kChannelNicRoce = 8;

// One channel; the first two words of entry 0 are the record's header.
struct ChannelEntry {
  uint32_t settableMask;  // entry 0 only
  uint32_t channelCount;  // entry 0 only
  uint32_t reserved0;
  uint32_t protocol;
  uint32_t functionNumber;
  uint32_t logicalLinkState;  // 1 enabled, 0 disabled, 2 unknown
  uint8_t mac[6];
  uint8_t pad[2];
  uint32_t lpvid;  // the outer VLAN id in the modes without an LPVID of their own
  uint32_t minBandwidth;
  uint32_t maxBandwidth;
  char name[32];
  uint32_t secondLpvid;  // vNIC1's LPVID
  uint8_t reserved[52];
};
static_assert(sizeof(ChannelEntry) == 132);
static_assert(offsetof(ChannelEntry, lpvid) == 32 && offsetof(ChannelEntry, name) == 44 &&
              offsetof(ChannelEntry, secondLpvid) == 76);

struct ChannelMgmtPortInfo {
  ChannelEntry channels[kMaxChannels];
};
static_assert(sizeof(ChannelMgmtPortInfo) == 2112);

// ---- adapter port configuration ------------------------------------------

inline constexpr uint32_t kMaxConfigPorts = 16;
inline constexpr uint32_t kMaxConfigFunctions = 16;

// Function flags.
inline constexpr uint32_t kFunctionNicAvailable = 0x01;
inline constexpr uint32_t kFunctionRoceAvailable = 0x02;
inline constexpr uint32_t kFunctionIscsiAvailable = 0x04;
inline constexpr uint32_t kFunctionFcoeAvailable = 0x08;
inline constexpr uint32_t kFunctionMayBeNone = 0x10;
inline constexpr uint32_t kFunctionSriov = 0x20;

// Profile flags.
inline constexpr uint32_t kProfileSriov = 0x1;
inline constexpr uint32_t kProfileSriovMixed = 0x4000;
inline constexpr uint32_t kProfileMaxFunctionShift = 2;
inline constexpr uint32_t kProfileIplMaxFunctionShift = 8;
inline constexpr uint32_t kProfileCountMask = 0x3F;

// Capability flags.
inline constexpr uint32_t kCapRebootRequired = 0x01;
inline constexpr uint32_t kCapMixedMode = 0x02;
inline constexpr uint32_t kCapConcurrentMode = 0x04;
inline constexpr uint32_t kCapStorageMaxima = 0x08;
inline constexpr uint32_t kCapRoce = 0x40;

struct FunctionConfig {
  int32_t protocol;  // 0 none, 1 NIC, 2 iSCSI, 3 FCoE, 4 NIC with RoCE; -1 on a set: leave
  uint32_t flags;
  uint32_t functionNumber;
  uint8_t mac[6];
  uint8_t pad[2];
};
static_assert(sizeof(FunctionConfig) == 20);

struct PortConfigEntry {
  int32_t mcType;  // ChannelMgmtType; -1 on a set: leave
  uint32_t functionCount;
  FunctionConfig functions[kMaxConfigFunctions];
  uint8_t portNumber;
  uint8_t reserved[3];
};
static_assert(sizeof(PortConfigEntry) == 332);

struct ProfileSection {
  int32_t profileId;  // -1 on a set: leave
  uint32_t flags;
  uint32_t portCount;
  PortConfigEntry ports[kMaxConfigPorts];
};
static_assert(sizeof(ProfileSection) == 5324);

struct AdapterConfigInfo {
  uint32_t profileVersion;  // 5 after a read
  uint32_t minPorts;
  uint32_t maxPorts;
  uint32_t maxFcoeFunctions;
  uint32_t maxIscsiFunctions;
  uint32_t capabilities;
  uint8_t reserved[256];
  uint32_t rebootRequired;
  ProfileSection active;
  ProfileSection configured;
};
static_assert(offsetof(AdapterConfigInfo, rebootRequired) == 280 && offsetof(AdapterConfigInfo, active) == 284 &&
              offsetof(AdapterConfigInfo, configured) == 5608);
static_assert(sizeof(AdapterConfigInfo) == 10932);

// ---- NIC functions ---------------------------------------------------------

struct VirtualFunctionEntry {
  uint8_t mac[6];
  uint8_t pad[2];
};
struct VirtualFunctionList {
  uint32_t count;  // room on entry, number of virtual functions on return
  VirtualFunctionEntry entries[1];
};

struct VirtualFunctionProperties {
  uint8_t version;  // 1
  uint8_t pad[3];
  uint32_t flags;
  uint32_t vlanId;
  int32_t linkState;  // 1 up, 0 down, -1 other
  char txRate[32];
};
static_assert(sizeof(VirtualFunctionProperties) == sizeof(RM_VirtualFunctionProperties) &&
              offsetof(VirtualFunctionProperties, linkState) == offsetof(RM_VirtualFunctionProperties, LinkState) &&
              offsetof(VirtualFunctionProperties, txRate) == offsetof(RM_VirtualFunctionProperties, TxRate));

// ---- dead NIC ports, link reconfiguration, profiles -----------------------

static_assert(sizeof(DeadNicPortEntry) == 102);

inline constexpr uint32_t kMaxLinkConfigs = 32;
struct PortLinkReConfigInfo {
  uint32_t activeId;
  uint32_t configuredId;
  uint32_t count;
  struct {
    uint32_t id;
    char description[32];
  } configs[kMaxLinkConfigs];
};
static_assert(sizeof(PortLinkReConfigInfo) == 1164);

// Profile entry flags.
inline constexpr uint32_t kProfileRoceUsable = 0x1;
inline constexpr uint32_t kProfileNicOnly = 0x2;

struct ProfileEntry {
  uint32_t profileId;
  char description[64];
  uint32_t flags;
};
static_assert(sizeof(ProfileEntry) == 72);

struct ProfileList {
  uint32_t activeId;
  uint32_t configuredId;
  uint32_t count;  // room on entry, entries written on return (profiles with 7)
  ProfileEntry entries[1];
};

struct PortProtocolRequest {
  uint32_t portCount;
  struct {
    uint32_t functionCount;
    uint32_t protocols[16];
  } ports[16];
};
static_assert(sizeof(PortProtocolRequest) == 1092);

// The exported records are these, field for field.
static_assert(sizeof(ChannelMgmtCnaInfo) == sizeof(RM_ChannelMgmtCNAInfo) &&
              offsetof(ChannelMgmtCnaInfo, configuredType) == offsetof(RM_ChannelMgmtCNAInfo, ConfiguredType));
// The exported port record carries the header words apart: entry i of it is
// channels[i] from its protocol on.
static_assert(offsetof(ChannelEntry, protocol) == offsetof(RM_ChannelMgmtPortInfo, Entries) &&
              offsetof(ChannelEntry, mac) - offsetof(ChannelEntry, protocol) == offsetof(RM_ChannelEntry, MacAddress) &&
              offsetof(ChannelEntry, lpvid) - offsetof(ChannelEntry, protocol) == offsetof(RM_ChannelEntry, Lpvid) &&
              offsetof(ChannelEntry, name) - offsetof(ChannelEntry, protocol) == offsetof(RM_ChannelEntry, Name) &&
              offsetof(ChannelEntry, secondLpvid) - offsetof(ChannelEntry, protocol) ==
                  offsetof(RM_ChannelEntry, InnerVlanId) &&
              sizeof(ChannelEntry) == sizeof(RM_ChannelEntry) &&
              sizeof(ChannelMgmtPortInfo) <= sizeof(RM_ChannelMgmtPortInfo));
static_assert(sizeof(FunctionConfig) == sizeof(RM_AdapterFunction) &&
              offsetof(FunctionConfig, mac) == offsetof(RM_AdapterFunction, MACAddress));
static_assert(sizeof(PortConfigEntry) == sizeof(RM_AdapterPort) &&
              offsetof(PortConfigEntry, portNumber) == offsetof(RM_AdapterPort, PhysicalPort));
static_assert(sizeof(ProfileSection) == sizeof(RM_AdapterConfig) &&
              offsetof(ProfileSection, ports) == offsetof(RM_AdapterConfig, Ports));
static_assert(sizeof(AdapterConfigInfo) == sizeof(RM_AdapterConfigInfo) &&
              offsetof(AdapterConfigInfo, reserved) == offsetof(RM_AdapterConfigInfo, PairTable) &&
              offsetof(AdapterConfigInfo, rebootRequired) == offsetof(RM_AdapterConfigInfo, RebootRequired) &&
              offsetof(AdapterConfigInfo, configured) == offsetof(RM_AdapterConfigInfo, Configured));
static_assert(sizeof(PortLinkReConfigInfo) == sizeof(RM_PortLinkReConfigInfo));
static_assert(sizeof(ProfileEntry) == sizeof(RM_ProfileEntry) &&
              offsetof(ProfileList, entries) == offsetof(RM_ProfileList, Entries));

}  // namespace cnaconfig
