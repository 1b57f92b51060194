/* Network boot of a NIC function: whether the adapter's boot code may boot
 * the host through it, the method (PXE or iBFT) and the boot VLAN. */
#ifndef NODA_PORTCFG_NODA_NETBOOT_H
#define NODA_PORTCFG_NODA_NETBOOT_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_BOOT_CONFIG_SIZE 8
#define NODA_EXPANSION_ROM_SIZE 68
#define NODA_EXPANSION_ROM_MASK 32

int handle_AvailableNetworkBootMethods(NODA_Node* property, char* value, int mode);
/* NetworkBootMethod and NetworkBootState, told apart by name. */
int handle_networkboot_config(NODA_Node* property, char* value, int mode);
int do_NICPhysicalHBA_NetworkBootConfiguration_SetNetworkBoot(NODA_Node* group, NODA_Node* action, char* params);
int do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN(NODA_Node* group, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
