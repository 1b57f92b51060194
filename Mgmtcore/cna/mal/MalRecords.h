// The fixed records of the MAL_ layer: what the readers fill from the NODA
// tree and what the setters take. Every record is caller-owned and cleared
// by the caller; the readers fill it in place. Numbers are 32-bit host
// order, texts NUL-terminated and cut to their array, addresses and MACs
// bytes in network order. Layouts are fixed (the CRM_ operations and the
// converged model read fields at these places), so each record's size is
// asserted.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cna/mal/MalStatus.h"

namespace mal {

// ---- values ----------------------------------------------------------

// An IPv6 address and the text it was read from.
struct MalIPv6Address {
  uint8_t address[16];
  char text[64];
};
static_assert(sizeof(MalIPv6Address) == 80);

// An address that is IPv4 or IPv6, told by bit 0 of the enclosing record's
// flags (kMalFlagIPv6); the text holds the full IPv6 form only.
struct MalIpAddress {
  uint8_t ipv4[4];
  uint8_t ipv6[16];
  char text[64];
};
static_assert(sizeof(MalIpAddress) == 84);
inline constexpr uint16_t kMalFlagIPv6 = 0x1;

// ---- controller, ports, NIC functions --------------------------------

struct MalVKProperties {
  int32_t MaxSupportedController;
  char ControllerType[256];
  char PortControllerName[256];
  char ProtocolSupported[256];
  int32_t FATDataValid;
  uint32_t PersonalityManagementWord;
  int32_t OnDieTemperature;
  char Manufacturer[32];
  char ModelNumber[32];
  char Description[64];
  char SerialNumber[64];
  char Capabilities[128];
  char ActiveFirmwareVersion[32];
  char FirmwareVersionOnFlash[32];
  char BIOSVersion[32];
  char BootCodeVersion[32];
  char FirmwareStatus[256];
  char ControllerStatus[256];
  char KorvatSerialNumber[256];
  char OEMSerialNumber[256];
  char IPLFileName[32];
  char NCSIVersion[32];
  char FCoEUniversalVersion[32];
  char FCoEx86BIOSVersion[32];
  char FCoEEFIVersion[32];
  char FCoEFCODEVersion[32];
  char UEFIBIOSVersion[32];
  char UEFINICVersion[32];
  char UEFIFCODEVersion[32];
  char UEFISCSIVersion[32];
  char PCIExpressLinkSpeed[32];
  char PCIExpressBusWidth[32];
  char PHYConfigurationId[32];
  char PHYFirmwareVersion[32];
  char FFVName[36];
  char PXEBIOSVersion[32];
};

struct MalEventLogEntry {
  int32_t SequenceNumber;
  int32_t TimeStamp;
  char Severity[256];
  char Description[256];
  int32_t ErrorCode;
};

struct MalPortProperties {
  int32_t BeaconState;
  int32_t PortNumber;
  int32_t PortState;
  char PhysicalLinkStatus[32];
  char PortName[32];
  uint32_t TransceiverA0[64];  // MAL_GetTransceiverData
  uint32_t TransceiverA2[64];
  char FCoEWWPN[32];
  char InterfaceType[32];
  uint32_t PHYType;
  char FCoELinkSpeed[32];
};

struct MalPciIds {
  uint32_t VendorID;
  uint32_t DeviceID;
  uint32_t SubsysDeviceID;
  uint32_t SubsysVendorID;
  uint32_t DomainNumber;
  uint32_t BusNumber;
  uint32_t DeviceNumber;
  uint32_t FunctionNumber;
};
static_assert(sizeof(MalPciIds) == 32);

struct MalDriverInfo {
  char DriverName[32];
  char DriverVersion[32];
};
static_assert(sizeof(MalDriverInfo) == 64);

struct MalNicCimProperties {
  uint8_t IPv4Address[4];
  uint8_t SubnetMask[4];
  uint8_t GateWay[4];
  MalIPv6Address IPv6Address;
  MalIPv6Address IPv6Gateway;
  char AddressOrigin[256];
  char IPProtocolEndPointName[256];
  char IPProtocolIfType[256];
  char Capabilities[256];
  char EnabledCapabilities[256];
  char LinkTechnology[256];
  char ProtocolIfType[256];
};
static_assert(sizeof(MalNicCimProperties) == 1964);

struct MalVNicInfo {
  int32_t vNICEnabled;
  char vNICName[32];
  int32_t OuterVLANID;
  int32_t MinBandwidth;
  int32_t MaxBandwidth;
};
static_assert(sizeof(MalVNicInfo) == 48);

struct MalNetworkBootConfig {
  char AvailableNetworkBootMethods[128];
  char NetworkBootMethod[16];
  int32_t NetworkBootState;
  int32_t VLANId;
  int32_t VLANPriority;
  uint8_t VolatileMACAddress[6];
};
static_assert(sizeof(MalNetworkBootConfig) == 164);

struct MalNicProperties {
  MalPciIds pci;
  uint8_t MACAddress[6];
  uint8_t PermanentMACAddress[6];
  MalDriverInfo driver;
  MalNicCimProperties cim;
  MalVNicInfo vnic;
  MalNetworkBootConfig networkBoot;
  int32_t PortNumber;
  int32_t MinBitsPerSecond;
  int32_t MaxBitsPerSecond;
  int32_t MaxMTUSize;
  int32_t MTUSize;
  char IfName[32];
  char LogicalLinkStatus[32];
  uint8_t pciConfig[256];
  char PortSpeed[32];
  int32_t SRIOVState;
  int32_t VEPAState;
  int32_t IsVF;
  int32_t IsRoCEEnabled;
  uint8_t FactoryDefaultMACAddress[6];
};

struct MalNicConfig {
  uint8_t MACAddress[6];
  uint8_t PermanentMACAddress[6];
  int32_t ActivePort;
  int32_t MaxMTUSize;
  char LogicalLinkStatus[32];
  char PortSpeed[32];
  char PortMaxSpeed[36];
};

// ---- iSCSI initiator --------------------------------------------------

struct MalLoginOptions {
  char InitialR2T[16];
  char ImmediateData[16];
  char HeaderDigest[32];
  char DataDigest[32];
};
static_assert(sizeof(MalLoginOptions) == 96);

// The secrets are never returned by the CRM_ reads and never traced.
struct MalAuthOptions {
  char AuthenticationMethod[256];
  char InitiatorCHAPName[256];
  char InitiatorSecret[20];
  char TargetCHAPName[256];
  char TargetSecret[20];
};
static_assert(sizeof(MalAuthOptions) == 808);

struct MaliSCSIQoS {
  int32_t MinBitsPerSecond;
  int32_t MaxBitsPerSecond;
  int32_t MaxBytesPerSecond;
  int32_t MaxIosPerSecond;
};

// The default login options block: its texts and numbers.
struct MalDefaultLoginOptions {
  MalLoginOptions texts;
  int32_t MaxConnections;
  int32_t MaxOutstandingR2T;
  int32_t FirstBurstLength;
  int32_t MaxBurstLength;
  int32_t DefaultTime2Wait;
  int32_t DefaultTime2Retain;
  int32_t ErrorRecoveryLevel;
  int32_t DataPDUInOrder;
  int32_t DataSequenceInOrder;
  int32_t MaxRecvDataSegmentLength;
  int32_t reserved;
};

struct MaliSCSILogicalProperties {
  char InitiatoriSCSIName[224];
  char InitiatorAlias[256];
  MalDefaultLoginOptions defaults;  // offset 480
  MalLoginOptions loginOptions;     // offset 620
  MalAuthOptions auth;
  MaliSCSIQoS qos;
  int32_t Enabled;
};
static_assert(offsetof(MaliSCSILogicalProperties, defaults) == 480);
static_assert(offsetof(MaliSCSILogicalProperties, loginOptions) == 620);

struct MaliSCSIPhysicalProperties {
  MalPciIds pci;        // 0
  MalDriverInfo driver; // 32
  MalVNicInfo vnic;     // 96
  int32_t DefaultETO;
  int32_t LDTO;
  int32_t MaxCDBLength;
  int32_t PortNumber;
  int32_t iSCSIBIOSEnable;
  uint8_t pciConfig[256];  // 164
};
static_assert(offsetof(MaliSCSIPhysicalProperties, vnic) == 96);
static_assert(offsetof(MaliSCSIPhysicalProperties, pciConfig) == 164);

struct MalTcpIpConfig {
  uint8_t InitiatorIPAddress[4];
  uint8_t InitiatorSubnetMask[4];
  uint8_t DefaultGateway[4];
  MalIPv6Address InitiatorLinkLocalAddress;
  MalIPv6Address InitiatorRoutableAddress1;
  MalIPv6Address InitiatorRoutableAddress2;
  MalIPv6Address DefaultIPv6Gateway;
  int32_t IPv6Enabled;
  int32_t IPv6AutoAssign;
  int32_t VLANEnabled;
  int32_t VLANId;
  int32_t Priority;
  int32_t DHCPEnabled;
};

struct MalArpEntry {
  uint8_t IPAddress[4];
  uint8_t MACAddress[6];
  int32_t tag;
};
inline constexpr uint32_t kMalMaxArpEntries = 64;

struct MaliSNSServer {
  int32_t tag;
  uint8_t ipv4[4];
  MalIPv6Address ipv6;
  int32_t PortNumber;
  uint16_t flags;  // kMalFlagIPv6: the IPv6 address applies
  uint16_t reserved;
};
static_assert(offsetof(MaliSNSServer, flags) == 92);
inline constexpr uint32_t kMalMaxIsnsServers = 4;

struct MaliSNSProperties {
  int32_t iSNSEnabled;
  MaliSNSServer servers[kMalMaxIsnsServers];
};

struct MaliSCSIStatistics {
  int32_t LastFailureTime;
  int32_t LoginAcceptRsps;
  int32_t LoginAuthFailRsps;
  int32_t LoginAuthFails;
  int32_t LoginFailures;
  int32_t LoginNegoFails;
  int32_t LoginOtherFailRsps;
  int32_t LoginRedirectRsps;
  int32_t LogoutNormals;
  int32_t LogoutOthers;
  int32_t NodeCount;
  int32_t NodeRoles;
  int32_t PortalCount;
  int32_t PortalProtocol;
  int32_t PortalRole;
  int32_t PortalTag;
  int32_t PortRowStatus;
  int32_t SessionConnectionTimeout;
  int32_t SessionCount;
  int32_t SessionDigestErrors;
  int32_t SessionFailureCount;
  int32_t SessionFormatErrors;
  char LastFailureType[256];
  char LastSessionFailureType[256];
  char LastSessionRmtNodeName[224];
  char LastTgtFailureAddr[256];
  char LastTgtFailureName[224];
};
static_assert(offsetof(MaliSCSIStatistics, LastFailureType) == 88);

// What MAL_SetiSCSILogicalProperties takes (the QoS values are written
// through the QoS operations, not here).
struct MalInitiatorNames {
  char InitiatoriSCSIName[224];
  char InitiatorAlias[32];
  uint32_t MaxBytesPerSecond;
  uint32_t MaxIosPerSecond;
  char DefaultiSCSIName[224];  // room for the third name of the record
};

// ---- targets, portals, sessions, LUNs ---------------------------------

struct MalTargetPortal {
  MalIpAddress address;
  int32_t TargetPortNumber;
  int32_t PortalGroupTag;
  uint16_t flags;
};
static_assert(sizeof(MalTargetPortal) == 96);
inline constexpr uint32_t kMalMaxTargetPortals = 64;

struct MalSendTargetPortal {
  MalIpAddress address;
  uint16_t flags;
  uint8_t PortMacAddress[6];
  int32_t PortNumber;
  uint32_t reserved;
};
static_assert(sizeof(MalSendTargetPortal) == 100);
inline constexpr uint32_t kMalMaxSendTargetPortals = 128;

struct MalSendTargetPortalProperties {
  MalLoginOptions loginOptions;
  MalAuthOptions auth;  // 96
};
static_assert(sizeof(MalSendTargetPortalProperties) == 904);

struct MalTargetProperties {
  MalTargetPortal portals[kMalMaxTargetPortals];
  MalLoginOptions loginOptions;  // 6144
  MalAuthOptions auth;           // 6240
  char TargetISCSIName[256];
  char TargetAlias[256];
  int32_t ETO;
};
static_assert(offsetof(MalTargetProperties, loginOptions) == 6144);
static_assert(offsetof(MalTargetProperties, auth) == 6240);

struct MalConnectionProperties {
  int32_t MaxSendDataSegmentLength;
  int32_t TCPMSS;
  char AuthenticationMethod[32];
  char DataDigest[32];
  char HeaderDigest[32];
  MalIpAddress source;
  MalIpAddress destination;
  MalIpAddress redirectedDestination;
  int32_t iSCSIConnectionID;
  int32_t SourcePortNumber;
  int32_t DestinationPortNumber;
  int32_t RedirectedDestinationPort;
  char Status[32];
  uint16_t flags;  // kMalFlagIPv6: the three addresses are IPv6
};

struct MalSessionLoginOptions {
  char InitialR2T[16];
  char ImmediateData[16];
  int32_t MaxConnections;
  int32_t MaxOutstandingR2T;
  int32_t FirstBurstLength;
  int32_t MaxBurstLength;
  int32_t DefaultTime2Wait;
  int32_t DefaultTime2Retain;
  int32_t ErrorRecoveryLevel;
  int32_t DataPDUInOrder;
  int32_t DataSequenceInOrder;
};

struct MalSessionStatistics {
  int32_t CmdPdus;
  int32_t RspPdus;
  int32_t TxDataOctetsHigh;
  int32_t RxDataOctetsHigh;
  int32_t DigestErrors;
  int32_t CxnTimeoutErrors;
  char SessionDirection[256];
  char SessionTargetAlias[256];
};

struct MalSessionProperties {
  MalSessionLoginOptions negotiated;
  MalSessionStatistics statistics;
  MalConnectionProperties connection;
  uint64_t ISID;
  uint32_t ISIDQualifier;
  int32_t SessionTSIH;
  char SessionInitiatorName[224];
  char SessionStatus[32];
  char iSCSIBoot[16];
  int32_t Persistent;
};

struct MalLunProperties {
  uint32_t LUNType;
  char LUNNumber[256];
  char LUNSize[256];
  char BlockSize[256];
  char DeviceVendorName[256];
  char DeviceModelNumber[256];
  char LUNSerialNumber[256];
};

struct MalRouteEntry {
  uint8_t Destination[4];
  uint8_t SubnetMask[4];
  uint8_t Gateway[4];
  int32_t tag;
};
inline constexpr uint32_t kMalMaxRouteEntries = 64;

// Inputs of the iSCSI actions (built by the CRM_ callers).
struct MalPortalAddress {
  MalIpAddress address;
  int32_t PortNumber;
  uint16_t flags;
};
struct MalTargetToAdd {
  char TargetName[256];
  MalIpAddress address;
  int32_t PortNumber;
  int32_t BootTarget;
  int32_t newTargetTag;  // output
  uint16_t flags;
};
struct MalLoginRequest {
  MalIpAddress address;
  int32_t PortNumber;             // -1: none
  char SessionInitiatorName[224];
  int32_t ISIDQualifier;          // -1: none
  uint16_t flags;
};

// ---- DCB --------------------------------------------------------------

struct MalLldpProperties {
  int32_t TxState;
  int32_t RxState;
  int32_t PortDescriptionTLV;
  int32_t SystemDescriptionTLV;
  int32_t SystemNameTLV;
  int32_t SystemCapabilitiesTLV;
};

struct MalDcbxPortVars {
  int32_t OperatingVersion;
  int32_t MaxVersion;
  int32_t DCBXMode;  // 1 CEE, 0 CIN
  int32_t DCBXState;
};

struct MalDcbPfcProperties {
  int32_t AdminWilling;
  int32_t AdminAdvertise;
  int32_t AdminEnabled;
  int32_t AdminPriorityBitMap;
  int32_t unused[2];
  int32_t OperSynced;
  int32_t OperError;
  int32_t OperOperationalMode;
  int32_t OperPriorityBitMap;
};

struct MalPgEntry {
  int32_t unused;
  int32_t PriorityMembership;
  int32_t Bandwidth;
};

struct MalPgProperties {
  MalPgEntry admin[8];
  int32_t AdminWilling;
  int32_t AdminAdvertise;
  int32_t AdminEnabled;
  int32_t AdminNumPGSupported;
  int32_t AdminPG15PriorityMembership;
  MalPgEntry oper[8];
  int32_t unused[2];
  int32_t OperSynced;
  int32_t OperError;
  int32_t OperOperationalMode;
  int32_t OperNumPGSupported;
  int32_t OperPG15PriorityMembership;
};

struct MalQcnProperties {
  int32_t AdminAdvertise;
  int32_t AdminEnabled;
  int32_t AdminCNPVBitMap;
  int32_t unused;
  int32_t AdminWilling;
  int32_t PeerAdvertise;
  int32_t PeerEnabled;
  int32_t PeerError;
  int32_t PeerCNPVBitMap;
  int32_t PeerReadyBitMap;
  int32_t PeerWilling;
  int32_t OperError;
  int32_t OperOperationalMode;
  int32_t OperCNPVBitMap;
  int32_t OperReadyBitMap;
  int32_t OperSynced;
};

struct MalAppTlvEntry {
  int32_t ProtocolSelector;
  int32_t ProtocolID;
  int32_t PriorityBitMap;
  int32_t OUI;
};
inline constexpr uint32_t kMalMaxAppTlvs = 15;

struct MalAppTlvProperties {
  int32_t AdminWilling;
  int32_t AdminAdvertise;
  int32_t AdminEnabled;
  MalAppTlvEntry admin[kMalMaxAppTlvs];
  int32_t unused[2];
  int32_t OperSynced;
  int32_t OperError;
  int32_t OperOperationalMode;
  MalAppTlvEntry oper[kMalMaxAppTlvs];
};

struct MalAppTlvRequest {
  int32_t ProtocolSelector;
  int32_t ProtocolID;
  int32_t PriorityBitMap;
};

// ---- port, function and controller settings ---------------------------

struct MalPortSettings {
  int32_t beacon;     // 1 on, 0 off, -1 none
  int32_t portState;  // 1 enabled, 0 disabled, other: leave
};

struct MalNicSettings {
  int32_t unused;
  int32_t MaxBitsPerSecond;  // -1: leave
  uint8_t MACAddress[6];     // not valid: leave
  int32_t SRIOVState;        // 1, 0, -1 leave
  int32_t VEPAState;
};

inline constexpr uint32_t kMalPersonalityNameSize = 20;
inline constexpr uint32_t kMalMaxPersonalities = 48;
struct MalPersonalityInfo {
  char current[kMalPersonalityNameSize];
  char configured[kMalPersonalityNameSize];
  uint32_t count;
  char available[kMalMaxPersonalities][kMalPersonalityNameSize];  // not terminated at 20 characters
};

inline constexpr uint32_t kMalMaxLinkConfigs = 32;
struct PortLinkReConfigInfo {
  uint32_t ActiveLinkConfigID;
  uint32_t ConfiguredLinkConfigID;
  uint32_t count;  // configurations with a non-zero id
  struct {
    uint32_t linkConfigID;
    char description[32];
  } configs[kMalMaxLinkConfigs];
};

}  // namespace mal
