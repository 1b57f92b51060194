/* The builders of the node schema: one per group type, each creating one
 * numbered instance below 'parent' with every property, fixed subgroup and
 * action of its type (schema/noda_builder.h).
 *
 *   NODA_Node* create_X(parent, creating object, creating action, params)
 *
 * Refreshes and the start-up pass (parent, null, null, null): the group is
 * not persistent. An action handler that creates a group at a user's
 * request passes the group it runs on, its own action node and its six
 * 256-byte parameters: the group becomes persistent and replayable. The
 * caller then fills values with NODA_set_child_value; a property it never
 * writes keeps its default. The answer is the new group, or null when the
 * parent chain has every instance number in use or a node could not be
 * made (nothing is left behind). */
#ifndef NODA_SCHEMA_NODA_SCHEMA_H
#define NODA_SCHEMA_NODA_SCHEMA_H

#include "engine/noda_tree.h"
#include "schema/noda_builder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Capacities of the numbered groups that stand above other numbered
 * groups: the bitmap tables below them have one slot per combination. */
#define NODA_CAPACITY_VANDREL 16
#define NODA_CAPACITY_NIC_FUNCTION 32
#define NODA_CAPACITY_ISCSI_FUNCTION 8
#define NODA_CAPACITY_LOGICAL_HBA 1
#define NODA_CAPACITY_TARGET 256
#define NODA_CAPACITY_SESSION 64
#define NODA_CAPACITY_PROFILE 100
#define NODA_CAPACITY_PROFILE_PORT 4
#define NODA_CAPACITY_EXTFAT_MODULE 64
#define NODA_CAPACITY_PORT_DISCOVERY 4

#define NODA_DECLARE_BUILDER(builder)                                                                           \
  NODA_Node* builder(NODA_Node* parent, NODA_Node* creating_object, NODA_Node* creating_action, const char* params); \
  extern const NODA_SchemaType builder##_type

/* One converged controller under ROOT, with its fixed subgroups
 * (LinkReconfiguration, FRUVPD, ChannelManagement, ProfileManagement with
 * ActiveProfile and ConfiguredProfile, NICCIM, Personality, OEM, NCSI,
 * ExtFATData, EventLog, FATData, Diagnostics). */
NODA_DECLARE_BUILDER(create_Vandrel);

/* NIC functions (Vandrel > NICPhysicalHBA) and their SR-IOV virtual
 * functions (NICPhysicalHBA > NICLogicalHBA). */
NODA_DECLARE_BUILDER(create_NICPhysicalHBA);
NODA_DECLARE_BUILDER(create_NICLogicalHBA);

/* iSCSI functions (Vandrel > iSCSIPhysicalHBA) and the entries of their
 * firmware tables: Network > TCPIPConfiguration > RouteTable >
 * RouteTableEntry, ... > ARPTable > ARPTableEntry, iSNS > iSNSServer. */
NODA_DECLARE_BUILDER(create_iSCSIPhysicalHBA);
NODA_DECLARE_BUILDER(create_RouteTableEntry);
NODA_DECLARE_BUILDER(create_ARPTableEntry);
NODA_DECLARE_BUILDER(create_iSNSServer);

/* The initiator (iSCSIPhysicalHBA > LogicalHBA, one per function), its
 * targets (LogicalHBA > Target) with their portals, sessions (Target >
 * Session > Connection) and LUNs (Target > LUN), and its send-target
 * portals (LogicalHBA > Discovery > SendTargetPortal). */
NODA_DECLARE_BUILDER(create_LogicalHBA);
NODA_DECLARE_BUILDER(create_Target);
NODA_DECLARE_BUILDER(create_TargetPortal);
NODA_DECLARE_BUILDER(create_Session);
NODA_DECLARE_BUILDER(create_Connection);
NODA_DECLARE_BUILDER(create_LUN);
NODA_DECLARE_BUILDER(create_SendTargetPortal);

/* Link configurations and profiles: Vandrel > LinkReconfiguration >
 * LinkConfig; Vandrel > ProfileManagement > Profile > Protocol, and
 * ActiveProfile or ConfiguredProfile > Port > Function. */
NODA_DECLARE_BUILDER(create_LinkConfig);
NODA_DECLARE_BUILDER(create_Profile);
NODA_DECLARE_BUILDER(create_Protocol);
NODA_DECLARE_BUILDER(create_ActiveProfile_Port);
NODA_DECLARE_BUILDER(create_ActiveProfile_Function);
NODA_DECLARE_BUILDER(create_ConfiguredProfile_Port);
NODA_DECLARE_BUILDER(create_ConfiguredProfile_Function);

/* NC-SI (Vandrel > NCSI), firmware logging (Vandrel > ExtFATData >
 * ExtFATModule > ExtFATMode), the event log (Vandrel > EventLog) and the
 * channels of a port (PortDiscoveryAndConfiguration > ChannelManagement). */
NODA_DECLARE_BUILDER(create_NCSIStaticConfiguration);
NODA_DECLARE_BUILDER(create_NCSIDynamicConfiguration);
NODA_DECLARE_BUILDER(create_ExtFATModule);
NODA_DECLARE_BUILDER(create_ExtFATMode);
NODA_DECLARE_BUILDER(create_EventLogEntry);
NODA_DECLARE_BUILDER(create_Channel);

/* Priority groups and application TLVs below the three setting groups of
 * a port's DCBX > PriorityGroups and DCBX > ApplicationTLVGroups. */
NODA_DECLARE_BUILDER(create_AdministratorPGSetting_PG);
NODA_DECLARE_BUILDER(create_PeerPGSetting_PG);
NODA_DECLARE_BUILDER(create_OperationalPGSettings_PG);
NODA_DECLARE_BUILDER(create_AdministratorTLVSetting_ApplicationTLV);
NODA_DECLARE_BUILDER(create_PeerTLVSetting_ApplicationTLV);
NODA_DECLARE_BUILDER(create_OperationalTLVSettings_ApplicationTLV);

/* One physical port of an adapter (below Vandrel), with its channel
 * management, 10GBASE-T, LLDP and DCBX subtrees. */
NODA_DECLARE_BUILDER(create_PortDiscoveryAndConfiguration);

#ifdef __cplusplus
}
#endif

#endif
