#include "maint/noda_objects.h"

#include <stdio.h>
#include <string.h>

#include "device/noda_controller_record.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_os.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_ufi.h"

#define NODA_STATUS_INVALID_OBJECT_FILE 263

/* --- the firmware file ------------------------------------------------------------ */

static void swap32_buffer(uint8_t* buffer, size_t words) {
  for (size_t w = 0; w < words; ++w) {
    uint8_t* b = buffer + 4 * w;
    uint8_t t = b[0];
    b[0] = b[3];
    b[3] = t;
    t = b[1];
    b[1] = b[2];
    b[2] = t;
  }
}

static int magic_matches(const uint8_t* header) {
  return NODA_record_u16(header, NODA_OBJ_MAGIC_A) == NODA_OBJ_MAGIC ||
         NODA_record_u16(header, NODA_OBJ_MAGIC_B) == NODA_OBJ_MAGIC;
}

static int invalid_object(const char* fn, const char* text) {
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, text, fn);
  NODA_record_status(NODA_STATUS_INVALID_OBJECT_FILE);
  return 1;
}

int process_obj_file(const uint8_t* buffer, size_t length, uint8_t* header_out) {
  static const char* const fn = "process_obj_file";
  if (!buffer || length < NODA_OBJ_HEADER_SIZE) return invalid_object(fn, "%s: Invalid size\n");
  uint8_t h[NODA_OBJ_HEADER_SIZE];
  memcpy(h, buffer, sizeof h);
  /* A header written big-endian: its first three words swapped. */
  if (!magic_matches(h)) swap32_buffer(h, 3);
  if (!magic_matches(h)) return invalid_object(fn, "%s: Invalid Magic Number\n");

  char name[129], date[13], revision[33];
  NODA_record_text(h, NODA_OBJ_REVISION_NAME, 128, name);
  NODA_record_text(h, NODA_OBJ_DATE, 12, date);
  NODA_record_text(h, NODA_OBJ_REVISION, 32, revision);
  const uint32_t size = NODA_record_u32(h, NODA_OBJ_SIZE);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: magic number = %04x %04x\n", fn, NODA_record_u16(h, NODA_OBJ_MAGIC_A),
           NODA_record_u16(h, NODA_OBJ_MAGIC_B));
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: filesize = %d (0x%x)bytes\n", fn, (int)size, size);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: revname = %s\n", fn, name);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: date = %s\n", fn, date);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: revision = %-32s\n", fn, revision);
  if (size != length) return invalid_object(fn, "%s: Invalid FileSize\n");
  if (NODA_record_u32(h, NODA_OBJ_TYPE) >> 24 != NODA_OBJ_FILE_TYPE) return invalid_object(fn, "%s: Invalid FileType\n");
  if (header_out) memcpy(header_out, h, sizeof h);
  return 0;
}

/* The whole file; 0, or 1 with last status 39 (not opened) or 31. */
static int read_object_file(const char* fn, const char* path, NODA_UfiFile* file) {
  switch (NODA_load_ufi(path, NODA_UFI_DATA_FOLDER_FIRST, file)) {
    case NODA_UFI_LOADED: return 0;
    case NODA_UFI_NO_MEMORY:
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Cannot allocate memory\n", fn);
      NODA_record_status(31);
      return 1;
    default: NODA_record_status(39); return 1;
  }
}

int process_korsit_flash(const char* path) {
  NODA_UfiFile file;
  if (read_object_file(__func__, path, &file) != 0) return 1;
  int result = process_obj_file(file.data, file.size, NULL);
  if (result != 0) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to process obj file\n", __func__);
  NODA_free_ufi(&file);
  return result;
}

/* --- the download -------------------------------------------------------------------- */

int32_t flash_korsit_image(NODA_Node* node, int32_t device_index, const uint8_t* data, size_t size, uint8_t domain,
                           uint8_t port, int32_t request_path) {
  static const char* const fn = "flash_korsit_image";
  (void)node;
  if (!data || size == 0) return 1;
  uint8_t* request = (uint8_t*)NODA_malloc(NODA_OBJ_WRITE_REQUEST);
  if (!request) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to allocate memory for pcommon_write_params\n", fn);
    return 1;
  }
  int32_t result = 1;
  size_t offset = 0, remaining = size;
  while (remaining > 0) {
    const uint32_t chunk = remaining < NODA_OBJ_CHUNK ? (uint32_t)remaining : NODA_OBJ_CHUNK;
    const int last = chunk == remaining;
    memset(request, 0, NODA_OBJ_WRITE_REQUEST);
    NODA_record_put_u32(request, 0, chunk | (last ? NODA_OBJ_LAST_PIECE : 0));
    NODA_record_put_u32(request, 4, (uint32_t)offset);
    snprintf((char*)request + NODA_OBJ_NAME_AT, NODA_OBJ_NAME_SIZE, "%s", NODA_FIRMWARE_OBJECT);
    memcpy(request + NODA_OBJ_WRITE_DATA_AT, data + offset, chunk);
    int32_t status = ioctl_common_write_object(device_index, request, NODA_OBJ_WRITE_REQUEST, domain, port,
                                               request_path);
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: status of ioctl_common_write_object = %d\n", fn, status);
      break;
    }
    uint32_t written = NODA_record_u32(request, 0);
    if (written == 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: No data has been written\n", fn);
      break;
    }
    if (written > chunk) written = chunk;
    /* A piece the firmware took in part, the last one too, goes on
     * right after the bytes it took. */
    if (last && written == chunk) {
      result = (request[4] != 0) ? 55 : 0;
      break;
    }
    offset += written;
    remaining -= written;
  }
  NODA_free(request);
  return result;
}

