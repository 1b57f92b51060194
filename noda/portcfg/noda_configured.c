#include "portcfg/noda_configured.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "common/noda_common.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_channels.h"
#include "portcfg/noda_config_prof.h"
#include "portcfg/noda_flow_control.h"
#include "portcfg/noda_mchannel.h"
#include "portcfg/noda_profile_desc.h"
#include "portcfg/noda_profiles.h"

static int same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

/* Generations 2-4 show fixed values in both modes. */
static int fixed_value(NODA_Node* property, char* value, const char* text) {
  NODA_set_own_value(property, "%s", text);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* --- the edited properties --------------------------------------------------------- */

int handle_ConfiguredProfile_ProfileId(NODA_Node* property, char* value, int mode) {
  NODA_Node* adapter = NODA_ancestor(property, 3);
  if (!adapter) return 1;
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter))) return fixed_value(property, value, "N/A");
  if (mode == NODA_ACCESS_SET) {
    /* The value is kept only once the file holds it. */
    if (NODA_set_config_prof_prop(adapter, NULL, value, 0, NODA_CPROF_PROFILE_ID) != 0) return 1;
    return NODA_default_accessor(property, value, NODA_ACCESS_SET);
  }
  if (mode != NODA_ACCESS_GET) return 0;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  NODA_CprofRecord record;
  if (NODA_get_config_prof_prop(adapter, NULL, record, 0) == 0)
    NODA_set_own_value(property, "%s", record[NODA_CPROF_PROFILE_ID]);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_ConfiguredProfile_Port_MCType(NODA_Node* property, char* value, int mode) {
  NODA_Node* port = property->parent;
  NODA_Node* adapter = NODA_ancestor(property, 4);
  if (!adapter) return 1;
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter))) return fixed_value(property, value, "None");
  if (mode == NODA_ACCESS_SET) {
    if (same(value, "JXFlex") || same(value, "JXFlexQBG")) {
      NODA_record_status(294);
      return 1;
    }
    if (!same(value, "None")) {
      NODA_Node* cm = NODA_find_child(adapter, "ChannelManagement", NODA_KIND_GROUP);
      char supported[256];
      if (NODA_read_prop(cm, "SupportedMCTypes", supported) != 0) return 1;
      if (!NODA_mc_type_listed(supported, value)) {
        NODA_record_status(294);
        return 1;
      }
    }
    for (NODA_Node* f = NODA_find_first_instance(port, "Function"); f; f = NODA_next_instance(f)) {
      char number[256];
      if (NODA_read_prop(f, "FunctionNumber", number) != 0) return 1;
      if (NODA_set_config_prof_prop(adapter, number, value, 1, NODA_CPROF_MC_TYPE) != 0) return 1;
    }
    return NODA_default_accessor(property, value, NODA_ACCESS_SET);
  }
  if (mode != NODA_ACCESS_GET) return 0;
  if (NODA_in_virtual_function()) snprintf(value, NODA_VALUE_SIZE, "N/A");
  NODA_Node* first = NODA_find_first_instance(port, "Function");
  char number[256];
  if (!first || NODA_read_prop(first, "FunctionNumber", number) != 0) return 1;
  NODA_CprofRecord record;
  if (NODA_get_config_prof_prop(adapter, number, record, 1) == 0)
    NODA_set_own_value(property, "%s", record[NODA_CPROF_MC_TYPE]);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_ConfiguredProfile_Port_Function_Protocol(NODA_Node* property, char* value, int mode) {
  NODA_Node* function = property->parent;
  NODA_Node* adapter = NODA_ancestor(property, 5);
  if (!adapter) return 1;
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter))) return fixed_value(property, value, "N/A");
  if (mode != NODA_ACCESS_SET && mode != NODA_ACCESS_GET) return 0;
  if (mode == NODA_ACCESS_GET && NODA_in_virtual_function()) snprintf(value, NODA_VALUE_SIZE, "N/A");
  char number[256];
  if (NODA_read_prop(function, "FunctionNumber", number) != 0) return 1;
  if (mode == NODA_ACCESS_SET) {
    char protocol[NODA_VALUE_SIZE];
    /* Function 0 always keeps a protocol. */
    snprintf(protocol, sizeof protocol, "%s", same(number, "0x0") && same(value, "None") ? "NIC" : value);
    if (NODA_set_config_prof_prop(adapter, number, protocol, 1, NODA_CPROF_PROTOCOL) != 0) return 1;
    snprintf(value, NODA_VALUE_SIZE, "%s", protocol);
    return NODA_default_accessor(property, value, NODA_ACCESS_SET);
  }
  NODA_CprofRecord record;
  if (NODA_get_config_prof_prop(adapter, number, record, 1) == 0)
    NODA_set_own_value(property, "%s", record[NODA_CPROF_PROTOCOL]);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_MaxFunctionsPerPort(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) {
    NODA_set_own_value(property, "N/A");
    return NODA_vf_refuse(value);
  }
  NODA_Node* adapter = NODA_ancestor(property, 2);
  if (!adapter) return 1;
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter))) return fixed_value(property, value, "N/A");
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  uint8_t* profile = NODA_query_profile(&route, 0, 0, 0, NULL);
  if (!profile) return 1;
  uint32_t count = 0;
  NODA_DescWalk w;
  NODA_Desc d;
  for (NODA_profile_walk_begin(&w, profile); NODA_desc_next(&w, &d);)
    if (NODA_desc_type(d) == NODA_DESC_PORT) count = NODA_desc_u32(d, 12) & 0xFFF;
  NODA_free(profile);
  NODA_set_own_value(property, "%u", count);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_IsRoCEEnabled(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) snprintf(value, NODA_VALUE_SIZE, "N/A");
  NODA_Node* group = property->parent;
  NODA_Node* adapter = NODA_ancestor(property, 2);
  if (!adapter) return 1;
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter))) return fixed_value(property, value, "N/A");
  NODA_set_own_value(property, "False");
  NODA_Node* pci = NODA_find_child(group, "PCI", NODA_KIND_GROUP);
  char number[256];
  if (!pci || NODA_read_prop(pci, "FunctionNumber", number) != 0) return 1;
  const NODA_Route r = NODA_route_of(group);
  const NODA_AdapterRoute route = {group, r.device_index, r.domain, r.port, NODA_PATH_NIC,
                                   NODA_instance_number(adapter)};
  uint8_t* profile = NODA_query_profile(&route, 2, 0, 0, NULL);
  if (!profile) return 1;
  const unsigned long pf = strtoul(number, NULL, 16);
  NODA_DescWalk w;
  NODA_Desc d;
  for (NODA_profile_walk_begin(&w, profile); NODA_desc_next(&w, &d);)
    if (NODA_desc_type(d) == NODA_DESC_ROCE && NODA_desc_pf(d) == pf) {
      NODA_set_own_value(property, "True");
      break;
    }
  NODA_free(profile);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* --- channel snapshot ------------------------------------------------------------------- */

