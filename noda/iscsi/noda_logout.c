#include "iscsi/noda_logout.h"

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
#include "iscsi/noda_boot_session.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_login.h"
#include "iscsi/noda_luns.h"
#include "iscsi/noda_sessions.h"
#include "iscsi/noda_target_file.h"
#include "maint/noda_controller_type.h"

static int read_prop(NODA_Node* group, const char* name, char out[NODA_VALUE_SIZE]) {
  out[0] = '\0';
  return group ? NODA_get_child_property(group, name, out) : 1;
}

int delete_persistent(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* target, const char* name,
                      const char* address, const char* port_text, uint16_t isid, const char* initiator_name) {
  NODA_log(NODA_LOG_INTERNAL, 6, "%s:be_port_number = %d\n", __func__, port);
  if (!target || !name || !address || !port_text || !initiator_name) return 1;
  if (domain == 0) {
    uint8_t key[NODA_PERSISTENT_KEY_SIZE] = {0};
    snprintf((char*)key + NODA_PK_TARGET_NAME, NODA_LR_NAME_SIZE, "%s", name);
    NODA_put_le16(key, NODA_PK_ADDRESS_SIZE, NODA_LR_ADDRESS_RECORD);
    NODA_pack_login_address(address, key + NODA_PK_ADDRESS_TYPE, key + NODA_PK_ADDRESS);
    NODA_put_le16(key, NODA_PK_PORT, (uint16_t)strtoul(port_text, NULL, 10));
    NODA_put_le32(key, NODA_PK_ISID, 0x80000000u | isid);
    snprintf((char*)key + NODA_PK_INITIATOR_NAME, NODA_LR_NAME_SIZE, "%s", initiator_name);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:ipaddr = %s\n", __func__, address);
    const int32_t status = ioctl_del_persistent_target(device_index, key, domain, port, NODA_PATH_ISCSI);
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ioctl_del_persistent_target is failed\n", __func__);
      NODA_record_status(127);
      return status;
    }
  }
  NODA_remove_entry_from_file(target->parent, name, address, port_text, isid, 0);
  return 0;
}

/* What a session's persistent login and its removal need. */
typedef struct SessionFacts {
  char boot[NODA_VALUE_SIZE], state[NODA_VALUE_SIZE], persistent[NODA_VALUE_SIZE];
  char address[NODA_VALUE_SIZE], port[NODA_VALUE_SIZE], isid[NODA_VALUE_SIZE], initiator[NODA_VALUE_SIZE];
} SessionFacts;

static int read_facts(NODA_Node* session, SessionFacts* f, int with_persistent) {
  NODA_Node* c = NODA_find_first_instance(session, "Connection");
  if (read_prop(session, "iSCSIBoot", f->boot) || read_prop(session, "SessionStatus", f->state)) return 1;
  if (with_persistent && read_prop(session, "Persistent", f->persistent)) return 1;
  if (!c || !NODA_connection_context(c)) return 1;
  return read_prop(c, "DestinationIPAddress", f->address) || read_prop(c, "DestinationPortNumber", f->port) ||
         read_prop(session, "ISIDQualifier", f->isid) || read_prop(session, "SessionInitiatorName", f->initiator);
}

/* The disks of the target's LUNs are prepared for their removal; a
 * failure is only traced. */
static void prepare_disks(NODA_Node* target) {
  for (NODA_Node* lun = NODA_find_first_instance(target, "LUN"); lun; lun = NODA_next_instance(lun)) {
    char vendor[NODA_VALUE_SIZE], model[NODA_VALUE_SIZE];
    if (read_prop(lun, "DeviceVendorName", vendor) || read_prop(lun, "DeviceModelNumber", model)) continue;
    if (os_prepare_device_for_removal(vendor, model) != 0)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: could not safely remove device for vendor:%s model:%s\n",
               __func__, vendor, model);
  }
}

