#include "portcfg/noda_channels.h"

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
#include "portcfg/noda_profile_desc.h"
#include "schema/noda_schema.h"

#define VNIC_CONFIG_SIZE 92

static int same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

/* --- channel mode ----------------------------------------------------------------- */

int NODA_get_ksn_mc_type(NODA_Node* adapter, NODA_Node* port_group, char* current, char* configured, char* reboot) {
  NODA_Node* pm = NODA_find_child(adapter, "ProfileManagement", NODA_KIND_GROUP);
  NODA_Node* active = pm ? NODA_find_child(pm, "ActiveProfile", NODA_KIND_GROUP) : NULL;
  NODA_Node* next = pm ? NODA_find_child(pm, "ConfiguredProfile", NODA_KIND_GROUP) : NULL;
  if (!active || !next) return 1;
  char number[256], interface_type[256], name[32];
  if (NODA_read_prop(port_group, "PortNumber", number) != 0 ||
      NODA_read_prop(port_group, "InterfaceType", interface_type) != 0)
    return 1;
  snprintf(name, sizeof name, "Port%d", atoi(number));
  if (!same(interface_type, "Unknown")) {
    NODA_Node* port = NODA_find_child(active, name, NODA_KIND_GROUP);
    if (!port || NODA_read_prop(port, "MCType", current) != 0) return 1;
  }
  NODA_Node* port = NODA_find_child(next, name, NODA_KIND_GROUP);
  if (!port) return 1;
  const int failed = NODA_read_prop(pm, "RebootRequired", reboot) != 0;
  return NODA_read_prop(port, "MCType", configured) != 0 || failed;
}

int NODA_get_channel_mode(NODA_Node* adapter, NODA_Node* port_group, int wants, NODA_ChannelMode* mode) {
  memset(mode, 0, sizeof *mode);
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == VK_TYPE_KESTRUNE)
    return NODA_get_ksn_mc_type(adapter, port_group, mode->current, mode->configured, mode->reboot);
  if (generation != VK_TYPE_VK3) return 0;
  NODA_Node* cm = NODA_find_child(adapter, "ChannelManagement", NODA_KIND_GROUP);
  if ((wants & NODA_MODE_CURRENT) && NODA_read_prop(cm, "CurrentManagementType", mode->current) != 0) return 1;
  if ((wants & NODA_MODE_CONFIGURED) && NODA_read_prop(cm, "ConfiguredManagementType", mode->configured) != 0)
    return 1;
  if (wants & NODA_MODE_REBOOT_NO) snprintf(mode->reboot, sizeof mode->reboot, "No");
  return 0;
}

/* The active-now flag: a multichannel type is in force and no reboot waits. */
static int active_now(const char* current, const char* reboot) {
  return !same(current, "N/A") && !same(current, "None") && !same(reboot, "Yes");
}

static uint8_t descriptor_type_of(const char* type) {
  if (same(type, "NIC") || same(type, "NIC+RoCE")) return NODA_DESC_NIC;
  if (same(type, "iSCSI")) return NODA_DESC_ISCSI;
  if (same(type, "FCOE")) return NODA_DESC_FCOE;
  return 0;
}

/* --- channel parameters ----------------------------------------------------------------- */

int NODA_get_mchannel_params(NODA_Node* channel, NODA_Node* property, const uint8_t* profile) {
  char type[256], number[256];
  if (NODA_read_prop(channel, "Type", type) != 0 || NODA_read_prop(channel, "FunctionNumber", number) != 0) return 1;
  const uint8_t wanted = descriptor_type_of(type);
  NODA_DescWalk w;
  NODA_Desc d;
  for (NODA_profile_walk_begin(&w, profile); NODA_desc_next(&w, &d);) {
    if (!wanted || NODA_desc_type(d) != wanted) continue;
    char pf[16];
    snprintf(pf, sizeof pf, "0x%x", NODA_desc_pf(d));
    if (!same(pf, number)) continue;
    const char* name = property->name;
    const uint32_t link = NODA_desc_link(d);
    const uint32_t min_at = (uint32_t)NODA_desc_min_bw_offset(wanted);
    if (same(name, "LogicalLinkState"))
      NODA_set_child_value(channel, name, "%s", link & NODA_LINK_DISABLED ? "Disabled" : "Enabled");
    else if (same(name, "LPVID") && wanted == NODA_DESC_NIC)
      NODA_set_child_value(channel, name, "%u", NODA_desc_u8(d, 36) | NODA_desc_u8(d, 37) << 8);
    else if (same(name, "OuterVLANID") && wanted == NODA_DESC_NIC)
      NODA_set_child_value(channel, name, "%u", link >> 16 & 0xFFF);
    else if (same(name, "LPVID") || same(name, "OuterVLANID"))
      NODA_set_child_value(channel, name, "N/A");
    else if (same(name, "MinBandWidth"))
      NODA_set_child_value(channel, name, "%d", (int32_t)NODA_desc_u32(d, min_at));
    else if (same(name, "MaxBandWidth"))
      NODA_set_child_value(channel, name, "%d", (int32_t)NODA_desc_u32(d, min_at + 4));
    return 0;
  }
  return 0;
}

