#include "device/noda_mbox.h"

#include <string.h>

#include "device/noda_devstate.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"

/* An additional status the firmware uses for expected refusals: such a
 * failure is mapped but not traced. */
#define QUIET_ADDITIONAL_STATUS 23

/* Opcodes some rows of the map are keyed on; lists end with 0. The map
 * reads the opcode byte alone, so a row applies to that opcode in every
 * subsystem. */
static const uint8_t k_op_57[] = {57, 0};
static const uint8_t k_op_1[] = {1, 0};
static const uint8_t k_op_29[] = {29, 0};
static const uint8_t k_op_23_27[] = {23, 27, 0};
static const uint8_t k_op_23[] = {23, 0};
static const uint8_t k_op_169[] = {169, 0};
static const uint8_t k_op_24_28[] = {24, 28, 0};
static const uint8_t k_op_69[] = {69, 0};
/* Opcodes whose callers report "not supported" themselves. */
static const uint8_t k_quiet_unsupported[] = {8, 12, 69, 70, 73, 0};

#define ANY NODA_MAP_ANY_ADDITIONAL
/* Rules in order; the first that matches gives the result. */
const NODA_MboxStatusRule NODA_mbox_status_map[] = {
    {0, 0, ANY, NULL, 0, 0, NULL},
    {1, 2, 0, NULL, 116, 0, NULL},
    {1, 2, 16, NULL, 1, 41, NULL},
    {1, 2, 17, NULL, 1, 27, NULL},
    {1, 2, 18, NULL, 35, 35, NULL},
    {1, 2, 19, NULL, 32, 32, k_op_29},
    {1, 2, 21, NULL, 1, 23, NULL},
    {1, 2, 22, NULL, 245, 0, NULL},
    {1, 2, 23, NULL, 1, 52, NULL},
    {1, 2, 24, NULL, 0, 33, NULL},
    {1, 2, 30, NULL, 213, 0, NULL},
    {1, 2, 43, NULL, 1, 24, NULL},
    {1, 2, 44, k_op_23_27, 25, 0, NULL},
    {1, 2, 44, NULL, 1, 25, NULL},
    {1, 2, 45, NULL, 1, 26, NULL},
    {1, 2, 46, NULL, 144, 144, NULL},
    {1, 2, 56, NULL, 1, 164, NULL},
    {1, 2, 58, NULL, 1, 38, NULL},
    {1, 2, 59, NULL, 1, 37, NULL},
    {1, 2, 75, k_op_57, 229, 0, NULL},
    {1, 2, 75, k_op_1, 213, 0, NULL},
    {1, 2, 75, NULL, 327, 0, NULL},
    {1, 2, 77, NULL, 1, 136, NULL},
    {1, 2, 79, NULL, 151, 0, NULL},
    {1, 2, 81, NULL, 151, 0, NULL},
    {1, 2, 83, NULL, 153, 153, NULL},
    {1, 2, 84, NULL, 154, 154, NULL},
    {1, 2, 85, NULL, 155, 0, NULL},
    {1, 2, 99, NULL, 198, 0, NULL},
    {1, 2, 100, NULL, 243, 0, NULL},
    {1, 2, 104, NULL, 253, 0, NULL},
    {1, 2, 105, k_op_1, 213, 0, NULL},
    {1, 2, 162, NULL, 262, 0, NULL},
    {1, 2, ANY, NULL, 5, 0, NULL},
    {3, 3, ANY, k_op_57, 229, 0, NULL},
    {3, 3, ANY, NULL, 1, 0, NULL},
    {4, 4, ANY, NULL, 31, 0, NULL},
    {5, 5, 0, NULL, 196, 196, NULL},
    {5, 5, 96, NULL, 195, 195, NULL},
    {5, 5, ANY, NULL, 5, 0, NULL},
    {20, 20, ANY, k_op_23, 1, 175, NULL},
    {30, 30, ANY, k_op_169, 55, 0, NULL},
    {30, 30, ANY, NULL, 5, 0, NULL},
    {31, 31, ANY, k_op_24_28, 0, 0, NULL},
    {31, 31, ANY, NULL, 28, 0, NULL},
    {44, 44, ANY, NULL, 55, 0, NULL},
    {46, 46, 0, NULL, 1, 45, NULL},
    {46, 46, ANY, NULL, 5, 0, NULL},
    {49, 49, ANY, NULL, 1, 117, NULL},
    {66, 66, 103, k_op_69, 236, 0, NULL},
    {66, 66, ANY, k_quiet_unsupported, 149, 0, NULL},
    {66, 66, ANY, NULL, 149, 149, NULL},
};
#undef ANY
const int NODA_mbox_status_map_size = (int)(sizeof NODA_mbox_status_map / sizeof NODA_mbox_status_map[0]);

static int opcode_listed(const uint8_t* list, uint8_t opcode) {
  for (; list && *list; ++list)
    if (*list == opcode) return 1;
  return 0;
}

int32_t NODA_map_mailbox_status(uint8_t status, uint16_t additional_status, uint8_t opcode) {
  for (int i = 0; i < NODA_mbox_status_map_size; ++i) {
    const NODA_MboxStatusRule* r = &NODA_mbox_status_map[i];
    if (status != r->status && status != r->status_also) continue;
    if (r->additional != NODA_MAP_ANY_ADDITIONAL && r->additional != additional_status) continue;
    if (r->opcodes && !opcode_listed(r->opcodes, opcode)) continue;
    if (r->records && !opcode_listed(r->record_except, opcode)) NODA_record_status(r->records);
    return r->result;
  }
  return NODA_MAP_OTHER_STATUS;
}

