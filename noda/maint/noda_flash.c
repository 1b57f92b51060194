/*
 * Upgrades a controller's flash memory from a firmware file. do_UpgradeFlashROM finds the
 * controller and its generation, checks that the file fits and hands over to the Korsit, VK2 or
 * VK3/Kestrune path. The latter two load the file into memory, pick the sections to write and send
 * them one at a time through send_section. Nothing is rolled back: when a section fails, those
 * sent before it stay written. The outcome reaches the user through the recorded last status,
 * which on success asks for a reboot.
 */
#include "maint/noda_flash.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "maint/noda_objects.h"

/* Works on true arrays only; a pointer would give a wrong count. */
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* Flash write record: operation, operation type, data length, flash
 * offset, then the data; allocated with 4 bytes to spare. */
#define FLASH_RECORD_FIELDS 16u
/* The 16 bytes of fields plus the 4 spare ones, added to the data length when a record is
   allocated. */
#define FLASH_RECORD_SPARE 20u
#define FLASH_OPERATION_WRITE 1u
/* CRC query record: operation 4, operation type, length 4, flash offset;
 * the firmware answers the 4 bytes at 16. */
#define FLASH_QUERY_SIZE 24u
#define FLASH_OPERATION_REPORT_CRC 4u
#define FLASH_CRC_SIZE 4u
/* Directly behind the four request words, so the 4 answer bytes end at 20, inside the 24-byte
   record. */
#define FLASH_CRC_ANSWER 16u

/* The ASIC revision is the low byte of the word at 4 of the firmware
 * configuration. */
#define FW_CONFIG_SIZE 156u
#define FW_CONFIG_ASIC_REVISION 4u

/* --- tables ---------------------------------------------------------------------- */

/* The VK3 sections: the flash offset is also the section's place in the
 * file after the image headers. */
typedef struct Vk3Section {
  /* The image type is looked up in the file's directory, while the operation type tells the
     firmware what is being written. */
  uint32_t image_type, operation_type, flash_offset, size;
} Vk3Section;
/* This type and the next are written only if the adapter meets a condition of their own. */
#define VK3_NCSI_IMAGE 16u
#define VK3_PHY_IMAGE 192u
/* Sections are written in table order. With the headers ending at H, image 160 is read from the
   file at H + 0x200000. */
static const Vk3Section k_vk3_sections[] = {
    {160, 0, 0x200000, 0x200000}, {224, 1, 0x40000, 0x100000},  {34, 2, 0xC00000, 0x80000},
    {32, 3, 0xC80000, 0x80000},   {33, 8, 0xD00000, 0x80000},   {176, 9, 0x400000, 0x200000},
    {162, 10, 0x600000, 0x200000}, {178, 11, 0x800000, 0x200000}, {VK3_NCSI_IMAGE, 13, 0xF40000, 0x40000},
    {VK3_PHY_IMAGE, 99, 0x140000, 0x40000},
};

/* Kestrune entries that give no operation type take it from their image
 * type; other image types are not written. */
static const struct {
  /* Not interchangeable with the VK3 table: image type 192 is operation type 21 here and 99 there. */
  uint32_t image_type, operation_type;
} k_kestrune_types[] = {{16, 13}, {32, 3},  {33, 8},  {34, 2},  {48, 22},  {160, 0},
                        {176, 9}, {192, 21}, {208, 18}, {209, 19}, {210, 23}, {224, 1}};
/* With the offset method every entry that names its type is written as
 * operation type 7 at its own offset. */
#define KESTRUNE_OFFSET_OPERATION_TYPE 7u
#define KESTRUNE_OWN_TYPES_VERSION "10.0"

/* The VK2 components; each lies at 96 + its flash offset in the file. */
typedef struct Vk2Component {
  uint32_t operation_type, flash_offset, size;
} Vk2Component;
#define VK2_BOOT_CODE 1u
/* Written in this order, with the boot code after the four large components. The flash offset
   serves to find the data in the file; the write command itself gets offset 0. */
