#include "portcfg/noda_lldp.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "portcfg/noda_port_route.h"
#include "portcfg/noda_profile_desc.h"

/* The configuration record. */
#define LLDP_RECORD_SIZE 1576
#define LLDP_WRITE_SIZE 8
#define LLDP_ENABLES 5 /* bytes 0-4: the states and the four TLV enables */
#define LLDP_TEXT 256
enum {
  LLDP_CHASSIS_ID = 8,
  LLDP_CHASSIS_SUBTYPE = 264,
  LLDP_PORT_ID = 268,
  LLDP_PORT_SUBTYPE = 524,
  LLDP_TTL = 528,
  LLDP_SYSTEM_NAME = 532,
  LLDP_SYSTEM_DESCRIPTION = 788,
  LLDP_PORT_DESCRIPTION = 1300,
  LLDP_CAPABILITIES = 1556
};
#define LLDP_STATS_SIZE 48

/* The local enables: byte and bit of each. */
typedef struct LldpEnable {
  const char* name;
  uint8_t byte, bit;
} LldpEnable;
static const LldpEnable k_enables[] = {
    {"TxState", 0, 0x1},       {"RxState", 0, 0x2},        {"PortDescriptionTLV", 1, 0x1},
    {"SystemNameTLV", 2, 0x1}, {"SystemDescriptionTLV", 3, 0x1}, {"SystemCapabilitiesTLV", 4, 0x1},
};
#define ENABLE_COUNT (sizeof k_enables / sizeof k_enables[0])

static const char* const k_chassis_types[] = {"Unknown",         "Chassis Component", "Interface Alias",
                                              "Port Component",  "MAC Address",       "Network Address",
                                              "Interface Name",  "Locally Assigned"};
static const char* const k_port_types[] = {"Unknown",         "Interface Alias", "Port Component", "MAC Address",
                                           "Network Address", "Interface Name",  "Agent Circuit Id",
                                           "Locally Assigned"};
static const char* const k_capabilities[] = {"Other",  "Repeater",  "Bridge", "WLAN",
                                             "Router", "Telephone", "Docsis", "Station"};

static const char* subtype_text(const char* const* table, uint32_t value) { return value <= 7 ? table[value] : "Unknown"; }

static const char* capability_text(uint32_t bits) {
  for (int b = 0; b < 8; ++b)
    if (bits >> b & 1u) return k_capabilities[b];
  return "Unknown";
}

/* A text field: NUL-terminated, or its 256 bytes. */
static int set_text(NODA_Node* group, const char* name, const uint8_t* record, size_t at) {
  char text[LLDP_TEXT + 1];
  memcpy(text, record + at, LLDP_TEXT);
  text[LLDP_TEXT] = '\0';
  return NODA_set_child_value(group, name, "%s", text);
}

static int lldp_path(NODA_Node* node, int32_t port, int32_t* path) {
  *path = NODA_get_port_ioctl_path(NODA_get_adapter_number(node), port);
  return *path == NODA_PATH_ISCSI || *path == NODA_PATH_NIC;
}

static int32_t read_record(int32_t vk, int32_t port, int32_t lhba, NODA_Node* group, int local, uint8_t* record) {
  memset(record, 0, LLDP_RECORD_SIZE);
  NODA_put_le32(record, local ? 0 : 1);
  int32_t path;
  /* A port without an iSCSI or NIC function has no driver to ask. */
  if (!lldp_path(group, port, &path)) return 0;
  return ioctl_get_lldp_params(vk, record, (uint8_t)lhba, (uint8_t)port, path);
}

