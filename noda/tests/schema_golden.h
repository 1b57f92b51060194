// Golden listings of the schema's group types, written from the tables of
// the group descriptions (not from the schema rows): one line per node in
// child order, indented by depth; a property line gives its access, type,
// range, default ("" when empty) and, for a list, its allowed values.
//   P name ro|rw str|int|ip|mask|list min..max "default" {allowed}   G group   A action
#pragma once

namespace schemagolden {

// The value is compared as one string with what listing() returns for a freshly built instance, so
// each blank, quote and line end counts. The newline right after the opening delimiter belongs to
// the value: the expected text starts with an empty line, and the last node line ends with a
// newline too. The instance itself has no line; the text starts with its children. A change to a
// node's order, access, type, range, default or allowed values needs the same edit here, or the
// comparison fails.
inline constexpr const char* kLinkConfig = R"golden(
P LinkConfigID ro int 0..32 "0"
P LinkConfigDescription ro str 1..32 ""
)golden";

// Similar in shape to the link configuration entry, but with bounds of its own: the description
// may reach 128 here against 32 there. ProfileId runs to 256 in this group, while the ProfileId
// nodes below ActiveProfile and ConfiguredProfile in kVandrel stop at 32, so a range must not be
// carried from one to the other because the names match.
inline constexpr const char* kProfile = R"golden(
P ProfileId ro int 0..256 "0"
P ProfileDescription ro str 1..128 ""
)golden";

// Defaults are compared as text, not as numbers. FunctionCount shows "" and would not match a
// builder that gives "0", even though the property is an int. The suite builds eight of these
// below one profile, numbered 0 to 7, and expects the ninth call to be refused.
inline constexpr const char* kProtocol = R"golden(
P ProtocolName ro str 0..8 "NIC"
P FunctionCount ro int 1..64 ""
)golden";

// The allowed values of MCType stand in a fixed order, JXFlex before JXUMC, while kConfiguredPort
// has JXUMC before JXFlex. Both hold the same nine names, but swapping two of them here fails the
// text comparison. The bounds differ between the counts as well: the storage count ends at 8, the
// other four at 64, and MaxNICPFCount starts at 1 with a default of "1".
inline constexpr const char* kActivePort = R"golden(
P MCType ro list 3..7 "None" {UMC,vNIC1,vNIC2,UFP,NPAR,JXFlex,JXUMC,JXFlexQBG,None}
P MaxStoragePFCount ro int 0..8 "0"
P MaxNICPFCount ro int 1..64 "1"
P MaxRoCEPFCount ro int 0..64 "0"
P MaxiSCSIPFCount ro int 0..64 "0"
P MaxFCoEPFCount ro int 0..64 "0"
)golden";

// Everything here is read-only, which is the main difference from kConfiguredFunction, where
// Protocol and SRIOVState can be written. For a str the range fits the length of the text: a MAC
// address of six two-digit pairs and five colons has 12 + 5 = 17 characters, hence 17..17.
inline constexpr const char* kActiveFunction = R"golden(
P Protocol ro str 0..8 "NIC"
P FunctionNumber ro int 0..64 "0"
P MACAddress ro str 17..17 "00:00:00:00:00:00"
P SRIOVState ro list 7..8 "Disabled" {Enabled,Disabled}
)golden";

// The configured port carries just its MCType, and it is writable, whereas kActivePort shows the
// same property read-only along with the function counts. The functions below a port come from a
// builder of their own, so a fresh port lists no group line for them.
inline constexpr const char* kConfiguredPort = R"golden(
P MCType rw list 3..7 "None" {UMC,vNIC1,vNIC2,UFP,NPAR,JXUMC,JXFlex,JXFlexQBG,None}
)golden";

// This is not kActiveFunction with lines added at the end: State stands between Protocol and
// FunctionNumber, and child order is part of the check. State and SRIOVState allow the same two
// values but have different lower bounds, 0 and 7, so they cannot share one description. In
// AvailableProtocols the bounds 3..5 fit the shortest and longest names, NIC with 3 characters and
// iSCSI with 5.
inline constexpr const char* kConfiguredFunction = R"golden(
P Protocol rw str 0..8 "NIC"
P State ro list 0..8 "Disabled" {Enabled,Disabled}
P FunctionNumber ro int 0..64 "0"
P MACAddress ro str 17..17 "00:00:00:00:00:00"
P SRIOVState rw list 7..8 "Disabled" {Enabled,Disabled}
P AvailableProtocols ro list 3..5 "NIC" {NIC,RoCE,FCoE,iSCSI,None}
)golden";

// Each port's wake setting is followed directly by its MAC address, first for port 0 and then for
// port 1; grouping the two settings together would change the child order and fail. All six nodes
// are read-only. PortSwap exists here and not in the dynamic group. MgmtVLANId covers the full
// 12-bit VLAN range 0..4095, unlike the VLAN properties elsewhere that stop at 4094.
inline constexpr const char* kNCSIStatic = R"golden(
P PortSwap ro list 2..3 "No" {Yes,No}
P EnableWOLPort0 ro list 2..3 "No" {Yes,No}
P Port0MAC ro str 17..17 "00:00:00:00:00:00"
P EnableWOLPort1 ro list 2..3 "No" {Yes,No}
P Port1MAC ro str 17..17 "00:00:00:00:00:00"
P MgmtVLANId ro int 0..4095 "0"
)golden";

