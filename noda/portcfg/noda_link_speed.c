#include "portcfg/noda_link_speed.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_channels.h"
#include "portcfg/noda_port_route.h"
#include "portcfg/noda_profile_desc.h"

#define LINK_DOWN "0 (Link Down)"
#define LINK_STATUS_SIZE 12
#define LINK_STATUS_PHYSICAL_SPEED 2
#define LINK_STATUS_QOS_SPEED 6
#define FIRMWARE_UNKNOWN_COMMAND 213
#define PORT_SPEED_REFUSED 229

const char* NODA_port_speed_index_text(uint8_t index) {
  static const char* const texts[] = {LINK_DOWN, "10Mb", "100Mb", "1Gb", "10Gb", "20Gb", "25Gb", "40Gb", "100Gb"};
  return index < sizeof texts / sizeof texts[0] ? texts[index] : LINK_DOWN;
}

/* ---- PortSpeed of a function ---------------------------------------------------- */

static NODA_Node* port_group_numbered(NODA_Node* adapter, const char* number) {
  for (NODA_Node* p = NODA_find_first_instance(adapter, "PortDiscoveryAndConfiguration"); p; p = NODA_next_instance(p)) {
    char text[NODA_VALUE_SIZE];
    if (NODA_get_child_property(p, "PortNumber", text) == 0 && strcmp(text, number) == 0) return p;
  }
  return NULL;
}

/* "%dMb", "%dGb" or "%.1fGb" of a speed in Mb/s. */
static void megabits_text(uint32_t mbps, char* out) {
  if (mbps < 1000)
    snprintf(out, NODA_VALUE_SIZE, "%uMb", mbps);
  else if (mbps % 1000 == 0)
    snprintf(out, NODA_VALUE_SIZE, "%uGb", mbps / 1000);
  else
    snprintf(out, NODA_VALUE_SIZE, "%.1fGb", mbps / 1000.0);
}

int get_portspeed(NODA_Node* group, int32_t device_index, uint8_t domain, uint8_t port, int32_t path,
                  int32_t generation) {
  char number[NODA_VALUE_SIZE] = "", logical[NODA_VALUE_SIZE] = "";
  NODA_Node* qos = NULL;
  NODA_Node* adapter = NODA_find_enclosing_group(group, "Vandrel");
  if (path == NODA_PATH_NIC) {
    NODA_read_prop(group, "PortNumber", number);
  } else {
    NODA_Node* iscsi = NODA_ancestor(group, 2);
    NODA_Node* logical_hba = iscsi ? NODA_find_child(iscsi, "LogicalHBA0", NODA_KIND_GROUP) : NULL;
    qos = logical_hba ? NODA_find_child(logical_hba, "iSCSIQoS", NODA_KIND_GROUP) : NULL;
    if (!qos) return 1;
    NODA_read_prop(iscsi, "PortNumber", number);
  }
  NODA_read_prop(group, "LogicalLinkStatus", logical);
  /* The port's physical link as last read: a function whose links are
   * both down needs no command. */
  NODA_Node* port_group = adapter ? port_group_numbered(adapter, number) : NULL;
  const char* physical = port_group ? NODA_stored_value(NODA_find_child(port_group, "PhysicalLinkStatus", NODA_KIND_PROPERTY)) : NULL;
  if (physical && strcasecmp(physical, "Down") == 0 && strcasecmp(logical, "Down") == 0)
    return NODA_set_child_value(group, "PortSpeed", LINK_DOWN) != 0;

  uint8_t status_record[LINK_STATUS_SIZE] = {0};
  if (ioctl_link_status_query_v1(device_index, status_record, domain, port, path) != 0) {
    NODA_record_status(93);
    return 1;
  }
  uint32_t speed = NODA_record_u16(status_record, LINK_STATUS_QOS_SPEED);
  const int share_of_max = generation == VK_TYPE_KESTRUNE && !NODA_in_virtual_function();
  if (share_of_max) {
    char max_bps[NODA_VALUE_SIZE];
    if (NODA_read_prop(path == NODA_PATH_NIC ? group : qos, "MaxBitsPerSecond", max_bps) != 0) return 0;
    speed = (uint32_t)strtoul(max_bps, NULL, 10) & 0xFFFF;
    if (speed == 0) return NODA_set_child_value(group, "PortSpeed", LINK_DOWN) != 0;
  }
  char text[NODA_VALUE_SIZE];
  if (speed == 0)
    snprintf(text, sizeof text, "%s", NODA_port_speed_index_text(status_record[LINK_STATUS_PHYSICAL_SPEED]));
  else
    megabits_text(speed * (share_of_max ? 100 : 10), text);
  return NODA_set_child_value(group, "PortSpeed", "%s", text) != 0;
}

