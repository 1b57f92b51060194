#include "iscsi/noda_isns.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "engine/noda_value.h"
#include "iscsi/noda_initiator_name.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_net_checks.h"
#include "iscsi/noda_targets.h"
#include "maint/noda_controller_type.h"
#include "schema/noda_schema.h"

#define UNREACHABLE 32
#define IPV6_TEXT_MAX 39

static char* param(char* params, int i) { return params + (size_t)i * NODA_VALUE_SIZE; }
static uint8_t* slot_of(uint8_t* record, uint32_t i) { return record + NODA_DR_SERVERS + i * NODA_DR_SLOT_SIZE; }

int NODA_read_discovery_record(int32_t device_index, uint8_t logical_hba, uint8_t port, uint8_t* record) {
  memset(record, 0, NODA_DISCOVERY_RECORD_SIZE);
  const int status = ioctl_get_discovery_params(device_index, record, logical_hba, port, NODA_PATH_ISCSI);
  if (status != 0) NODA_record_status(80);
  return status;
}

/* Writes the record: 0; 32 reported (the firmware stored it); other
 * failures 81. */
static int write_record(const NODA_Route* r, uint8_t* record) {
  const int status = ioctl_set_discovery_params(r->device_index, record, r->domain, r->port, NODA_PATH_ISCSI);
  if (status == UNREACHABLE) {
    NODA_record_status(32);
    return 0;
  }
  if (status != 0) NODA_record_status(81);
  return status;
}

static void set_flags(uint8_t* record, uint16_t set, uint16_t clear) {
  NODA_put_le16(record, NODA_DR_FLAGS, (uint16_t)((NODA_le16(record, NODA_DR_FLAGS) | set) & ~clear));
}

static void server_texts(const uint8_t* slot, char* address, char* port) {
  ipaddr_to_string(slot + 4, address, slot[3]);
  snprintf(port, 8, "%u", NODA_le16(slot, 24));
}

/* A new iSNSServer instance showing the slot; 0 or the failing status. */
static int add_instance(NODA_Node* isns, NODA_Node* action, char* params, const uint8_t* slot) {
  char address[NODA_ADDRESS_TEXT_SIZE], port[8];
  server_texts(slot, address, port);
  memset(params, 0, NODA_PARAMS_SIZE);
  snprintf(param(params, 0), NODA_VALUE_SIZE, "%s", address);
  snprintf(param(params, 1), NODA_VALUE_SIZE, "%s", port);
  NODA_Node* server = create_iSNSServer(isns, isns, action, params);
  if (!server) return 1;
  int status = NODA_set_child_property(server, "IPAddress", address);
  if (status == 0) status = NODA_set_child_property(server, "PortNumber", port);
  if (status != 0) NODA_delete_group_with_contexts(server);
  return status;
}

int get_all_isns(NODA_Node* function, int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* isns,
                 NODA_Node* action, char* params) {
  if (!function || !isns || !params) return 1;
  uint8_t record[NODA_DISCOVERY_RECORD_SIZE];
  const int read = NODA_read_discovery_record(device_index, logical_hba, port, record);
  if (read != 0) return read;
  if (NODA_le32(record, NODA_DR_SERVER_COUNT) == 0) return NODA_delete_group_instances(isns, "iSNSServer");
  char address[NODA_ADDRESS_TEXT_SIZE], port_text[8];
  server_texts(slot_of(record, 0), address, port_text);
  NODA_Node* first = NODA_find_first_instance(isns, "iSNSServer");
  if (first) {
    char have_address[NODA_VALUE_SIZE], have_port[NODA_VALUE_SIZE];
    if (NODA_get_child_property(first, "IPAddress", have_address) != 0 ||
        NODA_get_child_property(first, "PortNumber", have_port) != 0)
      return 1;
    if (strcmp(have_address, address) == 0 && strcmp(have_port, port_text) == 0) return 0;
  }
  return add_instance(isns, action, params, slot_of(record, 0));
}

