#include "maint/noda_erase.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))
#define MAX_INSTANCES 1024

static NODA_EraseServices g_services;

void NODA_register_erase_services(const NODA_EraseServices* services) {
  if (services)
    g_services = *services;
  else
    memset(&g_services, 0, sizeof g_services);
}

static int not_available(const char* name) {
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:not available\n", name);
  return 1;
}

/* Runs a group's action through the handler the registry bound to it, with
 * 'first' as its first parameter. 1 when the group has no such action
 * ('missing' set) or nothing is bound to it. */
static int run_action(NODA_Node* group, const char* name, const char* first, int* missing) {
  NODA_Node* action = group ? NODA_find_child(group, name, NODA_KIND_ACTION) : NULL;
  const NODA_ActionRecord* record = action ? action->payload : NULL;
  if (missing) *missing = record == NULL;
  if (!record) return 1;
  if (!record->handler) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:%s Not Implimented\n", __func__, name);
    return 1;
  }
  char params[NODA_PARAMS_SIZE] = "";
  if (first) snprintf(params, NODA_VALUE_SIZE, "%s", first);
  return record->handler(group, action, params);
}

static int refused_on_virtual_function(void) {
  if (!noda_glob.virtual_function) return 0;
  NODA_record_status(256);
  return 1;
}

static int32_t send_erase(int32_t device_index, uint32_t area, uint8_t domain, uint8_t port, int32_t path) {
  uint8_t request[NODA_ERASE_REQUEST_SIZE] = {0};
  NODA_record_put_u32(request, 0, NODA_ERASE_OPERATION);
  NODA_record_put_u32(request, 4, area);
  return ioctl_erase_flash_region(device_index, request, domain, port, path);
}

/* The instance numbers of a type below a group, ascending; the count, or
 * -1 when they cannot be collected. */
static int32_t instances_of(NODA_Node* group, const char* type, int32_t* numbers) {
  int32_t count = 0;
  return NODA_collect_valid_instances(group, type, numbers, MAX_INSTANCES, &count) == 0 ? count : -1;
}

/* --- routes ------------------------------------------------------------------------- */

int NODA_delete_available_routes(NODA_Node* iscsi_function) {
  NODA_Node* network = iscsi_function ? NODA_find_child(iscsi_function, "Network", NODA_KIND_GROUP) : NULL;
  NODA_Node* tcpip = network ? NODA_find_child(network, "TCPIPConfiguration", NODA_KIND_GROUP) : NULL;
  NODA_Node* routes = tcpip ? NODA_find_child(tcpip, "RouteTable", NODA_KIND_GROUP) : NULL;
  if (!routes) return 1;
  int missing = 0;
  if (run_action(routes, "RefreshRouteTableEntry", NULL, &missing) != 0) {
    if (missing)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get RefreshRouteTableEntry action node\n", __func__);
    return 1;
  }
  int32_t numbers[MAX_INSTANCES];
  for (;;) {
    const int32_t count = instances_of(routes, "RouteTableEntry", numbers);
    if (count <= 0) return count < 0;
    for (int32_t i = 0; i < count; ++i) {
      char text[16];
      snprintf(text, sizeof text, "%d", numbers[i]);
      if (run_action(routes, "DeleteRouteTableEntry", text, &missing) != 0) {
        if (missing)
          NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get DeleteRouteTableEntry action node\n",
                   __func__);
        return 1;
      }
    }
  }
}

/* --- the iSCSI function ---------------------------------------------------------------- */

static int has_open_session(NODA_Node* logical_hba) {
  for (NODA_Node* target = NODA_find_first_instance(logical_hba, "Target"); target; target = NODA_next_instance(target))
    for (NODA_Node* session = NODA_find_first_instance(target, "Session"); session;
         session = NODA_next_instance(session)) {
      char status[NODA_VALUE_SIZE] = "";
      if (NODA_get_child_property(session, "SessionStatus", status) == 0 && strcmp(status, "Open") == 0) return 1;
    }
  return 0;
}

/* Re-reads every property of a group through its accessor. */
static void reread_properties(NODA_Node* group) {
  int32_t tags[256], count = 0;
  if (NODA_collect_child_tags(group, 2, tags, 256, &count) != 0) return;
  for (int32_t i = 0; i < count; ++i) {
    NODA_Node* p = NODA_node_by_tag(tags[i]);
    char value[NODA_VALUE_SIZE];
    if (p && p->name) NODA_get_child_property(group, p->name, value);
  }
}