int32_t NODA_korsit_fw_download(NODA_Node* node, int32_t device_index, const char* path, uint8_t domain, uint8_t port,
                                int32_t request_path) {
  static const char* const fn = "NODA_korsit_fw_download";
  NODA_UfiFile file;
  if (read_object_file(fn, path, &file) != 0) return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: filesize = %d\n", fn, (int)file.size);
  int32_t status = flash_korsit_image(node, device_index, file.data, file.size, domain, port, request_path);
  NODA_free_ufi(&file);
  if (status == 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: EXIT\n", fn);
    return 0;
  }
  if (status == 55) return 55;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to flash obj file\n", fn);
  return 1;
}

/* --- the dump object ------------------------------------------------------------------ */

static void read_request(uint8_t* request, const char* name, uint32_t length, uint32_t offset) {
  memset(request, 0, NODA_OBJ_READ_REQUEST);
  NODA_record_put_u32(request, 0, length & NODA_OBJ_LENGTH_MASK);
  NODA_record_put_u32(request, 4, offset);
  snprintf((char*)request + NODA_OBJ_NAME_AT, NODA_OBJ_NAME_SIZE, "%s", name);
}

int32_t NODA_korsit_object_length(int32_t device_index, const char* name, uint8_t domain, uint8_t port,
                                  int32_t request_path, uint32_t* length) {
  uint8_t* request = (uint8_t*)NODA_malloc(NODA_OBJ_READ_REQUEST);
  if (!request) {
    NODA_record_status(16);
    return 1;
  }
  read_request(request, name, 0, 0);
  int32_t status = ioctl_common_read_object(device_index, request, NODA_OBJ_READ_REQUEST, domain, port, request_path);
  if (status == 0 && length) *length = NODA_record_u32(request, 0);
  NODA_free(request);
  return status;
}

int korsit_get_read_object(NODA_Node* node, int32_t device_index, const char* output, uint8_t domain, uint8_t port,
                           int32_t request_path) {
  static const char* const fn = "korsit_get_read_object";
  (void)node;
  FILE* out = NODA_open_data_file_or_path(output, "ab");
  if (!out) return 1;
  uint8_t* request = (uint8_t*)NODA_malloc(NODA_OBJ_READ_REQUEST);
  if (!request) {
    NODA_file_close(out);
    NODA_record_status(16);
    return 1;
  }
  int result = 1;
  read_request(request, NODA_DUMP_OBJECT, 0, 0);
  int32_t status = ioctl_common_read_object(device_index, request, NODA_OBJ_READ_REQUEST, domain, port, request_path);
  uint32_t remaining = NODA_record_u32(request, 0), offset = 0;
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: status of ioctl_common_read_object = %d\n", fn, status);
    NODA_record_status(65);
  } else if (remaining == 0) {
    NODA_record_status(271);
  } else {
    int end = 0;
    result = 0;
    while (remaining > 0 && !end) {
      const uint32_t asked = remaining < NODA_OBJ_CHUNK ? remaining : NODA_OBJ_CHUNK;
      read_request(request, NODA_DUMP_OBJECT, asked, offset);
      if (ioctl_common_read_object(device_index, request, NODA_OBJ_READ_REQUEST, domain, port, request_path) != 0) {
        NODA_record_status(65);
        result = 1;
        break;
      }
      uint32_t got = NODA_record_u32(request, 0);
      end = (NODA_record_u32(request, 4) & NODA_OBJ_LAST_PIECE) != 0;
      if (got == 0) {
        NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: No data has been read\n", fn);
        NODA_record_status(271);
        result = 1;
        break;
      }
      /* The answer's count is the firmware's; no more than was asked is
       * in the buffer. */
      if (got > asked) got = asked;
      fwrite(request + NODA_OBJ_READ_DATA_AT, 1, got, out);
      offset += got;
      remaining -= got;
    }
    if (result == 0) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: DONE\n", fn);
  }
  NODA_free(request);
  NODA_file_close(out);
  return result;
}