int group_iSNS(NODA_Node* isns) {
  NODA_Node* function = isns ? isns->parent : NULL;
  if (!function) return 1;
  char params[NODA_PARAMS_SIZE];
  NODA_Node* action = NODA_find_child(isns, "ConfigureiSNSServer", NODA_KIND_ACTION);
  const int status = get_all_isns(function, NODA_get_vk_port_number(isns), 0, (uint8_t)NODA_get_port_number(function),
                                  isns, action, params);
  return status != 0;
}

/* The entity name: the logical HBA's initiator name. */
static int put_entity_name(uint8_t* record, NODA_Node* isns, int32_t logical_hba) {
  char name[NODA_VALUE_SIZE];
  const int status = NODA_get_lhba_initiator_name(isns, name, logical_hba);
  if (status != 0) return status;
  memset(record + NODA_DR_ENTITY_NAME, 0, 224);
  memcpy(record + NODA_DR_ENTITY_NAME, name, strnlen(name, 223));
  return 0;
}

int do_ConfigureiSNSServer(NODA_Node* isns, NODA_Node* action, char* params) {
  NODA_Node* function = isns ? isns->parent : NULL;
  if (!function || !action || !params || !NODA_find_enclosing_group(function, "Vandrel")) return 1;
  const int32_t generation = NODA_generation_of(isns, __func__, 0);
  if (generation == NODA_VK_TYPE_FAILED || !NODA_find_first_instance(function, "LogicalHBA")) return 1;
  if (generation == VK_TYPE_VK3 && NODA_find_first_instance(isns, "iSNSServer")) {
    NODA_record_status(81);
    return 1;
  }
  uint8_t type = 1, address[16] = {0};
  if (NODA_validate_ipv4_address(param(params, 0), address, NODA_IPV4_INTERFACE)) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:ip_type = 0x%x ipAddress = %d.%d.%d.%d\n", __func__, type,
             address[0], address[1], address[2], address[3]);
  } else {
    char text[NODA_VALUE_SIZE];
    snprintf(text, sizeof text, "%s", param(params, 0));
    if (strlen(text) > IPV6_TEXT_MAX || NODA_expand_ipv6_address(text) != 0) {
      NODA_record_status(17);
      return 1;
    }
    type = 16;
    NODA_ipv6_string_to_bytes(text, address);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:ip_type = 0x%x ipv6address = %s\n", __func__, type, text);
  }
  const uint16_t port = (uint16_t)(param(params, 1)[0] ? strtoul(param(params, 1), NULL, 0) : 3205);
  const NODA_Route r = NODA_route_of(action);
  const NODA_Route to = {NODA_get_vk_port_number(isns), r.domain, r.port};
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "domainid is:%d\n", r.domain);
  uint8_t record[NODA_DISCOVERY_RECORD_SIZE];
  int status = NODA_read_discovery_record(to.device_index, to.domain, to.port, record);
  if (status != 0) return status;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "srv_count  is:%d\n", (int)NODA_le32(record, NODA_DR_SERVER_COUNT));
  if (NODA_le32(record, NODA_DR_SERVER_COUNT) == 0) NODA_put_le32(record, NODA_DR_SERVER_COUNT, 1);
  uint8_t* slot = slot_of(record, 0);
  memset(slot, 0, NODA_DR_SLOT_SIZE);
  slot[3] = type;
  memcpy(slot + 4, address, type == 1 ? 4 : 16);
  NODA_put_le16(slot, 24, port);
  status = put_entity_name(record, isns, r.domain);
  if (status != 0) return status;
  set_flags(record, NODA_DR_BY_HAND, NODA_DR_FROM_DHCP);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "initiator_name is :%s\n",
           (const char*)record + NODA_DR_ENTITY_NAME); /* a field of 224 bytes, ended by put_entity_name */
  status = write_record(&to, record);
  if (status != 0) return status;
  return get_all_isns(function, to.device_index, to.domain, to.port, isns, action, params);
}

/* 1 when the record no longer holds the server of 'slot'. */
static int server_gone(const uint8_t* record, const uint8_t* slot) {
  const uint32_t count = NODA_le32(record, NODA_DR_SERVER_COUNT);
  for (uint32_t i = 0; i < count && i < NODA_DR_SLOTS; ++i)
    if (memcmp(record + NODA_DR_SERVERS + i * NODA_DR_SLOT_SIZE, slot, NODA_DR_SLOT_SIZE) == 0) return 0;
  return 1;
}

