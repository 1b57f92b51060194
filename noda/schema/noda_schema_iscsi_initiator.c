/* The iSCSI initiator of a function (LogicalHBA0) and what hangs below
 * it: targets with their portals, sessions with their connection, LUNs,
 * and the send-target portals of its Discovery group. Each of the
 * initiator, a target, a session and a send-target portal keeps its own
 * login options and CHAP settings (schema/noda_schema_shared.h): the
 * initiator and send-target portals from their persistent files, a target
 * from its line of the target file, a session as copied at login. */
#include "schema/noda_schema.h"
#include "schema/noda_schema_shared.h"

/* Read-only counters that the statistics accessors replace on every read;
 * their 4..0 range is never applied. */
#define NODA_ISCSI_COUNTER(name, accessor, help) NODA_PROP(name, STRING, RO, 4, 0, "", "4", accessor, help)

static const NODA_SchemaRow k_initiator[] = {
    NODA_PROP("Enabled", LIST, RW, 4, 5, "False,True", "False", handle_LogicalHBA_Enabled,
              "Whether iSCSI is enabled on this function; it cannot be switched off."),

    NODA_GROUP("InitiatoriSCSIName", NONE, "Name of the initiator node."),
    NODA_PROP("InitiatoriSCSIName", STRING, RW, 1, 223, "", "iqn.fk", handle_name_params,
              "The initiator's iSCSI name: a-z, 0-9, '-', '.' and ':' (upper-case letters are stored in lower case)."),
    NODA_PROP("InitiatorAlias", STRING, RW, 0, 31, "", "fk", handle_name_params,
              "A friendly alias that goes with the iSCSI name."),
    NODA_END_GROUP,

    NODA_GROUP("InitiatorDefaultLoginOptions", NONE, "The login keys the initiator offers by default."),
    NODA_PROP("InitialR2T", LIST, RO, 0, 3, "Yes,No", "Yes", STORED,
              "Yes: the initiator waits for the target to ask for data; No: it may send FirstBurstLength bytes."),
    NODA_PROP("ImmediateData", LIST, RO, 0, 3, "Yes,No", "Yes", STORED,
              "Whether unsolicited data may be appended to a command."),
    NODA_PROP("MaxConnections", INTEGER, RO, 1, 1, "", "1", STORED, "Most connections within one session."),
    NODA_PROP("MaxOutstandingR2T", INTEGER, RO, 1, 255, "", "1", STORED, "Most outstanding R2Ts per task."),
    NODA_PROP("FirstBurstLength", INTEGER, RO, 0, 8192, "", "8192", STORED,
              "Most unsolicited data in bytes for one command."),
    NODA_PROP("MaxBurstLength", INTEGER, RO, 0, 262144, "", "262144", STORED,
              "Most data in bytes in one burst, a multiple of the page size."),
    NODA_PROP("DefaultTime2Wait", INTEGER, RO, 0, 2, "", "2", STORED,
              "Least seconds to wait before reconnecting after a dropped connection."),
    NODA_PROP("DefaultTime2Retain", INTEGER, RO, 0, 20, "", "20", STORED,
              "Most seconds after that wait within which a connection may be reassigned."),
    NODA_PROP("ErrorRecoveryLevel", INTEGER, RO, 0, 255, "", "0", STORED,
              "0 session restart only, 1 reissue of commands, data or status, 2 connection recovery."),
    NODA_PROP("DataPDUInOrder", INTEGER, RO, 0, 1, "", "1", STORED, "Whether data PDUs within a sequence are in order."),
    NODA_PROP("DataSequenceInOrder", INTEGER, RO, 0, 1, "", "1", STORED, "Whether sequences are in order."),
    NODA_PROP("HeaderDigest", LIST, RO, 4, 6, "None,CRC32C", "None", STORED, "Whether PDU headers carry a CRC32C digest."),
    NODA_PROP("DataDigest", LIST, RO, 4, 6, "None,CRC32C", "None", STORED,
              "Whether PDU data segments carry a CRC32C digest."),
    NODA_PROP("MaxRecvDataSegmentLength", INTEGER, RO, 0, 65536, "", "65536", STORED,
              "Largest data segment in bytes the initiator receives in one PDU."),
    NODA_END_GROUP,

    NODA_GROUP("InitiatorLoginOptions", NONE, "The login options configured for this initiator."),
    NODA_LOGIN_OPTION_ROWS(handle_initiator_loginoptions, RW, handle_initiator_loginoptions),
    NODA_GROUP("Authentication", NONE, "The CHAP settings the initiator uses at login."),
    NODA_CHAP_ROWS(handle_initiator_authentication, handle_initiator_authentication, handle_initiator_authentication,
                   handle_initiator_authentication, handle_initiator_authentication),
    NODA_ACT(ConfigureCHAP_Initiator),
    NODA_ACT(DeleteCHAP_Initiator),
    NODA_END_GROUP,
    NODA_END_GROUP,

    NODA_GROUP("iSCSIQoS", NONE, "QoS limits of the function's iSCSI traffic; 0 means no limit."),
    NODA_PROP("MinBitsPerSecond", INTEGER, RO, 0, 1000, "", "0", handle_iscsi_bandwidth_softcap,
              "Least iSCSI throughput in units of 100 Mbit/s."),
    NODA_PROP("MaxBitsPerSecond", INTEGER, RO, 0, 1000, "", "0", handle_iscsi_bandwidth_softcap,
              "Most iSCSI throughput in units of 100 Mbit/s."),
    NODA_PROP("MaxBytesPerSecond", INTEGER, RW, 0, 1280, "", "0", handle_MaxBytesPerSecond,
              "Most iSCSI throughput in units of 1 MB/s."),
    NODA_PROP("MaxIosPerSecond", INTEGER, RW, 0, 250, "", "0", handle_MaxIosPerSecond,
              "Most iSCSI I/Os per second, in units of 1024."),
    NODA_END_GROUP,

    NODA_GROUP("iSCSIStatistics", NONE, "Counters of the initiator; N/A where the platform does not report one."),
    NODA_PROP("NodeRoles", STRING, RO, 1, 255, "", "1", handle_NodeStatistics, "Role of this iSCSI node, hexadecimal."),
    NODA_PROP("PortalCount", INTEGER, RO, 1, 5, "", "1", handle_NodeStatistics, "Rows of the portal table."),
    NODA_PROP("NodeCount", INTEGER, RO, 1, 5, "", "1", handle_NodeStatistics, "Rows of the node table."),
    NODA_PROP("SessionCount", INTEGER, RO, 1, 5, "", "1", handle_initiator_statistics_props,
              "Rows of the session table."),
    NODA_PROP("SessionFailureCount", INTEGER, RO, 1, 255, "", "1", handle_initiator_statistics_props,
              "Sessions that failed."),
    NODA_PROP("LastSessionFailureType", STRING, RO, 1, 255, "", "1", handle_initiator_statistics_props,
              "Kind of the last session failure."),
    NODA_PROP("LastSessionRmtNodeName", STRING, RO, 1, 224, "", "iqn.fk", handle_initiator_statistics_props,
              "iSCSI name of the remote node of the last failed session."),
    NODA_ISCSI_COUNTER("SessionDigestErrors", handle_initiator_statistics_props,
                       "Sessions failed on a header or data digest error."),
    NODA_ISCSI_COUNTER("SessionConnectionTimeout", handle_initiator_statistics_props,
                       "Sessions failed on a sequence time-out."),
    NODA_ISCSI_COUNTER("SessionFormatErrors", handle_initiator_statistics_props,
                       "Sessions failed on a PDU format error."),
    NODA_ISCSI_COUNTER("LoginFailures", handle_LoginStatistics, "Failed logins of this initiator."),
    NODA_PROP("LastFailureTime", STRING, RO, 0, 32, "", "0", handle_LoginStatistics,
              "Time stamp of the last failed login; 0 when none failed."),
    NODA_PROP("LastFailureType", STRING, RO, 0, 0, "", "0", handle_LoginStatistics, "Kind of the last login failure."),
    NODA_PROP("LastTgtFailureName", STRING, RO, 1, 224, "", "iqn.fk", handle_LoginStatistics,
              "Name of the target that last refused a login."),
    NODA_PROP("LastTgtFailureAddr", STRING, RO, 0, 0, "", "0", handle_LoginStatistics, "Address of that target."),
    NODA_ISCSI_COUNTER("LoginAcceptRsps", handle_LoginStatistics, "Login responses accepted."),
    NODA_ISCSI_COUNTER("LoginOtherFailRsps", handle_LoginStatistics, "Login responses with any other status."),
    NODA_ISCSI_COUNTER("LoginRedirectRsps", handle_LoginStatistics, "Login responses of status class redirection."),
    NODA_ISCSI_COUNTER("LoginAuthFailRsps", handle_LoginStatistics,
                       "Login responses with status 0x201 (authentication failed)."),
    NODA_ISCSI_COUNTER("LoginAuthFails", handle_LoginStatistics,
                       "Logins aborted because the target could not be authenticated."),
    NODA_ISCSI_COUNTER("LoginNegoFails", handle_LoginStatistics, "Logins aborted because negotiation failed."),
    NODA_ISCSI_COUNTER("LogoutNormals", handle_LoginStatistics, "Logouts sent with reason normal."),
    NODA_ISCSI_COUNTER("LogoutOthers", handle_LoginStatistics, "Logouts sent with any other reason."),
    NODA_PROP("PortRowStatus", STRING, RO, 0, 3, "", "2", handle_NodeStatistics, "Row status of the portal entry."),
    NODA_PROP("PortalRole", STRING, RO, 1, 2, "", "1", handle_NodeStatistics, "Role of the portal, hexadecimal."),
    NODA_PROP("PortalProtocol", STRING, RO, 1, 2, "", "1", handle_NodeStatistics,
              "Transport protocol of the portal, hexadecimal."),
    NODA_PROP("PortalTag", STRING, RO, 1, 65535, "", "1", handle_NodeStatistics, "Aggregation tag of the portal."),
    NODA_END_GROUP,

    NODA_GROUP("Discovery", group_Discovery,
               "Target discovery: the send-target portals, kept in a file; a refresh brings the tree in line with it."),
    NODA_ACT(AddSendTargetPortal),
    NODA_ACT(DeleteSendTargetPortal),
    NODA_ACT(RefreshAvailableTargets),
    NODA_END_GROUP,

    NODA_ACT(AddTarget),
    NODA_ACT(DeleteTarget),
};
NODA_SCHEMA_TYPE(create_LogicalHBA, "LogicalHBA", NODA_CAPACITY_LOGICAL_HBA,
                 NODA_CAPACITY_ISCSI_FUNCTION * NODA_CAPACITY_VANDREL, NONE, k_initiator,
                 "The iSCSI initiator of the function.")