// The same five properties, ranges and defaults as the static group without PortSwap, but all
// writable, so a change to a shared property usually has to be made in both texts. The suite
// expects one instance below an NCSI group and a null result from the second call.
inline constexpr const char* kNCSIDynamic = R"golden(
P EnableWOLPort0 rw list 2..3 "No" {Yes,No}
P Port0MAC rw str 17..17 "00:00:00:00:00:00"
P EnableWOLPort1 rw list 2..3 "No" {Yes,No}
P Port1MAC rw str 17..17 "00:00:00:00:00:00"
P MgmtVLANId rw int 0..4095 "0"
)golden";

// A fresh module lists its two properties alone. Its ExtFATMode groups are made by separate
// builder calls, with the module as parent, and would add group lines if they were built before
// the listing is taken. That is why the parent's text stays valid whatever the child type looks
// like.
inline constexpr const char* kExtFATModule = R"golden(
P ModuleString ro str 1..32 "N/A"
P ModuleId ro int 1..32 "1"
)golden";

// The bounds fit different things by type. For the two masks they are text lengths: "0xFF" has 4
// characters, the maximum of PortMask, and the PCI function mask has 2 + 16 = 18, the maximum of
// its own range. For TraceLevel they fit the values, which run from 0 to 255. The suite builds two
// instances per module, as many as Mode has allowed values.
inline constexpr const char* kExtFATMode = R"golden(
P Mode ro list 7..8 "UART" {UART,RAM}
P PortMask rw str 3..4 "0xFF"
P PCIFunctionMask rw str 3..18 "0xFFFFFFFFFFFFFFFF"
P TraceLevel rw list 0..255 "0" {0,1,4,5,8,16,32,48,64,128,255}
)golden";

// All five properties are read-only and share the bounds 1..255 whatever their type, the Severity
// list included. Entries are numbered by the builder, not by the SequenceNumber property: the
// suite builds 1024 below one event log, EventLogEntry0 to EventLogEntry1023, and expects the next
// call to return null.
inline constexpr const char* kEventLogEntry = R"golden(
P SequenceNumber ro int 1..255 "1"
P TimeStamp ro int 1..255 "1"
P Severity ro list 1..255 "Unknown" {Fatal,Error,Warning,Informational,Unknown}
P Description ro str 1..255 "0"
P ErrorCode ro int 1..255 "1"
)golden";

// Names are compared with their letter case, although lookups by name ignore it: MinBandWidth has
// a capital W here, while the vNIC groups of the function listings spell it MinBandwidth. The
// limits differ too, 0..100 here against up to 1000 there. LogicalLinkState and LPVID are the
// writable properties. An action line carries nothing but its name.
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

// Differs from kReportedPG in two ways, which is why it has a text of its own: Bandwidth may reach
// 255 instead of 100, and there is an action. Both properties are read-only, so the action is the
// one node through which a caller can ask for a change of this group.
inline constexpr const char* kAdminPG = R"golden(
P Bandwidth ro int 0..255 "0"
P PriorityMembership ro str 0..7 "0"
A ConfigurePGSettings
)golden";

// Serves two rows of the test table, the priority groups below the peer setting and those below
// the operational settings. If one of the two types gets a different row, it needs its own
// constant; editing this one would make the other type fail.
inline constexpr const char* kReportedPG = R"golden(
P Bandwidth ro int 0..100 "0"
P PriorityMembership ro str 0..7 "0"
)golden";

// PriorityBitMap is the single writable node. The default OUI "0x001b21" is 8 characters long and
// so fills its range 1..8 exactly. The suite builds fifteen of these below one setting group,
// numbered 0 to 14, and expects the sixteenth call to be refused.
inline constexpr const char* kAdminTLV = R"golden(
P OUI ro str 1..8 "0x001b21"
P PriorityBitMap rw str 1..4 "0"
P ProtocolID ro int 0..99999 "0"
P ProtocolSelector ro int 0..1 "0"
)golden";

// Shared by the peer and the operational application entries. It differs from kAdminTLV in one
// word, the access of PriorityBitMap, which is ro here. Keep the two texts apart: merging them
// would hide a reported entry that had become writable.
inline constexpr const char* kReportedTLV = R"golden(
P OUI ro str 1..8 "0x001b21"
P PriorityBitMap ro str 1..4 "0"
P ProtocolID ro int 0..99999 "0"
P ProtocolSelector ro int 0..1 "0"
)golden";

