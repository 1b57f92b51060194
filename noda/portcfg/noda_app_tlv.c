#include "portcfg/noda_app_tlv.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "portcfg/noda_dcbx.h"
#include "portcfg/noda_port_route.h"
#include "portcfg/noda_profile_desc.h"
#include "schema/noda_schema.h"

#define FIRMWARE_UNKNOWN_COMMAND 213
#define BANDWIDTH_UNLIMITED 255
#define DEFAULT_OUI "6945" /* 0x1B21 */

static uint8_t* entry_of(uint8_t* record, int e) { return record + NODA_DCBX_TLV_TABLE + e * NODA_DCBX_TLV_ENTRY; }

static int fill_tlv(NODA_Node* tlv, uint32_t selector, uint32_t protocol, uint32_t oui, uint32_t map) {
  int failed = NODA_set_child_value(tlv, "ProtocolSelector", "%u", selector) != 0;
  failed |= NODA_set_child_value(tlv, "ProtocolID", "0x%02x", protocol) != 0;
  failed |= NODA_set_child_value(tlv, "OUI", "0x%02x", oui) != 0;
  failed |= NODA_set_child_value(tlv, "PriorityBitMap", "0x%02x", map) != 0;
  return failed;
}

int NODA_create_tlv_instances(NODA_Node* setting, NODA_TlvBuilder builder, const uint8_t* record, NODA_Node* add) {
  /* A new instance takes the lowest free number: entries not in use get a
   * stand-in while the later ones are created, so that every instance
   * carries the number of its entry. */
  NODA_Node* stand_ins[NODA_DCBX_TLV_ENTRIES] = {0};
  int last = -1, failed = 0;
  for (int e = 0; e < NODA_DCBX_TLV_ENTRIES; ++e)
    if (entry_of((uint8_t*)record, e)[NODA_TLV_VALID] == 1) last = e;
  for (int e = 0; e <= last; ++e) {
    const uint8_t* entry = entry_of((uint8_t*)record, e);
    if (entry[NODA_TLV_VALID] != 1) {
      stand_ins[e] = builder(setting, NULL, NULL, NULL);
      continue;
    }
    const uint32_t protocol = NODA_record_u16(entry, NODA_TLV_PROTOCOL), oui = NODA_record_u32(entry, NODA_TLV_OUI);
    const uint8_t map = NODA_dcbx_tlv_priorities(entry);
    NODA_Node* tlv;
    if (add) {
      char params[NODA_PARAM_COUNT][NODA_VALUE_SIZE];
      memset(params, 0, sizeof params);
      snprintf(params[0], NODA_VALUE_SIZE, "%d", entry[NODA_TLV_SELECTOR]);
      snprintf(params[1], NODA_VALUE_SIZE, "%u", protocol);
      snprintf(params[2], NODA_VALUE_SIZE, "%d", map);
      snprintf(params[3], NODA_VALUE_SIZE, "%d", (int)oui);
      tlv = builder(setting, setting, add, &params[0][0]);
    } else {
      tlv = builder(setting, NULL, NULL, NULL);
    }
    if (!tlv) {
      failed = 1;
      continue;
    }
    fill_tlv(tlv, entry[NODA_TLV_SELECTOR], protocol, oui, map);
  }
  for (int e = 0; e < NODA_DCBX_TLV_ENTRIES; ++e)
    if (stand_ins[e]) NODA_delete_node(stand_ins[e]);
  return failed;
}

/* ---- refresh ---------------------------------------------------------------------------------- */

static int refresh_setting(NODA_Node* group, int set, NODA_TlvBuilder builder, int failure, const char* caller) {
  uint8_t record[NODA_DCBX_RECORD_SIZE];
  const int32_t status = NODA_dcbx_read(group, set, 0, record);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get DCBX CFG params.\n", caller);
    NODA_record_status(101);
    return failure ? 1 : status;
  }
  NODA_delete_group_instances(group, "ApplicationTLV");
  return NODA_create_tlv_instances(group, builder, record, NULL);
}

