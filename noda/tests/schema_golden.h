// Golden listings of the schema's group types, written from the tables of
// the group descriptions (not from the schema rows): one line per node in
// child order, indented by depth; a property line gives its access, type,
// range, default ("" when empty) and, for a list, its allowed values.
//   P name ro|rw str|int|ip|mask|list min..max "default" {allowed}   G group   A action
#pragma once

namespace schemagolden {

inline constexpr const char* kLinkConfig = R"golden(
P LinkConfigID ro int 0..32 "0"
P LinkConfigDescription ro str 1..32 ""
)golden";

inline constexpr const char* kProfile = R"golden(
P ProfileId ro int 0..256 "0"
P ProfileDescription ro str 1..128 ""
)golden";

inline constexpr const char* kProtocol = R"golden(
P ProtocolName ro str 0..8 "NIC"
P FunctionCount ro int 1..64 ""
)golden";

inline constexpr const char* kActivePort = R"golden(
P MCType ro list 3..7 "None" {UMC,vNIC1,vNIC2,UFP,NPAR,JXFlex,JXUMC,JXFlexQBG,None}
P MaxStoragePFCount ro int 0..8 "0"
P MaxNICPFCount ro int 1..64 "1"
P MaxRoCEPFCount ro int 0..64 "0"
P MaxiSCSIPFCount ro int 0..64 "0"
P MaxFCoEPFCount ro int 0..64 "0"
)golden";

inline constexpr const char* kActiveFunction = R"golden(
P Protocol ro str 0..8 "NIC"
P FunctionNumber ro int 0..64 "0"
P MACAddress ro str 17..17 "00:00:00:00:00:00"
P SRIOVState ro list 7..8 "Disabled" {Enabled,Disabled}
)golden";

inline constexpr const char* kConfiguredPort = R"golden(
P MCType rw list 3..7 "None" {UMC,vNIC1,vNIC2,UFP,NPAR,JXUMC,JXFlex,JXFlexQBG,None}
)golden";

inline constexpr const char* kConfiguredFunction = R"golden(
P Protocol rw str 0..8 "NIC"
P State ro list 0..8 "Disabled" {Enabled,Disabled}
P FunctionNumber ro int 0..64 "0"
P MACAddress ro str 17..17 "00:00:00:00:00:00"
P SRIOVState rw list 7..8 "Disabled" {Enabled,Disabled}
P AvailableProtocols ro list 3..5 "NIC" {NIC,RoCE,FCoE,iSCSI,None}
)golden";

inline constexpr const char* kNCSIStatic = R"golden(
P PortSwap ro list 2..3 "No" {Yes,No}
P EnableWOLPort0 ro list 2..3 "No" {Yes,No}
P Port0MAC ro str 17..17 "00:00:00:00:00:00"
P EnableWOLPort1 ro list 2..3 "No" {Yes,No}
P Port1MAC ro str 17..17 "00:00:00:00:00:00"
P MgmtVLANId ro int 0..4095 "0"
)golden";

inline constexpr const char* kNCSIDynamic = R"golden(
P EnableWOLPort0 rw list 2..3 "No" {Yes,No}
P Port0MAC rw str 17..17 "00:00:00:00:00:00"
P EnableWOLPort1 rw list 2..3 "No" {Yes,No}
P Port1MAC rw str 17..17 "00:00:00:00:00:00"
P MgmtVLANId rw int 0..4095 "0"
)golden";

inline constexpr const char* kExtFATModule = R"golden(
P ModuleString ro str 1..32 "N/A"
P ModuleId ro int 1..32 "1"
)golden";

inline constexpr const char* kExtFATMode = R"golden(
P Mode ro list 7..8 "UART" {UART,RAM}
P PortMask rw str 3..4 "0xFF"
P PCIFunctionMask rw str 3..18 "0xFFFFFFFFFFFFFFFF"
P TraceLevel rw list 0..255 "0" {0,1,4,5,8,16,32,48,64,128,255}
)golden";

inline constexpr const char* kEventLogEntry = R"golden(
P SequenceNumber ro int 1..255 "1"
P TimeStamp ro int 1..255 "1"
P Severity ro list 1..255 "Unknown" {Fatal,Error,Warning,Informational,Unknown}
P Description ro str 1..255 "0"
P ErrorCode ro int 1..255 "1"
)golden";

