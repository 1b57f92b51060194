#include "portcfg/noda_personality.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "common/noda_common.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_profile_desc.h"

#define PERSONALITY_SET_SIZE 22624
#define VK_CONF_V0_SIZE 836
#define VK_CONF_V0_ENTRY 52
#define VK_CONF_V1_SIZE 1092
#define VK_CONF_V1_ENTRY 68
#define VK_CONF_MOST 16
#define COMMON_PROFILE_SIZE 18436
#define COMMON_ENTRY 72
#define COMMON_MOST 256
#define COMMON_PCI_FUNCTION 0x40

static int32_t adapter_path(NODA_Node* adapter) { return NODA_get_adapter_ioctl_path(NODA_instance_number(adapter)); }

int32_t NODA_get_storage_functions(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* adapter,
                                   int32_t* count, uint32_t numbers[NODA_STORAGE_FUNCTIONS],
                                   uint32_t types[NODA_STORAGE_FUNCTIONS], int set_mode) {
  *count = 0;
  uint8_t* profile = (uint8_t*)NODA_malloc(NODA_PROFILE_BUFFER);
  if (!profile) {
    NODA_record_status(16);
    return 1;
  }
  memset(profile, 0, NODA_PROFILE_BUFFER);
  NODA_put_le32(profile, 2u << 8);
  const int32_t status =
      ioctl_get_profile_config(device_index, profile, NODA_PROFILE_BUFFER, logical_hba, port, adapter_path(adapter));
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: ioctl_get_profile_config status = %d\n", __func__, status);
  if (status != 0) {
    NODA_free(profile);
    return status == 213 ? 213 : 288;
  }
  NODA_DescWalk w;
  NODA_Desc d;
  NODA_profile_walk_begin(&w, profile);
  int32_t n = 0, first = 1;
  while (NODA_desc_next(&w, &d)) {
    if (first && NODA_desc_type(d) < NODA_DESC_PCIE) {
      NODA_free(profile);
      return 288;
    }
    first = 0;
    if (NODA_desc_type(d) != NODA_DESC_PCIE || !(NODA_desc_u32(d, 20) & 0x6)) continue;
    if (n >= NODA_STORAGE_FUNCTIONS) break;
    const uint8_t state = NODA_desc_u8(d, 13);
    numbers[n] = NODA_desc_pf(d);
    types[n] = state != 0 ? NODA_desc_u8(d, 14) : 1;
    /* In get mode a disabled function's place is taken by the next one. */
    if (set_mode || state != 0) ++n;
  }
  NODA_free(profile);
  *count = n;
  return 0;
}

int32_t NODA_get_adapter_current_personality(int32_t device_index, uint8_t logical_hba, uint8_t port,
                                             NODA_Node* adapter, NODA_Node* personality) {
  int32_t count = 0;
  uint32_t numbers[NODA_STORAGE_FUNCTIONS], types[NODA_STORAGE_FUNCTIONS];
  const int32_t status =
      NODA_get_storage_functions(device_index, logical_hba, port, adapter, &count, numbers, types, 0);
  if (status != 0) return status;
  const char* text = "NIC";
  for (int32_t i = 0; i < count; ++i)
    text = types[i] == 1 ? "NIC" : types[i] == 2 ? "iSCSI" : types[i] == 4 ? "FCoE" : "Illegal";
  return NODA_set_child_value(personality, "CurrentPersonality", "%s", text) != 0;
}

/* The last entry for functions 2 and 3 of an older configuration; the
 * first entry stands in for a missing one. */
typedef struct PairOfEntries {
  const uint8_t* two;
  const uint8_t* three;
} PairOfEntries;

static PairOfEntries storage_pair(const uint8_t* entries, uint32_t count, uint32_t size, int common) {
  PairOfEntries pair = {entries, entries};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries + i * size;
    const int function = common ? (int)(NODA_le32(e + 4) >> 16 & 0x3FF) : e[4];
    const int is_function = common ? (NODA_le32(e) & 0xFF) == COMMON_PCI_FUNCTION : e[0] == 0;
    if (!is_function) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "Continuing to the next resource type\n");
      continue;
    }
    if (function == 2) pair.two = e;
    if (function == 3) pair.three = e;
  }
  return pair;
}

