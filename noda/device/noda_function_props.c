#include "device/noda_function_props.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_discovery.h"
#include "device/noda_mbox_catalog.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"

static int is_named(const NODA_Node* node, const char* name) {
  return node && node->name && strcasecmp(node->name, name) == 0;
}

/* --- NIC function ------------------------------------------------------------ */

int NODA_update_nic_ifname(NODA_Node* node, int32_t nic_index) {
  if (nic_index < 1 || nic_index > NODA_MAX_FUNCTIONS ||
      NODA_set_child_value(node, "IfName", "%s", noda_glob.nic_ifname[nic_index - 1]) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to update NIC Ifname\n", __func__);
    return 1;
  }
  return 0;
}

int NODA_update_nic_mtu(NODA_Node* node, int32_t nic_index) {
  NODA_DeviceHandle handle = NODA_nic_handle(nic_index);
  uint32_t mtu = handle ? NODA_get_max_frame_size(handle) : 0xFFFFFFFFu;
  if (mtu == 0xFFFFFFFFu) return 1;
  return NODA_set_child_value(node, "MTUSize", "%d", (int)mtu);
}

int NODA_update_nic_mac_address(NODA_Node* node) {
  uint8_t mac[6];
  NODA_DeviceHandle handle = NODA_nic_handle(NODA_get_vk_port_number(node));
  if (!handle || NODA_get_current_address(handle, mac) != 0) return 1;
  return NODA_set_child_value(node, "MACAddress", "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3],
                              mac[4], mac[5]);
}

int NODA_set_not_supported_in_os(NODA_Node* node, const char* value) {
  (void)node;
  (void)value;
  NODA_record_status(70);
  return 1;
}

int NODA_get_over_temperature(NODA_Node* node, int32_t nic_index) {
  NODA_DeviceHandle handle = NODA_nic_handle(nic_index);
  uint32_t reason = handle ? NODA_ndis_query_value(handle, NODA_OID_LINK_DOWN_REASON) : 0xFFFFFFFFu;
  NODA_set_child_value(node, "PHYLinkDownReason", "%d", (int32_t)reason);
  return 0;
}

/* --- PCI identity and link --------------------------------------------------- */

int NODA_get_pci_bdf(int32_t index, int32_t unused, char* bus, char* device, char* function, char* serial,
                     int32_t kind, const uint8_t* record, int32_t status) {
  (void)unused;
  if (!record || !bus || !device || !function || !serial) return 1;
  if (status == 0) {
    snprintf(bus, NODA_VALUE_SIZE, "0x%x", record[NODA_CA_PCI_BUS]);
    snprintf(device, NODA_VALUE_SIZE, "0x%x", record[NODA_CA_PCI_DEVICE]);
    snprintf(function, NODA_VALUE_SIZE, "0x%x", record[NODA_CA_PCI_FUNCTION]);
    NODA_record_text(record, NODA_CA_SERIAL, NODA_CA_TEXT_32, serial);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:serial_number = %s\n", __func__, serial);
    return 0;
  }
  if (kind == NODA_KIND_NIC_FUNCTION && index >= 1 && index <= NODA_MAX_FUNCTIONS) {
    const NODA_PciLocation* pci = &noda_glob.nic_pci[index - 1];
    snprintf(bus, NODA_VALUE_SIZE, "0x%x", pci->bus);
    snprintf(device, NODA_VALUE_SIZE, "0x%x", pci->device);
    snprintf(function, NODA_VALUE_SIZE, "0x%x", pci->function);
    snprintf(serial, NODA_VALUE_SIZE, "0");
    return 0;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Controller Attributes IOCTL failed.\n", __func__);
  return 1;
}

int NODA_get_pci_ids(int32_t index, char* device_id) {
  if (!device_id) return 1;
  uint16_t id = index >= 1 && index <= NODA_MAX_FUNCTIONS ? noda_glob.nic_pci[index - 1].device_id : 0;
  snprintf(device_id, NODA_VALUE_SIZE, "0x%04x", id);
  return 0;
}

static const char* nic_link_speed_text(uint32_t generation) {
  switch (generation) {
    case 1: return "2.5 GHz";
    case 2: return "5 GHz";
    case 3: return "8 GHz";
    default: return "N/A";
  }
}

/* Width codes of the firmware's answer as it reports them: 16 and 32 lanes
 * come as the codes 0x16 and 0x32; any other code leaves the text. */
static const char* iscsi_width_text(uint8_t code) {
  switch (code) {
    case 0x01: return "x1";
    case 0x02: return "x2";
    case 0x04: return "x4";
    case 0x08: return "x8";
    case 0x16: return "x16";
    case 0x32: return "x32";
    default: return NULL;
  }
}

static const char* iscsi_speed_text(uint8_t code) {
  switch (code) {
    case 1: return "2.5 GHz";
    case 2: return "5.0 GHz";
    default: return "8 GHz";
  }
}

int NODA_get_pcie_link_property(int32_t index, uint8_t domain, uint8_t port, int32_t unused, NODA_Node* group,
                                const char* property, char* out) {
  (void)unused;
  if (!property || !out) return 1;
  const int width = strcasecmp(property, "PCIExpressBusWidth") == 0;
  if (is_named(group, "NICPhysicalHBA")) {
    NODA_DeviceHandle handle = NODA_nic_handle(index);
    uint32_t value = 0;
    if (!handle || NODA_ndis_query_oid(handle, width ? NODA_OID_PCIE_LINK_WIDTH : NODA_OID_PCIE_LINK_SPEED, &value,
                                       sizeof value) != 0)
      return 1;
    if (width)
      snprintf(out, NODA_VALUE_SIZE, "x%u", value);
    else
      snprintf(out, NODA_VALUE_SIZE, "%s", nic_link_speed_text(value / 2560));
    return 0;
  }
  if (is_named(group, "iSCSIPhysicalHBA")) {
    uint8_t info[4] = {0};
    if (ioctl_get_pcie_info(index, info, domain, port, 0) != 0) {
      NODA_record_status(199);
      return 1;
    }
    const char* text = width ? iscsi_width_text(info[0]) : iscsi_speed_text(info[2]);
    if (text) snprintf(out, NODA_VALUE_SIZE, "%s", text);
    return 0;
  }
  return 0;
}

/* --- driver --------------------------------------------------------------------- */

int NODA_update_driver_name(NODA_Node* node, int32_t unused, int32_t kind) {
  (void)unused;
  NODA_Node* driver = node ? NODA_find_child(node, "Driver", NODA_KIND_GROUP) : NULL;
  if (!driver) return 1;
  return NODA_set_child_value(driver, "DriverName", "%s",
                              kind == NODA_KIND_ISCSI_FUNCTION ? "vk2iscsi.sys" : "gnnic.sys");
}

int NODA_get_driver_version(NODA_Node* node, int32_t unused1, int32_t unused2, const uint8_t* record,
                            int32_t status) {
  (void)unused1;
  (void)unused2;
  NODA_Node* driver = node ? NODA_find_child(node, "Driver", NODA_KIND_GROUP) : NULL;
  if (driver && record && status == 0) {
    char version[NODA_CA_TEXT_32 + 1];
    NODA_record_text(record, NODA_CA_DRIVER_VERSION, NODA_CA_TEXT_32, version);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "Driver version = %s\n", version);
    if (NODA_set_child_value(driver, "DriverVersion", "%s", version) == 0) return 0;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%sFailed to get driver details\n", __func__);
  return 1;
}
