// The SAN report's records: hosts, their adapters, the adapters' ports by
// kind, and the collectors' sub-records. Texts are UTF-8 (report::Text,
// 16 bytes each); the field widths of the report cut texts taken from the
// management operations (report::Put), numbers are kept whole. Lists keep the order in which the
// management operations returned their entries. Each host's records are
// written by the one worker that holds the host, then read by a writer.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mgmtcore/rm_api.h"
#include "report/PciRegisters.h"
#include "report/Text.h"

namespace report {

struct PciRegisterRecord {
  // The registers as read, by field (report/PciRegisters.h names them):
  // each value and its width in bits, 0 for one the layout kind does not
  // read. Both empty when the read failed.
  static constexpr int kCount = pci::kFieldCount;
  std::vector<uint32_t> value;
  std::vector<uint8_t> bits;
  uint32_t LayoutKind = 0;
  // The register's text: two, four or eight upper-case hex digits by its
  // width; empty for one not read.
  std::string Register(pci::Field field) const;
};

struct TransceiverRecord {
  Text Temperature, SupplyVoltage, TXBiasCurrent, TXOutputPower, RXInputPower, Vendor, PartNumber, SerialNumber,
      WaveLength, Date, Revision, IdentifierType, ExtIdentifier, Connector;
};

struct PriorityGroupEntry {
  Text PGID, Priorities, Bandwidth;
};

struct CeeRecord {
  Text DCBXState, DCBXMode, LLDPTxState, LLDPRxState, ActivePriorities, PFCPrioritiesState, ActivePFCPriorities,
      PriorityGroupState, PFCEnabled, PFCSync, PFCError, PGEnabled, PGSync, PGError, TLVEnabled, TLVSync, TLVError;
  std::vector<PriorityGroupEntry> groups;
};

// --- Fibre Channel ports -------------------------------------------------

struct FcPortStatsRecord {
  // Slots in the order of the statistics ids 0x402-0x419, 0x420-0x423.
  static constexpr int kCount = 28;
  std::array<Text, kCount> slot;
  enum Slot : int {
    ExCountOrig, ExCountResp, TxSequences, RxSequences, TxFrames, RxFrames, TxWords, RxWords, TxKBCount, RxKBCount,
    LIPCount, NOSCount, ErrorFrames, DumpedFrames, LinkFailures, LossOfSync, LossOfSignal, PrimSeqProtErrs,
    InvalidTxWords, InvalidCRCs, LinkTransitions, ActiveRPIs, ActiveXRIs, ReceiveP_BSY, ReceiveF_BSY,
    PrimitiveSeqTimeouts, ElasticBufOverruns, ArbitrationTimeouts
  };
  const Text& operator[](Slot s) const { return slot[static_cast<size_t>(s)]; }
};

struct ComstarStatsRecord {
  Text Unnamed, ReadKBCount, WriteKBCount, ReadIOCount, WriteIOCount, TotalIOCount, DroppedIOCount,
      OutstandingIOCount, QueuOverFlowCount, BufferFullCount, AbortedIOCount, ScsiStatusErrors, ScsiQueueFullErrors,
      ScsiSenseErrors, ScsiResidualOver, ScsiResidualUnder;
  uint32_t Present = 0;
};

struct DriverParamEntry {
  Text Name, Value;
};

struct FlashLoadEntry {
  Text ProgramType, Description, Revision, ProgramID, StartAddress, Length, Next, Previous, Id, WakeupParameter;
};

struct FcLunRecord {
  Text OSDeviceName, FcpLun, ScsiOsLun, VendorName, ProductName, Revision, DeviceType, Capacity, BlockSize;
};

struct FcTargetRecord {
  Text NodeWWN, PortWWN, FCId, SCSIBusNumber, SCSITargetNumber;
  std::vector<FcLunRecord> luns;
};

struct AuthConfigRecord {
  Text DHPriority, ReAuthInterval, TargetWWN, Mode, BiDirectional, HashPriority, ReAuthenticate,
      AuthenticationState, TimeOut;
  uint32_t Valid = 0;
};

struct VpdEntry {
  Text Value, Keyword;
};

struct FcoeParamsRecord {
  static constexpr int kGroups = 32;
  // GroupCount texts each (at most kGroups).
  std::vector<Text> GroupMembershipCurrent, GroupMembershipConfig, GroupBandwidthCurrent, GroupBandwidthConfig;
  Text FirmwareRev, PrimaryFabricName, PrimarySwitchName, AutoSwitchConfig, CurrentPauseType, ConfigPauseType,
      CurrentFCoEPriority, ConfigFCoEPriority, CurrentPPPPriority, ConfigPPPPriority, DCBXMode, FIPMode, FIPMap,
      SuppAddMode, PrefAddMode, VlanID, CINVlanId, DCBXSync, CurrentUifPortType, ConfigUifPortType;
  uint32_t GroupCount = 0;
  uint32_t Valid = 0;
};

struct LoopMapEntry {
  Text Description, AL_PA;
};

struct WwnRecord {
  Text CurrentWWPN, CurrentWWNN, PendingWWPN, PendingWWNN, FactoryDefaultsWWPN, FactoryDefaultsWWNN,
      NonVolatileWWPN, NonVolatileWWNN, VolatileWWPN, VolatileWWNN;
};

struct VirtualMachineRecord {
  Text VMGuestOS, VMName, VMMemory, VMState;
  uint32_t Valid = 0;
};

struct VirtualPortRecord {
  Text VportName, NumberOfTargets, VPortFcId, VportNodeWWN, VportPortWWN;
  uint32_t Valid = 0;
};

struct FcPortRecord {
  Text SupportedFC4Types, ActiveFC4Types, SymbolicNodeName, OSDeviceName, SupportedSpeed, LinkSpeed, LinkStatus,
      PortType, CNAType, PortWWN, NodeWWN, FabricName, DiscoveredPorts, MaxFrameSize, SupportedClassOfService,
      PortFCID, PFCThrottle;
  std::unique_ptr<FcPortStatsRecord> Statistics;
  std::unique_ptr<ComstarStatsRecord> ComstarStats;
  std::vector<DriverParamEntry> DriverParams;
  std::vector<FcTargetRecord> Targets;
  std::vector<AuthConfigRecord> AuthConfigs;
  std::unique_ptr<PciRegisterRecord> PciRegisters;
  std::vector<FlashLoadEntry> FlashLoadList;
  std::unique_ptr<TransceiverRecord> Transceiver;
  std::unique_ptr<WwnRecord> Wwns;
  std::vector<VpdEntry> Vpd;
  std::unique_ptr<CeeRecord> Cee;
  std::unique_ptr<FcoeParamsRecord> FcoeParams;
  std::vector<LoopMapEntry> LoopMap;
  std::vector<VirtualPortRecord> VirtualPorts;
  std::vector<VirtualMachineRecord> VirtualMachines;
  uint32_t DetailsGathered = 0;
};

// --- NIC functions and ports ------------------------------------------------

struct NicFunctionRecord {
  Text MACAddress, PCIFunction;  // made with the record
  Text DriverName, DriverVersion, DeviceId, VendorId, SubsystemId, SubsystemVendorId, MaximumMTU, CurrentMTU,
      CNAType, PXEBoot, LinkStatus, QOS, InterfaceName, PermMac, SRIOVState, VNICName, VNICMinBandwidth,
      VNICMaxBandwidth;
  uint32_t VNICEnabled = 0;
  uint32_t VNICOuterVlanId = 0;
  uint32_t PhyDataSupported = 0;
  Text LinkSpeedAutoNegotiationState, LinkPartnerAutoNegotiationState, LineRateAdvertised, TimeLink, LengthEstimate,
      PhysicalTemperature, PairASnr, PairBSnr, PairCSnr, PairDSnr, PairAMSE, PairBMSE, PairCMSE, PairDMSE,
      FrameErrors, CRCErrors, CableNVP, LinkDownReason, MDIPLLEvents, MDILinkUptime, EMIEvents, PHYFrames,
      MDICRC8Err, PHYConfigID, PHYFirmwareVersion;
  std::unique_ptr<PciRegisterRecord> PciRegisters;
};

struct VirtualFunctionRecord {
  Text MAC, VLANID, LinkStatus, TransmitRate;
};

struct NicPortRecord {
  int16_t portNumber = 0;
  std::unique_ptr<NicFunctionRecord> function;
  std::unique_ptr<CeeRecord> Cee;
  std::unique_ptr<TransceiverRecord> Transceiver;
  std::vector<VirtualFunctionRecord> VirtualFunctions;
};

// --- iSCSI -------------------------------------------------------------------

struct IscsiStatsRecord {
  Text NodeRoles, PortalCount, NodeCount, SessionCount, SessionFailureCount, LastSessionFailureType,
      LastSessionRemoteNodeName, SessionDigestErrors, SessionConnectionTimeout, FormatErrors, LoginFailures,
      LastFailureTime, LastFailureType, LastFailureTargetName, LastFailureTargetAddress, LoginAcceptResponses,
      LoginOtherFailureResponses, LoginOtherRedirectResponses, LoginAuthFailureResponses, LoginAuthFailures,
      LoginNegFailures, LogoutNormals, LogoutOthers, PortRowStatus, PortalRole, PortalProtocol, PortalTag;
};

struct IscsiInitiatorRecord {
  Text DefaultiScsiName, InitiatoriScsiName, InitiatorAlias, IntialR2T, ImmediateData, HeaderDigest, DataDigest,
      MaxConnections, MaxOutstandingR2T, FirstBurstLength, MaxBurstLength, DefaultTime2Wait, DefaultTime2Retain,
      ErrorRecoveryCycle, DataPDUInOrder, DataSeqInOrder, MaxRecvDataSegLength, TCPWindowSize, AuthMethod,
      TargetCHAPName, InitiatorCHAPName;
};

struct IscsiPortalRecord {
  Text TargetPortalIPAddress, TargetPortalIPPort, PortalGroupTag;
};

struct IscsiSessionRecord {
  Text SessionInitiatorName, Status, TSIH, SessionISID, iScsiBoot, InitialR2T, ImmediateData, MAXConnections,
      MAXOutstandingR2T, FirstBurstLength, MAXBurstLength, DefaultTimeToWait, DefaulttimeToRetain,
      ErrorRecoveryLevel, DataPDUInOrder, DataSequnceInOrder, SessionDirection, CmdPDUs, ResponsePDUs,
      TransmitDataOctets, RecievDataOctets, DigestErrors, ConnectionTimeoutErrors, SessionTargetAlias,
      iScsiConnectionID, SourceIPAddress, DestinationIPAddress, RedirectedDestinationIPAddress, ConnectionStatus,
      SourceIPPort, DestinationIPPort, RedirectedDestinationIPPort, AuthenticationMethod, HeaderDigest, DataDigest,
      MaxSendDataSegmentLength, TCPMSS;
};

struct IscsiLunRecord {
  Text LunNumber, VendorName, ModelNumber, LunName, SerialNumber, Capacity, BlockSize;
};

struct IscsiTargetRecord {
  Text TargetiScsiName, AliasName, Status, Sessions;
  std::vector<IscsiPortalRecord> portals;
  std::vector<IscsiSessionRecord> sessions;
  std::vector<IscsiLunRecord> luns;
};

struct LogicalHbaRecord {
  Text MACAddress;
  std::unique_ptr<IscsiStatsRecord> Statistics;
  std::unique_ptr<IscsiInitiatorRecord> Initiator;
  std::vector<IscsiTargetRecord> Targets;
};

struct RouteEntry {
  Text IPAddress, SubNetMask, Gateway;
};

struct ArpEntry {
  Text MACAddress, IPAddress;
};

struct IscsiPortRecord {
  int16_t portNumber = 0;
  Text MACAddress, PCIFunction, LDTO, DefaultETO, MaximumMTU, MAXCDBLength, CNAType, DHCPEnabled, VLANID,
      VLANEnabled, VLANPriority, IPAddress, SubnetMask, Gateway, LinkStatus, LinkSpeed, MAXPortSpeed,
      MaxBytesPerSecond, MaxIOsPerSecond, PortState, PermMAC;
  std::unique_ptr<CeeRecord> Cee;
  std::unique_ptr<PciRegisterRecord> PciRegisters;
  std::unique_ptr<TransceiverRecord> Transceiver;
  std::vector<RouteEntry> Routes;
  std::vector<ArpEntry> Arps;
  std::vector<LogicalHbaRecord> LogicalHbas;
  std::vector<NicFunctionRecord> NicFunctions;
};

struct FcoePortRecord {
  uint16_t portNumber = 0;
  Text PCIFunction;
  FcPortRecord fc;
  std::vector<NicFunctionRecord> NicFunctions;
};

// --- Adapters and hosts -------------------------------------------------------

struct UmcRecord {
  Text UMCStatus, UMCConfigured, LPVID, MACAddress, FunctionNum, FunctionType, LinkState, MinBandwidth, MaxBandwidth;
};

struct ProfileConfiguration {
  Text ProfileID, MCtype, SRIOVState;
  std::array<Text, 4> PortFunctions;
  uint32_t portCount = 0;
};

struct ProfileRecord {
  Text NoOfPorts, MaxFCoEFunctions, MaxiSCSIFunctions, MixedModeIOAllowed, ConcurrentModeIOAllowed, RebootRequired,
      RoCEFunctionAllowed;
  ProfileConfiguration active, afterReboot;
};

struct AdapterRecord {
  Text AdapterName, SerialNumber, Manufacturer, DeviceId;
  uint32_t IsIscsiAdapter = 0, IsNicAdapter = 0, IsFcoeAdapter = 0, HasFeature425 = 0, HasNicFunctions = 0,
           HasProfileManagement = 0;
  uint32_t PortCount = 0;
  // Ports by the adapter's kind: iSCSI, NIC, FCoE, else Fibre Channel.
  std::vector<IscsiPortRecord> iscsiPorts;
  std::vector<NicPortRecord> nicPorts;  // a NIC adapter's ports, or a mixed adapter's NIC functions
  std::vector<FcoePortRecord> fcoePorts;
  std::vector<FcPortRecord> fcPorts;
  // The adapter collectors' texts.
  Text Model, ModelDescription, VendorSpecificID, HardwareVersion, BootVersion, DriverName, DriverVersion,
      KernelVersion, FirmwareVersion, OperationalName, Sli1Name, Sli2Name, Sli3Name, OptionRomVersion,
      NodeSymbolicName, SubDeviceId, SubVendorId, PCIFunction, VNTagState, ServiceProcessorFWName,
      ServiceProcessorFWVersion, ULPFWVersion, ULPFWName, FirmwareStatus, IPLFilename, NCSIVersion,
      UniversalBootVersion, X86BootVersion, EFIBootVersion, FCODEVersion, UEFIBIOSVersion, UEFINICVersion,
      UEFIFCODEVersion, UEFIiSCSIVersion, HBATemperature, PCIExpressLinkSpeed, PCIExpressBusWidth,
      NicFirmwareVersion, NicOperationalName;
  Text UMCEnabled;
  uint32_t PersonalityCount = 0;
  Text CurrentPersonality, ConfiguredPersonality;
  std::vector<Text> Personalities;
  uint32_t HasPersonalities = 0;
  std::vector<UmcRecord> UmcRecords;
  std::vector<ProfileRecord> Profiles;