int32_t NODA_get_legacy_adapter_current_personality(int32_t device_index, uint8_t logical_hba, uint8_t port,
                                                    NODA_Node* adapter, NODA_Node* personality) {
  const int32_t generation = NODA_get_controller_type(adapter);
  const char* text = NULL;
  if (generation == VK_TYPE_VK2 || generation == VK_TYPE_VK3) {
    uint8_t* conf = (uint8_t*)NODA_malloc(VK_CONF_V1_SIZE);
    if (!conf) {
      NODA_record_status(16);
      return 1;
    }
    memset(conf, 0, VK_CONF_V1_SIZE);
    const int32_t status =
        ioctl_get_vk_conf_V1(device_index, conf, VK_CONF_V1_SIZE, logical_hba, port, adapter_path(adapter));
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:status of ioctl_get_vk_conf_V1 = %d\n", __func__, status);
      NODA_free(conf);
      NODA_record_status(140);
      return 1;
    }
    uint32_t count = NODA_le32(conf);
    if (count > VK_CONF_MOST) count = VK_CONF_MOST;
    const PairOfEntries pair = storage_pair(conf + 4, count, VK_CONF_V1_ENTRY, 0);
    const uint8_t type = pair.two[6], state = pair.two[5];
    if (type != pair.three[6] || state != pair.three[5])
      text = "Unknown";
    else if (type == 1 && state == 0)
      text = "iSCSI";
    else if (type == 2 && state == 0)
      text = "FCoE";
    else if (type == 0 || state == 1)
      text = "NIC";
    else
      text = "Illegal";
    NODA_free(conf);
  } else if (generation == VK_TYPE_KORSIT) {
    uint8_t* conf = (uint8_t*)NODA_malloc(COMMON_PROFILE_SIZE);
    if (!conf) {
      NODA_record_status(16);
      return 1;
    }
    memset(conf, 0, COMMON_PROFILE_SIZE);
    NODA_put_le32(conf, 2u << 8);
    if (ioctl_get_common_profile_config(device_index, conf, COMMON_PROFILE_SIZE, logical_hba, port,
                                        NODA_instance_number(adapter)) != 0) {
      NODA_free(conf);
      NODA_record_status(140);
      return 1;
    }
    const uint32_t count = NODA_le32(conf);
    if (count > COMMON_MOST) {
      text = "N/A";
    } else {
      const PairOfEntries pair = storage_pair(conf + 4, count, COMMON_ENTRY, 1);
      const uint8_t type = pair.two[14], state = pair.two[13];
      if (type != pair.three[14] || state != pair.three[13]) {
        NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO,
                 "%s: The function type for physical function number 2 and 3 are not same.\n", __func__);
        text = "Unknown";
      } else if (type == 4 && state == 1) {
        text = "FCoE";
      } else if (type == 1 || state == 0) {
        text = "NIC";
      } else {
        text = "Illegal";
      }
    }
    NODA_free(conf);
  } else if (generation == VK_TYPE_UNKNOWN) {
    return 1;
  } else {
    return 0;
  }
  return NODA_set_child_value(personality, "CurrentPersonality", "%s", text) != 0;
}

static uint8_t personality_type(const char* text) {
  return strcasecmp(text, "NIC") == 0 ? 1 : strcasecmp(text, "iSCSI") == 0 ? 2 : strcasecmp(text, "FCoE") == 0 ? 4 : 0;
}

