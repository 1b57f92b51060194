#include "iscsi/noda_sendtargets.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "engine/noda_value.h"
#include "iscsi/noda_datafile.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_login.h"
#include "iscsi/noda_login_options.h"
#include "iscsi/noda_net_checks.h"
#include "iscsi/noda_target_file.h"
#include "iscsi/noda_target_import.h"
#include "iscsi/noda_targets.h"
#include "maint/noda_controller_type.h"
#include "schema/noda_schema.h"

#define STP_FIELDS 15
#define IPV4_TEXT_MAX 15
#define MAX_NOTED_PORTALS 128
enum { STP_ADDRESS = 3, STP_PORT = 4, STP_MAC = 5, STP_OPTIONS = 6 };

/* The target list of the two SendTargets commands. */
#define TARGET_LIST_SIZE 64000u
enum { TL_HANDLE = 0, TL_FIRST = 0, TL_WANTED = 2, TL_KIND = 4, TL_KEY = 8 };
#define TL_KEY_SIZE 256
#define TL_SEND_TARGETS 1u
#define TL_FURTHER 2u
/* The discovery login: flags, answer word and its "list ready" bit. */
#define DISCOVERY_FLAGS 0x11u
#define DISCOVERY_ANSWER_FLAGS 4
#define DISCOVERY_LIST_READY 0x1u
/* The maximum target count of the firmware configuration. */
#define FW_CONFIG_SIZE 156
#define FW_CONFIG_TARGETS_A 32
#define FW_CONFIG_TARGETS_B 84
#define LIST_LONGER 31

static char* param(char* params, int i) { return params + (size_t)i * NODA_VALUE_SIZE; }

static int read_prop(NODA_Node* group, const char* name, char* out) {
  out[0] = '\0';
  return group ? NODA_get_child_property(group, name, out) : 1;
}

static int logical_hba_enabled(NODA_Node* logical_hba) {
  char enabled[NODA_VALUE_SIZE];
  if (read_prop(logical_hba, "Enabled", enabled) != 0) return -1;
  if (strcasecmp(enabled, "False") != 0) return 1;
  NODA_record_status(46);
  return 0;
}

/* --- SendTargetPortal instances --------------------------------------------------------- */

/* A new portal with its address, port, MAC and the nine values of 'fields'
 * (a savestp.txt line); null (and nothing left) when a piece is missing. */
static NODA_Node* portal_from_line(NODA_Node* discovery, char fields[][NODA_FIELD_SIZE], const char* caller) {
  NODA_Node* action = NODA_find_child(discovery, "AddSendTargetPortal", NODA_KIND_ACTION);
  if (!action) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get AddSendTargetPortal node.\n", caller);
    return NULL;
  }
  char* params = (char*)NODA_malloc(NODA_PARAMS_SIZE);
  if (!params) return NULL;
  memset(params, 0, NODA_PARAMS_SIZE);
  snprintf(param(params, 0), NODA_VALUE_SIZE, "%s", fields[STP_ADDRESS]);
  snprintf(param(params, 1), NODA_VALUE_SIZE, "%s", fields[STP_PORT]);
  NODA_Node* portal = create_SendTargetPortal(discovery, discovery, action, params);
  NODA_free(params);
  if (!portal) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get SendTargetPortal node.\n", caller);
    return NULL;
  }
  NODA_Node* options = NODA_find_child(portal, "SendTargetPortalLoginOptions", NODA_KIND_GROUP);
  if (!options) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get SendTarget LoginOptions node.\n", caller);
  NODA_set_child_value(portal, "IPAddress", "%s", fields[STP_ADDRESS]);
  NODA_set_child_value(portal, "PortNumber", "%ld", strtol(fields[STP_PORT], NULL, 10));
  NODA_set_child_value(portal, "PortMacAddress", "%s", fields[STP_MAC]);
  if (!options || NODA_store_login_options(options, &fields[STP_OPTIONS]) != 0) {
    if (options) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get Authentication node.\n", caller);
    NODA_delete_group_with_contexts(portal);
    return NULL;
  }
  return portal;
}

