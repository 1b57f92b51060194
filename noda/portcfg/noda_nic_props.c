#include "portcfg/noda_nic_props.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_discovery.h"
#include "device/noda_function_props.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_os.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_port_attribs.h"
#include "maint/noda_controller_type.h"
#include "maint/noda_vfs.h"
#include "portcfg/noda_profile_desc.h"

static int same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

/* --- vNIC of a physical function ------------------------------------------------ */

#define VNIC_NAME_AT 4

int NODA_get_vnic_config(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* vnic, int32_t path) {
  uint8_t config[NODA_VNIC_CONFIG_SIZE] = {0};
  const int32_t status = ioctl_get_vnic_config(device_index, config, logical_hba, port, path);
  int enabled = 0;
  if (status == 0) {
    enabled = NODA_le32(config) == 1;
  } else if (status != 213) {
    NODA_record_status(186);
    return 1;
  }
  /* The name runs to the end of the answer when the firmware wrote no
   * terminator. */
  const int length = (int)strnlen((const char*)config + VNIC_NAME_AT, NODA_VNIC_CONFIG_SIZE - VNIC_NAME_AT);
  NODA_set_child_value(vnic, "vNICEnabled", "%s", enabled ? "true" : "False");
  NODA_set_child_value(vnic, "vNICName", "%.*s", enabled ? length : 0, (const char*)config + VNIC_NAME_AT);
  return 0;
}

int NODA_get_vnic_status(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* vnic, int32_t path) {
  uint8_t status_record[NODA_VNIC_STATUS_SIZE] = {0};
  if (ioctl_get_vnic_status(device_index, status_record, logical_hba, port, path) != 0) {
    NODA_record_status(185);
    return 1;
  }
  NODA_set_child_value(vnic, "OuterVLANID", "%d", (int32_t)NODA_le32(status_record + 4));
  NODA_set_child_value(vnic, "MinBandwidth", "%d", (int32_t)NODA_le32(status_record + 12));
  NODA_set_child_value(vnic, "MaxBandwidth", "%d", (int32_t)NODA_le32(status_record + 16));
  return 0;
}

static const char* const k_vnic_limits[] = {"OuterVLANID", "MinBandwidth", "MaxBandwidth"};