int get_lldp_props(int32_t vk, int32_t port, int32_t lhba, NODA_Node* group) {
  if (!NODA_ancestor(group, 3)) return 1;
  const int local = strcasecmp(group->name, "LocalConfiguration") == 0;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "In %s, sizeof(LLDP_GET_LLDP_CFG_PARAMS) = %d.\n", __func__,
           LLDP_RECORD_SIZE);
  uint8_t* record = NODA_malloc(LLDP_RECORD_SIZE);
  if (!record) {
    NODA_record_status(16);
    return 1;
  }
  const int32_t status = read_record(vk, port, lhba, group, local, record);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "In %s, ioctl_get_lldp_params failed.\n", __func__);
    NODA_record_status(105);
    NODA_free(record);
    return status;
  }
  int failed = 0;
  if (local)
    for (size_t i = 0; i < ENABLE_COUNT; ++i)
      failed |= NODA_set_child_value(group, k_enables[i].name, "%s",
                                     record[k_enables[i].byte] & k_enables[i].bit ? "Enabled" : "Disabled") != 0;
  failed |= NODA_set_child_value(group, "ChassisType", "%s",
                                 subtype_text(k_chassis_types, NODA_record_u32(record, LLDP_CHASSIS_SUBTYPE))) != 0;
  failed |= NODA_set_child_value(group, "PortType", "%s",
                                 subtype_text(k_port_types, NODA_record_u32(record, LLDP_PORT_SUBTYPE))) != 0;
  failed |= NODA_set_child_value(group, "SystemCapabilities", "%s",
                                 capability_text(NODA_record_u32(record, LLDP_CAPABILITIES))) != 0;
  failed |= set_text(group, "ChassisId", record, LLDP_CHASSIS_ID) != 0;
  failed |= set_text(group, "PortId", record, LLDP_PORT_ID) != 0;
  failed |= set_text(group, "PortDescription", record, LLDP_PORT_DESCRIPTION) != 0;
  failed |= set_text(group, "SystemName", record, LLDP_SYSTEM_NAME) != 0;
  failed |= set_text(group, "SystemDescription", record, LLDP_SYSTEM_DESCRIPTION) != 0;
  failed |= NODA_set_child_value(group, "TTL", "%d", (int32_t)NODA_record_u32(record, LLDP_TTL)) != 0;
  NODA_free(record);
  return failed;
}

static int set_enable(NODA_Node* property, const char* value, const NODA_PortRoute* r) {
  const LldpEnable* enable = NULL;
  for (size_t i = 0; i < ENABLE_COUNT; ++i)
    if (strcasecmp(property->name, k_enables[i].name) == 0) enable = &k_enables[i];
  uint8_t* record = NODA_malloc(LLDP_RECORD_SIZE);
  if (!record) {
    NODA_record_status(16);
    return 1;
  }
  int32_t path;
  const int has_driver = lldp_path(property, r->port, &path);
  memset(record, 0, LLDP_RECORD_SIZE);
  /* Without a function on the port there is nothing to read or write. */
  int32_t status = has_driver ? ioctl_get_lldp_params(r->device_index, record, r->domain, r->port, path) : 1;
  if (status != 0) {
    NODA_record_status(105);
    NODA_free(record);
    return status;
  }
  uint8_t request[LLDP_WRITE_SIZE] = {0};
  memcpy(request, record, LLDP_ENABLES);
  NODA_free(record);
  if (enable) {
    if (strcasecmp(value, "Enabled") == 0)
      request[enable->byte] |= enable->bit;
    else
      request[enable->byte] &= (uint8_t)~enable->bit;
  }
  status = ioctl_set_lldp_params(r->device_index, request, r->domain, r->port, path);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "In %s, ioctl_set_lldp_params failed.\n", __func__);
    NODA_record_status(106);
    return status;
  }
  return 0;
}

int handle_LLDP_properties(NODA_Node* property, char* value, int mode) {
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  if (mode != NODA_ACCESS_SET) {
    if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
    const int status = get_lldp_props(r.device_index, r.port, r.domain, property->parent);
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "In %s, get_lldp_props failed.\n", __func__);
      return status;
    }
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  char current[NODA_VALUE_SIZE] = "";
  if (handle_LLDP_properties(property, current, NODA_ACCESS_GET) != 0) return 1;
  if (strcasecmp(current, value) == 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "In %s, The property is already set with this value.\n", __func__);
    return 0;
  }
  const int status = set_enable(property, value, &r);
  if (status != 0) return status;
  NODA_set_own_value(property, "%s", value);
  return 0;
}

int handle_lldp_stats_props(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  uint8_t stats[LLDP_STATS_SIZE] = {0};
  const int32_t status = ioctl_get_lldp_stats(r.device_index, stats, r.domain, r.port, r.path);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "ioctl_get_lldp_stats failed.\n");
    NODA_record_status(107);
    return status;
  }
  static const struct {
    const char* name;
    uint8_t offset;
  } fields[] = {{"TxPacketCount", 0},     {"RxPacketCount", 4},          {"NumPacketsDropped", 12},
                {"UnrecognizedTLVs", 16}, {"OrganizationalTLVCount", 24}};
  NODA_Node* group = property->parent;
  int failed = 0;
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
    failed |= NODA_set_child_value(group, fields[i].name, "%d", (int32_t)NODA_record_u32(stats, fields[i].offset)) != 0;
  if (failed) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}
