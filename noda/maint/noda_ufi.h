/* Firmware image (UFI) files: where a name is looked for, the file read
 * whole into memory, its header fields, its generation and subtype, and
 * the flash directory found by its cookie. All multi-byte fields are
 * little-endian. */
#ifndef NODA_MAINT_NODA_UFI_H
#define NODA_MAINT_NODA_UFI_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* File header: VK3 and Kestrune 128 bytes, VK2 96. */
#define NODA_UFI_HEADER_SIZE 128u
#define NODA_VK2_HEADER_SIZE 96u
#define NODA_UFI_SIGNATURE "Fernwalker Company"
#define NODA_UFI_SIGNATURE_SIZE 18u
enum {
  NODA_UFI_IMAGE_COUNT = 68,  /* u32: image headers after the file header */
  NODA_UFI_GENERATION = 72,   /* '2' VK2, '3' VK3, '4' Kestrune */
  NODA_UFI_ASIC_SUPPORT = 96  /* u8 */
};
/* Image headers: 48-byte records from 128; the first word is the id. */
#define NODA_UFI_IMAGE_HEADER_SIZE 48u
#define NODA_UFI_FLASHED_IMAGE_ID 1u

/* Flash directory: a 32-byte cookie on a 32-byte step, a header whose
 * word at 44 counts the entries, 32 entries of 64 bytes from 192. VK2
 * files carry a longer one whose presence alone is checked. */
#define NODA_FLASH_DIR_SIZE 2240u
#define NODA_VK2_FLASH_DIR_SIZE 2256u
#define NODA_FLASH_DIR_COOKIE_SIZE 32u
#define NODA_FLASH_DIR_STEP 32u
#define NODA_FLASH_DIR_COUNT 44u
#define NODA_FLASH_DIR_ENTRIES_AT 192u
#define NODA_FLASH_DIR_ENTRIES 32u
#define NODA_FLASH_DIR_ENTRY_SIZE 64u
#define NODA_FLASH_NO_OPERATION_TYPE 0xFFFFu
extern const uint8_t NODA_flash_dir_cookie[NODA_FLASH_DIR_COOKIE_SIZE];

/* Results of NODA_get_ufi_type besides the generations 2, 3 and 5. */
#define NODA_UFI_CANNOT_OPEN 39
#define NODA_UFI_NOT_RECOGNISED 0xFFFF

/* Where a name is looked for: the data folder first, then the name as a
 * caller's path; for VK2 images then also the maker's two program
 * folders. */
typedef enum NODA_UfiLookup { NODA_UFI_DATA_FOLDER_FIRST, NODA_UFI_PROGRAM_FOLDERS } NODA_UfiLookup;
FILE* NODA_open_ufi(const char* name, NODA_UfiLookup lookup);

/* A file read whole. */
typedef struct NODA_UfiFile {
  uint8_t* data;
  size_t size;
} NODA_UfiFile;
enum { NODA_UFI_LOADED = 0, NODA_UFI_NOT_OPENED = 1, NODA_UFI_NO_MEMORY = 2 };
/* Reads the whole file in one read; one of the three results above. */
int NODA_load_ufi(const char* name, NODA_UfiLookup lookup, NODA_UfiFile* out);
void NODA_free_ufi(NODA_UfiFile* file);
/* The u32 at 'offset', 0 beyond the end. */
uint32_t NODA_ufi_u32(const NODA_UfiFile* file, size_t offset);
/* 1 when [offset, offset + size) lies inside the file. */
int NODA_ufi_holds(const NODA_UfiFile* file, uint64_t offset, uint64_t size);

/* 1 when the header starts with the signature. */
int check_ufi_signature(const uint8_t* header);

/* The generation a file is built for: 2, 3, 5, 39 (cannot be opened) or
 * 0xFFFF (no signature or another generation). 'generation' 2 reads the
 * VK2 header; the flash subtype is set for VK3 (4 for support byte 16, 11
 * for 17, else 3) and Kestrune (the support byte when it is 16, 17 or 32,
 * else left as it was). */
int NODA_get_ufi_type(const char* path, uint32_t* subtype, int32_t generation);

/* The flash directory at or after 'start' (2240 bytes, or what is left of
 * the file, zero-filled). 0 found, 1 not. */
int get_flash_dir_vk3(size_t start, const NODA_UfiFile* file, uint8_t* out);
/* The VK2 directory searched from 96. 0 found, 1 not. */
int get_flash_dir_vk2(const NODA_UfiFile* file, uint8_t* out);

typedef struct NODA_FlashDirEntry {
  uint32_t image_type;
  uint32_t offset;      /* from the end of the image headers */
  uint32_t padded_size; /* the bytes written */
  uint32_t image_size;
  uint16_t operation_type; /* 0xFFFF: not given */
} NODA_FlashDirEntry;
/* Entries the directory claims, at most the 32 it holds. */
uint32_t NODA_flash_dir_count(const uint8_t* dir);
void NODA_flash_dir_entry(const uint8_t* dir, uint32_t index, NODA_FlashDirEntry* out);
/* The first of the 32 entries with the image type, or -1. */
int find_flash_dir_entry(const uint8_t* dir, uint32_t image_type);

#ifdef __cplusplus
}
#endif

#endif
