/* The IPv6 settings of an iSCSI port (IPv6Configuration under
 * TCPIPConfiguration): state, link-local and routable addresses, the IPv6
 * default gateway and the actions that change them. Controllers of
 * generations 2 and 3 have no IPv6: their values read "N/A" and the
 * actions are refused with 291. Values are stored in full form. */
#ifndef NODA_ISCSI_NODA_IPV6_H
#define NODA_ISCSI_NODA_IPV6_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_IPV6_ZERO_ADDRESS "0000:0000:0000:0000:0000:0000:0000:0000"

/* The first address of 'kind' (the second routable one with 'skip') into
 * 'out' (40 bytes) in full form, "" for an all-zero address; no match
 * leaves 'out' as given. 0, or 1 (98 or 99 recorded). */
int NODA_get_IPv6configuration_properties(int32_t device_index, uint8_t logical_hba, uint8_t port, uint32_t kind,
                                          char* out, int skip);
/* Removes the address the named property of 'ipv6' shows. 0, or 1 (122). */
int NODA_delete_ipv6_address(NODA_Node* ipv6, const char* property_name, uint32_t kind, int32_t device_index,
                             uint8_t logical_hba, uint8_t port, uint32_t interface_id);
/* Removes the firmware's IPv6 gateway (none: 0). 0, or 1 (132 or the
 * gateway's read status). */
int NODA_delete_IPv6Gateway(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* ipv6);

int handle_IPv6State(NODA_Node* property, char* value, int mode);
int handle_InitiatorLinkLocalAddress(NODA_Node* property, char* value, int mode);
int handle_InitiatorRoutableAddress(NODA_Node* property, char* value, int mode);
int handle_DefaultIPv6Gateway(NODA_Node* property, char* value, int mode);

int do_DeleteDefaultIPv6Gateway(NODA_Node* ipv6, NODA_Node* action, char* params);
int do_AutoAssignEnable(NODA_Node* ipv6, NODA_Node* action, char* params);
int do_AutoAssignDisable(NODA_Node* ipv6, NODA_Node* action, char* params);
int do_ConfigureIPv6Address(NODA_Node* ipv6, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
