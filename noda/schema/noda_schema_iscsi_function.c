/* iSCSI functions: an iSCSIPhysicalHBA is one iSCSI PCI function of a
 * controller with its port's TCP/IP, IPv6 and NIC settings, its VPD and
 * PCI identity and its iSNS settings; below it the iSCSI start-up adds the
 * initiator (LogicalHBA0), and the rebuilds of the firmware's tables add
 * the route, ARP and iSNS server entries. The entries hold exactly what
 * their rebuild wrote: every property is read-only and stored. */
#include "schema/noda_schema.h"
#include "schema/noda_schema_shared.h"

static const char k_help_ipv6_address[] = "IPv6 address of the port; all zero groups when none.";

static const NODA_SchemaRow k_iscsi_function[] = {
    NODA_PROP("iSCSIBIOSEnable", LIST, RW, 2, 3, "Yes,No", "Yes", handle_iSCSIBIOSEnable,
              "Whether the adapter BIOS may boot from iSCSI through this function."),
    NODA_PROP("PortNumber", INTEGER, RO, 0, 3, "", "0", STORED, "Physical port the firmware assigns to this function."),
    NODA_PROP("iSCSIVersionMin", STRING, RO, 1, 3, "", "1", STORED, "Lowest iSCSI version supported."),
    NODA_PROP("iSCSIVersionMax", STRING, RO, 1, 3, "", "1", STORED, "Highest iSCSI version supported."),
    NODA_PROP("MaxCDBLength", INTEGER, RO, 6, 16, "", "16", STORED, "Longest SCSI CDB the controller accepts."),
    NODA_PROP("LDTO", INTEGER, RO, 0, 3600, "", "20", STORED,
              "Link-down time-out in seconds before the driver reports a link error; N/A where unsupported."),
    NODA_PROP("DefaultETO", INTEGER, RO, 0, 3600, "", "90", STORED, "Default extended time-out in seconds."),

    NODA_GROUP("Driver", NONE, "The host's iSCSI initiator driver."),
    NODA_PROP("DriverName", STRING, RO, 2, 10, "", "VK2ISCSI", STORED, "Driver file name."),
    NODA_PROP("DriverVersion", STRING, RO, 2, 6, "", "2", STORED, "Version of the running driver."),
    NODA_END_GROUP,

    NODA_GROUP("Network", NONE, "TCP/IP and NIC configuration of the port."),
    NODA_GROUP("TCPIPConfiguration", NONE, "IPv4 configuration of the port."),
    NODA_GROUP("RouteTable", NONE,
               "Routes of the iSCSI port, read from the firmware at start-up and kept: run RefreshRouteTableEntry "
               "to see the current ones. At most 16 static routes for all iSCSI functions of the controller."),
    NODA_ACT(AddRouteTableEntry),
    NODA_ACT(DeleteRouteTableEntry),
    NODA_ACT(RefreshRouteTableEntry),
    NODA_END_GROUP,
    NODA_GROUP("ARPTable", NONE,
               "ARP entries of the iSCSI port, read from the firmware at start-up and kept: run "
               "RefreshARPTableEntry to see the current ones."),
    NODA_ACT(AddARPTableEntry),
    NODA_ACT(DeleteARPTableEntry),
    NODA_ACT(RefreshARPTableEntry),
    NODA_END_GROUP,
    NODA_PROP("VLANId", INTEGER, RO, 0, 4094, "", "0", STORED, "VLAN id of the interface; empty when VLAN is off."),
    NODA_PROP("Priority", INTEGER, RO, 0, 7, "", "0", STORED, "VLAN priority of the interface; empty when VLAN is off."),
    NODA_PROP("VLANEnabled", LIST, RO, 4, 5, "True,False", "False", STORED, "Whether VLAN tagging is on."),
    NODA_PROP("InitiatorIPAddress", IP_ADDRESS, RO, 0, 16, "", "0.0.0.0", handle_InitiatorIPAddress,
              "IPv4 address of the port."),
    NODA_PROP("InitiatorSubnetMask", IP_ADDRESS, RO, 0, 255, "", "0.0.0.0", handle_InitiatorIPAddress,
              "Subnet mask of the port."),
    NODA_PROP("DefaultGateway", IP_ADDRESS, RW, 1, 64, "", "0.0.0.0", handle_DefaultGateway,
              "IPv4 default gateway; it must lie in the subnet of InitiatorIPAddress, and cannot be set while "
              "DHCP is on."),
    NODA_PROP("DHCPEnabled", LIST, RO, 4, 5, "True,False", "False", handle_InitiatorIPAddress,
              "True when the address comes from DHCP."),
    NODA_ACT(DeleteDefaultGateway),
    NODA_ACT(DHCPEnable),
    NODA_ACT(DHCPDisable),
    NODA_ACT(ConfigureIPAddress),
    NODA_ACT(ConfigureVLAN_TCPIP),
    NODA_ACT(VLANDisable),
    NODA_ACT(Ping),
    NODA_GROUP("IPv6Configuration", NONE, "IPv6 configuration of the port."),
    NODA_PROP("IPv6State", LIST, RO, 3, 10, "N/A,AutoAssign,Static", "N/A", handle_IPv6State,
              "How IPv6 addresses are assigned; N/A without IPv6 support."),
    NODA_PROP("InitiatorLinkLocalAddress", STRING, RO, 1, 50, "", "fe80::0", handle_InitiatorLinkLocalAddress,
              "Link-local IPv6 address of the port."),
    NODA_PROP("InitiatorRoutableAddress1", STRING, RO, 1, 50, "", "fe80::0", handle_InitiatorRoutableAddress,
              k_help_ipv6_address),
    NODA_PROP("InitiatorRoutableAddress2", STRING, RO, 1, 50, "", "fe80::0", handle_InitiatorRoutableAddress,
              k_help_ipv6_address),
    NODA_PROP("DefaultIPv6Gateway", STRING, RW, 1, 50, "", "fe80::0", handle_DefaultIPv6Gateway,
              "IPv6 default gateway of the port."),
    NODA_ACT(DeleteDefaultIPv6Gateway),
    NODA_ACT(AutoAssignEnable),
    NODA_ACT(AutoAssignDisable),
    NODA_ACT(ConfigureIPv6Address),
    NODA_END_GROUP,
    NODA_END_GROUP,

    NODA_GROUP("NICConfiguration", NONE, "The NIC side of the iSCSI port."),
    NODA_GROUP("vNIC", NONE, "The virtual NIC channel that carries this function."),
    NODA_PROP("vNICEnabled", LIST, RO, 4, 5, "True,False", "False", handle_iSCSI_vNIC_config,
              "Whether the channel is a configured vNIC."),
    NODA_PROP("vNICName", STRING, RO, 1, 32, "", "1", handle_iSCSI_vNIC_config,
              "Name of the vNIC; empty when the channel is none."),
    NODA_PROP("OuterVLANID", INTEGER, RO, 0, 4094, "", "0", handle_iSCSI_vNIC_bandwidth,
              "Outer VLAN id of the vNIC; empty without a vNIC."),
    NODA_PROP("MinBandwidth", INTEGER, RO, 0, 1000, "", "0", handle_iSCSI_vNIC_bandwidth,
              "Minimum bandwidth in units of 10 Mb/s; empty without a vNIC."),
    NODA_PROP("MaxBandwidth", INTEGER, RO, 10, 1000, "", "0", handle_iSCSI_vNIC_bandwidth,
              "Maximum bandwidth in units of 10 Mb/s; empty without a vNIC."),
    NODA_END_GROUP,
    NODA_PROP("PortSpeed", LIST, RO, 3, 13, "0 (Link Down),less than 1Mb,less than 1Gb,1Gb,10Gb,20Gb,25Gb,40Gb,100Gb",
              "0 (Link Down)", handle_PortSpeed, "Current speed of the port."),
    NODA_PROP("PortMaxSpeed", LIST, RO, 3, 13, "Unknown,less than 1Mb,less than 1Gb,1Gb,10Gb", "Unknown",
              handle_port_config_props, "Highest speed of the port."),
    NODA_PROP("MaxMTUSize", INTEGER, RO, 64, 9200, "", "8342", handle_port_config_props,
              "Largest MTU for iSCSI traffic on this controller."),
    NODA_PROP("LogicalLinkStatus", LIST, RO, 2, 7, "Up,Down,Unknown", "Unknown", handle_LogicalLinkStatus,
              "Whether the link is up."),
    NODA_PROP("ActivePort", LIST, RO, 0, 26, "Port 0,Port 1,None", "Port 0", handle_ActivePort,
              "Active physical port of the controller."),
    NODA_PROP("MACAddress", STRING, RO, 17, 17, "", "00:00:00:00:00:00",
              handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress, "Current MAC address of the iSCSI port."),
    NODA_PROP("PermanentMACAddress", STRING, RW, 17, 17, "", "00:00:00:00:00:00",
              handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress,
              "Permanent MAC address; reads as the factory default, cannot be set on this system."),
    NODA_PROP("FactoryDefaultMACAddress", STRING, RO, 17, 17, "", "00:00:00:00:00:00", STORED,
              "Factory MAC address of the port."),
    NODA_ACT(RefreshNICConfig),
    NODA_END_GROUP,
    NODA_END_GROUP,

    NODA_GROUP("VPD", NONE, "Vital product data of the controller, in segments."),
    NODA_INCLUDE(NODA_vpd_rows),
    NODA_END_GROUP,

    NODA_GROUP("PCI", NONE, "PCI identity of the iSCSI function."),
    NODA_INCLUDE(NODA_pci_identity_rows),
    NODA_ACT(DumpiSCSIPCIConfigRegion),
    NODA_END_GROUP,

    NODA_GROUP("iSNS", group_iSNS, "iSNS discovery settings; a refresh rebuilds the iSNS server entry."),
    NODA_PROP("iSNSEnabled", LIST, RW, 1, 3, "Yes,No", "No", handle_iSNSEnabled,
              "Whether the firmware uses iSNS for target discovery."),
    NODA_ACT(DiscoveryiSNSThruDHCP),
    NODA_ACT(ConfigureiSNSServer),
    NODA_ACT(DeleteiSNSServer),
    NODA_END_GROUP,

    NODA_ACT(EraseConfiguration),
};
NODA_SCHEMA_TYPE(create_iSCSIPhysicalHBA, "iSCSIPhysicalHBA", NODA_CAPACITY_ISCSI_FUNCTION, NODA_CAPACITY_VANDREL,
                 NONE, k_iscsi_function, "One iSCSI PCI function of the controller.")