// The named delimiter is needed here: the default "0 (Link Down)" contains a closing parenthesis
// followed by a quote, which would end a literal written with plain R"( at that point. Each level
// of depth adds two blanks. ChannelManagement has no children, and the priority group and
// application setting groups show no PG or ApplicationTLV lines, because those instances are built
// by separate calls. The text has 182 node lines, and with the port itself that makes the 183
// nodes counted in the port test.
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

// The controller group as built, before the start-up fills it.
inline constexpr const char* kVandrel = R"golden(
P Omnilect ro list 7..8 "Disabled" {Enabled,Disabled}
P AdvancedMode rw list 7..8 "Enabled" {Enabled,Disabled}
P ControllerStatus ro list 4..5 "Alive" {Alive,Dead}
G LinkReconfiguration
  P ActiveLinkConfigID ro int 0..32 "0"
  P ConfiguredLinkConfigID ro int 0..32 "0"
  A SetLinkConfigFactoryDefaults
  A SetLinkConfigID
G FRUVPD
  P FRUVPDData0 ro str 0..256 ""
  P FRUVPDData1 ro str 0..256 ""
  P FRUVPDData2 ro str 0..256 ""
  P FRUVPDData3 ro str 0..256 ""
  P FRUVPDData4 ro str 0..256 ""
  P FRUVPDData5 ro str 0..256 ""
  P FRUVPDData6 ro str 0..256 ""
  P FRUVPDData7 ro str 0..256 ""
  P FRUVPDData8 ro str 0..256 ""
  P FRUVPDData9 ro str 0..256 ""
  P FRUVPDData10 ro str 0..256 ""
G ChannelManagement
  P SupportedMCTypes ro list 3..7 "N/A" {UMC,vNIC1,vNIC2,UFP,NPAR,JXFlex,JXUMC,JXFlexQBG}
  P CurrentManagementType ro list 3..4 "N/A" {UMC,vNIC1,vNIC2,UFP,NPAR}
  P ConfiguredManagementType ro list 3..4 "N/A" {UMC,vNIC1,vNIC2,UFP,NPAR}
  A ConfigureChannelManagement
P Manufacturer ro str 1..32 "0"
P ModelNumber ro str 1..32 "1"
P Description ro str 1..64 "0"
P SerialNumber ro str 1..32 "1"
P Capabilities ro str 1..128 "Unknown"
P ActiveFirmwareVersion ro str 5..32 "5"
P FirmwareVersionOnFlash ro str 5..32 "5"
P BIOSVersion ro str 5..32 "5"
P BootCodeVersion ro str 5..32 "5"
P FirmwareStatus ro list 6..8 "Unknown" {Working,Degraded,Critical,Failed,Unknown}
P FCoEUniversalVersion ro str 0..32 "0"
P FCoEx86BIOSVersion ro str 0..32 ""
P FCoEEFIVersion ro str 0..32 ""
P FCoEFCODEVersion ro str 0..32 "0"
P UEFIBIOSVersion ro str 0..32 ""
P UEFINICVersion ro str 0..32 "0"
P UEFIFCODEVersion ro str 0..32 "0"
P UEFISCSIVersion ro str 0..32 "0"
P PXEBIOSVersion ro str 0..32 "0"
P PHYFirmwareVersion ro str 0..32 "0"
P PHYConfigurationId ro str 0..32 "0"
P VandrelOnDieTemperature ro int 45..125 "45"
P IPLFileName ro str 0..32 "0"
P PCIExpressLinkSpeed ro str 0..5 "0"
P PCIExpressBusWidth ro str 0..5 "0"
P FFVName rw str 4..32 "0"
G ProfileManagement
  P RebootRequired ro list 0..3 "No" {Yes,No}
  P MaxFunctionsPerPort ro int 2..8 "2"
  G ActiveProfile
    P ProfileId ro int 0..32 "0"
  G ConfiguredProfile
    P IPLMaxFunctionNumber ro int 0..15 "0"
    P SettableMaxFunctionNumber ro list 2..3 "No" {Yes,No}
    P MaxFunctionNumber ro int 0..15 "0"
    P ProfileId rw int 0..32 "0"
    A SetMaxFunctionNumber
  A SetProfileId
  A SaveProfile
  A SetFactoryDefaults
G NICCIM
  P PortControllerName ro str 0..128 ""
  P ControllerType ro str 0..32 ""
  P ProtocolSupported ro str 0..32 ""
  P MaxSupportedController ro int 0..8 "0"
A RetrieveArkavellonCoreDump
A RetrieveFwCliData
A UpgradeFlashROM
A ResetFactoryDefaults
A EraseAllConfiguration
G Personality
  P CurrentPersonality ro list 3..7 "iSCSI" {NIC,iSCSI,FCoE,Illegal}
  P AvailablePersonalities ro str 3..14 "NIC"
  P ConfiguredPersonality ro list 3..6 "NIC" {NIC,iSCSI,FCoE}
  A SetPersonality
G OEM
  P KorvatSerialNumber ro str 1..12 "Unknown"
  P OEMSerialNumber ro str 1..24 "Unknown"
  P PersonalityManagementWord ro int 0..2147483647 "0"
