/* NC-SI sideband configuration, firmware logging modules and modes, the
 * cached firmware event log entries and the channels of a multichannel
 * port. The refreshes of those features build the instances and write
 * their values. */
#include "schema/noda_schema.h"

static const NODA_SchemaRow k_ncsi_static[] = {
    NODA_PROP("PortSwap", LIST, RO, 2, 3, "Yes,No", "No", handle_ncsi_static_configuration,
              "State of the controller's port-swap feature (shown for diagnosis)."),
    NODA_PROP("EnableWOLPort0", LIST, RO, 2, 3, "Yes,No", "No", handle_ncsi_static_configuration,
              "Wake-on-LAN enabled on port 0."),
    NODA_PROP("Port0MAC", STRING, RO, 17, 17, "", "00:00:00:00:00:00", handle_ncsi_static_configuration,
              "MAC address that port 0 answers in wake-on-LAN magic packets."),
    NODA_PROP("EnableWOLPort1", LIST, RO, 2, 3, "Yes,No", "No", handle_ncsi_static_configuration,
              "Wake-on-LAN enabled on port 1."),
    NODA_PROP("Port1MAC", STRING, RO, 17, 17, "", "00:00:00:00:00:00", handle_ncsi_static_configuration,
              "Magic-packet MAC address of port 1."),
    NODA_PROP("MgmtVLANId", INTEGER, RO, 0, 4095, "", "0", handle_ncsi_static_configuration,
              "VLAN id used by the NC-SI protocol."),
};
NODA_SCHEMA_TYPE(create_NCSIStaticConfiguration, "NCSIStaticConfiguration", 1, NODA_CAPACITY_VANDREL, NONE,
                 k_ncsi_static, "The NC-SI configuration written at manufacturing for the out-of-box setup.")

static const NODA_SchemaRow k_ncsi_dynamic[] = {
    NODA_PROP("EnableWOLPort0", LIST, RW, 2, 3, "Yes,No", "No", handle_ncsi_dynamic_configuration,
              "Wake-on-LAN on port 0."),
    NODA_PROP("Port0MAC", STRING, RW, 17, 17, "", "00:00:00:00:00:00", handle_ncsi_dynamic_configuration,
              "MAC address that port 0 answers in wake-on-LAN magic packets."),
    NODA_PROP("EnableWOLPort1", LIST, RW, 2, 3, "Yes,No", "No", handle_ncsi_dynamic_configuration,
              "Wake-on-LAN on port 1."),
    NODA_PROP("Port1MAC", STRING, RW, 17, 17, "", "00:00:00:00:00:00", handle_ncsi_dynamic_configuration,
              "MAC address that port 1 answers in wake-on-LAN magic packets."),
    NODA_PROP("MgmtVLANId", INTEGER, RW, 0, 4095, "", "0", handle_ncsi_dynamic_configuration,
              "VLAN id used by the NC-SI protocol."),
};
NODA_SCHEMA_TYPE(create_NCSIDynamicConfiguration, "NCSIDynamicConfiguration", 1, NODA_CAPACITY_VANDREL, NONE,
                 k_ncsi_dynamic, "User-settable NC-SI values that override the static configuration.")

static const NODA_SchemaRow k_extfat_module[] = {
    NODA_PROP("ModuleString", STRING, RO, 1, 32, "", "N/A", STORED,
              "Name of the module."),
    NODA_PROP("ModuleId", INTEGER, RO, 1, 32, "", "1", STORED,
              "Module id that identifies the module in retrieved trace records."),
};
NODA_SCHEMA_TYPE(create_ExtFATModule, "ExtFATModule", NODA_CAPACITY_EXTFAT_MODULE, NODA_CAPACITY_VANDREL, NONE,
                 k_extfat_module, "A firmware module that can log.")