/* The first descriptor of 'type' with the PF number 'pf' (hexadecimal text). */
static int find_function_descriptor(const uint8_t* profile, uint8_t type, const char* pf, NODA_Desc* out) {
  const unsigned long number = strtoul(pf, NULL, 16);
  NODA_DescWalk w;
  for (NODA_profile_walk_begin(&w, profile); NODA_desc_next(&w, out);)
    if (NODA_desc_type(*out) == type && NODA_desc_pf(*out) == number) return 1;
  return 0;
}

/* The 184-byte set request holding a copy of 'd' with its type, length and
 * PF number rewritten, 'cleared' bits of word 0 cleared and the active-now
 * flag as given; null with status 16. */
static uint8_t* single_set_request(NODA_Desc d, uint8_t type, const char* pf, uint32_t cleared, int now) {
  uint8_t* request = (uint8_t*)NODA_malloc(NODA_PROFILE_SET_ONE);
  if (!request) {
    NODA_record_status(16);
    return NULL;
  }
  memset(request, 0, NODA_PROFILE_SET_ONE);
  NODA_put_le32(request + 4, 1);
  uint8_t* c = request + 8;
  memcpy(c, d.p, d.length < NODA_DESC_LENGTH ? d.length : NODA_DESC_LENGTH);
  c[0] = type;
  c[1] = NODA_DESC_LENGTH;
  uint32_t w0 = NODA_le32(c) & ~cleared;
  w0 = now ? w0 | NODA_DESC_ACTIVE_NOW : w0 & ~NODA_DESC_ACTIVE_NOW;
  NODA_put_le32(c, w0);
  const uint32_t w1 = NODA_le32(c + 4) & ~(0x3FFu << 16);
  NODA_put_le32(c + 4, w1 | ((uint32_t)strtoul(pf, NULL, 16) & 0x3FF) << 16);
  return request;
}

static void set_word0_flag(uint8_t* c, uint32_t flag, int on) {
  const uint32_t w0 = NODA_le32(c);
  NODA_put_le32(c, on ? w0 | flag : w0 & ~flag);
}

static void set_link_bit9(uint8_t* c, uint32_t at, int disabled) {
  const uint32_t link = NODA_le32(c + at);
  NODA_put_le32(c + at, disabled ? link | NODA_LINK_DISABLED : link & ~NODA_LINK_DISABLED);
}

/* A NIC descriptor's resource fields, written as "leave as it is". */
static void clear_nic_resources(uint8_t* c) {
  static const uint8_t fields[] = {8, 18, 20, 28, 32, 38, 60, 62};
  for (size_t i = 0; i < sizeof fields; ++i) NODA_put_le16(c + fields[i], 0xFFFF);
}

static uint16_t decimal_or_zero(const char* text) {
  char* end = NULL;
  const long v = strtol(text, &end, 10);
  return end == text ? 0 : (uint16_t)v;
}

/* An integer property's value as the engine accepted it: any C base. */
static long integer_value(const char* text) { return strtol(text, NULL, 0); }