/* The vNIC's limits, or empty values while it is not enabled. */
static int vnic_limits(NODA_Node* property, char* value, NODA_Node* function, int32_t path, int read_fails) {
  NODA_Node* vnic = property->parent;
  char enabled[NODA_VALUE_SIZE];
  if (NODA_read_prop(vnic, "vNICEnabled", enabled) != 0 && read_fails) return 1;
  if (!same(enabled, "True")) {
    for (size_t i = 0; i < sizeof k_vnic_limits / sizeof k_vnic_limits[0]; ++i)
      NODA_set_child_value(vnic, k_vnic_limits[i], "%s", "");
  } else {
    const NODA_Route r = NODA_route_of(function);
    if (NODA_get_vnic_status(r.device_index, r.domain, r.port, vnic, path) != 0) return 1;
  }
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_NIC_vNIC_config(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_Node* function = NODA_ancestor(property, 2);
  NODA_Node* adapter = NULL;
  const int32_t generation = NODA_generation_above(property, 3, &adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (generation == VK_TYPE_KORSIT) {
    NODA_record_status(259);
    return 1;
  }
  const NODA_Route r = NODA_route_of(function);
  if (NODA_get_vnic_config(r.device_index, r.domain, r.port, property->parent, NODA_PATH_NIC) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_iSCSI_vNIC_config(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* function = NODA_find_enclosing_group(property, "iSCSIPhysicalHBA");
  if (!function) return 1;
  const NODA_Route r = NODA_route_of(function);
  if (NODA_get_vnic_config(r.device_index, r.domain, r.port, property->parent, NODA_PATH_ISCSI) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_NIC_vNIC_bandwidth(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_Node* function = NODA_ancestor(property, 2);
  if (!function) return 1;
  return vnic_limits(property, value, function, NODA_PATH_NIC, 1);
}

int handle_iSCSI_vNIC_bandwidth(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* function = NODA_find_enclosing_group(property, "iSCSIPhysicalHBA");
  if (!function) return 1;
  return vnic_limits(property, value, function, NODA_PATH_ISCSI, 0);
}

/* --- the NIC function and its virtual functions ------------------------------------ */

#define VF_MAC 4
#define VF_VLAN 10
#define VF_TX_RATE 556
#define VF_LINK 560

int group_NICPhysicalHBA(NODA_Node* group) {
  const int32_t index = NODA_get_vk_port_number(group);
  NODA_delete_group_instances(group, "NICLogicalHBA");
  int32_t count = 0;
  NODA_count_vfs(group, index, &count, 1);
  return 0;
}

/* The driver's record of the virtual function a property belongs to. */
static int vf_record(NODA_Node* property, uint8_t* record, int needs_ifname, const char* caller) {
  NODA_Node* vf = property->parent;
  NODA_Node* function = NODA_ancestor(property, 2);
  if (!function) return 1;
  if (needs_ifname) {
    char ifname[NODA_VALUE_SIZE];
    if (NODA_read_prop(function, "IfName", ifname) != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get IfName.\n", caller);
      return 1;
    }
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:IfName = %s\n", caller, ifname);
  }
  char id[NODA_VALUE_SIZE];
  NODA_read_prop(vf, "VFID", id);
  memset(record, 0, NODA_VF_INFO_SIZE);
  record[0] = (uint8_t)atoi(id);
  NODA_DeviceHandle handle = NODA_nic_handle(NODA_get_vk_port_number(property));
  return !handle || NODA_ndis_query_oid(handle, NODA_OID_VF_INFO, record, NODA_VF_INFO_SIZE) != 0;
}

static int vf_write_refused(void) {
  NODA_record_status(261);
  return 1;
}

int handle_niclogicalhba_macaddress(NODA_Node* property, char* value, int mode) {
  if (mode == NODA_ACCESS_SET) return vf_write_refused();
  uint8_t record[NODA_VF_INFO_SIZE];
  if (vf_record(property, record, 1, __func__) != 0) return 1;
  NODA_set_mac_value(property->parent, property->name, record + VF_MAC);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_niclogicalhba_vlanid(NODA_Node* property, char* value, int mode) {
  if (mode == NODA_ACCESS_SET) return vf_write_refused();
  uint8_t record[NODA_VF_INFO_SIZE];
  if (vf_record(property, record, 1, __func__) != 0) return 1;
  NODA_set_own_value(property, "%d", NODA_le16(record + VF_VLAN));
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_niclogicalhba_txrate(NODA_Node* property, char* value, int mode) {
  if (mode == NODA_ACCESS_SET) return vf_write_refused();
  uint8_t record[NODA_VF_INFO_SIZE];
  if (vf_record(property, record, 1, __func__) != 0) return 1;
  NODA_set_own_value(property, "%d", (int32_t)NODA_le32(record + VF_TX_RATE));
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_LinkStatus(NODA_Node* property, char* value, int mode) {
  (void)mode;
  uint8_t record[NODA_VF_INFO_SIZE];
  if (vf_record(property, record, 0, __func__) != 0) return 1;
  return NODA_show_value(property, value, NODA_le32(record + VF_LINK) != 0 ? "Up" : "Down");
}

int handle_NICPhysicalHBA_LogicalLinkStatus(NODA_Node* property, char* value, int mode) {
  (void)mode;
  const NODA_Route r = NODA_route_of(property);
  if (NODA_update_logical_link_status(r.device_index, r.domain, r.port, property->parent, NODA_PATH_NIC) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_NICPhysicalHBA_MTUSize(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_update_nic_mtu(property->parent, NODA_get_vk_port_number(property)) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Failed to get th MTUSize for this nic interface\n");
    return 1;
  }
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* --- NICCIM ----------------------------------------------------------------------------- */

static NODA_Node* first_nic(NODA_Node* property) {
  NODA_Node* adapter = NODA_ancestor(property, 2);
  return adapter ? NODA_find_first_instance(adapter, "NICPhysicalHBA") : NULL;
}

int handle_NICCIM_PortControllerName(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* nic = first_nic(property);
  if (!nic) return NODA_show_value(property, value, "N/A");
  NODA_Node* pci = NODA_find_child(nic, "PCI", NODA_KIND_GROUP);
  if (!pci) return 1;
  char bus[NODA_VALUE_SIZE], device[NODA_VALUE_SIZE];
  if (NODA_read_prop(pci, "BusNumber", bus) == 0 && NODA_read_prop(pci, "DeviceNumber", device) == 0)
    NODA_set_own_value(property, "Korvat Arkavellon at %s:%s", bus, device);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_NICCIM_ControllerType(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return NODA_show_value(property, value, first_nic(property) ? "Ethernet" : "N/A");
}

int handle_NICCIM_ProtocolSupported(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return NODA_show_value(property, value, first_nic(property) ? "IEEE P802.3ae" : "N/A");
}

int handle_NICCIM_MaxSupportedController(NODA_Node* property, char* value, int mode) {
  (void)mode;
  int count = 0;
  for (NODA_Node* nic = first_nic(property); nic; nic = NODA_next_instance(nic)) ++count;
  NODA_set_own_value(property, "%d", count);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* --- CIM ---------------------------------------------------------------------------------- */

#define NO_IPV4 "0.0.0.0"
#define NO_IPV6 "0000:0000:0000:0000"
static const char k_capabilities[] = "LoadBalancing,FailOver,WakeOnLAN";

int handle_CIM_ProtocolIfType(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return NODA_show_value(property, value, "Ethernet CSMA/CD");
}

int handle_CIM_LinkTechnology(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return NODA_show_value(property, value, "Ethernet");
}

int handle_CIM_Capabilities(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return NODA_show_value(property, value, k_capabilities);
}

int handle_CIM_EnabledCapabilities(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return NODA_show_value(property, value, k_capabilities);
}

/* A host-interface update of the CIM group, then the stored value out. */
typedef int (*CimUpdate)(NODA_Node* nic_group, NODA_Node* cim_group);
static int cim_update(NODA_Node* property, char* value, CimUpdate update) {
  NODA_Node* cim = property->parent;
  NODA_Node* nic = NODA_ancestor(property, 2);
  if (!nic || update(nic, cim) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_CIM_IPProtocolIfType(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return cim_update(property, value, NODA_update_ip_protocol_if_type);
}

int handle_CIM_SubnetMask(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return cim_update(property, value, NODA_update_subnet_mask);
}

int handle_CIM_GateWay(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return cim_update(property, value, NODA_update_gateway);
}

int handle_CIM_IPv6GateWay(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return cim_update(property, value, NODA_update_ipv6_gateway);
}

/* The function's address of one family when the interface type names that
 * family ('family' or 'also'), else the fallback. */
static int family_address(NODA_Node* property, char* value, const char* family, const char* also, const char* none) {
  NODA_Node* nic = NODA_ancestor(property, 2);
  char type[NODA_VALUE_SIZE], address[NODA_VALUE_SIZE] = "";
  if (!nic || NODA_read_prop(property->parent, "IPProtocolIfType", type) != 0) return 1;
  if ((same(type, family) || same(type, also)) && NODA_get_function_ip_address(nic, address, family) != 0) return 1;
  return NODA_show_value(property, value, address[0] ? address : none);
}

int handle_CIM_IPv4Address(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return family_address(property, value, "IPv4", "IPv4/v6", NO_IPV4);
}

int handle_CIM_IPv6Address(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return family_address(property, value, "IPv6", "IPv4/v6", NO_IPV6);
}

int handle_CIM_IPProtocolEndPointName(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* nic = NODA_ancestor(property, 2);
  char type[NODA_VALUE_SIZE], address[NODA_VALUE_SIZE] = "";
  if (!nic || NODA_read_prop(property->parent, "IPProtocolIfType", type) != 0) return 1;
  if (same(type, "N/A")) return NODA_show_value(property, value, NO_IPV4);
  const int v4 = same(type, "IPv4"), v6 = same(type, "IPv6") || same(type, "IPv4/v6");
  if (!v4 && !v6) return NODA_show_value(property, value, "");
  if (NODA_get_function_ip_address(nic, address, v4 ? "IPv4" : "IPv6") != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, v4 ? "%s; Failed to get the IPv4Address\n" : "%s; Failed to get the IPv6Address\n",
             __func__);
    return 1;
  }
  return NODA_show_value(property, value, address[0] ? address : v4 ? NO_IPV4 : NO_IPV6);
}

int handle_CIM_AddressOrigin(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* cim = property->parent;
  NODA_Node* nic = NODA_ancestor(property, 2);
  char ifname[NODA_VALUE_SIZE], mac[NODA_VALUE_SIZE], ipv4[NODA_VALUE_SIZE];
  if (!nic || NODA_read_prop(nic, "IfName", ifname) != 0 || NODA_read_prop(nic, "MACAddress", mac) != 0 ||
      NODA_read_prop(cim, "IPv4Address", ipv4) != 0)
    return 1;
  if (NODA_update_address_origin(cim, ifname, mac, ipv4) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}