inline constexpr const char* kChannel = R"golden(
P FunctionNumber ro int 0..8 "0"
P Type ro str 3..5 "NIC"
P vNICName ro str 1..32 "1"
P LogicalLinkState rw list 7..8 "Disabled" {Enabled,Disabled}
P MACAddress ro str 17..17 "00:00:00:00:00:00"
P LPVID rw int 0..4094 "2"
P OuterVLANID ro int 0..4094 "0"
P MinBandWidth ro int 0..100 "0"
P MaxBandWidth ro int 0..100 "0"
A ConfigureQoS
)golden";

inline constexpr const char* kAdminPG = R"golden(
P Bandwidth ro int 0..255 "0"
P PriorityMembership ro str 0..7 "0"
A ConfigurePGSettings
)golden";

inline constexpr const char* kReportedPG = R"golden(
P Bandwidth ro int 0..100 "0"
P PriorityMembership ro str 0..7 "0"
)golden";

inline constexpr const char* kAdminTLV = R"golden(
P OUI ro str 1..8 "0x001b21"
P PriorityBitMap rw str 1..4 "0"
P ProtocolID ro int 0..99999 "0"
P ProtocolSelector ro int 0..1 "0"
)golden";

inline constexpr const char* kReportedTLV = R"golden(
P OUI ro str 1..8 "0x001b21"
P PriorityBitMap ro str 1..4 "0"
P ProtocolID ro int 0..99999 "0"
P ProtocolSelector ro int 0..1 "0"
)golden";

inline constexpr const char* kPort = R"golden(
P PortNumber ro int 0..3 "0"
P PortName ro str 1..1 "0"
P PortState rw list 7..8 "Enabled" {Enabled,Disabled}
P PhysicalLinkStatus ro list 2..7 "Unknown" {Up,Down,Unknown}
P PHYType ro int 0..255 "0x0"
P InterfaceType ro str 2..26 "Unknown"
P BeaconState ro list 7..13 "Disabled" {Enabled,Disabled,Not Supported}
P TXThrottle rw str 1..2 "2"
G ChannelManagement
G BaseT10G
  P 10GBaseTDiagStatus ro str 0..32 "0"
  P Temperature ro str 0..120 "0"
  P PHYLinkDownReason ro int 0..5 "0"
  P PairASNR ro str 0..32 "0"
  P PairBSNR ro str 0..32 "0"
  P PairCSNR ro str 0..32 "0"
  P PairDSNR ro str 0..32 "0"
  P TimeSinceLinkHigh ro str 0..32 "0"
  P TimeSinceLinkLow ro str 0..32 "0"
  P AverageMSEPairA ro str 0..32 "0"
  P AverageMSEPairB ro str 0..32 "0"
  P AverageMSEPairC ro str 0..32 "0"
  P AverageMSEPairD ro str 0..32 "0"
  P LDPCFrameHigh ro str 0..32 "0"
  P LDPCFrameLow ro str 0..32 "0"
  P PHYCRC8High ro str 0..32 "0"
  P PHYCRC8Low ro str 0..32 "0"
  P MDIPLLEventCounter ro str 0..32 "0"
  P 10GEMIEventCounter ro str 0..32 "0"
  P PHYFrameCounter ro str 0..64 "0"
  P SelfTestResult ro int 0..4 ""
  P PairAResult ro int 0..3 "0"
  P PairBResult ro int 0..3 "0"
  P PairCResult ro int 0..3 "0"
  P PairDResult ro int 0..3 "0"
  P PairALengthEstimation ro int 0..100 "0"
  P PairBLengthEstimation ro int 0..100 "0"
  P PairCLengthEstimation ro int 0..100 "0"
  P PairDLengthEstimation ro int 0..100 "0"
  P NVPValue rw str 0..100 "72"
  P NVPUsed ro int 0..100 "72"
  P IsClearCountersSupported ro list 4..5 "False" {True,False}
  A SelfTest
  A RunTDR
  A ClearCounters
