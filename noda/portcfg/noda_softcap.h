/* The bandwidth soft cap of a NIC or iSCSI function: its minimum and
 * maximum share of the port, shown as throughput in units of 100 Mb/s. */
#ifndef NODA_PORTCFG_NODA_SOFTCAP_H
#define NODA_PORTCFG_NODA_SOFTCAP_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Port speed in Gb/s of a link status speed code; 0 when no throughput
 * can be shown (link down, below 1 Gb/s, unknown code). */
uint32_t NODA_softcap_speed_gbps(uint8_t code);
/* The throughput text of a share of a port speed: "%d" of a whole number
 * of 100 Mb/s, else "%.1f" ('out' 256 bytes). */
void NODA_softcap_text(uint32_t gbps, uint32_t percent, char* out);

int NODA_get_bw_softcap(NODA_Node* target, NODA_Node* adapter, int32_t device_index, uint8_t logical_hba,
                        uint8_t port, uint8_t descriptor_type, const char* number, NODA_Node* property, int32_t path);
int NODA_get_nic_max_bps(int32_t device_index, NODA_Node* nic_group);
int handle_nic_bandwidth_softcap(NODA_Node* property, char* value, int mode);
int handle_iscsi_bandwidth_softcap(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
