#include "iscsi/noda_ipv4.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "common/noda_common.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_ip_config.h"
#include "iscsi/noda_net_checks.h"

static char* param(char* params, int i) { return params + (size_t)i * NODA_VALUE_SIZE; }

/* --- reading the interface ------------------------------------------------------- */

int get_if_info_params(int32_t device_index, uint32_t interface_id, NODA_Node* tcpip, uint8_t logical_hba,
                       uint8_t port) {
  uint8_t info[NODA_IF_INFO_SIZE];
  if (NODA_read_interface_info(device_index, logical_hba, port, interface_id, NODA_ADDRESS_IPV4, 0, info) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "ioctl_get_if_info_params failed\n");
    NODA_record_status(99);
    return 1;
  }
  uint8_t address[4] = {0}, mask[4] = {0};
  if (NODA_interface_record_count(info) != 0) {
    const uint8_t* record = NODA_interface_record(info, 0);
    memcpy(address, record + NODA_IF_RECORD_ADDRESS, 4);
    memcpy(mask, record + NODA_IF_RECORD_MASK, 4);
  }
  if (NODA_set_child_value(tcpip, "InitiatorIPAddress", "%d.%d.%d.%d", address[0], address[1], address[2],
                           address[3]) != 0 ||
      NODA_set_child_value(tcpip, "InitiatorSubnetMask", "%d.%d.%d.%d", mask[0], mask[1], mask[2], mask[3]) != 0)
    return 1;
  if (NODA_set_child_value(tcpip, "DHCPEnabled", "%s", NODA_le32(info, NODA_IF_INFO_STATE) ? "True" : "False") != 0)
    return 1;
  const uint32_t tag = NODA_le32(info, NODA_IF_INFO_VLAN);
  int failed;
  if (tag == NODA_VLAN_OFF) {
    NODA_set_child_value(tcpip, "VLANEnabled", "False");
    NODA_set_child_value(tcpip, "VLANId", "%s", "");
    failed = NODA_set_child_value(tcpip, "Priority", "%s", "");
  } else {
    NODA_set_child_value(tcpip, "VLANEnabled", "True");
    NODA_set_child_value(tcpip, "VLANId", "%d", (int)(tag & 0xFFF));
    failed = NODA_set_child_value(tcpip, "Priority", "%d", (int)((tag >> 13) & 0x7));
  }
  return failed ? 1 : 0;
}

int get_all_interfaces(int32_t device_index, uint8_t port, uint8_t logical_hba, NODA_Node* tcpip) {
  NODA_GroupData* g = tcpip ? NODA_group_data(tcpip) : NULL;
  if (!g) return 1;
  uint32_t id = 0;
  if (NODA_first_interface_id(device_index, logical_hba, port, &id) != 0) return 1;
  NODA_InterfaceContext* context = NODA_malloc(sizeof *context);
  if (!context) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "malloc failed\n");
    NODA_record_status(16);
    return 1;
  }
  context->device_index = (uint32_t)device_index;
  context->interface_id = id;
  NODA_free(g->adapter_context);
  g->adapter_context = context;
  if (get_if_info_params(device_index, id, tcpip, logical_hba, port) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "get_if_info_params failed\n");
    return 1;
  }
  return 0;
}

int handle_InitiatorIPAddress(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (!property) return 1;
  const NODA_Route r = NODA_route_of(property);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "the oshandle obtained is :%d\n", (int)r.device_index);
  if (get_all_interfaces(r.device_index, r.port, r.domain, property->parent) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "get_all_interfaces failed\n");
    return 1;
  }
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* The interface id of the group's context, copied: a read of the address
 * properties renews (and frees) the context. 0 when there is none. */
static int interface_id(NODA_Node* tcpip, uint32_t* id) {
  const NODA_InterfaceContext* context = NODA_interface_context(tcpip);
  if (!context) return 0;
  *id = context->interface_id;
  return 1;
}

/* "True" from DHCPEnabled read through its accessor: 1, 0 when "False",
 * -1 when the read failed. */