static const Vk2Component k_vk2_components[] = {
    {0, 0x100000, 0x140000}, {9, 0x240000, 0x140000}, {10, 0x380000, 0x140000}, {11, 0x4C0000, 0x140000},
    {VK2_BOOT_CODE, 0, 0x40000}, {2, 0x700000, 0x40000}, {8, 0x80000, 0x40000},  {3, 0x780000, 0x40000},
};
/* The last 4 bytes of the VK2 boot code: in the file and on flash. */
#define VK2_BOOT_CRC_IN_FILE 262236L
/* The boot code is 0x40000 = 262144 bytes long, so its last 4 bytes start at 262140. In the file
   the 96 header bytes come first, which gives 262236. */
#define VK2_BOOT_CRC_ON_FLASH 262140u

/* --- sending ----------------------------------------------------------------------- */

/* Where the commands of one update go. */
typedef struct FlashTarget {
  /* Needed by the Korsit download; send_section uses only the addressing fields below. */
  NODA_Node* adapter;
  int32_t device_index;
  uint8_t domain, port;
  int32_t path;
} FlashTarget;

/* Writes one section with ioctl_upgrade_flash. 0 with the command's
 * status in '*status'; 1 when the record cannot be allocated (last status
 * 16). */
static int send_section(const FlashTarget* t, const uint8_t* data, uint32_t size, uint32_t operation_type,
                        uint32_t flash_offset, uint8_t offset_flag, int32_t* status) {
  /* Fields and data must form one block, so the section is copied behind the fields. The widening
     cast keeps the sum from wrapping at 32 bits where size_t is larger. The caller must have
     checked that 'data' really has 'size' bytes. */
  uint8_t* record = (uint8_t*)NODA_malloc((size_t)size + FLASH_RECORD_SPARE);
  if (!record) {
    NODA_record_status(NODA_FLASH_NO_MEMORY);
    return 1;
  }
  NODA_record_put_u32(record, 0, FLASH_OPERATION_WRITE);
  NODA_record_put_u32(record, 4, operation_type);
  NODA_record_put_u32(record, 8, size);
  NODA_record_put_u32(record, 12, flash_offset);
  memcpy(record + FLASH_RECORD_FIELDS, data, size);
  *status = ioctl_upgrade_flash(t->device_index, record, t->domain, t->port, t->path, offset_flag);
  /* The record is released whatever the command answered. The return value 0 means only that the
     command was issued, so callers have to look at '*status' as well. */
  NODA_free(record);
  return 0;
}

/* The 4 bytes the firmware keeps at a flash offset of an operation type;
 * the command's raw status. */
static int32_t flash_crc(int32_t device_index, uint8_t domain, uint8_t port, int32_t path, uint32_t operation_type,
                         uint32_t flash_offset, uint32_t* crc) {
  uint8_t query[FLASH_QUERY_SIZE] = {0};
  NODA_record_put_u32(query, 0, FLASH_OPERATION_REPORT_CRC);
  NODA_record_put_u32(query, 4, operation_type);
  NODA_record_put_u32(query, 8, FLASH_CRC_SIZE);
  NODA_record_put_u32(query, 12, flash_offset);
  int32_t status = ioctl_get_flash_component_details(device_index, query, domain, port, path);
  /* '*crc' is set on success alone; callers have to test the status before using it. */
  if (status == 0) *crc = NODA_record_u32(query, FLASH_CRC_ANSWER);
  return status;
}

/* Logs, records the status and returns it, so that a caller can leave with one statement. */
static int file_too_short(const char* fn, uint64_t offset, uint64_t size) {
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:section at 0x%llx of 0x%llx bytes lies past the file\n", fn,
           (unsigned long long)offset, (unsigned long long)size);
  NODA_record_status(NODA_FLASH_INVALID_FILE);
  return NODA_FLASH_INVALID_FILE;
}

/* --- conditions --------------------------------------------------------------------- */

int NODA_compare_versions(const char* a, const char* b) {
  const char* p[2] = {a, b};
  if (!a || !b || !isdigit((unsigned char)*a) || !isdigit((unsigned char)*b)) return 2;
  while (*p[0] || *p[1]) {
    unsigned long long n[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      /* Reached when a letter follows a number, as in "3.1a". An ended text passes and leaves its
         number at 0. */
      if (*p[i] && !isdigit((unsigned char)*p[i])) return 2;
      while (isdigit((unsigned char)*p[i])) n[i] = n[i] * 10 + (unsigned)(*p[i]++ - '0');
      if (*p[i] == '.') ++p[i];
    }
    if (n[0] != n[1]) return n[0] < n[1] ? -1 : 1;
  }
  return 0;
}

