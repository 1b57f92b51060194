/* The controller attributes record at start-up and on read: the adapter
 * group's identity and firmware properties, the function group's PCI
 * identity and timing properties, and the accessors that ask the adapter
 * again for the firmware versions, the additional versions and the on-die
 * temperature. Layout of the records: device/noda_controller_record.h. */
#ifndef NODA_MAINT_NODA_CONTROLLER_ATTRIBS_H
#define NODA_MAINT_NODA_CONTROLLER_ATTRIBS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Zeroes the 540-byte record and fetches it. 0; 1 for a null record or a
 * failed fetch (last status 109). */
int NODA_get_cntr_attribs(int32_t device_index, uint8_t port, uint8_t logical_hba, int32_t path, uint8_t* record);
/* Identity and firmware properties of the adapter group from a record;
 * nothing written (1) when the group or record is missing or the fetch
 * failed ('status' non-zero). 1 when a write failed, else 0. */
int NODA_update_cntr_attribs(NODA_Node* adapter, const uint8_t* record, int32_t status);
/* The function group's PCI group and function properties; 'type' 1 iSCSI,
 * 2 NIC; 'device_index' the 1-based index of the function's handle.
 * 1 when the driver version could not be read, else 0. */
int NODA_update_driver_attribs(int32_t device_index, NODA_Node* function, int32_t type, const uint8_t* record,
                               int32_t status);
/* The additional version properties of an adapter group; 0, the failing
 * command's status, or 1. */
int NODA_update_cntr_additional_attribs(NODA_Node* adapter);

/* FirmwareStatus text of a status byte; Capabilities text of the
 * supported-modes word (into 'out' of 256 bytes). */
const char* NODA_firmware_status_text(uint8_t status);
void NODA_capabilities_text(uint32_t modes, char* out);

/* Accessors of the adapter group (read-only properties; mode ignored). */
int handle_vk_controller_properties(NODA_Node* property, char* value, int mode);
int handle_vk_controller_additional_properties(NODA_Node* property, char* value, int mode);
int handle_vk_temperature(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