static int dhcp_enabled(NODA_Node* tcpip) {
  char text[NODA_VALUE_SIZE] = "";
  if (NODA_get_child_property(tcpip, "DHCPEnabled", text) != 0) return -1;
  return strcasecmp(text, "True") == 0;
}

/* The four bytes of a stored text when it passes 'kind'; 0 otherwise. */
static int stored_address(NODA_Node* tcpip, const char* name, int kind, uint8_t out[16]) {
  memset(out, 0, 16);
  const char* text = NODA_stored_value(NODA_find_child(tcpip, name, NODA_KIND_PROPERTY));
  return text && NODA_validate_ipv4_address(text, out, kind);
}

/* --- default gateway ----------------------------------------------------------------- */

static int32_t write_ipv4_gateway(NODA_Route r, uint32_t action, const uint8_t address[16]) {
  return NODA_write_default_gateway(r.device_index, r.domain, r.port, action, NODA_ADDRESS_IPV4, address,
                                    action == NODA_IP_ADD ? NODA_GATEWAY_RECORD_LENGTH : 0);
}

int handle_DefaultGateway(NODA_Node* property, char* value, int mode) {
  if (!property || !value) return 1;
  NODA_Node* tcpip = property->parent;
  const NODA_Route r = NODA_route_of(property);
  uint8_t current[16];
  if (NODA_read_default_gateway(r.device_index, r.domain, r.port, NODA_ADDRESS_IPV4, current, NULL) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Get Def Gateway failed!!\n");
    NODA_record_status(133);
    return 1;
  }
  if (mode == NODA_ACCESS_GET) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "DefaultGateway = %d.%d.%d.%d\n", current[0], current[1], current[2],
             current[3]);
    if (NODA_set_own_value(property, "%d.%d.%d.%d", current[0], current[1], current[2], current[3]) != 0) return 1;
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (mode != NODA_ACCESS_SET) return 0;
  const int dhcp = dhcp_enabled(tcpip);
  if (dhcp < 0) return 1;
  if (dhcp) {
    NODA_record_status(49);
    return 1;
  }
  char address[NODA_VALUE_SIZE];
  if (NODA_get_child_property(tcpip, "InitiatorIPAddress", address) != 0) return 1;
  uint8_t wanted[16] = {0};
  if (!NODA_validate_ipv4_address(value, wanted, NODA_IPV4_INTERFACE)) {
    NODA_record_status(17);
    return 1;
  }
  const int had_gateway = current[0] != 0;
  if (had_gateway && write_ipv4_gateway(r, NODA_IP_DELETE, current) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Could not DEL the old address!!\n");
    NODA_record_status(132);
    return 1;
  }
  if (write_ipv4_gateway(r, NODA_IP_ADD, wanted) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Could not ADD the new address!!\n");
    if (had_gateway) write_ipv4_gateway(r, NODA_IP_ADD, current);
    NODA_record_status(132);
    return 1;
  }
  return 0;
}

int do_DeleteDefaultGateway(NODA_Node* tcpip, NODA_Node* action, char* params) {
  (void)action, (void)params;
  if (!NODA_interface_context(tcpip)) return 1;
  const int dhcp = dhcp_enabled(tcpip);
  if (dhcp < 0) return 1;
  if (dhcp) {
    NODA_record_status(43);
    return 1;
  }
  char text[NODA_VALUE_SIZE] = "";
  if (NODA_get_child_property(tcpip, "DefaultGateway", text) != 0) return 1;
  uint8_t gateway[16] = {0};
  if (!NODA_validate_ipv4_address(text, gateway, NODA_IPV4_INTERFACE)) return 0;
  if (write_ipv4_gateway(NODA_route_of(tcpip), NODA_IP_DELETE, gateway) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Could not DEL the old address!!\n");
    NODA_record_status(132);
    return 1;
  }
  return 0;
}

/* --- address ----------------------------------------------------------------------------- */

