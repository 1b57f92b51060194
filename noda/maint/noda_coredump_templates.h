/* The byte-code component of a core dump (component 1): one table of
 * 32-byte rows per dump kind, the row index being the segment id. A row
 * with byte code is dumped in the modes it names; the byte code is the
 * firmware's own collection program and is sent unchanged. */
#ifndef NODA_MAINT_NODA_COREDUMP_TEMPLATES_H
#define NODA_MAINT_NODA_COREDUMP_TEMPLATES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_DUMP_BYTECODE_MAX_WORDS 1024u

typedef struct NODA_DumpTemplateRow {
  uint8_t low_version;
  uint8_t high_version;
  uint8_t dead_mode; /* dumped when the controller is taken as dead */
  uint8_t live_mode; /* dumped from a live controller */
  uint8_t compress_flag;
  uint32_t max_instance; /* instances 0 to max_instance */
  uint32_t offset;
  uint32_t seg_len;        /* bytes */
  uint32_t bytecode_words; /* at most 1024 */
  const uint32_t* bytecode; /* null: the row is not dumped */
} NODA_DumpTemplateRow;

typedef struct NODA_DumpTemplate {
  const char* name;
  const NODA_DumpTemplateRow* rows;
  uint32_t count;
} NODA_DumpTemplate;

extern const NODA_DumpTemplate NODA_dump_template_test;     /* 223 rows */
extern const NODA_DumpTemplate NODA_dump_template_vk2;      /* 306 rows */
extern const NODA_DumpTemplate NODA_dump_template_vk3;      /* 306 rows */
extern const NODA_DumpTemplate NODA_dump_template_kestrune; /* 338 rows */
extern const NODA_DumpTemplate NODA_dump_template_gen6;     /* 258 rows */

/* The table of a dump string and generation: the test table for "Test",
 * "Test live" and "Test Dead" (letter case ignored), else the table of
 * the generation; null for Korsit and unknown generations. */
const NODA_DumpTemplate* NODA_dump_template(const char* dump_string, int32_t generation);

#ifdef __cplusplus
}
#endif

#endif
