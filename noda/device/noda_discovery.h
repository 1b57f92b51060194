/* Device discovery: the NIC functions of the converged controllers (found
 * through the device inventory, by one of two methods chosen by the OS
 * release) and the iSCSI functions (found through the SCSI device map),
 * opened into the handle tables of noda_glob; and the NDIS queries that
 * other parts send on a NIC handle. */
#ifndef NODA_DEVICE_NODA_DISCOVERY_H
#define NODA_DEVICE_NODA_DISCOVERY_H

#include <stdint.h>

#include "device/noda_devstate.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The maker's PCI vendor id inside the NIC patterns (the managed adapters'
 * vendor id of the device inventory). */
#define NODA_MAKER_VENDOR_ID 0x1F2Bu
#define NODA_MAKER_VENDOR_TEXT "1F2B"

/* A hardware-id prefix and the ids a match records. A table ends with a
 * row whose pattern is NULL. */
typedef struct NODA_DevicePattern {
  const char* pattern;
  uint16_t vendor_id;
  uint16_t device_id;
} NODA_DevicePattern;

/* The NIC function patterns: device ids 0xE220 and 0xE228. */
extern const NODA_DevicePattern NODA_nic_patterns[];

#define NODA_DEVICE_PATH_SIZE 1024

/* One device found by an enumeration method; NODA_free_device_information
 * releases it. */
typedef struct NODA_DeviceInformation {
  uint32_t device_number; /* device node (newer method) or list position (older) */
  uint16_t device_id;
  uint16_t vendor_id;
  char DevicePath[NODA_DEVICE_PATH_SIZE]; /* the path that is opened; "" none */
  NODA_DeviceHandle handle;
  uint32_t PCIBus;
  uint16_t PCIDevice;
  uint16_t PCIFunction;
  char* PDOName; /* owned; NULL when unknown */
} NODA_DeviceInformation;

void NODA_free_device_information(NODA_DeviceInformation* info);

/* The matching row of a hardware id (compared over each pattern's length,
 * letter case kept); NULL when none. */
const NODA_DevicePattern* NODA_match_device_pattern(const NODA_DevicePattern* patterns, const char* hardware_id);

/* Fills the NIC handle table from entry 0 together with noda_glob's PCI
 * location and interface name tables; the number of handles opened. */
int32_t NODA_open_nic_handles(NODA_DeviceHandle* table, int32_t capacity);
/* Closes the non-zero handles among the first 'count' entries. */
void NODA_close_nic_handles(NODA_DeviceHandle* table, int32_t count);
/* Opens the "vk2iscsi" SCSI ports of the device map; the number opened. */
int32_t NODA_open_iscsi_handles(NODA_DeviceHandle* table, int32_t capacity);
/* Closes the non-zero handles among the first 'count'; returns 'count'. */
int32_t NODA_close_iscsi_handles(NODA_DeviceHandle* table, int32_t count);

/* The device at position '*count' among the matching devices, advancing
 * the count; NULL when there is none. The configuration-manager method
 * walks the network adapter interfaces; the setup method walks all
 * present devices and sets the count to -1 when the list is exhausted. */
NODA_DeviceInformation* NODA_enum_net_devices_cm(const NODA_DevicePattern* patterns, int32_t* count);
NODA_DeviceInformation* NODA_enum_net_devices_setupapi(const NODA_DevicePattern* patterns, int32_t* count);

/* A device registry property of any length as an owned, NUL-terminated
 * text (lists keep their inner NULs); NULL when it cannot be read. */
char* NODA_get_registry_property(noda_plat_devlist* list, uint32_t entry, uint32_t property);

/* --- NDIS queries on a NIC handle ------------------------------------------ */

#define NODA_OID_GEN_MAXIMUM_FRAME_SIZE 0x00010106u
#define NODA_OID_GEN_MEDIA_CONNECT_STATUS 0x00010114u
#define NODA_OID_802_3_CURRENT_ADDRESS 0x01010102u

enum { NODA_MEDIA_CONNECTED = 1, NODA_MEDIA_DISCONNECTED = 2, NODA_MEDIA_UNKNOWN = 3 };

/* One query: the input is a zero-filled block of 'length' bytes holding the
 * OID in its first four, the output is 'buffer' (which for the private OIDs
 * already holds the request fields). 0 or -1. */
int NODA_ndis_query_oid(NODA_DeviceHandle handle, uint32_t oid, void* buffer, uint32_t length);
/* The 4-byte value of an OID, 0xFFFFFFFF when the query fails. */
uint32_t NODA_ndis_query_value(NODA_DeviceHandle handle, uint32_t oid);
/* NODA_MEDIA_CONNECTED / DISCONNECTED / UNKNOWN. */
int NODA_get_media_state(NODA_DeviceHandle handle);
const char* NODA_media_state_name(uint32_t value);
/* Six address bytes of an OID; 0 or -1. */
int NODA_ndis_query_address(NODA_DeviceHandle handle, uint32_t oid, uint8_t* address);
int NODA_get_current_address(NODA_DeviceHandle handle, uint8_t* address);
uint32_t NODA_get_max_frame_size(NODA_DeviceHandle handle);

#ifdef __cplusplus
}
#endif

#endif
