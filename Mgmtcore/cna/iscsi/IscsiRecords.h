// The records the converged iSCSI operations exchange with their callers.
// They cross the library boundary unchanged (the local layer, the agent
// and the remote client pass them through), so every layout below is the
// interface: host byte order, no gaps but the reserved bytes, sizes and
// offsets asserted. Lists start with the caller's capacity (num_entries on
// entry, the count on return) and the most entries the operation returns
// (max_entries); a capacity below the count gives 7 and the count.
#pragma once
#include <cstddef>
#include <cstdint>

namespace iscsi {

// One IPv4 or IPv6 address with a port. IPv4 uses bytes 0-3 (first octet
// first) and leaves the other twelve as they were.
struct RM_IPAddress {
  uint8_t address[16];
  uint16_t port;
  uint16_t flags;  // bit 0: IPv6; the other bits are left as they were
};
static_assert(sizeof(RM_IPAddress) == 20);
inline constexpr uint16_t kAddressIPv6 = 0x1;

// Login options: 1 means Yes (InitialR2T, ImmediateData) or CRC32C (the
// digests); anything else No or None.
struct RM_iSCSI_LoginOptions {
  uint8_t InitialR2T;
  uint8_t ImmediateData;
  uint8_t HeaderDigest;
  uint8_t DataDigest;
};
static_assert(sizeof(RM_iSCSI_LoginOptions) == 4);

// CHAP settings; a field is meant only when its valid flag is exactly 1.
// Reads never hand the secrets back: they come empty with flags 0.
struct RM_iSCSI_AuthOptions {
  int32_t AuthenticationMethod;  // 0 None, 1 One-Way CHAP, 2 Mutual CHAP
  char InitiatorCHAPName[512];
  char TargetCHAPName[512];
  char InitiatorSecret[256];
  char TargetSecret[256];
  uint8_t InitiatorCHAPNameValid;
  uint8_t TargetCHAPNameValid;
  uint8_t InitiatorSecretValid;
  uint8_t TargetSecretValid;
};
static_assert(sizeof(RM_iSCSI_AuthOptions) == 1544);
static_assert(offsetof(RM_iSCSI_AuthOptions, InitiatorSecret) == 1028);
static_assert(offsetof(RM_iSCSI_AuthOptions, InitiatorCHAPNameValid) == 1540);

// How a caller names one session of a target.
struct RM_iSCSI_SessionId {
  uint8_t IdType;  // 0 by TSIH, 1 by ISID qualifier and target address
  uint8_t reserved[3];
  uint32_t Id;
  uint8_t reserved2[4];
  RM_IPAddress TargetAddress;
};
static_assert(sizeof(RM_iSCSI_SessionId) == 32);
static_assert(offsetof(RM_iSCSI_SessionId, TargetAddress) == 12);
inline constexpr uint8_t kSessionByTsih = 0;
inline constexpr uint8_t kSessionByIsid = 1;

// The head of every list; the entries follow at byte 8.
struct RM_ListHead {
  uint32_t num_entries;
  uint32_t max_entries;
};
static_assert(sizeof(RM_ListHead) == 8);

// The entries of a list the caller sized (no bound array: the caller's
// capacity is in num_entries).
template <typename Entry>
Entry* ListEntries(RM_ListHead* list) {
  return reinterpret_cast<Entry*>(reinterpret_cast<uint8_t*>(list) + sizeof(RM_ListHead));
}

// ---- send-target portals --------------------------------------------------

// RM_iSCSI_PortalList: the head, then RM_IPAddress entries (send-target
// portals: at most 128; iSNS servers: at most 4).
struct RM_iSCSI_SendTargetPortal {
  RM_IPAddress Address;
  RM_iSCSI_LoginOptions LoginOptions;
  RM_iSCSI_AuthOptions AuthOptions;
  uint32_t reserved;
};
static_assert(sizeof(RM_iSCSI_SendTargetPortal) == 1572);
static_assert(offsetof(RM_iSCSI_SendTargetPortal, AuthOptions) == 24);

// ---- targets --------------------------------------------------------------

inline constexpr uint8_t kTargetSessionOpen = 0x80;
inline constexpr uint8_t kTargetHasSessions = 0x40;
inline constexpr uint8_t kTargetSessionClosed = 0x20;

// RM_iSCSI_TargetList: the head, then these (at most 128).
struct RM_iSCSI_TargetEntry {
  char Name[256];
  char Alias[256];
  uint8_t SessionFlags;  // the three bits above; bits 0-4 left as they were
  uint8_t reserved[3];
};
static_assert(sizeof(RM_iSCSI_TargetEntry) == 516);

struct RM_iSCSI_TargetProperties {
  RM_iSCSI_TargetEntry Target;
  int16_t ETO;
  int16_t ETOMin;
  int16_t ETOMax;
  uint8_t PortalCount;
  uint8_t ETOValid;
};
static_assert(sizeof(RM_iSCSI_TargetProperties) == 524);
static_assert(offsetof(RM_iSCSI_TargetProperties, ETO) == 516);

// RM_iSCSI_TargetPortalList: the head, then these (at most 64).
struct RM_iSCSI_TargetPortal {
  RM_IPAddress Address;
  uint16_t PortalGroupTag;
  uint8_t reserved[2];
};
static_assert(sizeof(RM_iSCSI_TargetPortal) == 24);

// ---- sessions -------------------------------------------------------------

// RM_iSCSI_SessionList: the head, then RM_iSCSI_SessionId entries (at most
// 64).
struct RM_iSCSI_SessionStatistics {
  uint32_t CmdPdus;
  uint32_t RspPdus;
  uint32_t TxDataOctetsHigh;
  uint32_t RxDataOctetsHigh;
  uint32_t DigestErrors;
  uint32_t CxnTimeoutErrors;
  char TargetAlias[256];
  uint32_t Direction;  // 1, 2, else 0
};
static_assert(sizeof(RM_iSCSI_SessionStatistics) == 284);

struct RM_iSCSI_ConnectionInfo {
  RM_IPAddress Source;
  RM_IPAddress Destination;
  RM_IPAddress RedirectedDestination;
  uint32_t MaxSendDataSegmentLength;
  uint32_t TCPMSS;
  uint32_t AuthenticationMethod;  // 1 one-way, 2 mutual, else 0
  uint8_t reserved[2];
  uint8_t HeaderDigest;
  uint8_t DataDigest;
  uint32_t ConnectionID;
  uint32_t State;  // 0 logged in, 1 closed, 2 other
};
static_assert(sizeof(RM_iSCSI_ConnectionInfo) == 84);

struct RM_iSCSI_SessionInfo {
  uint32_t MaxConnections;
  uint32_t MaxOutstandingR2T;
  uint32_t FirstBurstLength;
  uint32_t MaxBurstLength;
  uint8_t InitialR2T;
  uint8_t ImmediateData;
  uint8_t DefaultTime2Wait;
  uint8_t DefaultTime2Retain;
  uint8_t ErrorRecoveryLevel;
  uint8_t DataPDUInOrder;
  uint8_t DataSequenceInOrder;
  uint8_t reserved;
  RM_iSCSI_SessionStatistics Statistics;
  RM_iSCSI_ConnectionInfo Connection;
  uint64_t ISID;
  uint32_t ISIDQualifier;
  uint32_t Status;  // 0 OPEN ... 6 UNKNOWN
  uint16_t TSIH;
  char InitiatorName[256];
  uint8_t Boot;  // 0xFF "N/A", 1 true, else 0
  uint8_t Persistent;
  uint8_t reserved2[4];  // the remote form carries the 668 bytes before
};
static_assert(sizeof(RM_iSCSI_SessionInfo) == 672);
static_assert(offsetof(RM_iSCSI_SessionInfo, Statistics) == 24);
static_assert(offsetof(RM_iSCSI_SessionInfo, Connection) == 308);
static_assert(offsetof(RM_iSCSI_SessionInfo, ISID) == 392);
static_assert(offsetof(RM_iSCSI_SessionInfo, InitiatorName) == 410);
static_assert(offsetof(RM_iSCSI_SessionInfo, Boot) == 666);
static_assert(offsetof(RM_iSCSI_SessionInfo, reserved2) == 668);
inline constexpr uint8_t kBootNotApplicable = 0xFF;

// ---- LUNs -----------------------------------------------------------------

// RM_iSCSI_LunList: the head, then these (at most 512).
struct RM_iSCSI_LunEntry {
  uint32_t LUNNumber;
  uint32_t LUNType;
};
static_assert(sizeof(RM_iSCSI_LunEntry) == 8);

struct RM_iSCSI_LunProperties {
  uint32_t LUNNumber;
  uint32_t reserved;
  char LUNSize[256];
  char BlockSize[256];
  char DeviceModelNumber[256];
  char DeviceVendorName[256];
  char LUNSerialNumber[256];
  uint8_t reserved2[228];
};
static_assert(sizeof(RM_iSCSI_LunProperties) == 1516);

// ---- initiator ------------------------------------------------------------

struct RM_iSCSI_InitiatorProperties {
  char InitiatorName[256];
  char InitiatorAlias[256];
  char DefaultiSCSIName[256];
  RM_iSCSI_LoginOptions LoginOptions;
  RM_iSCSI_AuthOptions AuthOptions;
};
static_assert(sizeof(RM_iSCSI_InitiatorProperties) == 2316);
static_assert(offsetof(RM_iSCSI_InitiatorProperties, AuthOptions) == 772);

struct RM_iSCSI_DefaultLoginOptions {
  RM_iSCSI_LoginOptions LoginOptions;
  uint32_t MaxConnections;
  uint32_t MaxOutstandingR2T;
  uint32_t FirstBurstLength;
  uint32_t MaxBurstLength;
  uint32_t MaxRecvDataSegmentLength;
  uint8_t DefaultTime2Wait;
  uint8_t DefaultTime2Retain;
  uint8_t ErrorRecoveryLevel;
  uint8_t DataPDUInOrder;
  uint8_t DataSequenceInOrder;
  uint8_t reserved[7];
};
static_assert(sizeof(RM_iSCSI_DefaultLoginOptions) == 36);

struct RM_iSCSI_PortStatistics {
  uint32_t NodeRoles;
  uint32_t PortalCount;
  uint32_t NodeCount;
  uint32_t SessionCount;
  uint32_t SessionFailureCount;
  uint32_t SessionDigestErrors;
  uint32_t SessionConnectionTimeout;
  uint32_t SessionFormatErrors;
  uint32_t LoginFailures;
  uint32_t LastFailureTime;
  uint32_t LoginAcceptRsps;
  uint32_t LoginOtherFailRsps;
  uint32_t LoginRedirectRsps;
  uint32_t LoginAuthFailRsps;
  uint32_t LoginAuthFails;
  uint32_t LoginNegoFails;
  uint32_t LogoutNormals;
  uint32_t LogoutOthers;
  uint32_t PortRowStatus;
  uint32_t PortalRole;
  uint32_t PortalProtocol;
  uint32_t PortalTag;
  char LastFailureType[256];
  char LastSessionFailureType[256];
  char LastTgtFailureAddr[256];
  char LastSessionRmtNodeName[225];
  char LastTgtFailureName[224];
  uint8_t reserved[3];
};
static_assert(sizeof(RM_iSCSI_PortStatistics) == 1308);
static_assert(offsetof(RM_iSCSI_PortStatistics, LastFailureType) == 88);
static_assert(offsetof(RM_iSCSI_PortStatistics, LastSessionRmtNodeName) == 856);
static_assert(offsetof(RM_iSCSI_PortStatistics, LastTgtFailureName) == 1081);

// ---- network --------------------------------------------------------------

struct RM_Ini_NetworkProperties {
  uint8_t MACAddress[6];
  uint8_t reserved[2];
  RM_IPAddress IPAddress;
  RM_IPAddress SubnetMask;
  RM_IPAddress DefaultGateway;
  uint16_t MTU;
  uint16_t VLANId;
  uint8_t reserved2;
  uint8_t VLANEnabled;  // 1 yes, 0 no, 2 other
  uint8_t PortSpeed;    // 1 "less than 1Mb", 2 "less than 1Gb", 3 "1Gb", 4 "10Gb", 0 other
  uint8_t PortMaxSpeed; // as PortSpeed
  uint8_t LinkStatus;   // 1 up, 2 anything else
  uint8_t Priority;
  uint8_t DHCPEnabled;  // 1 yes, 0 no, 2 other
  uint8_t ActivePort;
  uint8_t reserved3;
  uint8_t IPv6Supported;
  uint8_t IPv6AutoAssign;  // bytes 82-163 are written only with IPv6
  uint8_t reserved4;
  RM_IPAddress IPv6LinkLocal;
  RM_IPAddress IPv6Routable1;
  RM_IPAddress IPv6Routable2;
  RM_IPAddress IPv6DefaultGateway;
};
static_assert(sizeof(RM_Ini_NetworkProperties) == 164);
static_assert(offsetof(RM_Ini_NetworkProperties, MTU) == 68);
static_assert(offsetof(RM_Ini_NetworkProperties, IPv6Supported) == 81);
static_assert(offsetof(RM_Ini_NetworkProperties, IPv6LinkLocal) == 84);

// RM_Ini_ARPTable: the head, then these (at most 64).
struct RM_Ini_ARPEntry {
  RM_IPAddress Address;  // IPv4, port 0
  uint8_t MACAddress[6];
  uint8_t reserved[2];
};
static_assert(sizeof(RM_Ini_ARPEntry) == 28);

// RM_Ini_RouteTable: the head, then these (at most 64). IPv4 values in the
// first 4 bytes of each field.
struct RM_Ini_RouteEntry {
  uint32_t reserved;
  uint8_t Destination[16];
  uint8_t SubnetMask[16];
  uint8_t Gateway[16];
};
static_assert(sizeof(RM_Ini_RouteEntry) == 52);

}  // namespace iscsi
