#include "maint/noda_service_data.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_os.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "maint/noda_objects.h"

/* Data pages: 8 bytes of request fields, then 64 words. */
#define PAGE_REQUEST_SIZE 264u
#define PAGE_DATA_AT 8u
#define PAGE_WORDS 64u
#define PCI_CONFIG_SPACE 256u
#define TRANSCEIVER_PORT_BITS 0x3Fu

/* Where one command goes. */
typedef struct Route {
  int32_t device_index;
  uint8_t domain, port;
  int32_t path;
} Route;

/* A port's commands: the port group's device, its port number and the
 * port's path. */
static Route port_route(NODA_Node* node) {
  Route r;
  const int32_t port = NODA_get_port_number(node);
  r.device_index = NODA_get_vk_port_number(node);
  r.domain = (uint8_t)NODA_get_logical_hba_number(node);
  r.port = (uint8_t)port;
  r.path = NODA_get_port_ioctl_path(NODA_get_adapter_number(node), port);
  return r;
}

/* Adapter-wide commands go through the adapter's lowest iSCSI function,
 * else its lowest NIC function; 'path' is the adapter instance their
 * rule takes. 1 when the adapter has neither. */
static int adapter_route(NODA_Node* node, NODA_Node* adapter, Route* r) {
  NODA_Node* function = NODA_first_physical_function(adapter);
  if (!function) return 1;
  r->device_index = NODA_get_vk_port_number(function);
  r->domain = (uint8_t)NODA_get_logical_hba_number(node);
  r->port = (uint8_t)NODA_get_port_number(node);
  r->path = NODA_get_adapter_number(adapter);
  return 0;
}

/* Stores a value and copies it out: the store's result. */
static int store_and_copy(NODA_Node* property, char* value, const char* text) {
  const int result = NODA_set_own_value(property, "%s", text);
  snprintf(value, NODA_VALUE_SIZE, "%s", NODA_stored_value(property));
  return result;
}

/* --- beacon ------------------------------------------------------------------------ */

int handle_BeaconState(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (noda_glob.virtual_function) {
    snprintf(value, NODA_VALUE_SIZE, "N/A");
    NODA_record_status(256);
    return 1;
  }
  const Route r = port_route(property);
  uint8_t state[4] = {r.port, 0, 0, 0};
  const int32_t status = ioctl_get_beacon_state(r.device_index, state, r.domain, r.port, r.path);
  if (status == 149) return store_and_copy(property, value, "Not Supported");
  if (status != 0) {
    NODA_record_status(120);
    return 1;
  }
  return store_and_copy(property, value, state[0] == 1 ? "Enabled" : "Disabled");
}

int do_Beacon(NODA_Node* object, NODA_Node* action, char* params) {
  const char* beacon_duration = params;
  const char* status_duration = params + NODA_VALUE_SIZE;
  const char* wanted = params + 2 * NODA_VALUE_SIZE;
  char current[NODA_VALUE_SIZE] = "";
  const int read = NODA_get_child_property(object, "BeaconState", current);
  if (read != 0) return read;
  if (strcasecmp(current, "Not Supported") == 0) {
    NODA_record_status(150);
    return 1;
  }
  const int enable = strcasecmp(wanted, "Enabled") == 0;
  if (!enable && strcasecmp(current, "Disabled") == 0) {
    NODA_record_status(244);
    return 0;
  }
  if (enable && (!beacon_duration[0] || !status_duration[0])) {
    NODA_record_status(134);
    return 1;
  }
  const Route r = port_route(action);
  uint8_t request[4] = {r.port, (uint8_t)enable, (uint8_t)strtoul(beacon_duration, NULL, 10),
                        (uint8_t)strtoul(status_duration, NULL, 10)};
  const int32_t status = ioctl_set_beacon_state(r.device_index, request, r.domain, r.port, r.path);
  if (status == 0) return 0;
  NODA_record_status(status == 236 ? 236 : status == 149 ? 149 : 119);
  return 1;
}

/* --- FAT data ----------------------------------------------------------------------- */

/* The size of the FAT; 0, or 1 with last status 65. */
static int fat_size(const Route* r, uint32_t* size) {
  uint8_t query[NODA_FAT_FIELDS] = {0};
  NODA_record_put_u32(query, 0, NODA_FAT_QUERY_SIZE);
  if (ioctl_retrieve_fat_data(r->device_index, query, r->domain, r->port, r->path) != 0) {
    NODA_record_status(65);
    return 1;
  }
  *size = NODA_record_u32(query, 0);
  return 0;
}