int group_AdministratorTLVSetting(NODA_Node* group) {
  return refresh_setting(group, NODA_DCBX_ADMINISTRATOR, create_AdministratorTLVSetting_ApplicationTLV, 1, __func__);
}
int group_PeerTLVSetting(NODA_Node* group) {
  if (NODA_in_virtual_function()) return 0;
  return refresh_setting(group, NODA_DCBX_PEER, create_PeerTLVSetting_ApplicationTLV, 1, __func__);
}
int group_OperationalTLVSettings(NODA_Node* group) {
  if (NODA_in_virtual_function()) return 0;
  return refresh_setting(group, NODA_DCBX_OPERATIONAL, create_OperationalTLVSettings_ApplicationTLV, 0, __func__);
}

int handle_apptlv_feature_vars(NODA_Node* property, char* value, int mode) {
  if (mode != NODA_ACCESS_SET) {
    if (NODA_in_virtual_function()) snprintf(value, NODA_VALUE_SIZE, "N/A");
    const int status = NODA_feature_vars_of(property->parent);
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get feature vars with status %d.\n", __func__, status);
      return status;
    }
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  const int status = NODA_set_feature_vars_of(property, value);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to set feature vars with status %d.\n", __func__, status);
    return status;
  }
  NODA_set_own_value(property, "%s", value);
  return 0;
}

/* ---- ConfigurePGSettings ------------------------------------------------------------------------ */

#define PG_COUNT 8

int do_ConfigurePGSettings(NODA_Node* pg, NODA_Node* action, char* params) {
  (void)action;
  uint32_t membership = 0;
  if (NODA_parse_c_number(params, &membership) != 0) {
    NODA_set_last_status(6, "Invalid Value.");
    return 1;
  }
  const uint32_t bandwidth = (uint32_t)strtoul(params + NODA_VALUE_SIZE, NULL, 10);
  uint8_t response[NODA_DCBX_RECORD_SIZE], request[NODA_DCBX_RECORD_SIZE];
  int32_t status = NODA_dcbx_read(pg, NODA_DCBX_ADMINISTRATOR, 0, response);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Get DCBX CFG params failed.\n", __func__);
    NODA_record_status(101);
    return status;
  }
  NODA_dcbx_write_request(response, request, 0);

  /* The new memberships are worked out on copies: the stored values change
   * only once the adapter took them. */
  NODA_Node* pgs[PG_COUNT] = {0};
  uint32_t members[PG_COUNT] = {0};
  int count = 0;
  uint32_t total = 0;
  const int32_t target = NODA_instance_number(pg);
  for (NODA_Node* m = NODA_find_first_instance(pg->parent, "PG"); m && count < PG_COUNT; m = NODA_next_instance(m)) {
    if (!NODA_find_child(m, "PriorityMembership", NODA_KIND_PROPERTY)) return 1;
    pgs[count] = m;
    if (NODA_instance_number(m) == target) {
      members[count] = membership; /* stored whole; only its priority bits are sent */
      total += bandwidth;
    } else {
      char text[NODA_VALUE_SIZE] = "";
      NODA_read_prop(m, "PriorityMembership", text);
      members[count] = (uint32_t)strtoul(text, NULL, 16) & ~membership & 0xFFu;
      NODA_read_prop(m, "Bandwidth", text);
      const uint32_t share = (uint32_t)strtoul(text, NULL, 10);
      if (share != BANDWIDTH_UNLIMITED) total += share;
    }
    ++count;
  }
  for (int p = 0; p < 8; ++p) request[NODA_DCBX_PRIORITY_PG + 4 * p] = NODA_DCBX_PG15;
  for (int i = 0; i < count; ++i)
    for (int p = 0; p < 8; ++p)
      if (members[i] >> p & 1u) request[NODA_DCBX_PRIORITY_PG + 4 * p] = (uint8_t)NODA_instance_number(pgs[i]);
  if (bandwidth != BANDWIDTH_UNLIMITED && total > 100) {
    NODA_record_status(51);
    return 1;
  }
  if (target >= 0 && target < PG_COUNT) request[NODA_DCBX_BANDWIDTH + target] = (uint8_t)bandwidth;
  status = NODA_dcbx_write(pg, 0, request);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "In %s, ioctl_set_dcbx_cfg_params failed.\n", __func__);
    NODA_record_status(102);
    return status;
  }
  for (int i = 0; i < count; ++i) NODA_set_child_value(pgs[i], "PriorityMembership", "0x%02x", members[i]);
  return 0;
}