int handle_PortSpeed(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* group = property->parent;
  int32_t path = 0;
  NODA_Node* adapter = NULL;
  if (group && strcasecmp(group->name, "NICPhysicalHBA") == 0) {
    adapter = group->parent;
    path = NODA_PATH_NIC;
  } else if (group && strcasecmp(group->name, "NICConfiguration") == 0) {
    adapter = NODA_ancestor(group, 3);
    if (!adapter) return 1;
    path = NODA_PATH_ISCSI;
  }
  if (path) {
    const int32_t generation = NODA_get_controller_type(adapter);
    if (generation == NODA_VK_TYPE_FAILED) return 1;
    if (get_portspeed(group, NODA_get_vk_port_number(group), (uint8_t)NODA_get_logical_hba_number(group),
                      (uint8_t)NODA_get_port_number(group), path, generation) != 0)
      return 1;
  }
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* ---- FCoE share of the port ------------------------------------------------------- */

/* The text of a share of 'bandwidth' percent of a port at speed 'index'. */
static void fcoe_share_text(uint8_t index, uint32_t bandwidth, char* out) {
  static const uint32_t base_gb[] = {0, 0, 0, 0, 10, 20, 25, 40};
  switch (index) {
    case 1: {
      const uint32_t v = 10 * bandwidth;
      if (v % 100 == 0)
        snprintf(out, NODA_VALUE_SIZE, "%uMb", v / 100);
      else
        snprintf(out, NODA_VALUE_SIZE, "%.1fMb", v / 100.0);
      return;
    }
    case 2: snprintf(out, NODA_VALUE_SIZE, "%uMb", bandwidth); return;
    case 3:
      if (bandwidth % 100 == 0)
        snprintf(out, NODA_VALUE_SIZE, "%uGb", bandwidth / 100);
      else
        snprintf(out, NODA_VALUE_SIZE, "%uMb", 10 * bandwidth);
      return;
    case 4:
    case 5:
    case 6:
    case 7: {
      const uint32_t u = base_gb[index] * bandwidth;
      if (u % 100 == 0)
        snprintf(out, NODA_VALUE_SIZE, "%uGb", u / 100);
      else if (u <= 100)
        snprintf(out, NODA_VALUE_SIZE, "%uMb", base_gb[index] * 10 * bandwidth);
      else
        snprintf(out, NODA_VALUE_SIZE, "%.1fGb", u / 100.0);
      return;
    }
    case 8: snprintf(out, NODA_VALUE_SIZE, "%uGb", bandwidth); return;
    default: snprintf(out, NODA_VALUE_SIZE, "%s", LINK_DOWN);
  }
}

/* The maximum bandwidth of the port's first FCoE descriptor; 0 when none. */
static uint32_t fcoe_max_bandwidth(const uint8_t* profile, uint32_t port) {
  NODA_DescWalk w;
  NODA_Desc d;
  NODA_profile_walk_begin(&w, profile);
  while (NODA_desc_next(&w, &d))
    if (NODA_desc_type(d) == NODA_DESC_FCOE && (NODA_desc_link(d) & 0x3F) == port)
      return NODA_desc_u32(d, (uint32_t)NODA_desc_min_bw_offset(NODA_DESC_FCOE) + 4);
  return 0;
}

static int current_mc_type(const NODA_PortRoute* r, char* type) {
  type[0] = '\0';
  if (r->generation == VK_TYPE_VK3) {
    NODA_Node* cm = NODA_find_child(r->adapter, "ChannelManagement", NODA_KIND_GROUP);
    return !cm || NODA_read_prop(cm, "CurrentManagementType", type) != 0;
  }
  if (r->generation == VK_TYPE_KESTRUNE) {
    char configured[NODA_VALUE_SIZE], reboot[NODA_VALUE_SIZE];
    return NODA_get_ksn_mc_type(r->adapter, r->port_group, type, configured, reboot) != 0;
  }
  return 0;
}

int handle_FCoELinkSpeed(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  NODA_Node* port_group = property->parent;
  char wwpn[NODA_VALUE_SIZE];
  const int wwpn_status = NODA_get_child_property(port_group, "FCoEWWPN", wwpn);
  if (wwpn_status != 0) return wwpn_status;
  if (strcmp(wwpn, "00:00:00:00:00:00:00:00") == 0) return NODA_show_value(property, value, "N/A");
  uint8_t status_record[LINK_STATUS_SIZE] = {0};
  const int32_t status = ioctl_link_status_query_v1(r.device_index, status_record, r.domain, r.port, r.path);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:status = %d\n", __func__, status);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get the physical port speed\n", __func__);
    NODA_record_status(93);
    return status;
  }
  const uint8_t index = status_record[LINK_STATUS_PHYSICAL_SPEED];
  if (index == 0) return NODA_show_value(property, value, LINK_DOWN);
  if (r.generation == VK_TYPE_VK2 || r.generation == VK_TYPE_KORSIT)
    return NODA_show_value(property, value, NODA_port_speed_index_text(index));
  char type[NODA_VALUE_SIZE], number[NODA_VALUE_SIZE];
  if (current_mc_type(&r, type) != 0) return 1;
  if (NODA_read_prop(port_group, "PortNumber", number) != 0) return 1;
  const uint32_t query = strcasecmp(type, "vNIC1") == 0 || strcasecmp(type, "UFP") == 0 ? 2 : 0;
  uint8_t* profile = NODA_get_profile(r.adapter, query, 0, 0);
  if (!profile) return 1;
  const uint32_t bandwidth = fcoe_max_bandwidth(profile, (uint32_t)strtoul(number, NULL, 10));
  NODA_free(profile);
  char text[NODA_VALUE_SIZE];
  if (bandwidth == 0)
    snprintf(text, sizeof text, "%s", NODA_port_speed_index_text(index));
  else
    fcoe_share_text(index, bandwidth, text);
  return NODA_show_value(property, value, text);
}