int handle_FATDataValid(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* adapter = NODA_find_enclosing_group(property, "Vandrel");
  const int32_t type = NODA_get_controller_type(adapter);
  Route r;
  if (type == NODA_VK_TYPE_FAILED || adapter_route(property, adapter, &r) != 0) return 1;
  if (noda_glob.virtual_function) snprintf(value, NODA_VALUE_SIZE, "N/A");
  uint32_t size = 0;
  if (type == VK_TYPE_KORSIT) {
    const int32_t status = NODA_korsit_object_length(r.device_index, NODA_DUMP_OBJECT, r.domain, r.port,
                                                     NODA_PATH_NIC, &size);
    if (status != 0) return status;
  } else if (fat_size(&r, &size) != 0) {
    return 1;
  }
  return store_and_copy(property, value, size ? "Yes" : "No");
}

/* The whole FAT in chunks; 0, or 1 with last status 16 or 65. */
static int read_fat(const Route* r, uint8_t* fat, uint32_t size) {
  uint8_t* work = (uint8_t*)NODA_malloc(NODA_FAT_CHUNK + NODA_FAT_FIELDS);
  if (!work) {
    NODA_record_status(16);
    return 1;
  }
  int result = 0;
  for (uint32_t offset = 0; offset < size;) {
    const uint32_t chunk = size - offset < NODA_FAT_CHUNK ? size - offset : NODA_FAT_CHUNK;
    memset(work, 0, chunk + NODA_FAT_FIELDS);
    NODA_record_put_u32(work, 0, NODA_FAT_RETRIEVE);
    NODA_record_put_u32(work, 4, offset);
    NODA_record_put_u32(work, 8, chunk);
    NODA_record_put_u32(work, 12, chunk);
    if (ioctl_retrieve_fat_data(r->device_index, work, r->domain, r->port, r->path) != 0) {
      NODA_record_status(65);
      result = 1;
      break;
    }
    memcpy(fat + offset, work + NODA_FAT_DATA_AT, chunk);
    offset += chunk;
  }
  NODA_free(work);
  return result;
}

int do_RetrieveFATData(NODA_Node* object, NODA_Node* action, char* params) {
  char valid[NODA_VALUE_SIZE] = "";
  const int read = NODA_get_child_property(object, "FATDataValid", valid);
  if (read != 0) return read;
  if (strcasecmp(valid, "No") == 0) {
    NODA_record_status(77);
    return 0;
  }
  NODA_Node* adapter = NODA_find_enclosing_group(object, "Vandrel");
  Route r;
  if (adapter_route(action, adapter, &r) != 0) return 1;
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED) return 1;
  const char* name = params;
  if (type == VK_TYPE_KORSIT)
    return korsit_get_read_object(adapter, r.device_index, name, r.domain, r.port, NODA_PATH_NIC) == 0 ? 0 : 1;

  uint32_t size = 0;
  if (fat_size(&r, &size) != 0) return 1;
  /* Without more than its 4-byte head there is nothing to save. */
  if (size <= NODA_FAT_HEADER) {
    NODA_record_status(77);
    return 0;
  }
  uint8_t* fat = (uint8_t*)NODA_malloc(size);
  if (!fat) {
    NODA_record_status(16);
    return 1;
  }
  int result = read_fat(&r, fat, size);
  if (result == 0) {
    /* Written only once the whole FAT is in. */
    FILE* f = NODA_open_caller_file(name, "wb");
    if (!f) {
      NODA_record_status(66);
      result = 1;
    } else {
      fwrite(fat + NODA_FAT_HEADER, 1, size - NODA_FAT_HEADER, f);
      fclose(f);
    }
  }
  NODA_free(fat);
  return result;
}

int do_ClearFATData(NODA_Node* object, NODA_Node* action, char* params) {
  (void)params;
  Route r;
  if (adapter_route(action, NODA_find_enclosing_group(object, "Vandrel"), &r) != 0) return 1;
  uint8_t clear[NODA_FAT_FIELDS] = {0};
  NODA_record_put_u32(clear, 0, NODA_FAT_CLEAR);
  if (ioctl_clear_fat_data(r.device_index, clear, r.domain, r.port, r.path) == 0) return 0;
  NODA_record_status(65);
  return 1;
}

