/*
 * Moves the ETO between the Target property and the firmware's session configuration. Reads and
 * writes both start with read_session_conf, since a write must carry over other fields of the
 * current configuration. handle_ETO is the property's entry point: a get refreshes the stored text
 * from the first session, a set goes through the target's sessions one by one. Targets without a
 * session have nothing to read in the firmware, so refresh_eto gives them the default instead.
 */
#include "iscsi/noda_eto.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_sessions.h"
#include "iscsi/noda_targets.h"

/* The session's configuration record (free with NODA_free), or null with
 * the status in 'status' and the last status 31 or 86. */
static uint8_t* read_session_conf(int32_t device_index, uint8_t domain, uint8_t port, uint32_t handle,
                                  uint32_t* length, int* status) {
  uint8_t query[NODA_SESSION_CONF_QUERY_SIZE] = {0};
  NODA_put_le32(query, 0, handle);
  uint16_t size = 0;
  *status = ioctl_get_sessionconfig_size(device_index, query, &size, domain, port);
  /* An answer shorter than 280 bytes is refused even when the query succeeded, and status then
     becomes 1 so that a null return never comes with status 0. set_eto_prop relies on this size,
     as it copies up to byte 276 of the record. */
  if (*status != 0 || size < NODA_SESSION_CONF_WRITE_SIZE) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: session configuration size query failed, status = %d\n",
             __func__, *status);
    NODA_record_status(31);
    if (*status == 0) *status = 1;
    return NULL;
  }
  uint8_t* conf = (uint8_t*)NODA_malloc(size);
  if (!conf) {
    NODA_record_status(16);
    *status = 1;
    return NULL;
  }
  memset(conf, 0, size);
  /* The buffer is also the request: its first word names the session to read. */
  NODA_put_le32(conf, 0, handle);
  *status = ioctl_get_session_conf(device_index, conf, size, domain, port, NODA_PATH_ISCSI);
  if (*status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ioctl_get_session_conf failed with status = %d\n", __func__,
             *status);
    NODA_record_status(86);
    NODA_free(conf);
    return NULL;
  }
  *length = size;
  return conf;
}

int get_eto_prop(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* target) {
  if (NODA_adapter_has_no_eto(device_index)) return NODA_set_child_value(target, "ETO", "N/A");
  /* Only the first session is read, so its value stands for the whole target even if other
     sessions differ. */
  NODA_Node* session = target ? NODA_find_first_instance(target, "Session") : NULL;
  const NODA_SessionContext* sc = session ? NODA_session_context(session) : NULL;
  if (!sc) return 1;
  uint32_t length = 0;
  int status = 0;
  uint8_t* conf = read_session_conf(device_index, domain, port, sc->session_handle, &length, &status);
  if (!conf) return status;
  const uint32_t eto = NODA_le32(conf, 4);
  NODA_free(conf);
  NODA_log(NODA_LOG_INTERNAL, 6, "%s: ETO = %u\n", __func__, eto);
  return NODA_set_child_value(target, "ETO", "%u", eto);
}

int set_eto_prop(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* target, const char* eto,
                 uint32_t session_handle) {
  uint32_t length = 0;
  int status = 0;
  uint8_t* conf = read_session_conf(device_index, domain, port, session_handle, &length, &status);
  if (!conf) return status;
  uint8_t request[NODA_SESSION_CONF_WRITE_SIZE] = {0};
  /* The write layout has one more word than the read layout, at offset 4, so what follows moves up
     by four bytes: the ETO goes from 4 to 8, byte 8 to 12, offset 12 to 16 and offset 240 to 244.
     The last copy ends at 244 + 36 = 280, exactly the request's size. */
  NODA_put_le32(request, 0, NODA_le32(conf, 0));
  NODA_put_le32(request, 4, 1);
  /* Base 0 follows the C prefixes: "16" and "0x10" both give 16, "010" gives 8, and text without a
     leading number gives 0. */
  NODA_put_le32(request, 8, (uint32_t)strtoul(eto ? eto : "", NULL, 0));
  request[12] = conf[8];
  memcpy(request + 16, conf + 12, 4);
  memcpy(request + 244, conf + 240, 36);
  NODA_free(conf);
  status = ioctl_set_session_conf1(device_index, request, domain, port, NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ioctl_set_session_conf1 failed with status = %d\n", __func__,
             status);
    NODA_record_status(87);
    return status;
  }
  /* Reads back the target's first session, which need not be the one just written. */
  return get_eto_prop(device_index, domain, port, target);
}

