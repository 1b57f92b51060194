/* The port groups of an adapter: created once at start-up with the
 * properties the firmware does not change while the host runs; the other
 * properties of a port are served by their accessors. */
#include "portcfg/noda_port_discovery.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_adapter_attribs.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_app_tlv.h"
#include "portcfg/noda_channels.h"
#include "portcfg/noda_dcbx.h"
#include "schema/noda_schema.h"

/* The physical function of port 'port': iSCSI functions first, then NIC
 * functions, each in instance order, with a context. */
static NODA_Node* function_of_port(NODA_Node* adapter, int port) {
  /* The order decides which function stands for a port that both kinds report: the iSCSI one is
     found first. */
  static const char* const kinds[] = {"iSCSIPhysicalHBA", "NICPhysicalHBA"};
  char text[12];  /* any int */
  snprintf(text, sizeof text, "%d", port);
  for (int k = 0; k < 2; ++k)
    for (NODA_Node* f = NODA_find_first_instance(adapter, kinds[k]); f; f = NODA_next_instance(f)) {
      /* Emptied for each function, so a failed read cannot leave the previous function's number to
         be matched. The numbers are compared as text: "01" would not match port 1. */
      char value[NODA_VALUE_SIZE] = "";
      if (NODA_get_child_property(f, "PortNumber", value) == 0 && strcasecmp(value, text) == 0 &&
          NODA_get_vk_port_number(f) > 0)
        return f;
    }
  return NULL;
}

int NODA_update_port_name(int32_t device_index, NODA_Node* port_group) {
  NODA_Node* adapter = NODA_find_enclosing_group(port_group, "Vandrel");
  const int32_t type = NODA_get_controller_type(adapter);
  /* Without a known generation neither the command nor the count of named ports can be chosen. */
  if (type == NODA_VK_TYPE_FAILED || type == VK_TYPE_UNKNOWN) return 1;
  if (noda_glob.virtual_function) NODA_set_child_value(port_group, "PortName", "N/A");
  const int32_t port = NODA_get_port_number(port_group);
  const int32_t path = NODA_get_port_ioctl_path(NODA_get_adapter_number(adapter), port);
  /* One character per port, indexed by the port number. */
  uint8_t names[4] = {0};
  int32_t status = type == VK_TYPE_VK2 ? ioctl_get_port_name(device_index, names, 0, (uint8_t)port, path)
                                       : ioctl_get_port_name_v1(device_index, names, 0, (uint8_t)port, path);
  if (status != 0) {
    NODA_record_status(75);
    return 1;
  }
  /* The older firmware names two ports only. */
  const int32_t named = type == VK_TYPE_VK2 ? 2 : 4;
  /* Keeps the index within the names that the firmware filled. Port 2 on VK2 is no error: the call
     returns 0 and PortName stays as it was. */
  if (port < 0 || port >= named) return 0;
  /* The byte is shown as a character, so 0x41 reads "A". */
  return NODA_set_child_value(port_group, "PortName", "%c", names[port]);
}

/* PHY details: type, interface, the marker that validates the speed words. */
#define PHY_DETAILS_SIZE 24
#define PHY_INTERFACE 2
#define PHY_MARKER 8
#define PHY_AN_SPEEDS 12
#define PHY_FIXED_SPEEDS 14
/* The two speed words count only when the marker word holds this value; with any other value both
   lists read "N/A". */
#define PHY_SPEEDS_VALID 0xFEEC

/* Indexed directly by the interface code of the PHY details, so the order must not change. Code 6
   is "BASET_10GB_TYPE", code 13 is "Not Supported", and codes from 14 on lie outside the table. */