/* --- dumps --------------------------------------------------------------------------- */

/* Items as "%0*x " in rows of 16: a line feed before every 16th after the
 * first. 'out' holds NODA_MESSAGE_SIZE bytes. */
static void hex_rows(char* out, const uint32_t* items, uint32_t count, int digits) {
  size_t used = 0;
  out[0] = '\0';
  for (uint32_t i = 0; i < count && used < NODA_MESSAGE_SIZE - 1; ++i) {
    int n = snprintf(out + used, NODA_MESSAGE_SIZE - used, "%s%0*x ", i > 0 && i % 16 == 0 ? "\n" : "", digits,
                     items[i]);
    if (n < 0) break;
    used += (size_t)n < NODA_MESSAGE_SIZE - used ? (size_t)n : NODA_MESSAGE_SIZE - 1 - used;
  }
}

int do_DumpTransceiverData(NODA_Node* object, NODA_Node* action, char* params) {
  (void)object;
  const Route r = port_route(action);
  uint8_t page[PAGE_REQUEST_SIZE] = {0};
  NODA_record_put_u32(page, 0, strcasecmp(params, "A0") == 0 ? NODA_TRANSCEIVER_A0 : NODA_TRANSCEIVER_A2);
  NODA_record_put_u32(page, 4, r.port & TRANSCEIVER_PORT_BITS);
  const int32_t status = ioctl_read_transceiver_data(r.device_index, page, r.domain, r.port, r.path);
  if (status != 0) {
    NODA_record_status(status == 149 ? 191 : 64);
    return 1;
  }
  uint32_t words[PAGE_WORDS];
  for (uint32_t i = 0; i < PAGE_WORDS; ++i) words[i] = NODA_record_u32(page, PAGE_DATA_AT + 4 * (size_t)i);
  char text[NODA_MESSAGE_SIZE];
  hex_rows(text, words, PAGE_WORDS, 8);
  NODA_set_last_status(60, text);
  return 0;
}

/* The configuration dump of a function's PCI group; 'path' 1 iSCSI, 2 NIC. */
static int dump_pci_config(NODA_Node* object, NODA_Node* action, char* params, int32_t path) {
  const uint32_t offset = (uint32_t)strtoul(params, NULL, 0);
  const uint32_t count = (uint32_t)strtoul(params + NODA_VALUE_SIZE, NULL, 0);
  const int32_t device_index = NODA_get_vk_port_number(action);
  char text[NODA_MESSAGE_SIZE];
  if (path == NODA_PATH_NIC) {
    NODA_Node* adapter = object && object->parent ? object->parent->parent : NULL;
    const int32_t type = NODA_get_controller_type(adapter);
    if (type == NODA_VK_TYPE_FAILED) return 1;
    if (type == VK_TYPE_KORSIT) {
      if (NODA_get_korsit_pci_data(device_index, offset, count, text) != 0) return 1;
      NODA_set_last_status(61, text);
      return 0;
    }
  }
  uint8_t page[PAGE_REQUEST_SIZE] = {0};
  NODA_record_put_u32(page, 0, offset);
  NODA_record_put_u32(page, 4, count);
  if (ioctl_read_pci_config(device_index, page, (uint8_t)NODA_get_logical_hba_number(action),
                            (uint8_t)NODA_get_port_number(action), path) != 0) {
    NODA_record_status(121);
    return 1;
  }
  /* The 64 words are the configuration space, each least significant
   * byte first; the dump stops at its end. */
  uint32_t bytes[PCI_CONFIG_SPACE];
  uint32_t n = 0;
  for (uint32_t at = offset; at < PCI_CONFIG_SPACE && n < count; ++at) bytes[n++] = page[PAGE_DATA_AT + at];
  hex_rows(text, bytes, n, 2);
  NODA_set_last_status(61, text);
  return 0;
}

int do_DumpiSCSIPCIConfigRegion(NODA_Node* object, NODA_Node* action, char* params) {
  return dump_pci_config(object, action, params, NODA_PATH_ISCSI);
}

int do_DumpNICPCIConfigRegion(NODA_Node* object, NODA_Node* action, char* params) {
  return dump_pci_config(object, action, params, NODA_PATH_NIC);
}