int32_t NODA_set_adapter_personality(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* adapter,
                                     const char* personality) {
  int32_t count = 0;
  uint32_t numbers[NODA_STORAGE_FUNCTIONS], types[NODA_STORAGE_FUNCTIONS];
  const int32_t status =
      NODA_get_storage_functions(device_index, logical_hba, port, adapter, &count, numbers, types, 1);
  if (status == 213) return 213;
  if (status != 0) {
    NODA_record_status(278);
    return 1;
  }
  if (count == 0) {
    NODA_record_status(151);
    return 1;
  }
  uint8_t* request = (uint8_t*)NODA_malloc(PERSONALITY_SET_SIZE);
  if (!request) {
    NODA_record_status(16);
    return 1;
  }
  memset(request, 0, PERSONALITY_SET_SIZE);
  NODA_put_le32(request + 4, (uint32_t)count);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* d = request + 8 + i * NODA_DESC_LENGTH;
    d[0] = NODA_DESC_PCIE;
    d[1] = NODA_DESC_LENGTH;
    d[3] = 0x80; /* bit 31 set, bit 30 clear: for the next boot */
    d[13] = 1;
    d[14] = personality_type(personality);
    NODA_put_le32(d + 4, (numbers[i] & 0x3FF) << 16);
  }
  const int32_t sent =
      ioctl_set_profile_config(device_index, request, PERSONALITY_SET_SIZE, logical_hba, port, adapter_path(adapter));
  NODA_free(request);
  if (sent == 0) return 0;
  NODA_record_status(sent == 151 ? 151 : 283);
  return 1;
}

int32_t NODA_set_legacy_adapter_personality(int32_t device_index, uint8_t logical_hba, uint8_t port,
                                            NODA_Node* adapter, const char* personality) {
  uint8_t conf[VK_CONF_V0_SIZE] = {0};
  if (ioctl_get_vk_conf(device_index, conf, VK_CONF_V0_SIZE, logical_hba, port, NODA_instance_number(adapter)) != 0) {
    NODA_record_status(139);
    return 1;
  }
  uint32_t count = NODA_le32(conf);
  if (count > VK_CONF_MOST) count = VK_CONF_MOST;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = conf + 4 + i * VK_CONF_V0_ENTRY;
    if (e[0] != 0 || (e[4] != 2 && e[4] != 3)) continue;
    if (strcasecmp(personality, "NIC") == 0) {
      e[6] = 0;
    } else if (strcasecmp(personality, "iSCSI") == 0) {
      e[6] = 1;
      e[5] = 0;
    } else if (strcasecmp(personality, "FCoE") == 0) {
      e[6] = 2;
      e[5] = 0;
    }
  }
  const int32_t status =
      ioctl_set_vk_conf(device_index, conf, VK_CONF_V0_SIZE, logical_hba, port, NODA_instance_number(adapter));
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:status of ioctl_set_vk_conf = %d\n", __func__, status);
  if (status == 0) return 0;
  NODA_record_status(status == 151 ? 151 : 139);
  return 1;
}

int handle_ConfiguredPersonality(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) {
    NODA_set_own_value(property, "N/A");
    return NODA_vf_refuse(value);
  }
  NODA_Node* adapter = NODA_ancestor(property, 2);
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get vk_type\n", __func__);
    return 1;
  }
  if (generation == VK_TYPE_KORSIT) {
    NODA_set_own_value(property, "N/A");
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  uint8_t buffer[16 + 8] = {0};
  const int32_t path = NODA_get_port_ioctl_path(route.adapter, route.port);
  if (ioctl_get_configured_personality(route.device_index, buffer, 8, route.domain, route.port, path) != 0) {
    NODA_record_status(177);
    return 1;
  }
  uint32_t length = NODA_le32(buffer + 8);
  if (length > 8) length = 8;
  char text[9] = "";
  memcpy(text, buffer + 16, length);
  text[length] = '\0';
  NODA_set_own_value(property, "%s", text);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int do_SetPersonality(NODA_Node* group, NODA_Node* action, char* params) {
  (void)action;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  NODA_Node* adapter = group->parent;
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s: vk_port_number = %d\n", __func__, route.device_index);
  int32_t status = NODA_set_adapter_personality(route.device_index, 0, 0, adapter, params);
  if (status == 213) status = NODA_set_legacy_adapter_personality(route.device_index, 0, 0, adapter, params);
  if (status != 0) return 1;
  char current[256];
  if (NODA_read_prop(group, "CurrentPersonality", current) != 0) return 1;
  if (strcasecmp(current, params) != 0) NODA_record_status(143);
  return 0;
}
