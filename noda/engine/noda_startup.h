/* The tree's start: the hierarchy with ROOT and its three properties, and
 * the lock names of the adapters below it. What fills the tree (device
 * discovery, the adapter groups, their attributes) is the start-up of the
 * layer above, handed in as the backend. */
#ifndef NODA_ENGINE_NODA_STARTUP_H
#define NODA_ENGINE_NODA_STARTUP_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the tree below ROOT; 0, or non-zero to give the tree up. */
typedef int (*NODA_Backend)(void);

/* Builds the hierarchy (ROOT tag 0, NODAServiceVersion 1,
 * NODAHierarchyVersion 2, NODADebugLevel 3) and runs 'backend' (may be
 * null). 0, or 1 with nothing left built. */
int NODA_build_tree(NODA_Backend backend);
/* The hierarchy NODA_build_tree fills (one per process). */
NODA_Hierarchy* NODA_main_hierarchy(void);

/* BusNumber of the PCI group of the adapter's first physical function
 * (iSCSI first, else NIC) into 'out' (256 bytes); 0, or 1 when either is
 * missing. */
int NODA_get_pci_bus_number(NODA_Node* adapter, char* out);
/* The lock name (256 bytes) of the adapter group above 'node': its
 * SerialNumber, else (empty or "N/A") its PCI bus number. 0, or 1 when
 * there is none. */
int NODA_get_asic_serial_number(NODA_Node* node, char* out);
/* One lock name per adapter group in instance order, at most '*count'
 * (and at most 16); '*count' receives the number written. 0, or 1 when
 * there is no adapter or an adapter has no lock name (it is left out). */
int NODA_enumerate_serial_numbers(int32_t* count, char (*names)[NODA_VALUE_SIZE]);

#ifdef __cplusplus
}
#endif

#endif