static const NODA_SchemaRow k_extfat_mode[] = {
    NODA_PROP("Mode", LIST, RO, 7, 8, "UART,RAM", "UART", STORED,
              "Logging mode (the refresh may also store \"NVRAM\" or \"TFTP\")."),
    NODA_PROP("PortMask", STRING, RW, 3, 4, "", "0xFF", extfat_mode_accessor,
              "Bit mask of the ports to log, \"0x\" and hexadecimal digits; MaxLoggingPorts of ExtFATData tells how many bits count."),
    NODA_PROP("PCIFunctionMask", STRING, RW, 3, 18, "", "0xFFFFFFFFFFFFFFFF", extfat_mode_accessor,
              "Bit mask of the PCI functions to log, \"0x\" and up to 16 hexadecimal digits; MaxLoggingFunctions tells how many bits count."),
    NODA_PROP("TraceLevel", LIST, RW, 0, 255, "0,1,4,5,8,16,32,48,64,128,255", "0", extfat_mode_accessor,
              "Trace level: 0 all, 1 function entry, 4 verbose, 5 info, 8 test, 16 show, 32 warning, 48 error, 64 fatal, 128 always, 255 disabled."),
};
NODA_SCHEMA_TYPE(create_ExtFATMode, "ExtFATMode", 2, NODA_CAPACITY_EXTFAT_MODULE * NODA_CAPACITY_VANDREL, NONE,
                 k_extfat_mode, "A logging mode of the module, with its port and function masks and trace level.")

static const NODA_SchemaRow k_event_log_entry[] = {
    NODA_PROP("SequenceNumber", INTEGER, RO, 1, 255, "", "1", STORED,
              "Sequence number of the entry."),
    NODA_PROP("TimeStamp", INTEGER, RO, 1, 255, "", "1", STORED,
              "Seconds since the controller's ARM processor booted."),
    NODA_PROP("Severity", LIST, RO, 1, 255, "Fatal,Error,Warning,Informational,Unknown", "Unknown", STORED,
              "Severity, most severe first."),
    NODA_PROP("Description", STRING, RO, 1, 255, "", "0", STORED,
              "Text of the entry."),
    NODA_PROP("ErrorCode", INTEGER, RO, 1, 255, "", "1", STORED,
              "Numeric error code."),
};
NODA_SCHEMA_TYPE(create_EventLogEntry, "EventLogEntry", 1024, NODA_CAPACITY_VANDREL, NONE, k_event_log_entry,
                 "An entry of the firmware event log.")

static const NODA_SchemaRow k_channel[] = {
    NODA_PROP("FunctionNumber", INTEGER, RO, 0, 8, "", "0", STORED,
              "Function number of the channel."),
    NODA_PROP("Type", STRING, RO, 3, 5, "", "NIC", STORED,
              "Function type: NIC, iSCSI or FCoE."),
    NODA_PROP("vNICName", STRING, RO, 1, 32, "", "1", handle_channel_vnic_name,
              "Name of the vNIC; meaningful in vNIC1 mode only."),
    NODA_PROP("LogicalLinkState", LIST, RW, 7, 8, "Enabled,Disabled", "Disabled", handle_LogicalLinkState,
              "Logical link state; meaningful in vNIC2 and UMC modes."),
    NODA_PROP("MACAddress", STRING, RO, 17, 17, "", "00:00:00:00:00:00", STORED,
              "MAC address of the channel."),
    NODA_PROP("LPVID", INTEGER, RW, 0, 4094, "", "2", handle_LPVID,
              "LPVID of the channel."),
    NODA_PROP("OuterVLANID", INTEGER, RO, 0, 4094, "", "0", handle_channel_outer_vlan,
              "Outer VLAN id; meaningful in vNIC1 mode only."),
    NODA_PROP("MinBandWidth", INTEGER, RO, 0, 100, "", "0", handle_MinBandWidth,
              "Minimum bandwidth in percent."),
    NODA_PROP("MaxBandWidth", INTEGER, RO, 0, 100, "", "0", handle_MaxBandWidth,
              "Maximum bandwidth in percent."),
    NODA_ACT(ConfigureQoS),
};
NODA_SCHEMA_TYPE(create_Channel, "Channel", 16, NODA_CAPACITY_PORT_DISCOVERY * NODA_CAPACITY_VANDREL, NONE,
                 k_channel, "A channel (share of a PCI function) of a multichannel port.")