  bool IsConverged() const { return IsIscsiAdapter || IsNicAdapter || IsFcoeAdapter; }
};

struct HostRecord {
  Text RemoteManagerVersion, OperatingSystem;
  Text HostName, IPAddress, PortNumber;
  Text KeyManagerVersion, SelectedKeyManagerClient, KeyManagerParamsFile, PolicyFile, HostId;
  std::array<uint8_t, 12> SecurityInfo{};
  std::vector<uint8_t> KeyManagerClients, CryptoParams, ELuns, EAdapters;
  uint32_t KeyManagerClientCount = 0, CryptoParamCount = 0, ELunCount = 0, EAdapterCount = 0;
  std::vector<std::unique_ptr<AdapterRecord>> adapters;
  uint32_t IsCimHost = 0;
  // The management address the host was reached by, made once then: every
  // read of the host goes by it. None for this host and the hosts seen in
  // band, which the all-zero address reaches.
  std::optional<RM_HostAddr> Address;

  // The host's adapter records, each listed once: an adapter with FCoE and
  // iSCSI functions side by side is two of them, and counts as the records
  // the report lists.
  int32_t AdapterCount() const { return static_cast<int32_t>(adapters.size()); }
};

// The report's host chain in its order.
using HostChain = std::vector<std::unique_ptr<HostRecord>>;

}  // namespace report
