#include "iscsi/noda_port_attribs.h"

#include <string.h>
#include <strings.h>

#include "device/noda_devstate.h"
#include "device/noda_discovery.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"

static const char* const k_speed_texts[] = {"Unknown", "less than 1Mb", "less than 1Gb", "1Gb", "10Gb", "20Gb", "40Gb"};

const char* NODA_port_speed_text(uint32_t code) {
  return code < sizeof k_speed_texts / sizeof k_speed_texts[0] ? k_speed_texts[code] : NULL;
}

static uint32_t read_u32(const uint8_t* at) {
  uint32_t v;
  memcpy(&v, at, sizeof v);
  return v;
}

int NODA_update_permanent_mac(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* group,
                              NODA_Node* property) {
  if (!group || !property) return 1;
  uint8_t answer[NODA_MAC_QUERY_SIZE] = {0};
  answer[1] = NODA_MAC_QUERY_PERMANENT;
  if (ioctl_query_mac_address(device_index, answer, logical_hba, port, NODA_PATH_ISCSI) != 0) return 1;
  const char* name = strcasecmp(property->name, "MACAddress") == 0 ? "MACAddress" : "PermanentMACAddress";
  const uint8_t* m = answer + NODA_MAC_QUERY_ADDRESS;
  return NODA_set_child_value(group, name, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

int NODA_update_nic_config(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* group) {
  uint8_t answer[NODA_NIC_CONFIG_SIZE] = {0};
  if (ioctl_get_nic_config(device_index, answer, sizeof answer, logical_hba, port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(93);
    return 1;
  }
  int failed = NODA_set_child_value(group, "MaxMTUSize", "%d", (int)read_u32(answer + NODA_NIC_CONFIG_MTU));
  const char* speed = NODA_port_speed_text(read_u32(answer + NODA_NIC_CONFIG_SPEED));
  if (speed) failed |= NODA_set_child_value(group, "PortMaxSpeed", "%s", speed);
  return failed ? 1 : 0;
}

int NODA_update_logical_link_status(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* group,
                                    int32_t path) {
  const char* state = NULL;
  if (path == NODA_PATH_ISCSI) {
    uint8_t answer[NODA_LINK_STATUS_SIZE] = {0};
    if (ioctl_link_status_query_v1(device_index, answer, logical_hba, port, NODA_PATH_ISCSI) != 0) {
      NODA_record_status(227);
      return 1;
    }
    const uint8_t link = answer[NODA_LINK_STATUS_LOGICAL];
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "LogicalLinkStatus = %d\n", link);
    state = link == 1 ? "Up" : link == 0 ? "Down" : NULL;
  } else {
    const int media = NODA_get_media_state(NODA_nic_handle(device_index));
    state = media == NODA_MEDIA_CONNECTED ? "Up" : media == NODA_MEDIA_DISCONNECTED ? "Down" : NULL;
  }
  if (!state) return 0;
  return NODA_set_child_value(group, "LogicalLinkStatus", "%s", state) ? 1 : 0;
}

/* --- accessors of the iSCSI port (read-only: the mode does not matter) ----------- */

int handle_port_config_props(NODA_Node* property, char* value, int mode) {
  (void)mode;
  const NODA_Route r = NODA_route_of(property);
  if (NODA_update_nic_config(r.device_index, r.domain, r.port, property->parent) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_LogicalLinkStatus(NODA_Node* property, char* value, int mode) {
  (void)mode;
  const NODA_Route r = NODA_route_of(property);
  if (NODA_update_logical_link_status(r.device_index, r.domain, r.port, property->parent, NODA_PATH_ISCSI) != 0)
    return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress(NODA_Node* property, char* value, int mode) {
  (void)mode;
  const NODA_Route r = NODA_route_of(property);
  if (NODA_update_permanent_mac(r.device_index, r.domain, r.port, property->parent, property) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}
