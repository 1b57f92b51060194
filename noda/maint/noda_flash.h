/* Firmware update of a controller (the UpgradeFlashROM action): the file
 * is checked against the generation the tree reports, then flashed by the
 * method of that generation: VK2 components at fixed offsets, the VK3
 * section table, every Kestrune directory entry whose flash CRC differs,
 * or the Korsit flash object. A failed section leaves the sections
 * already written. */
#ifndef NODA_MAINT_NODA_FLASH_H
#define NODA_MAINT_NODA_FLASH_H

#include <stdint.h>

#include "engine/noda_tree.h"
#include "maint/noda_ufi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Outcomes besides 0 and 1 (catalogue codes). */
enum {
  NODA_FLASH_NO_MEMORY = 16,
  NODA_FLASH_CANNOT_OPEN = 39,
  NODA_FLASH_INVALID_FILE = 40,
  NODA_FLASH_REBOOT = 55,
  NODA_FLASH_INCOMPATIBLE = 162,
  NODA_FLASH_FAILED = 166,
  NODA_FLASH_ON_VF = 235,
  NODA_FLASH_SECOND_DOWNLOAD = 318,
  NODA_FLASH_BAD_SIGNATURE = 336,
  NODA_FLASH_NO_SIGNATURE = 337
};

/* Handler of UpgradeFlashROM (parameter UFIFileName). 0 on success with
 * last status 55 where a reboot is needed; 1 or the failing status. */
int do_UpgradeFlashROM(NODA_Node* object, NODA_Node* action, char* params);

/* Flashes a VK3 (generation 3) or Kestrune (5) file once for each image
 * header of id 1: 0, 318, 336, 337, 16, 39 or 40 (recorded), or another
 * failure. */
int32_t NODA_fw_download(NODA_Node* adapter, int32_t device_index, const char* path, uint8_t domain, uint8_t port,
                         int32_t request_path, int32_t generation);
int32_t NODA_flash_vk3_image(NODA_Node* adapter, int32_t device_index, const NODA_UfiFile* file,
                             uint32_t image_headers, uint8_t domain, uint8_t port, int32_t request_path);
int32_t NODA_flash_kestrune_image(NODA_Node* adapter, int32_t device_index, const NODA_UfiFile* file,
                                  uint32_t image_headers, uint8_t domain, uint8_t port, int32_t request_path);

/* 0 the section's flash CRC equals the file's, 1 write it, 318 the
 * firmware refuses the query with status 2 or 3. 'offset' is the entry's
 * (from the header size); with 'offset_flag' it is also the flash offset. */
int32_t is_required_flash(int32_t device_index, const NODA_UfiFile* file, uint8_t domain, uint8_t port,
                          int32_t request_path, uint32_t operation_type, uint32_t size, uint32_t offset,
                          uint32_t header_size, uint8_t offset_flag);
/* 0 when the VK2 boot code on flash equals the image's, 1 to write it. */
int if_required_redboot_flash(int32_t device_index, const NODA_UfiFile* file, uint8_t domain, uint8_t port,
                              int32_t request_path);
/* The VK3 PHY section is written only for PHY type 13 with interface 6. */
int phy_flashing_required(NODA_Node* adapter);
/* The VK3 NC-SI section is written when the active firmware is newer than
 * 3.102.148.0 or its version cannot be read. */
int ncsi_flash_allowed(NODA_Node* adapter);

/* Dotted version numbers compared number by number (a missing number
 * counts 0): -1, 0 or 1; 2 when either text is no dotted number. */
int NODA_compare_versions(const char* a, const char* b);

#ifdef __cplusplus
}
#endif

#endif