static const char* stored(NODA_Node* group, const char* name) {
  const char* v = NODA_stored_value(NODA_find_child(group, name, NODA_KIND_PROPERTY));
  return v;
}

int NODA_save_mc_props(NODA_Node* channels, NODA_ChannelSnapshot snapshot, int32_t port_index, int32_t* count) {
  *count = 0;
  if (port_index < 0 || port_index >= NODA_SNAPSHOT_PORTS) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:port[%d] has no snapshot row\n", __func__, port_index);
    return 1;
  }
  NODA_Node* port_group = NODA_ancestor(channels, 1);
  NODA_Node* adapter = NODA_ancestor(channels, 2);
  NODA_Node* pm = adapter ? NODA_find_child(adapter, "ProfileManagement", NODA_KIND_GROUP) : NULL;
  NODA_Node* active = pm ? NODA_find_child(pm, "ActiveProfile", NODA_KIND_GROUP) : NULL;
  char interface_type[256];
  if (!active || NODA_read_prop(port_group, "InterfaceType", interface_type) != 0) return 1;
  NODA_ChannelEntry* row = snapshot[port_index];
  if (!same(interface_type, "Unknown")) {
    char name[32], type[256];
    snprintf(name, sizeof name, "Port%d", port_index);
    NODA_Node* port = NODA_find_child(active, name, NODA_KIND_GROUP);
    if (!port) return 1;
    NODA_read_prop(port, "MCType", type);
    const uint8_t code = NODA_mc_type_code(type);
    if (code) row[0].mc_type = code;
  }
  NODA_Node* channel = NODA_find_first_instance(channels, "Channel");
  if (!channel) return NODA_NO_CHANNEL;
  int32_t n = 0;
  for (; channel && n < NODA_SNAPSHOT_CHANNELS; channel = NODA_next_instance(channel), ++n) {
    NODA_ChannelEntry* e = &row[n];
    const char *min = stored(channel, "MinBandWidth"), *max = stored(channel, "MaxBandWidth"),
               *vlan = stored(channel, "LPVID"), *lld = stored(channel, "LogicalLinkState"),
               *type = stored(channel, "Type");
    if (min) e->min_bw = (uint32_t)strtoul(min, NULL, 10);
    if (max) e->max_bw = (uint32_t)strtoul(max, NULL, 10);
    if (vlan) e->vlan = (uint16_t)strtoul(vlan, NULL, 10);
    if (lld) e->link_disabled = !same(lld, "Enabled");
    if (type) snprintf(e->type, sizeof e->type, "%s", type);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG,
             "%s: port[%d] channel[%d] bw_min = %s bw_max = %s lpvid = %s lld = %s type = %s\n", __func__, port_index,
             n, min ? min : "", max ? max : "", vlan ? vlan : "", lld ? lld : "", type ? type : "");
  }
  *count = n;
  return 0;
}

