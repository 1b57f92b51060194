#include "portcfg/noda_dcbx.h"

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
#include "portcfg/noda_port_route.h"
#include "portcfg/noda_profile_desc.h"

#define QCN_NOT_AVAILABLE 327

static int same(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }
static const char* parent_name(NODA_Node* n) { return n && n->parent ? n->parent->name : ""; }

/* ---- the record ------------------------------------------------------------------------ */

int NODA_dcbx_parameter_set(NODA_Node* group) {
  const char* name = group ? group->name : "";
  const char* parent = parent_name(group);
  if (same(name, "AdministratorPFCSetting") || same(name, "AdministratorPGSetting") ||
      same(name, "AdministratorTLVSetting") || same(name, "AdministratorQCNSetting") ||
      same(parent, "AdministratorPGSetting") || same(parent, "AdministratorTLVSetting"))
    return NODA_DCBX_ADMINISTRATOR;
  if (same(name, "PeerPFCSetting") || same(name, "PeerPGSetting") || same(name, "PeerTLVSetting") ||
      same(name, "PeerQCNSetting") || same(parent, "PeerPGSetting") || same(parent, "PeerTLVSetting"))
    return NODA_DCBX_PEER;
  return NODA_DCBX_OPERATIONAL;
}

static int32_t read_record(int32_t vk, int32_t port, int32_t lhba, int32_t adapter, int set, int version1,
                           uint8_t* record) {
  memset(record, 0, version1 ? NODA_DCBX_RECORD_V1_SIZE : NODA_DCBX_RECORD_SIZE);
  record[NODA_DCBX_STATE] = (uint8_t)set;
  const int32_t path = NODA_get_port_ioctl_path(adapter, port);
  return version1 ? ioctl_get_dcbx_cfg_params_v1(vk, record, (uint8_t)lhba, (uint8_t)port, path)
                  : ioctl_get_dcbx_cfg_params(vk, record, (uint8_t)lhba, (uint8_t)port, path);
}

static int32_t write_record(int32_t vk, int32_t port, int32_t lhba, int32_t adapter, int version1,
                            uint8_t* request) {
  const int32_t path = NODA_get_port_ioctl_path(adapter, port);
  return version1 ? ioctl_set_dcbx_cfg_params_v1(vk, request, (uint8_t)lhba, (uint8_t)port, path)
                  : ioctl_set_dcbx_cfg_params(vk, request, (uint8_t)lhba, (uint8_t)port, path);
}

int32_t NODA_dcbx_read(NODA_Node* node, int set, int version1, uint8_t* record) {
  NODA_PortRoute r;
  NODA_port_route(node, &r);
  return read_record(r.device_index, r.port, r.domain, r.adapter_number, set, version1, record);
}

int32_t NODA_dcbx_write(NODA_Node* node, int version1, uint8_t* request) {
  NODA_PortRoute r;
  NODA_port_route(node, &r);
  return write_record(r.device_index, r.port, r.domain, r.adapter_number, version1, request);
}

void NODA_dcbx_write_request(const uint8_t* response, uint8_t* request, int version1) {
  memset(request, 0, version1 ? NODA_DCBX_RECORD_V1_SIZE : NODA_DCBX_RECORD_SIZE);
  request[NODA_DCBX_STATE] = response[NODA_DCBX_STATE];
  request[NODA_DCBX_WRITE_COUNT] = response[NODA_DCBX_COUNT];
  static const size_t words[] = {NODA_DCBX_PG_FLAGS, NODA_DCBX_PFC_FLAGS, NODA_DCBX_APP_FLAGS};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) memcpy(request + words[i], response + words[i], 4);
  memcpy(request + NODA_DCBX_BANDWIDTH, response + NODA_DCBX_BANDWIDTH, NODA_DCBX_RECORD_SIZE - NODA_DCBX_BANDWIDTH);
  if (version1) {
    memcpy(request + NODA_DCBX_QCN_FLAGS, response + NODA_DCBX_QCN_FLAGS, 4);
    request[NODA_DCBX_CNPV] = response[NODA_DCBX_CNPV];
  }
}