typedef struct EraseGroups {
  NODA_Node* discovery;
  NODA_Node* tcpip;
  NODA_Node* login_options;
  NODA_Node* authentication;
  NODA_Node* isns;
} EraseGroups;

static int find_erase_groups(NODA_Node* function, NODA_Node* logical_hba, EraseGroups* g) {
  NODA_Node* network = NODA_find_child(function, "Network", NODA_KIND_GROUP);
  g->discovery = NODA_find_child(logical_hba, "Discovery", NODA_KIND_GROUP);
  g->tcpip = network ? NODA_find_child(network, "TCPIPConfiguration", NODA_KIND_GROUP) : NULL;
  g->login_options = NODA_find_child(logical_hba, "InitiatorLoginOptions", NODA_KIND_GROUP);
  g->authentication = g->login_options ? NODA_find_child(g->login_options, "Authentication", NODA_KIND_GROUP) : NULL;
  g->isns = NODA_find_child(function, "iSNS", NODA_KIND_GROUP);
  return g->discovery && g->tcpip && g->authentication && g->isns ? 0 : 1;
}

static int delete_instances(NODA_Node* node, const char* type) {
  return g_services.delete_group_instances ? g_services.delete_group_instances(node, type)
                                           : not_available("delete_group_instances");
}

static const char* const k_default_login_options[][2] = {
    {"InitialR2T", "Yes"}, {"ImmediateData", "Yes"}, {"HeaderDigest", "None"}, {"DataDigest", "None"}};

/* One logical HBA: 0, or the status that stops the erase. */
static int erase_logical_hba(NODA_Node* function, NODA_Node* logical_hba) {
  if (has_open_session(logical_hba)) {
    NODA_record_status(41);
    return 1;
  }
  EraseGroups g;
  if (find_erase_groups(function, logical_hba, &g) != 0) return 1;
  if (NODA_set_child_property(g.isns, "iSNSEnabled", "No") != 0) return 1;
  delete_instances(g.isns, "iSNSServer");

  const int32_t outcome = send_erase(NODA_get_vk_port_number(function), NODA_ERASE_AREA_ISCSI,
                                     (uint8_t)NODA_instance_number(logical_hba),
                                     (uint8_t)NODA_get_port_number(function), NODA_PATH_ISCSI);
  if (outcome != 0) return outcome;

  reread_properties(g.tcpip);
  run_action(g.tcpip, "DeleteDefaultGateway", NULL, NULL);

  int32_t numbers[MAX_INSTANCES];
  const int32_t portals = instances_of(g.discovery, "SendTargetPortal", numbers);
  for (int32_t i = 0; i < portals; ++i) {
    char text[16];
    snprintf(text, sizeof text, "%d", numbers[i]);
    int status = run_action(g.discovery, "DeleteSendTargetPortal", text, NULL);
    if (status != 0) return status;
  }

  delete_instances(logical_hba, "Target");
  if (g_services.remove_logical_hba_entries)
    g_services.remove_logical_hba_entries(logical_hba);
  else
    not_available("remove_logical_hba_entries");

  for (size_t i = 0; i < COUNT(k_default_login_options); ++i)
    if (NODA_set_child_property(g.login_options, k_default_login_options[i][0], k_default_login_options[i][1]) != 0)
      return 1;
  return run_action(g.authentication, "DeleteCHAP", NULL, NULL) != 0 ? 1 : 0;
}

int do_EraseConfiguration(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action, (void)params;
  if (refused_on_virtual_function()) return 1;
  NODA_delete_available_routes(object);
  NODA_Node* logical_hba = object ? NODA_find_first_instance(object, "LogicalHBA") : NULL;
  if (!logical_hba) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: could not get the node\n", __func__);
    return 1;
  }
  /* Instances already handled stay erased when a later one fails. */
  for (; logical_hba; logical_hba = NODA_next_instance(logical_hba)) {
    int status = erase_logical_hba(object, logical_hba);
    if (status != 0) return status;
  }
  NODA_record_status(184);
  return 0;
}

/* --- ports and NIC functions ------------------------------------------------------------ */

