/* The IPv4 settings of an iSCSI port (TCPIPConfiguration under Network of
 * an iSCSIPhysicalHBA): address, mask and DHCP state read from the
 * firmware's interface, the default gateway, VLAN tagging, and the actions
 * that change them. A change that removes the old address or gateway
 * before adding the new one puts the old one back (best effort) when the
 * add is refused, so a refused change never leaves the port without them. */
#ifndef NODA_ISCSI_NODA_IPV4_H
#define NODA_ISCSI_NODA_IPV4_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Renews the group's interface context from the first interface id and
 * refreshes the six IPv4 values. 0, or 1 (98 or 99 recorded). */
int get_all_interfaces(int32_t device_index, uint8_t port, uint8_t logical_hba, NODA_Node* tcpip);
/* InitiatorIPAddress, InitiatorSubnetMask, DHCPEnabled, VLANEnabled, VLANId
 * and Priority of 'tcpip' from the interface information. 0 or 1 (99). */
int get_if_info_params(int32_t device_index, uint32_t interface_id, NODA_Node* tcpip, uint8_t logical_hba,
                       uint8_t port);

int handle_InitiatorIPAddress(NODA_Node* property, char* value, int mode);
int handle_DefaultGateway(NODA_Node* property, char* value, int mode);

int do_ConfigureIPAddress(NODA_Node* tcpip, NODA_Node* action, char* params);
int do_DHCPEnable(NODA_Node* tcpip, NODA_Node* action, char* params);
int do_DHCPDisable(NODA_Node* tcpip, NODA_Node* action, char* params);
int do_ConfigureVLAN(NODA_Node* tcpip, NODA_Node* action, char* params);
int do_VLANDisable(NODA_Node* tcpip, NODA_Node* action, char* params);
int do_DeleteDefaultGateway(NODA_Node* tcpip, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
