/* Ethernet pause flow control of a port (with the NPAR bits the adapter
 * must be told on every write) and the VLAN of a NIC function's network
 * boot as the adapter reports it. */
#ifndef NODA_PORTCFG_NODA_FLOW_CONTROL_H
#define NODA_PORTCFG_NODA_FLOW_CONTROL_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The write word: transmit and receive on/off, NPAR bits, write bit, port. */
uint32_t NODA_flow_control_word(int tx, int rx, int npar, uint32_t port);

int handle_flow_control_properties(NODA_Node* property, char* value, int mode);
int handle_vlan_properties(NODA_Node* property, char* value, int mode);
int NODA_update_flow_control_props(NODA_Node* port_group, uint16_t tx, uint16_t rx);
/* Writes the port's current flow control again with the NPAR bits of
 * 'mc_type'. A port whose values cannot be read is not written: 1. */
int NODA_reset_flow_control_properties(NODA_Node* port_group, const char* mc_type);

#ifdef __cplusplus
}
#endif

#endif
