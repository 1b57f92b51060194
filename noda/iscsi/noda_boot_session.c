#include "iscsi/noda_boot_session.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_boot_regions.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_sessions.h"
#include "maint/noda_controller_type.h"

int NODA_configure_boot_target(NODA_Node* session, uint32_t options, const char* wanted, int32_t device_index,
                               uint8_t domain, uint8_t port) {
  char now[NODA_VALUE_SIZE] = "";
  if (!session || !wanted || NODA_get_child_property(session, "iSCSIBoot", now) != 0) return 1;
  if (strcasecmp(now, wanted) == 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:Given value is already configured.\n", __func__);
    return 0;
  }
  const NODA_SessionContext* sc = NODA_session_context(session);
  if (!sc || !sc->session_handle) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed: Invalid session handle.\n", __func__);
    return 1;
  }
  if (strcasecmp(wanted, "True") == 0)
    options |= NODA_SESSION_BOOT;
  else if (strcasecmp(wanted, "False") == 0)
    options &= ~NODA_SESSION_BOOT;
  uint8_t request[NODA_SET_BOOT_TARGET_SIZE] = {0};
  NODA_put_le32(request, 0, sc->session_handle);
  NODA_put_le32(request, 4, options);
  return ioctl_set_boot_target(device_index, request, domain, port, NODA_PATH_ISCSI) != 0;
}

int handle_boot_session(NODA_Node* property, char* value, int mode) {
  if (!property || !value) return 1;
  const NODA_Route r = NODA_route_of(property);
  const char* stored = NODA_stored_value(property);
  if (stored && strcasecmp(value, stored) == 0) return 0; /* nothing to read or change */
  NODA_Node* session = property->parent;
  if (!session) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get session node\n", __func__);
    return 1;
  }
  if (!session->parent) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get target node\n", __func__);
    return 1;
  }
  NODA_Node* adapter = NODA_find_enclosing_group(session, "Vandrel");
  if (!adapter) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get %s node\n", __func__, "Vandrel");
    return 1;
  }
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get vk_type\n", __func__);
    return 1;
  }
  const NODA_SessionContext* sc = NODA_session_context(session);
  if (!sc || !sc->session_handle) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed: Invalid session handle.\n", __func__);
    return 1;
  }
  uint8_t* record = NODA_get_session_params(sc->session_handle, r.device_index, r.domain, r.port);
  if (!record) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:pGetASessionParams is NULL.\n", __func__);
    return 1;
  }
  const uint32_t options = NODA_le32(record, NODA_SR_OPTIONS);
  int status = 0;
  if (mode == NODA_ACCESS_GET) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:GET:session_flags = %u\n", __func__, options);
    NODA_set_own_value(property, "%s", options & NODA_SESSION_BOOT ? "True" : "False");
    status = NODA_default_accessor(property, value, NODA_ACCESS_GET);
  } else if (mode == 1) {
    char wanted[NODA_VALUE_SIZE];
    snprintf(wanted, sizeof wanted, "%s", value);
    if (NODA_configure_boot_target(session, options, wanted, r.device_index, r.domain, r.port) != 0) {
      NODA_record_status(258);
      status = 1;
    } else if (generation == VK_TYPE_KESTRUNE) {
      const int on = strcasecmp(wanted, "True") == 0;
      if (on && NODA_add_boottarget_tlv(r.device_index, r.domain, r.port, session) != 0) {
        NODA_record_status(306);
        status = 1;
      } else if (!on && NODA_delete_boottarget_tlv(r.device_index, r.domain, r.port, record) != 0) {
        NODA_record_status(307);
        status = 1;
      }
    }
  }
  NODA_free(record);
  return status;
}