/* ---- configured link speed ------------------------------------------------------ */

typedef struct LinkSpeedCode {
  const char* mode;
  const char* speed;
} LinkSpeedCode;
static const LinkSpeedCode k_link_speed_codes[] = {
    {"Default", "All Supported Speeds"}, {"Force", "10Gb"},
    {"Force", "1Gb"},                    {"Auto-Negotiate", "10Gb"},
    {"Auto-Negotiate", "1Gb"},           {"Auto-Negotiate", "100Mb"},
    {"Auto-Negotiate", "10Gb/1Gb"},      {"Auto-Negotiate", "10Gb/1Gb/100Mb"},
    {"Auto-Negotiate", "1Gb/100Mb"},     {"Auto-Negotiate", "10Mb"},
    {"Auto-Negotiate", "1Gb/100Mb/10Mb"}, {"Auto-Negotiate", "100Mb/10Mb"},
    {"Force", "100Mb"},                  {"Force", "10Mb"},
    {"Force", "40Gb"},                   {"Auto-Negotiate", "40Gb"},
};
#define LINK_SPEED_CODES (sizeof k_link_speed_codes / sizeof k_link_speed_codes[0])

/* The code of a (mode, speed) pair; -1 when no row has it. SetPortSpeed
 * names the default's speed "0". */
