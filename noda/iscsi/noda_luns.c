#include "iscsi/noda_luns.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/noda_common.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_scsi.h"
#include "iscsi/noda_sessions.h"
#include "schema/noda_schema.h"
#include "shim/noda_plat.h"

/* LUN numbers kept of the LUNs before a refresh. */
#define REMEMBERED_LUNS 256
#define RESCAN_SCRIPT "Rescan\nlist disk"

/* The first Session of a LUN's target, with its context; null when either
 * is missing. */
static NODA_SessionContext* first_session_of(NODA_Node* target) {
  NODA_Node* session = target ? NODA_find_first_instance(target, "Session") : NULL;
  return session ? NODA_session_context(session) : NULL;
}

static const uint8_t* lun_context(NODA_Node* lun) {
  NODA_GroupData* g = NODA_group_data(lun);
  return g ? (const uint8_t*)g->adapter_context : NULL;
}

/* --- the LUN refresh ----------------------------------------------------------------- */

/* The LUN groups of one session's REPORT LUNS answer. 0, or 1 when a
 * group cannot be made; 'reported' counts them and 'any_new' tells whether
 * one of them was not remembered. */
static int add_session_luns(NODA_Node* target, const uint8_t* list, uint32_t list_size, uint32_t handle,
                            NODA_Node* group, NODA_Node* action, char* params, const uint64_t* remembered,
                            int remembered_count, int* reported, int* any_new) {
  uint32_t n = NODA_be32(list, 0) / 8;
  if (n > NODA_MAX_LUNS_PER_SESSION) n = NODA_MAX_LUNS_PER_SESSION;
  /* Never past the bytes that came back. */
  if (n > (list_size - 8) / 8) n = (list_size - 8) / 8;
  for (uint32_t i = 0; i < n; ++i) {
    const int first = i == 0;
    NODA_Node* lun = create_LUN(target, first ? group : NULL, first ? action : NULL, first ? params : NULL);
    uint8_t* context = lun ? (uint8_t*)NODA_malloc(NODA_LUN_CONTEXT_SIZE) : NULL;
    if (!context) {
      if (lun) NODA_delete_node(lun);
      return 1;
    }
    NODA_fill_lun_context(context, list + 8 + 8 * i, handle);
    NODA_group_data(lun)->adapter_context = context;
    const uint64_t number = NODA_lun_context_lun(context);
    int known = 0;
    for (int k = 0; k < remembered_count && !known; ++k) known = remembered[k] == number;
    if (!known) *any_new = 1;
    ++*reported;
  }
  return 0;
}

int NODA_refresh_target_luns(NODA_Node* target, uint8_t domain, uint8_t port, NODA_Node* group, NODA_Node* action,
                             char* params, char* changed) {
  if (!target) return 1;
  uint64_t remembered[REMEMBERED_LUNS];
  int remembered_count = 0;
  for (NODA_Node* lun = NODA_find_first_instance(target, "LUN"); lun; lun = NODA_next_instance(lun)) {
    const uint8_t* context = lun_context(lun);
    if (!context) return 1;
    if (remembered_count < REMEMBERED_LUNS) remembered[remembered_count++] = NODA_lun_context_lun(context);
  }
  int status = NODA_delete_group_instances(target, "LUN");
  if (status != 0) return status;
  if (!NODA_find_first_instance(target, "Session")) return 42;

  int failed = 0, reported = 0, any_new = 0;
  for (NODA_Node* session = NODA_find_first_instance(target, "Session"); session;
       session = NODA_next_instance(session)) {
    char state[NODA_VALUE_SIZE] = "";
    if (NODA_get_child_property(session, "SessionStatus", state) != 0 || NODA_session_is_down(state)) continue;
    const NODA_SessionContext* sc = NODA_session_context(session);
    if (!sc) continue;
    uint8_t* list = NULL;
    uint32_t size = 0;
    status = NODA_report_luns((int32_t)sc->device_index, domain, port, sc->session_handle, &list, &size);
    if (status == 90) {
      ++failed;
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Failed to scan LUNs for Session%d.\n", NODA_instance_number(session));
      continue;
    }
    if (status != 0) continue;
    if (!list || size < 8) {
      NODA_free(list);
      return 1;
    }
    status = add_session_luns(target, list, size, sc->session_handle, group, action, params, remembered,
                              remembered_count, &reported, &any_new);
    NODA_free(list);
    if (status != 0) return status;
    /* Any LUN not there before, or a different count, is a change. */
    if (changed) snprintf(changed, NODA_VALUE_SIZE, "%s", remembered_count != reported || any_new ? "1" : "0");
  }
  return failed ? 90 : 0;
}

