/* Where a node's adapter work goes: the device index, adapter instance and
 * port number of the nearest groups above a node. Every accessor, refresh
 * callback and action handler starts from these. */
#ifndef NODA_ENGINE_NODA_CONTEXT_H
#define NODA_ENGINE_NODA_CONTEXT_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The context that function enumeration attaches to a physical function
 * group (16 bytes); other contexts share its first word. */
typedef struct NODA_AdapterContext {
  uint32_t device_index; /* 1-based index in the function driver's handle table; 0 none */
  uint32_t reserved[3];
} NODA_AdapterContext;

/* Allocates a zeroed adapter context with 'device_index' and attaches it
 * to 'group' (replacing none). 0, or 1 on failure. */
int NODA_attach_adapter_context(NODA_Node* group, uint32_t device_index);

/* Device index of the nearest group at or above the node whose context has
 * a non-zero first word; -1 when ROOT is reached first. */
int32_t NODA_get_vk_port_number(NODA_Node* node);
/* Instance number of the nearest "Vandrel" group; 0 at ROOT. */
int32_t NODA_get_adapter_number(NODA_Node* node);
/* PortNumber of the nearest iSCSIPhysicalHBA, PortDiscoveryAndConfiguration
 * or NICPhysicalHBA group, read through its accessor; 0 at ROOT or for a
 * value that is not a number. */
int32_t NODA_get_port_number(NODA_Node* node);
/* The nearest group at or above 'node' whose name is 'name' (letter case
 * ignored), stopping at ROOT; null when there is none. */
NODA_Node* NODA_find_enclosing_group(NODA_Node* node, const char* name);

/* The lowest-numbered iSCSIPhysicalHBA instance of an adapter group, else
 * its lowest-numbered NICPhysicalHBA instance; null when it has neither.
 * Adapter-wide commands go through this function's device. */
NODA_Node* NODA_first_physical_function(NODA_Node* adapter);
/* Instance number of the nearest "LogicalHBA" group at or above the node;
 * 0 at ROOT. Commands outside an initiator carry 0. */
int32_t NODA_get_logical_hba_number(NODA_Node* node);

/* Called by the initiator-name property with an open-iSCSI initiator;
 * nothing to do on this platform. */
int NODA_update_open_iscsi_name(NODA_Node* node, const char* initiator_name);

#ifdef __cplusplus
}
#endif

#endif