P FCoEWWPN ro str 0..16 "0"
P Mode ro list 5..15 "Default" {Force,Auto-Negotiate,Default}
P ConfiguredSpeed ro list 3..20 "0" {All Supported Speeds,10Mb,100Mb,1Gb,10Gb,10Gb/1Gb,10Gb/1Gb/100Mb,1Gb/100Mb,1Gb/100Mb/10Mb,100Mb/10Mb,40Gb}
P DACCableLength ro str 0..10 "0"
P ANSpeedsSupported ro list 3..10 "0" {0,10Mb,100Mb,1Gb,10Gb}
P ForceSpeedsSupported ro list 3..10 "0" {0,10Mb,100Mb,1Gb,10Gb}
P TxFlowControl rw list 7..8 "N/A" {Enabled,Disabled}
P RxFlowControl rw list 7..8 "N/A" {Enabled,Disabled}
P FCoELinkSpeed ro list 3..13 "0 (Link Down)" {0 (Link Down),less than 1Mb,less than 1Gb,1Gb,10Gb,20Gb,25Gb,40Gb,100Gb}
A Beacon
A SetPortSpeed
A DumpTransceiverData
A ErasePortandDiscoveryConfiguration
G LLDP
  G LocalConfiguration
    P TxState rw list 7..8 "Enabled" {Enabled,Disabled}
    P RxState rw list 7..8 "Enabled" {Enabled,Disabled}
    P PortDescriptionTLV rw list 7..8 "Enabled" {Enabled,Disabled}
    P SystemDescriptionTLV rw list 7..8 "Enabled" {Enabled,Disabled}
    P SystemNameTLV rw list 7..8 "Enabled" {Enabled,Disabled}
    P SystemCapabilitiesTLV rw list 7..8 "Enabled" {Enabled,Disabled}
    P ChassisId ro str 0..255 "Unknown"
    P ChassisType ro list 7..17 "Unknown" {Chasis Component,Interface Alias,Port Component,MAC Address,Network Address,Interface Name,Locally Assigned,Unknown}
    P PortId ro str 0..255 "Unknown"
    P PortType ro list 7..16 "Unknown" {Interface Alias,Port Component,MAC Address,Network Address,Interface Name,Agent Circuit Id,Locally Assigned,Unknown}
    P PortDescription ro str 0..255 "Unknown"
    P SystemName ro str 0..255 "Unknown"
    P SystemDescription ro str 0..255 "Unknown"
    P SystemCapabilities ro list 4..9 "Unknown" {Other,Repeater,Bridge,WLAN,Router,Telephone,Docsis,Station,Unknown}
    P TTL ro int 0..255 "0"
  G PeerConfiguration
    P ChassisId ro str 0..255 "Unknown"
    P ChassisType ro list 7..17 "Unknown" {Chasis Component,Interface Alias,Port Component,MAC Address,Network Address,Interface Name,Locally Assigned,Unknown}
    P PortId ro str 0..255 "Unknown"
    P PortType ro list 7..16 "Unknown" {Interface Alias,Port Component,MAC Address,Network Address,Interface Name,Agent Circuit Id,Locally Assigned,Unknown}
    P PortDescription ro str 0..255 "Unknown"
    P SystemName ro str 0..255 "Unknown"
    P SystemDescription ro str 0..255 "Unknown"
    P SystemCapabilities ro list 4..9 "Unknown" {Other,Repeater,Bridge,WLAN,Router,Telephone,Docsis,Station,Unknown}
    P TTL ro int 0..255 "0"
  G LLDPStatistics
    P TxPacketCount ro int 0..2147483647 "0"
    P RxPacketCount ro int 0..2147483647 "0"
    P UnrecognizedTLVs ro int 0..2147483647 "0"
    P NumPacketsDropped ro int 0..2147483647 "0"
    P OrganizationalTLVCount ro int 0..2147483647 "0"
