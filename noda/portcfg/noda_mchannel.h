/* The adapter-level ChannelManagement group: the multichannel types an
 * adapter supports, the current and the configured one, and the action
 * that switches the adapter's type. */
#ifndef NODA_PORTCFG_NODA_MCHANNEL_H
#define NODA_PORTCFG_NODA_MCHANNEL_H

#include <stddef.h>
#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The types a capability word adds, in the order examined. */
void NODA_mc_types_of_capabilities(uint32_t capabilities, char* out, size_t size);

int handle_SupportedMCTypes(NODA_Node* property, char* value, int mode);
int handle_ChannelManagement_details(NODA_Node* property, char* value, int mode);
int do_ConfigureChannelManagement(NODA_Node* group, NODA_Node* action, char* params);
/* Reads the reset-needed flag: 0 (with 'needed'), or 1 with status 279. */
int NODA_read_reset_needed(NODA_Node* adapter, int* needed);

#ifdef __cplusplus
}
#endif

#endif