int ncsi_flash_allowed(NODA_Node* adapter) {
  char version[NODA_VALUE_SIZE] = "";
  /* A version that cannot be read does not hold the image back. */
  if (NODA_get_child_property(adapter, "ActiveFirmwareVersion", version) != 0) return 1;
  /* Number by number: "3.99.0.0" is older than "3.102.148.0". */
  const int order = NODA_compare_versions(version, "3.102.148.0");
  return order == 2 || order > 0;
}

/* Asks through the first iSCSI function, else the first NIC function, and the request path has to
   match the kind found. Without either function the answer is yes; a failed query means no. */
int phy_flashing_required(NODA_Node* adapter) {
  int32_t path = NODA_PATH_ISCSI;
  NODA_Node* function = NODA_find_first_instance(adapter, "iSCSIPhysicalHBA");
  if (!function) {
    function = NODA_find_first_instance(adapter, "NICPhysicalHBA");
    path = NODA_PATH_NIC;
  }
  if (!function) return 1;
  uint8_t details[24] = {0};
  if (ioctl_get_phy_details(NODA_get_vk_port_number(function), details, 0, (uint8_t)NODA_get_port_number(function),
                            path) != 0)
    return 0;
  /* Both 16-bit words have to match, the one at 0 and the one at 2. */
  return NODA_record_u16(details, 0) == 13 && NODA_record_u16(details, 2) == 6;
}

int32_t is_required_flash(int32_t device_index, const NODA_UfiFile* file, uint8_t domain, uint8_t port,
                          int32_t request_path, uint32_t operation_type, uint32_t size, uint32_t offset,
                          uint32_t header_size, uint8_t offset_flag) {
  /* The last 4 bytes of a section serve as its checksum. With a header size of 160, an offset of
     0x1000 and a size of 0x200 they lie at 160 + 4096 + 512 - 4 = 4764. The size must be at least
     4, which the Kestrune loop checks before calling. */
  const uint32_t file_crc = NODA_ufi_u32(file, (size_t)header_size + offset + size - FLASH_CRC_SIZE);
  /* With the offset method the firmware counts from the start of the flash area, otherwise from
     the start of the section. For the same example that is 0x11FC or 0x1FC. */
  const uint32_t at = offset_flag ? offset + size - FLASH_CRC_SIZE : size - FLASH_CRC_SIZE;
  uint32_t flash = 0;
  const int32_t status = flash_crc(device_index, domain, port, request_path, operation_type, at, &flash);
  /* These two answers mean that the section cannot be handled until a second download, so the
     caller stops instead of writing. */
  if (status == 2 || status == 3) return NODA_FLASH_SECOND_DOWNLOAD;
  /* If the comparison is impossible for another reason, the section is written. */
  if (status != 0) return 1;
  return flash == file_crc ? 0 : 1;
}

int if_required_redboot_flash(int32_t device_index, const NODA_UfiFile* file, uint8_t domain, uint8_t port,
                              int32_t request_path) {
  /* The CRC comes from the image already read: opened again by another
   * lookup, a file found in the program folders would be missed and its
   * boot code taken as up to date. */
  if (!NODA_ufi_holds(file, VK2_BOOT_CRC_IN_FILE, FLASH_CRC_SIZE)) return 1;
  uint32_t flash = 0;
  /* Doubt counts as "required": a failed query, like a file too short for the checksum, returns 1.
     flash_vk2 still checks the length before it writes. */
  if (flash_crc(device_index, domain, port, request_path, VK2_BOOT_CODE, VK2_BOOT_CRC_ON_FLASH, &flash) != 0) return 1;
  return flash == NODA_ufi_u32(file, VK2_BOOT_CRC_IN_FILE) ? 0 : 1;
}

/* --- VK3 and Kestrune ------------------------------------------------------------------ */

/* The flash directory after the image headers, and where the image area
 * starts; 0, or 1 when there is none. */
static int find_directory(const char* fn, const NODA_UfiFile* file, uint32_t image_headers, uint8_t* dir,
                          uint32_t* header_size) {
  *header_size = NODA_UFI_HEADER_SIZE + NODA_UFI_IMAGE_HEADER_SIZE * image_headers;
  /* The directory starts right behind the image headers. The same header size is later the base of
     each section's place in the file. */
  if (get_flash_dir_vk3(*header_size, file, dir) == 0) return 0;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Invalid Cookie. UFI corrupted.\n", fn);
  return 1;
}

