/* A port's LLDP: the local and peer configuration records, the five
 * enables and two states of the local configuration, and the statistics. */
#ifndef NODA_PORTCFG_NODA_LLDP_H
#define NODA_PORTCFG_NODA_LLDP_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

int get_lldp_props(int32_t vk_port, int32_t port, int32_t logical_hba, NODA_Node* group);
int handle_LLDP_properties(NODA_Node* property, char* value, int mode);
int handle_lldp_stats_props(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