G NCSI
  P NCSIVersion ro str 5..32 "5"
  P NCSISupport ro list 9..13 "Not Supported" {Supported,Not Supported}
  P NCSIVKHandShake ro list 6..9 "Error" {Success,Error,N/A}
G ExtFATData
  P MaxLogEntries ro int 1..255 "1"
  P LogEntrySize ro int 1..255 "1"
  P LoggingType ro list 11..13 "synchronous" {synchronous,asynchronous}
  P MaxLoggingFunctions ro int 1..8 "1"
  P MaxLoggingPorts ro int 1..4 "1"
  P SupportedModes ro list 3..15 "UART" {UART,RAM}
  P NumberOfModules ro int 0..64 "0"
  A RetrieveARMLog
  A EnableLoggingOnAllModules
  A DisableLoggingOnAllModules
  A SetDefaultLoggingConfiguration
G EventLog
  A RefreshEventLog
  A ClearEventLog
G FATData
  P FATDataValid ro list 2..3 "Yes" {Yes,No}
  A RetrieveFATData
  A ClearFATData
G Diagnostics
  P TotalTestCycles ro int 0..2147483647 "0"
  P TotalCompleteCycles ro int 0..2147483647 "0"
  P TotalErrorCycles ro int 0..2147483647 "0"
  P SendErrorCount ro int 0..4096 "0"
  P ReceiveErrorCount ro int 0..4096 "0"
  P DataMiscompareCount ro int 0..4096 "0"
  P TotalCompleteCount ro int 0..2147483647 "0"
  P IsLoopbackSupported ro list 4..5 "True" {True,False}
  A HostToDDRDMATest
  A EnterLoopBackMode
  A ExitLoopBackMode
  A NetworkLoopBackTest
)golden";

// Groups, properties and actions are mixed in child order, so VPD, vNIC and
// NetworkBootConfiguration stand before the first plain property. Three of the MAC addresses here
// are writable, the volatile, the current and the permanent one, while the factory default is
// read-only. DomainNumber has the default "0000", which as text is different from "0". MaxMTUSize
// defaults to its upper bound 9000, MTUSize to 1500. Logical functions have a builder of their own
// and no line here.
inline constexpr const char* kNICPhysicalHBA = R"golden(
G VPD
  P VPDData0 ro str 0..256 ""
  P VPDData1 ro str 0..256 ""
  P VPDData2 ro str 0..256 ""
  P VPDData3 ro str 0..256 ""
  P VPDData4 ro str 0..256 ""
  P VPDData5 ro str 0..256 ""
  P VPDData6 ro str 0..256 ""
  P VPDData7 ro str 0..256 ""
  P VPDData8 ro str 0..256 ""
G vNIC
  P vNICEnabled ro list 4..5 "False" {True,False}
  P vNICName ro str 1..32 "1"
  P OuterVLANID ro int 0..4094 "0"
  P MinBandwidth ro int 0..1000 "0"
  P MaxBandwidth ro int 10..1000 "0"
G NetworkBootConfiguration
  P AvailableNetworkBootMethods ro list 3..4 "PXE" {PXE,iBFT}
  P NetworkBootMethod ro list 3..4 "PXE" {PXE,iBFT}
  P NetworkBootState ro list 2..3 "Enabled" {Enabled,Disabled}
  P VolatileMACAddress rw str 17..17 "00:00:00:00:00:00"
  P VLANId ro int 0..4095 "0"
  P VLANPriority ro int 0..7 "0"
  A SetNetworkBoot
  A ConfigureVLAN
P IsRoCEEnabled ro list 4..5 "False" {True,False}
P IsVF ro list 4..5 "False" {True,False}
P PortNumber ro int 0..3 "0"
P MTUSize ro int 64..9000 "1500"
P MaxMTUSize ro int 64..9000 "9000"
P LogicalLinkStatus ro list 2..7 "Unknown" {Up,Down,Unknown}
P IfName ro str 1..32 "1"
P MACAddress rw str 17..17 "00:00:00:00:00:00"
P PermanentMACAddress rw str 17..17 "00:00:00:00:00:00"
P FactoryDefaultMACAddress ro str 17..17 "00:00:00:00:00:00"
P MinBitsPerSecond ro int 0..1000 "0"
P MaxBitsPerSecond ro int 0..1000 "0"
P PortSpeed ro list 3..13 "0 (Link Down)" {0 (Link Down),less than 1Mb,less than 1Gb,1Gb,10Gb,20Gb,25Gb,40Gb,100Gb}
P SRIOVState rw list 7..8 "Disabled" {Enabled,Disabled}
P VEPAState rw list 7..8 "Disabled" {Enabled,Disabled}
A EraseNICConfiguration
G CIM
  P ProtocolIfType ro str 1..32 "1"
  P LinkTechnology ro str 1..32 "1"
  P Capabilities ro str 1..64 "1"
  P EnabledCapabilities ro str 1..64 "1"
  P IPProtocolEndPointName ro str 0..64 "N/A"
  P IPProtocolIfType ro str 3..7 "N/A"
  P IPv4Address ro ip 0..16 "N/A"
  P SubnetMask ro str 0..255 "N/A"
  P GateWay ro str 0..255 "N/A"
  P IPv6Address ro ip 0..16 "N/A"
  P IPv6GateWay ro str 0..255 "N/A"
  P AddressOrigin ro str 0..14 "N/A"