uint8_t NODA_dcbx_tlv_priorities(const uint8_t* entry) {
  uint8_t map = 0;
  for (int p = 0; p < 8; ++p)
    if (entry[NODA_TLV_PRIORITIES + p] == 1) map |= (uint8_t)(1u << p);
  return map;
}

static uint8_t pfc_map(const uint8_t* record) {
  uint8_t map = 0;
  for (int p = 0; p < 8; ++p)
    if (record[NODA_DCBX_PFC + p] == 1) map |= (uint8_t)(1u << p);
  return map;
}

static uint8_t pg_members(const uint8_t* record, uint8_t pg) {
  uint8_t map = 0;
  for (int p = 0; p < 8; ++p)
    if (record[NODA_DCBX_PRIORITY_PG + 4 * p] == pg) map |= (uint8_t)(1u << p);
  return map;
}

/* ---- record -> texts ---------------------------------------------------------------------- */

static int yes_no(NODA_Node* group, const char* name, uint32_t word, uint32_t bit) {
  return NODA_set_child_value(group, name, "%s", word & bit ? "Yes" : "No");
}

/* Enabled, Advertise, Willing of an administrator or peer setting. */
static int flags(NODA_Node* group, uint32_t word) {
  yes_no(group, "Enabled", word, NODA_FEATURE_ENABLED);
  yes_no(group, "Advertise", word, NODA_FEATURE_ADVERTISE);
  return yes_no(group, "Willing", word, NODA_FEATURE_WILLING);
}

static int error_synced(NODA_Node* group, uint32_t word) {
  yes_no(group, "Error", word, NODA_FEATURE_ERROR);
  return yes_no(group, "Synced", word, NODA_FEATURE_SYNCED);
}

/* OperationalMode of OperationalPGSettings: "N/A" under any multichannel
 * type and while the firmware marks PG as not applicable. 1 when the read
 * of the group ends here (an ancestor missing, the configured type
 * unreadable), else 0. */
static int operational_pg_mode(NODA_Node* group, int32_t vk, int32_t port, int32_t lhba, uint32_t word) {
  NODA_Node* groups = NODA_ancestor(group, 1);
  NODA_Node* dcbx = NODA_ancestor(group, 2);
  NODA_Node* port_group = NODA_ancestor(group, 3);
  NODA_Node* adapter = NODA_ancestor(group, 4);
  if (!groups || !dcbx || !port_group || !adapter) return 1;
  int flag = 0;
  NODA_get_operating_value(vk, lhba, port, group, &flag);
  char type[NODA_VALUE_SIZE] = "";
  NODA_Node* cm = NODA_find_child(adapter, "ChannelManagement", NODA_KIND_GROUP);
  if (cm && NODA_get_child_property(cm, "ConfiguredManagementType", type) != 0) return 1;
  if (!same(type, "N/A") || (word & NODA_FEATURE_NOT_APPLICABLE))
    NODA_set_child_value(group, "OperationalMode", "N/A");
  else if (flag == 0)
    NODA_set_child_value(group, "OperationalMode", "%s", word & NODA_FEATURE_ENABLED ? "True" : "False");
  return 0;
}