/* Lines of one logical HBA of savestp.txt, split (secrets unprotected). */
typedef struct StpScan {
  char keys[3][NODA_FIELD_SIZE];
  NODA_Node* discovery;
  int failed;
  char fields[STP_FIELDS][NODA_FIELD_SIZE];
} StpScan;

static int prefix_keys(StpScan* scan, const char* prefix) {
  return sscanf(prefix, "%255[^,],%255[^,],%255[^,]", scan->keys[0], scan->keys[1], scan->keys[2]) != 3;
}

/* 1 when the line is the logical HBA's (its fields then in scan->fields). */
static int own_line(StpScan* scan, const char* line) {
  if (NODA_split_data_line(&NODA_sendtarget_file, line, scan->fields, STP_FIELDS) < STP_FIELDS) return 0;
  for (int i = 0; i < 3; ++i)
    if (strcasecmp(scan->fields[i], scan->keys[i]) != 0) return 0;
  return 1;
}

static StpScan* new_scan(NODA_Node* logical_hba, const char* prefix) {
  StpScan* scan = (StpScan*)NODA_malloc(sizeof *scan);
  if (!scan) return NULL;
  memset(scan, 0, sizeof *scan);
  char key[NODA_FIELD_SIZE * 3];
  if (!prefix && NODA_logical_hba_key(logical_hba, key, sizeof key) == 0) prefix = key;
  scan->discovery = logical_hba ? NODA_find_child(logical_hba, "Discovery", NODA_KIND_GROUP) : NULL;
  if (!prefix || !scan->discovery || prefix_keys(scan, prefix) != 0) {
    NODA_free(scan);
    return NULL;
  }
  return scan;
}

static void free_scan(StpScan* scan) {
  memset(scan, 0, sizeof *scan);
  NODA_free(scan);
}

static int make_missing_portal(const char* line, void* context) {
  StpScan* scan = (StpScan*)context;
  if (!own_line(scan, line) ||
      NODA_find_send_target_portal(scan->discovery, scan->fields[STP_ADDRESS], scan->fields[STP_PORT]))
    return 0;
  if (!portal_from_line(scan->discovery, scan->fields, "group_Discovery")) return scan->failed = 1;
  return 0;
}

/* Whether the portal of scan->fields[0..1] ("address", "port") has a line. */
typedef struct PortalSearch {
  StpScan* scan;
  const char* address;
  const char* port;
  int found;
  const char* tracer; /* the function that traces each line compared; NULL none */
} PortalSearch;

static int find_portal_line(const char* line, void* context) {
  PortalSearch* s = (PortalSearch*)context;
  if (!own_line(s->scan, line)) return 0;
  if (s->tracer)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG,
             "%s:ipaddress = %s,stp_loginoptions_prop[3] = %s,port = %s,stp_loginoptions_prop[4] = %s\n", s->tracer,
             s->address, s->scan->fields[STP_ADDRESS], s->port, s->scan->fields[STP_PORT]);
  s->found = strcasecmp(s->scan->fields[STP_ADDRESS], s->address) == 0 &&
             strcasecmp(s->scan->fields[STP_PORT], s->port) == 0;
  return s->found;
}

int group_Discovery(NODA_Node* discovery) {
  StpScan* scan = new_scan(discovery ? discovery->parent : NULL, NULL);
  if (!scan) return 1;
  NODA_Node* noted[MAX_NOTED_PORTALS];
  int count = 0, status = 0;
  for (NODA_Node* p = NODA_find_first_instance(discovery, "SendTargetPortal"); p && status == 0;
       p = NODA_next_instance(p)) {
    char address[NODA_VALUE_SIZE], port[NODA_VALUE_SIZE];
    if (read_prop(p, "IPAddress", address) != 0 || read_prop(p, "PortNumber", port) != 0) {
      status = 1;
      break;
    }
    PortalSearch s = {scan, address, port, 0, NULL};
    NODA_read_data_lines(NODA_sendtarget_file.name, find_portal_line, &s);
    if (!s.found && count < MAX_NOTED_PORTALS) noted[count++] = p;
  }
  if (status == 0) {
    for (int i = 0; i < count; ++i) NODA_delete_group_with_contexts(noted[i]);
    NODA_read_data_lines(NODA_sendtarget_file.name, make_missing_portal, scan);
  }
  free_scan(scan);
  return status;
}

