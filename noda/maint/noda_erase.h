/* Returning a converged controller, or one of its functions or ports, to
 * its factory configuration (the firmware erases the configuration area;
 * for an iSCSI function the tree and the persistent target entries that
 * mirror it are cleared as well), the factory profile, the NIC refresh of
 * an iSCSI port and the controller's advanced boot mode. */
#ifndef NODA_MAINT_NODA_ERASE_H
#define NODA_MAINT_NODA_ERASE_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The erase request of the flash-write command: operation 3 and the area. */
#define NODA_ERASE_REQUEST_SIZE 20
#define NODA_ERASE_OPERATION 3
enum { NODA_ERASE_AREA_ISCSI = 6, NODA_ERASE_AREA_NIC = 14, NODA_ERASE_AREA_PORT = 15 };
/* Factory profile request: byte 0 the profile, byte 1 "no profile given". */
#define NODA_FACTORY_PROFILE_SIZE 8
/* Boot configuration: byte 2 the advanced (native) mode. */
#define NODA_BOOT_CONFIG_SIZE 8
#define NODA_BOOT_CONFIG_NATIVE 2

/* Services of the iSCSI initiator that the erase and the NIC refresh use.
 * The initiator lives above this folder, so the start-up registers them;
 * an unregistered one answers 1 with the trace "<name>:not available". */
typedef struct NODA_EraseServices {
  /* Every instance of a group type below 'node', with their contexts. */
  int (*delete_group_instances)(NODA_Node* node, const char* type_name);
  /* Every line of the logical HBA in the persistent target file. */
  int (*remove_logical_hba_entries)(NODA_Node* logical_hba);
  /* MaxMTUSize and PortMaxSpeed, and the permanent MAC address, of a group. */
  int (*update_nic_config)(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* group);
  int (*update_permanent_mac)(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* group,
                              NODA_Node* property);
} NODA_EraseServices;
/* Replaces the registered services (null: none). */
void NODA_register_erase_services(const NODA_EraseServices* services);

/* The NIC erase of a NIC function: 0 (last status 184), 55 (239: done,
 * reboot at once) or the failing status (188). */
int32_t NODA_EraseNICConfiguration(NODA_Node* nic_function);
/* Deletes every route of an iSCSI function through its route actions; 0 or 1. */
int NODA_delete_available_routes(NODA_Node* iscsi_function);

/* Action handlers. */
int do_EraseAllConfiguration(NODA_Node* object, NODA_Node* action, char* params);
int do_EraseConfiguration(NODA_Node* object, NODA_Node* action, char* params);
int do_ErasePortandDiscoveryConfiguration(NODA_Node* object, NODA_Node* action, char* params);
int do_EraseNICConfiguration(NODA_Node* object, NODA_Node* action, char* params);
int do_ResetFactoryDefaults(NODA_Node* object, NODA_Node* action, char* params);
int do_RefreshNICConfig(NODA_Node* object, NODA_Node* action, char* params);
/* Accessor of the controller property AdvancedMode. */
int handle_AdvancedMode(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