int NODA_get_feature_vars(int32_t vk, int32_t port, int32_t lhba, NODA_Node* group, int32_t adapter) {
  uint8_t record[NODA_DCBX_RECORD_SIZE];
  const int32_t status = read_record(vk, port, lhba, adapter, NODA_dcbx_parameter_set(group), 0, record);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Get DCBX CFG params failed.\n", __func__);
    NODA_record_status(101);
    return status;
  }
  const char* name = group->name;
  const uint32_t pg = NODA_record_u32(record, NODA_DCBX_PG_FLAGS);
  const uint32_t pfc = NODA_record_u32(record, NODA_DCBX_PFC_FLAGS);
  const uint32_t app = NODA_record_u32(record, NODA_DCBX_APP_FLAGS);
  if (same(name, "DCBXPortVars"))
    return NODA_set_child_value(group, "DCBXState", "%s", record[NODA_DCBX_STATE] == 1 ? "Enabled" : "Disabled");
  if (same(name, "AdministratorPFCSetting") || same(name, "PeerPFCSetting")) {
    flags(group, pfc);
    if (same(name, "PeerPFCSetting")) yes_no(group, "Error", pfc, NODA_FEATURE_ERROR);
    return NODA_set_child_value(group, "PriorityBitMap", "0x%02x", pfc_map(record));
  }
  if (same(name, "OperationalPFCSettings")) {
    NODA_set_child_value(group, "OperationalMode", "%s", pfc & NODA_FEATURE_ENABLED ? "True" : "False");
    error_synced(group, pfc);
    if (pfc & NODA_FEATURE_ENABLED) return NODA_set_child_value(group, "PriorityBitMap", "0x%02x", pfc_map(record));
    return NODA_set_child_value(group, "PriorityBitMap", "N/A");
  }
  if (same(name, "AdministratorPGSetting") || same(name, "PeerPGSetting") || same(name, "OperationalPGSettings")) {
    int last;
    if (same(name, "OperationalPGSettings")) {
      if (operational_pg_mode(group, vk, port, lhba, pg) != 0) return 1;
      last = error_synced(group, pg);
    } else {
      last = flags(group, pg);
      if (same(name, "PeerPGSetting")) last = yes_no(group, "Error", pg, NODA_FEATURE_ERROR);
    }
    const int counted = NODA_set_child_value(group, "NumPGSupported", "%d", record[NODA_DCBX_NUM_PG]);
    if (counted != 0 || last != 0) return 1;
    return NODA_set_child_value(group, "PG15PriorityMemberShip", "0x%02x", pg_members(record, NODA_DCBX_PG15));
  }
  if (same(name, "PG")) {
    const int32_t n = NODA_instance_number(group);
    if (n < 0 || n > 7) return 1;
    NODA_set_child_value(group, "PriorityMembership", "0x%02x", pg_members(record, (uint8_t)n));
    return NODA_set_child_value(group, "Bandwidth", "%d", record[NODA_DCBX_BANDWIDTH + n]);
  }
  if (same(name, "AdministratorTLVSetting") || same(name, "PeerTLVSetting")) {
    const int last = flags(group, app);
    return same(name, "PeerTLVSetting") ? yes_no(group, "Error", app, NODA_FEATURE_ERROR) : last;
  }
  if (same(name, "OperationalTLVSettings")) {
    NODA_set_child_value(group, "OperationalMode", "%s", app & NODA_FEATURE_ENABLED ? "True" : "False");
    return error_synced(group, app);
  }
  if (same(name, "ApplicationTLV")) {
    const int32_t n = NODA_instance_number(group);
    if (n < 0 || n >= NODA_DCBX_TLV_ENTRIES) return 1;
    const uint8_t* entry = record + NODA_DCBX_TLV_TABLE + n * NODA_DCBX_TLV_ENTRY;
    NODA_set_child_value(group, "ProtocolSelector", "%d", entry[NODA_TLV_SELECTOR]);
    NODA_set_child_value(group, "ProtocolID", "0x%02x", NODA_record_u16(entry, NODA_TLV_PROTOCOL));
    NODA_set_child_value(group, "OUI", "0x%02x", NODA_record_u32(entry, NODA_TLV_OUI));
    return NODA_set_child_value(group, "PriorityBitMap", "0x%02x", NODA_dcbx_tlv_priorities(entry));
  }
  return 0;
}

/* ---- one administrator property -> record ---------------------------------------------------- */

static void set_bit(uint8_t* request, size_t at, uint32_t bit, int on) {
  uint32_t word = NODA_record_u32(request, at);
  word = on ? word | bit : word & ~bit;
  NODA_put_le32(request + at, word);
}

/* The flag a Willing, Advertise or Enabled property stands for; 0 for
 * another property. */
static uint32_t flag_bit(const char* name) {
  return same(name, "Willing") ? NODA_FEATURE_WILLING
         : same(name, "Advertise") ? NODA_FEATURE_ADVERTISE
         : same(name, "Enabled") ? NODA_FEATURE_ENABLED : 0;
}

/* The administrator set read and turned into a write request; the read's
 * status (logged with 'message' under 'caller', last status 101). */