static int run_qos(NODA_Node* channel, uint32_t min, uint32_t max) {
  char params[NODA_PARAM_COUNT * NODA_VALUE_SIZE] = {0};
  snprintf(params, NODA_VALUE_SIZE, "%u", min);
  snprintf(params + NODA_VALUE_SIZE, NODA_VALUE_SIZE, "%u", max);
  return do_ConfigureQoS(channel, channel, params);
}

int NODA_reset_mc_props(NODA_Node* channels, NODA_ChannelSnapshot snapshot, int32_t port_index,
                        const uint16_t* port_types, int32_t count) {
  if (port_index < 0 || port_index >= NODA_SNAPSHOT_PORTS) return 1;
  const NODA_ChannelEntry* row = snapshot[port_index];
  if (row[0].mc_type == 1 || port_types[port_index] == 1) return 0;
  NODA_Node* port_group = NODA_ancestor(channels, 1);
  NODA_Node* adapter = NODA_ancestor(channels, 2);
  NODA_Node* channel = adapter ? NODA_find_first_instance(channels, "Channel") : NULL;
  if (!channel) return 1;
  for (int32_t cursor = 0; channel; channel = NODA_next_instance(channel)) {
    if (cursor >= count) {
      const int status = run_qos(channel, 0, 0);
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:status = %d\n", __func__, status);
      continue;
    }
    const NODA_ChannelEntry* e = &row[cursor];
    const int qos = run_qos(channel, e->min_bw, e->max_bw);
    if (qos == 285) return 0;
    if (qos != 0) return 1;
    char current[256] = "", configured[256] = "", reboot[256] = "";
    if (NODA_get_ksn_mc_type(adapter, port_group, current, configured, reboot) != 0) return 1;
    NODA_Node* type = NODA_find_child(channel, "Type", NODA_KIND_PROPERTY);
    NODA_Node* vlan = NODA_find_child(channel, "LPVID", NODA_KIND_PROPERTY);
    if (!type || !vlan) return 1;
    const char* type_text = NODA_stored_value(type);
    if (type_text && same(type_text, e->type) && strstr(type_text, "NIC")) {
      char text[16];
      snprintf(text, sizeof text, "%u", e->vlan);
      if (strcmp(text, "0") != 0) NODA_set_mchannel_params(adapter, channel, vlan, text, current, reboot);
      NODA_set_own_value(vlan, "%s", text);
    }
    NODA_Node* link = NODA_find_child(channel, "LogicalLinkState", NODA_KIND_PROPERTY);
    if (!link) return 1;
    const char* state = e->link_disabled ? "Disabled" : "Enabled";
    NODA_set_mchannel_params(adapter, channel, link, state, current, reboot);
    NODA_set_own_value(link, "%s", state);
    ++cursor;
  }
  return 0;
}

/* --- SaveProfile --------------------------------------------------------------------------- */

#define SLOTS 256
#define PORT_TYPES_AT 52

typedef struct Slot {
  uint16_t function;
  uint8_t* descriptor; /* in one of the two query buffers */
  uint32_t length;
} Slot;

typedef struct ConfiguredFunction {
  uint16_t function;
  uint8_t type;
  uint8_t sriov;
} ConfiguredFunction;

