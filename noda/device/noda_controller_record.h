/* The records the controller firmware answers that several layers read:
 * the 540-byte controller attributes (ioctl_fetch_controller_attribs) and
 * the 612-byte additional attributes (ioctl_get_cnt_additional_attribs).
 * Offsets in bytes; integers little-endian; texts end at their first NUL
 * or at the end of their field. */
#ifndef NODA_DEVICE_NODA_CONTROLLER_RECORD_H
#define NODA_DEVICE_NODA_CONTROLLER_RECORD_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_CNTR_ATTRIBS_SIZE 540
enum {
  NODA_CA_MANUFACTURER = 32,     /* text 32 */
  NODA_CA_SUPPORTED_MODES = 64,  /* u32 bit set */
  NODA_CA_DEFAULT_ETO = 92,      /* u32 */
  NODA_CA_MODEL = 96,            /* text 32 */
  NODA_CA_DESCRIPTION = 128,     /* text 64 */
  NODA_CA_SERIAL = 192,          /* text 32 */
  NODA_CA_ACTIVE_FIRMWARE = 256, /* text 32 */
  NODA_CA_BIOS = 288,            /* text 32 */
  NODA_CA_BOOT_CODE = 320,       /* text 32 */
  NODA_CA_DRIVER_VERSION = 352,  /* text 32 */
  NODA_CA_FLASH_FIRMWARE = 384,  /* text 32 */
  NODA_CA_FUNCTIONALITIES = 416, /* u32 bit set; 0x100 PHY loopback */
  NODA_CA_MAX_CDB_LENGTH = 420,  /* u16 */
  NODA_CA_LDTO = 440,            /* u16 */
  NODA_CA_ISCSI_VERSIONS = 442,  /* u8: minimum bits 0-3, maximum bits 4-7 */
  NODA_CA_STATUS = 445,          /* u8 */
  NODA_CA_PHYSICAL_PORT = 447,   /* u8 */
  NODA_CA_VENDOR_ID = 500,       /* u16 */
  NODA_CA_DEVICE_ID = 502,
  NODA_CA_SUBSYS_VENDOR_ID = 504,
  NODA_CA_SUBSYS_DEVICE_ID = 506,
  NODA_CA_PCI_BUS = 508, /* u8 */
  NODA_CA_PCI_DEVICE = 509,
  NODA_CA_PCI_FUNCTION = 510
};
#define NODA_CA_TEXT_32 32
#define NODA_CA_TEXT_64 64

#define NODA_ADDL_ATTRIBS_SIZE 612
enum {
  NODA_AA_IPL_FILE_NUMBER = 0, /* u16 */
  NODA_AA_IPL_SUFFIX = 2,      /* u8 */
  NODA_AA_TEMPERATURE = 4,     /* u8; 0 not reported */
  NODA_AA_FCOE_UNIVERSAL = 28, /* texts of 32 from here */
  NODA_AA_FCOE_X86_BIOS = 60,
  NODA_AA_FCOE_EFI = 92,
  NODA_AA_FCOE_FCODE = 124,
  NODA_AA_UEFI_BIOS = 156,
  NODA_AA_UEFI_NIC = 188,
  NODA_AA_UEFI_FCODE = 220,
  NODA_AA_UEFI_ISCSI = 252,
  NODA_AA_PXE_BIOS = 316,
  NODA_AA_FCOE_PORT_NAME = 348, /* 8 bytes */
  NODA_AA_PHY_FIRMWARE = 356,   /* text 32 */
  NODA_AA_PHY_CONFIG_ID = 516,  /* text 8 */
  NODA_AA_IPL_FILE_NAME = 524   /* text 88 */
};

/* A text field of 'width' bytes as a NUL-terminated text ('out' holds
 * width + 1 bytes): a field without a terminator keeps all its bytes. */
static inline void NODA_record_text(const uint8_t* record, size_t offset, size_t width, char* out) {
  size_t n = 0;
  while (n < width && record[offset + n]) ++n;
  memcpy(out, record + offset, n);
  out[n] = '\0';
}
static inline uint16_t NODA_record_u16(const uint8_t* record, size_t offset) {
  return (uint16_t)(record[offset] | record[offset + 1] << 8);
}
static inline uint32_t NODA_record_u32(const uint8_t* record, size_t offset) {
  return (uint32_t)record[offset] | (uint32_t)record[offset + 1] << 8 | (uint32_t)record[offset + 2] << 16 |
         (uint32_t)record[offset + 3] << 24;
}

static inline void NODA_record_put_u16(uint8_t* record, size_t offset, uint16_t v) {
  record[offset] = (uint8_t)v;
  record[offset + 1] = (uint8_t)(v >> 8);
}
static inline void NODA_record_put_u32(uint8_t* record, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) record[offset + (size_t)i] = (uint8_t)(v >> (8 * i));
}

#ifdef __cplusplus
}
#endif

#endif
