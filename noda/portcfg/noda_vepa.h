/* VEPA forwarding of a NIC function's port and the adapter's highest PCI
 * function number (its ARI settings), both from Kestrune on. */
#ifndef NODA_PORTCFG_NODA_VEPA_H
#define NODA_PORTCFG_NODA_VEPA_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_SWITCH_GET_SIZE 16
#define NODA_SWITCH_SET_SIZE 20
#define NODA_SWITCH_MODE_VEPA 3u
#define NODA_SWITCH_MODE_VEB 2u

int handle_VEPAState(NODA_Node* property, char* value, int mode);
int handle_IPLMaxFunctionNumber(NODA_Node* property, char* value, int mode);
int handle_SettableMaxFunctionNumber(NODA_Node* property, char* value, int mode);
int handle_MaxFunctionNumber(NODA_Node* property, char* value, int mode);
int do_SetMaxFunctionNumber(NODA_Node* group, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
