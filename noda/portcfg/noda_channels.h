/* Channels: the PCI functions of a port as the multichannel modes present
 * them (Channel groups under a port's ChannelManagement group), their
 * parameters read from and written to the profile descriptors, the QoS
 * action, and the channel mode of a port (current and configured
 * multichannel type, reboot state). */
#ifndef NODA_PORTCFG_NODA_CHANNELS_H
#define NODA_PORTCFG_NODA_CHANNELS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The channel mode; texts stay empty where the generation does not give them. */
typedef struct NODA_ChannelMode {
  char current[256];
  char configured[256];
  char reboot[256];
} NODA_ChannelMode;
enum { NODA_MODE_CURRENT = 1, NODA_MODE_CONFIGURED = 2, NODA_MODE_REBOOT_NO = 4 };
/* VK3 reads the texts 'wants' names from the adapter's ChannelManagement
 * group; Kestrune all three from its profiles. 0, or 1 when a read fails. */
int NODA_get_channel_mode(NODA_Node* adapter, NODA_Node* port_group, int wants, NODA_ChannelMode* mode);
int NODA_get_ksn_mc_type(NODA_Node* adapter, NODA_Node* port_group, char* current, char* configured, char* reboot);

int NODA_get_mchannel_params(NODA_Node* channel, NODA_Node* property, const uint8_t* profile);
int NODA_set_mchannel_params(NODA_Node* adapter, NODA_Node* channel, NODA_Node* property, const char* value,
                             const char* current, const char* reboot);

int group_Vandrel_PortDiscoveryAndConfiguration_ChannelManagement(NODA_Node* group);
/* Creates the channels of one port (the old ones deleted by the caller). */
int NODA_get_multi_channels_info(int32_t port_number, NODA_Node* port_group);
int NODA_initialize_channels(uint8_t type, const char* function, NODA_Node* channels, const uint8_t* descriptor,
                             uint32_t length);
/* Deletes and creates again the channels of every port of the adapter. */
int NODA_rebuild_all_channels(NODA_Node* adapter);

int handle_MinBandWidth(NODA_Node* property, char* value, int mode);
int handle_MaxBandWidth(NODA_Node* property, char* value, int mode);
int handle_LogicalLinkState(NODA_Node* property, char* value, int mode);
int handle_LPVID(NODA_Node* property, char* value, int mode);
int handle_channel_outer_vlan(NODA_Node* property, char* value, int mode);
int handle_channel_vnic_name(NODA_Node* property, char* value, int mode);
int do_ConfigureQoS(NODA_Node* channel, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
