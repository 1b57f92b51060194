/* NIC functions and their SR-IOV virtual functions. A NICPhysicalHBA is
 * one NIC PCI function of a controller (MAC addresses, link, speed,
 * bandwidth, SR-IOV and VEPA state, vNIC, network boot, host IP data, PCI
 * identity, driver); its refresh rebuilds the NICLogicalHBA groups from
 * the driver's current allocation. */
#include "schema/noda_schema.h"
#include "schema/noda_schema_shared.h"

static const char k_help_cim_constant[] = "Fixed CIM value of the interface.";
static const char k_help_host_ip[] = "From the host interface whose MAC address is the function's; N/A when none.";

static const NODA_SchemaRow k_nic_function[] = {
    NODA_GROUP("VPD", NONE, "Vital product data of the function, in segments."),
    NODA_INCLUDE(NODA_vpd_rows),
    NODA_END_GROUP,

    NODA_GROUP("vNIC", NONE, "The function's virtual NIC when multichannel is in use."),
    NODA_PROP("vNICEnabled", LIST, RO, 4, 5, "True,False", "False", handle_NIC_vNIC_config,
              "Whether this vNIC is enabled."),
    NODA_PROP("vNICName", STRING, RO, 1, 32, "", "1", handle_NIC_vNIC_config, "Name of this vNIC."),
    NODA_PROP("OuterVLANID", INTEGER, RO, 0, 4094, "", "0", handle_NIC_vNIC_bandwidth,
              "Outer VLAN id of this vNIC; empty while it is disabled."),
    NODA_PROP("MinBandwidth", INTEGER, RO, 0, 1000, "", "0", handle_NIC_vNIC_bandwidth,
              "Minimum bandwidth in units of 10 Mb/s; empty while disabled."),
    NODA_PROP("MaxBandwidth", INTEGER, RO, 10, 1000, "", "0", handle_NIC_vNIC_bandwidth,
              "Maximum bandwidth in units of 10 Mb/s; empty while disabled."),
    NODA_END_GROUP,

    NODA_GROUP("NetworkBootConfiguration", NONE, "Network boot of the function."),
    NODA_PROP("AvailableNetworkBootMethods", LIST, RO, 3, 4, "PXE,iBFT", "PXE", handle_AvailableNetworkBootMethods,
              "Boot methods the function offers."),
    NODA_PROP("NetworkBootMethod", LIST, RO, 3, 4, "PXE,iBFT", "PXE", handle_networkboot_config,
              "Boot method configured."),
    NODA_PROP("NetworkBootState", LIST, RO, 2, 3, "Enabled,Disabled", "Enabled", handle_networkboot_config,
              "Whether network boot is on."),
    NODA_PROP("VolatileMACAddress", STRING, RW, 17, 17, "", "00:00:00:00:00:00", handle_VolatileMACAddress,
              "MAC address kept across function, firmware and PCI resets but not across a power cycle."),
    NODA_PROP("VLANId", INTEGER, RO, 0, 4095, "", "0", handle_vlan_properties,
              "VLAN id of the boot interface; 0 means VLAN off."),
    NODA_PROP("VLANPriority", INTEGER, RO, 0, 7, "", "0", handle_vlan_properties,
              "VLAN priority of the boot interface."),
    NODA_ACT(SetNetworkBoot),
    NODA_ACT(ConfigureVLAN_NetworkBoot),
    NODA_END_GROUP,

    NODA_PROP("IsRoCEEnabled", LIST, RO, 4, 5, "True,False", "False", handle_IsRoCEEnabled,
              "Whether RoCE runs on this function."),
    NODA_PROP("IsVF", LIST, RO, 4, 5, "True,False", "False", STORED,
              "True when the library runs in a guest on a virtual function."),
    NODA_PROP("PortNumber", INTEGER, RO, 0, 3, "", "0", STORED, "Port number of this PCI function."),
    NODA_PROP("MTUSize", INTEGER, RO, 64, 9000, "", "1500", handle_NICPhysicalHBA_MTUSize, "MTU now used for NIC and TOE traffic."),
    NODA_PROP("MaxMTUSize", INTEGER, RO, 64, 9000, "", "9000", STORED, "Largest MTU for NIC and TOE traffic."),
    NODA_PROP("LogicalLinkStatus", LIST, RO, 2, 7, "Up,Down,Unknown", "Unknown", handle_NICPhysicalHBA_LogicalLinkStatus,
              "Whether the function's logical link is up."),
    NODA_PROP("IfName", STRING, RO, 1, 32, "", "1", STORED, "The host's interface name for this function."),
    NODA_PROP("MACAddress", STRING, RW, 17, 17, "", "00:00:00:00:00:00", handle_NICPhysicalHBA_MACAddress,
              "Current MAC address of the interface."),
    NODA_PROP("PermanentMACAddress", STRING, RW, 17, 17, "", "00:00:00:00:00:00",
              handle_NICPhysicalHBA_PermanentMACAddress, "Permanent MAC address; reads as the factory default."),
    NODA_PROP("FactoryDefaultMACAddress", STRING, RO, 17, 17, "", "00:00:00:00:00:00", STORED,
              "MAC address set in the factory."),
    NODA_PROP("MinBitsPerSecond", INTEGER, RO, 0, 1000, "", "0", handle_nic_bandwidth_softcap,
              "Minimum bandwidth from the bandwidth soft cap, in units of 100 Mb/s: 0 or 10 to 100."),
    NODA_PROP("MaxBitsPerSecond", INTEGER, RO, 0, 1000, "", "0", handle_nic_bandwidth_softcap,
              "Maximum bandwidth from the bandwidth soft cap, in units of 10 Mb/s: 0 or 10 to 100."),
    NODA_PROP("PortSpeed", LIST, RO, 3, 13, "0 (Link Down),less than 1Mb,less than 1Gb,1Gb,10Gb,20Gb,25Gb,40Gb,100Gb",
              "0 (Link Down)", handle_PortSpeed, "Speed of the port's link."),
    NODA_PROP("SRIOVState", LIST, RW, 7, 8, "Enabled,Disabled", "Disabled", handle_NICPhysicalHBA_SRIOVState,
              "Whether SR-IOV is enabled for this interface."),
    NODA_PROP("VEPAState", LIST, RW, 7, 8, "Enabled,Disabled", "Disabled", handle_VEPAState,
              "Whether VEPA is enabled; changes only while SR-IOV is enabled."),
    NODA_ACT(EraseNICConfiguration),

    NODA_GROUP("CIM", NONE, "Host IP configuration of the interface, in the form a CIM provider reports."),
    NODA_PROP("ProtocolIfType", STRING, RO, 1, 32, "", "1", handle_CIM_ProtocolIfType, k_help_cim_constant),
    NODA_PROP("LinkTechnology", STRING, RO, 1, 32, "", "1", handle_CIM_LinkTechnology, k_help_cim_constant),
    NODA_PROP("Capabilities", STRING, RO, 1, 64, "", "1", handle_CIM_Capabilities, k_help_cim_constant),
    NODA_PROP("EnabledCapabilities", STRING, RO, 1, 64, "", "1", handle_CIM_EnabledCapabilities, k_help_cim_constant),
    NODA_PROP("IPProtocolEndPointName", STRING, RO, 0, 64, "", "N/A", handle_CIM_IPProtocolEndPointName, k_help_host_ip),
    NODA_PROP("IPProtocolIfType", STRING, RO, 3, 7, "", "N/A", handle_CIM_IPProtocolIfType, k_help_host_ip),
    NODA_PROP("IPv4Address", IP_ADDRESS, RO, 0, 16, "", "N/A", handle_CIM_IPv4Address, k_help_host_ip),
    NODA_PROP("SubnetMask", STRING, RO, 0, 255, "", "N/A", handle_CIM_SubnetMask, k_help_host_ip),
    NODA_PROP("GateWay", STRING, RO, 0, 255, "", "N/A", handle_CIM_GateWay, k_help_host_ip),
    NODA_PROP("IPv6Address", IP_ADDRESS, RO, 0, 16, "", "N/A", handle_CIM_IPv6Address, k_help_host_ip),
    NODA_PROP("IPv6GateWay", STRING, RO, 0, 255, "", "N/A", handle_CIM_IPv6GateWay, k_help_host_ip),
    NODA_PROP("AddressOrigin", STRING, RO, 0, 14, "", "N/A", handle_CIM_AddressOrigin, k_help_host_ip),
    NODA_END_GROUP,

    NODA_GROUP("PCI", NONE, "PCI identity of the NIC function."),
    NODA_INCLUDE(NODA_pci_identity_rows),
    NODA_ACT(DumpNICPCIConfigRegion),
    NODA_END_GROUP,

    NODA_GROUP("Driver", NONE, "The function's NIC driver."),
    NODA_PROP("DriverName", STRING, RO, 2, 10, "", "GNNIC", STORED, "Driver file name."),
    NODA_PROP("DriverVersion", STRING, RO, 2, 6, "", "2", STORED, "Driver version."),
    NODA_END_GROUP,
};
NODA_SCHEMA_TYPE(create_NICPhysicalHBA, "NICPhysicalHBA", NODA_CAPACITY_NIC_FUNCTION, NODA_CAPACITY_VANDREL,
                 group_NICPhysicalHBA, k_nic_function, "One NIC PCI function of the controller.")

static const NODA_SchemaRow k_virtual_function[] = {
    NODA_PROP("VFID", INTEGER, RO, 0, 256, "", "0", STORED, "Id of the virtual function."),
    NODA_PROP("MACAddress", STRING, RW, 17, 17, "", "00:00:00:00:00:00", handle_niclogicalhba_macaddress,
              "Current MAC address of the virtual function."),
    NODA_PROP("VLANID", INTEGER, RW, 0, 4094, "", "0", handle_niclogicalhba_vlanid,
              "VLAN id of the virtual function."),
    NODA_PROP("LinkStatus", LIST, RO, 2, 7, "Up,Down", "Up", handle_LinkStatus,
              "Whether the virtual function's link is up."),
    NODA_PROP("TxRate", INTEGER, RW, 1, 10000, "", "100", handle_niclogicalhba_txrate,
              "Transmit rate limit in Mb/s."),
};
NODA_SCHEMA_TYPE(create_NICLogicalHBA, "NICLogicalHBA", 64, NODA_CAPACITY_NIC_FUNCTION * NODA_CAPACITY_VANDREL, NONE,
                 k_virtual_function, "An SR-IOV virtual function of the NIC function (hypervisors with SR-IOV only).")
