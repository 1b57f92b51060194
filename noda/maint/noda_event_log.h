/* The controller firmware's event log, shown as the EventLogEntry groups
 * of a controller's EventLog group: read at start-up and again by
 * RefreshEventLog, emptied in the firmware by ClearEventLog. */
#ifndef NODA_MAINT_NODA_EVENT_LOG_H
#define NODA_MAINT_NODA_EVENT_LOG_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The read buffer: the start index (request), the entry count (answer),
 * then entries of 64 bytes. The firmware counts start indexes from 1
 * (0 also means the first entry). */
#define NODA_EVENT_LOG_BUFFER_SIZE 65480
#define NODA_EVENT_LOG_START 0
#define NODA_EVENT_LOG_COUNT 4
#define NODA_EVENT_LOG_ENTRIES 8
#define NODA_EVENT_ENTRY_SIZE 64
#define NODA_EVENT_LOG_CLEAR_SIZE 16
/* An entry. */
enum {
  NODA_EVENT_CODE = 0,      /* u16 */
  NODA_EVENT_TIME = 4,      /* u32 */
  NODA_EVENT_SEQUENCE = 8,  /* u32 */
  NODA_EVENT_SEVERITY = 12, /* u16: 0 informational .. 3 fatal */
  NODA_EVENT_ARGS = 16      /* five u32, or the entry's own text (48 bytes) */
};
#define NODA_EVENT_TEXT_SIZE 48
#define NODA_EVENT_ARG_COUNT 5
/* Event codes below this have a description text of their own. */
#define NODA_EVENT_DESCRIBED_CODES 95

/* The description of an event code (its conversions not yet filled), or
 * null for a code without one. */
const char* NODA_event_description_format(uint32_t code);
/* The Severity and Description texts of a 64-byte entry. */
void NODA_describe_event(const uint8_t* entry, char* severity, char* description /* NODA_VALUE_SIZE each */);

/* Rebuilds the EventLogEntry groups of 'adapter' from the firmware, asked
 * through the given function's device index and port. 0, or 1 (last
 * status 16 or 112; a read that fails leaves EventLog empty). */
int NODA_read_event_log(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* adapter);

/* Handlers of the EventLog group's actions. */
int do_RefreshEventLog(NODA_Node* object, NODA_Node* action, char* params);
int do_ClearEventLog(NODA_Node* object, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