/* Parent chains below the initiator, from the nearest numbered group up. */
#define NODA_INITIATOR_SLOTS (NODA_CAPACITY_LOGICAL_HBA * NODA_CAPACITY_ISCSI_FUNCTION * NODA_CAPACITY_VANDREL)
#define NODA_TARGET_SLOTS (NODA_CAPACITY_TARGET * NODA_INITIATOR_SLOTS)

static const NODA_SchemaRow k_target[] = {
    NODA_GROUP("TargetLoginOptions", NONE, "The login options used for logins to this target."),
    NODA_LOGIN_OPTION_ROWS(STORED, RW, handle_target_loginoptions),
    NODA_GROUP("Authentication", NONE, "The CHAP settings used for logins to this target."),
    NODA_CHAP_ROWS(handle_target_authentication, handle_target_authentication, STORED, STORED,
                   handle_target_authentication),
    NODA_ACT(ConfigureCHAP_Target),
    NODA_ACT(DeleteCHAP_Target),
    NODA_END_GROUP,
    NODA_END_GROUP,

    NODA_PROP("TargetISCSIName", STRING, RO, 6, 223, "", "6", STORED, "iSCSI name of the target."),
    NODA_PROP("TargetAlias", STRING, RO, 0, 0, "", "", handle_TargetAlias,
              "Alias of the target as its first session reports it; empty without a session."),
    NODA_PROP("ETO", INTEGER, RW, 0, 3600, "", "90", handle_ETO,
              "Extended time-out in seconds: how long the driver holds I/O after the target stops responding."),
    NODA_PROP("TargetType", LIST, RO, 6, 10, "Static,Discovered", "Static", handle_TargetType,
              "Whether the target was added by hand or found by discovery."),

    NODA_ACT(Login),
    NODA_ACT(DeleteTargetPortal),
    NODA_ACT(AddTargetPortal),
    NODA_ACT(Logout),
    NODA_ACT(ReScanLUNS),
};
NODA_SCHEMA_TYPE(create_Target, "Target", NODA_CAPACITY_TARGET, NODA_INITIATOR_SLOTS, group_Target, k_target,
                 "A target in the network that this initiator may log in to.")

