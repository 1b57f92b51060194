#include "iscsi/noda_relogin.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_boot_regions.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_logout.h"
#include "iscsi/noda_persistent.h"
#include "iscsi/noda_session_list.h"
#include "iscsi/noda_sessions.h"
#include "maint/noda_controller_type.h"

static int read_prop(NODA_Node* group, const char* name, char* out) {
  out[0] = '\0';
  return group ? NODA_get_child_property(group, name, out) : 1;
}

static int not_logged_in(NODA_Node* session) {
  char state[NODA_VALUE_SIZE];
  return read_prop(session, "SessionStatus", state) == 0 && NODA_session_is_down(state);
}

/* What a session is made of again. */
typedef struct SessionKey {
  char boot[NODA_VALUE_SIZE], isid[NODA_VALUE_SIZE], initiator[NODA_VALUE_SIZE];
  char address[NODA_VALUE_SIZE], port[NODA_VALUE_SIZE];
} SessionKey;

static int recreate(NODA_Node* target, NODA_Node* session, const char* name, int32_t eto, int32_t generation,
                    const NODA_Route* r) {
  SessionKey k;
  NODA_Node* connection = NODA_find_first_instance(session, "Connection");
  if (read_prop(session, "iSCSIBoot", k.boot) || !connection || read_prop(session, "ISIDQualifier", k.isid) ||
      read_prop(session, "SessionInitiatorName", k.initiator) ||
      read_prop(connection, "DestinationPortNumber", k.port) ||
      read_prop(connection, "DestinationIPAddress", k.address))
    return 1;
  const uint16_t isid = (uint16_t)strtoul(k.isid, NULL, 16);
  if (strcasecmp(k.boot, "True") == 0 && NODA_unmark_boot_session(session, generation, r, __func__) != 0) return 1;
  delete_persistent(r->device_index, r->domain, r->port, target, name, k.address, k.port, isid, k.initiator);
  NODA_delete_group_with_contexts(session);
  /* No parameter block of ours: the target's current values go out. */
  return make_session_persistent(target, k.address, k.port, isid, NULL, k.boot, k.initiator, eto) != 0;
}

static int mark_boot_sessions(NODA_Node* target, const NODA_Route* r) {
  for (NODA_Node* s = NODA_find_first_instance(target, "Session"); s; s = NODA_next_instance(s)) {
    char boot[NODA_VALUE_SIZE];
    if (!not_logged_in(s) || read_prop(s, "iSCSIBoot", boot) || strcasecmp(boot, "True") != 0) continue;
    if (NODA_add_boottarget_tlv(r->device_index, r->domain, r->port, s) != 0) {
      NODA_record_status(306);
      return 1;
    }
  }
  return 0;
}

int NODA_update_session_authentication(NODA_Node* target) {
  NODA_Node* logical_hba = NODA_find_enclosing_group(target, "LogicalHBA");
  NODA_Node* adapter = NODA_find_enclosing_group(target, "Vandrel");
  if (!target || !logical_hba || !NODA_find_enclosing_group(target, "iSCSIPhysicalHBA") || !adapter) return 1;
  const NODA_Route r = NODA_route_of(target);
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get vk_type\n", __func__);
    return 1;
  }
  char name[NODA_VALUE_SIZE], eto[NODA_VALUE_SIZE];
  read_prop(target, "TargetISCSIName", name);
  read_prop(target, "ETO", eto);
  if (!NODA_find_first_instance(target, "Session")) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:There are no session to update the authentication details.\n",
             __func__);
    return 1;
  }
  int handled = 0;
  for (NODA_Node* s = NODA_find_first_instance(target, "Session"); s;) {
    NODA_Node* next = NODA_next_instance(s);
    if (not_logged_in(s)) {
      handled = 1;
      if (recreate(target, s, name, (int32_t)strtol(eto, NULL, 10), generation, &r) != 0) return 1;
    }
    s = next;
  }
  if (!handled) return 0;
  char work[NODA_SESSION_WORK_SIZE] = "";
  get_all_sessions(logical_hba, r.device_index, r.domain, r.port, target, NULL, work);
  if (generation != VK_TYPE_KESTRUNE) return 0;
  if (!NODA_find_first_instance(target, "Session")) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:There are no session to update the authentication details.\n",
             __func__);
    return 1;
  }
  return mark_boot_sessions(target, &r);
}