static int make_portal(const char* line, void* context) {
  StpScan* scan = (StpScan*)context;
  if (!own_line(scan, line)) return 0;
  return scan->failed = !portal_from_line(scan->discovery, scan->fields, "NODA_set_stp_loginopts_prop");
}

int NODA_set_stp_loginopts_prop(const char* prefix, NODA_Node* logical_hba) {
  StpScan* scan = new_scan(logical_hba, prefix);
  if (!scan) return 1;
  const int missing = NODA_read_data_lines(NODA_sendtarget_file.name, make_portal, scan) == 1 && !scan->failed;
  const int status = missing || scan->failed;
  free_scan(scan);
  return status;
}

int NODA_sync_stp_with_file(NODA_Node* adapter, NODA_Node* function, NODA_Node* portal, NODA_Node* logical_hba,
                            const char* address, const char* port) {
  if (!adapter || !function || !portal || !logical_hba || !address || !port) return 1;
  char prefix[NODA_FIELD_SIZE];
  snprintf(prefix, sizeof prefix, "Vandrel%d,iSCSIPhysicalHBA%d,LogicalHBA0", NODA_instance_number(adapter),
           NODA_instance_number(function));
  StpScan* scan = new_scan(logical_hba, prefix);
  if (!scan) return 1;
  PortalSearch s = {scan, address, port, 0, __func__};
  NODA_read_data_lines(NODA_sendtarget_file.name, find_portal_line, &s);
  if (s.found)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:found SenTargetPortal in file. ipaddress = %s,port = %s\n",
             __func__, address, port);
  free_scan(scan);
  return !s.found;
}

/* --- the actions ------------------------------------------------------------------------ */

/* The savestp.txt line of a new portal: its keys, address, port and MAC,
 * then the nine values it copied from the initiator. */
static int append_portal_line(NODA_Node* logical_hba, NODA_Node* portal, const char* address, const char* port,
                              const char* mac) {
  static const char* const k_values[] = {"InitialR2T",        "ImmediateData",   "HeaderDigest",
                                         "DataDigest",        "AuthenticationMethod", "InitiatorCHAPName",
                                         "InitiatorSecret",   "TargetCHAPName",  "TargetSecret"};
  NODA_Node* options = NODA_find_child(portal, "SendTargetPortalLoginOptions", NODA_KIND_GROUP);
  NODA_Node* auth = options ? NODA_find_child(options, "Authentication", NODA_KIND_GROUP) : NULL;
  char key[NODA_FIELD_SIZE * 3], keys[3][NODA_FIELD_SIZE];
  if (!auth || NODA_logical_hba_key(logical_hba, key, sizeof key) != 0 ||
      sscanf(key, "%255[^,],%255[^,],%255[^,]", keys[0], keys[1], keys[2]) != 3)
    return 1;
  const char* fields[STP_FIELDS] = {keys[0], keys[1], keys[2], address, port, mac};
  for (int i = 0; i < 9; ++i) fields[STP_OPTIONS + i] = NODA_stored_value(NODA_find_child(i < 4 ? options : auth,
                                                                                          k_values[i],
                                                                                          NODA_KIND_PROPERTY));
  for (int i = 0; i < STP_FIELDS; ++i)
    if (!fields[i]) return 1;
  return NODA_append_data_line(&NODA_sendtarget_file, fields, STP_FIELDS);
}

