#include "iscsi/noda_ipv6.h"

#include <stdio.h>
#include <string.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "engine/noda_value.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_ip_config.h"
#include "maint/noda_controller_type.h"

#define NOT_SUPPORTED_STATUS 327

static char* param(char* params, int i) { return params + (size_t)i * NODA_VALUE_SIZE; }

/* Generations 2 and 3 have no IPv6 support. */
static int without_ipv6(NODA_Node* node) {
  const int32_t type = NODA_get_controller_type(NODA_find_enclosing_group(node, "Vandrel"));
  return type == VK_TYPE_VK2 || type == VK_TYPE_VK3;
}

/* Refuses an action on a controller without IPv6: 1 with 291. */
static int refused_without_ipv6(NODA_Node* ipv6) {
  if (!without_ipv6(ipv6)) return 0;
  NODA_record_status(291);
  return 1;
}

static NODA_Node* tcpip_of(NODA_Node* ipv6) { return ipv6 ? ipv6->parent : NULL; }

/* The full form of 'text' into 'out' (40 bytes); 0 when it is an IPv6
 * address. A text longer than a full form is refused: judging its first
 * 39 characters would configure another address than the one typed. */
static int full_form(const char* text, char out[NODA_IPV6_TEXT_SIZE]) {
  out[0] = '\0';
  if (strlen(text) > NODA_IPV6_FULL_LENGTH) return NODA_STATUS_INVALID_VALUE;
  snprintf(out, NODA_IPV6_TEXT_SIZE, "%s", text);
  return NODA_expand_ipv6_address(out);
}

static void bytes_to_full_form(const uint8_t bytes[16], char out[NODA_IPV6_TEXT_SIZE]) {
  NODA_ipv6_bytes_to_string(bytes, out);
  if (out[0] && NODA_expand_ipv6_address(out) != 0) out[0] = '\0';
}

int NODA_get_IPv6configuration_properties(int32_t device_index, uint8_t logical_hba, uint8_t port, uint32_t kind,
                                          char* out, int skip) {
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:ip_type = 0x%x\n", __func__, (unsigned)kind);
  uint32_t id = 0;
  if (NODA_first_interface_id(device_index, logical_hba, port, &id) != 0) return 1;
  uint8_t info[NODA_IF_INFO_SIZE];
  if (NODA_read_interface_info(device_index, logical_hba, port, id, kind, 0, info) != 0) {
    NODA_record_status(99);
    return 1;
  }
  int wanted_match = kind == NODA_ADDRESS_IPV6_ROUTABLE && skip ? 2 : 1;
  const uint32_t count = NODA_interface_record_count(info);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = NODA_interface_record(info, i);
    if (record[NODA_IF_RECORD_KIND] != kind || --wanted_match > 0) continue;
    bytes_to_full_form(record + NODA_IF_RECORD_ADDRESS, out);
    break;
  }
  return 0;
}

/* --- accessors ------------------------------------------------------------------------ */

int handle_IPv6State(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (!property) return 1;
  int result = 0;
  if (without_ipv6(property)) {
    NODA_set_own_value(property, "N/A");
  } else {
    const NODA_Route r = NODA_route_of(property);
    uint32_t id = 0;
    uint8_t info[NODA_IF_INFO_SIZE];
    if (NODA_first_interface_id(r.device_index, r.domain, r.port, &id) != 0) {
      result = 1;
    } else {
      const int32_t status = NODA_read_interface_info(r.device_index, r.domain, r.port, id, NODA_ADDRESS_IPV6, 1, info);
      if (status == NOT_SUPPORTED_STATUS) {
        NODA_set_own_value(property, "N/A");
      } else if (status != 0) {
        NODA_record_status(99);
        result = 1;
      } else {
        const uint32_t bits = NODA_le32(info, NODA_IF_INFO_STATE);
        const char* state = bits & NODA_IPV6_AUTO_ASSIGN ? "AutoAssign"
                            : bits & NODA_IPV6_DHCP      ? "DHCP"
                            : bits & NODA_IPV6_STATIC    ? "Static"
                                                         : NULL;
        if (state) NODA_set_own_value(property, "%s", state);
      }
    }
  }
  NODA_default_accessor(property, value, NODA_ACCESS_GET);
  return result;
}

