#include "iscsi/noda_static_targets.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "engine/noda_value.h"
#include "iscsi/noda_boot_regions.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_logout.h"
#include "iscsi/noda_net_checks.h"
#include "iscsi/noda_persistent.h"
#include "iscsi/noda_session_list.h"
#include "iscsi/noda_target_file.h"
#include "iscsi/noda_target_import.h"
#include "iscsi/noda_targets.h"
#include "maint/noda_controller_type.h"

#define OLDER_TARGET_LIMIT 128
#define IPV4_TEXT_MAX 15

enum { P_NAME = 0, P_ADDRESS = 1, P_PORT = 2, P_BOOT = 3 };
enum { P_PORTAL_ADDRESS = 0, P_PORTAL_PORT = 1 };
static char* param(char* params, int i) { return params + (size_t)i * NODA_VALUE_SIZE; }

static int read_prop(NODA_Node* group, const char* name, char* out) {
  out[0] = '\0';
  return group ? NODA_get_child_property(group, name, out) : 1;
}

static int older_generation(int32_t generation) { return generation == VK_TYPE_VK2 || generation == VK_TYPE_VK3; }


/* An IPv6 text in full form; IPv6 on generations 2 and 3 refused (330). */
static int prepare_address(char* address, int32_t generation) {
  if (strchr(address, ':')) NODA_expand_ipv6_address(address);
  if (older_generation(generation) && strlen(address) > IPV4_TEXT_MAX) {
    NODA_record_status(330);
    return 1;
  }
  return 0;
}

/* The port as the number the engine checked (it reads any base strtol
 * does), in decimal: what the line, the duplicate test and the login use.
 * An empty port is 3260. */
static void decimal_port(char* port) {
  const long number = port[0] ? strtol(port, NULL, 0) : 3260;
  snprintf(port, NODA_VALUE_SIZE, "%ld", number);
}

static int initiator_name_of(NODA_Node* logical_hba, char* out, const char* caller) {
  NODA_Node* names = logical_hba ? NODA_find_child(logical_hba, "InitiatoriSCSIName", NODA_KIND_GROUP) : NULL;
  if (!names) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get the initiator iscsi node.\n", caller);
    return 1;
  }
  if (read_prop(names, "InitiatoriSCSIName", out) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get InitiatoriSCSIName.\n", caller);
    return 1;
  }
  return 0;
}

static int count_targets(NODA_Node* logical_hba) {
  int n = 0;
  for (NODA_Node* t = NODA_find_first_instance(logical_hba, "Target"); t; t = NODA_next_instance(t)) ++n;
  return n;
}

/* The new portal's persistent login, then the sessions the firmware now
 * reports for the target. */
static int register_portal(NODA_Node* logical_hba, NODA_Node* target, const char* name, const char* address,
                           const char* port, const char* boot, const char* initiator, char* params) {
  const uint16_t isid = NODA_get_free_isid(name, initiator);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:isid = %d\n", __func__, isid);
  if (make_session_persistent(target, address, port, isid, NULL, boot, initiator, 0) != 0) return 1;
  const NODA_Route r = NODA_route_of(target);
  memset(params, 0, NODA_PARAMS_SIZE);
  get_all_sessions(logical_hba, r.device_index, r.domain, r.port, target, NULL, params);
  return 0;
}

int do_AddTarget(NODA_Node* logical_hba, NODA_Node* action, char* params) {
  (void)action;
  if (!logical_hba || !params) return 1;
  char* address = param(params, P_ADDRESS);
  char* port = param(params, P_PORT);
  if (!param(params, P_NAME)[0] || !address[0]) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Invalid TargetISCSIName or TargetIPAddress\n", __func__);
    return 1;
  }
  /* The name reaches the firmware and a comma-separated file. */
  char name[NODA_ISCSI_NAME_SIZE];
  if (NODA_validate_iscsi_name(param(params, P_NAME), name) != 0) return 1;
  snprintf(param(params, P_NAME), NODA_VALUE_SIZE, "%s", name);
  const int32_t generation = NODA_generation_of(logical_hba, __func__, 0);
  if (generation == NODA_VK_TYPE_FAILED || prepare_address(address, generation) != 0) return 1;
  if (older_generation(generation) && count_targets(logical_hba) >= OLDER_TARGET_LIMIT) {
    NODA_record_status(175);
    return 1;
  }
  char initiator[NODA_VALUE_SIZE];
  if (initiator_name_of(logical_hba, initiator, __func__) != 0) return 1;
  if (NODA_find_target_by_name(logical_hba, name)) {
    NODA_record_status(21);
    return 1;
  }
  decimal_port(port);
  const int boot = strcasecmp(param(params, P_BOOT), "True") == 0;
  NODA_Node* target = setup_target(logical_hba, name, logical_hba, action, params, NODA_TARGET_STATIC);
  if (!target) return 1;
  if (!setup_portal(target, address, port, "0")) {
    NODA_delete_group_with_contexts(target);
    return 1;
  }
  char copy[2][NODA_VALUE_SIZE];
  snprintf(copy[0], sizeof copy[0], "%s", address);
  snprintf(copy[1], sizeof copy[1], "%s", port);
  if (NODA_add_target_into_file(logical_hba, target, name, copy[0], copy[1], NULL, "True") != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:target line not written\n", __func__);
    NODA_delete_group_with_contexts(target);
    return 1;
  }
  if (register_portal(logical_hba, target, name, copy[0], copy[1], boot ? "True" : "False", initiator, params) != 0)
    return 1;
  NODA_Node* session = NODA_find_first_instance(target, "Session");
  if (boot && generation == VK_TYPE_KESTRUNE && session) {
    const NODA_Route r = NODA_route_of(target);
    if (NODA_add_boottarget_tlv(r.device_index, r.domain, r.port, session) != 0) {
      NODA_record_status(306);
      return 1;
    }
  }
  return 0;
}

