/* The firmware's extended trace log (ExtFAT): its configuration shown as
 * the ExtFATData group of a controller with one ExtFATModule group per
 * firmware module and two ExtFATMode groups under each; single changes
 * through the mode properties; enabling, disabling and the default
 * configuration for every module; and the ARM log file (the firmware's
 * string table, then its log entries). Korsit controllers have none. */
#ifndef NODA_MAINT_NODA_EXTFAT_H
#define NODA_MAINT_NODA_EXTFAT_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every ExtFAT command uses a buffer of this size; the first bytes are
 * cleared before each request. */
#define NODA_EXTFAT_BUFFER_SIZE 64000
#define NODA_EXTFAT_CLEARED_HEAD 76

/* The configuration record (read with a selector, sent back whole). */
enum {
  NODA_EXTFAT_SELECTOR = 0,      /* request: 0 default, 1 current */
  NODA_EXTFAT_MAX_ENTRIES = 0,   /* answer u32 */
  NODA_EXTFAT_ENTRY_SIZE = 4,    /* u32 */
  NODA_EXTFAT_LOGGING_TYPE = 8,  /* u8: 0 synchronous, 1 asynchronous */
  NODA_EXTFAT_MAX_FUNCTIONS = 9, /* u8 */
  NODA_EXTFAT_MAX_PORTS = 10,    /* u8 */
  NODA_EXTFAT_DESTINATIONS = 12, /* u32: bit 0 UART, bit 1 RAM */
  NODA_EXTFAT_MODULE_COUNT = 16, /* u32 */
  NODA_EXTFAT_MODULES = 20
};
#define NODA_EXTFAT_SELECT_DEFAULT 0
#define NODA_EXTFAT_SELECT_CURRENT 1
/* A module record: text, id, mode count (1 to 4), mode entries. */
enum { NODA_EXTFAT_MODULE_TEXT = 0, NODA_EXTFAT_MODULE_ID = 32, NODA_EXTFAT_MODE_COUNT = 36, NODA_EXTFAT_MODE_ENTRIES = 40 };
#define NODA_EXTFAT_MODULE_TEXT_SIZE 32
#define NODA_EXTFAT_MAX_MODES 4
/* A mode entry. */
enum { NODA_EXTFAT_MODE = 0, NODA_EXTFAT_PORT_MASK = 2, NODA_EXTFAT_TRACE_LEVEL = 4, NODA_EXTFAT_FUNCTION_MASK = 8 };
#define NODA_EXTFAT_MODE_SIZE 16
#define NODA_EXTFAT_DISABLED_LEVEL 255

/* Snapshot retrieval: flag (1 FLASH), first entry, most entries; the
 * answer's count, then 64-byte entries. */
enum { NODA_SNAPSHOT_FLASH = 0, NODA_SNAPSHOT_FIRST = 4, NODA_SNAPSHOT_WANTED = 8 };
#define NODA_SNAPSHOT_MOST 998
#define NODA_SNAPSHOT_ENTRY_SIZE 64
#define NODA_SNAPSHOT_COUNT 0
#define NODA_SNAPSHOT_ENTRIES 4
#define NODA_SNAPSHOT_CONFIG_SIZE 8
/* String table: request offset and most bytes; answer bytes returned,
 * bytes remaining, data. */
enum { NODA_STRINGS_OFFSET = 0, NODA_STRINGS_WANTED = 4, NODA_STRINGS_RETURNED = 0, NODA_STRINGS_REMAINING = 4,
       NODA_STRINGS_DATA = 8 };
#define NODA_STRINGS_MOST 62992

/* The ExtFATData properties and its module and mode groups from the
 * default configuration; once per controller at start-up. 0 or 1. */
int NODA_extfat_modules(NODA_Node* adapter);

/* Accessor of TraceLevel, PortMask and PCIFunctionMask of an ExtFATMode. */
int extfat_mode_accessor(NODA_Node* property, char* value, int mode);

/* Handlers of the ExtFATData group's actions. */
int do_EnableLoggingOnAllModules(NODA_Node* object, NODA_Node* action, char* params);
int do_DisableLoggingOnAllModules(NODA_Node* object, NODA_Node* action, char* params);
int do_SetDefaultLoggingConfiguration(NODA_Node* object, NODA_Node* action, char* params);
int do_RetrieveARMLog(NODA_Node* object, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
