/* MAC addresses of the converged functions and the FCoE port name: the
 * factory address each function gets at enumeration, the permanent and
 * current addresses, the semi-volatile address of network boot, the
 * address of a configured-profile function and a port's FCoE WWPN. */
#ifndef NODA_PORTCFG_NODA_MAC_H
#define NODA_PORTCFG_NODA_MAC_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The list form of the MAC query holds PCI functions 0-7 only. */
#define NODA_MAC_LIST_FUNCTIONS 8

/* FactoryDefaultMACAddress of a physical function ('kind' 1 iSCSI: its
 * Network/NICConfiguration group, path 1; 2 NIC: the group, path 2). 0
 * (also on generations that keep the default), or 1 (status 76 when the
 * query fails or the function has no entry in it). */
int NODA_update_fd_mac(int32_t device_index, NODA_Node* function, int32_t kind);

int handle_NICPhysicalHBA_PermanentMACAddress(NODA_Node* property, char* value, int mode);
int handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress(NODA_Node* property, char* value, int mode);
int handle_NICPhysicalHBA_MACAddress(NODA_Node* property, char* value, int mode);
int handle_VolatileMACAddress(NODA_Node* property, char* value, int mode);
int handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress(NODA_Node* property, char* value, int mode);
/* Returns the failing command's status. */
int handle_FCoEWWPN(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
