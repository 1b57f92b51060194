/* The personality of a converged adapter: the storage protocol of its
 * storage-capable PCI functions, from the profile configuration where the
 * adapter has one, else from the older adapter configuration (VK2, VK3)
 * or common profile (Korsit). */
#ifndef NODA_PORTCFG_NODA_PERSONALITY_H
#define NODA_PORTCFG_NODA_PERSONALITY_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_STORAGE_FUNCTIONS 8

/* The storage-capable functions of the profile (set mode: every one; get
 * mode: the enabled ones). 0, or 213 / 288 where the adapter has no
 * profile-based configuration (1 when no memory). */
int32_t NODA_get_storage_functions(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* adapter,
                                   int32_t* count, uint32_t numbers[NODA_STORAGE_FUNCTIONS],
                                   uint32_t types[NODA_STORAGE_FUNCTIONS], int set_mode);
int32_t NODA_get_adapter_current_personality(int32_t device_index, uint8_t logical_hba, uint8_t port,
                                             NODA_Node* adapter, NODA_Node* personality);
int32_t NODA_get_legacy_adapter_current_personality(int32_t device_index, uint8_t logical_hba, uint8_t port,
                                                    NODA_Node* adapter, NODA_Node* personality);
int32_t NODA_set_adapter_personality(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* adapter,
                                     const char* personality);
int32_t NODA_set_legacy_adapter_personality(int32_t device_index, uint8_t logical_hba, uint8_t port,
                                            NODA_Node* adapter, const char* personality);

int handle_ConfiguredPersonality(NODA_Node* property, char* value, int mode);
int do_SetPersonality(NODA_Node* group, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