/* Goes through the fixed table and uses the file's directory just to see which sections are
   present. The first failed write ends the update with 1. */
int32_t NODA_flash_vk3_image(NODA_Node* adapter, int32_t device_index, const NODA_UfiFile* file,
                             uint32_t image_headers, uint8_t domain, uint8_t port, int32_t request_path) {
  static const char* const fn = "NODA_flash_vk3_image";
  const FlashTarget t = {adapter, device_index, domain, port, request_path};
  uint32_t header_size = 0;
  uint8_t dir[NODA_FLASH_DIR_SIZE];
  if (find_directory(fn, file, image_headers, dir, &header_size) != 0) return 1;
  for (size_t i = 0; i < COUNT(k_vk3_sections); ++i) {
    const Vk3Section* s = &k_vk3_sections[i];
    /* A section missing from the directory is not an error; the file simply does not carry it. */
    if (find_flash_dir_entry(dir, s->image_type) < 0) continue;
    if (s->image_type == VK3_NCSI_IMAGE && !ncsi_flash_allowed(adapter)) continue;
    if (s->image_type == VK3_PHY_IMAGE && !phy_flashing_required(adapter)) continue;
    /* Added in 64 bits, so a large header size cannot wrap the sum past the length check. */
    const uint64_t at = (uint64_t)header_size + s->flash_offset;
    if (!NODA_ufi_holds(file, at, s->size)) return file_too_short(fn, at, s->size);
    int32_t status = 0;
    /* Offset and flag are 0 because the operation type alone selects the place on flash. */
    if (send_section(&t, file->data + at, s->size, s->operation_type, 0, 0, &status) != 0) return NODA_FLASH_NO_MEMORY;
    if (status == 0) continue;
    /* A PHY the firmware cannot flash keeps its image. */
    if (s->image_type == VK3_PHY_IMAGE && (status == 2 || status == 3)) continue;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Flash Failed. Status = %d\n", status);
    return 1;
  }
  return 0;
}

/* Returns 1 when the type is found and 0 when not, the reverse of the status results around it. On
   0 '*operation_type' is unchanged. */
static int kestrune_operation_type(uint32_t image_type, uint32_t* operation_type) {
  for (size_t i = 0; i < COUNT(k_kestrune_types); ++i)
    if (k_kestrune_types[i].image_type == image_type) {
      *operation_type = k_kestrune_types[i].operation_type;
      return 1;
    }
  return 0;
}

/* Follows the directory in the file rather than a fixed table. Entries that name an operation type
   are compared with the flash first and stop the loop if they fail. Entries without one are
   written unconditionally, and their failures are collected until the end. */