static int link_speed_code(const char* mode, const char* speed) {
  for (size_t c = 0; c < LINK_SPEED_CODES; ++c) {
    const char* row_speed = c == 0 ? "0" : k_link_speed_codes[c].speed;
    if (strcasecmp(mode, k_link_speed_codes[c].mode) == 0 && strcasecmp(speed, row_speed) == 0) return (int)c;
  }
  return -1;
}

static int all_link_speed(NODA_Node* port_group, const char* text) {
  int failed = NODA_set_child_value(port_group, "ConfiguredSpeed", "%s", text) != 0;
  failed |= NODA_set_child_value(port_group, "Mode", "%s", text) != 0;
  failed |= NODA_set_child_value(port_group, "DACCableLength", "%s", text) != 0;
  return failed;
}

int handle_get_link_speed_properties(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) {
    NODA_set_own_value(property, "N/A");
    return NODA_vf_refuse(value);
  }
  NODA_PortRoute r;
  if (NODA_port_route(property, &r) != 0) return 1;
  NODA_Node* port_group = property->parent;
  int failed = 0;
  if (r.generation == VK_TYPE_VK2) {
    failed = all_link_speed(port_group, "N/A");
  } else {
    uint8_t word[4] = {(uint8_t)(r.port & 0x3F), 0, 0, 0};
    const int32_t status = ioctl_get_link_speed(r.device_index, word, r.domain, r.port, r.path);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:status of ioctl_get_link_speed = %d\n", __func__, status);
    if (status == FIRMWARE_UNKNOWN_COMMAND) {
      all_link_speed(port_group, "N/A");
      NODA_default_accessor(property, value, NODA_ACCESS_GET);
      return 0;
    }
    if (status != 0) {
      NODA_record_status(230);
      return 1;
    }
    const uint16_t code = NODA_record_u16(word, 0);
    failed |= NODA_set_child_value(port_group, "DACCableLength", "%d", NODA_record_u16(word, 2)) != 0;
    if (code < LINK_SPEED_CODES)
      failed |= NODA_set_child_value(port_group, "ConfiguredSpeed", "%s", k_link_speed_codes[code].speed) != 0;
    const char* shown = code == 0 ? "Default" : code < LINK_SPEED_CODES ? k_link_speed_codes[code].mode : "Auto-Negotiate";
    failed |= NODA_set_child_value(port_group, "Mode", "%s", shown) != 0;
  }
  NODA_default_accessor(property, value, NODA_ACCESS_GET);
  return failed;
}

/* ---- SetPortSpeed -------------------------------------------------------------------- */

/* 1 when 'speed' is the first or second entry of a comma-separated list;
 * 'entries' receives whether the list has any entry. */
static int among_first_two(const char* list, const char* speed, int* entries) {
  char copy[NODA_VALUE_SIZE];
  snprintf(copy, sizeof copy, "%s", list ? list : "");
  char* save = NULL;
  *entries = 0;
  int n = 0;
  for (char* item = strtok_r(copy, ",", &save); item && n < 2; item = strtok_r(NULL, ",", &save), ++n) {
    *entries = 1;
    if (strcasecmp(item, speed) == 0) return 1;
  }
  return 0;
}

/* vNICEnabled of the port's NIC function ("" without one); 1 when a read
 * fails. */
static int vnic_state(NODA_Node* adapter, int32_t generation, const char* port_number, char* state) {
  state[0] = '\0';
  NODA_Node* nic = NODA_find_first_instance(adapter, "NICPhysicalHBA");
  if (!nic) return 1;
  if (generation == VK_TYPE_KORSIT) {
    snprintf(state, NODA_VALUE_SIZE, "False");
    return 0;
  }
  for (; nic; nic = NODA_next_instance(nic)) {
    char number[NODA_VALUE_SIZE];
    if (NODA_read_prop(nic, "PortNumber", number) != 0) return 1;
    if (strcasecmp(number, port_number) != 0) continue;
    NODA_Node* vnic = NODA_find_child(nic, "vNIC", NODA_KIND_GROUP);
    return vnic && NODA_read_prop(vnic, "vNICEnabled", state) != 0;
  }
  return 0;
}

static int refuse(uint32_t code) {
  NODA_record_status(code);
  return 1;
}

