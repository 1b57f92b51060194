/* The physical Ethernet ports of a converged adapter: one
 * PortDiscoveryAndConfiguration group per port that a function reports,
 * with the properties read once at start-up. */
#ifndef NODA_PORTCFG_NODA_PORT_DISCOVERY_H
#define NODA_PORTCFG_NODA_PORT_DISCOVERY_H

#include <stddef.h>
#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the adapter's port groups (port number, name, interface type,
 * speed lists, clear-counters support, priority groups, application TLVs
 * and, on multichannel generations, channels). Always 0. */
int NODA_get_port_discovery_config(NODA_Node* adapter);
/* PortName of a port group from the firmware's port names; 0 or 1. */
int NODA_update_port_name(int32_t device_index, NODA_Node* port_group);
/* InterfaceType from the PHY details; 0 or 1 (1 also for an unknown code). */
int NODA_update_interfacetype(int32_t device_index, NODA_Node* port_group);
/* ANSpeedsSupported and ForceSpeedsSupported from the PHY details; 0 or 1. */
int NODA_update_speed_props(int32_t device_index, NODA_Node* port_group);
/* "10Mb,100Mb,..." of a speed bit word; "0" without a bit. */
void NODA_speed_list_text(uint16_t bits, char* out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
