/* Byte fields of the iSCSI firmware's records (little-endian) and of SCSI
 * data (big-endian), read and written without alignment. */
#ifndef NODA_ISCSI_NODA_ISCSI_BYTES_H
#define NODA_ISCSI_NODA_ISCSI_BYTES_H

#include <stddef.h>
#include <stdint.h>

static inline uint16_t NODA_le16(const uint8_t* b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
static inline uint32_t NODA_le32(const uint8_t* b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
static inline void NODA_put_le16(uint8_t* b, size_t at, uint16_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
static inline void NODA_put_le32(uint8_t* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

static inline uint32_t NODA_be32(const uint8_t* b, size_t at) {
  return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | (uint32_t)b[at + 3];
}
static inline uint64_t NODA_be64(const uint8_t* b, size_t at) {
  return (uint64_t)NODA_be32(b, at) << 32 | NODA_be32(b, at + 4);
}
static inline void NODA_put_be16(uint8_t* b, size_t at, uint16_t v) {
  b[at] = (uint8_t)(v >> 8);
  b[at + 1] = (uint8_t)v;
}
static inline void NODA_put_be32(uint8_t* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + (size_t)i] = (uint8_t)(v >> (24 - 8 * i));
}

#endif
