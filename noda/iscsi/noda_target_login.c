#include "iscsi/noda_target_login.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_boot_regions.h"
#include "iscsi/noda_eto.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_login.h"
#include "iscsi/noda_logout.h"
#include "iscsi/noda_luns.h"
#include "iscsi/noda_persistent.h"
#include "iscsi/noda_session_list.h"
#include "iscsi/noda_sessions.h"
#include "iscsi/noda_target_import.h"
#include "iscsi/noda_targets.h"
#include "maint/noda_controller_type.h"

/* The login answer: handles, flags, and the negotiated values laid out as
 * a login parameter block from byte 16. */
enum { ANSWER_HANDLE = 0, ANSWER_FLAGS = 4, ANSWER_CONNECTION = 8, ANSWER_BLOCK = 16 };
#define ANSWER_NOT_OPENED 0x100u
#define MAX_SESSIONS 64
#define LOGIN_FLAGS 0x41u

enum { P_ADDRESS = 0, P_PORT = 1, P_INITIATOR = 2, P_ISID = 3, P_BOOT = 4 };
static char* param(char* params, int i) { return params + (size_t)i * NODA_VALUE_SIZE; }

static int read_prop(NODA_Node* group, const char* name, char out[NODA_VALUE_SIZE]) {
  out[0] = '\0';
  return group ? NODA_get_child_property(group, name, out) : 1;
}

/* A closed or failed session of the target to that address and port,
 * with that qualifier when 'wanted' is not negative. */
static NODA_Node* reusable_session(NODA_Node* target, const char* address, const char* port, long wanted) {
  for (NODA_Node* s = NODA_find_first_instance(target, "Session"); s; s = NODA_next_instance(s)) {
    NODA_Node* c = NODA_find_first_instance(s, "Connection");
    char state[NODA_VALUE_SIZE], a[NODA_VALUE_SIZE], p[NODA_VALUE_SIZE], isid[NODA_VALUE_SIZE];
    if (read_prop(s, "SessionStatus", state) || !NODA_session_is_down(state)) continue;
    if (read_prop(c, "DestinationIPAddress", a) || read_prop(c, "DestinationPortNumber", p)) continue;
    if (strcasecmp(a, address) != 0 || strcasecmp(p, port) != 0) continue;
    if (read_prop(s, "ISIDQualifier", isid)) continue;
    if (wanted < 0 || strtol(isid, NULL, 16) == wanted) return s;
  }
  return NULL;
}

int NODA_get_isid(NODA_Node* target, const char* wanted, const char* name, const char* initiator, const char* address,
                  const char* port, int* found, uint16_t* isid, NODA_Node** session) {
  NODA_log(NODA_LOG_INTERNAL, 6, "%s:ipaddress = %s and port = %s\n", __func__, address ? address : "",
           port ? port : "");
  if (!target || !wanted || !name || !initiator || !address || !port || !found || !isid || !session) return 1;
  *found = 0;
  *session = NULL;
  if (!NODA_find_first_instance(target, "Session")) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:There are no sessions. So generating ISID.\n", __func__);
    *isid = NODA_get_free_isid(name, initiator);
    return 0;
  }
  long value = -1;
  if (wanted[0]) {
    char* end = NULL;
    errno = 0;
    value = strtol(wanted, &end, 0) & 0xFFFF;
    if (errno || !end || *end) {
      NODA_set_last_status(8, "ISIDQualifier: Value out of range. Valid range is from 0 to 65535");
      return 1;
    }
  }
  NODA_Node* s = reusable_session(target, address, port, value);
  if (s) {
    char text[NODA_VALUE_SIZE];
    read_prop(s, "ISIDQualifier", text);
    *found = 1;
    *session = s;
    *isid = (uint16_t)strtoul(text, NULL, 16);
    return 0;
  }
  if (value < 0) {
    *isid = NODA_get_free_isid(name, initiator);
    return 0;
  }
  if (NODA_isid_in_use((uint16_t)value, name, initiator)) {
    NODA_record_status(71);
    return 1;
  }
  *isid = (uint16_t)value;
  return 0;
}

static void put_text(uint8_t* at, size_t size, const char* text) {
  memset(at, 0, size);
  memcpy(at, text, strnlen(text, size - 1));
}

/* The login request of one attempt (names, address, flags, parameter
 * block); 0, 1, or the refusal of the parameter block (nothing is sent). */