int handle_InitiatorRoutableAddress(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (!property || !NODA_find_enclosing_group(property, "iSCSIPhysicalHBA")) return 1;
  const NODA_Route r = NODA_route_of(property);
  char text[NODA_IPV6_TEXT_SIZE] = "";
  NODA_get_IPv6configuration_properties(r.device_index, r.domain, r.port, NODA_ADDRESS_IPV6_ROUTABLE, text,
                                        strcmp(property->name, "InitiatorRoutableAddress2") == 0);
  NODA_set_own_value(property, "%s", text[0] ? text : NODA_IPV6_ZERO_ADDRESS);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_InitiatorLinkLocalAddress(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (!property) return 1;
  if (without_ipv6(property)) {
    NODA_set_own_value(property, "N/A");
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  const NODA_Route r = NODA_route_of(property);
  char text[NODA_IPV6_TEXT_SIZE] = "";
  /* A failed query is a failed read (98 or 99 recorded), not an empty one. */
  if (NODA_get_IPv6configuration_properties(r.device_index, r.domain, r.port, NODA_ADDRESS_IPV6_LINK_LOCAL, text, 0) !=
      0)
    return 1;
  if (NODA_set_own_value(property, "%s", text[0] ? text : NODA_IPV6_ZERO_ADDRESS) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

static int32_t write_ipv6_gateway(NODA_Route r, uint32_t action, const uint8_t address[16]) {
  return NODA_write_default_gateway(r.device_index, r.domain, r.port, action, NODA_ADDRESS_IPV6, address,
                                    NODA_GATEWAY_RECORD_LENGTH);
}

int handle_DefaultIPv6Gateway(NODA_Node* property, char* value, int mode) {
  if (!property || !value) return 1;
  if (without_ipv6(property)) {
    NODA_set_own_value(property, "N/A");
    if (mode == NODA_ACCESS_GET) return NODA_default_accessor(property, value, NODA_ACCESS_GET);
    /* A gateway this controller cannot hold is refused as the actions are. */
    return mode == NODA_ACCESS_SET ? refused_without_ipv6(property) : 0;
  }
  const NODA_Route r = NODA_route_of(property);
  if (mode == NODA_ACCESS_GET) {
    uint8_t address[16];
    uint8_t kind = 0;
    if (NODA_read_default_gateway(r.device_index, r.domain, r.port, NODA_ADDRESS_IPV6, address, &kind) != 0) {
      NODA_record_status(133);
      return 1;
    }
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:IPType = 0x%x\n", __func__, kind);
    char text[NODA_IPV6_TEXT_SIZE];
    bytes_to_full_form(address, text);
    if (NODA_set_own_value(property, "%s", text[0] ? text : NODA_IPV6_ZERO_ADDRESS) != 0) return 1;
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (mode != NODA_ACCESS_SET) return 0;
  char wanted[NODA_IPV6_TEXT_SIZE];
  if (full_form(value, wanted) != 0 || strcmp(wanted, NODA_IPV6_ZERO_ADDRESS) == 0) {
    NODA_record_status(17);
    return 1;
  }
  /* The gateway removed, kept to be put back when the new one is refused. */
  char old[NODA_VALUE_SIZE] = "";
  NODA_get_child_property(property->parent, "DefaultIPv6Gateway", old);
  if (NODA_delete_IPv6Gateway(r.device_index, r.domain, r.port, property->parent) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Deleteing Gateway Address failed.\n", __func__);
    return 1;
  }
  uint8_t bytes[16];
  NODA_ipv6_string_to_bytes(wanted, bytes);
  if (write_ipv6_gateway(r, NODA_IP_ADD, bytes) != 0) {
    char restore[NODA_IPV6_TEXT_SIZE];
    if (full_form(old, restore) == 0 && strcmp(restore, NODA_IPV6_ZERO_ADDRESS) != 0) {
      uint8_t old_bytes[16];
      NODA_ipv6_string_to_bytes(restore, old_bytes);
      write_ipv6_gateway(r, NODA_IP_ADD, old_bytes);
    }
    NODA_record_status(132);
    return 1;
  }
  return 0;
}

/* --- removals -------------------------------------------------------------------------- */

int NODA_delete_IPv6Gateway(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* ipv6) {
  if (!ipv6) return 1;
  char text[NODA_VALUE_SIZE] = "";
  if (NODA_get_child_property(ipv6, "DefaultIPv6Gateway", text) != 0) return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:IPv6Gateway = %s\n", __func__, text);
  char full[NODA_IPV6_TEXT_SIZE];
  if (strcmp(text, NODA_IPV6_ZERO_ADDRESS) == 0 || full_form(text, full) != 0) return 0;
  uint8_t bytes[16];
  NODA_ipv6_string_to_bytes(full, bytes);
  const NODA_Route r = {device_index, logical_hba, port};
  if (write_ipv6_gateway(r, NODA_IP_DELETE, bytes) != 0) {
    NODA_record_status(132);
    return 1;
  }
  return 0;
}

int NODA_delete_ipv6_address(NODA_Node* ipv6, const char* property_name, uint32_t kind, int32_t device_index,
                             uint8_t logical_hba, uint8_t port, uint32_t interface_id) {
  if (!ipv6 || !property_name) return 0;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:ip_type = 0x%x property_name = %s\n", __func__, (unsigned)kind,
           property_name);
  char text[NODA_VALUE_SIZE] = "";
  if (NODA_get_child_property(ipv6, property_name, text) != 0) return 1;
  if (strcmp(text, NODA_IPV6_ZERO_ADDRESS) == 0) return 0;
  char full[NODA_IPV6_TEXT_SIZE];
  if (full_form(text, full) != 0) {
    NODA_set_last_status(6, "Invalid Value.");
    return 0;
  }
  uint8_t bytes[16];
  NODA_ipv6_string_to_bytes(full, bytes);
  if (NODA_modify_ip_entry(device_index, logical_hba, port, interface_id, NODA_IP_DELETE, (uint8_t)kind, bytes, NULL,
                           NULL) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ioctl_modify_ip_entry failed\n", __func__);
    NODA_record_status(122);
    return 1;
  }
  return 0;
}

/* --- actions ------------------------------------------------------------------------------ */

/* The interface id of the group above's context (copied, as reads of the
 * IPv4 properties renew the context), after the generation test; 0 when
 * refused or without context. */
static int action_interface(NODA_Node* ipv6, uint32_t* id) {
  if (refused_without_ipv6(ipv6)) return 0;
  const NODA_InterfaceContext* context = NODA_interface_context(tcpip_of(ipv6));
  if (!context) return 0;
  *id = context->interface_id;
  return 1;
}

int do_DeleteDefaultIPv6Gateway(NODA_Node* ipv6, NODA_Node* action, char* params) {
  (void)action, (void)params;
  uint32_t id = 0;
  if (!action_interface(ipv6, &id)) return 1;
  const NODA_Route r = NODA_route_of(ipv6);
  return NODA_delete_IPv6Gateway(r.device_index, r.domain, r.port, ipv6) != 0 ? 1 : 0;
}

int do_AutoAssignEnable(NODA_Node* ipv6, NODA_Node* action, char* params) {
  (void)action, (void)params;
  uint32_t id = 0;
  if (!action_interface(ipv6, &id)) return 1;
  const NODA_Route r = NODA_route_of(ipv6);
  /* A gateway that cannot be removed stops the change, as a failure. */
  if (NODA_delete_IPv6Gateway(r.device_index, r.domain, r.port, ipv6) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Deleteing Gateway Address failed.\n", __func__);
    return 1;
  }
  NODA_delete_ipv6_address(ipv6, "InitiatorRoutableAddress2", NODA_ADDRESS_IPV6_ROUTABLE, r.device_index, r.domain,
                           r.port, id);
  NODA_delete_ipv6_address(ipv6, "InitiatorRoutableAddress1", NODA_ADDRESS_IPV6_ROUTABLE, r.device_index, r.domain,
                           r.port, id);
  if (NODA_switch_dhcp(r.device_index, r.domain, r.port, id, NODA_DHCP_IPV6_AUTO, 1) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to AutoAssignEnabled\n", __func__);
    return 1;
  }
  return 0;
}

static int disable_auto_assign(NODA_Route r, uint32_t interface_id) {
  if (NODA_switch_dhcp(r.device_index, r.domain, r.port, interface_id, NODA_DHCP_IPV6_AUTO, 0) != 0) {
    NODA_record_status(123);
    return 1;
  }
  return 0;
}

int do_AutoAssignDisable(NODA_Node* ipv6, NODA_Node* action, char* params) {
  (void)action, (void)params;
  uint32_t id = 0;
  if (!action_interface(ipv6, &id)) return 1;
  return disable_auto_assign(NODA_route_of(ipv6), id);
}

/* Puts back the address a refused change removed (best effort): the port
 * is not left without it. */
static void restore_address(NODA_Route r, uint32_t interface_id, uint8_t kind, const char* old) {
  char restore[NODA_IPV6_TEXT_SIZE];
  if (full_form(old, restore) != 0 || strcmp(restore, NODA_IPV6_ZERO_ADDRESS) == 0) return;
  uint8_t old_bytes[16];
  NODA_ipv6_string_to_bytes(restore, old_bytes);
  NODA_modify_ip_entry(r.device_index, r.domain, r.port, interface_id, NODA_IP_ADD, kind, old_bytes, NULL, NULL);
}

int do_ConfigureIPv6Address(NODA_Node* ipv6, NODA_Node* action, char* params) {
  (void)action;
  if (!params || refused_without_ipv6(ipv6)) return 1;
  static const struct {
    const char* type;
    uint8_t kind;
    const char* property;
  } k_types[] = {{"0", NODA_ADDRESS_IPV6_LINK_LOCAL, "InitiatorLinkLocalAddress"},
                 {"1", NODA_ADDRESS_IPV6_ROUTABLE, "InitiatorRoutableAddress1"},
                 {"2", NODA_ADDRESS_IPV6_ROUTABLE, "InitiatorRoutableAddress2"}};
  size_t t = 0;
  while (t < sizeof k_types / sizeof k_types[0] && strcmp(k_types[t].type, param(params, 0)) != 0) ++t;
  if (t == sizeof k_types / sizeof k_types[0]) return 1;
  const NODA_InterfaceContext* context = NODA_interface_context(tcpip_of(ipv6));
  if (!context) return 1;
  const uint32_t id = context->interface_id;
  char wanted[NODA_IPV6_TEXT_SIZE];
  if (full_form(param(params, 1), wanted) != 0) {
    NODA_record_status(17);
    return 1;
  }
  const NODA_Route r = NODA_route_of(ipv6);
  /* The address removed, kept to be put back when the new one is refused. */
  char old[NODA_VALUE_SIZE] = "";
  NODA_get_child_property(ipv6, k_types[t].property, old);
  if (NODA_delete_ipv6_address(ipv6, k_types[t].property, k_types[t].kind, r.device_index, r.domain, r.port, id) !=
      0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to delete ipaddress %s with iptype %d\n", __func__,
             wanted, k_types[t].kind);
    return 1;
  }
  if (strcmp(wanted, NODA_IPV6_ZERO_ADDRESS) == 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:IPv6address = %s.So returning success\n", __func__, wanted);
    return 0;
  }
  if (k_types[t].kind == NODA_ADDRESS_IPV6_ROUTABLE && disable_auto_assign(r, id) != 0) {
    restore_address(r, id, k_types[t].kind, old);
    return 1;
  }
  uint8_t bytes[16];
  NODA_ipv6_string_to_bytes(wanted, bytes);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:ip_record_params.ip_record[0].ip_address.IPType = 0x%x\n", __func__,
           k_types[t].kind);
  uint32_t address_status = 0;
  const int32_t sent = NODA_modify_ip_entry(r.device_index, r.domain, r.port, id, NODA_IP_ADD, k_types[t].kind, bytes,
                                            NULL, &address_status);
  if (sent == 0 && address_status == 0) return NODA_set_child_value(ipv6, k_types[t].property, "%s", wanted) ? 1 : 0;
  if (sent != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ioctl_modify_ip_entry failed\n", __func__);
    NODA_record_status(122);
  } else {
    if (address_status == NODA_IP_STATUS_DUPLICATE) NODA_record_status(69);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR,
             "%s: ioctl_modify_ip_entry succeded,but the status of the given IP is %d\n", __func__,
             (int)address_status);
  }
  restore_address(r, id, k_types[t].kind, old);
  return 1;
}