/* The entries hang below RouteTable, ARPTable and iSNS of a function. */
#define NODA_ISCSI_FUNCTION_SLOTS (NODA_CAPACITY_ISCSI_FUNCTION * NODA_CAPACITY_VANDREL)

static const NODA_SchemaRow k_route[] = {
    NODA_PROP("Destination", IP_ADDRESS, RO, 0, 16, "", "0.0.0.0", STORED, "Destination address of the route."),
    NODA_PROP("SubnetMask", NETMASK, RO, 0, 255, "", "255.255.255.0", STORED, "Mask of the route."),
    NODA_PROP("Gateway", IP_ADDRESS, RO, 1, 64, "", "0.0.0.0", STORED, "Gateway of the route."),
};
NODA_SCHEMA_TYPE(create_RouteTableEntry, "RouteTableEntry", 1024, NODA_ISCSI_FUNCTION_SLOTS, NONE, k_route,
                 "A route of the iSCSI firmware, as its last rebuild read it.")

static const NODA_SchemaRow k_arp[] = {
    NODA_PROP("IPAddress", IP_ADDRESS, RO, 0, 16, "", "0.0.0.0", STORED, "IPv4 address of the entry."),
    NODA_PROP("MACAddress", STRING, RO, 17, 17, "", "00:00:00:00:00:00", STORED, "MAC address of the entry."),
};
NODA_SCHEMA_TYPE(create_ARPTableEntry, "ARPTableEntry", 64, NODA_ISCSI_FUNCTION_SLOTS, NONE, k_arp,
                 "An ARP entry of the iSCSI firmware, as its last rebuild read it.")

static const NODA_SchemaRow k_isns_server[] = {
    NODA_PROP("IPAddress", IP_ADDRESS, RO, 0, 0, "", "0.0.0.0", STORED, "Address of the iSNS server."),
    NODA_PROP("PortNumber", INTEGER, RO, 1024, 65535, "", "3205", STORED, "TCP port of the iSNS server."),
};
NODA_SCHEMA_TYPE(create_iSNSServer, "iSNSServer", 4, NODA_ISCSI_FUNCTION_SLOTS, NONE, k_isns_server,
                 "An iSNS server the firmware uses for target discovery.")