int do_ErasePortandDiscoveryConfiguration(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action, (void)params;
  if (refused_on_virtual_function()) return 1;
  const int32_t port = NODA_get_port_number(object);
  const int32_t outcome =
      send_erase(NODA_get_vk_port_number(object), NODA_ERASE_AREA_PORT, (uint8_t)NODA_get_logical_hba_number(object),
                 (uint8_t)port, NODA_get_port_ioctl_path(NODA_get_adapter_number(object), port));
  /* A port erase that asks for a reboot counts as failed. */
  NODA_record_status(outcome == 0 ? 184 : 187);
  return outcome;
}

int32_t NODA_EraseNICConfiguration(NODA_Node* nic_function) {
  const int32_t outcome = send_erase(NODA_get_vk_port_number(nic_function), NODA_ERASE_AREA_NIC,
                                     (uint8_t)NODA_get_logical_hba_number(nic_function),
                                     (uint8_t)NODA_get_port_number(nic_function), NODA_PATH_NIC);
  NODA_record_status(outcome == 0 ? 184 : outcome == 55 ? 239 : 188);
  return outcome;
}

int do_EraseNICConfiguration(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action, (void)params;
  if (refused_on_virtual_function()) return 1;
  const int32_t outcome = NODA_EraseNICConfiguration(object);
  return outcome == 55 ? 0 : outcome;
}

/* --- the whole controller --------------------------------------------------------------- */

/* The first failure of the steps: its status and its last status. */
typedef struct FirstFailure {
  int32_t status;
  uint32_t code;
  char message[NODA_MESSAGE_SIZE];
} FirstFailure;

static void note_failure(FirstFailure* f, int32_t status) {
  if (status == 0 || f->status != 0) return;
  f->status = status;
  NODA_read_last_status(&f->code, f->message);
}

int do_EraseAllConfiguration(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action, (void)params;
  if (refused_on_virtual_function() || !object) return 1;
  FirstFailure first = {0, 0, ""};
  char empty[NODA_PARAMS_SIZE] = "";
  for (NODA_Node* f = NODA_find_first_instance(object, "iSCSIPhysicalHBA"); f; f = NODA_next_instance(f)) {
    int32_t status = do_EraseConfiguration(f, NULL, empty);
    if (status != 0)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Erasing iSCSI Configuration Failed for iSCSIPhysicalHBA%d.\n",
               __func__, NODA_instance_number(f));
    note_failure(&first, status);
  }
  for (NODA_Node* p = NODA_find_first_instance(object, "PortDiscoveryAndConfiguration"); p; p = NODA_next_instance(p)) {
    int32_t status = do_ErasePortandDiscoveryConfiguration(p, NULL, empty);
    if (status != 0)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR,
               "%s:Erasing Port Configuration Failed for PortDiscoveryAndConfiguration%d.\n", __func__,
               NODA_instance_number(p));
    note_failure(&first, status);
  }
  for (NODA_Node* n = NODA_find_first_instance(object, "NICPhysicalHBA"); n; n = NODA_next_instance(n)) {
    int32_t status = NODA_EraseNICConfiguration(n);
    if (status == 55) status = 0;
    if (status != 0)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Erasing NIC Configuration Failed for NICPhysicalHBA%d.\n",
               __func__, NODA_instance_number(n));
    note_failure(&first, status);
  }
  if (NODA_get_controller_type(object) == VK_TYPE_KESTRUNE) {
    NODA_Node* function = NODA_first_physical_function(object);
    uint8_t request[NODA_FACTORY_PROFILE_SIZE] = {0};
    if (!function ||
        ioctl_set_factory_profile_config(NODA_get_vk_port_number(function), request, 0,
                                         (uint8_t)NODA_get_port_number(function),
                                         NODA_get_adapter_ioctl_path(NODA_get_adapter_number(object))) != 0)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Setting factory profile config failed.\n", __func__);
  }
  /* A later success must not hide an earlier failure. */
  if (first.status != 0) NODA_set_last_status(first.code, first.message);
  return first.status;
}

/* --- factory profile ---------------------------------------------------------------------- */

