#include "iscsi/noda_scsi.h"

#include <stdio.h>
#include <string.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_sessions.h"

enum {
  CDB_REPORT_LUNS = 0xA0,
  CDB_READ_CAPACITY_10 = 0x25,
  CDB_SERVICE_ACTION_IN = 0x9E,
  CDB_READ_CAPACITY_16 = 0x10,
  CDB_INQUIRY = 0x12,
  CDB_READ_10 = 0x28,
  CDB_WRITE_10 = 0x2A
};
#define SERIAL_NUMBER_PAGE 0x80
#define REPORT_LUNS_FIRST 16u

/* --- the LUN context --------------------------------------------------------------- */

void NODA_fill_lun_context(uint8_t context[NODA_LUN_CONTEXT_SIZE], const uint8_t lun[8], uint32_t session_handle) {
  memset(context, 0, NODA_LUN_CONTEXT_SIZE);
  NODA_put_le32(context, 4, NODA_be32(lun, 0));
  NODA_put_le32(context, 8, NODA_be32(lun, 4));
  NODA_put_le32(context, 12, session_handle);
}

uint32_t NODA_lun_context_session(const uint8_t* context) { return context ? NODA_le32(context, 12) : 0; }

uint64_t NODA_lun_context_lun(const uint8_t* context) {
  return context ? (uint64_t)NODA_le32(context, 8) << 32 | NODA_le32(context, 4) : 0;
}

/* --- the pass-through command -------------------------------------------------------- */

int NODA_send_scsi_command(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                           const uint8_t* lun_context, uint8_t direction, const uint8_t* cdb, uint32_t data_length,
                           uint8_t** data) {
  if (data) *data = NULL;
  /* The request's length is a 16-bit quantity: what does not fit is never sent. */
  if (data_length > NODA_SCSI_MAX_DATA) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: data length %u does not fit the request\n", __func__,
             data_length);
    return 1;
  }
  const uint32_t total = NODA_SCSI_HEADER_SIZE + data_length;
  uint8_t* payload = (uint8_t*)NODA_malloc(total);
  if (!payload) {
    NODA_record_status(16);
    return 1;
  }
  NODA_put_le32(payload, NODA_SCSI_HANDLE, session_handle & 0xFFFFu);
  if (lun_context) {
    /* The context's first eight bytes in reverse order: LUN bytes 0-3 in
     * SCSI order, then the zero word. */
    static const char* const k_traces[8] = {
        "pScsiParams->request.lun[0] = %02x\n", "pScsiParams->request.lun[1] = %02x\n",
        "pScsiParams->request.lun[2] = %02x\n", "pScsiParams->request.lun[3] = %02x\n",
        "pScsiParams->request.lun[4] = %02x\n", "pScsiParams->request.lun[5] = %02x\n",
        "pScsiParams->request.lun[6] = %02x\n", "pScsiParams->request.lun[7] = %02x\n"};
    for (int i = 0; i < 8; ++i) {
      payload[NODA_SCSI_LUN + i] = lun_context[7 - i];
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, k_traces[i], payload[NODA_SCSI_LUN + i]);
    }
  }
  payload[NODA_SCSI_DIRECTION] = direction;
  if (cdb) memcpy(payload + NODA_SCSI_CDB, cdb, NODA_SCSI_CDB_SIZE);
  NODA_put_le16(payload, NODA_SCSI_DATA_LENGTH, (uint16_t)data_length);
  int status = ioctl_scsi_passthru(device_index, payload, total, domain, port, NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: ioctl_scsi_passthru failed with status = %d\n", __func__,
             status);
    NODA_free(payload);
    return 90;
  }
  if (data) {
    if (payload[NODA_SCSI_STATUS] != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Check condition recieved from tgt\n");
      NODA_free(payload);
      return 1;
    }
    *data = (uint8_t*)NODA_malloc(data_length ? data_length : 1);
    if (!*data) {
      NODA_record_status(16);
      NODA_free(payload);
      return 1;
    }
    memcpy(*data, payload + NODA_SCSI_HEADER_SIZE, data_length);
  }
  NODA_free(payload);
  return 0;
}

/* A command whose mailbox failure records the LUN information status. */
static int lun_command(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                       const uint8_t* lun_context, uint8_t direction, const uint8_t* cdb, uint32_t length,
                       uint8_t** data) {
  const int status =
      NODA_send_scsi_command(device_index, domain, port, session_handle, lun_context, direction, cdb, length, data);
  if (status == 90) NODA_record_status(90);
  return status;
}

static int report_luns_once(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                            uint32_t length, uint8_t** data) {
  uint8_t cdb[NODA_SCSI_CDB_SIZE] = {CDB_REPORT_LUNS};
  NODA_put_be32(cdb, 6, length);
  return NODA_send_scsi_command(device_index, domain, port, session_handle, NULL, NODA_SCSI_READ, cdb, length, data);
}

int NODA_report_luns(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle, uint8_t** list,
                     uint32_t* list_size) {
  if (!list || !list_size) return 1;
  *list = NULL;
  *list_size = 0;
  uint8_t* data = NULL;
  int status = report_luns_once(device_index, domain, port, session_handle, REPORT_LUNS_FIRST, &data);
  if (status != 0) return status;
  if (!data) return 5;
  uint32_t n = NODA_be32(data, 0) / 8;
  uint32_t size = REPORT_LUNS_FIRST;
  if (n != 0) {
    /* Never more than one session's worth of LUNs: the list length is the
     * target's word, not a bound of ours. */
    if (n > NODA_MAX_LUNS_PER_SESSION) n = NODA_MAX_LUNS_PER_SESSION;
    NODA_free(data);
    data = NULL;
    size = 8 * n + 8;
    status = report_luns_once(device_index, domain, port, session_handle, size, &data);
    if (status != 0) return status;
    if (!data) return 5;
  }
  *list = data;
  *list_size = size;
  return 0;
}

