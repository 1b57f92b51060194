/* Network attributes of a port read from the adapter and kept as property
 * texts: the factory MAC address, the largest MTU and maximum speed of
 * the iSCSI port, and the logical link state (the iSCSI port through the
 * firmware, a NIC function through its driver). The port and function
 * accessors of both areas call these. */
#ifndef NODA_ISCSI_NODA_PORT_ATTRIBS_H
#define NODA_ISCSI_NODA_PORT_ATTRIBS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Payloads. */
#define NODA_MAC_QUERY_SIZE 72
#define NODA_MAC_QUERY_PERMANENT 1 /* request byte 1 */
#define NODA_MAC_QUERY_ADDRESS 2   /* answer: six bytes */
#define NODA_NIC_CONFIG_SIZE 52
#define NODA_NIC_CONFIG_SPEED 8 /* u32 maximum speed code */
#define NODA_NIC_CONFIG_MTU 16  /* u32 largest MTU */
#define NODA_LINK_STATUS_SIZE 12
#define NODA_LINK_STATUS_LOGICAL 8 /* u8: 1 up, 0 down (header version 1) */

/* "Unknown", "less than 1Mb", ... "40Gb" for codes 0-6; null above. */
const char* NODA_port_speed_text(uint32_t code);

/* The factory MAC address into MACAddress when 'property' is named so,
 * else into PermanentMACAddress of 'group'. 0, or 1 without a group or
 * property or when the query fails. */
int NODA_update_permanent_mac(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* group,
                              NODA_Node* property);
/* MaxMTUSize and PortMaxSpeed of 'group' (a speed code above 6 keeps the
 * text). 0, or 1 (query failed: last status 93; or a store failed). */
int NODA_update_nic_config(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* group);
/* LogicalLinkStatus of 'group': path 1 from the firmware (failure: last
 * status 227), path 2 from the NIC driver's media state. A state that is
 * neither up nor down keeps the text. 0 or 1. */
int NODA_update_logical_link_status(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* group,
                                    int32_t path);

/* Accessors of the iSCSI port: PortMaxSpeed and MaxMTUSize, its
 * LogicalLinkStatus, and MACAddress of its NICConfiguration group. */
int handle_port_config_props(NODA_Node* property, char* value, int mode);
int handle_LogicalLinkStatus(NODA_Node* property, char* value, int mode);
int handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