int do_AddSendTargetPortal(NODA_Node* discovery, NODA_Node* action, char* params) {
  NODA_Node* logical_hba = discovery ? discovery->parent : NULL;
  NODA_Node* function = NODA_find_enclosing_group(logical_hba, "iSCSIPhysicalHBA");
  NODA_Node* adapter = NODA_find_enclosing_group(function, "Vandrel");
  if (!logical_hba || !function || !adapter || !params) return 1;
  NODA_Node* network = NODA_find_child(function, "Network", NODA_KIND_GROUP);
  NODA_Node* nic = network ? NODA_find_child(network, "NICConfiguration", NODA_KIND_GROUP) : NULL;
  const char* mac = NODA_stored_value(nic ? NODA_find_child(nic, "MACAddress", NODA_KIND_PROPERTY) : NULL);
  if (!mac) return 1;
  char address[NODA_VALUE_SIZE], port[NODA_VALUE_SIZE];
  snprintf(address, sizeof address, "%s", param(params, 0));
  if (strchr(address, ':')) NODA_expand_ipv6_address(address);
  snprintf(port, sizeof port, "%ld", strtol(param(params, 1), NULL, 0));
  const int32_t generation = NODA_generation_of(discovery, __func__, 0);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if ((generation == VK_TYPE_VK2 || generation == VK_TYPE_VK3) && strlen(address) > IPV4_TEXT_MAX) {
    NODA_record_status(330);
    return 1;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:be_port_number = %d\n", __func__, NODA_get_port_number(function));
  if (logical_hba_enabled(logical_hba) != 1) return 1;
  for (NODA_Node* p = NODA_find_first_instance(discovery, "SendTargetPortal"); p; p = NODA_next_instance(p)) {
    char have_address[NODA_VALUE_SIZE], have_port[NODA_VALUE_SIZE];
    if (read_prop(p, "IPAddress", have_address) != 0 || read_prop(p, "PortNumber", have_port) != 0) return 1;
    if (strcmp(have_address, address) == 0 && strcmp(have_port, port) == 0) {
      NODA_record_status(22);
      return 1;
    }
  }
  if (NODA_check_for_duplicate_tgt(adapter, function, logical_hba, NULL, address, port, NODA_FILE_SENDTARGETS,
                                   NODA_NO_ISID)) {
    NODA_record_status(22);
    return 1;
  }
  NODA_Node* portal = create_SendTargetPortal(discovery, discovery, action, params);
  if (!portal) return 1;
  NODA_Node* options = NODA_find_child(portal, "SendTargetPortalLoginOptions", NODA_KIND_GROUP);
  int status = NODA_set_child_value(portal, "IPAddress", "%s", address) ||
               NODA_set_child_value(portal, "PortNumber", "%s", port) ||
               NODA_set_child_value(portal, "PortMacAddress", "%s", mac) ||
               NODA_copy_initiator_options(logical_hba, options);
  if (status == 0 && append_portal_line(logical_hba, portal, address, port, mac) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:savestp.txt line not written\n", __func__);
    status = 1;
  }
  if (status != 0) NODA_delete_group_with_contexts(portal);
  return status;
}

int do_DeleteSendTargetPortal(NODA_Node* discovery, NODA_Node* action, char* params) {
  (void)action;
  if (!discovery || !params) return 1;
  NODA_Node* portal =
      param(params, 0)[0] ? NODA_find_group_instance(discovery, "SendTargetPortal", param(params, 0)) : NULL;
  if (!portal) {
    NODA_record_status(20);
    return 1;
  }
  char address[NODA_VALUE_SIZE], port[NODA_VALUE_SIZE];
  if (read_prop(portal, "IPAddress", address) != 0 || read_prop(portal, "PortNumber", port) != 0) return 1;
  if (NODA_remove_entry_from_file(discovery->parent, NULL, address, port, NODA_NO_ISID, NODA_FILE_SENDTARGETS) != 0)
    return 1;
  return NODA_delete_group_with_contexts(portal);
}

int do_DiscoverTargets(NODA_Node* portal, NODA_Node* action, char* params) {
  NODA_Node* discovery = portal ? portal->parent : NULL;
  const int enabled = logical_hba_enabled(discovery ? discovery->parent : NULL);
  return enabled == 1 ? discover_targets(portal, action, params) : 1;
}

/* --- discovery --------------------------------------------------------------------------- */

static uint16_t g_discovery_isid; /* the next discovery session's ISID qualifier; wraps */

/* The sum of the two counts, which does not fit 32 bits for every pair. */
static uint64_t max_target_count(const NODA_Route* r) {
  uint8_t config[FW_CONFIG_SIZE] = {0};
  if (ioctl_get_fw_config(r->device_index, config, r->domain, r->port, NODA_PATH_ISCSI) != 0) return 0;
  return (uint64_t)NODA_le32(config, FW_CONFIG_TARGETS_A) + NODA_le32(config, FW_CONFIG_TARGETS_B);
}

/* The discovery login request; 0, or the status that ends the discovery. */
static int fill_discovery_login(uint8_t* request, NODA_Node* logical_hba, NODA_Node* portal, const char* address,
                                const char* port) {
  NODA_Node* names = NODA_find_child(logical_hba, "InitiatoriSCSIName", NODA_KIND_GROUP);
  char name[NODA_VALUE_SIZE], alias[NODA_VALUE_SIZE];
  if (read_prop(names, "InitiatoriSCSIName", name) != 0 || read_prop(names, "InitiatorAlias", alias) != 0) return 1;
  NODA_Node* options = NODA_find_child(portal, "SendTargetPortalLoginOptions", NODA_KIND_GROUP);
  if (!options) return 1;
  memcpy(request + NODA_LR_TARGET_NAME, "iSCSI", 5);
  NODA_put_le16(request, NODA_LR_ADDRESS_SIZE, NODA_LR_ADDRESS_RECORD);
  if (NODA_pack_login_address(address, request + NODA_LR_ADDRESS_TYPE, request + NODA_LR_ADDRESS) != 0) return 1;
  NODA_put_le16(request, NODA_LR_PORT, (uint16_t)strtoul(port, NULL, 10));
  uint8_t* block = request + NODA_LR_PARAMS;
  memcpy(block, NODA_default_login_params(), NODA_LOGIN_PARAMS_SIZE);
  /* A secret that does not fit is refused, never cut: nothing goes out. */
  const int filled = NODA_fill_login_params(options, block);
  if (filled != 0) return filled;
  NODA_put_le32(request, NODA_LR_FLAGS, DISCOVERY_FLAGS);
  NODA_put_le32(request, NODA_LR_ETO, 0xFFFFFFFFu);
  NODA_put_le16(request, NODA_LR_ISID, g_discovery_isid++);
  snprintf((char*)request + NODA_LR_INITIATOR_NAME, NODA_LR_NAME_SIZE, "%s", name);
  snprintf((char*)request + NODA_LR_INITIATOR_ALIAS, NODA_LR_ALIAS_SIZE, "%s", alias);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "target_params.request.initiator_name is %s\n", name);
  return 0;
}

