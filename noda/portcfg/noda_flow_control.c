#include "portcfg/noda_flow_control.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_profile_desc.h"

#define HEADER 16
#define FLOW_WORD_WRITE 0x800u
#define FLOW_WORD_NPAR 0x300u
#define OEM_EXEC_SIZE 51

uint32_t NODA_flow_control_word(int tx, int rx, int npar, uint32_t port) {
  return (tx ? 1u : 0u) | (rx ? 1u : 0u) << 4 | (npar ? FLOW_WORD_NPAR : 0u) | FLOW_WORD_WRITE | (port & 0x3F) << 24;
}

static int send_word(NODA_Node* node, uint32_t word, uint32_t* answer) {
  const NODA_Route r = NODA_route_of(node);
  uint8_t buffer[HEADER + 8] = {0};
  NODA_put_le32(buffer + HEADER, word);
  const int32_t status = ioctl_set_flow_control(r.device_index, buffer, r.domain, r.port, NODA_PATH_NIC);
  if (answer) *answer = NODA_le32(buffer + HEADER);
  return status;
}

int NODA_update_flow_control_props(NODA_Node* port_group, uint16_t tx, uint16_t rx) {
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:tx_flow_control = %d,rx_flow_control = %d\n", __func__, tx, rx);
  const int a = NODA_set_child_value(port_group, "TxFlowControl", "%s", tx == 1 ? "Enabled" : "Disabled");
  const int b = NODA_set_child_value(port_group, "RxFlowControl", "%s", rx == 1 ? "Enabled" : "Disabled");
  return a || b;
}

static int configured_mc_type(NODA_Node* adapter, char* out) {
  NODA_Node* pm = NODA_find_child(adapter, "ProfileManagement", NODA_KIND_GROUP);
  NODA_Node* cp = pm ? NODA_find_child(pm, "ConfiguredProfile", NODA_KIND_GROUP) : NULL;
  NODA_Node* port = cp ? NODA_find_child(cp, "Port0", NODA_KIND_GROUP) : NULL;
  return !port || NODA_read_prop(port, "MCType", out) != 0;
}

int handle_flow_control_properties(NODA_Node* property, char* value, int mode) {
  if (NODA_in_virtual_function()) snprintf(value, NODA_VALUE_SIZE, "N/A");
  NODA_Node* port_group = NODA_ancestor(property, 1);
  NODA_Node* adapter = NODA_ancestor(property, 2);
  if (!port_group || !adapter) return 1;
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == VK_TYPE_VK2 || generation == VK_TYPE_KORSIT) {
    NODA_set_child_value(port_group, "TxFlowControl", "N/A");
    NODA_set_child_value(port_group, "RxFlowControl", "N/A");
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  const uint32_t port = (uint32_t)NODA_get_port_number(port_group);
  if (mode != NODA_ACCESS_SET) {
    int failed = 0;
    if (generation == VK_TYPE_VK3) {
      const NODA_Route r = NODA_route_of(property);
      uint8_t buffer[HEADER + 4] = {0};
      if (ioctl_get_flow_control(r.device_index, buffer, r.domain, r.port,
                                 NODA_get_port_ioctl_path(NODA_instance_number(adapter), (int32_t)port)) != 0)
        return 1;
      failed = NODA_update_flow_control_props(port_group, NODA_le16(buffer + HEADER), NODA_le16(buffer + HEADER + 2));
    } else {
      uint32_t word = 0;
      if (send_word(property, (port & 0x3F) << 24, &word) != 0) return 1;
      failed = NODA_update_flow_control_props(port_group, word & 0xF, word >> 4 & 0xF);
    }
    if (failed) return 1;
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (generation == VK_TYPE_VK3) {
    NODA_record_status(291);
    return 1;
  }
  char mc_type[256], other[256];
  const int tx_set = strcmp(property->name, "TxFlowControl") == 0;
  if (configured_mc_type(adapter, mc_type) != 0) return 1;
  if (NODA_read_prop(port_group, tx_set ? "RxFlowControl" : "TxFlowControl", other) != 0) return 1;
  const int on = strcasecmp(value, "Enabled") == 0, other_on = strcasecmp(other, "Enabled") == 0;
  const int npar = strcasecmp(mc_type, "NPAR") == 0;
  return send_word(property, NODA_flow_control_word(tx_set ? on : other_on, tx_set ? other_on : on, npar, port), NULL);
}

int NODA_reset_flow_control_properties(NODA_Node* port_group, const char* mc_type) {
  char tx[256], rx[256];
  /* A value that cannot be read is not written as "Disabled". */
  if (NODA_read_prop(port_group, "TxFlowControl", tx) != 0 || NODA_read_prop(port_group, "RxFlowControl", rx) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:flow control of the port cannot be read\n", __func__);
    return 1;
  }
  const uint32_t port = (uint32_t)NODA_get_port_number(port_group);
  const uint32_t word = NODA_flow_control_word(strcasecmp(tx, "Enabled") == 0, strcasecmp(rx, "Enabled") == 0,
                                               strcasecmp(mc_type, "NPAR") == 0, port);
  return send_word(port_group, word, NULL);
}

int handle_vlan_properties(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) snprintf(value, NODA_VALUE_SIZE, "N/A");
  NODA_Node* group = NODA_ancestor(property, 1);
  NODA_Node* function = NODA_ancestor(property, 2);
  NODA_Node* adapter = NODA_ancestor(property, 3);
  if (!group || !function || !adapter) return 1;
  if (NODA_get_controller_type(adapter) == VK_TYPE_VK2) return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  const NODA_Route r = NODA_route_of(property);
  uint8_t config[OEM_EXEC_SIZE] = {0};
  const int32_t status = ioctl_get_oem_exec_cfg(r.device_index, config, r.domain, r.port, NODA_PATH_NIC);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ioctl_get_oem_exec_cfg failed with status = %d\n", __func__, status);
    return 1;
  }
  const int a = NODA_set_child_value(group, "VLANId", "%u", NODA_le16(config + 12));
  const int b = NODA_set_child_value(group, "VLANPriority", "%u", config[14]);
  const int result = NODA_default_accessor(property, value, NODA_ACCESS_GET);
  return a || b ? 1 : result;
}
