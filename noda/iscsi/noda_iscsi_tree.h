/* Tree lookups of the iSCSI side: where a node's mailbox commands go, a
 * group instance by type and number, and the deletion of group instances
 * together with the adapter contexts their groups own. Every accessor,
 * refresh and action of the iSCSI and port areas starts from these. */
#ifndef NODA_ISCSI_NODA_ISCSI_TREE_H
#define NODA_ISCSI_NODA_ISCSI_TREE_H

#include <stdint.h>

#include "engine/noda_context.h"
#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The addressing of a node's mailbox commands: its device index, the
 * logical HBA number (domain) and the port number above it. */
typedef struct NODA_Route {
  int32_t device_index;
  uint8_t domain;
  uint8_t port;
} NODA_Route;
NODA_Route NODA_route_of(NODA_Node* node);

/* The child group of 'node' named type + number ("SendTargetPortal" and
 * "3" find SendTargetPortal3), the type taken verbatim; null when none. */
NODA_Node* NODA_find_group_instance(NODA_Node* node, const char* type_name, const char* number);

/* The generation of the node's adapter (NODA_get_controller_type), or
 * NODA_VK_TYPE_FAILED traced with the caller's name, followed by ": "
 * when 'spaced' (the logout's traces), else by ":". */
int32_t NODA_generation_of(NODA_Node* node, const char* caller, int spaced);

/* Deletes every instance of the child group type of 'node' with the
 * contexts of the groups below it. 0; the status of the first instance
 * that cannot be deleted (4 while links refer to it), the instances before
 * it staying deleted. */
int NODA_delete_group_instances(NODA_Node* node, const char* type_name);

/* Deletes one group with the adapter contexts of every group instance at
 * or below it (sessions, connections, LUNs). 0, or 4 while links refer to
 * it (then nothing is freed). */
int NODA_delete_group_with_contexts(NODA_Node* group);

#ifdef __cplusplus
}
#endif

#endif