int handle_ETO(NODA_Node* property, char* value, int mode) {
  NODA_Node* target = property ? property->parent : NULL;
  if (!target || !value) return 1;
  const NODA_Route r = NODA_route_of(property);
  const int no_eto = NODA_adapter_has_no_eto(r.device_index);
  if (mode == NODA_ACCESS_GET) {
    if (no_eto) {
      NODA_set_own_value(property, "N/A");
    } else if (NODA_find_first_instance(target, "Session")) {
      const int status = get_eto_prop(r.device_index, r.domain, r.port, target);
      if (status != 0) return status;
    }
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (mode != 1) return 0;
  if (no_eto) {
    NODA_record_status(302);
    return 1;
  }
  /* The value is copied: the refresh below rewrites the stored text the
   * engine may have handed in. */
  char eto[NODA_VALUE_SIZE];
  snprintf(eto, sizeof eto, "%s", value);
  /* The first failure ends the loop; sessions written before it keep the new ETO and the typed
     text is not stored. With no session at all, the value is only stored in the property. */
  for (NODA_Node* s = NODA_find_first_instance(target, "Session"); s; s = NODA_next_instance(s)) {
    const NODA_SessionContext* sc = NODA_session_context(s);
    if (!sc) continue;
    const int status = set_eto_prop(r.device_index, r.domain, r.port, target, eto, sc->session_handle);
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, " set_eto_prop failed\n");
      return status;
    }
  }
  /* Stores the text as typed over the refreshed number: after setting "0x10" the property holds
     "0x10" until the next get with a session reads 16 from the firmware. */
  return NODA_set_own_value(property, "%s", eto);
}

int refresh_eto(NODA_Node* logical_hba, uint8_t domain, uint8_t port) {
  if (!logical_hba) return 1;
  NODA_Route r = NODA_route_of(logical_hba);
  /* The caller's domain and port replace those of the derived route; only the rest, such as the
     device index, comes from the tree. */
  r.domain = domain;
  r.port = port;
  for (NODA_Node* t = NODA_find_first_instance(logical_hba, "Target"); t; t = NODA_next_instance(t)) {
    /* A target with a session shows the firmware's value, which the default must not overwrite. */
    if (NODA_find_first_instance(t, "Session")) continue;
    if (NODA_set_default_eto(t, &r) != 0) return 1;
  }
  return 0;
}

int NODA_refresh_all_eto(void) {
  NODA_Node* root = NODA_node_by_tag(0);
  for (NODA_Node* a = root ? NODA_find_first_instance(root, "Vandrel") : NULL; a; a = NODA_next_instance(a)) {
    NODA_Node* function = NODA_find_first_instance(a, "iSCSIPhysicalHBA");
    if (!function) break;
    for (; function; function = NODA_next_instance(function)) {
      NODA_Node* lhba = NODA_find_first_instance(function, "LogicalHBA");
      if (!lhba) break;
      /* The port belongs to the physical function, so it is read once for all its logical HBAs;
         the instance number of each serves as its domain. The result of refresh_eto is ignored, so
         one failing logical HBA does not hold up the next. */
      const uint8_t port = NODA_get_port_number(function);
      for (; lhba; lhba = NODA_next_instance(lhba))
        refresh_eto(lhba, (uint8_t)NODA_instance_number(lhba), port);
    }
  }
  return 0;
}