static int fill_request(uint8_t* request, NODA_Node* names, NODA_Node* target, const char* initiator,
                        const char* address, const char* port, uint16_t isid) {
  char text[NODA_VALUE_SIZE];
  memset(request, 0, NODA_LOGIN_REQUEST_SIZE);
  put_text(request + NODA_LR_INITIATOR_NAME, NODA_LR_NAME_SIZE, initiator);
  NODA_log(NODA_LOG_INTERNAL, 6, "target_params.request.initiator_name is %s\n", initiator);
  if (read_prop(names, "InitiatorAlias", text)) return 1;
  put_text(request + NODA_LR_INITIATOR_ALIAS, NODA_LR_ALIAS_SIZE, text);
  if (read_prop(target, "TargetISCSIName", text)) return 1;
  put_text(request + NODA_LR_TARGET_NAME, NODA_LR_NAME_SIZE, text);
  NODA_put_le16(request, NODA_LR_ADDRESS_SIZE, NODA_LR_ADDRESS_RECORD);
  if (NODA_pack_login_address(address, request + NODA_LR_ADDRESS_TYPE, request + NODA_LR_ADDRESS) != 0) return 1;
  NODA_put_le16(request, NODA_LR_PORT, (uint16_t)strtoul(port, NULL, 10));
  NODA_put_le32(request, NODA_LR_FLAGS, LOGIN_FLAGS);
  NODA_put_le32(request, NODA_LR_ETO, 0xFFFFFFFFu);
  NODA_put_le16(request, NODA_LR_ISID, isid);
  NODA_put_le16(request, NODA_LR_RESERVED_A, 0xFFFF);
  NODA_put_le16(request, NODA_LR_RESERVED_B, 0xFFFF);
  NODA_Node* options = NODA_find_child(target, "TargetLoginOptions", NODA_KIND_GROUP);
  if (!options) return 1;
  uint8_t* block = request + NODA_LR_PARAMS;
  memcpy(block, NODA_default_login_params(), NODA_LOGIN_PARAMS_SIZE);
  /* A value the block cannot carry (an over-long secret) ends the attempt. */
  const int status = NODA_fill_login_params(options, block);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "initialr2t = %d\n", block[NODA_LP_FLAGS] & NODA_LP_R2T);
  return status;
}

/* The target's portals in instance order (at most 'capacity'). */
static int portals_of(NODA_Node* target, NODA_Node** out, int capacity) {
  int n = 0;
  for (NODA_Node* p = NODA_find_first_instance(target, "TargetPortal"); p && n < capacity; p = NODA_next_instance(p))
    out[n++] = p;
  return n;
}

static int count_instances(NODA_Node* target, const char* type) {
  int n = 0;
  for (NODA_Node* s = NODA_find_first_instance(target, type); s; s = NODA_next_instance(s)) ++n;
  return n;
}

/* A firmware refusal after the last attempt, as the caller sees it. */
static int mapped_login_status(int32_t status) {
  switch (status) {
    case 25:
    case 243:
      NODA_record_status((uint32_t)status);
      return status;
    case 116:
      NODA_record_status(237);
      return 1;
    default:
      return status;
  }
}