static int32_t read_for_write(int32_t vk, int32_t port, int32_t lhba, int32_t adapter, int version1,
                              uint8_t* request, const char* message, const char* caller) {
  uint8_t response[NODA_DCBX_RECORD_V1_SIZE];
  const int32_t status = read_record(vk, port, lhba, adapter, NODA_DCBX_ADMINISTRATOR, version1, response);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, message, caller);
    NODA_record_status(101);
    return status;
  }
  NODA_dcbx_write_request(response, request, version1);
  return 0;
}

static int parse_map(const char* value, uint32_t* map) {
  if (NODA_parse_c_number(value, map) == 0) return 0;
  NODA_set_last_status(6, "Invalid Value.");
  return 1;
}

int NODA_set_feature_vars(int32_t vk, int32_t port, int32_t lhba, NODA_Node* property, const char* value,
                          int32_t adapter) {
  uint8_t request[NODA_DCBX_RECORD_SIZE];
  int32_t status = read_for_write(vk, port, lhba, adapter, 0, request, "%s:Get DCBX CFG params failed.\n", __func__);
  if (status != 0) return status;
  const char* name = property->name;
  NODA_Node* group = property->parent;
  const char* setting = group ? group->name : "";
  size_t word = 0;
  if (same(setting, "AdministratorPFCSetting")) word = NODA_DCBX_PFC_FLAGS;
  if (same(setting, "AdministratorPGSetting")) word = NODA_DCBX_PG_FLAGS;
  if (same(setting, "AdministratorTLVSetting")) word = NODA_DCBX_APP_FLAGS;
  uint32_t map = 0;
  if (same(name, "DCBXState")) {
    request[NODA_DCBX_STATE] = same(value, "Enabled") ? (uint8_t)(request[NODA_DCBX_STATE] | 1u) : 0;
  } else if (word && flag_bit(name)) {
    set_bit(request, word, flag_bit(name), same(value, "Yes"));
  } else if (same(name, "PriorityBitMap") && same(setting, "AdministratorPFCSetting")) {
    if (parse_map(value, &map)) return 1;
    for (int p = 0; p < 8; ++p) request[NODA_DCBX_PFC + p] = (uint8_t)(map >> p & 1u);
  } else if (same(name, "PriorityBitMap") && same(setting, "ApplicationTLV")) {
    const int32_t n = NODA_instance_number(group);
    if (n < 0 || n >= NODA_DCBX_TLV_ENTRIES) return 1;
    if (parse_map(value, &map)) return 1;
    uint8_t* entry = request + NODA_DCBX_TLV_TABLE + n * NODA_DCBX_TLV_ENTRY;
    for (int p = 0; p < 8; ++p) entry[NODA_TLV_PRIORITIES + p] = (uint8_t)(map >> p & 1u);
  } else if (same(name, "PG15PriorityMemberShip") && same(setting, "AdministratorPGSetting")) {
    if (parse_map(value, &map)) return 1;
    for (int p = 0; p < 8; ++p)
      if (map >> p & 1u) request[NODA_DCBX_PRIORITY_PG + 4 * p] = NODA_DCBX_PG15;
  }
  status = write_record(vk, port, lhba, adapter, 0, request);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Set DCBX CFG params failed.\n", __func__);
    NODA_record_status(102);
    return status;
  }
  return 0;
}

int NODA_feature_vars_of(NODA_Node* group) {
  NODA_PortRoute r;
  NODA_port_route(group, &r);
  return NODA_get_feature_vars(r.device_index, r.port, r.domain, group, r.adapter_number);
}

int NODA_set_feature_vars_of(NODA_Node* property, const char* value) {
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  return NODA_set_feature_vars(r.device_index, r.port, r.domain, property, value, r.adapter_number);
}

/* ---- operating descriptors ------------------------------------------------------------------- */

#define OPERATING_SIZE 2080
#define OPERATING_FIRST 16