void NODA_read_mailbox_response(const uint8_t* h, NODA_MailboxResponse* out) {
  const uint32_t word = (uint32_t)h[4] | (uint32_t)h[5] << 8 | (uint32_t)h[6] << 16 | (uint32_t)h[7] << 24;
  out->opcode = h[0];
  out->subsystem = h[1];
  out->status = (uint8_t)(word & 0xFFu);
  out->additional_status = (uint16_t)((word >> 8) & 0xFFFFu);
  out->actual_length = (uint32_t)h[12] | (uint32_t)h[13] << 8 | (uint32_t)h[14] << 16 | (uint32_t)h[15] << 24;
}

static NODA_DeviceHandle path_handle(int32_t path, int32_t device_index) {
  return path == NODA_PATH_ISCSI ? NODA_iscsi_handle(device_index) : NODA_nic_handle(device_index);
}

/* Steps shared by both senders: the handle, the buffer and the request.
 * 0 with the response in '*buffer' (the caller frees it), else the status
 * to return. The command sender traces the handle, the size query an
 * allocation failure. */
static int32_t send_command(const char* fn, int32_t device_index, uint8_t opcode, uint8_t subsystem,
                            uint32_t payload_length, uint16_t buffer_size, const void* payload, uint8_t domain,
                            uint8_t port, int32_t path, int size_query, uint8_t** buffer) {
  *buffer = NULL;
  if (path != NODA_PATH_ISCSI && path != NODA_PATH_NIC) return 1;
  if (device_index < 1 || device_index > NODA_MAX_FUNCTIONS) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:invalid device index %d\n", fn, device_index);
    return 1;
  }
  NODA_DeviceHandle handle = path_handle(path, device_index);
  if (!size_query) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:oshandle is %d\n", fn, handle ? 1 : 0);
  /* The response (header and payload) is copied over the buffer, so it
   * must hold both; a shorter buffer would be overrun. */
  if (payload_length > 0xFFFFu - NODA_MBOX_HEADER_SIZE || buffer_size < payload_length + NODA_MBOX_HEADER_SIZE) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:buffer of %u bytes cannot hold a payload of %u\n", fn,
             (unsigned)buffer_size, (unsigned)payload_length);
    return 1;
  }
  uint8_t* b = (uint8_t*)NODA_malloc(buffer_size);
  if (!b) {
    if (size_query) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to Allocate memory\n", fn);
    return 1;
  }
  if (payload) memcpy(b + NODA_MBOX_HEADER_SIZE, payload, payload_length);
  if (NODA_IssueIOCTL(handle, opcode, subsystem, (uint16_t)payload_length, b, domain, port, path, device_index) != 0) {
    NODA_free(b);
    return 1;
  }
  *buffer = b;
  return 0;
}

int32_t NODA_prepare_mailbox_cmd(int32_t device_index, uint8_t opcode, uint8_t subsystem, uint32_t payload_length,
                                 uint16_t buffer_size, void* payload, uint8_t copy_back, uint8_t domain, uint8_t port,
                                 int32_t path) {
  static const char* const fn = "NODA_prepare_mailbox_cmd";
  uint8_t* buffer = NULL;
  int32_t st = send_command(fn, device_index, opcode, subsystem, payload_length, buffer_size, payload, domain, port,
                            path, 0, &buffer);
  if (st != 0) return st;
  if (payload && copy_back) memcpy(payload, buffer + NODA_MBOX_HEADER_SIZE, payload_length);
  NODA_MailboxResponse r;
  NODA_read_mailbox_response(buffer, &r);
  NODA_free(buffer);
  if (r.status == NODA_FW_SUCCESS) return 0;
  if (r.additional_status != QUIET_ADDITIONAL_STATUS) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:The IOCTL with opcode:0x%x subsystem:0x%x failed with status 0x%x\n",
             fn, opcode, subsystem, r.status);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:actual response length is %d\n", fn, (int)r.actual_length);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:additional status is:0x%x\n", fn, r.additional_status);
  }
  return NODA_map_mailbox_status(r.status, r.additional_status, opcode);
}

int32_t NODA_get_mailbox_cmd_size(int32_t device_index, uint8_t opcode, uint8_t subsystem, uint16_t payload_length,
                                  uint16_t buffer_size, void* payload, uint16_t* response_length, uint8_t domain,
                                  uint8_t port, int32_t path) {
  static const char* const fn = "NODA_get_mailbox_cmd_size";
  uint8_t* buffer = NULL;
  int32_t st = send_command(fn, device_index, opcode, subsystem, payload_length, buffer_size, payload, domain, port,
                            path, 1, &buffer);
  if (st != 0) return st;
  NODA_MailboxResponse r;
  NODA_read_mailbox_response(buffer, &r);
  if (r.status != NODA_FW_SUCCESS && r.status != NODA_FW_RESPONSE_TRUNCATED) {
    if (r.additional_status != QUIET_ADDITIONAL_STATUS) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR,
               "%s: The IOCTL with opcode: 0x%x subsystem: 0x%x failed with status 0x%x\n", fn, opcode, subsystem,
               r.status);
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Additional status 0x%x\n", fn, r.additional_status);
    }
    NODA_free(buffer);
    return NODA_map_mailbox_status(r.status, r.additional_status, opcode);
  }
  if (payload) memcpy(payload, buffer + NODA_MBOX_HEADER_SIZE, payload_length);
  if (response_length) *response_length = (uint16_t)(r.actual_length & 0xFFFFu);
  NODA_free(buffer);
  return 0;
}