/* "0.0.0.0" is sent as zero bytes without a check; anything else must pass. */
static int new_address(const char* text, int kind, uint8_t out[16]) {
  memset(out, 0, 16);
  return strcmp(text, "0.0.0.0") == 0 || NODA_validate_ipv4_address(text, out, kind);
}

int do_ConfigureIPAddress(NODA_Node* tcpip, NODA_Node* action, char* params) {
  (void)action;
  uint32_t id = 0;
  if (!interface_id(tcpip, &id) || !params) return 1;
  const int dhcp = dhcp_enabled(tcpip);
  if (dhcp < 0) return 1;
  if (dhcp) {
    NODA_record_status(43);
    return 1;
  }
  const int guard = NODA_check_boot_session(NODA_find_enclosing_group(tcpip, "iSCSIPhysicalHBA"));
  if (guard != 0) return guard;
  const char* address_text = param(params, 0);
  const char* mask_text = param(params, 1);
  uint8_t address[16], mask[16];
  if (!new_address(address_text, NODA_IPV4_INTERFACE, address) || !new_address(mask_text, NODA_IPV4_MASK, mask)) {
    NODA_record_status(17);
    return 1;
  }
  const char* stored_ip = NODA_stored_value(NODA_find_child(tcpip, "InitiatorIPAddress", NODA_KIND_PROPERTY));
  const char* stored_mask = NODA_stored_value(NODA_find_child(tcpip, "InitiatorSubnetMask", NODA_KIND_PROPERTY));
  if (!stored_ip || !stored_mask) return 1;
  if (strcmp(stored_ip, address_text) == 0 && strcmp(stored_mask, mask_text) == 0) {
    NODA_record_status(56);
    return 0;
  }
  const NODA_Route r = NODA_route_of(tcpip);
  uint8_t old_address[16], old_mask[16];
  const int had_address = stored_address(tcpip, "InitiatorIPAddress", NODA_IPV4_INTERFACE, old_address) &&
                          stored_address(tcpip, "InitiatorSubnetMask", NODA_IPV4_ANY_NONZERO, old_mask);
  if (had_address) {
    const int status = NODA_delete_ip_from_firmware(r.device_index, id, r.domain, r.port, old_address, old_mask);
    if (status != 0) return status;
  }
  uint32_t address_status = 0;
  if (NODA_modify_ip_entry(r.device_index, r.domain, r.port, id, NODA_IP_ADD, NODA_ADDRESS_IPV4, address, mask,
                           &address_status) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: ioctl_modify_ip_entry failed\n", __func__);
    if (had_address)
      NODA_modify_ip_entry(r.device_index, r.domain, r.port, id, NODA_IP_ADD, NODA_ADDRESS_IPV4, old_address,
                           old_mask, NULL);
    NODA_record_status(122);
    return 1;
  }
  if (address_status == NODA_IP_STATUS_DUPLICATE) {
    NODA_record_status(69);
  } else if (address_status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: ioctl_modify_ip_entry succeded,but the status of the given IP is %d\n",
             __func__, (int)address_status);
  }
  return 0;
}

/* --- DHCP ----------------------------------------------------------------------------------- */

