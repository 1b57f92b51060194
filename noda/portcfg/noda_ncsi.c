#include "portcfg/noda_ncsi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_mbox_catalog.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "engine/noda_value.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_profile_desc.h"
#include "schema/noda_schema.h"

#define NCSI_ATTRIBUTES_SIZE 72
#define NCSI_CONFIG_SIZE 32
enum { NCSI_STATE = 0, NCSI_HANDSHAKE = 1, NCSI_STATIC = 8, NCSI_DYNAMIC = 40 };
/* Fields of a configuration record. */
enum { NCSI_PORT_SWAP = 4, NCSI_MAC0 = 5, NCSI_WOL0 = 11, NCSI_MAC1 = 12, NCSI_WOL1 = 18, NCSI_VLAN = 20 };
#define CONTROLLER_ATTRIBS_SIZE 540
#define CONTROLLER_NCSI_VERSION 80
#define NCSI_VERSION_TEXT_MAX 255

static int same(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

static int32_t read_attributes(NODA_Node* adapter, uint8_t* attributes) {
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  memset(attributes, 0, NCSI_ATTRIBUTES_SIZE);
  return ioctl_get_ncsi_attributes(route.device_index, attributes, route.domain, route.port, route.adapter);
}

static int yes_no(NODA_Node* group, const char* name, uint8_t v) {
  if (v > 1) return 0; /* another value leaves the text */
  return NODA_set_child_value(group, name, "%s", v ? "Yes" : "No") != 0;
}

static int set_mac(NODA_Node* group, const char* name, const uint8_t* m) {
  return NODA_set_child_value(group, name, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]) != 0;
}

static int write_config(NODA_Node* group, const uint8_t* config, int with_swap) {
  int failed = with_swap ? yes_no(group, "PortSwap", config[NCSI_PORT_SWAP]) : 0;
  failed |= yes_no(group, "EnableWOLPort0", config[NCSI_WOL0]);
  failed |= yes_no(group, "EnableWOLPort1", config[NCSI_WOL1]);
  failed |= set_mac(group, "Port0MAC", config + NCSI_MAC0);
  failed |= set_mac(group, "Port1MAC", config + NCSI_MAC1);
  failed |= NODA_set_child_value(group, "MgmtVLANId", "%d", NODA_record_u16(config, NCSI_VLAN)) != 0;
  return failed;
}

int NODA_get_ncsi_attributes(NODA_Node* ncsi, NODA_Node* target, int create) {
  NODA_Node* adapter = ncsi ? ncsi->parent : NULL;
  if (!ncsi || !target || !adapter || !NODA_first_physical_function(adapter)) return 1;
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (generation == VK_TYPE_KORSIT) {
    NODA_set_child_value(ncsi, "NCSISupport", "Not Supported");
    NODA_set_child_value(ncsi, "NCSIVKHandShake", "N/A");
    return 0;
  }
  uint8_t attributes[NCSI_ATTRIBUTES_SIZE];
  const int32_t status = read_attributes(adapter, attributes);
  if (status != 0) return status;
  if (attributes[NCSI_STATE] != 1) {
    NODA_set_child_value(ncsi, "NCSISupport", "Not Supported");
    return NODA_set_child_value(ncsi, "NCSIVKHandShake", "N/A");
  }
  NODA_set_child_value(ncsi, "NCSISupport", "Supported");
  if (generation != VK_TYPE_VK2) return NODA_set_child_value(ncsi, "NCSIVKHandShake", "N/A");
  NODA_Node* fixed = NULL;
  NODA_Node* dynamic = NULL;
  if (create) {
    fixed = create_NCSIStaticConfiguration(ncsi, NULL, NULL, NULL);
    dynamic = create_NCSIDynamicConfiguration(ncsi, NULL, NULL, NULL);
  } else {
    fixed = NODA_find_child(ncsi, "NCSIStaticConfiguration0", NODA_KIND_GROUP);
    dynamic = NODA_find_child(ncsi, "NCSIDynamicConfiguration0", NODA_KIND_GROUP);
  }
  if (!fixed || !dynamic) return 1;
  const uint8_t handshake = attributes[NCSI_HANDSHAKE];
  if (handshake <= 1) NODA_set_child_value(ncsi, "NCSIVKHandShake", "%s", handshake == 0 ? "Success" : "Error");
  if (target == fixed) return write_config(fixed, attributes + NCSI_STATIC, 1);
  if (target == dynamic) return write_config(dynamic, attributes + NCSI_DYNAMIC, 0);
  return 0;
}