static const NODA_SchemaRow k_target_portal[] = {
    NODA_PROP("TargetIPAddress", IP_ADDRESS, RO, 0, 0, "", "0.0.0.0", STORED, "IP address of the portal."),
    NODA_PROP("TargetPortNumber", INTEGER, RO, 1, 65535, "", "1036", STORED, "TCP port of the portal."),
    NODA_PROP("PortalGroupTag", INTEGER, RO, 0, 255, "", "0", STORED, "Portal group tag of the portal."),
};
NODA_SCHEMA_TYPE(create_TargetPortal, "TargetPortal", 64, NODA_TARGET_SLOTS, NONE, k_target_portal,
                 "A portal of the target: IP address and port.")

static const NODA_SchemaRow k_session[] = {
    NODA_GROUP("SessionLoginOptions", NONE, "The login options the session was started with, copied from the target."),
    NODA_LOGIN_OPTION_ROWS(STORED, RO, STORED),
    NODA_GROUP("Authentication", NONE, "The CHAP settings of the session."),
    NODA_CHAP_ROWS(STORED, STORED, STORED, STORED, STORED),
    NODA_END_GROUP,
    NODA_END_GROUP,

    NODA_GROUP("SessionNegotiatedLoginOptions", NONE, "The values negotiated with the target at login."),
    NODA_PROP("InitialR2T", LIST, RO, 0, 3, "Yes,No", "Yes", STORED, "Negotiated InitialR2T."),
    NODA_PROP("ImmediateData", LIST, RO, 0, 3, "Yes,No", "Yes", STORED, "Negotiated ImmediateData."),
    NODA_PROP("MaxConnections", INTEGER, RO, 1, 1, "", "1", STORED, "Connections allowed in the session."),
    NODA_PROP("MaxOutstandingR2T", INTEGER, RO, 1, 0, "", "1", STORED, "Outstanding R2Ts per task."),
    NODA_PROP("FirstBurstLength", STRING, RO, 0, 10, "", "8192", STORED, "Unsolicited data per command, in bytes."),
    NODA_PROP("MaxBurstLength", INTEGER, RO, 0, 262144, "", "262144", STORED, "Data per burst, in bytes."),
    NODA_PROP("DefaultTime2Wait", INTEGER, RO, 0, 2, "", "2", STORED,
              "Seconds to wait before reconnecting after a connection loss."),
    NODA_PROP("DefaultTime2Retain", INTEGER, RO, 0, 20, "", "20", STORED,
              "Seconds within which a connection may still be reassigned."),
    NODA_PROP("ErrorRecoveryLevel", INTEGER, RO, 0, 0, "", "0", STORED, "Error recovery level."),
    NODA_PROP("DataPDUInOrder", INTEGER, RO, 0, 1, "", "1", STORED, "Whether data PDUs within a sequence arrive in order."),
    NODA_PROP("DataSequenceInOrder", INTEGER, RO, 0, 1, "", "1", STORED, "Whether data sequences arrive in order."),
    NODA_END_GROUP,

    NODA_GROUP("iSCSISessionStatistics", NONE, "Counters of the session."),
    NODA_PROP("SessionDirection", INTEGER, RO, 1, 2, "", "1", handle_SessionStatistics,
              "1 inbound (an outside initiator to a target here), 2 outbound."),
    NODA_PROP("CmdPdus", INTEGER, RO, 1, 65536, "", "0", handle_SessionStatistics, "Command PDUs transferred."),
    NODA_PROP("RspPdus", INTEGER, RO, 1, 65536, "", "0", handle_SessionStatistics, "Response PDUs transferred."),
    NODA_PROP("TxDataOctetsHigh", INTEGER, RO, 1, 2147483647, "", "0", handle_SessionStatistics,
              "Data octets sent on the session."),
    NODA_PROP("RxDataOctetsHigh", INTEGER, RO, 1, 2147483647, "", "0", handle_SessionStatistics,
              "Data octets received on the session."),
    NODA_PROP("DigestErrors", INTEGER, RO, 0, 65536, "", "0", handle_SessionStatistics,
              "PDUs received with a header or data digest error."),
    NODA_PROP("CxnTimeoutErrors", INTEGER, RO, 0, 65536, "", "0", handle_SessionStatistics,
              "Connections of the session ended by a time-out."),
    NODA_PROP("SessionTargetAlias", STRING, RO, 0, 30, "", "", handle_SessionStatistics,
              "Alias of the target as reported for the session."),
    NODA_END_GROUP,

    NODA_PROP("SessionTSIH", STRING, RO, 0, 0, "", "0", handle_session_props,
              "Target session identifying handle; 0 when no session is assigned."),
    NODA_PROP("ISIDQualifier", INTEGER, RO, 0, 0, "", "0", handle_session_props,
              "ISID qualifier of the session, four hexadecimal digits."),
    NODA_PROP("ISID", INTEGER, RO, 0, 0, "", "0", STORED, "ISID of the session."),
    NODA_PROP("SessionInitiatorName", STRING, RO, 1, 223, "", "iqn.fk", handle_session_props,
              "iSCSI initiator name used for the session."),
    NODA_PROP("SessionStatus", STRING, RO, 0, 32, "", "Unknown", handle_session_props,
              "Open, Closed, Login in Progress, Login failed, In Recovery, Deleted, Logout failed or Unknown."),
    NODA_PROP("iSCSIBoot", LIST, RW, 4, 5, "False,True", "False", handle_boot_session,
              "Whether the session is the boot session; a boot session cannot be logged out."),
    NODA_PROP("Persistent", LIST, RO, 4, 5, "False,True", "False", handle_session_props,
              "Whether the adapter restores the session after a reboot."),
};
NODA_SCHEMA_TYPE(create_Session, "Session", NODA_CAPACITY_SESSION, NODA_TARGET_SLOTS, group_Session, k_session,
                 "An active session with the target.")

