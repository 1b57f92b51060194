/* Function enumeration: turns the functions that device discovery opened
 * into adapter groups (Vandrel) with their physical function groups.
 * Every function is asked for its controller attributes; its PCI location
 * and serial decide which adapter it belongs to; the adapter group is made
 * the first time an adapter is met (iSCSI functions in handle order, then
 * NIC functions). It also marks the function kinds and ports of each
 * adapter (the request paths), counts the virtual functions behind each
 * NIC function, and tells whether the library runs on a virtual function.
 * A function that cannot be placed is left out; nothing sets the last
 * status. */
#ifndef NODA_STARTUP_NODA_ENUMERATE_H
#define NODA_STARTUP_NODA_ENUMERATE_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

void NODA_enumerate_iscsi_functions(void);
void NODA_enumerate_nic_functions(void);

/* Where function 'index' belongs: 0 no existing adapter, 1 the adapter
 * whose instance number is written into 'adapter_text' (256 bytes), 2 its
 * PCI location is unknown. */
enum { NODA_NEW_ADAPTER = 0, NODA_KNOWN_ADAPTER = 1, NODA_NO_LOCATION = 2 };
int NODA_get_iscsi_node_info(int32_t index, char* adapter_text, const uint8_t* record, int32_t status);
int NODA_get_nic_node_info(int32_t index, char* adapter_text, const uint8_t* record, int32_t status);

/* Kind 1, 2 or 3 sets bit 0, 1 or 2 of the adapter's function flags. */
void NODA_mark_adapter_function(int32_t adapter, int32_t kind);
/* The first iSCSI function of the adapter on port 'port_text', else the
 * first NIC function; null when none, or a PortNumber cannot be read. */
NODA_Node* NODA_find_port_group(NODA_Node* adapter, const char* port_text);
/* The port flags of every adapter's ports 0-3. */
void NODA_build_port_function_map(void);

/* Probes the firmware as a virtual function would be refused; sets the
 * process's virtual-function flag when it is. 0, or 1 when the probe of a
 * VK3 or Kestrune controller failed. */
int NODA_check_for_vm(int32_t index, NODA_Node* function, NODA_Node* adapter);
/* Loads the adapter's firmware event log; 0, 1 for an unknown generation
 * or an adapter without physical function. */
int NODA_init_event_log(NODA_Node* adapter);

#ifdef __cplusplus
}
#endif

#endif
