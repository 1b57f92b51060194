// The sections of the flat-table report: title, what leads the header row
// and the header's columns, in output order. Sections 1-23 are always
// written, 24-42 when a converged adapter is in the report.
#pragma once
#include <initializer_list>

namespace report {

enum class FlatLead {
  None,      // the header is the columns alone
  HostName,  // "HostName" first
  Host,      // "Host" first
  PerPort,   // no common header: each port brings its own header row
};

struct FlatSection {
  const char* title;
  FlatLead lead;
  std::initializer_list<const char*> columns;
};

inline constexpr int kFlatBaseSections = 23;
inline constexpr int kFlatSectionCount = 42;

#define KVT_FLAT_DCB_COLUMNS                                                                                    \
  "Adapter", "WWPN_MAC", "DCBXState", "DCBXMode", "LLDPTxState", "LLDPRxState", "ActiveFCOEPriority",          \
      "PFCProritiesState", "ActivePFCPriorities", "PriorityGroupState", "PGID", "Priorities", "Bandwidth", "PGID", \
      "Priorities", "Bandwidth", "PGID", "Priorities", "Bandwidth", "PGID", "Priorities", "Bandwidth", "PGID",      \
      "Priorities", "Bandwidth", "PGID", "Priorities", "Bandwidth", "PGID", "Priorities", "Bandwidth", "PGID",      \
      "Priorities", "Bandwidth"
#define KVT_FLAT_DCB_FEATURE_COLUMNS                                                                            \
  "Adapter", "WWPN_MAC", "PFCEnabled", "PFCSync", "PFCError", "PGEnabled", "PGSync", "PGError", "TLVEnabled",  \
      "TLVSync", "TLVError"
#define KVT_FLAT_TRANSCEIVER_COLUMNS                                                                            \
  "AdapterName", "PortWWN", "Vendor", "IdentifierType", "ExtIdentifier", "Connector", "WaveLength", "Date",     \
      "SerialNumber", "PartNumber", "Revision", "Temperature", "SupplyVoltage", "TxBiasCurrent", "TxOutputPower", \
      "RxInputPower"
#define KVT_FLAT_UMC_COLUMNS                                                                                    \
  "SerialNumber", "MACAddress", "FunctionNumber", "FunctionType", "Linkstate", "LPVID", "MaximumBandwidth",     \
      "MinimumBandwidth"

inline const FlatSection kFlatSections[kFlatSectionCount] = {
    {"DiscoveryInformation", FlatLead::None,
     {"NumberOfHosts", "NumberOfFabrics", "NumberOfAdapters", "NumberOfAdapterPorts", "NumberOfTargetPorts"}},
    {"HostInformation", FlatLead::HostName,
     {"HostId", "NumberOfAdapters", "NumberOfAdapterPorts", "NumberOfFabrics", "NumberOfTargetPorts",
      "NumberOfVPorts", "NumberOfVirtualMachines", "ServerVersion", "OperatingSystem", "HostIPAddress"}},
    {"AdapterInformation", FlatLead::HostName,
     {"AdapterName", "Manufacturer", "Model", "Model Desc", "SerialNumber", "HardwareVersion", "DeviceId",
      "HBA Temperature", "FirmwareStatus", "UMCEnabled", "NumberofPersonalities", "CurrentPersonality",
      "ConfiguredPersonality", "SupportedPersonalities", "IPLFilename", "NCSIVersion", "FCoEUniversalVersion",
      "FCoEx86BIOSVersion", "FCoEEFIVersion", "FCoEFCODEVersion", "UEFIBIOSVersion", "UEFINICVersion",
      "UEFIFCODEVersion", "UEFIiSCSIVersion", "PCIExpressLinkSpeed", "PCIExpressBusWidth", "VNTagState"}},
    {"PortInformation", FlatLead::HostName,
     {"AdapterName", "PortWWN", "NodeWWN", "FabricName", "BootVersion", "VPortFCID", "DriverVersion", "DriverName",
      "FirmwareVersion", "DiscoveredPorts", "PortType", "CNAType", "PFCThrottle", "OSDeviceName",
      "SymbolicNodeName", "SupportedFC4Types", "LinkStatus", "LinkSpeed"}},
    {"PortStatistics", FlatLead::HostName,
     {"AdapterName", "PortWWN", "TxFrames", "TxWords", "TxKBCount", "TxSequences", "LIPCount", "ErrorFrames",
      "LinkFailures", "LossOfSignal", "InvalidTxWords", "ExCountOrig", "ActiveXRIs", "ReceiveP_BSY",
      "LinkTransitions", "ElasticBufOverruns", "RxFrames", "RxWords", "RxKBCount", "RxSequences", "NOSCount",
      "DumpedFrames", "LossOfSync", "PrimSeqProtErrs", "InvalidCRCs", "ExCountResp", "ActiveRPIs", "ReceiveF_BSY",
      "PrimitiveSeqTimeouts", "ArbitrationTimeouts", "ReadKBCount", "WriteKBCount", "ReadIOCount", "WriteIOCount",
      "TotalIOCount", "DroppedIOCount", "OutstandingIOCount", "QueuOverFlowCount", "BufferFullCount",
      "AbortedIOCount", "ScsiStatusErrors", "ScsiQueueFullErrors", "ScsiSenseErrors", "ScsiResidualOver",
      "ScsiResidualUnder"}},
    {"Firmware", FlatLead::HostName,
     {"AdapterName", "PortWWN", "CurrentVersion", "OperationalName", "SLI-1Name", "SLI-2Name", "SLI-3Name",
      "KernelVersion", "ServiceProcessorFWName", "ULPFWName", "FCUniversalBIOSVersion", "FCx86BIOSVersion",
      "FCEFIBIOSVersion", "FCFCODEVersion"}},
    {"SollikFirmware", FlatLead::HostName,
     {"AdapterName", "PortWWN", "CurrentVersion", "OperationalName", "BootBiosVersion", "PowerupBootCodeVersion"}},
    {"WWNManagement", FlatLead::HostName,
     {"AdapterName", "PortWWN", "CurrentWWNN", "CurrentWWPN", "PendingWWNN", "PendingWWPN", "FactoryDefaultsWWNN",
      "FactoryDefaultsWWPN", "NonVolatileWWNN", "NonVolatileWWPN", "VolatileWWNN", "VolatileWWPN"}},
    {"DriverParameters", FlatLead::PerPort, {}},
    {"Diagnostics", FlatLead::PerPort, {}},
    {"FlashContents", FlatLead::HostName,
     {"AdapterName", "PortWWN", "ProgramType", "Revision", "Description", "ProgramID", "StartAddress", "Length",
      "Next", "Previous", "WakeupParameter"}},
    {"TargetInformation", FlatLead::HostName,
     {"AdapterName", "PortWWN", "TargetPortWWN", "NodeWWN", "FCId", "SCSIBusNumber", "SCSITargetNumber"}},
    {"LUNInformation", FlatLead::HostName,
     {"AdapterName", "PortWWN", "TargetPortWWN", "VendorName", "ProductName", "Revision", "FcpLun", "ScsiOsLun",
      "OSDeviceName", "LunCapacity", "BlockSize"}},
    {"TransceiverData", FlatLead::HostName, {KVT_FLAT_TRANSCEIVER_COLUMNS}},
    {"VPorts", FlatLead::HostName,
     {"AdapterName", "PortWWN", "VportNodeWWN", "VportPortWWN", "NumberOfTargets", "VPortFcId", "VportName"}},
    {"VMs", FlatLead::HostName, {"AdapterName", "PortWWN", "VMGuestOS", "VMMemory", "VMName", "VMState"}},
    {"DHCHAP", FlatLead::HostName,
     {"AdapterName", "PortWWN", "TargetWWN", "Mode", "Timeout", "BiDirectional", "Re-authenticate",
      "Re-authinterval", "DHPriority", "HashPriority", "AuthenticationState"}},
    {"VPD", FlatLead::Host, {"AdapterName", "PortWWN", "ProductName", "PN", "SN", "V0", "V1", "V2", "V4"}},
    {"CEE-QM7400 Series", FlatLead::HostName,
     {"AdapterName", "PortWWN", "AutoSwitchConfig", "CurrentPauseType", "ConfigPauseType", "CurrentFCoEPriority",
      "ConfigFCoEPriority", "CurrentPPPPriority", "ConfigPPPPriority", "CurrentUifPortType", "ConfigUifPortType",
      "FirmwareRev", "DCBXMode", "DCBXSync"}},
    {"DCB-Arkavellon Series", FlatLead::Host, {KVT_FLAT_DCB_COLUMNS}},
    {"DCBFeature-Arkavellon Series", FlatLead::Host, {KVT_FLAT_DCB_FEATURE_COLUMNS}},
    {"FIP", FlatLead::Host,
     {"AdapterName", "WWPN", "PrimaryFabricName", "PrimarySwitchName", "DCBVLANID", "FCMap", "CINVLANID"}},
    {"UMC", FlatLead::Host, {KVT_FLAT_UMC_COLUMNS}},
    // The converged sections.
    {"iScsiPortAttributes", FlatLead::Host,
     {"Adapter", "MACAddress", "PermMAC", "DriverName", "DriverVersion", "DeviceId", "VendorId", "SubsystemId",
      "SubsystemVendorId", "PCIFunction", "LDTO", "DefaultETO", "MaximumMTU", "MAXCDBLength", "CNAType",
      "DHCPEnabled", "VLANEnabled", "VLANID", "IPAddress", "VLANPriority", "SubnetMask", "Gateway", "MAXPortSpeed",
      "LinkSpeed", "LinkStatus", "MaxBytesPerSecond", "MaxIOsPerSecond"}},
    {"RouteTable", FlatLead::Host, {"AdapterName", "MACAddress", "IPAddress", "SubNetMask", "Gateway"}},
    {"ARPTable", FlatLead::Host, {"AdapterName", "MACAddress", "IPAddress", "MACAddress"}},
    {"iScsiPortStatistics", FlatLead::Host,
     {"Adapter", "MACAddress", "FormatErrors", "LastFailureTargetAddress", "LastFailureTargetName",
      "LastFailureTime", "LastFailureType", "LoginAcceptResponses", "LoginAuthFailureResponses",
      "LoginAuthFailures", "LoginFailures", "LoginNegFailures", "LoginOtherFailureResponses",
      "LoginOtherRedirectResponses", "LoginRedirectResponses", "LogoutNormals", "LogoutOthers",
      "LastSessionFailureType", "LastSessionRemoteNodeName", "NodeCount", "NodeRoles", "PortalCount",
      "PortalProtocol", "PortalRole", "PortalTag", "PortRowStatus", "SessionCount", "SessionFailureCount",
      "SessionConnectionTimeout", "SessionDigestErrors"}},
    {"iScsiiSns", FlatLead::Host, {"Adapter", "MACAddress", "iSNSState", "IPAddress", "Port"}},
    {"InitiatorLoginDetails", FlatLead::Host,
     {"Adapter", "MACAddress", "AuthMethod", "DataDigest", "DefaultiScsiName", "HeaderDigest", "ImmediateData",
      "InitiatorAlias", "InitiatorCHAPName", "InitiatoriScsiName", "IntialR2T", "TargetCHAPName", "DataPDUInOrder",
      "DataSeqInOrder", "DefaultTime2Retain", "DefaultTime2Wait", "ErrorRecoveryCycle", "FirstBurstLength",
      "MaxBurstLength", "MaxConnections", "MaxOutstandingR2T", "MaxRecvDataSegLength", "TCPWindowSize"}},
    {"Targets", FlatLead::Host, {"Adapter", "MACAddress", "Target iScsi Name", "Alias Name", "Status", "Sessions"}},
    {"TargetPortals", FlatLead::Host,
     {"Adapter", "MACAddress", "Target", "PortalGroupTag", "TargetPortalIP Address", "TargetPortalIPPort"}},
    {"TargetSessions", FlatLead::Host,
     {"Adapter", "MACAddress", "Target", "SessionISID", "SessionInitiatorName", "Status", "TSIH", "iScsiBoot",
      "SessionDirection", "CmdPDUs", "ResponsePDUs", "TransmitDataOctets", "RecievDataOctets", "DigestErrors",
      "ConnectionTimeoutErrors", "SessionTargetAlias", "iScsiConnectionID", "ConnectionStatus", "SourceIPAddress",
      "SourceIPPort", "DestinationIPAddress", "DestinationIPPort", "RedirectedDestinationIP Address",
      "RedirectedDestinationIP Port", "InitialR2T", "ImmediateData", "MAXConnections", "MAXOutstandingR2T",
      "FirstBurstLength", "MAXBurstLength", "DefaultTimeToWait", "DefaulttimeToRetain", "ErrorRecoveryLevel",
      "DataPDUInOrder", "DataSequnceInOrder", "AuthenticationMethod", "HeaderDigest", "DataDigest",
      "MaxSendDataSegmentLength", "TCPMSS"}},
    {"TransceiverData", FlatLead::Host, {KVT_FLAT_TRANSCEIVER_COLUMNS}},
    {"Luns", FlatLead::Host,
     {"Adapter", "MACAddress", "LunNumber", "VendorName", "ModelNumber", "LunName", "SerialNumber", "Capacity",
      "BlockSize"}},
    {"DCB", FlatLead::Host, {KVT_FLAT_DCB_COLUMNS}},
    {"DCBFeatures", FlatLead::Host, {KVT_FLAT_DCB_FEATURE_COLUMNS}},
    {"PCIRegisters", FlatLead::Host, {}},
    {"NIC", FlatLead::Host,
     {"AdapterName", "MACAddress", "DriverName", "DriverVersion", "DeviceId", "VendorId", "SubsystemVendorId",
      "PCIFunction", "MaximumMTU", "CurrentMTU", "CNAType", "PXEBoot", "LinkStatus", "QOS", "InterfaceName",
      "PermMAC", "VNICEnabled", "VNICName", "VNICMinBandwidth", "VNICMaxBandwidth", "VNICOuterVlanId",
      "SR-IOVState", "LPVID", "MinimumBandWidth", "MaximumBandWidth"}},
    {"VirtualFunctionList", FlatLead::Host, {"MAC", "VLANID", "LinkStatus", "TransmitRate"}},
    {"PHYData", FlatLead::Host,
     {"AdapterName", "MACAddress", "LinkSpeedAutoNegotiationState", "LinkPartnerAutoNegotiationState",
      "LineRateAdvertised", "TimeLink", "LengthEstimate", "PhysicalTemperature", "PairASnr", "PairBSnr",
      "PairCSnr", "PairDSnr", "PairAMSE", "PairBMSE", "PairCMSE", "PairDMSE", "FrameErrors", "CRCErrors",
      "CableNVP", "LinkDownReason", "MDIPLLEvents", "MDILinkUptime", "EMIEvents", "PHYFrames", "MDICRC8Err"}},
    {"UMC", FlatLead::Host, {KVT_FLAT_UMC_COLUMNS}},
    {"ProfileManagement", FlatLead::Host,
     {"NoOfPorts", "MaxFCoEFunctions", "MaxiSCSIFunctions", "MixedModeIOAllowed", "ConcurrentModeIOAllowed",
      "RoCEFunctionAllowed", "RebootRequired", "ProfileID", "MCtype", "SRIOVState", "Port1", "Port2", "Port3",
      "Port4"}},
};

#undef KVT_FLAT_DCB_COLUMNS
#undef KVT_FLAT_DCB_FEATURE_COLUMNS
#undef KVT_FLAT_TRANSCEIVER_COLUMNS
#undef KVT_FLAT_UMC_COLUMNS

}  // namespace report
