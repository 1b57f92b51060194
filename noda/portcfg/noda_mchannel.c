#include "portcfg/noda_mchannel.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "common/noda_common.h"
#include "device/noda_mbox_catalog.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_channels.h"
#include "portcfg/noda_profile_desc.h"

#define FW_CONFIG_SIZE 156
#define FUNCTION_CAPABILITIES_AT 120
#define NO_MULTICHANNEL 0x40u

static const struct {
  uint32_t bit;
  const char* type;
} k_capability_types[] = {{0x20, "vNIC2"}, {0x1, "UMC"},     {0x8, "NPAR"},  {0x10, "vNIC1"},
                          {0x40, "UFP"},   {0x200, "JXUMC"}, {0x400, "JXFlex"}, {0x80, "JXFlexQBG"}};

void NODA_mc_types_of_capabilities(uint32_t capabilities, char* out, size_t size) {
  out[0] = '\0';
  for (size_t i = 0; i < sizeof k_capability_types / sizeof k_capability_types[0]; ++i) {
    if (!(capabilities & k_capability_types[i].bit)) continue;
    if (k_capability_types[i].bit == 0x1 && (capabilities & 0x20)) continue; /* vNIC2 stands for UMC */
    const size_t n = strlen(out);
    snprintf(out + n, size - n, "%s%s", n ? "," : "", k_capability_types[i].type);
  }
  if (!out[0]) snprintf(out, size, "N/A");
}

/* 1 when the function capabilities rule out every multichannel type. */
static int no_multichannel(const NODA_AdapterRoute* route) {
  uint8_t config[FW_CONFIG_SIZE] = {0};
  ioctl_get_fw_config(route->device_index, config, route->domain, route->port, route->path);
  return (NODA_le32(config + FUNCTION_CAPABILITIES_AT) & NO_MULTICHANNEL) != 0;
}

int handle_SupportedMCTypes(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* adapter = NODA_ancestor(property, 2);
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == VK_TYPE_VK2 || generation == VK_TYPE_KORSIT) {
    NODA_set_own_value(property, "N/A");
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  if (no_multichannel(&route)) {
    NODA_set_own_value(property, "N/A");
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  uint8_t caps[12] = {0};
  if (ioctl_get_capabilities(route.device_index, caps, route.domain, route.port, route.adapter) != 0) {
    NODA_record_status(292);
    return 1;
  }
  char list[256];
  NODA_mc_types_of_capabilities(NODA_le32(caps), list, sizeof list);
  NODA_set_own_value(property, "%s", list);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

static void both_na(NODA_Node* group) {
  NODA_set_child_value(group, "CurrentManagementType", "N/A");
  NODA_set_child_value(group, "ConfiguredManagementType", "N/A");
}

static const char* management_text(uint8_t code) {
  static const char* const k_texts[] = {"N/A", "N/A", "UMC", "N/A", "vNIC1", "NPAR", "UFP", "vNIC2"};
  return code < sizeof k_texts / sizeof k_texts[0] ? k_texts[code] : NULL;
}

int handle_ChannelManagement_details(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* group = property->parent;
  NODA_Node* adapter = NODA_ancestor(property, 2);
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == VK_TYPE_VK2 || generation == VK_TYPE_KORSIT || generation == VK_TYPE_KESTRUNE) {
    both_na(group);
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  char supported[256];
  if (NODA_read_prop(group, "SupportedMCTypes", supported) != 0) return 1;
  NODA_AdapterRoute route;
  if (strcasecmp(supported, "N/A") == 0) {
    both_na(group);
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  if (no_multichannel(&route)) {
    both_na(group);
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  const int current = strcmp(property->name, "CurrentManagementType") == 0;
  uint8_t* profile = NODA_query_profile(&route, current ? 2 : 0, 0, 0, NULL);
  if (!profile) return 1;
  NODA_DescWalk w;
  NODA_Desc d;
  for (NODA_profile_walk_begin(&w, profile); NODA_desc_next(&w, &d);) {
    if (NODA_desc_type(d) != NODA_DESC_PORT) continue;
    const char* text = management_text(NODA_desc_u8(d, 5));
    if (text) NODA_set_own_value(property, "%s", text);
  }
  NODA_free(profile);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int NODA_read_reset_needed(NODA_Node* adapter, int* needed) {
  NODA_AdapterRoute route;
  uint8_t word[4] = {0};
  if (NODA_adapter_route(adapter, &route) != 0 ||
      ioctl_get_reset_params(route.device_index, word, route.domain, route.port, route.adapter) != 0) {
    NODA_record_status(279);
    return 1;
  }
  *needed = word[0] != 0;
  return 0;
}

int do_ConfigureChannelManagement(NODA_Node* group, NODA_Node* action, char* params) {
  (void)action;
  NODA_Node* adapter = NODA_ancestor(group, 1);
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == VK_TYPE_VK2 || generation == VK_TYPE_KORSIT || generation == VK_TYPE_KESTRUNE) {
    NODA_record_status(289);
    return 1;
  }
  const char* state = params;
  const char* type = params + NODA_VALUE_SIZE;
  const int enabled = strcasecmp(state, "Enabled") == 0;
  if (enabled && !type[0]) {
    NODA_record_status(293);
    return 1;
  }
  if (enabled) {
    char supported[256];
    if (NODA_read_prop(group, "SupportedMCTypes", supported) != 0) return 1;
    /* The type must be one item of the list: "UMC" is not in "JXUMC". */
    if (!NODA_mc_type_listed(supported, type)) {
      NODA_record_status(294);
      return 1;
    }
  }
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:logical_hba = %d,vk_port_number = %d,port_number = %d,adapter = %d\n",
           __func__, route.domain, route.device_index, route.port, route.adapter);
  uint8_t* request = (uint8_t*)NODA_malloc(NODA_PROFILE_SET_ONE);
  if (!request) {
    NODA_record_status(16);
    return 1;
  }
  memset(request, 0, NODA_PROFILE_SET_ONE);
  NODA_put_le32(request + 4, 1);
  request[8] = NODA_DESC_PORT;
  request[9] = NODA_DESC_LENGTH;
  request[8 + 5] = enabled ? NODA_mc_type_code(type) : 1;
  const int32_t status =
      ioctl_set_profile_config(route.device_index, request, NODA_PROFILE_SET_ONE, route.domain, route.port, route.path);
  NODA_free(request);
  if (status != 0) {
    NODA_record_status(283);
    return 1;
  }
  int needed = 0;
  if (NODA_read_reset_needed(adapter, &needed) != 0) return 1;
  if (needed) NODA_record_status(284);
  return NODA_rebuild_all_channels(adapter);
}
