#include "iscsi/noda_port_props.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "engine/noda_tree.h"
#include "engine/noda_value.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"

/* --- QoS ------------------------------------------------------------------------ */

int get_iscsi_qos_props(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* qos) {
  uint8_t answer[NODA_QOS_READ_SIZE] = {0};
  const int32_t status = ioctl_get_iscsi_qos(device_index, answer, domain, port, NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_record_status(114);
    return status;
  }
  return NODA_set_child_value(qos, "MaxBytesPerSecond", "%u",
                              NODA_le32(answer, NODA_QOS_READ_THROUGHPUT) / NODA_QOS_UNITS_PER_MBPS) |
         NODA_set_child_value(qos, "MaxIosPerSecond", "%u", NODA_le32(answer, NODA_QOS_READ_IOPS));
}

static int qos_accessor(NODA_Node* property, char* value, int mode, uint32_t mask, size_t at, uint32_t scale) {
  if (!property || !value) return 1;
  const NODA_Route r = NODA_route_of(property);
  if (mode == NODA_ACCESS_SET) {
    /* The number the engine's check read (any base: "0x10" is 16). */
    const NODA_PropertyData* range = NODA_property_data(property);
    int32_t number = 0;
    if (!range || NODA_read_set_number(value, range->min, range->max, &number) != 0) return 1;
    uint8_t request[NODA_QOS_WRITE_SIZE] = {0};
    NODA_put_le32(request, 0, mask);
    NODA_put_le32(request, at, (uint32_t)number * scale);
    const int32_t status = ioctl_set_iscsi_qos(r.device_index, request, r.domain, r.port, NODA_PATH_ISCSI);
    if (status != 0) {
      NODA_record_status(115);
      return status;
    }
    return get_iscsi_qos_props(r.device_index, r.domain, r.port, property->parent) != 0 ? 1 : 0;
  }
  if (get_iscsi_qos_props(r.device_index, r.domain, r.port, property->parent) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_MaxBytesPerSecond(NODA_Node* property, char* value, int mode) {
  return qos_accessor(property, value, mode, NODA_QOS_MASK_THROUGHPUT, NODA_QOS_WRITE_THROUGHPUT,
                      NODA_QOS_UNITS_PER_MBPS);
}

int handle_MaxIosPerSecond(NODA_Node* property, char* value, int mode) {
  return qos_accessor(property, value, mode, NODA_QOS_MASK_IOPS, NODA_QOS_WRITE_IOPS, 1);
}

/* --- iSNS ----------------------------------------------------------------------- */

static int32_t read_discovery(NODA_Route r, uint8_t* record) {
  memset(record, 0, NODA_DISCOVERY_SIZE);
  const int32_t status = ioctl_get_discovery_params(r.device_index, record, r.domain, r.port, NODA_PATH_ISCSI);
  if (status != 0) NODA_record_status(80);
  return status;
}

int get_isns_enabled_prop(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* isns) {
  uint8_t record[NODA_DISCOVERY_SIZE];
  const NODA_Route r = {device_index, domain, port};
  const int32_t status = read_discovery(r, record);
  if (status != 0) return status;
  const int on = (NODA_le16(record, NODA_DISCOVERY_FLAGS) & NODA_DISCOVERY_ISNS) != 0;
  return NODA_set_child_value(isns, "iSNSEnabled", "%s", on ? "Yes" : "No");
}

int handle_iSNSEnabled(NODA_Node* property, char* value, int mode) {
  if (!property || !value) return 1;
  const NODA_Route r = NODA_route_of(property);
  if (mode != NODA_ACCESS_SET) {
    if (get_isns_enabled_prop(r.device_index, r.domain, r.port, property->parent) != 0) return 1;
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  uint8_t record[NODA_DISCOVERY_SIZE];
  int32_t status = read_discovery(r, record);
  if (status != 0) return status;
  const uint16_t flags = NODA_le16(record, NODA_DISCOVERY_FLAGS);
  const int yes = strcasecmp(value, "Yes") == 0;
  if (yes && (flags & NODA_DISCOVERY_ISNS)) return 0;
  /* Only the iSNS bit changes: the servers, the other discovery bits and
   * the entity name stay as the firmware holds them. */
  NODA_put_le16(record, NODA_DISCOVERY_FLAGS,
                yes ? (uint16_t)(flags | NODA_DISCOVERY_ISNS) : (uint16_t)(flags & ~NODA_DISCOVERY_ISNS));
  status = ioctl_set_discovery_params(r.device_index, record, r.domain, r.port, NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_record_status(81);
    return status;
  }
  return get_isns_enabled_prop(r.device_index, r.domain, r.port, property->parent) != 0 ? 1 : 0;
}

/* --- BIOS and active port -------------------------------------------------------------- */

int handle_iSCSIBIOSEnable(NODA_Node* property, char* value, int mode) {
  if (!property || !value) return 1;
  const NODA_Route r = NODA_route_of(property);
  uint8_t config[NODA_BOOT_CONFIG_SIZE] = {0};
  if (ioctl_get_boot_config(r.device_index, config, r.domain, r.port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(141);
    return 1;
  }
  if (mode != NODA_ACCESS_SET) {
    if (NODA_set_own_value(property, "%s", config[0] == 1 ? "Yes" : "No") != 0) return 1;
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  config[0] = strcasecmp(value, "Yes") == 0 ? 1 : 0;
  if (ioctl_set_boot_config(r.device_index, config, r.domain, r.port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(142);
    return 1;
  }
  return 0;
}

int handle_ActivePort(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (!property || !value) return 1;
  const NODA_Route r = NODA_route_of(property);
  uint8_t answer[12] = {0};
  if (ioctl_link_status_query(r.device_index, answer, r.domain, r.port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(94);
    return 1;
  }
  const uint8_t active = answer[0];
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "ActivePort = %d\n", active);
  int failed = 0;
  if (active == 0 || active == 1)
    failed = NODA_set_own_value(property, "%d", active);
  else if (active == NODA_ACTIVE_PORT_NONE)
    failed = NODA_set_own_value(property, "None");
  if (failed) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}