/* The target list of a discovery session, imported; 0 or the first
 * failure. */
static int fetch_targets(uint32_t handle, const char* key, uint64_t most, NODA_Node* logical_hba, NODA_Node* portal,
                         NODA_Node* action, char* params, const NODA_Route* r) {
  uint8_t* list = (uint8_t*)NODA_malloc(TARGET_LIST_SIZE);
  if (!list) {
    NODA_record_status(16);
    return 1;
  }
  memset(list, 0, TARGET_LIST_SIZE);
  NODA_put_le32(list, TL_HANDLE, handle);
  NODA_put_le32(list, TL_KIND, TL_SEND_TARGETS);
  snprintf((char*)list + TL_KEY, TL_KEY_SIZE, "%s", key);
  int status = ioctl_discover_targets(r->device_index, list, TARGET_LIST_SIZE, r->domain, r->port, NODA_PATH_ISCSI);
  const int longer = status == LIST_LONGER;
  if (status != 0 && !longer) {
    NODA_record_status(131);
  } else {
    const uint32_t returned = NODA_le32(list, 0);
    status = BuildTargetInfoList(list, TARGET_LIST_SIZE, logical_hba, portal, action, params);
    /* Only what is missing is asked for again, and only when some is; the
     * request names a 16-bit index and count. */
    if (status == 0 && longer && most > returned && returned <= UINT16_MAX) {
      const uint64_t missing = most - returned;
      memset(list, 0, TARGET_LIST_SIZE);
      NODA_put_le16(list, TL_FIRST, (uint16_t)returned);
      NODA_put_le16(list, TL_WANTED, (uint16_t)(missing < UINT16_MAX ? missing : UINT16_MAX));
      NODA_put_le32(list, TL_KIND, TL_FURTHER);
      status = ioctl_get_discovered_targets(r->device_index, list, TARGET_LIST_SIZE, r->domain, r->port,
                                            NODA_PATH_ISCSI);
      if (status == 0 || status == LIST_LONGER) {
        NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:additional target_count = %u\n", __func__, NODA_le32(list, 0));
        status = BuildTargetInfoList(list, TARGET_LIST_SIZE, logical_hba, portal, action, params);
      } else {
        NODA_record_status(131);
      }
    }
  }
  NODA_free(list);
  return status;
}