G PCI
  P VendorID ro int 0..65535 "0"
  P DeviceID ro int 0..65535 "0"
  P SubsysDeviceID ro int 0..65535 "0"
  P SubsysVendorID ro int 0..65535 "0"
  P DomainNumber ro int 0..255 "0000"
  P BusNumber ro int 0..255 "0"
  P DeviceNumber ro int 0..32 "0"
  P FunctionNumber ro int 0..8 "0"
  A DumpNICPCIConfigRegion
G Driver
  P DriverName ro str 2..10 "GNNIC"
  P DriverVersion ro str 2..6 "2"
)golden";

// LinkStatus allows just Up and Down and defaults to "Up", unlike LogicalLinkStatus of the
// physical function, which also has Unknown and starts with it. TxRate starts at 1, so zero is
// outside its range. The suite builds 64 of these below one physical function, numbered 0 to 63.
inline constexpr const char* kNICLogicalHBA = R"golden(
P VFID ro int 0..256 "0"
P MACAddress rw str 17..17 "00:00:00:00:00:00"
P VLANID rw int 0..4094 "0"
P LinkStatus ro list 2..7 "Up" {Up,Down}
P TxRate rw int 1..10000 "100"
)golden";

// RouteTable, ARPTable and iSNS hold no entries when fresh, since routes, ARP entries and servers
// are built later by their own calls; the actions listed there belong to the fixed structure.
// Below TCPIPConfiguration the two tables come first, then properties, then actions, and
// IPv6Configuration last. The PCI group has the same properties as that of the NIC function but
// another action, and MaxMTUSize has its own bounds and default (64..9200, "8342"), so blocks
// copied between the two texts need these lines checked.
inline constexpr const char* kiSCSIPhysicalHBA = R"golden(
P iSCSIBIOSEnable rw list 2..3 "Yes" {Yes,No}
P PortNumber ro int 0..3 "0"
P iSCSIVersionMin ro str 1..3 "1"
P iSCSIVersionMax ro str 1..3 "1"
P MaxCDBLength ro int 6..16 "16"
P LDTO ro int 0..3600 "20"
P DefaultETO ro int 0..3600 "90"
G Driver
  P DriverName ro str 2..10 "VK2ISCSI"
  P DriverVersion ro str 2..6 "2"
G Network
  G TCPIPConfiguration
    G RouteTable
      A AddRouteTableEntry
      A DeleteRouteTableEntry
      A RefreshRouteTableEntry
    G ARPTable
      A AddARPTableEntry
      A DeleteARPTableEntry
      A RefreshARPTableEntry
    P VLANId ro int 0..4094 "0"
    P Priority ro int 0..7 "0"
    P VLANEnabled ro list 4..5 "False" {True,False}
    P InitiatorIPAddress ro ip 0..16 "0.0.0.0"
    P InitiatorSubnetMask ro ip 0..255 "0.0.0.0"
    P DefaultGateway rw ip 1..64 "0.0.0.0"
    P DHCPEnabled ro list 4..5 "False" {True,False}
    A DeleteDefaultGateway
    A DHCPEnable
    A DHCPDisable
    A ConfigureIPAddress
    A ConfigureVLAN
    A VLANDisable
    A Ping
    G IPv6Configuration
      P IPv6State ro list 3..10 "N/A" {N/A,AutoAssign,Static}
      P InitiatorLinkLocalAddress ro str 1..50 "fe80::0"
      P InitiatorRoutableAddress1 ro str 1..50 "fe80::0"
      P InitiatorRoutableAddress2 ro str 1..50 "fe80::0"
      P DefaultIPv6Gateway rw str 1..50 "fe80::0"
      A DeleteDefaultIPv6Gateway
      A AutoAssignEnable
      A AutoAssignDisable
      A ConfigureIPv6Address
  G NICConfiguration
    G vNIC
      P vNICEnabled ro list 4..5 "False" {True,False}
      P vNICName ro str 1..32 "1"
      P OuterVLANID ro int 0..4094 "0"
      P MinBandwidth ro int 0..1000 "0"
      P MaxBandwidth ro int 10..1000 "0"
    P PortSpeed ro list 3..13 "0 (Link Down)" {0 (Link Down),less than 1Mb,less than 1Gb,1Gb,10Gb,20Gb,25Gb,40Gb,100Gb}
    P PortMaxSpeed ro list 3..13 "Unknown" {Unknown,less than 1Mb,less than 1Gb,1Gb,10Gb}
    P MaxMTUSize ro int 64..9200 "8342"
    P LogicalLinkStatus ro list 2..7 "Unknown" {Up,Down,Unknown}
    P ActivePort ro list 0..26 "Port 0" {Port 0,Port 1,None}
    P MACAddress ro str 17..17 "00:00:00:00:00:00"
    P PermanentMACAddress rw str 17..17 "00:00:00:00:00:00"
    P FactoryDefaultMACAddress ro str 17..17 "00:00:00:00:00:00"
    A RefreshNICConfig