static const char* const k_interface_types[] = {
    "CX4_10GB_TYPE",   "XFP_10GB_TYPE",   "SFP_1GB_TYPE",    "SFP_PLUS_10GB_TYPE", "KR_10GB_TYPE",
    "KX4_10GB_TYPE",   "BASET_10GB_TYPE", "BASET_1000_TYPE", "BASEX_1000_TYPE",    "SGMII_TYPE",
    "QSFP_TYPE",       "KR4_TYPE",        "KR2_TYPE",        "Not Supported",
};
#define INTERFACE_TYPE_COUNT (sizeof k_interface_types / sizeof k_interface_types[0])

/* The index is the bit number: bit 0 is "10Mb" and bit 5 is "40Gb". A new speed belongs at the
   position of its bit. */
static const char* const k_speed_bits[] = {"10Mb", "100Mb", "1Gb", "10Gb", "20Gb", "40Gb"};

/* Walks the bits from low to high and puts a comma before each name but the first: 0x000C has bits
   2 and 3 and gives "1Gb,10Gb". The capacity must be at least 1, because the terminator is written
   at once. */
void NODA_speed_list_text(uint16_t bits, char* out, size_t capacity) {
  size_t used = 0;
  out[0] = '\0';
  for (size_t b = 0; b < sizeof k_speed_bits / sizeof k_speed_bits[0]; ++b) {
    if (!(bits & (1u << b))) continue;
    int n = snprintf(out + used, capacity - used, "%s%s", used ? "," : "", k_speed_bits[b]);
    /* snprintf returns the length it wanted, so a result that reaches the space left means the
       name was cut, and the list ends there. All six names need 29 characters and the terminator,
       so a buffer of 30 bytes never gets here. */
    if (n < 0 || (size_t)n >= capacity - used) break;
    used += (size_t)n;
  }
  /* Also reached when only bits without a name are set: 0x0040 gives "0". */
  if (used == 0) snprintf(out, capacity, "0");
}

/* Shared by the interface type and the speed lists, each of which sends its own command. The
   record is cleared first, and its words may be used only when the returned status is 0. */
static int32_t read_phy_details(int32_t device_index, NODA_Node* port_group, uint8_t details[PHY_DETAILS_SIZE]) {
  NODA_Node* adapter = NODA_find_enclosing_group(port_group, "Vandrel");
  const int32_t port = NODA_get_port_number(port_group);
  memset(details, 0, PHY_DETAILS_SIZE);
  return ioctl_get_phy_details(device_index, details, 0, (uint8_t)port,
                               NODA_get_port_ioctl_path(NODA_get_adapter_number(adapter), port));
}

int NODA_update_interfacetype(int32_t device_index, NODA_Node* port_group) {
  const int32_t type = NODA_get_controller_type(NODA_find_enclosing_group(port_group, "Vandrel"));
  if (type == NODA_VK_TYPE_FAILED) return 1;
  uint8_t details[PHY_DETAILS_SIZE];
  if (read_phy_details(device_index, port_group, details) != 0) {
    /* The property gets "N/A" even though the call reports failure, so the tree does not keep its
       initial text. */
    NODA_set_child_value(port_group, "InterfaceType", "N/A");
    return 1;
  }
  const uint16_t code = NODA_record_u16(details, PHY_INTERFACE);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:interface type = %d\n", __func__, code);
  /* Checked before the table is indexed, since the code comes straight from the firmware. */
  if (code >= INTERFACE_TYPE_COUNT) {
    NODA_set_child_value(port_group, "InterfaceType", "N/A");
    return 1;
  }
  return NODA_set_child_value(port_group, "InterfaceType", "%s", k_interface_types[code]) != 0;
}