int do_Login(NODA_Node* target, NODA_Node* action, char* params) {
  if (!target || !action || !params) return 1;
  NODA_log(NODA_LOG_INTERNAL, 6, "%s:params[4] = %s\n", __func__, param(params, P_BOOT));
  const NODA_Route r = NODA_route_of(action);
  NODA_Node* lhba = target->parent;
  NODA_Node* adapter = NODA_find_enclosing_group(target, "Vandrel");
  if (!adapter || !lhba) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get %s node\n", __func__, "Vandrel");
    return 1;
  }
  if (count_instances(target, "Session") >= MAX_SESSIONS) {
    NODA_record_status(118);
    return 1;
  }
  NODA_Node* portals[MAX_SESSIONS];
  const int n = portals_of(target, portals, MAX_SESSIONS);
  NODA_Node* given = NULL;
  if (n > 0 && (param(params, P_ADDRESS)[0] || param(params, P_PORT)[0])) {
    int32_t instance = -1;
    char number[16];
    if (validate_target_portal(target, &instance, param(params, P_ADDRESS), param(params, P_PORT)) == 0) {
      snprintf(number, sizeof number, "%d", instance);
      given = NODA_find_group_instance(target, "TargetPortal", number);
    }
  }
  if (n == 0 || ((param(params, P_ADDRESS)[0] || param(params, P_PORT)[0]) && !given)) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "no portal\n");
    NODA_record_status(29);
    return 1;
  }
  NODA_Node* names = NODA_find_child(lhba, "InitiatoriSCSIName", NODA_KIND_GROUP);
  if (!names) return 1;
  char boot[NODA_VALUE_SIZE], wanted[NODA_VALUE_SIZE], target_name[NODA_VALUE_SIZE];
  snprintf(boot, sizeof boot, "%s", param(params, P_BOOT));
  snprintf(wanted, sizeof wanted, "%s", param(params, P_ISID));
  if (read_prop(target, "TargetISCSIName", target_name)) return 1;
  const int given_initiator = param(params, P_INITIATOR)[0] != 0;

  uint8_t request[NODA_LOGIN_REQUEST_SIZE];
  char address[NODA_VALUE_SIZE], port[NODA_VALUE_SIZE], tag[NODA_VALUE_SIZE], initiator[NODA_VALUE_SIZE];
  char reused_boot[NODA_VALUE_SIZE] = "";
  int found = 0;
  uint16_t isid = 0;
  NODA_Node* reused = NULL;
  int32_t status = 1;
  /* Attempt j goes to the j-th portal in instance order (or the given one). */
  for (int j = 0; j < n; ++j) {
    NODA_Node* portal = given ? given : portals[j];
    if (read_prop(portal, "TargetIPAddress", address) || read_prop(portal, "TargetPortNumber", port) ||
        read_prop(portal, "PortalGroupTag", tag))
      return 1;
    snprintf(param(params, P_ADDRESS), NODA_VALUE_SIZE, "%s", address);
    snprintf(param(params, P_PORT), NODA_VALUE_SIZE, "%s", port);
    NODA_Node* same = NODA_find_session_by_destination(target, address, port);
    reused_boot[0] = '\0';
    if (same) read_prop(same, "iSCSIBoot", reused_boot);
    if (!given_initiator) {
      if (same ? read_prop(same, "SessionInitiatorName", initiator) : read_prop(names, "InitiatoriSCSIName", initiator))
        return 1;
    } else {
      snprintf(initiator, sizeof initiator, "%.*s", NODA_LR_NAME_SIZE - 1, param(params, P_INITIATOR));
    }
    snprintf(param(params, P_INITIATOR), NODA_VALUE_SIZE, "%s", initiator);
    if (NODA_get_isid(target, wanted, target_name, initiator, address, port, &found, &isid, &reused) != 0) return 1;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:session_found = %d isidqualifier = %d\n", __func__, found, isid);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:isid_qualifier = %d\n", __func__, isid);
    status = fill_request(request, names, target, initiator, address, port, isid);
    if (status != 0) return status;
    if (!found) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:Before Calling make_session_persistent params[4] = %s.\n",
               __func__, boot);
      status = make_session_persistent(target, address, port, isid, NULL, boot, initiator, 0);
      if (status != 0) return status;
    }
    status = ioctl_login_target(r.device_index, request, r.domain, r.port, NODA_PATH_ISCSI);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:status of ioctl_login_target = %d\n", __func__, status);
    if (status == 0) break;
    /* Each failed attempt takes back the persistent login it registered. */
    if (!found) delete_persistent(r.device_index, r.domain, r.port, target, target_name, address, port, isid, initiator);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:login_portal_count = %d tgtportal_count = %d\n", __func__, j + 1,
             n);
  }
  if (status != 0) return mapped_login_status(status);
  /* Accepted, but the firmware did not open the session: the persistent
   * login stays for the firmware to open later. */
  if (NODA_le32(request, ANSWER_FLAGS) & ANSWER_NOT_OPENED) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:Session status open failed.\n", __func__);
    return 1;
  }

  char eto[NODA_VALUE_SIZE];
  if (read_prop(target, "ETO", eto)) return 1;
  const uint32_t handle = NODA_le32(request, ANSWER_HANDLE);
  const uint8_t* block = request + ANSWER_BLOCK;
  NODA_Node* session = reused;
  if (!session) {
    session = NODA_add_session(target, r.device_index, handle, block, target, action, params, tag);
    if (!session || !NODA_add_connection(session, NODA_le32(request, ANSWER_CONNECTION), block)) return 1;
  } else {
    NODA_set_session_negotiated_props(NODA_find_child(session, "SessionNegotiatedLoginOptions", NODA_KIND_GROUP),
                                      block);
    NODA_Node* c = NODA_find_first_instance(session, "Connection");
    NODA_set_connection_negotiated_props(
        c ? NODA_find_child(c, "ConnectionNegotiatedLoginOptions", NODA_KIND_GROUP) : NULL, block);
  }
  get_session_attribs(r.device_index, r.domain, r.port, session);
  memset(params, 0, (size_t)NODA_PARAM_COUNT * NODA_VALUE_SIZE);
  char changed[NODA_VALUE_SIZE] = "";
  NODA_Node* rescan = NODA_find_child(target, "ReScanLUNS", NODA_KIND_ACTION);
  if (NODA_refresh_target_luns(target, r.domain, r.port, target, rescan, params, changed) == 90)
    NODA_set_last_status(90, "Login succeeded but could not get LUN info for some sessions.");
  if (NODA_adapter_has_no_eto(r.device_index)) {
    NODA_set_child_value(target, "ETO", "N/A");
  } else if (set_eto_prop(r.device_index, r.domain, r.port, target, eto, handle) != 0) {
    NODA_record_status(58);
    return 0;
  }
  NODA_set_child_value(session, "Persistent", "True");
  if (NODA_get_controller_type(adapter) == VK_TYPE_KESTRUNE &&
      (strcasecmp(reused_boot, "True") == 0 || strcasecmp(boot, "True") == 0)) {
    const int tlv = NODA_add_boottarget_tlv(r.device_index, r.domain, r.port, session);
    if (tlv != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR,
               "%s: Login succeeded but adding tlv to iSCSI region has failed with status = %d\n", __func__, tlv);
      NODA_record_status(306);
      return 1;
    }
  }
  return 0;
}