int do_Logout(NODA_Node* target, NODA_Node* action, char* params) {
  if (!target || !params) return 1;
  const NODA_Route r = NODA_route_of(action ? action : target);
  if (!params[0]) {
    NODA_Node* first = NODA_find_first_instance(target, "Session");
    if (!first) {
      NODA_record_status(174);
      return 1;
    }
    snprintf(params, NODA_VALUE_SIZE, "%d", NODA_instance_number(first));
  }
  char name[NODA_VALUE_SIZE];
  snprintf(name, sizeof name, "Session%.*s", NODA_VALUE_SIZE - 8, params);
  NODA_Node* session = NODA_find_child(target, name, NODA_KIND_GROUP);
  if (!session) {
    NODA_record_status(20);
    return 1;
  }
  const int32_t generation = NODA_generation_of(target, __func__, 1);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  SessionFacts f;
  char boot[NODA_VALUE_SIZE], state[NODA_VALUE_SIZE];
  if (read_prop(session, "iSCSIBoot", boot) || read_prop(session, "SessionStatus", state)) return 1;
  const NODA_SessionContext* sc = NODA_session_context(session);
  if (!sc) return 1;
  const int is_boot = strcasecmp(boot, "True") == 0;
  if (is_boot && strcasecmp(state, "Open") == 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:Boot Target is configured.\n", __func__);
    NODA_record_status(126);
    return 1;
  }
  char target_name[NODA_VALUE_SIZE];
  if (read_prop(target, "TargetISCSIName", target_name) || read_facts(session, &f, 1)) return 1;
  /* The boot mark goes only once the session is logged out: its record,
   * which the removal of the flash TLV needs, is taken now. */
  uint8_t* record = NULL;
  if (is_boot && !(record = NODA_get_session_params(sc->session_handle, (int32_t)sc->device_index, r.domain, r.port))) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:pGetASessionParams is NULL.\n", __func__);
    return 1;
  }
  prepare_disks(target);
  const int32_t device_index = (int32_t)sc->device_index;
  uint8_t request[4];
  NODA_put_le32(request, 0, sc->session_handle);
  int32_t status = 1;
  for (int attempt = 0; attempt < NODA_LOGOUT_ATTEMPTS && status != 0; ++attempt)
    status = ioctl_logout_target(device_index, request, r.domain, r.port, NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_free(record);
    return status;
  }
  const int deleted = NODA_delete_group_with_contexts(session);
  memset(params, 0, NODA_VALUE_SIZE * 6);
  char changed[NODA_VALUE_SIZE] = "";
  NODA_Node* rescan = NODA_find_child(target, "ReScanLUNS", NODA_KIND_ACTION);
  if (NODA_refresh_target_luns(target, r.domain, r.port, target, rescan, params, changed) == 90)
    NODA_set_last_status(90, "Logout succeeded but could not get LUN info for some sessions.");
  /* The firmware's flag ended with its session; the flash keeps the boot
   * target until it is removed here. */
  if (is_boot && generation == VK_TYPE_KESTRUNE &&
      NODA_delete_boottarget_tlv(device_index, r.domain, r.port, record) != 0) {
    NODA_record_status(307);
    NODA_free(record);
    return 1;
  }
  NODA_free(record);
  if (deleted == 0 && strcasecmp(f.persistent, "True") == 0 &&
      delete_persistent(device_index, r.domain, r.port, target, target_name, f.address, f.port,
                        (uint16_t)strtoul(f.isid, NULL, 16), f.initiator) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:delete_persistent failed\n", __func__);
    return 1;
  }
  return deleted;
}

int NODA_unmark_boot_session(NODA_Node* session, int32_t generation, const NODA_Route* r, const char* caller) {
  const NODA_SessionContext* sc = NODA_session_context(session);
  if (!sc) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed: Invalid session handle.\n", caller);
    return 1;
  }
  uint8_t* record = NODA_get_session_params(sc->session_handle, (int32_t)sc->device_index, r->domain, r->port);
  if (!record) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:pGetASessionParams is NULL.\n", caller);
    return 1;
  }
  int failed = NODA_configure_boot_target(session, NODA_le32(record, NODA_SR_OPTIONS), "False",
                                          (int32_t)sc->device_index, r->domain, r->port) != 0;
  if (failed) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to set iSCSIBoot property to False.\n", caller);
  if (!failed && generation == VK_TYPE_KESTRUNE &&
      NODA_delete_boottarget_tlv((int32_t)sc->device_index, r->domain, r->port, record) != 0) {
    NODA_record_status(307);
    failed = 1;
  }
  NODA_free(record);
  return failed;
}

int NODA_check_session_status(NODA_Node* target, const char* name, int32_t device_index, int* logged_in,
                              NODA_Node* action, NODA_Node* portal, int mode, int clean) {
  if (!target || !name || !logged_in || !action || (mode == 1 && !portal)) return 1;
  const int32_t generation = NODA_generation_of(target, __func__, 1);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  const NODA_Route r = NODA_route_of(action);
  char portal_address[NODA_VALUE_SIZE] = "", portal_port[NODA_VALUE_SIZE] = "";
  if (mode == 1) {
    int status = read_prop(portal, "TargetIPAddress", portal_address);
    if (status == 0) status = read_prop(portal, "TargetPortNumber", portal_port);
    if (status != 0) return status;
  }
  for (NODA_Node* s = NODA_find_first_instance(target, "Session"); s; s = NODA_next_instance(s)) {
    SessionFacts f;
    NODA_Node* c = NODA_find_first_instance(s, "Connection");
    if (read_prop(s, "SessionStatus", f.state) || read_prop(c, "DestinationIPAddress", f.address) ||
        read_prop(c, "DestinationPortNumber", f.port))
      return 1;
    if (mode == 1 && (strcasecmp(f.address, portal_address) != 0 || strcasecmp(f.port, portal_port) != 0)) continue;
    if (!NODA_session_is_down(f.state)) {
      *logged_in = 1;
      continue;
    }
    /* Nothing is cleaned while the caller may still refuse the deletion. */
    if (!clean) continue;
    if (read_prop(s, "iSCSIBoot", f.boot)) return 1;
    if (strcasecmp(f.boot, "True") == 0 && NODA_unmark_boot_session(s, generation, &r, __func__) != 0) return 1;
    if (read_prop(s, "ISIDQualifier", f.isid) || read_prop(s, "SessionInitiatorName", f.initiator)) return 1;
    delete_persistent(device_index, r.domain, r.port, target, name, f.address, f.port,
                      (uint16_t)strtoul(f.isid, NULL, 16), f.initiator);
  }
  return 0;
}
