/* SR-IOV state of a converged adapter's NIC functions: read and changed
 * through the PCIe function descriptors of the profile configuration, on
 * VK3 firmware without profiles through the adapter configuration
 * entries, on Korsit read from the older common profile. Changes take
 * effect after the host's reboot. */
#ifndef NODA_PORTCFG_NODA_SRIOV_H
#define NODA_PORTCFG_NODA_SRIOV_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results beside 0 and 1: the firmware does not know the profile command,
 * or the route is not the generation's. */
#define NODA_SRIOV_UNKNOWN_OPCODE 213
#define NODA_SRIOV_OTHER_ROUTE 288

#define NODA_VK_CONF_V1_SIZE 1092
#define NODA_VK_CONF_ENTRY 68
#define NODA_VK_CONF_MOST 16
#define NODA_COMMON_PROFILE_SIZE 18436
#define NODA_COMMON_ENTRY 72
#define NODA_COMMON_MOST 256
#define NODA_COMMON_CLAIM_LIMIT 512

/* SRIOVState of 'target' from the descriptors of 'function' (query type 0
 * configured, 2 active). */
int NODA_get_SRIOVState(int32_t generation, NODA_Node* function, NODA_Node* adapter, const char* number,
                        uint32_t query_type, NODA_Node* target);
int NODA_set_SRIOVState(int32_t generation, NODA_Node* function, int32_t device_index, uint8_t logical_hba,
                        uint8_t port, const char* value, NODA_Node* adapter);
/* Rewrites the PCIe part of the configured profile with the function's
 * new state (every port's multichannel type becomes "None"). */
int NODA_set_sli_sriov_state(NODA_Node* adapter, uint32_t pf, const char* value, int32_t device_index,
                             uint8_t logical_hba, uint8_t port, int32_t path);
/* The configured-profile tree's SRIOVState of function 'pf'. */
int NODA_conf_sriov_state(NODA_Node* adapter, uint32_t pf, const char* value);

int NODA_get_legacy_sriov_state(int32_t generation, NODA_Node* function, int32_t device_index, uint8_t logical_hba,
                                uint8_t port, NODA_Node* adapter);
int NODA_set_legacy_sriov_state(int32_t generation, NODA_Node* function, int32_t device_index, uint8_t logical_hba,
                                uint8_t port, const char* value, NODA_Node* adapter);

int handle_NICPhysicalHBA_SRIOVState(NODA_Node* property, char* value, int mode);
int handle_AProf_SRIOVState(NODA_Node* property, char* value, int mode);
int handle_CProf_SRIOVState(NODA_Node* property, char* value, int mode);

/* 1 when the function capabilities of the firmware configuration say the
 * functions take no SR-IOV (bit 6); a failed query counts as clear. */
int NODA_sriov_capability_off(NODA_Node* function);

#ifdef __cplusplus
}
#endif

#endif
