/* Link speeds: the speed a NIC or iSCSI function sees (its share of the
 * link), the speed left to a port's FCoE function, the port's configured
 * link speed and the SetPortSpeed action that changes it. */
#ifndef NODA_PORTCFG_NODA_LINK_SPEED_H
#define NODA_PORTCFG_NODA_LINK_SPEED_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PortSpeed of a NICPhysicalHBA or of an iSCSI function's NICConfiguration
 * group; any other group keeps its stored value. */
int handle_PortSpeed(NODA_Node* property, char* value, int mode);
/* PortSpeed of 'group' over request path 'path' (2 NIC function, 1 iSCSI
 * function); 0 or 1. */
int get_portspeed(NODA_Node* group, int32_t device_index, uint8_t domain, uint8_t port, int32_t path,
                  int32_t generation);
int handle_FCoELinkSpeed(NODA_Node* property, char* value, int mode);
/* Mode, ConfiguredSpeed and DACCableLength of a port. */
int handle_get_link_speed_properties(NODA_Node* property, char* value, int mode);
/* params: Speed, Mode, DACCableLength. */
int do_SetPortSpeed(NODA_Node* group, NODA_Node* action, char* params);

/* "10Mb" ... "100Gb" of a physical port speed index; "0 (Link Down)" for
 * 0 and unknown indexes. */
const char* NODA_port_speed_index_text(uint8_t index);

#ifdef __cplusplus
}
#endif

#endif