G VPD
  P VPDData0 ro str 0..256 ""
  P VPDData1 ro str 0..256 ""
  P VPDData2 ro str 0..256 ""
  P VPDData3 ro str 0..256 ""
  P VPDData4 ro str 0..256 ""
  P VPDData5 ro str 0..256 ""
  P VPDData6 ro str 0..256 ""
  P VPDData7 ro str 0..256 ""
  P VPDData8 ro str 0..256 ""
G PCI
  P VendorID ro int 0..65535 "0"
  P DeviceID ro int 0..65535 "0"
  P SubsysDeviceID ro int 0..65535 "0"
  P SubsysVendorID ro int 0..65535 "0"
  P DomainNumber ro int 0..255 "0000"
  P BusNumber ro int 0..255 "0"
  P DeviceNumber ro int 0..32 "0"
  P FunctionNumber ro int 0..8 "0"
  A DumpiSCSIPCIConfigRegion
G iSNS
  P iSNSEnabled rw list 1..3 "No" {Yes,No}
  A DiscoveryiSNSThruDHCP
  A ConfigureiSNSServer
  A DeleteiSNSServer
A EraseConfiguration
)golden";

// The mask type appears in this text alone; other subnet masks in these listings are of type ip or
// str. The type is printed and compared, so replacing mask by ip would fail even with the same
// range and default. One route table takes 1024 entries in the suite, numbered 0 to 1023.
inline constexpr const char* kRouteTableEntry = R"golden(
P Destination ro ip 0..16 "0.0.0.0"
P SubnetMask ro mask 0..255 "255.255.255.0"
P Gateway ro ip 1..64 "0.0.0.0"
)golden";

// The two addresses have different types: the IP address is an ip, while the MAC address is a
// plain str whose length is fixed by 17..17. The suite builds 64 entries below one ARP table, far
// fewer than the 1024 of a route table.
inline constexpr const char* kARPTableEntry = R"golden(
P IPAddress ro ip 0..16 "0.0.0.0"
P MACAddress ro str 17..17 "00:00:00:00:00:00"
)golden";

// Both properties are read-only. The port number must lie within 1024..65535, and the default 3205
// does. Servers are numbered below the iSNS group of their function, and the suite expects four,
// iSNSServer0 to iSNSServer3, before a call is refused.
inline constexpr const char* kiSNSServer = R"golden(
P IPAddress ro ip 0..0 "0.0.0.0"
P PortNumber ro int 1024..65535 "3205"
)golden";

// The default login options are all read-only, while in InitiatorLoginOptions ImmediateData and
// the two digests can be written; InitialR2T is read-only in both groups. Enabled lists False
// before True, the reverse of most other lists of this kind, and that order is compared. The
// listing has no field for the secret mark, so InitiatorSecret and TargetSecret look like any
// other str here; a lost mark would not show up in this comparison. One function takes one
// instance.
inline constexpr const char* kLogicalHBA = R"golden(
P Enabled rw list 4..5 "False" {False,True}
G InitiatoriSCSIName
  P InitiatoriSCSIName rw str 1..223 "iqn.fk"
  P InitiatorAlias rw str 0..31 "fk"
G InitiatorDefaultLoginOptions
  P InitialR2T ro list 0..3 "Yes" {Yes,No}
  P ImmediateData ro list 0..3 "Yes" {Yes,No}
  P MaxConnections ro int 1..1 "1"
  P MaxOutstandingR2T ro int 1..255 "1"
  P FirstBurstLength ro int 0..8192 "8192"
  P MaxBurstLength ro int 0..262144 "262144"
  P DefaultTime2Wait ro int 0..2 "2"
  P DefaultTime2Retain ro int 0..20 "20"
  P ErrorRecoveryLevel ro int 0..255 "0"
  P DataPDUInOrder ro int 0..1 "1"
  P DataSequenceInOrder ro int 0..1 "1"
  P HeaderDigest ro list 4..6 "None" {None,CRC32C}
  P DataDigest ro list 4..6 "None" {None,CRC32C}
  P MaxRecvDataSegmentLength ro int 0..65536 "65536"
G InitiatorLoginOptions
  P InitialR2T ro list 0..3 "Yes" {Yes,No}
  P ImmediateData rw list 0..3 "Yes" {Yes,No}
  P HeaderDigest rw list 4..6 "None" {None,CRC32C}
  P DataDigest rw list 4..6 "None" {None,CRC32C}
  G Authentication
    P AuthenticationMethod ro list 4..12 "None" {None,Mutual CHAP,One-Way CHAP}
    P InitiatorCHAPName ro str 1..256 ""
    P InitiatorSecret ro str 12..34 ""
    P TargetCHAPName ro str 1..256 ""
    P TargetSecret ro str 12..34 ""
    A ConfigureCHAP
    A DeleteCHAP