int do_ResetFactoryDefaults(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action;
  const int32_t type = NODA_get_controller_type(object);
  if (type == NODA_VK_TYPE_FAILED) return 1;
  if (type == VK_TYPE_VK2 || type == VK_TYPE_VK3) {
    NODA_record_status(338);
    return 1;
  }
  NODA_Node* function = NODA_first_physical_function(object);
  if (!function) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:NODA failed to discover NIC/iSCSI nodes.\n", __func__);
    return 1;
  }
  uint8_t request[NODA_FACTORY_PROFILE_SIZE] = {0};
  const char* profile = params;
  if (profile[0] == '\0') {
    request[1] = 1;
  } else {
    /* The profile goes out in one byte. */
    const long id = strtol(profile, NULL, 0);
    if (id < 0 || id > 255) {
      NODA_set_last_status(NODA_STATUS_VALUE_OUT_OF_RANGE,
                           "ProfileId: Value out of range. Valid range is from 0 to 255.");
      return NODA_STATUS_VALUE_OUT_OF_RANGE;
    }
    request[0] = (uint8_t)id;
  }
  const int32_t outcome = ioctl_set_factory_profile_config_v1(
      NODA_get_vk_port_number(function), request, 0, (uint8_t)NODA_get_port_number(function),
      NODA_get_adapter_ioctl_path(NODA_get_adapter_number(object)));
  /* The firmware answers 0 as well as 55 when it took the profile. */
  if (outcome == 0 || outcome == 55) {
    NODA_record_status(239);
    return 0;
  }
  NODA_record_status(339);
  return 1;
}

/* --- the NIC side of an iSCSI port --------------------------------------------------------- */

int do_RefreshNICConfig(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action, (void)params;
  NODA_Node* mac_property = object ? NODA_find_child(object, "PermanentMACAddress", NODA_KIND_PROPERTY) : NULL;
  if (!mac_property) return 1;
  const int32_t device_index = NODA_get_vk_port_number(object);
  const uint8_t logical_hba = (uint8_t)NODA_get_logical_hba_number(object);
  const uint8_t port = (uint8_t)NODA_get_port_number(object);
  int config = g_services.update_nic_config ? g_services.update_nic_config(device_index, logical_hba, port, object)
                                            : not_available("update_nic_config");
  int mac = g_services.update_permanent_mac
                ? g_services.update_permanent_mac(device_index, logical_hba, port, object, mac_property)
                : not_available("update_permanent_mac");
  return config | mac;
}

/* --- advanced mode ---------------------------------------------------------------------------- */

int handle_AdvancedMode(NODA_Node* property, char* value, int mode) {
  NODA_Node* adapter = NODA_find_enclosing_group(property, "Vandrel");
  if (NODA_get_controller_type(adapter) != VK_TYPE_VK3) {
    if (mode == NODA_ACCESS_SET) {
      NODA_record_status(311);
      return 1;
    }
    NODA_set_own_value(property, "N/A");
    snprintf(value, NODA_VALUE_SIZE, "N/A");
    return 0;
  }
  NODA_Node* nic = NODA_find_first_instance(adapter, "NICPhysicalHBA");
  if (!nic) return 1;
  if (noda_glob.virtual_function) {
    if (mode == NODA_ACCESS_GET) snprintf(value, NODA_VALUE_SIZE, "N/A");
    NODA_record_status(256);
    return 1;
  }
  const int32_t device_index = NODA_get_vk_port_number(nic);
  const uint8_t port = (uint8_t)NODA_get_port_number(nic);
  uint8_t config[NODA_BOOT_CONFIG_SIZE] = {0};
  if (ioctl_get_boot_config(device_index, config, 0, port, NODA_PATH_NIC) != 0) {
    NODA_record_status(141);
    return 1;
  }
  if (mode == NODA_ACCESS_GET) {
    NODA_set_own_value(property, "%s", config[NODA_BOOT_CONFIG_NATIVE] ? "Enabled" : "Disabled");
    snprintf(value, NODA_VALUE_SIZE, "%s", NODA_stored_value(property));
    return 0;
  }
  config[NODA_BOOT_CONFIG_NATIVE] = strcasecmp(value, "Enabled") == 0;
  if (ioctl_set_boot_config(device_index, config, 0, port, NODA_PATH_NIC) != 0) {
    NODA_record_status(142);
    return 1;
  }
  NODA_record_status(312);
  return 0;
}