int32_t NODA_flash_kestrune_image(NODA_Node* adapter, int32_t device_index, const NODA_UfiFile* file,
                                  uint32_t image_headers, uint8_t domain, uint8_t port, int32_t request_path) {
  static const char* const fn = "NODA_flash_kestrune_image";
  const FlashTarget t = {adapter, device_index, domain, port, request_path};
  uint32_t header_size = 0;
  uint8_t dir[NODA_FLASH_DIR_SIZE];
  if (find_directory(fn, file, image_headers, dir, &header_size) != 0) return 1;
  uint8_t offset_flag = 0;
  int second_download = 0, untyped_failed = 0;
  const uint32_t entries = NODA_flash_dir_count(dir);
  for (uint32_t i = 0; i < entries && !second_download; ++i) {
    NODA_FlashDirEntry e;
    NODA_flash_dir_entry(dir, i, &e);
    const int typed = e.operation_type != NODA_FLASH_NO_OPERATION_TYPE;
    uint32_t operation_type = e.operation_type;
    /* An untyped entry whose image type is not in the table is passed over before its place in the
       file is checked. */
    if (!typed && !kestrune_operation_type(e.image_type, &operation_type)) continue;
    const uint64_t at = (uint64_t)header_size + e.offset;
    /* A typed entry also needs 4 bytes for its checksum; a smaller size would make the subtraction
       in is_required_flash wrap. */
    if (!NODA_ufi_holds(file, at, e.padded_size) || (typed && e.padded_size < FLASH_CRC_SIZE))
      return file_too_short(fn, at, e.padded_size);
    if (typed) {
      char version[NODA_VALUE_SIZE] = "";
      NODA_get_child_property(adapter, "ActiveFirmwareVersion", version);
      /* Firmware whose version contains "10.0" gets the entry's own operation type. Other firmware
         gets type 7 with the entry's offset, and the comparison below has to use the same choice. */
      if (!strstr(version, KESTRUNE_OWN_TYPES_VERSION)) {
        operation_type = KESTRUNE_OFFSET_OPERATION_TYPE;
        offset_flag = 1;
      }
      const int32_t required = is_required_flash(device_index, file, domain, port, request_path, operation_type,
                                                 e.padded_size, e.offset, header_size, offset_flag);
      /* Equal checksums: the flash already holds this section, so it is skipped. */
      if (required == 0) continue;
      if (required == NODA_FLASH_SECOND_DOWNLOAD) {
        second_download = 1;
        break;
      }
    }
    int32_t status = 0;
    if (send_section(&t, file->data + at, e.padded_size, operation_type, offset_flag ? e.offset : 0, offset_flag,
                     &status) != 0)
      return NODA_FLASH_NO_MEMORY;
    if (status == 0) continue;
    if (!typed) {
      /* The other entries are still written; the update fails at the end. */
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:entry %u of image type %u failed with status = 0x%x\n", fn, i,
               e.image_type, status);
      untyped_failed = 1;
      continue;
    }
    /* The firmware can also ask for a second download when a typed entry is written; entries after
       it are left for that run. */
    if (status == 3) {
      second_download = 1;
      break;
    }
    /* Passed on unchanged, since download_result reports these two by their own status instead of
       a general failure. */
    if (status == NODA_FLASH_BAD_SIGNATURE || status == NODA_FLASH_NO_SIGNATURE) return status;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Failed to flash firmware with status = 0x%x\n", status);
    return 1;
  }
  /* Tested first, so a failed untyped entry outweighs a pending second download. */
  if (untyped_failed) return 1;
  return second_download ? NODA_FLASH_SECOND_DOWNLOAD : 0;
}

/* Loads the file, checks its frame and passes it to the writer for the generation. Only VK3 is
   told apart here and the rest is treated as Kestrune, so VK2 and Korsit must have been branched
   off before. */
int32_t NODA_fw_download(NODA_Node* adapter, int32_t device_index, const char* path, uint8_t domain, uint8_t port,
                         int32_t request_path, int32_t generation) {
  NODA_UfiFile file;
  switch (NODA_load_ufi(path, NODA_UFI_DATA_FOLDER_FIRST, &file)) {
    case NODA_UFI_LOADED: break;
    case NODA_UFI_NO_MEMORY: NODA_record_status(NODA_FLASH_NO_MEMORY); return 1;
    default: NODA_record_status(NODA_FLASH_CANNOT_OPEN); return 1;
  }
  const uint32_t headers = NODA_ufi_u32(&file, NODA_UFI_IMAGE_COUNT);
  /* The image count comes from the file and may be any 32-bit number; a 32-bit product could wrap
     to a small value and pass the size test. */
  const uint64_t header_size = NODA_UFI_HEADER_SIZE + (uint64_t)NODA_UFI_IMAGE_HEADER_SIZE * headers;
  /* Marks that no writer has run, which sets a file without a usable image apart from a failed
     write. */
  int32_t result = -1;
  /* The order matters: the length is tested before the signature is read, and all image headers
     must fit before the loop looks at them. */
  if (file.size >= NODA_UFI_HEADER_SIZE && check_ufi_signature(file.data) && header_size <= file.size) {
    for (uint32_t i = 0; i < headers; ++i) {
      if (NODA_ufi_u32(&file, NODA_UFI_HEADER_SIZE + (size_t)NODA_UFI_IMAGE_HEADER_SIZE * i) !=
          NODA_UFI_FLASHED_IMAGE_ID)
        continue;
      result = generation == VK_TYPE_VK3
                   ? NODA_flash_vk3_image(adapter, device_index, &file, headers, domain, port, request_path)
                   : NODA_flash_kestrune_image(adapter, device_index, &file, headers, domain, port, request_path);
    }
  }
  /* The results are plain numbers by now and nothing below needs the image. */
  NODA_free_ufi(&file);
  /* A file with no image to flash (no header of id 1, or none that fits)
   * is no firmware image: nothing was written. */
  if (result < 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:no image header of id 1\n", __func__);
    NODA_record_status(NODA_FLASH_INVALID_FILE);
    return NODA_FLASH_INVALID_FILE;
  }
  return result;
}