G iSCSIQoS
  P MinBitsPerSecond ro int 0..1000 "0"
  P MaxBitsPerSecond ro int 0..1000 "0"
  P MaxBytesPerSecond rw int 0..1280 "0"
  P MaxIosPerSecond rw int 0..250 "0"
G iSCSIStatistics
  P NodeRoles ro str 1..255 "1"
  P PortalCount ro int 1..5 "1"
  P NodeCount ro int 1..5 "1"
  P SessionCount ro int 1..5 "1"
  P SessionFailureCount ro int 1..255 "1"
  P LastSessionFailureType ro str 1..255 "1"
  P LastSessionRmtNodeName ro str 1..224 "iqn.fk"
  P SessionDigestErrors ro str 4..0 "4"
  P SessionConnectionTimeout ro str 4..0 "4"
  P SessionFormatErrors ro str 4..0 "4"
  P LoginFailures ro str 4..0 "4"
  P LastFailureTime ro str 0..32 "0"
  P LastFailureType ro str 0..0 "0"
  P LastTgtFailureName ro str 1..224 "iqn.fk"
  P LastTgtFailureAddr ro str 0..0 "0"
  P LoginAcceptRsps ro str 4..0 "4"
  P LoginOtherFailRsps ro str 4..0 "4"
  P LoginRedirectRsps ro str 4..0 "4"
  P LoginAuthFailRsps ro str 4..0 "4"
  P LoginAuthFails ro str 4..0 "4"
  P LoginNegoFails ro str 4..0 "4"
  P LogoutNormals ro str 4..0 "4"
  P LogoutOthers ro str 4..0 "4"
  P PortRowStatus ro str 0..3 "2"
  P PortalRole ro str 1..2 "1"
  P PortalProtocol ro str 1..2 "1"
  P PortalTag ro str 1..65535 "1"
G Discovery
  A AddSendTargetPortal
  A DeleteSendTargetPortal
  A RefreshAvailableTargets
A AddTarget
A DeleteTarget
)golden";

// TargetLoginOptions has the same nodes, access and ranges as InitiatorLoginOptions in
// kLogicalHBA, so a change to the common options touches several texts. ETO defaults to "90", as
// DefaultETO of the iSCSI function does. The bounds 6..10 of TargetType fit its names: Static has
// 6 characters, Discovered 10. Portals, sessions and LUNs of a target are built separately and
// have no lines here.
inline constexpr const char* kTarget = R"golden(
G TargetLoginOptions
  P InitialR2T ro list 0..3 "Yes" {Yes,No}
  P ImmediateData rw list 0..3 "Yes" {Yes,No}
  P HeaderDigest rw list 4..6 "None" {None,CRC32C}
  P DataDigest rw list 4..6 "None" {None,CRC32C}
  G Authentication
    P AuthenticationMethod ro list 4..12 "None" {None,Mutual CHAP,One-Way CHAP}
    P InitiatorCHAPName ro str 1..256 ""
    P InitiatorSecret ro str 12..34 ""
    P TargetCHAPName ro str 1..256 ""
    P TargetSecret ro str 12..34 ""
    A ConfigureCHAP
    A DeleteCHAP
P TargetISCSIName ro str 6..223 "6"
P TargetAlias ro str 0..0 ""
P ETO rw int 0..3600 "90"
P TargetType ro list 6..10 "Static" {Static,Discovered}
A Login
A DeleteTargetPortal
A AddTargetPortal
A Logout
A ReScanLUNS
)golden";

// All three properties are read-only, and there are no actions; adding and deleting portals is
// done through actions of the target. The port number may start at 1 here, while SendTargetPortal
// starts at 1024, so the two ranges are not interchangeable. The suite builds 64 portals below one
// target.
inline constexpr const char* kTargetPortal = R"golden(
P TargetIPAddress ro ip 0..0 "0.0.0.0"
P TargetPortNumber ro int 1..65535 "1036"
P PortalGroupTag ro int 0..255 "0"
)golden";

// SessionLoginOptions repeats the target's options with every node read-only and without the two
// CHAP actions. The single writable property of the whole session is iSCSIBoot. Persistent is an
// ordinary property with the default "False"; it is not the persistence order that the tests read
// from the group's data. Connections are built by a call of their own and are not listed.
inline constexpr const char* kSession = R"golden(
G SessionLoginOptions
  P InitialR2T ro list 0..3 "Yes" {Yes,No}
  P ImmediateData ro list 0..3 "Yes" {Yes,No}
  P HeaderDigest ro list 4..6 "None" {None,CRC32C}
  P DataDigest ro list 4..6 "None" {None,CRC32C}
  G Authentication
    P AuthenticationMethod ro list 4..12 "None" {None,Mutual CHAP,One-Way CHAP}
    P InitiatorCHAPName ro str 1..256 ""
    P InitiatorSecret ro str 12..34 ""
    P TargetCHAPName ro str 1..256 ""
    P TargetSecret ro str 12..34 ""
