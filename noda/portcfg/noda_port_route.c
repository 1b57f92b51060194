/*
 * Turns a node of the tree into the addressing that the commands of its port need, and parses
 * numbers written in C notation.
 */
#include "portcfg/noda_port_route.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "maint/noda_controller_type.h"

int NODA_port_route(NODA_Node* node, NODA_PortRoute* route) {
  memset(route, 0, sizeof *route);
  /* Set before the early return, so that a node without an adapter shows a failed generation and
     not the zero left by memset. */
  route->generation = NODA_VK_TYPE_FAILED;
  route->port_group = NODA_find_enclosing_group(node, "PortDiscoveryAndConfiguration");
  route->adapter = NODA_find_enclosing_group(node, "Vandrel");
  if (!route->adapter) return 1;
  route->adapter_number = NODA_get_adapter_number(route->adapter);
  route->device_index = NODA_get_vk_port_number(node);
  route->domain = (uint8_t)NODA_get_logical_hba_number(node);
  const int32_t port = NODA_get_port_number(node);
  route->port = (uint8_t)port;
  route->path = NODA_get_port_ioctl_path(route->adapter_number, port);
  route->generation = NODA_get_controller_type(route->adapter);
  return route->generation == NODA_VK_TYPE_FAILED;
}

int NODA_parse_c_number(const char* text, uint32_t* number) {
  if (!text || !*text) return 1;
  errno = 0;
  char* end = NULL;
  const long long v = strtoll(text, &end, 0);
  /* errno catches what overflows long long, the bound what exceeds 32 bits: "0x100000000" is
     refused. */
  if (errno != 0 || *end != '\0' || v < 0 || v > 0xFFFFFFFFLL) return 1;
  *number = (uint32_t)v;
  return 0;
}
