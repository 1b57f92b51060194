/* Profiles of the adapters of the later generations: the offered profiles
 * with their protocols, the ports and functions of the active and of the
 * configured profile (with the configured-profile file), the link
 * configurations, and the actions that choose a profile or link
 * configuration for the next boot. */
#ifndef NODA_PORTCFG_NODA_PROFILES_H
#define NODA_PORTCFG_NODA_PROFILES_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up readers, one adapter each: 0 or 1. */
int NODA_list_available_profiles(NODA_Node* adapter);
int NODA_get_profile_capacities(uint32_t profile_id, NODA_Node* profile, NODA_Node* adapter);
int NODA_get_active_profiles(NODA_Node* adapter);
int NODA_get_configured_profiles(NODA_Node* adapter);
int NODA_get_link_reconfig_details(NODA_Node* adapter, int ids_only);

/* The port walk of ActiveProfile or ConfiguredProfile. */
int NODA_get_port_profile(NODA_Node* adapter, NODA_Node* profile_group, uint32_t profile_id, uint32_t query_type,
                          uint32_t active_max_pf);
int NODA_update_max_pf_count(NODA_Node* adapter, NODA_Node* profile_group, NODA_Node* port, uint32_t* max_pf_count);
int NODA_enumerate_profile_port_function(NODA_Node* adapter, NODA_Node* port, uint32_t link, uint32_t query_type,
                                         uint32_t profile_id, uint32_t active_max_pf, uint32_t max_pf_count);

/* Deletes the Port instances of the adapter's ConfiguredProfile and
 * builds them again from the adapter. 0 or 1. */
int NODA_reload_configured_profile(NODA_Node* adapter);

int handle_AvailableProtocols(NODA_Node* property, char* value, int mode);
int handle_ConfiguredLinkConfigID(NODA_Node* property, char* value, int mode);
int do_SetProfileId(NODA_Node* group, NODA_Node* action, char* params);
int do_SetFactoryDefaults(NODA_Node* group, NODA_Node* action, char* params);
int do_SetLinkConfigFactoryDefaults(NODA_Node* group, NODA_Node* action, char* params);
int do_SetLinkConfigID(NODA_Node* group, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
