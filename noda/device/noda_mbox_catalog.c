#include "device/noda_mbox_catalog.h"

#include <string.h>

#include "device/noda_devstate.h"
#include "device/noda_mbox.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"

const NODA_MboxCommand NODA_mbox_catalog[NODA_MBOX_COMMAND_COUNT] = {
#define NODA_MBOX_COMMAND(name, sub, op, ver, len, path, form) \
  {#name, sub, op, ver, len, NODA_RULE_##path, NODA_FORM_##form},
#include "device/noda_mbox_catalog.def"
#undef NODA_MBOX_COMMAND
};

const NODA_MboxCommand* NODA_find_mbox_command(const char* name) {
  if (!name) return NULL;
  for (int i = 0; i < NODA_MBOX_COMMAND_COUNT; ++i)
    if (strcmp(NODA_mbox_catalog[i].name, name) == 0) return &NODA_mbox_catalog[i];
  return NULL;
}

int32_t NODA_mbox_command_path(const NODA_MboxCommand* command, int32_t path_or_adapter) {
  switch (command->path) {
    case NODA_RULE_ADAPTER: return NODA_get_adapter_ioctl_path(path_or_adapter);
    case NODA_RULE_ISCSI: return NODA_PATH_ISCSI;
    case NODA_RULE_NIC: return NODA_PATH_NIC;
    case NODA_RULE_CALLER:
    default: return path_or_adapter;
  }
}

/* Largest payload a command buffer (payload + 16, a 16-bit size) holds. */
#define MAX_PAYLOAD (0xFFFFu - NODA_MBOX_HEADER_SIZE)

/* One call of the mailbox layer with the row's header version. */
static int32_t send_with(const NODA_MboxCommand* c, int32_t device_index, void* payload, uint32_t length,
                         uint8_t domain, uint8_t port, int32_t path) {
  if (length > MAX_PAYLOAD) {
    /* A longer payload would be cut to 16 bits and sent short. */
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:payload length %u too long\n", c->name, (unsigned)length);
    return 1;
  }
  if (c->version) noda_glob.version = c->version;
  int32_t st = NODA_prepare_mailbox_cmd(device_index, c->opcode, c->subsystem, length,
                                        (uint16_t)(length + NODA_MBOX_HEADER_SIZE), payload, 1, domain, port, path);
  if (c->version) noda_glob.version = 0;
  return st;
}

static uint32_t read_u32(const void* at) {
  const uint8_t* b = (const uint8_t*)at;
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

static int32_t send_fixed(NODA_MboxCommandId id, int32_t device_index, void* payload, uint8_t domain, uint8_t port,
                          int32_t path_or_adapter) {
  const NODA_MboxCommand* c = &NODA_mbox_catalog[id];
  uint32_t length = (uint32_t)c->payload;
  if (c->payload == NODA_MBOX_LEN_RECORD) {
    /* The record names its own data length at byte 8; 20 bytes of fields. */
    uint32_t data = payload ? read_u32((const uint8_t*)payload + 8) : 0;
    length = data > MAX_PAYLOAD ? MAX_PAYLOAD + 1 : data + 20;
  }
  return send_with(c, device_index, payload, length, domain, port, NODA_mbox_command_path(c, path_or_adapter));
}

static int32_t send_variable(NODA_MboxCommandId id, int32_t device_index, void* payload, uint32_t length,
                             uint8_t domain, uint8_t port, int32_t path_or_adapter) {
  const NODA_MboxCommand* c = &NODA_mbox_catalog[id];
  return send_with(c, device_index, payload, length, domain, port, NODA_mbox_command_path(c, path_or_adapter));
}

static int32_t send_size_query(NODA_MboxCommandId id, int32_t device_index, void* payload, uint16_t* response_length,
                               uint8_t domain, uint8_t port) {
  const NODA_MboxCommand* c = &NODA_mbox_catalog[id];
  const uint16_t length = (uint16_t)c->payload;
  return NODA_get_mailbox_cmd_size(device_index, c->opcode, c->subsystem, length,
                                   (uint16_t)(length + NODA_MBOX_HEADER_SIZE), payload, response_length, domain, port,
                                   NODA_mbox_command_path(c, 0));
}

#define NODA_MBOX_DEF_FIXED(name)                                                                      \
  int32_t name(int32_t device_index, void* payload, uint8_t domain, uint8_t port, int32_t path_or_adapter) { \
    return send_fixed(NODA_CMD_##name, device_index, payload, domain, port, path_or_adapter);          \
  }
#define NODA_MBOX_DEF_VARIABLE(name)                                                                             \
  int32_t name(int32_t device_index, void* payload, uint32_t payload_length, uint8_t domain, uint8_t port,       \
               int32_t path_or_adapter) {                                                                        \
    return send_variable(NODA_CMD_##name, device_index, payload, payload_length, domain, port, path_or_adapter); \
  }
#define NODA_MBOX_DEF_SIZE(name)                                                                             \
  int32_t name(int32_t device_index, void* payload, uint16_t* response_length, uint8_t domain, uint8_t port) { \
    return send_size_query(NODA_CMD_##name, device_index, payload, response_length, domain, port);            \
  }
#define NODA_MBOX_DEF_FIXED_OWN(name)
#define NODA_MBOX_DEF_VARIABLE_OWN(name)
#define NODA_MBOX_DEF_OWN(name)
#define NODA_MBOX_COMMAND(name, sub, op, ver, len, path, form) NODA_MBOX_DEF_##form(name)
#include "device/noda_mbox_catalog.def"
#undef NODA_MBOX_COMMAND

/* --- commands with a behaviour of their own ---------------------------------- */

static NODA_DeviceHandle path_handle(int32_t path, int32_t device_index) {
  return path == NODA_PATH_NIC ? NODA_nic_handle(device_index) : NODA_iscsi_handle(device_index);
}

/* The personality commands send the caller's buffer as it is and trace
 * every failure, also the quiet ones. */
static int32_t send_own_buffer(NODA_MboxCommandId id, int32_t device_index, uint8_t* buffer, uint32_t length,
                               uint8_t domain, uint8_t port, int32_t path) {
  const NODA_MboxCommand* c = &NODA_mbox_catalog[id];
  if (!buffer || length > MAX_PAYLOAD) return 1;
  if (NODA_IssueIOCTL(path_handle(path, device_index), c->opcode, c->subsystem, (uint16_t)length, buffer, domain,
                      port, path, device_index) != 0)
    return 1;
  NODA_MailboxResponse r;
  NODA_read_mailbox_response(buffer, &r);
  if (r.status == NODA_FW_SUCCESS) return 0;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:IOCTL with opcode:0x%x subsystem:0x%x failed with status 0x%x\n",
           c->name, c->opcode, c->subsystem, r.status);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Actual response length = %d\n", c->name, (int)r.actual_length);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Additional status = 0x%x\n", c->name, r.additional_status);
  return NODA_map_mailbox_status(r.status, r.additional_status, c->opcode);
}

int32_t ioctl_get_available_personalities(int32_t device_index, void* buffer, uint8_t domain, uint8_t port,
                                          int32_t path) {
  return send_own_buffer(NODA_CMD_ioctl_get_available_personalities, device_index, (uint8_t*)buffer,
                         (uint32_t)NODA_mbox_catalog[NODA_CMD_ioctl_get_available_personalities].payload, domain, port,
                         path);
}

int32_t ioctl_get_configured_personality(int32_t device_index, void* buffer, uint32_t payload_length, uint8_t domain,
                                         uint8_t port, int32_t path) {
  return send_own_buffer(NODA_CMD_ioctl_get_configured_personality, device_index, (uint8_t*)buffer, payload_length,
                         domain, port, path);
}

#define FLASH_RECORD 24u

int32_t ioctl_get_flash_component_details(int32_t device_index, void* record, uint8_t domain, uint8_t port,
                                          int32_t path) {
  const NODA_MboxCommand* c = &NODA_mbox_catalog[NODA_CMD_ioctl_get_flash_component_details];
  if (!record) return 1;
  uint8_t buffer[NODA_MBOX_HEADER_SIZE + FLASH_RECORD] = {0};
  memcpy(buffer + NODA_MBOX_HEADER_SIZE, record, FLASH_RECORD);
  if (NODA_IssueIOCTL(path_handle(path, device_index), c->opcode, c->subsystem, FLASH_RECORD, buffer, domain, port,
                      path, device_index) != 0)
    return 1;
  NODA_MailboxResponse r;
  NODA_read_mailbox_response(buffer, &r);
  if (r.status == NODA_FW_SUCCESS)
    memcpy(record, buffer + NODA_MBOX_HEADER_SIZE, FLASH_RECORD);
  else
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Error in Writing ROM. status = %d and Addstatus = %d\n", c->name,
             r.status, r.additional_status);
  return r.status;
}

/* Flash write payload, 32,788 bytes: operation, flash type, chunk length,
 * offset, up to 32,768 data bytes, 4 bytes the firmware reserves. */
#define FLASH_FIELDS 16u
#define FLASH_PAYLOAD 32788u
#define FLASH_SAVE 2u
#define FLASH_WRITE 1u
#define FLASH_TYPE_NO_CRC_CHECK 23u

static void put_u32(uint8_t* at, uint32_t v) {
  at[0] = (uint8_t)v;
  at[1] = (uint8_t)(v >> 8);
  at[2] = (uint8_t)(v >> 16);
  at[3] = (uint8_t)(v >> 24);
}

int32_t ioctl_upgrade_flash(int32_t device_index, void* record, uint8_t domain, uint8_t port, int32_t path,
                            uint8_t offset_flag) {
  static const char* const fn = "ioctl_upgrade_flash";
  const NODA_MboxCommand* c = &NODA_mbox_catalog[NODA_CMD_ioctl_upgrade_flash];
  if (!record) return 1;
  const uint8_t* r = (const uint8_t*)record;
  const uint32_t flash_type = read_u32(r + 4), total = read_u32(r + 8), start = read_u32(r + 12);
  const uint8_t* data = r + FLASH_FIELDS;
  NODA_DeviceHandle handle = path_handle(path, device_index);

  uint8_t* buffer = (uint8_t*)NODA_malloc(NODA_MBOX_HEADER_SIZE + FLASH_PAYLOAD);
  if (!buffer) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ERROR: Unable to allocate memory for the FlashROM command.\n", fn);
    return 1;
  }
  int32_t result = 0;
  for (uint32_t sent = 0; sent < total;) {
    const uint32_t chunk = total - sent < NODA_FLASH_CHUNK ? total - sent : NODA_FLASH_CHUNK;
    const int last = sent + chunk == total;
    uint8_t* p = buffer + NODA_MBOX_HEADER_SIZE;
    memset(buffer, 0, NODA_MBOX_HEADER_SIZE + FLASH_PAYLOAD);
    put_u32(p, last ? FLASH_WRITE : FLASH_SAVE);
    put_u32(p + 4, flash_type);
    put_u32(p + 8, chunk);
    if (offset_flag) {
      put_u32(p + 12, start + sent);
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:offset = %x\n", fn, start + sent);
    }
    memcpy(p + FLASH_FIELDS, data + sent, chunk);
    if (NODA_IssueIOCTL(handle, c->opcode, c->subsystem, (uint16_t)FLASH_PAYLOAD, buffer, domain, port, path,
                        device_index) != 0) {
      result = 1;
      break;
    }
    NODA_MailboxResponse resp;
    NODA_read_mailbox_response(buffer, &resp);
    if (resp.status != NODA_FW_SUCCESS) {
      if (resp.status == 1 && resp.additional_status == 77 && flash_type == FLASH_TYPE_NO_CRC_CHECK)
        result = 0;
      else if (resp.status == 23 && resp.additional_status == 87)
        result = 337;
      else if (resp.status == 23 && resp.additional_status == 86)
        result = 336;
      else {
        NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Error in Writing ROM. status = %d and Addstatus = %d\n", fn,
                 resp.status, resp.additional_status);
        result = resp.status;
      }
      break;
    }
    sent += chunk;
  }
  NODA_free(buffer);
  return result;
}

