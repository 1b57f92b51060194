/* Where the commands of a port's properties and actions go: the port
 * group above a node, its adapter and generation, and the device index,
 * domain, port number and request path of the port. */
#ifndef NODA_PORTCFG_NODA_PORT_ROUTE_H
#define NODA_PORTCFG_NODA_PORT_ROUTE_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NODA_PortRoute {
  NODA_Node* port_group; /* the nearest PortDiscoveryAndConfiguration (may be null) */
  NODA_Node* adapter;    /* the enclosing Vandrel group */
  int32_t adapter_number;
  int32_t generation;
  int32_t device_index;
  uint8_t domain;
  uint8_t port;
  int32_t path; /* the port's request path */
} NODA_PortRoute;

/* The route of 'node'; 1 when it has no adapter above it or the adapter's
 * generation cannot be read (the route is filled as far as known). */
int NODA_port_route(NODA_Node* node, NODA_PortRoute* route);

/* A number in any C base ("0x0A", "10", "012"): 0 with the number; 1 for
 * an empty text, a negative number or trailing characters. */
int NODA_parse_c_number(const char* text, uint32_t* number);

#ifdef __cplusplus
}
#endif

#endif