typedef struct SaveState {
  Slot slots[SLOTS];
  int32_t slot_count;
  uint16_t port_types[SLOTS];
  int32_t port_count;
  ConfiguredFunction functions[SLOTS];
  int32_t function_count;
  NODA_ChannelSnapshot snapshot;
} SaveState;

static uint8_t protocol_code(const char* protocol) {
  if (same(protocol, "NIC")) return 1;
  if (same(protocol, "iSCSI")) return 2;
  if (same(protocol, "FCoE")) return 4;
  if (same(protocol, "NIC+RoCE") || same(protocol, "RoCE")) return 8;
  return 15;
}

/* The configured ports and functions as the user left them. */
static int read_configured(NODA_Node* configured, SaveState* s, char* last_mc) {
  NODA_Node* port = NODA_find_first_instance(configured, "Port");
  if (!port) return 1;
  for (; port; port = NODA_next_instance(port), ++s->port_count) {
    char mc[256];
    NODA_read_prop(port, "MCType", mc);
    if (s->port_count < SLOTS) s->port_types[s->port_count] = NODA_mc_type_code(mc);
    snprintf(last_mc, 256, "%s", mc);
    NODA_Node* f = NODA_find_first_instance(port, "Function");
    if (!f) return 1;
    for (; f && s->function_count < SLOTS; f = NODA_next_instance(f)) {
      char protocol[256], number[256], sriov[256];
      NODA_read_prop(f, "Protocol", protocol);
      NODA_read_prop(f, "FunctionNumber", number);
      NODA_read_prop(f, "SRIOVState", sriov);
      ConfiguredFunction* c = &s->functions[s->function_count++];
      c->function = (uint16_t)strtoul(number, NULL, 16);
      c->type = protocol_code(protocol);
      c->sriov = same(sriov, "Enabled");
    }
  }
  return 0;
}

static void fill_request(const SaveState* s, uint8_t* request, uint32_t profile_id) {
  NODA_put_le32(request, 0x80000000u | (profile_id & 0xFF));
  NODA_put_le32(request + 4, (uint32_t)s->slot_count + 1);
  for (int32_t k = 0; k < s->slot_count; ++k) {
    uint8_t* d = request + 8 + k * NODA_DESC_LENGTH;
    const Slot* slot = &s->slots[k];
    memcpy(d, slot->descriptor, slot->length < NODA_DESC_LENGTH ? slot->length : NODA_DESC_LENGTH);
    d[0] = NODA_DESC_PCIE;
    d[1] = NODA_DESC_LENGTH;
    NODA_put_le32(d, NODA_le32(d) & ~(NODA_DESC_BIT31 | NODA_DESC_ACTIVE_NOW));
    const ConfiguredFunction* match = NULL;
    for (int32_t i = 0; i < s->function_count && !match; ++i)
      if (s->functions[i].function == slot->function) match = &s->functions[i];
    uint8_t sriov = 0, state = 0, type = 1;
    uint16_t pf = slot->function;
    if (match && match->type != 15) {
      sriov = profile_id == 24 ? 1 : match->sriov;
      state = 1;
      type = match->type;
      pf = match->function;
    }
    d[12] = sriov;
    d[13] = state;
    d[14] = type;
    NODA_put_le32(d + 4, (NODA_le32(d + 4) & ~(0x3FFu << 16)) | (uint32_t)(pf & 0x3FF) << 16);
    NODA_put_le16(d + 16, sriov == 1 ? 255 : 0);
  }
  uint8_t* types = request + 8 + s->slot_count * NODA_DESC_LENGTH;
  types[0] = NODA_DESC_PORT_TYPES;
  types[1] = NODA_PORT_TYPES_LENGTH;
  for (int32_t i = 0; i < s->port_count && PORT_TYPES_AT + i < NODA_PORT_TYPES_LENGTH; ++i)
    types[PORT_TYPES_AT + i] = (uint8_t)s->port_types[i];
}