G DCBX
  G DCBXPortVars
    P OperatingVersion ro int 0..3 "0"
    P MaxVersion ro int 0..3 "0"
    P DCBXState rw list 7..8 "Enabled" {Enabled,Disabled}
    P DCBXMode rw list 3..9 "Auto-IEEE" {CEE,CIN,Auto-CEE,Auto-IEEE}
    P SequenceNumber ro int 0..2147483647 "0"
    P AckNumber ro int 0..2147483647 "0"
    P PeerSequenceNumber ro int 0..2147483647 "0"
    P PeerAckNumber ro int 0..2147483647 "0"
    P PFCFeatureSequenceNumber ro int 0..2147483647 "0"
    P PGFeatureSequenceNumber ro int 0..2147483647 "0"
    P AppFeatureSequenceNumber ro int 0..2147483647 "0"
  G DCBXStatistics
    P TxPacketCount ro int 0..2147483647 "0"
    P RxPacketCount ro int 0..2147483647 "0"
    P UnrecognizedTLVs ro int 0..2147483647 "0"
    P NumPacketsDropped ro int 0..2147483647 "0"
    P OrganizationalTLVCount ro int 0..2147483647 "0"
  G PFC
    G AdministratorPFCSetting
      P Advertise rw list 2..3 "Yes" {Yes,No}
      P Enabled rw list 2..3 "No" {Yes,No}
      P PriorityBitMap rw str 1..4 "0"
      P Willing rw list 2..3 "Yes" {Yes,No}
    G PeerPFCSetting
      P Advertise ro list 2..3 "Yes" {Yes,No}
      P Enabled ro list 2..3 "Yes" {Yes,No}
      P Error ro list 2..3 "Yes" {Yes,No}
      P PriorityBitMap ro str 1..4 "0"
      P Willing ro list 2..3 "Yes" {Yes,No}
    G OperationalPFCSettings
      P Error ro list 2..3 "Yes" {Yes,No}
      P OperationalMode ro list 4..5 "True" {True,False}
      P PriorityBitMap ro str 1..4 "0"
      P Synced ro list 2..3 "Yes" {Yes,No}
  G PriorityGroups
    G AdministratorPGSetting
      P PG15PriorityMemberShip rw str 0..7 "0"
      P Advertise rw list 2..3 "Yes" {Yes,No}
      P Enabled rw list 2..3 "Yes" {Yes,No}
      P Willing rw list 2..3 "Yes" {Yes,No}
      P NumPGSupported ro int 2..5 "2"
    G PeerPGSetting
      P PG15PriorityMemberShip ro str 0..7 "0"
      P Advertise ro list 2..3 "Yes" {Yes,No}
      P Enabled ro list 2..3 "Yes" {Yes,No}
      P Error ro list 2..3 "Yes" {Yes,No}
      P Willing ro list 2..3 "Yes" {Yes,No}
      P NumPGSupported ro int 2..5 "2"
    G OperationalPGSettings
      P PG15PriorityMemberShip ro str 0..7 "0"
      P Error ro list 2..3 "Yes" {Yes,No}
      P OperationalMode ro list 4..5 "True" {True,False}
      P Synced ro list 2..3 "Yes" {Yes,No}
      P NumPGSupported ro int 2..5 "2"
  G ApplicationTLVGroups
    G AdministratorTLVSetting
      P Advertise rw list 2..3 "Yes" {Yes,No}
      P Enabled rw list 2..3 "Yes" {Yes,No}
      P Willing rw list 2..3 "Yes" {Yes,No}
      A AddApplicationTLV
      A DeleteApplicationTLV
    G PeerTLVSetting
      P Advertise ro list 2..3 "Yes" {Yes,No}
      P Enabled ro list 2..3 "Yes" {Yes,No}
      P Error ro list 2..3 "Yes" {Yes,No}
      P Willing ro list 2..3 "Yes" {Yes,No}
    G OperationalTLVSettings
      P Error ro list 2..3 "Yes" {Yes,No}
      P OperationalMode ro list 4..5 "True" {True,False}
      P Synced ro list 2..3 "Yes" {Yes,No}
  G QCN
    G AdministratorQCNSetting
      P Advertise rw list 2..3 "Yes" {Yes,No}
      P Enabled rw list 2..3 "No" {Yes,No}
      P CNPVBitMap ro str 1..4 "0"
      P Willing rw list 2..3 "Yes" {Yes,No}
    G PeerQCNSetting
      P Advertise ro list 2..3 "Yes" {Yes,No}
      P Enabled ro list 2..3 "Yes" {Yes,No}
      P Error ro list 2..3 "Yes" {Yes,No}
      P CNPVBitMap ro str 1..4 "0"
      P Willing ro list 2..3 "Yes" {Yes,No}
      P ReadyBitMap ro str 1..4 "0"
    G OperationalQCNSettings
      P Error ro list 2..3 "Yes" {Yes,No}
      P OperationalMode ro list 4..5 "N/A" {True,False}
      P CNPVBitMap ro str 1..4 "0"
      P Synced ro list 2..3 "Yes" {Yes,No}
      P ReadyBitMap ro str 1..4 "0"
)golden";

}  // namespace schemagolden
