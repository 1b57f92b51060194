/* Link configurations, profiles with their protocols, and the ports and
 * functions of the active and of the configured profile. The fixed groups
 * above them belong to the adapter group; the link and profile refreshes
 * build these instances and write their values. */
#include "schema/noda_schema.h"

static const NODA_SchemaRow k_link_config[] = {
    NODA_PROP("LinkConfigID", INTEGER, RO, 0, 32, "", "0", STORED,
              "Identifier of the link configuration, the value that SetLinkConfigID takes."),
    NODA_PROP("LinkConfigDescription", STRING, RO, 1, 32, "", "", STORED,
              "Text describing the number and kind of ports, at most 31 characters."),
};
NODA_SCHEMA_TYPE(create_LinkConfig, "LinkConfig", 32, NODA_CAPACITY_VANDREL, NONE, k_link_config,
                 "A link configuration the adapter offers: its number and kind of ports.")

static const NODA_SchemaRow k_profile[] = {
    NODA_PROP("ProfileId", INTEGER, RO, 0, 256, "", "0", STORED,
              "Profile identifier, the value that SetProfileId takes."),
    NODA_PROP("ProfileDescription", STRING, RO, 1, 128, "", "", STORED,
              "Description text of the profile."),
};
NODA_SCHEMA_TYPE(create_Profile, "Profile", NODA_CAPACITY_PROFILE, NODA_CAPACITY_VANDREL, NONE, k_profile,
                 "A profile the adapter offers, with the protocols it can carry.")

static const NODA_SchemaRow k_protocol[] = {
    NODA_PROP("ProtocolName", STRING, RO, 0, 8, "", "NIC", STORED,
              "Protocol name."),
    NODA_PROP("FunctionCount", INTEGER, RO, 1, 64, "", "", STORED,
              "Number of functions available for the protocol."),
};
NODA_SCHEMA_TYPE(create_Protocol, "Protocol", 8, NODA_CAPACITY_PROFILE * NODA_CAPACITY_VANDREL, NONE, k_protocol,
                 "A protocol that the profile can carry.")

static const NODA_SchemaRow k_active_port[] = {
    NODA_PROP("MCType", LIST, RO, 3, 7, "UMC,vNIC1,vNIC2,UFP,NPAR,JXFlex,JXUMC,JXFlexQBG,None", "None", STORED,
              "Multichannel type of the port."),
    NODA_PROP("MaxStoragePFCount", INTEGER, RO, 0, 8, "", "0", STORED,
              "Most storage physical functions on the port."),
    NODA_PROP("MaxNICPFCount", INTEGER, RO, 1, 64, "", "1", STORED,
              "Most NIC physical functions."),
    NODA_PROP("MaxRoCEPFCount", INTEGER, RO, 0, 64, "", "0", STORED,
              "Most RoCE physical functions."),
    NODA_PROP("MaxiSCSIPFCount", INTEGER, RO, 0, 64, "", "0", STORED,
              "Most iSCSI physical functions."),
    NODA_PROP("MaxFCoEPFCount", INTEGER, RO, 0, 64, "", "0", STORED,
              "Most FCoE physical functions."),
};
NODA_SCHEMA_TYPE(create_ActiveProfile_Port, "Port", NODA_CAPACITY_PROFILE_PORT, NODA_CAPACITY_VANDREL, NONE,
                 k_active_port, "A physical port in the active profile.")

static const NODA_SchemaRow k_active_function[] = {
    NODA_PROP("Protocol", STRING, RO, 0, 8, "", "NIC", STORED,
              "Protocol of the function."),
    NODA_PROP("FunctionNumber", INTEGER, RO, 0, 64, "", "0", STORED,
              "PCI function number."),
    NODA_PROP("MACAddress", STRING, RO, 17, 17, "", "00:00:00:00:00:00", STORED,
              "MAC address of the function."),
    NODA_PROP("SRIOVState", LIST, RO, 7, 8, "Enabled,Disabled", "Disabled", handle_AProf_SRIOVState,
              "Whether SR-IOV is on for the function."),
};
NODA_SCHEMA_TYPE(create_ActiveProfile_Function, "Function", 64, NODA_CAPACITY_PROFILE_PORT * NODA_CAPACITY_VANDREL,
                 NONE, k_active_function, "A PCI function of the active profile.")

static const NODA_SchemaRow k_configured_port[] = {
    NODA_PROP("MCType", LIST, RW, 3, 7, "UMC,vNIC1,vNIC2,UFP,NPAR,JXUMC,JXFlex,JXFlexQBG,None", "None", handle_ConfiguredProfile_Port_MCType,
              "Multichannel type to configure on the port."),
};
NODA_SCHEMA_TYPE(create_ConfiguredProfile_Port, "Port", NODA_CAPACITY_PROFILE_PORT, NODA_CAPACITY_VANDREL, NONE,
                 k_configured_port, "A physical port of the configured profile.")

static const NODA_SchemaRow k_configured_function[] = {
    NODA_PROP("Protocol", STRING, RW, 0, 8, "", "NIC", handle_ConfiguredProfile_Port_Function_Protocol,
              "Protocol to configure on the function."),
    NODA_PROP("State", LIST, RO, 0, 8, "Enabled,Disabled", "Disabled", STORED,
              "Whether the function's protocol is enabled."),
    NODA_PROP("FunctionNumber", INTEGER, RO, 0, 64, "", "0", STORED,
              "PCI function number."),
    NODA_PROP("MACAddress", STRING, RO, 17, 17, "", "00:00:00:00:00:00", handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress,
              "MAC address of the function."),
    NODA_PROP("SRIOVState", LIST, RW, 7, 8, "Enabled,Disabled", "Disabled", handle_CProf_SRIOVState,
              "SR-IOV state to configure."),
    NODA_PROP("AvailableProtocols", LIST, RO, 3, 5, "NIC,RoCE,FCoE,iSCSI,None", "NIC", handle_AvailableProtocols,
              "Protocols the function can take."),
};
NODA_SCHEMA_TYPE(create_ConfiguredProfile_Function, "Function", 64,
                 NODA_CAPACITY_PROFILE_PORT * NODA_CAPACITY_VANDREL, NONE, k_configured_function,
                 "A PCI function of the configured profile; changes take effect with SaveProfile.")
