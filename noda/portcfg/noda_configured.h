/* The configured profile as a user edits it (profile id, each port's
 * multichannel type, each function's protocol, kept in config_prof.txt),
 * the two properties describing the current profile, and SaveProfile,
 * which sends the edited profile to the adapter and rebuilds the channels
 * with their settings carried over. */
#ifndef NODA_PORTCFG_NODA_CONFIGURED_H
#define NODA_PORTCFG_NODA_CONFIGURED_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

int handle_ConfiguredProfile_ProfileId(NODA_Node* property, char* value, int mode);
int handle_ConfiguredProfile_Port_MCType(NODA_Node* property, char* value, int mode);
int handle_ConfiguredProfile_Port_Function_Protocol(NODA_Node* property, char* value, int mode);
int handle_MaxFunctionsPerPort(NODA_Node* property, char* value, int mode);
int handle_IsRoCEEnabled(NODA_Node* property, char* value, int mode);

/* The channel settings of the ports: 4 ports of 16 channels. */
#define NODA_SNAPSHOT_PORTS 4
#define NODA_SNAPSHOT_CHANNELS 16
typedef struct NODA_ChannelEntry {
  uint32_t min_bw;
  uint32_t max_bw;
  uint16_t vlan;
  uint16_t mc_type; /* entry 0 of a port: its active multichannel type */
  char type[32];
  uint32_t link_disabled;
} NODA_ChannelEntry;
typedef NODA_ChannelEntry NODA_ChannelSnapshot[NODA_SNAPSHOT_PORTS][NODA_SNAPSHOT_CHANNELS];

#define NODA_NO_CHANNEL 317
/* 0, 1, or 317 when the port has no channel (returned, not recorded). A
 * port index of 4 or more has no row: 1, logged. */
int NODA_save_mc_props(NODA_Node* channels, NODA_ChannelSnapshot snapshot, int32_t port_index, int32_t* count);
int NODA_reset_mc_props(NODA_Node* channels, NODA_ChannelSnapshot snapshot, int32_t port_index,
                        const uint16_t* port_types, int32_t count);

int do_SaveProfile(NODA_Node* group, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
