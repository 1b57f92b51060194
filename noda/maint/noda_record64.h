/* 64-bit little-endian fields of firmware records (the 16- and 32-bit
 * ones are device/noda_controller_record.h's). */
#ifndef NODA_MAINT_NODA_RECORD64_H
#define NODA_MAINT_NODA_RECORD64_H

#include <stddef.h>
#include <stdint.h>

static inline uint64_t NODA_record_u64(const uint8_t* record, size_t offset) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | record[offset + (size_t)i];
  return v;
}
static inline void NODA_record_put_u64(uint8_t* record, size_t offset, uint64_t v) {
  for (int i = 0; i < 8; ++i) record[offset + (size_t)i] = (uint8_t)(v >> (8 * i));
}

#endif
