/* NC-SI of a converged adapter (its NCSI group): support and handshake,
 * the version, and on VK2 the static and the writable dynamic
 * configuration (port swap, wake-on-LAN and MAC of ports 0 and 1, the
 * management VLAN). */
#ifndef NODA_PORTCFG_NODA_NCSI_H
#define NODA_PORTCFG_NODA_NCSI_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the attributes into the NCSI group and, when 'target' is one of
 * the configuration groups, into it; 'create' first creates the two
 * configuration groups (start-up). 0, 1 or the command's status. */
int NODA_get_ncsi_attributes(NODA_Node* ncsi, NODA_Node* target, int create);
/* One dynamic configuration property to the adapter. */
int NODA_set_ncsi_dynamic_config(const char* property, NODA_Node* ncsi, const char* value);
int handle_ncsi_static_configuration(NODA_Node* property, char* value, int mode);
int handle_ncsi_dynamic_configuration(NODA_Node* property, char* value, int mode);
int handle_get_ncsi_version(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