int do_DeleteiSNSServer(NODA_Node* isns, NODA_Node* action, char* params) {
  NODA_Node* function = isns ? isns->parent : NULL;
  if (!function || !params) return 1;
  NODA_Node* server = param(params, 0)[0] ? NODA_find_group_instance(isns, "iSNSServer", param(params, 0)) : NULL;
  if (!server) {
    NODA_record_status(20);
    return 1;
  }
  const uint32_t index = (uint32_t)NODA_instance_number(server);
  const NODA_Route r = action ? NODA_route_of(action) : NODA_route_of(isns);
  const NODA_Route to = {NODA_get_vk_port_number(isns), r.domain, r.port};
  uint8_t record[NODA_DISCOVERY_RECORD_SIZE], deleted[NODA_DR_SLOT_SIZE];
  int status = NODA_read_discovery_record(to.device_index, to.domain, to.port, record);
  if (status != 0) return status;
  uint32_t count = NODA_le32(record, NODA_DR_SERVER_COUNT);
  if (count > NODA_DR_SLOTS) count = NODA_DR_SLOTS;
  memcpy(deleted, slot_of(record, index), NODA_DR_SLOT_SIZE);
  /* The later servers move down; the other fields stay as read. */
  for (uint32_t i = index; i + 1 < NODA_DR_SLOTS; ++i)
    memcpy(slot_of(record, i), slot_of(record, i + 1), NODA_DR_SLOT_SIZE);
  memset(slot_of(record, NODA_DR_SLOTS - 1), 0, NODA_DR_SLOT_SIZE);
  NODA_put_le32(record, NODA_DR_SERVER_COUNT, count > index ? count - 1 : count);
  set_flags(record, NODA_DR_BY_HAND, NODA_DR_FROM_DHCP);
  const int written = ioctl_set_discovery_params(to.device_index, record, to.domain, to.port, NODA_PATH_ISCSI);
  if (written != 0) {
    status = NODA_read_discovery_record(to.device_index, to.domain, to.port, record);
    if (status != 0) return status;
    if (!server_gone(record, deleted)) {
      NODA_record_status(written == UNREACHABLE ? 32 : 81);
      return 1;
    }
  }
  /* The instances follow the slots again. */
  NODA_delete_group_instances(isns, "iSNSServer");
  count = NODA_le32(record, NODA_DR_SERVER_COUNT);
  for (uint32_t i = 0; i < count && i < NODA_DR_SLOTS; ++i)
    if (add_instance(isns, action, params, slot_of(record, i)) != 0) return 1;
  return 0;
}

int do_DiscoveryiSNSThruDHCP(NODA_Node* isns, NODA_Node* action, char* params) {
  NODA_Node* function = isns ? isns->parent : NULL;
  if (!function || !params) return 1;
  const int32_t device_index = NODA_get_vk_port_number(isns);
  const uint8_t port = (uint8_t)NODA_get_port_number(function);
  int status = 0;
  for (NODA_Node* l = NODA_find_first_instance(function, "LogicalHBA"); l && status == 0; l = NODA_next_instance(l)) {
    const uint8_t domain = (uint8_t)NODA_instance_number(l);
    uint8_t record[NODA_DISCOVERY_RECORD_SIZE];
    status = NODA_read_discovery_record(device_index, domain, port, record);
    if (status != 0) break;
    set_flags(record, NODA_DR_FROM_DHCP, NODA_DR_BY_HAND);
    status = put_entity_name(record, isns, domain);
    if (status != 0) break;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO,
             "discovery_params.isns_param.entity.initiator_iscsiname = %.223s\n",
             (const char*)record + NODA_DR_ENTITY_NAME);
    const NODA_Route to = {device_index, domain, port};
    status = write_record(&to, record);
    if (status == 0) status = get_all_isns(function, device_index, domain, port, isns, action, params);
  }
  return status;
}