/* --- the host's disk rescan ------------------------------------------------------------ */

int NODA_rescan_disks(NODA_Node* target, uint8_t domain, uint8_t port) {
  (void)target;
  (void)domain;
  (void)port;
  /* A file of our own, created exclusively in the data folder: nothing in
   * the current folder, nothing another process could have placed. */
  char script[NODA_PATH_SIZE];
  FILE* f = NODA_create_private_data_file("rescan", script, sizeof script);
  if (!f) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "File not created for scanning the disks!!!\n");
    return 0;
  }
  const int written = fputs(RESCAN_SCRIPT, f) >= 0;
  if (fclose(f) != 0 || !written) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "File not created for scanning the disks!!!\n");
    unlink(script);
    return 0;
  }
  const char* args[] = {"/s", script};
  int exit_code = 0;
  const uint32_t launch = noda_plat_run_system_program("diskpart.exe", args, 2, NODA_RESCAN_TIMEOUT_MS, &exit_code);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "Scanning status =%u!!!\n", launch);
  /* The tool has ended (or was ended): its script can go. */
  unlink(script);
  if (launch != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Scanning for disks Failed!!!\n");
    return (int)launch;
  }
  if (exit_code != 0)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: the disk rescan ended with exit code %d\n", __func__, exit_code);
  return 0;
}

/* --- actions ----------------------------------------------------------------------------- */

int do_ReScanLUNS(NODA_Node* target, NODA_Node* action, char* params) {
  const NODA_Route r = NODA_route_of(action ? action : target);
  NODA_rescan_disks(target, r.domain, r.port);
  char changed[NODA_VALUE_SIZE] = "";
  const int status = NODA_refresh_target_luns(target, r.domain, r.port, target, action, params, changed);
  if (status == 42) {
    NODA_record_status(42);
    return 0;
  }
  if (status == 90) {
    NODA_set_last_status(90,
                         "Failed to get LUN info for some sessions. Please check noda2d.log for the actual sessions "
                         "failed.");
    return 0;
  }
  return status;
}

/* The first Session's context of a LUN's target; logs when it has none. */
static NODA_SessionContext* lun_session(NODA_Node* lun, const char* caller) {
  NODA_Node* target = lun ? lun->parent : NULL;
  NODA_Node* session = target ? NODA_find_first_instance(target, "Session") : NULL;
  if (!session) return NULL;
  NODA_SessionContext* sc = NODA_session_context(session);
  if (!sc) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:pSessionInfo is NULL.\n", caller);
  return sc;
}

int do_StdInquiry(NODA_Node* lun, NODA_Node* action, char* params) {
  (void)params;
  NODA_SessionContext* sc = lun_session(lun, __func__);
  if (!sc) return 1;
  const NODA_Route r = NODA_route_of(action ? action : lun);
  uint8_t data[NODA_STD_INQUIRY_SIZE];
  int status = NODA_std_inquiry((int32_t)sc->device_index, r.domain, r.port, sc->session_handle, lun_context(lun), data);
  if (status != 0)
    status = NODA_std_inquiry((int32_t)sc->device_index, r.domain, r.port, sc->session_handle, lun_context(lun), data);
  return status;
}