/* ---- AddApplicationTLV and DeleteApplicationTLV --------------------------------------------------- */

static int count_instances(NODA_Node* setting) {
  int n = 0;
  for (NODA_Node* t = NODA_find_first_instance(setting, "ApplicationTLV"); t; t = NODA_next_instance(t)) ++n;
  return n;
}

/* The first free entry; -1 (status 158) when the table is full. */
static int free_entry(NODA_Node* setting, uint8_t* request) {
  if (count_instances(setting) < NODA_DCBX_TLV_ENTRIES)
    for (int e = 0; e < NODA_DCBX_TLV_ENTRIES; ++e)
      if (entry_of(request, e)[NODA_TLV_VALID] == 0) return e;
  NODA_record_status(158);
  return -1;
}

static void fill_entry(uint8_t* entry, const char* params, uint32_t map, uint32_t oui) {
  uint32_t protocol = 0;
  NODA_parse_c_number(params + NODA_VALUE_SIZE, &protocol);
  NODA_put_le16(entry + NODA_TLV_PROTOCOL, (uint16_t)protocol);
  entry[NODA_TLV_SELECTOR] = (uint8_t)strtoul(params, NULL, 10);
  entry[NODA_TLV_VALID] = 1;
  NODA_put_le32(entry + NODA_TLV_OUI, oui);
  for (int p = 0; p < 8; ++p) entry[NODA_TLV_PRIORITIES + p] = (uint8_t)(map >> p & 1u);
}

/* The instance of a new entry with its properties; 'shown_map' as the
 * record version shows it. */
static int create_added(NODA_Node* setting, NODA_Node* action, char* params, uint32_t oui, uint32_t shown_map) {
  NODA_Node* tlv = create_AdministratorTLVSetting_ApplicationTLV(setting, setting, action, params);
  if (!tlv) return 1;
  uint32_t protocol = 0;
  NODA_parse_c_number(params + NODA_VALUE_SIZE, &protocol);
  return fill_tlv(tlv, (uint32_t)strtoul(params, NULL, 10), protocol, oui, shown_map);
}

int NODA_get_dcbx_cfg_v0(NODA_Node* setting, NODA_Node* action, char* params, NODA_Node* instance, uint32_t map,
                         uint32_t oui, int32_t path, int add) {
  (void)path;
  uint8_t response[NODA_DCBX_RECORD_SIZE], request[NODA_DCBX_RECORD_SIZE];
  int32_t status = NODA_dcbx_read(setting, NODA_DCBX_ADMINISTRATOR, 0, response);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Get DCBX CFG params failed.\n", __func__);
    return status;
  }
  NODA_dcbx_write_request(response, request, 0);
  if (add) {
    request[NODA_DCBX_WRITE_COUNT] = (uint8_t)(response[NODA_DCBX_COUNT] + 1);
    const int e = free_entry(setting, request);
    if (e < 0) return 1;
    fill_entry(entry_of(request, e), params, map, oui);
  } else {
    request[NODA_DCBX_WRITE_COUNT] = (uint8_t)(response[NODA_DCBX_COUNT] - 1);
    const int32_t n = NODA_instance_number(instance);
    if (n >= 0 && n < NODA_DCBX_TLV_ENTRIES) entry_of(request, n)[NODA_TLV_VALID] = 0;
  }
  status = NODA_dcbx_write(setting, 0, request);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Set DCBX CFG params failed.\n", __func__);
    NODA_record_status(102);
    return status;
  }
  if (!add) return NODA_delete_node(instance);
  /* The version-0 record shows the bit map as given. */
  const int result = create_added(setting, action, params, oui, map);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:set_prop_val status = %d\n", __func__, result);
  return result;
}