int do_DHCPEnable(NODA_Node* tcpip, NODA_Node* action, char* params) {
  (void)action, (void)params;
  uint32_t id = 0;
  if (!interface_id(tcpip, &id)) return 1;
  if (dhcp_enabled(tcpip) == 1) {
    NODA_record_status(57);
    return 0;
  }
  if (!NODA_find_child(tcpip, "InitiatorIPAddress", NODA_KIND_PROPERTY) ||
      !NODA_find_child(tcpip, "InitiatorSubnetMask", NODA_KIND_PROPERTY) ||
      !NODA_find_child(tcpip, "DefaultGateway", NODA_KIND_PROPERTY))
    return 1;
  const int guard = NODA_check_boot_session(NODA_find_enclosing_group(tcpip, "iSCSIPhysicalHBA"));
  if (guard != 0) return guard;
  const NODA_Route r = NODA_route_of(tcpip);
  uint8_t address[16], mask[16], gateway[16];
  const int had_address = stored_address(tcpip, "InitiatorIPAddress", NODA_IPV4_INTERFACE, address) &&
                          stored_address(tcpip, "InitiatorSubnetMask", NODA_IPV4_ANY_NONZERO, mask);
  if (had_address) {
    const int status = NODA_delete_ip_from_firmware(r.device_index, id, r.domain, r.port, address, mask);
    if (status != 0) return status;
  }
  const int had_gateway = stored_address(tcpip, "DefaultGateway", NODA_IPV4_INTERFACE, gateway);
  if (had_gateway && write_ipv4_gateway(r, NODA_IP_DELETE, gateway) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "In %s: Could not delete the old default gateway address\n", __func__);
    if (had_address)
      NODA_modify_ip_entry(r.device_index, r.domain, r.port, id, NODA_IP_ADD, NODA_ADDRESS_IPV4, address, mask, NULL);
    NODA_record_status(132);
    return 1;
  }
  int result = 0;
  if (NODA_switch_dhcp(r.device_index, r.domain, r.port, id, NODA_DHCP_IPV4, 1) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: ioctl_config_dhcp failed\n", __func__);
    result = 1;
  } else {
    const int now = dhcp_enabled(tcpip);
    if (now < 0) return 1;
    if (now == 1) return 0;
    NODA_record_status(135);
    result = 1;
  }
  /* DHCP is not on: the static settings that were removed come back. */
  if (had_address)
    NODA_modify_ip_entry(r.device_index, r.domain, r.port, id, NODA_IP_ADD, NODA_ADDRESS_IPV4, address, mask, NULL);
  if (had_gateway) write_ipv4_gateway(r, NODA_IP_ADD, gateway);
  return result;
}

int do_DHCPDisable(NODA_Node* tcpip, NODA_Node* action, char* params) {
  (void)action, (void)params;
  uint32_t id = 0;
  if (!interface_id(tcpip, &id)) return 1;
  const int guard = NODA_check_boot_session(NODA_find_enclosing_group(tcpip, "iSCSIPhysicalHBA"));
  if (guard != 0) return guard;
  const NODA_Route r = NODA_route_of(tcpip);
  if (NODA_switch_dhcp(r.device_index, r.domain, r.port, id, NODA_DHCP_IPV4, 0) != 0) {
    NODA_record_status(123);
    return 1;
  }
  int failed = NODA_set_child_value(tcpip, "DHCPEnabled", "False");
  failed |= NODA_set_child_value(tcpip, "InitiatorIPAddress", "0.0.0.0");
  failed |= NODA_set_child_value(tcpip, "InitiatorSubnetMask", "0.0.0.0");
  return failed ? 1 : 0;
}

/* --- VLAN ------------------------------------------------------------------------------------ */

static int set_vlan(NODA_Node* tcpip, uint32_t tag) {
  uint32_t id = 0;
  if (!interface_id(tcpip, &id)) return 1;
  const NODA_Route r = NODA_route_of(tcpip);
  uint8_t request[8] = {0};
  NODA_put_le32(request, 0, id);
  NODA_put_le32(request, 4, tag);
  if (ioctl_set_vlan(r.device_index, request, r.domain, r.port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(124);
    return 1;
  }
  return get_if_info_params(r.device_index, id, tcpip, r.domain, r.port);
}

int do_ConfigureVLAN(NODA_Node* tcpip, NODA_Node* action, char* params) {
  (void)action;
  if (!params) return 1;
  const char* priority = param(params, 1);
  const uint16_t id = (uint16_t)strtoul(param(params, 0), NULL, 0);
  const uint16_t level = (uint16_t)strtoul(priority[0] ? priority : "0", NULL, 0);
  return set_vlan(tcpip, (uint16_t)(id | level << 13));
}

int do_VLANDisable(NODA_Node* tcpip, NODA_Node* action, char* params) {
  (void)action, (void)params;
  return set_vlan(tcpip, NODA_VLAN_OFF);
}