G SessionNegotiatedLoginOptions
  P InitialR2T ro list 0..3 "Yes" {Yes,No}
  P ImmediateData ro list 0..3 "Yes" {Yes,No}
  P MaxConnections ro int 1..1 "1"
  P MaxOutstandingR2T ro int 1..0 "1"
  P FirstBurstLength ro str 0..10 "8192"
  P MaxBurstLength ro int 0..262144 "262144"
  P DefaultTime2Wait ro int 0..2 "2"
  P DefaultTime2Retain ro int 0..20 "20"
  P ErrorRecoveryLevel ro int 0..0 "0"
  P DataPDUInOrder ro int 0..1 "1"
  P DataSequenceInOrder ro int 0..1 "1"
G iSCSISessionStatistics
  P SessionDirection ro int 1..2 "1"
  P CmdPdus ro int 1..65536 "0"
  P RspPdus ro int 1..65536 "0"
  P TxDataOctetsHigh ro int 1..2147483647 "0"
  P RxDataOctetsHigh ro int 1..2147483647 "0"
  P DigestErrors ro int 0..65536 "0"
  P CxnTimeoutErrors ro int 0..65536 "0"
  P SessionTargetAlias ro str 0..30 ""
P SessionTSIH ro str 0..0 "0"
P ISIDQualifier ro int 0..0 "0"
P ISID ro int 0..0 "0"
P SessionInitiatorName ro str 1..223 "iqn.fk"
P SessionStatus ro str 0..32 "Unknown"
P iSCSIBoot rw list 4..5 "False" {False,True}
P Persistent ro list 4..5 "False" {False,True}
)golden";

// A connection is purely reported state: no property is writable and there is no action.
// MaxSendDataSegmentLength defaults to its upper bound 16384, and TCPMSS to 1460 within
// 1436..8248. The default status text has 10 + 1 + 6 + 1 + 7 = 25 characters and fits its limit of
// 32. The suite expects one connection per session and a null result from the second call.
inline constexpr const char* kConnection = R"golden(
G ConnectionNegotiatedLoginOptions
  P AuthenticationMethod ro list 4..12 "None" {None,Mutual CHAP,One-Way CHAP}
  P HeaderDigest ro list 4..6 "None" {None,CRC32C}
  P DataDigest ro list 4..6 "None" {None,CRC32C}
  P MaxSendDataSegmentLength ro int 512..16384 "16384"
  P TCPMSS ro int 1436..8248 "1460"
P iSCSIConnectionID ro int 1..32 "1"
P Status ro str 0..32 "Connection Status Unknown"
P SourcePortNumber ro int 1024..65535 "1024"
P DestinationPortNumber ro int 1024..65535 "1024"
P SourceIPAddress ro ip 0..0 "0.0.0.0"
P DestinationIPAddress ro ip 0..0 "0.0.0.0"
P RedirectedDestinationPort ro str 0..0 "0"
P RedirectedDestinationIPAddress ro str 0..0 "0"
)golden";

// LUNNumber is a str with the default "0" and is separate from the instance number, which the
// builder assigns: the suite builds LUN0 to LUN255 below one target and expects call 257 to be
// refused. The properties are read-only; the two actions come after them in child order.
inline constexpr const char* kLUN = R"golden(
P LUNNumber ro str 0..0 "0"
P LUNSize ro int 0..0 "0"
P BlockSize ro int 0..0 "0"
P DeviceVendorName ro str 0..0 "0"
P DeviceModelNumber ro int 0..0 "0"
P LUNSerialNumber ro str 0..255 "0"
P LUNType ro str 0..0 "0"
A StdInquiry
A SCSIWrite
)golden";

// The options group repeats TargetLoginOptions node for node, with the two CHAP actions at the end
// of Authentication, but under a name of its own. The portal's address, port and MAC address are
// read-only. Instances are numbered below the Discovery group of an initiator, and the suite
// expects 128 of them before a call is refused.
inline constexpr const char* kSendTargetPortal = R"golden(
G SendTargetPortalLoginOptions
  P InitialR2T ro list 0..3 "Yes" {Yes,No}
  P ImmediateData rw list 0..3 "Yes" {Yes,No}
  P HeaderDigest rw list 4..6 "None" {None,CRC32C}
  P DataDigest rw list 4..6 "None" {None,CRC32C}
  G Authentication
    P AuthenticationMethod ro list 4..12 "None" {None,Mutual CHAP,One-Way CHAP}
    P InitiatorCHAPName ro str 1..256 ""
    P InitiatorSecret ro str 12..34 ""
    P TargetCHAPName ro str 1..256 ""
    P TargetSecret ro str 12..34 ""
    A ConfigureCHAP
    A DeleteCHAP
P IPAddress ro ip 0..0 "0.0.0.0"
P PortNumber ro int 1024..65535 "3260"
P PortMacAddress ro str 17..17 "00:00:00:00:00:00"
A DiscoverTargets
)golden";

}  // namespace schemagolden
