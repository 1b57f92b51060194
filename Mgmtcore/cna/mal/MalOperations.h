// MAL_ operations by node group: network boot, VPD, transmit throttle and
// VN-tag; firmware logging and core dumps; the 10GBASE-T PHY; port speed,
// logical NICs, target portals, erase actions and access by node path;
// channel management, FRU VPD and profiles.
//
// Each operation names its nodes below the tag it is given and returns a
// management status: 0, 64 when the adapter is busy, 114 for another NODA
// failure, or the codes its comment names. A caller text that goes into an
// action parameter must be shorter than 256 characters (else 4), except
// where a comment says it is cut. Texts read into fixed fields are cut to
// the field (always terminated).
#pragma once
#include <cstdint>

#include "cna/mal/MalRecords.h"

namespace mal {

// ---- network boot, VPD, transmit throttle, VN-tag ------------------------

// "SetNetworkBoot" with "Enabled"/"Disabled" and the method (absent when
// null). A failed action returns its status whatever its last status says.
uint32_t MAL_SetNetbootParams(uint32_t nicFunction, const char* method, int32_t enable);
uint32_t MAL_SetNetbootVLAN(uint32_t nicFunction, uint32_t vlanId, uint32_t priority);
// 106 for an all-zero or all-0xFF MAC, before any lookup.
uint32_t MAL_SetVolatileMACAddress(uint32_t nicFunction, const uint8_t mac[6]);
uint32_t MAL_SetPermanentMacAddress(uint32_t node, const uint8_t mac[6]);
// *size: the room on entry (below 1024: 7, nothing read), the byte count
// on success; 7 when the pieces do not fit.
uint32_t MAL_GetVPDData(uint32_t function, uint8_t* buffer, uint32_t* size);
uint32_t MAL_GetTxThrottle(uint32_t port, int32_t* value);
uint32_t MAL_SetTxThrottle(uint32_t port, uint32_t value);
// 1 for "enabled" (any case), else 0; 251 when the state cannot be read
// (a busy adapter included).
uint32_t MAL_GetVNTagState(uint32_t node, int32_t* state);
// 247 after writing a state that differs from the one read.
uint32_t MAL_SetVNTagState(uint32_t node, int32_t state);
// 251 when the port has no VN-tag profile, 114 when none has the number.
uint32_t MAL_VNTagConfigProvisionInfo(uint32_t port, int32_t functionNumber, const char* provision);

// ---- firmware logging and core dumps --------------------------------------

inline constexpr uint32_t kMalMaxExtFatModules = 64;
inline constexpr uint32_t kMalMaxExtFatModes = 4;

struct MalExtFatMode {
  char Mode[8];
  uint32_t PortMask;         // low 4 bits
  uint32_t PCIFunctionMask;  // low 8 bits
  int32_t TraceLevel;
};
static_assert(sizeof(MalExtFatMode) == 20);

// In MAL_SetExtFATModuleConfig a mask or level of -1 is left unchanged and
// an empty mode name ends the entries.
struct MalExtFatModule {
  char ModuleString[36];
  MalExtFatMode modes[kMalMaxExtFatModes];
};
static_assert(sizeof(MalExtFatModule) == 116);

struct MalExtFatLogConfig {
  int32_t MaxLogEntries;
  int32_t LogEntrySize;
  char LoggingType[32];
  int32_t MaxLoggingFunctions;
  int32_t MaxLoggingPorts;
  char SupportedModes[32];
  int32_t modeCount;  // from SupportedModes, at most 4
  int32_t moduleCount;
  MalExtFatModule modules[kMalMaxExtFatModules];
};
static_assert(sizeof(MalExtFatLogConfig) == 88 + 64 * 116);

uint32_t MAL_GetExtFATLogConfig(uint32_t controller, MalExtFatLogConfig* config);
// 21 when an entry's mode name is neither ExtFATMode0's nor ExtFATMode1's.
uint32_t MAL_SetExtFATModuleConfig(uint32_t module, const MalExtFatModule* entry);
// 108 when the log holds no entries, 33 for any other failure.
uint32_t MAL_RetrieveARMLog(uint32_t controller, const char* fileName, const char* snapshotMode);
uint32_t MAL_EnableLoggingOnAllModules(uint32_t controller, uint32_t traceLevel, const int32_t flags[4]);
uint32_t MAL_DisableLoggingOnAllModules(uint32_t controller, const int32_t flags[4]);
uint32_t MAL_SetDefaultLoggingConfiguration(uint32_t controller);
// NODA's code space: 0, or the last status code (239 reboot needed, 319
// file not created, ...); the texts are cut to 255 characters.
uint32_t MAL_RetrieveCoreDump(uint32_t controller, const char* fileName, const char* dumpKind);

// ---- 10GBASE-T PHY (the port's "BaseT10G" group) ---------------------------

struct Mal10GBaseTAttributes {
  uint32_t DiagStatus;  // hex
  uint32_t TimeSinceLinkHigh, TimeSinceLinkLow;
  uint32_t AverageMSEPair[4];
  uint32_t LDPCFrameHigh, LDPCFrameLow;
  uint32_t PHYCRC8High, PHYCRC8Low;
  uint32_t Temperature;
  uint32_t PairSNR[4];  // hex
  uint32_t NVPValue;
  uint32_t PhyLinkDownReason;
};
static_assert(sizeof(Mal10GBaseTAttributes) == 18 * 4);

struct Mal10GBaseTStatistics {
  uint64_t MDIPLLEventCounter;
  uint64_t EMIEventCounter10G;
  uint64_t PHYFrameCounter;
};

struct Mal10GBaseTTdrResults {
  uint32_t PairResult[4];
  uint32_t PairLengthEstimation[4];
  uint32_t NVPUsed;
};
static_assert(sizeof(Mal10GBaseTTdrResults) == 9 * 4);

uint32_t MAL_10GBaseT_GetAttributes(uint32_t port, Mal10GBaseTAttributes* a);
uint32_t MAL_10GBaseT_GetStatistics(uint32_t port, Mal10GBaseTStatistics* s);
// 14 when the PHY says it cannot clear its counters.
uint32_t MAL_10GBaseT_ClearCounters(uint32_t port);
uint32_t MAL_10GBaseT_GetSelfTestResult(uint32_t port, uint32_t* result);
uint32_t MAL_10GBaseT_GetTDRResults(uint32_t port, Mal10GBaseTTdrResults* r);
uint32_t MAL_10GBaseT_SetCableNVP(uint32_t port, int32_t nvp);
uint32_t MAL_10GBaseT_RunSelfTest(uint32_t port);
uint32_t MAL_10GBaseT_RunTDR(uint32_t port);

// ---- port speed, logical NICs, target portals, erase, node paths ---------

enum MalSpeedMode : uint32_t { kMalSpeedDefault = 1, kMalSpeedAutoNegotiate = 2, kMalSpeedForce = 3 };

struct MalPortSpeedSettings {
  char ANSpeedsSupported[256];
  char ForceSpeedsSupported[256];
  char ConfiguredSpeed[256];
  uint32_t Mode;  // MalSpeedMode; untouched for another text
  int32_t DACCableLength;
};

struct MalLogicalNicLink {
  int32_t VLANID;  // -1 when unreadable
  uint8_t flag0;
  char LinkStatus[32];  // "Unknown" when unreadable
  uint8_t flag1;
  uint32_t TxRate;
  uint8_t flag2;
};
static_assert(sizeof(MalLogicalNicLink) == 48);

// 251 when ConfiguredSpeed reads "n/a" (mode and length untouched).
uint32_t MAL_GetPhyPortSpeedSettings(uint32_t port, MalPortSpeedSettings* s);
// 'speed' null or empty: absent; a negative length: absent; mode outside
// 1-3: 4. NODA's refusals map to 430-434, 248, 0 (already set) or 114.
uint32_t MAL_SetPhyPortSpeedSettings(uint32_t port, const char* speed, int32_t mode, int8_t cableLength);
// *count: the room on entry, the number of logical NICs on return (7 when
// they do not fit); 'macs' holds *count MACs of 6 bytes, packed.
uint32_t MAL_GetNicLogicalHbaMacs(uint32_t nicFunction, uint32_t* count, uint8_t* macs);
// 260 when no logical NIC has the MAC (*tag 0).
uint32_t MAL_FindNicLogicalHbaByMac(uint32_t nicFunction, const uint8_t mac[6], uint32_t* tag);
uint32_t MAL_GetNicLogicalHbaLinkInfo(uint32_t nicFunction, const uint8_t mac[6], MalLogicalNicLink* link);
// 21 for port 0, 120 when the target already lists the portal.
uint32_t MAL_AddTargetPortToTarget(uint32_t target, const MalTargetPortal* portal);
// 247 when the erase takes effect after a reboot; 114 for any other
// action status, busy included.
uint32_t MAL_EraseConfiguration(uint32_t node, const char* action, uint8_t firstByte);
uint32_t MAL_SetSessioniSCSIBoot(uint32_t session, int32_t flag);
// A path of names ("/Vandrel0/Port0", "\" too) split in place: 4 for a bad
// path, 27 (tag 0) for a name not found.
uint32_t MAL_ResolveNodaPath(char* path, int32_t* tag, int32_t* parent);
// *size: the buffer on entry; 7 with the value's length when it is longer.
// A property NODA marks secret reads as an empty value. *nodaCode: NODA's
// last status after a failed read.
uint32_t MAL_GetNodaPropValFromPath(char* path, char* buffer, uint32_t* size, int32_t* nodaCode);
uint32_t MAL_SetNodaPropValFromPath(char* path, const char* value, int32_t length, int32_t* nodaCode);
// 'texts' are "Name=value" (names matched ignoring case); *actionStatus
// receives NODA's raw status; 114 when it is not 0. A value is cut to 255
// characters.
uint32_t MAL_DoNodaActionFromPath(char* path, uint32_t count, const char* const* texts, int32_t* actionStatus);

// ---- channel management, FRU VPD, profiles ---------------------------------

inline constexpr uint32_t kMalMaxChannels = 16;
inline constexpr uint32_t kMalMaxProfilePorts = 16;
inline constexpr uint32_t kMalMaxPortFunctions = 16;
inline constexpr uint32_t kMalMaxProfiles = 32;
inline constexpr uint32_t kMalMaxProfileProtocols = 32;
inline constexpr uint32_t kMalFruVpdSize = 1536;

enum MalProtocolCode : uint32_t {
  kMalProtocolOther = 0,
  kMalProtocolNic = 1,
  kMalProtocolIscsi = 2,
  kMalProtocolFcoe = 3,
  kMalProtocolNicRoce = 4
};

struct MalChannelMgmtInfo {
  char CurrentManagementType[32];
  char ConfiguredManagementType[32];
  char SupportedMCTypes[32];
};

struct MalChannelProperties {
  char Type[32];
  uint32_t FunctionNumber;
  int32_t LogicalLinkState;  // 1, 0, 2 other
  uint8_t MACAddress[6];
  int32_t LPVID;
  int32_t OuterVLANID;
  char vNICName[32];
  int32_t MinBandwidth;
  int32_t MaxBandwidth;
};
static_assert(sizeof(MalChannelProperties) == 96);

struct MalPortFunction {
  uint32_t Protocol;  // MalProtocolCode
  uint32_t FunctionNumber;
  uint8_t MACAddress[6];
};
static_assert(sizeof(MalPortFunction) == 16);

struct MalProfilePort {
  uint32_t functionCount;
  MalPortFunction functions[kMalMaxPortFunctions];
  uint32_t MaxRoCEPFCount;
};

struct MalPortConfig {
  uint32_t ProfileId;
  uint32_t portCount;
  MalProfilePort ports[kMalMaxProfilePorts];
};
static_assert(sizeof(MalPortConfig) == 8 + 16 * 264);

struct MalProfileEntry {
  uint32_t ProfileId;
  uint32_t protocolCount;
  char ProfileDescription[64];
  struct {
    uint32_t Protocol;
    uint32_t FunctionCount;
  } protocols[kMalMaxProfileProtocols];
};

struct MalProfileList {
  uint32_t valid;  // 1 once the whole list was read
  uint32_t rebootRequired;
  uint32_t profileCount;
  uint32_t reserved[2];  // both 4
  MalPortConfig active;
  MalPortConfig configured;
  MalProfileEntry profiles[kMalMaxProfiles];
};

uint32_t MAL_GetChannelMgmtCnaInfo(uint32_t controller, MalChannelMgmtInfo* info);
uint32_t MAL_GetProfileMultichannelTypes(uint32_t controller, MalChannelMgmtInfo* info);
uint32_t MAL_GetChannelProperties(uint32_t channel, MalChannelProperties* c);
// At most 16 records; 1 for a port without channels.
uint32_t MAL_GetChannels(uint32_t port, uint32_t* count, MalChannelProperties* channels);
// Only the configured type is used: "N/A", "UMC", "vNIC1", "vNIC2", "UFP" or
// "NPAR" (else 21).
uint32_t MAL_SetChannelMgmtCnaInfo(uint32_t controller, const MalChannelMgmtInfo* info);
uint32_t MAL_SetChannelLogicalLinkState(uint32_t channel, uint8_t state);
uint32_t MAL_SetChannelLPVID(uint32_t channel, uint32_t lpvid);
uint32_t MAL_SetChannelType(uint32_t channel, const char* type);
uint32_t MAL_ConfigureChannelQoS(uint32_t channel, uint32_t minimum, uint32_t maximum);
// *size must be 1536 (below: 7; above: 4); 251 without a "FRUVPD" group.
uint32_t MAL_GetFRUVPD(uint32_t controller, uint8_t* buffer, uint32_t* size);
// At most six ports (else 4, nothing written); selects the profile first.
uint32_t MAL_SetPortProtocols(uint32_t controller, const MalPortConfig* config);
// 191 for more than 32 profiles.
uint32_t MAL_ListProfiles(uint32_t controller, MalProfileList* list);
uint32_t MAL_SetProfileId(uint32_t controller, uint32_t profileId);
uint32_t MAL_SetFFVName(uint32_t node, const char* name);
uint32_t MAL_SetFactoryDefaults(uint32_t controller);
uint32_t MAL_SaveProfile(uint32_t controller);
// NODA's raw status; 4 for a missing command or file name (each cut to 255
// characters).
uint32_t MAL_RetrieveFwCliData(uint32_t controller, const char* command, const char* fileName);
// The last status code of a failed reset (else the action's status).
uint32_t MAL_ResetFactoryDefaults(uint32_t node);
// -1: the number is absent.
uint32_t MAL_SetMaxFunctionNumber(uint32_t controller, uint32_t number);
uint32_t MAL_GetPMPortFunctionProperties(uint32_t function, MalPortFunction* f);

}  // namespace mal