static const NODA_SchemaRow k_connection[] = {
    NODA_GROUP("ConnectionNegotiatedLoginOptions", NONE, "The values negotiated for the connection."),
    NODA_PROP("AuthenticationMethod", LIST, RO, 4, 12, "None,Mutual CHAP,One-Way CHAP", "None", STORED,
              "CHAP method negotiated for the connection."),
    NODA_PROP("HeaderDigest", LIST, RO, 4, 6, "None,CRC32C", "None", STORED, "Negotiated header digest."),
    NODA_PROP("DataDigest", LIST, RO, 4, 6, "None,CRC32C", "None", STORED, "Negotiated data digest."),
    NODA_PROP("MaxSendDataSegmentLength", INTEGER, RO, 512, 16384, "", "16384", STORED,
              "Largest data segment in bytes the target accepts in one PDU."),
    NODA_PROP("TCPMSS", INTEGER, RO, 1436, 8248, "", "1460", STORED, "TCP maximum segment size of the connection."),
    NODA_END_GROUP,

    NODA_PROP("iSCSIConnectionID", INTEGER, RO, 1, 32, "", "1", handle_connection_props, "Connection identifier."),
    NODA_PROP("Status", STRING, RO, 0, 32, "", "Connection Status Unknown", handle_connection_props,
              "Logged-in or Connection closed once read from the adapter."),
    NODA_PROP("SourcePortNumber", INTEGER, RO, 1024, 65535, "", "1024", handle_connection_props, "Local TCP port."),
    NODA_PROP("DestinationPortNumber", INTEGER, RO, 1024, 65535, "", "1024", handle_connection_props,
              "Target TCP port."),
    NODA_PROP("SourceIPAddress", IP_ADDRESS, RO, 0, 0, "", "0.0.0.0", handle_connection_props, "Local IP address."),
    NODA_PROP("DestinationIPAddress", IP_ADDRESS, RO, 0, 0, "", "0.0.0.0", handle_connection_props,
              "Target IP address."),
    NODA_PROP("RedirectedDestinationPort", STRING, RO, 0, 0, "", "0", handle_connection_props,
              "TCP port the target redirected the connection to."),
    NODA_PROP("RedirectedDestinationIPAddress", STRING, RO, 0, 0, "", "0", handle_connection_props,
              "IP address the target redirected the connection to."),
};
NODA_SCHEMA_TYPE(create_Connection, "Connection", 1, NODA_CAPACITY_SESSION * NODA_TARGET_SLOTS, NONE, k_connection,
                 "The connection of the session.")

