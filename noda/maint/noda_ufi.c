#include "maint/noda_ufi.h"

#include <string.h>
#include <sys/stat.h>

#include "device/noda_controller_record.h"
#include "device/noda_os.h"
#include "engine/noda_log.h"
#include "maint/noda_controller_type.h"
#include "noda/noda.h"

/* 32 bytes exactly, no terminating zero. */
const uint8_t NODA_flash_dir_cookie[NODA_FLASH_DIR_COOKIE_SIZE] = "*** FK FLAS" "\0\0\0\0\0" "H DIRECTORY *** ";

/* The maker's program folders on the system drive, where VK2 images are
 * also looked for. */
static const char* const k_program_folders[] = {
    "\\Program Files\\Korvat\\Arkavellon\\%s",
    "\\Program Files (x86)\\Korvat\\Arkavellon\\%s",
};

FILE* NODA_open_ufi(const char* name, NODA_UfiLookup lookup) {
  if (!name || !*name) return NULL;
  /* Every open of one image takes the same order, so the type check and
   * the download never find two different files, or one and none. */
  FILE* f = NODA_open_data_file_or_path(name, "rb");
  if (lookup == NODA_UFI_DATA_FOLDER_FIRST) return f;
  for (size_t i = 0; !f && i < sizeof k_program_folders / sizeof k_program_folders[0]; ++i) {
    char path[NODA_PATH_SIZE];
    if ((size_t)snprintf(path, sizeof path, k_program_folders[i], name) < sizeof path)
      f = NODA_open_caller_file(path, "rb");
  }
  return f;
}

int NODA_load_ufi(const char* name, NODA_UfiLookup lookup, NODA_UfiFile* out) {
  out->data = NULL;
  out->size = 0;
  FILE* f = NODA_open_ufi(name, lookup);
  if (!f) return NODA_UFI_NOT_OPENED;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || st.st_size < 0) {
    fclose(f);
    return NODA_UFI_NOT_OPENED;
  }
  const size_t size = (size_t)st.st_size;
  uint8_t* data = (uint8_t*)NODA_malloc(size);
  if (!data) {
    fclose(f);
    return NODA_UFI_NO_MEMORY;
  }
  /* One read of the whole file: every later look (the directory search
   * on its 32-byte step, the CRCs, the sections) works on memory. */
  const size_t got = size ? fread(data, 1, size, f) : 0;
  fclose(f);
  if (got != size) {
    NODA_free(data);
    return NODA_UFI_NOT_OPENED;
  }
  out->data = data;
  out->size = size;
  return NODA_UFI_LOADED;
}

void NODA_free_ufi(NODA_UfiFile* file) {
  if (!file) return;
  NODA_free(file->data);
  file->data = NULL;
  file->size = 0;
}

uint32_t NODA_ufi_u32(const NODA_UfiFile* file, size_t offset) {
  return NODA_ufi_holds(file, offset, 4) ? NODA_record_u32(file->data, offset) : 0;
}

int NODA_ufi_holds(const NODA_UfiFile* file, uint64_t offset, uint64_t size) {
  return file && offset <= file->size && size <= file->size - offset;
}

int check_ufi_signature(const uint8_t* header) {
  return header && memcmp(header, NODA_UFI_SIGNATURE, NODA_UFI_SIGNATURE_SIZE) == 0;
}

int NODA_get_ufi_type(const char* path, uint32_t* subtype, int32_t generation) {
  FILE* f = NODA_open_ufi(path, generation == VK_TYPE_VK2 ? NODA_UFI_PROGRAM_FOLDERS : NODA_UFI_DATA_FOLDER_FIRST);
  if (!f) return NODA_UFI_CANNOT_OPEN;
  uint8_t header[NODA_UFI_HEADER_SIZE] = {0};
  const size_t wanted = generation == VK_TYPE_VK2 ? NODA_VK2_HEADER_SIZE : NODA_UFI_HEADER_SIZE;
  const size_t got = fread(header, 1, wanted, f);
  fclose(f);
  if (got < NODA_UFI_SIGNATURE_SIZE || !check_ufi_signature(header)) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "No signature found\n");
    return NODA_UFI_NOT_RECOGNISED;
  }
  const uint8_t letter = header[NODA_UFI_GENERATION], support = header[NODA_UFI_ASIC_SUPPORT];
  if (generation == VK_TYPE_VK2) return letter == '2' ? VK_TYPE_VK2 : NODA_UFI_NOT_RECOGNISED;
  if (letter == '3') {
    if (subtype) *subtype = support == 16 ? 4 : support == 17 ? 11 : 3;
    return VK_TYPE_VK3;
  }
  if (letter == '4') {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:ASIC_Support = 0x%x\n", __func__, support);
    if (subtype && (support == 16 || support == 17 || support == 32)) *subtype = support;
    return VK_TYPE_KESTRUNE;
  }
  return NODA_UFI_NOT_RECOGNISED;
}

/* The first cookie at or after 'start' on the step; copies 'size' bytes
 * (what is left of the file, zero-filled). */
static int find_directory(size_t start, const NODA_UfiFile* file, uint8_t* out, size_t size) {
  if (!file || !out) return 1;
  for (size_t at = start; at < file->size && file->size - at >= NODA_FLASH_DIR_COOKIE_SIZE; at += NODA_FLASH_DIR_STEP) {
    if (file->data[at] != NODA_flash_dir_cookie[0] ||
        memcmp(file->data + at, NODA_flash_dir_cookie, NODA_FLASH_DIR_COOKIE_SIZE) != 0)
      continue;
    const size_t left = file->size - at;
    memset(out, 0, size);
    memcpy(out, file->data + at, left < size ? left : size);
    return 0;
  }
  return 1;
}

int get_flash_dir_vk3(size_t start, const NODA_UfiFile* file, uint8_t* out) {
  return find_directory(start, file, out, NODA_FLASH_DIR_SIZE);
}

int get_flash_dir_vk2(const NODA_UfiFile* file, uint8_t* out) {
  return find_directory(NODA_VK2_HEADER_SIZE, file, out, NODA_VK2_FLASH_DIR_SIZE);
}

uint32_t NODA_flash_dir_count(const uint8_t* dir) {
  /* The count comes from the file; the directory holds 32 entries. */
  const uint32_t claimed = NODA_record_u32(dir, NODA_FLASH_DIR_COUNT);
  return claimed < NODA_FLASH_DIR_ENTRIES ? claimed : NODA_FLASH_DIR_ENTRIES;
}

void NODA_flash_dir_entry(const uint8_t* dir, uint32_t index, NODA_FlashDirEntry* out) {
  const uint8_t* e = dir + NODA_FLASH_DIR_ENTRIES_AT + (size_t)index * NODA_FLASH_DIR_ENTRY_SIZE;
  out->image_type = NODA_record_u32(e, 0);
  out->offset = NODA_record_u32(e, 4);
  out->padded_size = NODA_record_u32(e, 8);
  out->image_size = NODA_record_u32(e, 12);
  out->operation_type = NODA_record_u16(e, 24);
}

int find_flash_dir_entry(const uint8_t* dir, uint32_t image_type) {
  for (uint32_t i = 0; i < NODA_FLASH_DIR_ENTRIES; ++i)
    if (NODA_record_u32(dir, NODA_FLASH_DIR_ENTRIES_AT + (size_t)i * NODA_FLASH_DIR_ENTRY_SIZE) == image_type) return (int)i;
  return -1;
}