int NODA_set_mchannel_params(NODA_Node* adapter, NODA_Node* channel, NODA_Node* property, const char* value,
                             const char* current, const char* reboot) {
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  const uint8_t port = (uint8_t)NODA_get_port_number(channel);
  char number[256], type[256], min_bw[256], max_bw[256];
  if (NODA_read_prop(channel, "FunctionNumber", number) != 0 || NODA_read_prop(channel, "Type", type) != 0 ||
      NODA_read_prop(channel, "MinBandWidth", min_bw) != 0 || NODA_read_prop(channel, "MaxBandWidth", max_bw) != 0)
    return 1;
  const uint8_t kind = descriptor_type_of(type);
  const int lpvid = same(property->name, "LPVID");
  if (lpvid && kind != NODA_DESC_NIC) {
    NODA_record_status(286);
    return 1;
  }
  if (!kind) return 1;
  uint8_t* profile = NODA_get_profile(adapter, same(current, "vNIC1") ? 2 : 0, 0, 0);
  if (!profile) return 1;
  NODA_Desc d;
  if (!find_function_descriptor(profile, kind, number, &d)) {
    NODA_free(profile);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:no descriptor for function %s\n", __func__, number);
    return 1;
  }
  uint8_t* request = single_set_request(d, kind, number, NODA_DESC_BIT31 | NODA_DESC_BIT25, active_now(current, reboot));
  NODA_free(profile);
  if (!request) return 1;
  uint8_t* c = request + 8;
  const uint32_t link_at = (uint32_t)NODA_desc_link_offset(kind), min_at = (uint32_t)NODA_desc_min_bw_offset(kind);
  int result = 0;
  if (kind == NODA_DESC_NIC) {
    NODA_put_le32(c + link_at, (NODA_le32(c + link_at) & ~0x3Fu) | (port & 0x3F));
    clear_nic_resources(c);
    NODA_put_le32(c + link_at, NODA_le32(c + link_at) | 0xF0000000u);
    NODA_put_le32(c + min_at, 0xFFFFFFFFu);
    NODA_put_le32(c + min_at + 4, 0xFFFFFFFFu);
    if (lpvid) {
      set_word0_flag(c, NODA_DESC_VLAN_WRITTEN, 1);
      NODA_put_le16(c + 36, (uint16_t)integer_value(value));
      set_word0_flag(c, NODA_DESC_LINK_WRITTEN, 1);
      set_link_bit9(c, link_at, same(min_bw, "0") && same(max_bw, "0"));
    } else {
      char vlan[256];
      if (NODA_read_prop(channel, "LPVID", vlan) != 0) result = 1;
      set_word0_flag(c, NODA_DESC_LINK_WRITTEN, 1);
      set_link_bit9(c, link_at, !same(value, "Enabled"));
      set_word0_flag(c, NODA_DESC_VLAN_WRITTEN, 1);
      NODA_put_le16(c + 36, decimal_or_zero(vlan));
    }
  } else {
    set_word0_flag(c, NODA_DESC_LINK_WRITTEN, 1);
    set_link_bit9(c, link_at, !same(value, "Enabled"));
    NODA_put_le32(c + min_at, 0xFFFFFFFFu);
    NODA_put_le32(c + min_at + 4, 0xFFFFFFFFu);
  }
  if (!result && ioctl_set_profile_config(route.device_index, request, NODA_PROFILE_SET_ONE, route.domain, port,
                                          route.path) != 0) {
    NODA_record_status(283);
    result = 1;
  }
  NODA_free(request);
  return result;
}

/* --- discovery ------------------------------------------------------------------------ */

int NODA_initialize_channels(uint8_t type, const char* function, NODA_Node* channels, const uint8_t* descriptor,
                             uint32_t length) {
  const NODA_Desc d = {descriptor, length};
  if (type == NODA_DESC_ROCE) {
    char pf[16];
    snprintf(pf, sizeof pf, "0x%x", NODA_desc_pf(d));
    for (NODA_Node* c = NODA_find_first_instance(channels, "Channel"); c; c = NODA_next_instance(c)) {
      char kind[256], number[256];
      NODA_read_prop(c, "Type", kind);
      NODA_read_prop(c, "FunctionNumber", number);
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:type = %s,function = %s,roce function = %s\n", __func__, kind,
               number, pf);
      if (same(kind, "NIC") && same(number, pf)) {
        NODA_set_child_value(c, "Type", "NIC+RoCE");
        break;
      }
    }
    return 0;
  }
  NODA_Node* c = create_Channel(channels, NULL, NULL, NULL);
  if (!c) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Failed to initialize Channel group.\n");
    return 1;
  }
  NODA_set_child_value(c, "FunctionNumber", "%s", function);
  const int32_t mac_at = NODA_desc_mac_offset(type), min_at = NODA_desc_min_bw_offset(type);
  if (mac_at < 0) return 0;
  NODA_set_child_value(c, "Type", "%s", type == NODA_DESC_FCOE ? "FCOE" : NODA_desc_protocol(type));
  NODA_set_child_value(c, "LogicalLinkState", "%s", NODA_desc_link(d) & NODA_LINK_DISABLED ? "Disabled" : "Enabled");
  uint8_t mac[6] = {0};
  for (int i = 0; i < 6; ++i) mac[i] = NODA_desc_u8(d, (uint32_t)mac_at + (uint32_t)i);
  NODA_set_mac_property(c, mac);
  if (type == NODA_DESC_NIC)
    NODA_set_child_value(c, "LPVID", "%u", NODA_desc_u8(d, 36) | NODA_desc_u8(d, 37) << 8);
  else
    NODA_set_child_value(c, "LPVID", "N/A");
  NODA_set_child_value(c, "MinBandWidth", "%d", (int32_t)NODA_desc_u32(d, (uint32_t)min_at));
  NODA_set_child_value(c, "MaxBandWidth", "%d", (int32_t)NODA_desc_u32(d, (uint32_t)min_at + 4));
  return 0;
}