int do_SetPortSpeed(NODA_Node* group, NODA_Node* action, char* params) {
  char* speed = params;
  const char* mode = params + NODA_VALUE_SIZE;
  const char* cable = params + 2 * NODA_VALUE_SIZE;
  NODA_PortRoute r;
  const int no_generation = NODA_port_route(action, &r);
  const int32_t port = NODA_get_port_number(group);
  if (port < 0 || port > 3) return 1;
  if (no_generation) return 1;
  if (r.generation == VK_TYPE_VK2) return refuse(226);
  if (strcasecmp(mode, "Default") == 0) snprintf(speed, NODA_VALUE_SIZE, "0");

  char configured[NODA_VALUE_SIZE], shown_mode[NODA_VALUE_SIZE], shown_cable[NODA_VALUE_SIZE];
  char interface[NODA_VALUE_SIZE], number[NODA_VALUE_SIZE];
  if (NODA_read_prop(group, "ConfiguredSpeed", configured) || NODA_read_prop(group, "Mode", shown_mode) ||
      NODA_read_prop(group, "DACCableLength", shown_cable) || NODA_read_prop(group, "InterfaceType", interface) ||
      NODA_read_prop(group, "PortNumber", number))
    return 1;
  NODA_Node* forced = NODA_find_child(group, "ForceSpeedsSupported", NODA_KIND_PROPERTY);
  if (!forced) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get ForceSpeedsSupported node\n", __func__);
    return 1;
  }
  NODA_Node* automatic = NODA_find_child(group, "ANSpeedsSupported", NODA_KIND_PROPERTY);
  if (!automatic) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get ANSpeedsSupported node\n", __func__);
    return 1;
  }
  if (strcasecmp(speed, configured) == 0 && strcasecmp(mode, shown_mode) == 0 && strcasecmp(cable, shown_cable) == 0) {
    NODA_record_status(240);
    return 0;
  }
  const int sfp_plus = strcasecmp(interface, "SFP_PLUS_10GB_TYPE") == 0;
  if (sfp_plus && strcasecmp(mode, "Force") == 0 && !cable[0]) return refuse(224);
  char vnic[NODA_VALUE_SIZE];
  if (vnic_state(r.adapter, r.generation, number, vnic) != 0) return 1;

  int entries = 0;
  if (strcasecmp(mode, "Force") == 0 && strcasecmp(vnic, "False") == 0) {
    if (!among_first_two(NODA_stored_value(forced), speed, &entries)) return entries ? refuse(229) : 1;
    static const char* const forceable[] = {"10Gb", "1Gb", "100Mb", "10Mb", "40Gb"};
    int valid = 0;
    for (size_t i = 0; i < sizeof forceable / sizeof forceable[0]; ++i) valid |= strcasecmp(speed, forceable[i]) == 0;
    if (!valid) return refuse(223);
  } else if (strcasecmp(mode, "Force") == 0 && strcasecmp(vnic, "True") == 0 && strcasecmp(speed, "1Gb") == 0) {
    return refuse(260);
  }
  if (strcasecmp(mode, "Auto-Negotiate") == 0) {
    if (!speed[0]) return refuse(225);
    const int listed = among_first_two(NODA_stored_value(automatic), speed, &entries);
    if (!listed && link_speed_code("Auto-Negotiate", speed) < 0) return entries ? refuse(229) : 1;
  }

  const int code = link_speed_code(mode, speed);
  uint8_t request[8] = {(uint8_t)port, (uint8_t)port, 0, 0, 0, 0, 0, 0};
  NODA_put_le16(request + 2, (uint16_t)(code < 0 ? 0 : code));
  const int cabled = sfp_plus || strcasecmp(interface, "QSFP_TYPE") == 0;
  NODA_put_le16(request + 4, cabled ? (uint16_t)strtoul(cable, NULL, 10) : 0);
  const int32_t status = ioctl_set_port_speed(r.device_index, request, r.domain, r.port, r.path);
  if (status == 0) return 0;
  return refuse(status == PORT_SPEED_REFUSED ? 229 : 222);
}