static const NODA_SchemaRow k_lun[] = {
    NODA_PROP("LUNNumber", STRING, RO, 0, 0, "", "0", handle_LUNNumber,
              "LUN as 16 hexadecimal digits; the flat LUN number is in the last four."),
    NODA_PROP("LUNSize", INTEGER, RO, 0, 0, "", "0", handle_lun_capacity_props,
              "Size of the LUN, with its unit."),
    NODA_PROP("BlockSize", INTEGER, RO, 0, 0, "", "0", handle_lun_capacity_props,
              "Logical block size in bytes."),
    NODA_PROP("DeviceVendorName", STRING, RO, 0, 0, "", "0", handle_lun_inquiry_props,
              "Vendor identification from the INQUIRY data."),
    NODA_PROP("DeviceModelNumber", INTEGER, RO, 0, 0, "", "0", handle_lun_inquiry_props,
              "Product identification from the INQUIRY data."),
    NODA_PROP("LUNSerialNumber", STRING, RO, 0, 255, "", "0", handle_lun_inquiry_props,
              "Unit serial number of the LUN."),
    NODA_PROP("LUNType", STRING, RO, 0, 0, "", "0", handle_lun_inquiry_props, "Peripheral device type, as 0x%x."),
    NODA_ACT(StdInquiry),
    NODA_ACT(SCSIWrite),
};
NODA_SCHEMA_TYPE(create_LUN, "LUN", 256, NODA_TARGET_SLOTS, group_LUN, k_lun, "A LUN available behind this target.")