int discover_targets(NODA_Node* portal, NODA_Node* action, char* params) {
  if (!portal || !action || !params) return 1;
  NODA_Node* discovery = portal->parent;
  NODA_Node* logical_hba = discovery ? discovery->parent : NULL;
  NODA_Node* function = NODA_find_enclosing_group(logical_hba, "iSCSIPhysicalHBA");
  NODA_Node* adapter = NODA_find_enclosing_group(function, "Vandrel");
  if (!logical_hba || !function || !adapter) return 1;
  const int32_t generation = NODA_generation_of(portal, __func__, 0);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  NODA_Route r = NODA_route_of(action);
  r.device_index = NODA_get_vk_port_number(portal);
  char key[TL_KEY_SIZE] = "SendTargets=All";
  if (param(params, 0)[0]) {
    char name[NODA_ISCSI_NAME_SIZE];
    if (NODA_validate_iscsi_name(param(params, 0), name) != 0) return 1;
    snprintf(key, sizeof key, "SendTargets=%s", name);
  }
  uint64_t most = 0;
  if (generation == VK_TYPE_KESTRUNE) {
    most = max_target_count(&r);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s: max_target_count = %llu\n", __func__, (unsigned long long)most);
  }
  char address[NODA_VALUE_SIZE], port[NODA_VALUE_SIZE];
  if (read_prop(portal, "IPAddress", address) != 0 || read_prop(portal, "PortNumber", port) != 0) return 1;
  if (NODA_sync_stp_with_file(adapter, function, portal, logical_hba, address, port) != 0) return 1;
  uint8_t* request = (uint8_t*)NODA_malloc(NODA_LOGIN_REQUEST_SIZE);
  if (!request) return 1;
  memset(request, 0, NODA_LOGIN_REQUEST_SIZE);
  int status = fill_discovery_login(request, logical_hba, portal, address, port);
  if (status == 0) status = ioctl_login_target(r.device_index, request, r.domain, r.port, NODA_PATH_ISCSI);
  const uint32_t handle = NODA_le32(request, 0);
  const uint32_t flags = NODA_le32(request, DISCOVERY_ANSWER_FLAGS);
  memset(request, 0, NODA_LOGIN_REQUEST_SIZE); /* it held the portal's secrets */
  NODA_free(request);
  if (status != 0) return status;
  int discovered = 0;
  if (flags & DISCOVERY_LIST_READY)
    discovered = fetch_targets(handle, key, most, logical_hba, portal, action, params, &r);
  uint8_t logout[4];
  NODA_put_le32(logout, 0, handle);
  const int logged_out = ioctl_logout_target(r.device_index, logout, r.domain, r.port, NODA_PATH_ISCSI);
  return discovered | logged_out;
}