int NODA_set_ncsi_dynamic_config(const char* property, NODA_Node* ncsi, const char* value) {
  NODA_Node* adapter = ncsi ? ncsi->parent : NULL;
  NODA_AdapterRoute route;
  if (!adapter || NODA_adapter_route(adapter, &route) != 0) return 1;
  uint8_t attributes[NCSI_ATTRIBUTES_SIZE] = {0};
  int32_t status = ioctl_get_ncsi_attributes(route.device_index, attributes, route.domain, route.port, route.adapter);
  if (status != 0) return status;
  uint8_t config[NCSI_CONFIG_SIZE];
  memcpy(config, attributes + NCSI_DYNAMIC, NCSI_CONFIG_SIZE);
  if (same(property, "EnableWOLPort0") || same(property, "EnableWOLPort1")) {
    uint8_t* wol = config + (same(property, "EnableWOLPort0") ? NCSI_WOL0 : NCSI_WOL1);
    if (same(value, "Yes"))
      *wol |= 1u;
    else if (same(value, "No"))
      *wol = 0;
  } else if (same(property, "Port0MAC") || same(property, "Port1MAC")) {
    if (!NODA_parse_mac_address(value, config + (same(property, "Port0MAC") ? NCSI_MAC0 : NCSI_MAC1))) {
      NODA_record_status(17);
      return 1;
    }
  } else if (same(property, "MgmtVLANId")) {
    /* Read as the engine's check read it (any base: "0x10" is 16). */
    int32_t vlan = 0;
    if (NODA_read_set_number(value, 0, UINT16_MAX, &vlan) != 0) return 1;
    NODA_put_le16(config + NCSI_VLAN, (uint16_t)vlan);
  }
  status = ioctl_set_ncsi_attributes(route.device_index, config, route.domain, route.port, route.adapter);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "set_ncsi_attributes status = %d\n", status);
  if (status != 0) {
    NODA_record_status(219);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "ioctl_set_ncsi_attributes has failed.\n");
    return status;
  }
  return 0;
}

static int read_through(NODA_Node* property, char* value, NODA_Node* ncsi) {
  if (NODA_in_virtual_function()) snprintf(value, NODA_VALUE_SIZE, "N/A");
  const int status = NODA_get_ncsi_attributes(ncsi, property->parent, 0);
  if (status != 0) return status;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_ncsi_static_configuration(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* group = property->parent;
  NODA_Node* ncsi = group && same(group->name, "NCSIStaticConfiguration") ? group->parent : group;
  return read_through(property, value, ncsi);
}

int handle_ncsi_dynamic_configuration(NODA_Node* property, char* value, int mode) {
  NODA_Node* ncsi = NODA_ancestor(property, 2);
  if (mode != NODA_ACCESS_SET) return read_through(property, value, ncsi);
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  NODA_Node* support = ncsi ? NODA_find_child(ncsi, "NCSISupport", NODA_KIND_PROPERTY) : NULL;
  if (!support) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get NCSI State.\n", __func__);
    return 1;
  }
  if (!same(NODA_stored_value(support), "Supported")) {
    NODA_record_status(145);
    return 1;
  }
  const int status = NODA_set_ncsi_dynamic_config(property->name, ncsi, value);
  if (status != 0) return status;
  NODA_set_own_value(property, "%s", value);
  return 0;
}

int handle_get_ncsi_version(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_Node* ncsi = property->parent;
  NODA_Node* support = ncsi ? NODA_find_child(ncsi, "NCSISupport", NODA_KIND_PROPERTY) : NULL;
  if (!support) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "In %s, Failed to get NCSI State\n", __func__);
    return 1;
  }
  NODA_Node* adapter = ncsi->parent;
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (!same(NODA_stored_value(support), "Supported") || (generation != VK_TYPE_VK2 && generation != VK_TYPE_VK3))
    return NODA_show_value(property, value, "N/A");
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  uint8_t* record = NODA_malloc(CONTROLLER_ATTRIBS_SIZE);
  if (!record) return 1;
  memset(record, 0, CONTROLLER_ATTRIBS_SIZE);
  if (ioctl_fetch_controller_attribs(route.device_index, record, (uint8_t)NODA_get_logical_hba_number(property),
                                     (uint8_t)NODA_get_port_number(property), route.path) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "In %s, ioctl_fetch_controller_attribs failed\n", __func__);
    NODA_free(record);
    return 1;
  }
  char text[NCSI_VERSION_TEXT_MAX + 1];
  if (generation == VK_TYPE_VK2) {
    const uint8_t* v = record + CONTROLLER_NCSI_VERSION;
    snprintf(text, sizeof text, "%d.%d.%d.%d-%d", NODA_record_u16(v, 0), NODA_record_u16(v, 2), NODA_record_u16(v, 4),
             NODA_record_u16(v, 6), NODA_record_u16(v, 8));
  } else {
    /* The text ends at its NUL, at the record's end or after 255
     * characters, whichever comes first. */
    size_t n = 0;
    const size_t room = CONTROLLER_ATTRIBS_SIZE - CONTROLLER_NCSI_VERSION;
    while (n < room && n < NCSI_VERSION_TEXT_MAX && record[CONTROLLER_NCSI_VERSION + n]) ++n;
    memcpy(text, record + CONTROLLER_NCSI_VERSION, n);
    text[n] = '\0';
  }
  NODA_free(record);
  return NODA_show_value(property, value, text);
}
