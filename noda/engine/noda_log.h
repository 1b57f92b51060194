/* The library's own log "noda2d.log" with its level file "nodadll.ini",
 * the last status behind NODA_get_last_status, the bounded formatter, the
 * allocation pair and the byte lock of the persistent data files. */
#ifndef NODA_ENGINE_NODA_LOG_H
#define NODA_ENGINE_NODA_LOG_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "common/noda_common.h"
#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Log levels; a message is written when its level lies in 1..configured. */
enum {
  NODA_LOG_DISABLED = 0,
  NODA_LOG_FATAL = 1,
  NODA_LOG_CRITICAL = 2,
  NODA_LOG_ERROR = 3,
  NODA_LOG_WARNING = 4,
  NODA_LOG_INFO = 5,
  NODA_LOG_DEBUG = 6
};
#define NODA_LOG_DEFAULT_LEVEL NODA_LOG_ERROR
/* Categories: 1 the exported functions, 2 everything else. */
#define NODA_LOG_INTERFACE 1
#define NODA_LOG_INTERNAL 2

#define NODA_LOG_FILE "noda2d.log"
#define NODA_LEVEL_FILE "nodadll.ini"

void NODA_log(uint32_t mask, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
/* The first and last trace of an exported function. */
#define NODA_TRACE_ENTER() NODA_log(NODA_LOG_INTERFACE, NODA_LOG_DEBUG, "--- entering %s ---\n", __func__)
#define NODA_TRACE_LEAVE() NODA_log(NODA_LOG_INTERFACE, NODA_LOG_DEBUG, "--- leaving %s ---\n", __func__)

/* Opens the log in the data folder (append) when it is closed; closes it. */
int NODA_log_open(void);
void NODA_log_close(void);
int NODA_log_is_open(void);

int NODA_get_log_level(void);
void NODA_set_log_level(int level);
/* Reads the level file, or writes it with the current level when it
 * cannot be opened. */
void NODA_load_log_level(void);
/* 0, or 1 when the file cannot be opened. */
int NODA_read_log_level(void);
int NODA_write_log_level(void);
/* Accessor of ROOT's NODADebugLevel. */
int NODA_debug_level_accessor(NODA_Node* property, char* value, int mode);

/* The last status: a code and at most 599 characters of message. */
void NODA_set_last_status(uint32_t code, const char* message);
void NODA_set_last_status_fmt(uint32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NODA_reset_last_status(void);
void NODA_read_last_status(uint32_t* code, char* message /* NODA_MESSAGE_SIZE bytes */);
uint32_t NODA_last_status_code(void);

/* Formats into 'buffer' of 'length' bytes (at most length - 1 characters
 * and a terminator) and returns the full length of the formatted text. */
int NODA_snprintf(char* buffer, int length, const char* format, ...) __attribute__((format(printf, 3, 4)));
int NODA_vsnprintf(char* buffer, int length, const char* format, va_list args);

/* Counted allocation (NODA_malloc, NODA_free, NODA_strdup): common/noda_common.h. */

/* Exclusive, non-waiting lock of the first byte of an open data file;
 * 0, or 1 on failure or a null file. */
int noda_lock_file(FILE* file);
int noda_unlock_file(FILE* file);

#ifdef __cplusplus
}
#endif

#endif