int32_t ioctl_get_config_marker(int32_t device_index, void* payload, uint8_t domain, uint8_t port, int32_t adapter) {
  /* Only the iSCSI function keeps the marker; through the NIC function the
   * caller's zero-filled record reads as "not configured". */
  if (NODA_get_adapter_ioctl_path(adapter) == NODA_PATH_NIC) return 0;
  return send_with(&NODA_mbox_catalog[NODA_CMD_ioctl_get_config_marker], device_index, payload,
                   (uint32_t)NODA_mbox_catalog[NODA_CMD_ioctl_get_config_marker].payload, domain, port,
                   NODA_PATH_ISCSI);
}

int32_t ioctl_set_config_marker(int32_t device_index, void* payload, uint8_t domain, uint8_t port, int32_t adapter) {
  const int32_t path = NODA_get_adapter_ioctl_path(adapter);
  if (path == NODA_PATH_NIC) return 0;
  if (path != NODA_PATH_ISCSI) return 1;
  return send_with(&NODA_mbox_catalog[NODA_CMD_ioctl_set_config_marker], device_index, payload,
                   (uint32_t)NODA_mbox_catalog[NODA_CMD_ioctl_set_config_marker].payload, domain, port,
                   NODA_PATH_ISCSI);
}

int32_t NODA_set_iscsi_config_flag(int32_t device_index, int32_t adapter) {
  uint32_t marker[33] = {1}; /* 132 bytes, first word 1 */
  return ioctl_set_config_marker(device_index, marker, 0, 0, adapter);
}