/* Saves, rebuilds and restores the channels of every port. */
static int rebuild_ports(NODA_Node* adapter, SaveState* s, const char* last_mc) {
  NODA_Node* port = NODA_find_first_instance(adapter, "PortDiscoveryAndConfiguration");
  if (!port) return 1;
  for (; port; port = NODA_next_instance(port)) {
    const int32_t index = NODA_instance_number(port);
    /* Every port with the type of the last configured port. */
    const int fc = NODA_reset_flow_control_properties(port, last_mc);
    if (fc != 0)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:NODA_reset_flow_control_properties with status = %d\n", __func__,
               fc);
    char number[256];
    NODA_Node* channels = NODA_find_child(port, "ChannelManagement", NODA_KIND_GROUP);
    if (NODA_read_prop(port, "PortNumber", number) != 0 || !channels) return 1;
    if (index < 0 || index >= NODA_SNAPSHOT_PORTS) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:port instance %d has no snapshot row, skipped\n", __func__,
               index);
      continue;
    }
    int32_t count = 0;
    const int saved = NODA_save_mc_props(channels, s->snapshot, index, &count);
    if (saved == NODA_NO_CHANNEL) continue;
    if (saved != 0) return 1;
    if (NODA_delete_group_instances(channels, "Channel") != 0) return 1;
    if (NODA_get_multi_channels_info(atoi(number), port) != 0) return 1;
    NODA_reset_mc_props(channels, s->snapshot, index, s->port_types, count);
  }
  return 0;
}

int do_SaveProfile(NODA_Node* group, NODA_Node* action, char* params) {
  (void)action, (void)params;
  NODA_Node* adapter = NODA_ancestor(group, 1);
  if (!adapter) return 1;
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter))) {
    NODA_record_status(303);
    return 1;
  }
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:logical_hba = %d,vk_port_number = %d,port_number = %d,adapter = %d\n",
           __func__, route.domain, route.device_index, route.port, route.adapter);
  SaveState* s = (SaveState*)NODA_malloc(sizeof(SaveState));
  if (!s) {
    NODA_record_status(16);
    return 1;
  }
  memset(s, 0, sizeof *s);
  uint8_t* first = NODA_get_profile(adapter, 0, 0, 1);
  uint8_t* second = first ? NODA_get_profile(adapter, 2, 0, 0) : NULL;
  uint8_t* request = NULL;
  int result = 1;
  char last_mc[256] = "";
  NODA_DescWalk w;
  NODA_Desc d;
  NODA_Node* configured = NODA_find_child(group, "ConfiguredProfile", NODA_KIND_GROUP);
  if (!second || !configured) goto done;
  for (NODA_profile_walk_begin(&w, first); NODA_desc_next(&w, &d) && s->slot_count < SLOTS;)
    if (NODA_desc_type(d) == NODA_DESC_PCIE)
      s->slots[s->slot_count++] = (Slot){NODA_desc_pf(d), (uint8_t*)d.p, d.length};
  int32_t cursor = 0;
  for (NODA_profile_walk_begin(&w, second); NODA_desc_next(&w, &d) && cursor < s->slot_count;) {
    if (NODA_desc_type(d) != NODA_DESC_PCIE) continue;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:function state = %u,presentation change = %u\n", __func__,
             NODA_desc_u8(d, 13), NODA_desc_u32(d, 20) >> 27 & 1);
    Slot* slot = &s->slots[cursor];
    if (NODA_desc_pf(d) == slot->function) {
      slot->descriptor = (uint8_t*)d.p;
      slot->length = d.length;
      ++cursor;
    } else if (slot->descriptor) {
      /* A function the adapter does not run goes out disabled. */
      if (slot->length > 14) {
        slot->descriptor[13] = 0;
        slot->descriptor[14] = 1;
      }
      ++cursor;
    }
  }
  if (read_configured(configured, s, last_mc) != 0) goto done;
  const uint32_t length = NODA_DESC_LENGTH * (uint32_t)s->slot_count + 8 + NODA_PORT_TYPES_LENGTH;
  request = (uint8_t*)NODA_malloc(length);
  if (!request) {
    NODA_record_status(16);
    goto done;
  }
  char id[256];
  if (NODA_read_prop(configured, "ProfileId", id) != 0) goto done;
  memset(request, 0, length);
  fill_request(s, request, (uint32_t)strtoul(id, NULL, 10));
  if (ioctl_set_profile_config(route.device_index, request, length, route.domain, route.port, route.path) != 0) {
    NODA_record_status(305);
    NODA_reload_configured_profile(adapter);
    goto done;
  }
  int needed = 0;
  if (NODA_read_reset_needed(adapter, &needed) != 0) goto done;
  if (needed) NODA_record_status(304);
  if (NODA_reload_configured_profile(adapter) != 0) goto done;
  result = rebuild_ports(adapter, s, last_mc);
done:
  NODA_free(first);
  NODA_free(second);
  NODA_free(request);
  NODA_free(s);
  return result;
}