int NODA_get_operating_value(int32_t vk, int32_t lhba, int32_t port, NODA_Node* node, int* flag) {
  uint8_t* buffer = NODA_malloc(OPERATING_SIZE);
  if (!buffer) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Insufficent Memory.\n", __func__);
    return 1;
  }
  memset(buffer, 0, OPERATING_SIZE);
  buffer[0] = 1;
  NODA_put_le32(buffer + 4, (uint32_t)port & 0x3Fu);
  const int32_t status = ioctl_get_operating_params(vk, buffer, OPERATING_SIZE, (uint8_t)lhba, (uint8_t)port, NODA_PATH_NIC);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Get Operating Params IOCTL failed with status = %d\n", __func__,
             status);
    NODA_free(buffer);
    return 1;
  }
  /* The count is the firmware's claim: the walk also ends at a zero length
   * and at a descriptor that would reach past the buffer. */
  uint32_t at = OPERATING_FIRST;
  for (uint32_t left = NODA_record_u16(buffer, 0); left > 0 && at + 8 <= OPERATING_SIZE; --left) {
    const uint16_t length = NODA_record_u16(buffer, at + 2);
    if (length == 0 || at + length > OPERATING_SIZE) break;
    const uint32_t mode = NODA_record_u32(buffer, at + 4) >> 8 & 7u;
    if (mode == 0 || mode == 2) {
      NODA_set_child_value(node, "OperationalMode", "N/A");
      *flag = 1;
    }
    at += length;
  }
  NODA_free(buffer);
  return 0;
}

/* ---- the feature accessors ----------------------------------------------------------------------- */

static int feature_accessor(NODA_Node* property, char* value, int mode, const char* caller) {
  if (mode != NODA_ACCESS_SET) {
    if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
    const int status = NODA_feature_vars_of(property->parent);
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:NODA_get_feature_vars failed with status %d.\n", caller, status);
      return status;
    }
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  const int status = NODA_set_feature_vars_of(property, value);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:NODA_set_feature_vars failed with status %d.\n", caller, status);
    return status;
  }
  NODA_set_own_value(property, "%s", value);
  return 0;
}

int handle_pfc_feature_vars(NODA_Node* property, char* value, int mode) {
  return feature_accessor(property, value, mode, __func__);
}
int handle_pg_feature_vars(NODA_Node* property, char* value, int mode) {
  return feature_accessor(property, value, mode, __func__);
}
int handle_app_feature_vars(NODA_Node* property, char* value, int mode) {
  return feature_accessor(property, value, mode, __func__);
}

int handle_pg15_membership(NODA_Node* property, char* value, int mode) {
  if (mode != NODA_ACCESS_SET) {
    NODA_PortRoute r;
    NODA_port_route(property, &r);
    if (r.generation != VK_TYPE_KESTRUNE) {
      if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
      return NODA_show_value(property, value, "N/A");
    }
  }
  return feature_accessor(property, value, mode, __func__);
}

int handle_bwg_props(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  const int status = NODA_feature_vars_of(property->parent);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:NODA_get_feature_vars failed with status %d.\n", __func__, status);
    return status;
  }
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* ---- DCBX state and mode -------------------------------------------------------------------------- */

#define FW_CONFIG_SIZE 156
#define FW_FUNCTION_CAPABILITIES 120
#define FW_CAPABILITY_NO_DCBX 0x40u

int handle_DCBXState(NODA_Node* property, char* value, int mode) {
  if (mode == NODA_ACCESS_SET) return feature_accessor(property, value, mode, __func__);
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  if (r.generation != VK_TYPE_KORSIT) {
    uint8_t config[FW_CONFIG_SIZE] = {0};
    ioctl_get_fw_config(r.device_index, config, r.domain, r.port, r.path);
    if (NODA_record_u32(config, FW_FUNCTION_CAPABILITIES) & FW_CAPABILITY_NO_DCBX)
      return NODA_show_value(property, value, "N/A");
  }
  return feature_accessor(property, value, mode, __func__);
}

/* The mode texts by the firmware's codes; a write sends the same codes
 * (the automatic modes included). */
static const char* const k_dcbx_modes[] = {"CEE", "CIN", "Auto-CEE", "Auto-IEEE"};

