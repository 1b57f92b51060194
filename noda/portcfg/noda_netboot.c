#include "portcfg/noda_netboot.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_profile_desc.h"

#define BOOT_STATE 0
#define BOOT_METHOD 3
#define OEM_EXEC_SIZE 51
#define OEM_EXEC_VLAN 0x80000002u
#define OEM_VLAN_ID 12
#define OEM_VLAN_PRIORITY 14
#define OEM_VLAN_FLAGS 15

static int same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

int handle_AvailableNetworkBootMethods(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* adapter = NULL;
  const int32_t generation = NODA_generation_above(property, 3, &adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  NODA_set_own_value(property, "%s", generation == VK_TYPE_KORSIT ? "PXE,iBFT" : "PXE");
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

static int read_boot_config(const NODA_Route* r, uint8_t* config) {
  memset(config, 0, NODA_BOOT_CONFIG_SIZE);
  if (ioctl_get_boot_config(r->device_index, config, r->domain, r->port, NODA_PATH_NIC) != 0) {
    NODA_record_status(141);
    return 1;
  }
  return 0;
}

/* NetworkBootState of a function whose boot code the expansion ROM may
 * not carry: "N/A" when the mask leaves the function out. */
static int boot_state(NODA_Node* function, const NODA_Route* r, int32_t generation, const uint8_t* config,
                      const char** state) {
  char number[NODA_VALUE_SIZE];
  uint32_t pf = 0;
  if (NODA_pci_function_number(function, number, &pf, "handle_networkboot_config") != 0) return 1;
  uint8_t rom[NODA_EXPANSION_ROM_SIZE] = {0};
  if (ioctl_get_networkboot_config(r->device_index, rom, r->domain, r->port, NODA_PATH_NIC) != 0) {
    NODA_record_status(141);
    return 1;
  }
  const uint32_t n = pf & (generation == VK_TYPE_VK2 || generation == VK_TYPE_VK3 ? 7u : 255u);
  const int on = n < 32 && (NODA_le32(rom + NODA_EXPANSION_ROM_MASK) >> n & 1u);
  *state = !on ? "N/A" : config[BOOT_STATE] == 1 ? "Enabled" : "Disabled";
  return 0;
}

int handle_networkboot_config(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* group = property->parent;
  NODA_Node* function = NODA_ancestor(property, 2);
  NODA_Node* adapter = NODA_ancestor(property, 3);
  if (!adapter) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get adapter node\n", __func__);
    return 1;
  }
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  const NODA_Route r = NODA_route_of(property);
  uint8_t config[NODA_BOOT_CONFIG_SIZE];
  if (read_boot_config(&r, config) != 0) return 1;
  const char* text = NULL;
  if (same(property->name, "NetworkBootMethod")) {
    text = config[BOOT_METHOD] <= 1 ? "PXE" : "iBFT";
  } else if (generation == VK_TYPE_KORSIT) {
    text = config[BOOT_STATE] == 1 ? "Enabled" : "Disabled";
  } else if (boot_state(function, &r, generation, config, &text) != 0) {
    return 1;
  }
  NODA_set_child_value(group, property->name, "%s", text);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int do_NICPhysicalHBA_NetworkBootConfiguration_SetNetworkBoot(NODA_Node* group, NODA_Node* action, char* params) {
  const char* state = params;
  const char* method = params + NODA_VALUE_SIZE;
  NODA_Node* adapter = NODA_ancestor(group, 2);
  if (!adapter) return 1;
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == VK_TYPE_UNKNOWN || generation == NODA_VK_TYPE_FAILED) return 1;
  const int enable = same(state, "Enabled");
  if (enable && !method[0]) {
    NODA_record_status(274);
    return 1;
  }
  if (enable && same(method, "iBFT") && generation != VK_TYPE_KORSIT) {
    NODA_record_status(273);
    return 1;
  }
  char shown[NODA_VALUE_SIZE];
  if (NODA_read_prop(group, "NetworkBootState", shown) != 0) return 1;
  if (same(shown, "N/A")) {
    NODA_record_status(272);
    return 1;
  }
  const NODA_Route r = NODA_route_of(action);
  uint8_t config[NODA_BOOT_CONFIG_SIZE];
  if (read_boot_config(&r, config) != 0) return 1;
  config[BOOT_STATE] = enable ? 1 : 0;
  config[BOOT_METHOD] = !enable ? 0 : same(method, "iBFT") ? 2 : 1;
  if (ioctl_set_boot_config(r.device_index, config, r.domain, r.port, NODA_PATH_NIC) != 0) {
    NODA_record_status(142);
    return 1;
  }
  NODA_set_child_value(group, "NetworkBootState", "%s", enable ? "Enabled" : "Disabled");
  return 0;
}

int do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN(NODA_Node* group, NODA_Node* action, char* params) {
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  NODA_Node* adapter = NODA_ancestor(group, 2);
  if (!adapter) return 1;
  if (NODA_get_controller_type(adapter) == VK_TYPE_VK2) {
    NODA_record_status(291);
    return 1;
  }
  const char* vlan = params;
  const char* priority = params + NODA_VALUE_SIZE;
  if (!priority[0]) {
    priority = NODA_stored_value(NODA_find_child(group, "VLANPriority", NODA_KIND_PROPERTY));
    if (!priority) return 1;
  }
  uint8_t request[OEM_EXEC_SIZE] = {0};
  NODA_put_le32(request, OEM_EXEC_VLAN);
  NODA_put_le16(request + OEM_VLAN_ID, (uint16_t)strtol(vlan, NULL, 10));
  request[OEM_VLAN_PRIORITY] = (uint8_t)strtol(priority, NULL, 10);
  request[OEM_VLAN_FLAGS] = 0x80;
  const NODA_Route r = NODA_route_of(action);
  if (ioctl_set_oem_exec_cfg(r.device_index, request, r.domain, r.port, NODA_PATH_NIC) != 0) {
    NODA_record_status(124);
    return 1;
  }
  return 0;
}