int do_SCSIWrite(NODA_Node* lun, NODA_Node* action, char* params) {
  if (!params) return 1;
  const uint32_t block = (uint32_t)strtoul(params, NULL, 0);
  const uint32_t count = (uint32_t)strtoul(params + NODA_VALUE_SIZE, NULL, 0);
  /* One WRITE (10) carries what fits the pass-through's 16-bit length. */
  if (count < 1 || count > NODA_SCSI_MAX_BLOCKS) {
    NODA_set_last_status_fmt(NODA_STATUS_VALUE_OUT_OF_RANGE, "Count: Value out of range. Valid range is from 1 to %u.",
                             NODA_SCSI_MAX_BLOCKS);
    return NODA_STATUS_VALUE_OUT_OF_RANGE;
  }
  NODA_SessionContext* sc = lun_session(lun, __func__);
  if (!sc) return 1;
  const NODA_Route r = NODA_route_of(action ? action : lun);
  int status = NODA_read_write_blocks((int32_t)sc->device_index, r.domain, r.port, sc->session_handle, lun_context(lun),
                                      NODA_SCSI_WRITE, block, count);
  if (status != 0)
    status = NODA_read_write_blocks((int32_t)sc->device_index, r.domain, r.port, sc->session_handle, lun_context(lun),
                                    NODA_SCSI_WRITE, block, count);
  return status;
}

/* --- LUN properties ---------------------------------------------------------------------- */

int get_lun_inquiry_props(uint8_t domain, uint8_t port, NODA_Node* lun) {
  const NODA_SessionContext* sc = first_session_of(lun ? lun->parent : NULL);
  if (!sc) return 1;
  const uint8_t* context = lun_context(lun);
  uint8_t data[NODA_STD_INQUIRY_SIZE];
  int status = NODA_std_inquiry((int32_t)sc->device_index, domain, port, sc->session_handle, context, data);
  if (status != 0) return status;
  int failed = NODA_set_child_value(lun, "DeviceVendorName", "%.*s", 8, (const char*)data + 8) != 0;
  failed |= NODA_set_child_value(lun, "DeviceModelNumber", "%.*s", 16, (const char*)data + 16) != 0;
  failed |= NODA_set_child_value(lun, "LUNType", "0x%x", data[0] & 0x1Fu) != 0;
  if (failed) return 1;
  uint8_t page[NODA_SERIAL_INQUIRY_SIZE];
  status = NODA_inquiry_serial_number((int32_t)sc->device_index, domain, port, sc->session_handle, context, page);
  if (status != 0) return status;
  /* The page length is the target's word: what is shown stays within what
   * was kept. */
  int length = page[3];
  if (length > NODA_MAX_SERIAL_LENGTH) length = NODA_MAX_SERIAL_LENGTH;
  return NODA_set_child_value(lun, "LUNSerialNumber", "%.*s", length, (const char*)page + 4);
}

int handle_lun_inquiry_props(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* lun = property ? property->parent : NULL;
  if (!lun) return 1;
  const NODA_Route r = NODA_route_of(property);
  if (get_lun_inquiry_props(r.domain, r.port, lun) != 0 && get_lun_inquiry_props(r.domain, r.port, lun) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_lun_capacity_props(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* lun = property ? property->parent : NULL;
  if (!lun) return 1;
  const NODA_Route r = NODA_route_of(property);
  int status = NODA_update_lun_size(r.domain, r.port, lun);
  if (status != 0) status = NODA_update_lun_size(r.domain, r.port, lun);
  if (status != 0) return status;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_LUNNumber(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* lun = property ? property->parent : NULL;
  const uint8_t* context = lun_context(lun);
  if (!context) return 1;
  /* The context's first eight bytes as they lie in memory. */
  char text[17];
  for (int i = 0; i < 8; ++i) snprintf(text + 2 * i, 3, "%02x", context[i]);
  if (NODA_set_child_value(lun, "LUNNumber", "%s", text) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}