int handle_DCBXMode(NODA_Node* property, char* value, int mode) {
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  if (mode != NODA_ACCESS_SET) {
    if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
    uint8_t word[4] = {0};
    const int32_t status = ioctl_get_dcbx_mode(r.device_index, word, r.domain, r.port, r.path);
    if (status != 0) {
      NODA_record_status(103);
      return status;
    }
    if (word[0] < 4) NODA_set_own_value(property, "%s", k_dcbx_modes[word[0]]);
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  char current[NODA_VALUE_SIZE] = "";
  if (handle_DCBXMode(property, current, NODA_ACCESS_GET) != 0) return 1;
  if (same(current, value)) return 0;
  uint8_t word[4] = {0};
  for (uint8_t code = 0; code < 4; ++code)
    if (same(value, k_dcbx_modes[code])) word[1] = code;
  const int32_t status = ioctl_set_dcbx_mode(r.device_index, word, r.domain, r.port, r.path);
  if (status != 0) {
    NODA_record_status(104);
    return status;
  }
  NODA_set_own_value(property, "%s", value);
  NODA_record_status(152);
  return 0;
}

/* ---- counters ------------------------------------------------------------------------------------- */

#define MIB_SIZE 108
#define MIB_COMPACT_SIZE 60

typedef struct MibField {
  const char* group;
  const char* name;
  uint8_t full, compact; /* offsets in the two forms */
  uint8_t byte;          /* a u8 field, else u32 */
} MibField;
static const MibField k_mib_fields[] = {
    {"DCBXPortVars", "OperatingVersion", 2, 2, 1},       {"DCBXPortVars", "MaxVersion", 3, 3, 1},
    {"DCBXPortVars", "SequenceNumber", 4, 4, 0},         {"DCBXPortVars", "AckNumber", 8, 8, 0},
    {"DCBXPortVars", "PeerSequenceNumber", 12, 12, 0},   {"DCBXPortVars", "PeerAckNumber", 16, 16, 0},
    {"DCBXPortVars", "AppFeatureSequenceNumber", 36, 20, 0}, {"DCBXPortVars", "PGFeatureSequenceNumber", 40, 24, 0},
    {"DCBXPortVars", "PFCFeatureSequenceNumber", 44, 28, 0}, {"DCBXStatistics", "TxPacketCount", 64, 32, 0},
    {"DCBXStatistics", "RxPacketCount", 68, 36, 0},      {"DCBXStatistics", "NumPacketsDropped", 76, 44, 0},
};

int get_port_vars(int32_t vk, int32_t port, int32_t lhba, NODA_Node* port_group) {
  NODA_Node* dcbx = port_group && port_group->parent ? NODA_find_child(port_group, "DCBX", NODA_KIND_GROUP) : NULL;
  NODA_Node* groups[2] = {dcbx ? NODA_find_child(dcbx, "DCBXPortVars", NODA_KIND_GROUP) : NULL,
                          dcbx ? NODA_find_child(dcbx, "DCBXStatistics", NODA_KIND_GROUP) : NULL};
  if (!groups[0] || !groups[1]) return 1;
  const int32_t generation = NODA_get_controller_type(port_group->parent);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  const int compact = generation == VK_TYPE_KORSIT;
  uint8_t record[MIB_SIZE] = {0};
  const int32_t path = NODA_get_port_ioctl_path(NODA_get_adapter_number(port_group), port);
  const int32_t status = compact ? ioctl_get_dcbx_mib_params_type4(vk, record, (uint8_t)lhba, (uint8_t)port, path)
                                 : ioctl_get_dcbx_mib_params(vk, record, (uint8_t)lhba, (uint8_t)port, path);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "ioctl_get_dcbx_mib_params failed.\n");
    NODA_record_status(108);
    return status;
  }
  int failed = 0;
  for (size_t i = 0; i < sizeof k_mib_fields / sizeof k_mib_fields[0]; ++i) {
    const MibField* f = &k_mib_fields[i];
    const uint8_t at = compact ? f->compact : f->full;
    const int32_t v = f->byte ? record[at] : (int32_t)NODA_record_u32(record, at);
    failed |= NODA_set_child_value(groups[same(f->group, "DCBXStatistics")], f->name, "%d", v) != 0;
  }
  return failed;
}

