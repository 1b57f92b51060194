/* Library start-up: the tree with ROOT and its three properties, the
 * adapters below it, and the lock name of the adapter that holds a node. */
#ifndef NODA_ENGINE_NODA_STARTUP_H
#define NODA_ENGINE_NODA_STARTUP_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the hierarchy (ROOT tag 0, NODAServiceVersion 1,
 * NODAHierarchyVersion 2, NODADebugLevel 3) and runs backend_init.
 * 0, or 1 with nothing left built. */
int NODA_build_tree(void);
/* Builds the adapter groups below ROOT. 0, also when there is none. */
int backend_init(void);
/* The lock name (256 bytes) of the adapter group above 'node': its
 * SerialNumber, else its PCI bus number. 0, or 1 when there is none. */
int NODA_get_asic_serial_number(NODA_Node* node, char* out);
/* The hierarchy NODA_build_tree fills (one per process). */
NODA_Hierarchy* NODA_main_hierarchy(void);

#ifdef __cplusplus
}
#endif

#endif