int NODA_update_speed_props(int32_t device_index, NODA_Node* port_group) {
  const int32_t type = NODA_get_controller_type(NODA_find_enclosing_group(port_group, "Vandrel"));
  if (type == NODA_VK_TYPE_FAILED) return 1;
  /* VK2 is answered without a command, and this counts as success. */
  if (type == VK_TYPE_VK2) {
    NODA_set_child_value(port_group, "ANSpeedsSupported", "N/A");
    NODA_set_child_value(port_group, "ForceSpeedsSupported", "N/A");
    return 0;
  }
  uint8_t details[PHY_DETAILS_SIZE];
  const int32_t status = read_phy_details(device_index, port_group, details);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:Status of ioctl_get_phy_details = %d\n", __func__, status);
  if (status != 0) {
    NODA_record_status(228);
    return 1;
  }
  /* The command can succeed and still bring no usable speeds. That is not a failure: the result is
     1 only when a property could not be written. */
  if (NODA_record_u16(details, PHY_MARKER) != PHY_SPEEDS_VALID) {
    int failed = NODA_set_child_value(port_group, "ANSpeedsSupported", "N/A") != 0;
    failed |= NODA_set_child_value(port_group, "ForceSpeedsSupported", "N/A") != 0;
    return failed;
  }
  char automatic[NODA_VALUE_SIZE], forced[NODA_VALUE_SIZE];
  NODA_speed_list_text(NODA_record_u16(details, PHY_AN_SPEEDS), automatic, sizeof automatic);
  NODA_speed_list_text(NODA_record_u16(details, PHY_FIXED_SPEEDS), forced, sizeof forced);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:temp_speed_supported for Auto = %s\n", __func__, automatic);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:temp_speed_supported for Force = %s\n", __func__, forced);
  /* Both lists are written even if the first write fails. The comparison with 0 turns each result
     into 0 or 1 before they are joined. */
  int failed = NODA_set_child_value(port_group, "ANSpeedsSupported", "%s", automatic) != 0;
  failed |= NODA_set_child_value(port_group, "ForceSpeedsSupported", "%s", forced) != 0;
  return failed;
}

static void create_priority_groups(NODA_Node* port_group) {
  static const char* const settings[] = {"AdministratorPGSetting", "PeerPGSetting", "OperationalPGSettings"};
  /* Runs parallel to the settings array: builder s creates the instances of setting s, so both
     must change together. */
  NODA_Node* (*const builders[])(NODA_Node*, NODA_Node*, NODA_Node*, const char*) = {
      create_AdministratorPGSetting_PG, create_PeerPGSetting_PG, create_OperationalPGSettings_PG};
  NODA_Node* dcbx = NODA_find_child(port_group, "DCBX", NODA_KIND_GROUP);
  NODA_Node* groups = dcbx ? NODA_find_child(dcbx, "PriorityGroups", NODA_KIND_GROUP) : NULL;
  for (int s = 0; groups && s < 3; ++s) {
    NODA_Node* setting = NODA_find_child(groups, settings[s], NODA_KIND_GROUP);
    /* Eight priority groups for each setting. A setting or parent group that is not in the tree is
       passed over silently. */
    for (int pg = 0; setting && pg < 8; ++pg) builders[s](setting, NULL, NULL, NULL);
  }
}

/* One TLV setting's instances from its parameter set; 1 when the DCBX read
 * failed or the administrator setting lacks its add action. */