/* --- VK2 ------------------------------------------------------------------------------ */

/* The VK2 file with its signature and directory checked; 0, or 1 with
 * last status 39 or 40. */
static int load_vk2_file(const char* name, NODA_UfiFile* file) {
  if (!name || !*name || name[0] == '\n') {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "\n No filename entered !\n\n");
    return 1;
  }
  int loaded = NODA_load_ufi(name, NODA_UFI_PROGRAM_FOLDERS, file);
  if (loaded != NODA_UFI_LOADED) {
    if (loaded == NODA_UFI_NOT_OPENED) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "File not found.\n");
    NODA_record_status(loaded == NODA_UFI_NO_MEMORY ? NODA_FLASH_NO_MEMORY : NODA_FLASH_CANNOT_OPEN);
    return 1;
  }
  /* Read only as a check; flash_vk2 finds the components through its own table. */
  uint8_t dir[NODA_VK2_FLASH_DIR_SIZE];
  if (file->size < NODA_VK2_HEADER_SIZE || !check_ufi_signature(file->data) || get_flash_dir_vk2(file, dir) != 0) {
    NODA_record_status(NODA_FLASH_INVALID_FILE);
    /* Frees the image on this failure, so the caller has to free it only after a return of 0. */
    NODA_free_ufi(file);
    return 1;
  }
  return 0;
}

static int32_t flash_vk2(const FlashTarget* t, const char* path) {
  NODA_UfiFile file;
  if (load_vk2_file(path, &file) != 0) {
    /* Recorded after the more specific status from load_vk2_file, so the action ends with the
       general failure. */
    NODA_record_status(NODA_FLASH_FAILED);
    return 1;
  }
  int32_t result = 0;
  /* The loop condition ends the update at the first nonzero result; components already written
     stay. */
  for (size_t i = 0; i < COUNT(k_vk2_components) && result == 0; ++i) {
    const Vk2Component* c = &k_vk2_components[i];
    /* The boot code is skipped if the flash holds the same checksum, but this is asked only on the
       iSCSI and NIC paths. On another path it is written each time. */
    if (c->operation_type == VK2_BOOT_CODE && (t->path == NODA_PATH_ISCSI || t->path == NODA_PATH_NIC) &&
        if_required_redboot_flash(t->device_index, &file, t->domain, t->port, t->path) == 0)
      continue;
    /* For operation type 9 this is 96 + 0x240000. */
    const uint64_t at = (uint64_t)NODA_VK2_HEADER_SIZE + c->flash_offset;
    int32_t status = 0;
    if (!NODA_ufi_holds(&file, at, c->size))
      result = 1; /* a short component */
    else if (send_section(t, file.data + at, c->size, c->operation_type, 0, 0, &status) != 0)
      result = 1;
    else
      result = status;
    if (result != 0) NODA_record_status(NODA_FLASH_FAILED);
  }
  NODA_free_ufi(&file);
  /* Success leaves a status too, the one that asks for a reboot. */
  if (result == 0) NODA_record_status(NODA_FLASH_REBOOT);
  return result;
}

/* --- the action ---------------------------------------------------------------------------- */

/* The result of a VK3 or Kestrune download as the action reports it:
 * every failure but the three the firmware names is "Failed to upgrade
 * the firmware.", also one of the file itself. */
static int download_result(int32_t status) {
  switch (status) {
    case 0: NODA_record_status(NODA_FLASH_REBOOT); return 0;
    case NODA_FLASH_SECOND_DOWNLOAD:
    case NODA_FLASH_BAD_SIGNATURE:
    case NODA_FLASH_NO_SIGNATURE: NODA_record_status((uint32_t)status); return status;
    /* The code itself is still returned, while the last status becomes the general failure. */
    default: NODA_record_status(NODA_FLASH_FAILED); return status;
  }
}

