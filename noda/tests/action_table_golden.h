// The action table as its description gives it, one row per line in table
// order: name, handler and placement, then each parameter (* required,
// ! secret) with type, range and allowed list.
#pragma once

namespace schemagolden {

// Holds the expected action table as one raw string, which the table test compares byte for byte
// with the text it builds from the live rows. The text starts with the line break after the
// opening parenthesis and each row ends with one, so spaces, row order and the quotes around an
// empty list all count. A row such as "SetProfileId ... | ProfileId* int 1..256" reads as name,
// handler, group path, then a required integer from 1 to 256. The three ConfigureCHAP rows share a
// handler and differ in their group path alone. Changing a row in the schema means changing its
// line here.
inline constexpr const char* kActionTable = R"golden(
SetLinkConfigFactoryDefaults do_SetLinkConfigFactoryDefaults @ Vandrel > LinkReconfiguration
SetLinkConfigID do_SetLinkConfigID @ Vandrel > LinkReconfiguration | LinkConfigID* int 0..32 ""
ConfigureChannelManagement do_ConfigureChannelManagement @ Vandrel > ChannelManagement | ChannelState* list 7..8 "Enabled,Disabled" | ChannelType list 3..4 "UMC,vNIC1,vNIC2,UFP,NPAR"
SetMaxFunctionNumber do_SetMaxFunctionNumber @ Vandrel > ProfileManagement > ConfiguredProfile | FunctionNumber int 0..15 ""
SetProfileId do_SetProfileId @ Vandrel > ProfileManagement | ProfileId* int 1..256 ""
SaveProfile do_SaveProfile @ Vandrel > ProfileManagement
SetFactoryDefaults do_SetFactoryDefaults @ Vandrel > ProfileManagement
RetrieveArkavellonCoreDump do_RetrieveArkavellonCoreDump @ Vandrel | CoreDumpFileName* str 3..255 "" | CoreDumpString list 4..9 "live,Dead,Test,Test live,Test Dead"
RetrieveFwCliData do_RetrieveFwCliData @ Vandrel | CliOutputFileName* str 3..255 "" | FWCliString* str 2..255 ""
UpgradeFlashROM do_UpgradeFlashROM @ Vandrel | UFIFileName* str 3..255 ""
ResetFactoryDefaults do_ResetFactoryDefaults @ Vandrel | ProfileId int 0..256 ""
EraseAllConfiguration do_EraseAllConfiguration @ Vandrel
SetPersonality do_SetPersonality @ Vandrel > Personality | NewPersonality* list 3..5 "NIC,iSCSI,FCoE"
RetrieveARMLog do_RetrieveARMLog @ Vandrel > ExtFATData | ARMLogFileName* str 3..255 "" | SnapshotMode* list 3..5 "RAM,DDR,FLASH"
EnableLoggingOnAllModules do_EnableLoggingOnAllModules @ Vandrel > ExtFATData | TraceLevel* list 0..128 "0,1,4,5,8,16,32,48,64,128" | UARTMode list 2..3 "Yes,No" | RAMMode list 2..3 "Yes,No"
DisableLoggingOnAllModules do_DisableLoggingOnAllModules @ Vandrel > ExtFATData | UARTMode list 2..3 "Yes,No" | RAMMode list 2..3 "Yes,No"
SetDefaultLoggingConfiguration do_SetDefaultLoggingConfiguration @ Vandrel > ExtFATData
RefreshEventLog do_RefreshEventLog @ Vandrel > EventLog
ClearEventLog do_ClearEventLog @ Vandrel > EventLog
RetrieveFATData do_RetrieveFATData @ Vandrel > FATData | FATFileName* str 3..255 ""
ClearFATData do_ClearFATData @ Vandrel > FATData
HostToDDRDMATest do_HostToDDRDMATest @ Vandrel > Diagnostics | Pattern* str 3..16 "" | ByteCount* int 64..4096 "" | LoopCount* int 1..4096 ""
EnterLoopBackMode do_EnterLoopBackMode @ Vandrel > Diagnostics | SourcePortNumber* int 0..3 "" | DestinationPortNumber* int 0..3 "" | LoopbackType* list 11..15 "MacLoopBack,PhyLoopBack,OnePortLoopBack,TwoPortLoopBack"
ExitLoopBackMode do_ExitLoopBackMode @ Vandrel > Diagnostics | SourcePortNumber* int 0..3 "" | DestinationPortNumber* int 0..3 ""
NetworkLoopBackTest do_NetworkLoopBackTest @ Vandrel > Diagnostics | Pattern* str 3..16 "" | ByteCount* int 1500..8192 "" | LoopCount* int 1..4096 "" | SourcePortNumber* int 0..3 "" | DestinationPortNumber* int 0..3 "" | LoopbackType* list 11..15 "MacLoopBack,PhyLoopBack,OnePortLoopBack,TwoPortLoopBack"
ConfigureQoS do_ConfigureQoS @ Channel | MinBandwidth* int 0..100 "" | MaxBandwidth* int 0..100 ""
SelfTest do_SelfTest @ PortDiscoveryAndConfiguration > BaseT10G | TestType* list 0..10 "Noise,NonLinear,CrossTalk" | SourceCable* list 0..6 "PairA,PairB,PairC,PairD" | TargetCable list 0..6 "PairA,PairB,PairC,PairD"
RunTDR do_RunTDR @ PortDiscoveryAndConfiguration > BaseT10G
ClearCounters do_ClearCounters @ PortDiscoveryAndConfiguration > BaseT10G
Beacon do_Beacon @ PortDiscoveryAndConfiguration | BeaconDuration int 0..255 "" | StatusDuration int 0..255 "" | BeaconState* list 7..8 "Enabled,Disabled"
SetPortSpeed do_SetPortSpeed @ PortDiscoveryAndConfiguration | Speed list 3..15 "10Mb,100Mb,1Gb,10Gb,10Gb/1Gb,10Gb/1Gb/100Mb,1Gb/100Mb,1Gb/100Mb/10Mb,100Mb/10Mb,40Gb" | Mode* list 5..15 "Force,Auto-Negotiate,Default" | DACCableLength int 0..10 ""
DumpTransceiverData do_DumpTransceiverData @ PortDiscoveryAndConfiguration | WireAddress* list 2..2 "A0,A2"
ErasePortandDiscoveryConfiguration do_ErasePortandDiscoveryConfiguration @ PortDiscoveryAndConfiguration
ConfigurePGSettings do_ConfigurePGSettings @ PG | PriorityMembership* str 0..7 "" | Bandwidth* int 0..255 ""
AddApplicationTLV do_AddApplicationTLV @ PortDiscoveryAndConfiguration > DCBX > ApplicationTLVGroups > AdministratorTLVSetting | ProtocolSelector* int 0..1 "" | ProtocolID* int 0..99999 "" | PriorityBitMap* str 1..4 "" | OUI str 1..8 ""
DeleteApplicationTLV do_DeleteApplicationTLV @ PortDiscoveryAndConfiguration > DCBX > ApplicationTLVGroups > AdministratorTLVSetting | InstanceNumber* int 0..14 ""
SetNetworkBoot do_NICPhysicalHBA_NetworkBootConfiguration_SetNetworkBoot @ NICPhysicalHBA > NetworkBootConfiguration | NetworkBootState* list 7..8 "Enabled,Disabled" | NetworkBootMethod list 3..4 "PXE,iBFT"
ConfigureVLAN do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN @ NICPhysicalHBA > NetworkBootConfiguration | VLANId* int 0..4095 "" | Priority int 0..7 ""
EraseNICConfiguration do_EraseNICConfiguration @ NICPhysicalHBA
DumpNICPCIConfigRegion do_DumpNICPCIConfigRegion @ NICPhysicalHBA > PCI | RegisterOffset* int 0..252 "" | Count* int 1..64 ""
AddRouteTableEntry do_AddRouteTableEntry @ iSCSIPhysicalHBA > Network > TCPIPConfiguration > RouteTable | Destination* ip 0..16 "" | SubnetMask* mask 0..255 "" | Gateway* ip 1..64 ""
DeleteRouteTableEntry do_DeleteRouteTableEntry @ iSCSIPhysicalHBA > Network > TCPIPConfiguration > RouteTable | InstanceNumber* int 0..1023 ""
RefreshRouteTableEntry do_RefreshRouteTableEntry @ iSCSIPhysicalHBA > Network > TCPIPConfiguration > RouteTable
AddARPTableEntry do_AddARPTableEntry @ iSCSIPhysicalHBA > Network > TCPIPConfiguration > ARPTable | IPAddress* ip 0..16 "" | MACAddress* str 17..17 ""
DeleteARPTableEntry do_DeleteARPTableEntry @ iSCSIPhysicalHBA > Network > TCPIPConfiguration > ARPTable | InstanceNumber* int 0..63 ""
RefreshARPTableEntry do_RefreshARPTableEntry @ iSCSIPhysicalHBA > Network > TCPIPConfiguration > ARPTable
DeleteDefaultGateway do_DeleteDefaultGateway @ iSCSIPhysicalHBA > Network > TCPIPConfiguration
DHCPEnable do_DHCPEnable @ iSCSIPhysicalHBA > Network > TCPIPConfiguration
DHCPDisable do_DHCPDisable @ iSCSIPhysicalHBA > Network > TCPIPConfiguration
ConfigureIPAddress do_ConfigureIPAddress @ iSCSIPhysicalHBA > Network > TCPIPConfiguration | IPAddress* str 0..16 "" | SubnetMask* str 0..16 ""
ConfigureVLAN do_ConfigureVLAN @ iSCSIPhysicalHBA > Network > TCPIPConfiguration | VLANId* int 0..4094 "" | Priority int 0..7 ""
VLANDisable do_VLANDisable @ iSCSIPhysicalHBA > Network > TCPIPConfiguration
Ping do_Ping @ iSCSIPhysicalHBA > Network > TCPIPConfiguration | IPAddress* ip 0..0 ""
DeleteDefaultIPv6Gateway do_DeleteDefaultIPv6Gateway @ iSCSIPhysicalHBA > Network > TCPIPConfiguration > IPv6Configuration
AutoAssignEnable do_AutoAssignEnable @ iSCSIPhysicalHBA > Network > TCPIPConfiguration > IPv6Configuration | Type* list 1..4 "Auto,DHCP"
AutoAssignDisable do_AutoAssignDisable @ iSCSIPhysicalHBA > Network > TCPIPConfiguration > IPv6Configuration
ConfigureIPv6Address do_ConfigureIPv6Address @ iSCSIPhysicalHBA > Network > TCPIPConfiguration > IPv6Configuration | AddressType* list 1..1 "0,1,2" | IPAddress* str 1..50 ""
RefreshNICConfig do_RefreshNICConfig @ iSCSIPhysicalHBA > Network > NICConfiguration
DumpiSCSIPCIConfigRegion do_DumpiSCSIPCIConfigRegion @ iSCSIPhysicalHBA > PCI | RegisterOffset* int 0..252 "" | Count* int 1..64 ""
DiscoveryiSNSThruDHCP do_DiscoveryiSNSThruDHCP @ iSCSIPhysicalHBA > iSNS
ConfigureiSNSServer do_ConfigureiSNSServer @ iSCSIPhysicalHBA > iSNS | IPAddress* ip 0..0 "" | PortNum int 1024..65535 ""
DeleteiSNSServer do_DeleteiSNSServer @ iSCSIPhysicalHBA > iSNS | InstanceNumber* int 0..3 ""
EraseConfiguration do_EraseConfiguration @ iSCSIPhysicalHBA | LogicalHBAInstanceNumber int 0..0 ""
ConfigureCHAP do_ConfigureCHAP @ LogicalHBA > InitiatorLoginOptions > Authentication | AuthenticationMethod* list 4..12 "Mutual CHAP,One-Way CHAP" | InitiatorCHAPName str 0..256 "" | InitiatorSecret str 0..256 "" | TargetCHAPName* str 1..256 "" | TargetSecret* str 12..34 ""
DeleteCHAP do_DeleteCHAP @ LogicalHBA > InitiatorLoginOptions > Authentication
ConfigureCHAP do_ConfigureCHAP @ Target > TargetLoginOptions > Authentication | AuthenticationMethod* list 4..12 "Mutual CHAP,One-Way CHAP" | InitiatorCHAPName str 0..256 "" | InitiatorSecret str 0..256 "" | TargetCHAPName* str 1..256 "" | TargetSecret* str 12..34 ""
DeleteCHAP do_DeleteCHAP @ Target > TargetLoginOptions > Authentication
StdInquiry do_StdInquiry @ LUN
SCSIWrite do_SCSIWrite @ LUN | StartBlockAddress* int 0..65535 "" | Count* int 1..65535 ""
Login do_Login @ Target | IPAddress ip 0..0 "" | PortNumber int 1024..65535 "" | SessionInitiatorName str 1..223 "" | ISIDQualifier int 0..65535 "" | BootTarget list 4..5 "True,False"
DeleteTargetPortal do_DeleteTargetPortal @ Target | InstanceNumber int 0..63 ""
AddTargetPortal do_AddTargetPortal @ Target | IPAddress* ip 0..0 "" | PortNumber int 1024..65535 ""
Logout do_Logout @ Target | InstanceNumber int 0..63 ""
ReScanLUNS do_ReScanLUNS @ Target
ConfigureCHAP do_ConfigureCHAP @ SendTargetPortal > SendTargetPortalLoginOptions > Authentication | AuthenticationMethod* list 4..12 "Mutual CHAP,One-Way CHAP" | InitiatorCHAPName str 0..256 "" | InitiatorSecret str 0..256 "" | TargetCHAPName* str 1..256 "" | TargetSecret* str 12..34 ""
DeleteCHAP do_DeleteCHAP @ SendTargetPortal > SendTargetPortalLoginOptions > Authentication
DiscoverTargets do_DiscoverTargets @ SendTargetPortal | TargetName str 0..255 ""
AddSendTargetPortal do_AddSendTargetPortal @ LogicalHBA > Discovery | IPAddress* ip 0..0 "" | PortNumber* int 1024..65535 ""
DeleteSendTargetPortal do_DeleteSendTargetPortal @ LogicalHBA > Discovery | InstanceNumber* int 0..127 ""
RefreshAvailableTargets do_RefreshAvailableTargets @ LogicalHBA > Discovery
AddTarget do_AddTarget @ LogicalHBA | TargetName* str 6..223 "" | IPAddress* ip 0..0 "" | PortNumber int 1024..65535 "" | BootTarget list 4..5 "True,False"
DeleteTarget do_DeleteTarget @ LogicalHBA | InstanceNumber* int 0..256 ""
)golden";

}  // namespace schemagolden
