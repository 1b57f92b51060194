/* Priority groups and application TLVs of a port's DCBX settings, in
 * their administrator (what this port proposes), peer (what the link
 * partner announced) and operational (what is in force) variants. */
#include "schema/noda_schema.h"

#define NODA_PORT_CHAIN_SLOTS (NODA_CAPACITY_PORT_DISCOVERY * NODA_CAPACITY_VANDREL)

static const NODA_SchemaRow k_administrator_pg[] = {
    NODA_PROP("Bandwidth", INTEGER, RO, 0, 255, "", "0", handle_bwg_props,
              "Percentage of the link bandwidth for the priorities of this group; the values of all groups total 100; 255 marks a group without bandwidth limit."),
    NODA_PROP("PriorityMembership", STRING, RO, 0, 7, "", "0", handle_bwg_props,
              "Bit map of the priorities 0 to 7 in this group (bit n for priority n); each priority belongs to one group only; a group without priorities has 0."),
    NODA_ACT(ConfigurePGSettings),
};
NODA_SCHEMA_TYPE(create_AdministratorPGSetting_PG, "PG", 8, NODA_PORT_CHAIN_SLOTS, NONE, k_administrator_pg,
                 "A priority group as configured on this port; change it with ConfigurePGSettings.")

static const NODA_SchemaRow k_reported_pg[] = {
    NODA_PROP("Bandwidth", INTEGER, RO, 0, 100, "", "0", handle_bwg_props,
              "Percentage of the bandwidth (the peer's announcement, or the value in force)."),
    NODA_PROP("PriorityMembership", STRING, RO, 0, 7, "", "0", handle_bwg_props,
              "Bit map of the member priorities."),
};
NODA_SCHEMA_TYPE(create_PeerPGSetting_PG, "PG", 8, NODA_PORT_CHAIN_SLOTS, NONE, k_reported_pg,
                 "A priority group as the link partner announced it.")
NODA_SCHEMA_TYPE(create_OperationalPGSettings_PG, "PG", 8, NODA_PORT_CHAIN_SLOTS, NONE, k_reported_pg,
                 "A priority group as it is in force.")

static const NODA_SchemaRow k_administrator_tlv[] = {
    NODA_PROP("OUI", STRING, RO, 1, 8, "", "0x001b21", handle_apptlv_feature_vars,
              "Organisationally unique identifier used in the DCBX protocol."),
    NODA_PROP("PriorityBitMap", STRING, RW, 1, 4, "", "0", handle_apptlv_feature_vars,
              "Bit map of the priorities that carry this protocol."),
    NODA_PROP("ProtocolID", INTEGER, RO, 0, 99999, "", "0", handle_apptlv_feature_vars,
              "The protocol: an Ethernet type when ProtocolSelector is 0 (FCoE 0x8906 or 0x8914, RoCE 0x8915), the TCP port when it is 1 (iSCSI)."),
    NODA_PROP("ProtocolSelector", INTEGER, RO, 0, 1, "", "0", handle_apptlv_feature_vars,
              "0 Ethernet type, 1 TCP port."),
};
NODA_SCHEMA_TYPE(create_AdministratorTLVSetting_ApplicationTLV, "ApplicationTLV", 15, NODA_PORT_CHAIN_SLOTS, NONE,
                 k_administrator_tlv, "An application TLV this port announces: a protocol and its priorities.")

static const NODA_SchemaRow k_reported_tlv[] = {
    NODA_PROP("OUI", STRING, RO, 1, 8, "", "0x001b21", handle_apptlv_feature_vars,
              "Organisationally unique identifier used in the DCBX protocol."),
    NODA_PROP("PriorityBitMap", STRING, RO, 1, 4, "", "0", handle_apptlv_feature_vars,
              "Bit map of the priorities that carry this protocol."),
    NODA_PROP("ProtocolID", INTEGER, RO, 0, 99999, "", "0", handle_apptlv_feature_vars,
              "The protocol: an Ethernet type when ProtocolSelector is 0 (FCoE 0x8906 or 0x8914, RoCE 0x8915), the TCP port when it is 1 (iSCSI)."),
    NODA_PROP("ProtocolSelector", INTEGER, RO, 0, 1, "", "0", handle_apptlv_feature_vars,
              "0 Ethernet type, 1 TCP port."),
};
NODA_SCHEMA_TYPE(create_PeerTLVSetting_ApplicationTLV, "ApplicationTLV", 15, NODA_PORT_CHAIN_SLOTS, NONE,
                 k_reported_tlv, "An application TLV the link partner announced.")
NODA_SCHEMA_TYPE(create_OperationalTLVSettings_ApplicationTLV, "ApplicationTLV", 15, NODA_PORT_CHAIN_SLOTS, NONE,
                 k_reported_tlv, "An application TLV in force.")
