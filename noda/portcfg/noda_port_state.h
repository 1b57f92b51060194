/* A physical port's enable state. */
#ifndef NODA_PORTCFG_NODA_PORT_STATE_H
#define NODA_PORTCFG_NODA_PORT_STATE_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PortState of a PortDiscoveryAndConfiguration group: "Enabled" or
 * "Disabled" from the controller; a set sends only a change. 0 or 1. */
int handle_PortState(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