static const NODA_SchemaRow k_send_target_portal[] = {
    NODA_GROUP("SendTargetPortalLoginOptions", NONE, "The login options of the discovery session."),
    NODA_LOGIN_OPTION_ROWS(handle_stp_loginoptions, RW, handle_stp_loginoptions),
    NODA_GROUP("Authentication", NONE, "The CHAP settings of the discovery session."),
    NODA_CHAP_ROWS(handle_stp_authentication, handle_stp_authentication,
                   handle_stp_authentication, handle_stp_authentication,
                   handle_stp_authentication),
    NODA_ACT(ConfigureCHAP_SendTargetPortal),
    NODA_ACT(DeleteCHAP_SendTargetPortal),
    NODA_END_GROUP,
    NODA_END_GROUP,

    NODA_PROP("IPAddress", IP_ADDRESS, RO, 0, 0, "", "0.0.0.0", STORED, "IP address of the portal."),
    NODA_PROP("PortNumber", INTEGER, RO, 1024, 65535, "", "3260", STORED, "TCP port of the portal."),
    NODA_PROP("PortMacAddress", STRING, RO, 17, 17, "", "00:00:00:00:00:00", STORED,
              "MAC address of the adapter port the portal was added on."),
    NODA_ACT(DiscoverTargets),
};
NODA_SCHEMA_TYPE(create_SendTargetPortal, "SendTargetPortal", 128, NODA_INITIATOR_SLOTS, NONE, k_send_target_portal,
                 "A SendTargets portal used to discover targets.")