int do_AddTargetPortal(NODA_Node* target, NODA_Node* action, char* params) {
  (void)action;
  if (!target || !params) return 1;
  char address[NODA_VALUE_SIZE], port[NODA_VALUE_SIZE];
  snprintf(address, sizeof address, "%s", param(params, P_PORTAL_ADDRESS));
  snprintf(port, sizeof port, "%s", param(params, P_PORTAL_PORT));
  if (!address[0]) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Invalid TargetIPAddress\n", __func__);
    return 1;
  }
  NODA_Node* logical_hba = target->parent;
  if (!logical_hba || !NODA_find_enclosing_group(logical_hba, "iSCSIPhysicalHBA")) return 1;
  const int32_t generation = NODA_generation_of(target, __func__, 0);
  if (generation == NODA_VK_TYPE_FAILED || prepare_address(address, generation) != 0) return 1;
  decimal_port(port);
  char name[NODA_VALUE_SIZE], initiator[NODA_VALUE_SIZE];
  if (read_prop(target, "TargetISCSIName", name) != 0 || initiator_name_of(logical_hba, initiator, __func__) != 0)
    return 1;
  for (NODA_Node* p = NODA_find_first_instance(target, "TargetPortal"); p; p = NODA_next_instance(p)) {
    char have_address[NODA_VALUE_SIZE], have_port[NODA_VALUE_SIZE];
    if (read_prop(p, "TargetIPAddress", have_address) != 0 || read_prop(p, "TargetPortNumber", have_port) != 0)
      return 1;
    if (strcasecmp(have_address, address) == 0 && strcasecmp(have_port, port) == 0) {
      NODA_record_status(214);
      return 1;
    }
  }
  NODA_Node* portal = setup_portal(target, address, port, "0");
  if (!portal) return 1;
  if (NODA_add_target_into_file(logical_hba, target, name, address, port, NULL, "True") != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:portal line not written\n", __func__);
    NODA_delete_group_with_contexts(portal);
    return 1;
  }
  return register_portal(logical_hba, target, name, address, port, "False", initiator, params);
}

/* 0 when no session of the target (to the portal in mode 1) is logged
 * in, their persistent logins then cleaned up; 1 otherwise (34 when one
 * is logged in). */
static int sessions_allow_deletion(NODA_Node* target, const char* name, NODA_Node* action, NODA_Node* portal,
                                   int mode) {
  const int32_t device_index = NODA_get_vk_port_number(target);
  NODA_Node* at = action ? action : target;
  int logged_in = 0;
  if (NODA_check_session_status(target, name, device_index, &logged_in, at, portal, mode, 0) != 0) return 1;
  if (logged_in) {
    NODA_record_status(34);
    return 1;
  }
  return NODA_check_session_status(target, name, device_index, &logged_in, at, portal, mode, 1) != 0;
}

static int remove_portal_lines(NODA_Node* target, const char* name, NODA_Node* portal) {
  char address[NODA_VALUE_SIZE], port[NODA_VALUE_SIZE];
  int status = read_prop(portal, "TargetIPAddress", address);
  if (status == 0) status = read_prop(portal, "TargetPortNumber", port);
  if (status == 0) NODA_remove_entry_from_file(target->parent, name, address, port, NODA_NO_ISID, NODA_FILE_TARGETS);
  return status;
}

int do_DeleteTargetPortal(NODA_Node* target, NODA_Node* action, char* params) {
  if (!target || !target->parent || !params) return 1;
  NODA_Node* portal =
      param(params, 0)[0] ? NODA_find_group_instance(target, "TargetPortal", param(params, 0)) : NULL;
  if (!portal) {
    NODA_record_status(20);
    return 1;
  }
  char name[NODA_VALUE_SIZE];
  if (read_prop(target, "TargetISCSIName", name) != 0) return 1;
  if (sessions_allow_deletion(target, name, action, portal, 1) != 0) return 1;
  const int status = remove_portal_lines(target, name, portal);
  return status != 0 ? status : NODA_delete_group_with_contexts(portal);
}

int do_DeleteTarget(NODA_Node* logical_hba, NODA_Node* action, char* params) {
  if (!logical_hba || !params) return 1;
  NODA_Node* target = NODA_find_group_instance(logical_hba, "Target", param(params, 0));
  if (!target) {
    NODA_record_status(20);
    return 1;
  }
  char name[NODA_VALUE_SIZE];
  const int status = read_prop(target, "TargetISCSIName", name);
  if (status != 0) return status;
  if (sessions_allow_deletion(target, name, action, NULL, 0) != 0) return 1;
  for (NODA_Node* p = NODA_find_first_instance(target, "TargetPortal"); p; p = NODA_next_instance(p))
    remove_portal_lines(target, name, p);
  return NODA_delete_group_with_contexts(target);
}
