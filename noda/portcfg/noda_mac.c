#include "portcfg/noda_mac.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_function_props.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "engine/noda_value.h"
#include "iscsi/noda_iscsi_tree.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_profile_desc.h"

#define MAC_QUERY_SIZE 72
#define MAC_QUERY_LIST 9 /* request byte 0: every function's address */
#define MAC_QUERY_FIRST 10
#define MAC_QUERY_STEP 8
#define MAC_LIST_SIZE 532
#define OEM_EXEC_SIZE 51
#define OEM_EXEC_MAC 0x80000001u
#define ADDITIONAL_ATTRIBS_SIZE 612
#define FCOE_WWPN_AT 348

int NODA_update_fd_mac(int32_t device_index, NODA_Node* function, int32_t kind) {
  NODA_Node* adapter = NODA_ancestor(function, 1);
  if (!adapter) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get adapter node\n", __func__);
    return 1;
  }
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  NODA_Node* target = function;
  if (kind == NODA_KIND_ISCSI_FUNCTION) {
    NODA_Node* network = NODA_find_child(function, "Network", NODA_KIND_GROUP);
    target = network ? NODA_find_child(network, "NICConfiguration", NODA_KIND_GROUP) : NULL;
    if (!target) return 1;
  }
  char number[NODA_VALUE_SIZE];
  uint32_t pf = 0;
  if (NODA_pci_function_number(function, number, NULL, __func__) != 0) return 1;
  if (NODA_parse_function_number(number, &pf) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: pf num is invalid\n", __func__);
    return 1;
  }
  const int32_t path = kind == NODA_KIND_ISCSI_FUNCTION ? NODA_PATH_ISCSI : NODA_PATH_NIC;
  const uint8_t domain = (uint8_t)NODA_get_logical_hba_number(function);
  const uint8_t port = (uint8_t)NODA_get_port_number(function);
  uint8_t mac[6];
  if (generation == VK_TYPE_VK2 || generation == VK_TYPE_VK3) {
    /* The list holds functions 0-7; a higher one has no entry to take. */
    if (pf >= NODA_MAC_LIST_FUNCTIONS) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:PCI function %u is not in the MAC list\n", __func__, pf);
      NODA_record_status(76);
      return 1;
    }
    uint8_t query[MAC_QUERY_SIZE] = {MAC_QUERY_LIST};
    if (ioctl_query_mac_address(device_index, query, domain, port, path) != 0) {
      NODA_record_status(76);
      return 1;
    }
    memcpy(mac, query + MAC_QUERY_FIRST + MAC_QUERY_STEP * pf, 6);
  } else if (generation == VK_TYPE_KORSIT || generation == VK_TYPE_KESTRUNE) {
    uint8_t list[MAC_LIST_SIZE] = {MAC_QUERY_LIST, 1};
    if (ioctl_get_mac_list(device_index, list, domain, port, path) != 0) {
      NODA_record_status(76);
      return 1;
    }
    memcpy(mac, list + 2, 6);
  } else {
    return 0;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:FDMACAddress = %02x-%02x-%02x-%02x-%02x-%02x\n", __func__, mac[0],
           mac[1], mac[2], mac[3], mac[4], mac[5]);
  return NODA_set_mac_value(target, "FactoryDefaultMACAddress", mac);
}

/* The permanent address reads as the factory one beside it. */
static int permanent_mac(NODA_Node* property, char* value, int mode) {
  if (mode == NODA_ACCESS_SET) return NODA_set_not_supported_in_os(property, value);
  const char* factory = NODA_stored_value(NODA_find_child(property->parent, "FactoryDefaultMACAddress", NODA_KIND_PROPERTY));
  if (!factory) return 1;
  char copy[NODA_VALUE_SIZE];
  snprintf(copy, sizeof copy, "%s", factory);
  NODA_set_own_value(property, "%s", copy);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_NICPhysicalHBA_PermanentMACAddress(NODA_Node* property, char* value, int mode) {
  return permanent_mac(property, value, mode);
}

int handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress(NODA_Node* property, char* value, int mode) {
  return permanent_mac(property, value, mode);
}

int handle_NICPhysicalHBA_MACAddress(NODA_Node* property, char* value, int mode) {
  if (mode == NODA_ACCESS_SET) return NODA_set_not_supported_in_os(property, value);
  if (NODA_update_nic_mac_address(property->parent) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_VolatileMACAddress(NODA_Node* property, char* value, int mode) {
  NODA_Node* adapter = NODA_ancestor(property, 3);
  if (!adapter) return 1;
  if (NODA_get_controller_type(adapter) == VK_TYPE_VK2) {
    if (mode == NODA_ACCESS_SET) {
      NODA_record_status(291);
      return 1;
    }
    /* The adapter keeps no semi-volatile address: say so rather than
     * leave the caller's buffer unfilled. */
    NODA_set_own_value(property, "N/A");
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  const NODA_Route r = NODA_route_of(property);
  uint8_t config[OEM_EXEC_SIZE] = {0};
  if (mode != NODA_ACCESS_SET) {
    const int32_t status = ioctl_get_oem_exec_cfg(r.device_index, config, r.domain, r.port, NODA_PATH_NIC);
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ioctl_get_oem_exec_cfg failed with status = %d\n", __func__,
               status);
      return 1;
    }
    NODA_set_mac_value(property->parent, property->name, config + 4);
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (NODA_in_virtual_function()) {
    NODA_record_status(256);
    return 1;
  }
  const char* shown = NODA_stored_value(property);
  if (shown && strcasecmp(shown, value) == 0) return 0;
  uint8_t mac[6];
  if (!NODA_parse_mac_address(value, mac)) {
    NODA_record_status(17);
    return 1;
  }
  NODA_put_le32(config, OEM_EXEC_MAC);
  memcpy(config + 4, mac, 6);
  if (ioctl_set_oem_exec_cfg(r.device_index, config, r.domain, r.port, NODA_PATH_NIC) != 0) {
    NODA_record_status(328);
    return 1;
  }
  return 0;
}

int handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* function = property->parent;
  NODA_Node* adapter = NODA_ancestor(property, 5);
  NODA_AdapterRoute route;
  if (!adapter || NODA_adapter_route(adapter, &route) != 0) return 1;
  char number[NODA_VALUE_SIZE];
  uint32_t pf = 0;
  if (NODA_read_prop(function, "FunctionNumber", number) != 0 || NODA_parse_function_number(number, &pf) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:pf num is invalid\n", __func__);
    return 1;
  }
  uint8_t list[MAC_LIST_SIZE] = {MAC_QUERY_LIST, 1};
  if (ioctl_get_mac_list_pf(route.device_index, list, (uint8_t)pf, route.domain, route.port, route.path) != 0) {
    NODA_record_status(76);
    return 1;
  }
  if (NODA_set_mac_value(function, "MACAddress", list + 2) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_FCoEWWPN(NODA_Node* property, char* value, int mode) {
  (void)mode;
  const NODA_Route r = NODA_route_of(property);
  const int32_t path = NODA_get_port_ioctl_path(NODA_get_adapter_number(property), r.port);
  uint8_t attribs[ADDITIONAL_ATTRIBS_SIZE] = {0};
  if (path == NODA_PATH_ISCSI || path == NODA_PATH_NIC) {
    const int32_t status = ioctl_get_cnt_additional_attribs(r.device_index, attribs, r.domain, r.port, path);
    if (status != 0) {
      NODA_record_status(192);
      return status;
    }
  }
  const uint8_t* w = attribs + FCOE_WWPN_AT;
  NODA_set_own_value(property, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                     w[7]);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}