static int create_tlv_instances(int32_t device_index, NODA_Node* port_group, NODA_Node* tlv_groups, int set) {
  /* This array, the messages, the builders and the parameter sets share the index 'set', so their
     order must agree. The administrator setting must stay at 0, because the add action is looked
     up for that index. */
  static const char* const names[] = {"AdministratorTLVSetting", "OperationalTLVSettings", "PeerTLVSetting"};
  static const char* const failures[] = {"%s:Get DCBX CFG params failed for Administrator TLV.\n",
                                          "%s:Get DCBX CFG params failed for Operational TLV.\n",
                                          "%s:Get DCBX CFG params failed for Peer TLV.\n"};
  const NODA_TlvBuilder builders[] = {create_AdministratorTLVSetting_ApplicationTLV,
                                      create_OperationalTLVSettings_ApplicationTLV,
                                      create_PeerTLVSetting_ApplicationTLV};
  static const int parameter_sets[] = {NODA_DCBX_ADMINISTRATOR, NODA_DCBX_OPERATIONAL, NODA_DCBX_PEER};
  NODA_Node* adapter = NODA_find_enclosing_group(port_group, "Vandrel");
  const int32_t port = NODA_get_port_number(port_group);
  uint8_t record[NODA_DCBX_RECORD_SIZE] = {0};
  /* The state byte of the request selects which parameter set the firmware returns; the answer
     arrives in the same record. */
  record[NODA_DCBX_STATE] = (uint8_t)parameter_sets[set];
  if (ioctl_get_dcbx_cfg_params(device_index, record, 0, (uint8_t)port,
                                NODA_get_port_ioctl_path(NODA_get_adapter_number(adapter), port)) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, failures[set], __func__);
    return 1;
  }
  NODA_Node* setting = tlv_groups ? NODA_find_child(tlv_groups, names[set], NODA_KIND_GROUP) : NULL;
  NODA_Node* add = NULL;
  /* Only the administrator setting needs an add action, which is handed on with its instances. The
     other two pass NULL, and if their setting is missing they are skipped with 0. */
  if (set == 0) {
    add = setting ? NODA_find_child(setting, "AddApplicationTLV", NODA_KIND_ACTION) : NULL;
    if (!add) return 1;
  }
  if (setting) NODA_create_tlv_instances(setting, builders[set], record, add);
  return 0;
}

int NODA_get_port_discovery_config(NODA_Node* adapter) {
  const int32_t number = NODA_get_adapter_number(adapter);
  for (int port = 0; port < NODA_PORTS_PER_ADAPTER; ++port) {
    NODA_Node* function = function_of_port(adapter, port);
    /* A port that no function reports gets no group, so the groups of an adapter may skip port
       numbers. */
    if (!function) continue;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:j = %d phba = %s%d bitmap = %d\n", __func__, port, function->name,
             NODA_instance_number(function),
             number >= 0 && number < NODA_MAX_ADAPTERS ? noda_glob.port_flags[number][port] : 0);
    NODA_Node* group = create_PortDiscoveryAndConfiguration(adapter, NULL, NULL, NULL);
    if (!group) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_CRITICAL, "%s:Failed to initialize PortDiscoveryAndConfiguration group.\n",
               __func__);
      continue;
    }
    const int32_t device_index = NODA_get_vk_port_number(function);
    /* The port keeps a context of its own with the function's device
     * index; the teardown frees it with the function's. */
    NODA_attach_adapter_context(group, (uint32_t)device_index);
    /* Stored before the update calls below, which ask for the port number of this group. */
    NODA_set_child_value(group, "PortNumber", "%d", port);
    /* The results of these updates are not checked: a property that fails does not stop the
       remaining ones or the port itself. */
    NODA_update_port_name(device_index, group);
    NODA_update_interfacetype(device_index, group);
    NODA_update_speed_props(device_index, group);
    NODA_update_is_clear_counter(device_index, group);
    create_priority_groups(group);
    NODA_Node* dcbx = NODA_find_child(group, "DCBX", NODA_KIND_GROUP);
    NODA_Node* tlv_groups = dcbx ? NODA_find_child(dcbx, "ApplicationTLVGroups", NODA_KIND_GROUP) : NULL;
    int ended = 0;
    /* The first set that fails ends the loop, so a failed administrator read also leaves out the
       operational and peer instances. */
    for (int set = 0; set < 3 && !ended; ++set) ended = create_tlv_instances(device_index, group, tlv_groups, set);
    /* The group stays in the tree with what it has so far; only the channels of this port are
       skipped, and the next port goes on as usual. */
    if (ended) continue;
    const int32_t type = NODA_get_controller_type(adapter);
    if (type == VK_TYPE_VK3 || type == VK_TYPE_KESTRUNE) NODA_get_multi_channels_info(port, group);
  }
  return 0;
}