int NODA_get_multi_channels_info(int32_t port_number, NODA_Node* port_group) {
  NODA_Node* adapter = NODA_ancestor(port_group, 1);
  if (!adapter) return 1;
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (generation == VK_TYPE_KORSIT) return 0;
  NODA_Node* channels = NODA_find_child(port_group, "ChannelManagement", NODA_KIND_GROUP);
  NODA_AdapterRoute route;
  if (!channels || NODA_adapter_route(adapter, &route) != 0) return 1;
  int32_t status = 0;
  uint8_t* profile = NODA_query_profile(&route, 0, 0, 0, &status);
  if (!profile) return status ? status : 1;
  int result = 0;
  uint8_t state = 0;
  uint32_t link = 0;
  NODA_DescWalk w;
  NODA_Desc d;
  for (NODA_profile_walk_begin(&w, profile); !result && NODA_desc_next(&w, &d);) {
    const uint8_t type = NODA_desc_type(d);
    if (type == NODA_DESC_PCIE) {
      state = NODA_desc_u8(d, 13);
      continue;
    }
    if (type < NODA_DESC_NIC || type > NODA_DESC_ROCE || state != 1) continue;
    if (type != NODA_DESC_ROCE) link = NODA_desc_link(d) & 0x3F;
    if (link != (uint32_t)port_number || NODA_desc_vf_template(d)) continue;
    char function[16];
    snprintf(function, sizeof function, "0x%x", NODA_desc_pf(d));
    result = NODA_initialize_channels(type, function, channels, d.p, d.length);
  }
  NODA_free(profile);
  return result;
}

int group_Vandrel_PortDiscoveryAndConfiguration_ChannelManagement(NODA_Node* group) {
  NODA_Node* port_group = NODA_ancestor(group, 1);
  if (!port_group || !NODA_ancestor(port_group, 1)) return 1;
  char number[256];
  if (NODA_read_prop(port_group, "PortNumber", number) != 0) return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:port number is %d\n", __func__, atoi(number));
  NODA_delete_group_instances(group, "Channel");
  NODA_get_multi_channels_info(atoi(number), port_group);
  return 0;
}

int NODA_rebuild_all_channels(NODA_Node* adapter) {
  NODA_Node* port = NODA_find_first_instance(adapter, "PortDiscoveryAndConfiguration");
  if (!port) return 1;
  for (; port; port = NODA_next_instance(port)) {
    char number[256];
    NODA_Node* channels = NODA_find_child(port, "ChannelManagement", NODA_KIND_GROUP);
    if (NODA_read_prop(port, "PortNumber", number) != 0 || !channels) return 1;
    if (NODA_delete_group_instances(channels, "Channel") != 0) return 1;
    if (NODA_get_multi_channels_info(atoi(number), port) != 0) return 1;
  }
  return 0;
}

/* --- accessors ------------------------------------------------------------------------------ */

/* The channel, port group and adapter above a channel property. */
typedef struct ChannelPlace {
  NODA_Node* channel;
  NODA_Node* port_group;
  NODA_Node* adapter;
} ChannelPlace;

static int place_of(NODA_Node* channel, ChannelPlace* p) {
  p->channel = channel;
  p->port_group = NODA_ancestor(channel, 2);
  p->adapter = NODA_ancestor(channel, 3);
  return !p->channel || !p->port_group || !p->adapter;
}