int do_AddApplicationTLV(NODA_Node* setting, NODA_Node* action, char* params) {
  char* oui_text = params + 3 * NODA_VALUE_SIZE;
  uint32_t map = 0, oui = 0;
  if (NODA_parse_c_number(params + 2 * NODA_VALUE_SIZE, &map) != 0) {
    NODA_set_last_status(6, "PriorityBitMap: Invalid Value.");
    return 1;
  }
  if (!oui_text[0]) snprintf(oui_text, NODA_VALUE_SIZE, DEFAULT_OUI);
  if (NODA_parse_c_number(oui_text, &oui) != 0) {
    NODA_set_last_status(6, "OUI: Invalid Value.");
    return 1;
  }
  uint8_t response[NODA_DCBX_RECORD_V1_SIZE], request[NODA_DCBX_RECORD_V1_SIZE];
  int32_t status = NODA_dcbx_read(setting, NODA_DCBX_ADMINISTRATOR, 1, response);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Get DCBX CFG params V1 ioctl Failed.\n", __func__);
    if (status == FIRMWARE_UNKNOWN_COMMAND &&
        NODA_get_dcbx_cfg_v0(setting, action, params, NULL, map, oui, 0, 1) == 0)
      return 0;
    NODA_record_status(101);
    return 1;
  }
  NODA_dcbx_write_request(response, request, 1);
  request[NODA_DCBX_WRITE_COUNT] = (uint8_t)(response[NODA_DCBX_COUNT] + 1);
  const int e = free_entry(setting, request);
  if (e < 0) return 1;
  fill_entry(entry_of(request, e), params, map, oui);
  /* The QCN priorities follow the TLV added last. */
  request[NODA_DCBX_CNPV] = (uint8_t)map;
  status = NODA_dcbx_write(setting, 1, request);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Set DCBX CFG params failed.\n", __func__);
    NODA_record_status(102);
    return status;
  }
  return create_added(setting, action, params, oui, map & 0xFFu);
}

int do_DeleteApplicationTLV(NODA_Node* setting, NODA_Node* action, char* params) {
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: params[0] = %s\n", __func__, params);
  NODA_Node* instance = NODA_find_group_instance(setting, "ApplicationTLV", params);
  if (!instance) {
    NODA_record_status(20);
    return 1;
  }
  uint8_t response[NODA_DCBX_RECORD_V1_SIZE], request[NODA_DCBX_RECORD_V1_SIZE];
  int32_t status = NODA_dcbx_read(setting, NODA_DCBX_ADMINISTRATOR, 1, response);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Get DCBX CFG params V1 ioctl failed.\n", __func__);
    if (status == FIRMWARE_UNKNOWN_COMMAND) {
      status = NODA_get_dcbx_cfg_v0(setting, action, params, instance, 0, 0, 0, 0);
      if (status == 0) return 0;
    }
    NODA_record_status(101);
    return status;
  }
  NODA_dcbx_write_request(response, request, 1);
  request[NODA_DCBX_WRITE_COUNT] = (uint8_t)(response[NODA_DCBX_COUNT] - 1);
  const int32_t n = NODA_instance_number(instance);
  if (n >= 0 && n < NODA_DCBX_TLV_ENTRIES) entry_of(request, n)[NODA_TLV_VALID] = 0;
  status = NODA_dcbx_write(setting, 1, request);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Set DCBX CFG params failed.\n", __func__);
    NODA_record_status(102);
    return status;
  }
  return NODA_delete_node(instance);
}