static int counters_accessor(NODA_Node* property, char* value, const char* caller) {
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  const int status = get_port_vars(r.device_index, r.port, r.domain, r.port_group);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "In %s, get_port_vars failed.\n", caller);
    return status;
  }
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_dcbx_port_vars(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return counters_accessor(property, value, __func__);
}
int handle_dcbx_stats_props(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return counters_accessor(property, value, __func__);
}

/* ---- QCN --------------------------------------------------------------------------------------------- */

int NODA_get_QCN_props(int32_t vk, int32_t port, int32_t lhba, NODA_Node* group, int32_t adapter) {
  uint8_t record[NODA_DCBX_RECORD_V1_SIZE];
  const int32_t status = read_record(vk, port, lhba, adapter, NODA_dcbx_parameter_set(group), 1, record);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Get DCBX CFG command failed with status 0x%x.\n", __func__, status);
    NODA_record_status(101);
    return status;
  }
  const uint32_t qcn = NODA_record_u32(record, NODA_DCBX_QCN_FLAGS);
  const uint8_t cnpv = record[NODA_DCBX_CNPV], ready = record[NODA_DCBX_READY];
  const char* name = group->name;
  if (same(name, "AdministratorQCNSetting")) {
    flags(group, qcn);
    return NODA_set_child_value(group, "CNPVBitMap", "0x%x", cnpv);
  }
  if (same(name, "PeerQCNSetting")) {
    flags(group, qcn);
    yes_no(group, "Error", qcn, NODA_FEATURE_ERROR);
  } else {
    const char* shown = qcn & NODA_FEATURE_NOT_APPLICABLE ? "N/A" : qcn & NODA_FEATURE_ENABLED ? "True" : "False";
    NODA_set_child_value(group, "OperationalMode", "%s", shown);
    error_synced(group, qcn);
  }
  NODA_set_child_value(group, "CNPVBitMap", "0x%x", cnpv);
  return NODA_set_child_value(group, "ReadyBitMap", "0x%x", ready);
}

int NODA_set_QCN_props(int32_t vk, int32_t port, int32_t lhba, NODA_Node* property, const char* value,
                       int32_t adapter) {
  uint8_t request[NODA_DCBX_RECORD_V1_SIZE];
  int32_t status = read_for_write(vk, port, lhba, adapter, 1, request, "%s:Failed to get DCBX CFG params.\n", __func__);
  if (status != 0) return status;
  const uint32_t bit = flag_bit(property->name);
  if (bit) set_bit(request, NODA_DCBX_QCN_FLAGS, bit, same(value, "Yes"));
  status = write_record(vk, port, lhba, adapter, 1, request);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to Set DCBX CFG params.\n", __func__);
    NODA_record_status(102);
    return status;
  }
  return 0;
}

int handle_update_qcn_props(NODA_Node* property, char* value, int mode) {
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  if (r.generation == NODA_VK_TYPE_FAILED) return 1;
  if (r.generation == VK_TYPE_VK2 || r.generation == VK_TYPE_VK3 || r.generation == VK_TYPE_KORSIT) {
    NODA_record_status(326);
    return 1;
  }
  NODA_Node* group = property->parent;
  if (mode != NODA_ACCESS_SET) {
    if (NODA_in_virtual_function()) snprintf(value, NODA_VALUE_SIZE, "N/A");
    const int status = NODA_get_QCN_props(r.device_index, r.port, r.domain, group, r.adapter_number);
    if (status == QCN_NOT_AVAILABLE && same(group->name, "OperationalQCNSettings")) {
      const int written = NODA_set_child_value(group, "OperationalMode", "N/A");
      NODA_default_accessor(property, value, NODA_ACCESS_GET);
      return written;
    }
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:NODA_get_QCN_props failed with status %d.\n", __func__, status);
      return status;
    }
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  const int status = NODA_set_QCN_props(r.device_index, r.port, r.domain, property, value, r.adapter_number);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:NODA_set_QCN_props failed with status %d.\n", __func__, status);
    return status;
  }
  NODA_set_own_value(property, "%s", value);
  return 0;
}