static int flash_korsit(const FlashTarget* t, const char* path) {
  /* Has to succeed before the download starts; a failure here is logged but sets no status in this
     function. */
  if (process_korsit_flash(path) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to update Korsit firmware.\n", "do_UpgradeFlashROM");
    return 1;
  }
  const int32_t status = NODA_korsit_fw_download(t->adapter, t->device_index, path, t->domain, t->port, t->path);
  if (status == 0) return 0;
  /* Two answers count as success, and only this one records that a reboot is needed. */
  if (status == NODA_FLASH_REBOOT) {
    NODA_record_status(NODA_FLASH_REBOOT);
    return 0;
  }
  NODA_record_status(NODA_FLASH_FAILED);
  return status;
}

/* 0 when a file of this subtype may go on a controller of this ASIC
 * revision. */
static int compatible(const char* fn, int32_t generation, uint32_t subtype, uint32_t revision) {
  /* A VK3 file of subtype 3 fits revisions below 16, and one of subtype 4 those below 17; other
     subtypes are not restricted. */
  if (generation == VK_TYPE_VK3 && ((subtype == 3 && revision >= 16) || (subtype == 4 && revision >= 17))) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Given VK3 UFI is not supported on this Adapter.\n", fn);
    return 1;
  }
  /* A Kestrune file fits controllers up to its own subtype: subtype 1 on revision 2 is refused,
     subtype 2 is accepted. */
  if (generation == VK_TYPE_KESTRUNE && subtype < revision) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Given KSN UFI is not supported on this Adapter.\n", fn);
    return 1;
  }
  return 0;
}

/* Goes through all refusals before the first write: virtual function, no usable function, unknown
   generation, wrong file type and wrong ASIC revision. For VK2, VK3 and Kestrune, no section is
   sent until each of these has passed. */
int do_UpgradeFlashROM(NODA_Node* object, NODA_Node* action, char* params) {
  static const char* const fn = "do_UpgradeFlashROM";
  if (noda_glob.virtual_function) {
    NODA_record_status(NODA_FLASH_ON_VF);
    return 1;
  }
  NODA_Node* adapter = NODA_find_enclosing_group(object, "Vandrel");
  NODA_Node* function = NODA_first_physical_function(adapter);
  if (!function) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:NODA failed to discover NIC/iSCSI nodes.\n", fn);
    return 1;
  }
  char path[NODA_VALUE_SIZE];
  snprintf(path, sizeof path, "%s", params);
  /* The device index belongs to the controller's first physical function, while domain and port
     are taken from the action's own place in the tree. */
  const FlashTarget t = {adapter, NODA_get_vk_port_number(function), (uint8_t)NODA_get_logical_hba_number(action),
                         (uint8_t)NODA_get_port_number(action),
                         NODA_get_adapter_ioctl_path(NODA_get_adapter_number(adapter))};

  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get adapter type.\n", fn);
    return 1;
  }
  /* Korsit leaves before the file type is determined and before the revision is queried; its own
     functions deal with the file. */
  if (generation == VK_TYPE_KORSIT) return flash_korsit(&t, path);

  uint32_t subtype = 0;
  const int type = NODA_get_ufi_type(path, &subtype, generation);
  if (type == NODA_UFI_CANNOT_OPEN) {
    NODA_record_status(NODA_FLASH_CANNOT_OPEN);
    return 1;
  }
  /* The file type uses the same numbers as the controller generation, so a plain comparison shows
     whether they belong together. */
  if (type == NODA_UFI_NOT_RECOGNISED || type != generation) {
    NODA_record_status(NODA_FLASH_INCOMPATIBLE);
    return 1;
  }
  uint8_t config[FW_CONFIG_SIZE] = {0};
  if (ioctl_get_fw_config(t.device_index, config, t.domain, t.port, t.path) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:fw_config command failed.\n", fn);
    return 1;
  }
  /* 'subtype' was filled in by NODA_get_ufi_type from the file; the revision is the single byte at
     4 of the answer. */
  if (compatible(fn, generation, subtype, config[FW_CONFIG_ASIC_REVISION]) != 0) {
    NODA_record_status(NODA_FLASH_INCOMPATIBLE);
    return 1;
  }
  /* flash_vk2 records its own outcome, so its result is not passed through download_result. */
  if (generation == VK_TYPE_VK2) return flash_vk2(&t, path);
  return download_result(NODA_fw_download(adapter, t.device_index, path, t.domain, t.port, t.path, generation));
}