int NODA_read_capacity(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                       const uint8_t* lun_context, uint8_t** data, int long_form) {
  uint8_t cdb[NODA_SCSI_CDB_SIZE] = {0};
  uint32_t length = 8;
  if (long_form) {
    cdb[0] = CDB_SERVICE_ACTION_IN;
    cdb[1] = CDB_READ_CAPACITY_16;
    cdb[13] = 12;
    length = 12;
  } else {
    cdb[0] = CDB_READ_CAPACITY_10;
  }
  return lun_command(device_index, domain, port, session_handle, lun_context, NODA_SCSI_READ, cdb, length, data);
}

/* Sizes as the firmware tools show them: two decimals, single precision. */
static void format_size(char* out, size_t capacity, uint64_t size) {
  const uint64_t kb = 1024, mb = kb * 1024, gb = mb * 1024;
  if (size >= gb)
    snprintf(out, capacity, "%0.2f GB", (double)((float)size / (float)gb));
  else if (size >= mb)
    snprintf(out, capacity, "%0.2f MB", (double)((float)size / (float)mb));
  else if (size >= kb)
    snprintf(out, capacity, "%0.2f KB", (double)((float)size / (float)kb));
  else
    snprintf(out, capacity, "%d Bytes", (int)size);
}

int NODA_update_lun_size(uint8_t domain, uint8_t port, NODA_Node* lun) {
  NODA_GroupData* lg = NODA_group_data(lun);
  NODA_Node* session = lun && lun->parent ? NODA_find_first_instance(lun->parent, "Session") : NULL;
  NODA_GroupData* sg = NODA_group_data(session);
  if (!lg || !lg->adapter_context || !sg || !sg->adapter_context) return 1;
  const uint8_t* context = (const uint8_t*)lg->adapter_context;
  const int32_t device_index = (int32_t)((const NODA_SessionContext*)sg->adapter_context)->device_index;
  const uint32_t handle = NODA_lun_context_session(context);

  uint8_t* data = NULL;
  int status = NODA_read_capacity(device_index, domain, port, handle, context, &data, 0);
  if (status != 0) return status;
  const uint32_t last = NODA_be32(data, 0);
  char text[NODA_VALUE_SIZE];
  if (last == 0xFFFFFFFFu) {
    NODA_free(data);
    data = NULL;
    status = NODA_read_capacity(device_index, domain, port, handle, context, &data, 1);
    if (status != 0) return status;
    const uint64_t blocks = NODA_be64(data, 0) + 1;
    const uint32_t length = NODA_be32(data, 8);
    NODA_free(data);
    status = NODA_set_child_value(lun, "BlockSize", "%d", (int)length);
    const uint64_t size = blocks * length;
    const uint64_t tb = (uint64_t)1 << 40;
    if (size >= tb) {
      snprintf(text, sizeof text, "%0.2f TB", (double)((float)size / (float)tb));
      status = NODA_set_child_value(lun, "LUNSize", "%s", text);
    }
    return status;
  }
  const uint32_t length = NODA_be32(data, 4);
  NODA_free(data);
  NODA_set_child_value(lun, "BlockSize", "%d", (int)length);
  format_size(text, sizeof text, ((uint64_t)last + 1) * length);
  return NODA_set_child_value(lun, "LUNSize", "%s", text);
}

int NODA_read_write_blocks(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                           const uint8_t* lun_context, uint8_t direction, uint32_t block, uint32_t count) {
  if (count > NODA_SCSI_MAX_BLOCKS) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: %u blocks do not fit one command\n", __func__, count);
    return NODA_STATUS_VALUE_OUT_OF_RANGE;
  }
  uint8_t cdb[NODA_SCSI_CDB_SIZE] = {direction == NODA_SCSI_WRITE ? CDB_WRITE_10 : CDB_READ_10};
  NODA_put_be32(cdb, 2, block);
  NODA_put_be16(cdb, 7, (uint16_t)count);
  uint8_t* data = NULL;
  const int status = lun_command(device_index, domain, port, session_handle, lun_context, direction, cdb,
                                 count * NODA_SCSI_BLOCK_SIZE, &data);
  NODA_free(data);
  return status;
}

static int inquiry(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                   const uint8_t* lun_context, int serial_page, uint8_t* out, uint32_t keep) {
  uint8_t cdb[NODA_SCSI_CDB_SIZE] = {CDB_INQUIRY};
  uint32_t length = NODA_STD_INQUIRY_SIZE;
  if (serial_page) {
    cdb[1] = 1;
    cdb[2] = SERIAL_NUMBER_PAGE;
    cdb[4] = 255;
    length = 256;
  } else {
    cdb[4] = NODA_STD_INQUIRY_SIZE;
  }
  uint8_t* data = NULL;
  const int status =
      lun_command(device_index, domain, port, session_handle, lun_context, NODA_SCSI_READ, cdb, length, &data);
  if (status != 0) return status;
  memcpy(out, data, keep);
  NODA_free(data);
  return 0;
}

int NODA_inquiry_serial_number(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                               const uint8_t* lun_context, uint8_t out[NODA_SERIAL_INQUIRY_SIZE]) {
  return inquiry(device_index, domain, port, session_handle, lun_context, 1, out, NODA_SERIAL_INQUIRY_SIZE);
}

int NODA_std_inquiry(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                     const uint8_t* lun_context, uint8_t out[NODA_STD_INQUIRY_SIZE]) {
  return inquiry(device_index, domain, port, session_handle, lun_context, 0, out, NODA_STD_INQUIRY_SIZE);
}