int32_t ioctl_get_mac_list_pf(int32_t device_index, void* payload, uint8_t pf, uint8_t domain, uint8_t port,
                              int32_t path) {
  noda_glob.pf_number = (int8_t)(pf + 1);
  int32_t st = send_fixed(NODA_CMD_ioctl_get_mac_list_pf, device_index, payload, domain, port, path);
  noda_glob.pf_number = 0;
  return st;
}

/* Flow control: the caller's buffer starts with a 16-byte header area. */
static int32_t send_headed(NODA_MboxCommandId id, int32_t device_index, void* buffer, uint8_t domain, uint8_t port,
                           int32_t path_or_adapter) {
  if (!buffer) return 1;
  return send_fixed(id, device_index, (uint8_t*)buffer + NODA_MBOX_HEADER_SIZE, domain, port, path_or_adapter);
}

int32_t ioctl_get_flow_control(int32_t device_index, void* buffer, uint8_t domain, uint8_t port, int32_t path) {
  return send_headed(NODA_CMD_ioctl_get_flow_control, device_index, buffer, domain, port, path);
}

int32_t ioctl_set_flow_control(int32_t device_index, void* buffer, uint8_t domain, uint8_t port, int32_t path) {
  return send_headed(NODA_CMD_ioctl_set_flow_control, device_index, buffer, domain, port, path);
}