static int read_from_profile(ChannelPlace* p, NODA_Node* property, uint32_t query_type, int record_278) {
  uint8_t* profile = NODA_get_profile(p->adapter, query_type, 0, 0);
  if (!profile) return 1;
  const int failed = NODA_get_mchannel_params(p->channel, property, profile);
  NODA_free(profile);
  if (failed && record_278) NODA_record_status(278);
  return failed;
}

static int bandwidth_or_link(NODA_Node* property, char* value, int record_278) {
  ChannelPlace p;
  NODA_ChannelMode mode;
  if (place_of(property->parent, &p) || NODA_get_channel_mode(p.adapter, p.port_group, NODA_MODE_CURRENT, &mode))
    return 1;
  const uint32_t type = same(mode.current, "vNIC1") || same(mode.current, "UFP") ? 2 : 0;
  if (read_from_profile(&p, property, type, record_278) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_MinBandWidth(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return bandwidth_or_link(property, value, 1);
}

int handle_MaxBandWidth(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return bandwidth_or_link(property, value, 1);
}

static int refused_by_configured_type(const NODA_ChannelMode* mode) {
  if (same(mode->configured, "N/A") || same(mode->configured, "None")) {
    NODA_record_status(323);
    return 1;
  }
  return 0;
}

int handle_LogicalLinkState(NODA_Node* property, char* value, int mode) {
  if (mode != NODA_ACCESS_SET) return bandwidth_or_link(property, value, 0);
  ChannelPlace p;
  NODA_ChannelMode m;
  if (place_of(property->parent, &p) ||
      NODA_get_channel_mode(p.adapter, p.port_group, NODA_MODE_CURRENT | NODA_MODE_REBOOT_NO, &m))
    return 1;
  if (refused_by_configured_type(&m)) return 1;
  if (NODA_set_mchannel_params(p.adapter, p.channel, property, value, m.current, m.reboot) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_SET);
}

int handle_LPVID(NODA_Node* property, char* value, int mode) {
  ChannelPlace p;
  NODA_ChannelMode m;
  if (place_of(property->parent, &p) ||
      NODA_get_channel_mode(p.adapter, p.port_group, NODA_MODE_CURRENT | NODA_MODE_CONFIGURED | NODA_MODE_REBOOT_NO,
                            &m))
    return 1;
  if (mode != NODA_ACCESS_SET) {
    if (same(m.configured, "UFP")) {
      NODA_set_own_value(property, "N/A");
    } else if (read_from_profile(&p, property, same(m.configured, "vNIC1") ? 2 : 0, 0) != 0) {
      return 1;
    }
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (same(m.configured, "UFP")) return 1;
  if (refused_by_configured_type(&m)) return 1;
  if (!same(m.current, "vNIC1") && integer_value(value) < 2) {
    NODA_record_status(308);
    return 1;
  }
  if (NODA_set_mchannel_params(p.adapter, p.channel, property, value, m.current, m.reboot) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_SET);
}

int handle_channel_outer_vlan(NODA_Node* property, char* value, int mode) {
  (void)mode;
  ChannelPlace p;
  NODA_ChannelMode m;
  if (place_of(property->parent, &p) || NODA_get_channel_mode(p.adapter, p.port_group, NODA_MODE_CONFIGURED, &m))
    return 1;
  if (!same(m.configured, "vNIC1") && !same(m.configured, "UFP"))
    NODA_set_own_value(property, "N/A");
  else if (read_from_profile(&p, property, 2, 0) != 0)
    return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* The physical function of 'type_name' whose PCI FunctionNumber is 'number'. */
static int function_by_number(NODA_Node* adapter, const char* type_name, const char* number, NODA_Node** out) {
  *out = NULL;
  for (NODA_Node* f = NODA_find_first_instance(adapter, type_name); f; f = NODA_next_instance(f)) {
    NODA_Node* pci = NODA_find_child(f, "PCI", NODA_KIND_GROUP);
    char text[256];
    if (!pci || NODA_read_prop(pci, "FunctionNumber", text) != 0) return 1;
    if (same(text, number)) {
      *out = f;
      return 0;
    }
  }
  return 0;
}

int handle_channel_vnic_name(NODA_Node* property, char* value, int mode) {
  (void)mode;
  ChannelPlace p;
  NODA_ChannelMode m;
  char number[256], type[256];
  if (place_of(property->parent, &p) || NODA_get_channel_mode(p.adapter, p.port_group, NODA_MODE_CURRENT, &m) ||
      NODA_read_prop(p.channel, "FunctionNumber", number) != 0 || NODA_read_prop(p.channel, "Type", type) != 0)
    return 1;
  if (!same(m.current, "UFP") && !same(m.current, "vNIC1")) {
    NODA_set_own_value(property, "N/A");
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  const int nic = same(type, "NIC");
  if (!nic && !same(type, "iSCSI")) {
    NODA_set_own_value(property, "%s", "");
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  NODA_Node* function = NULL;
  if (function_by_number(p.adapter, nic ? "NICPhysicalHBA" : "iSCSIPhysicalHBA", number, &function) != 0) return 1;
  if (!function) return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  const NODA_Route r = NODA_route_of(function);
  uint8_t config[VNIC_CONFIG_SIZE] = {0};
  if (ioctl_get_vnic_config(r.device_index, config, r.domain, r.port, nic ? NODA_PATH_NIC : NODA_PATH_ISCSI) != 0)
    return 1;
  char name[VNIC_CONFIG_SIZE - 4 + 1];
  memcpy(name, config + 4, VNIC_CONFIG_SIZE - 4);
  name[VNIC_CONFIG_SIZE - 4] = '\0';
  NODA_set_own_value(property, "%s", NODA_le32(config) == 1 ? name : "");
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* --- ConfigureQoS ----------------------------------------------------------------------------- */

int do_ConfigureQoS(NODA_Node* channel, NODA_Node* action, char* params) {
  ChannelPlace p;
  NODA_AdapterRoute route;
  if (place_of(channel, &p) || NODA_adapter_route(p.adapter, &route) != 0) return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:controller type = %d\n", __func__,
           NODA_get_controller_type(p.adapter));
  NODA_ChannelMode m;
  if (NODA_get_channel_mode(p.adapter, p.port_group, NODA_MODE_CURRENT | NODA_MODE_CONFIGURED, &m)) return 1;
  if (refused_by_configured_type(&m)) return 1;
  if (same(m.configured, "vNIC1") || same(m.configured, "UFP")) {
    NODA_record_status(285);
    return 285;
  }
  const char* min_text = params;
  const char* max_text = params + NODA_VALUE_SIZE;
  const long min_bw = strtol(min_text, NULL, 10), max_bw = strtol(max_text, NULL, 10);
  if (max_bw < min_bw) {
    NODA_record_status(287);
    return 1;
  }
  char number[256], vlan[256], type[256];
  if (NODA_read_prop(channel, "FunctionNumber", number) != 0 || NODA_read_prop(channel, "LPVID", vlan) != 0 ||
      NODA_read_prop(channel, "Type", type) != 0)
    return 1;
  const uint8_t kind = descriptor_type_of(type);
  if (!kind) return 1;
  uint8_t* profile = NODA_get_profile(p.adapter, 0, 0, 0);
  if (!profile) return 1;
  NODA_Desc d;
  if (!find_function_descriptor(profile, kind, number, &d)) {
    NODA_free(profile);
    return 1;
  }
  uint8_t* request = single_set_request(d, kind, number, NODA_DESC_BIT31 | NODA_DESC_BIT28 | NODA_DESC_BIT25,
                                        active_now(m.current, m.reboot));
  NODA_free(profile);
  if (!request) return 1;
  uint8_t* c = request + 8;
  const uint32_t min_at = (uint32_t)NODA_desc_min_bw_offset(kind);
  const NODA_Route at = NODA_route_of(action);
  if (kind == NODA_DESC_NIC) {
    const uint32_t link_at = (uint32_t)NODA_desc_link_offset(kind);
    NODA_put_le32(c + link_at, (NODA_le32(c + link_at) & ~0x3Fu) | (at.port & 0x3F));
    clear_nic_resources(c);
    set_word0_flag(c, NODA_DESC_VLAN_WRITTEN, 1);
    NODA_put_le16(c + 36, decimal_or_zero(vlan));
  }
  NODA_put_le32(c + min_at, (uint32_t)min_bw);
  NODA_put_le32(c + min_at + 4, (uint32_t)max_bw);
  const int32_t status =
      ioctl_set_profile_config(route.device_index, request, NODA_PROFILE_SET_ONE, at.domain, at.port, route.path);
  NODA_free(request);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:status of ioctl_set_profile_config = %d\n", __func__, status);
    NODA_record_status(283);
    return 1;
  }
  NODA_set_child_value(channel, "MinBandWidth", "%ld", min_bw);
  NODA_set_child_value(channel, "MaxBandWidth", "%ld", max_bw);
  return 0;
}
