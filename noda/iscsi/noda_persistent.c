#include "iscsi/noda_persistent.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_login.h"
#include "iscsi/noda_target_file.h"
#include "iscsi/noda_target_import.h"

static void put_u16(uint8_t* at, uint16_t v) { memcpy(at, &v, sizeof v); }
static void put_u32(uint8_t* at, uint32_t v) { memcpy(at, &v, sizeof v); }

static void put_text(uint8_t* at, size_t size, const char* text) {
  memset(at, 0, size);
  memcpy(at, text, strnlen(text, size - 1));
}

int NODA_update_target_params(uint8_t* request, NODA_Node* logical_hba, NODA_Node* target, uint16_t isid,
                              const char* address, const char* port, const char* boot, const char* initiator_name,
                              int32_t eto) {
  if (!request || !logical_hba || !target || !address || !port || !initiator_name) return 1;
  put_text(request + NODA_LR_INITIATOR_NAME, NODA_LR_NAME_SIZE, initiator_name);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: initiator %s\n", __func__, initiator_name);
  char text[NODA_VALUE_SIZE] = "";
  NODA_Node* names = NODA_find_child(logical_hba, "InitiatoriSCSIName", NODA_KIND_GROUP);
  if (!names || NODA_get_child_property(names, "InitiatorAlias", text) != 0) return 1;
  put_text(request + NODA_LR_INITIATOR_ALIAS, NODA_LR_ALIAS_SIZE, text);
  if (NODA_get_child_property(target, "TargetISCSIName", text) != 0) return 1;
  put_text(request + NODA_LR_TARGET_NAME, NODA_LR_NAME_SIZE, text);
  if (NODA_isid_in_use(isid, text, initiator_name)) {
    NODA_record_status(71);
    return 1;
  }
  put_u16(request + NODA_LR_ISID, isid);
  uint32_t flags = NODA_LR_FLAG_PERSISTENT;
  if (boot && strcasecmp(boot, "True") == 0) flags |= NODA_LR_FLAG_BOOT;
  put_u32(request + NODA_LR_FLAGS, flags);
  put_u32(request + NODA_LR_ETO, (uint32_t)(eto == 0 ? -1 : eto));
  put_u16(request + NODA_LR_RESERVED_A, 0xFFFF);
  put_u16(request + NODA_LR_RESERVED_B, 0xFFFF);
  put_u16(request + NODA_LR_ADDRESS_SIZE, NODA_LR_ADDRESS_RECORD);
  /* The address kind follows the text ("fe80::1" is IPv6, however short). */
  if (NODA_pack_login_address(address, request + NODA_LR_ADDRESS_TYPE, request + NODA_LR_ADDRESS) != 0) return 1;
  put_u16(request + NODA_LR_PORT, (uint16_t)strtoul(port, NULL, 10));
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: %s port %s\n", __func__, address, port);
  return 0;
}

int make_session_persistent(NODA_Node* target, const char* address, const char* port, uint16_t isid,
                            const uint8_t* params, const char* boot, const char* initiator_name, int32_t eto) {
  if (!target || !address || !port || !boot || !initiator_name) return 1;
  NODA_Node* options = NODA_find_child(target, "TargetLoginOptions", NODA_KIND_GROUP);
  if (!options) return 1;
  const NODA_Route r = NODA_route_of(target);
  uint8_t* request = (uint8_t*)NODA_malloc(NODA_LOGIN_REQUEST_SIZE);
  if (!request) return 1;
  int status = NODA_update_target_params(request, target->parent, target, isid, address, port, boot, initiator_name,
                                         eto);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: NODA_update_target_params: %d\n", __func__, status);
  if (status == 0) {
    uint8_t* block = request + NODA_LR_PARAMS;
    if (params) {
      memcpy(block, params, NODA_LOGIN_PARAMS_SIZE);
    } else {
      memcpy(block, NODA_default_login_params(), NODA_LOGIN_PARAMS_SIZE);
      /* A secret that does not fit is refused, never cut: nothing goes out. */
      status = NODA_fill_login_params(options, block);
    }
  } else {
    status = 1;
  }
  if (status == 0) {
    status = ioctl_add_persistent_target(r.device_index, request, r.domain, r.port, NODA_PATH_ISCSI);
    if (status == 0) {
      const int line = NODA_update_tgt_entry(target->parent, target, address, port, isid, "True");
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: NODA_update_tgt_entry: %d\n", __func__, line);
    } else if (status == 25 || status == 243) {
      NODA_record_status((uint32_t)status);
      status = 1;
    }
  }
  memset(request, 0, NODA_LOGIN_REQUEST_SIZE);
  NODA_free(request);
  return status;
}
