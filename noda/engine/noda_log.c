#include "engine/noda_log.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/noda_common.h"
#include "shim/noda_plat.h"

/* Process-wide and unguarded: the caller serialises every NODA call. */
static FILE* g_log;
static int g_level = NODA_LOG_DEFAULT_LEVEL;
static const uint32_t g_category_mask = NODA_LOG_INTERFACE | NODA_LOG_INTERNAL;
static uint32_t g_last_code;
static char g_last_message[NODA_MESSAGE_SIZE];

static const char* const k_level_prefix[] = {"", "FATAL:", "CRITICAL:", "ERROR:", "Warning:", "INFO:", ""};

static const char k_level_line1[] = "#NODALogLevel: Control the number of messages logged to the noda2d.log file.";
static const char k_level_line2[] =
    "#Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - ERROR, 4 - WARNING, 5 - INFORMATION, 6 - "
    "DEBUG.";
static const char k_level_key[] = "NODALogLevel ";

/* ctime() form of the local time, without the line break. */
static void time_text(char* out, size_t capacity) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  noda_plat_time t;
  noda_plat_local_time(&t);
  snprintf(out, capacity, "%s %s %2u %02u:%02u:%02u %u", days[t.day_of_week % 7], months[(t.month + 11) % 12],
           t.day, t.hour, t.minute, t.second, t.year);
}

void NODA_log(uint32_t mask, int level, const char* format, ...) {
  if ((mask & g_category_mask) == 0 || level < 1 || level > g_level || !g_log || !format) return;
  char when[64];
  time_text(when, sizeof when);
  fprintf(g_log, "%s,%d,   %s", when, (int)getpid(), k_level_prefix[level <= NODA_LOG_DEBUG ? level : 0]);
  va_list args;
  va_start(args, format);
  vfprintf(g_log, format, args);
  va_end(args);
  fflush(g_log);
}

int NODA_log_open(void) {
  if (!g_log) g_log = NODA_file_open(NODA_LOG_FILE, "a+");
  return g_log ? 0 : 1;
}

void NODA_log_close(void) {
  if (g_log) fclose(g_log);
  g_log = NULL;
}

int NODA_log_is_open(void) { return g_log != NULL; }

int NODA_get_log_level(void) { return g_level; }

void NODA_set_log_level(int level) {
  if (level >= NODA_LOG_DISABLED && level <= NODA_LOG_DEBUG) g_level = level;
}

int NODA_write_log_level(void) {
  FILE* f = NODA_file_open(NODA_LEVEL_FILE, "w");
  if (!f) return 1;
  fprintf(f, "%s\n%s\n%s%d", k_level_line1, k_level_line2, k_level_key, g_level);
  fclose(f);
  return 0;
}

/* The second blank-separated field as a whole decimal level 0..6, or -1. */
static int level_of_line(const char* line) {
  char copy[256];
  snprintf(copy, sizeof copy, "%s", line);
  char* save = NULL;
  char* field = strtok_r(copy, " \t\r\n", &save);
  if (field) field = strtok_r(NULL, " \t\r\n", &save);
  if (!field) return -1;
  char* end = NULL;
  long value = strtol(field, &end, 10);
  if (end == field || *end != '\0' || value < NODA_LOG_DISABLED || value > NODA_LOG_DEBUG) return -1;
  return (int)value;
}

int NODA_read_log_level(void) {
  FILE* f = NODA_file_open(NODA_LEVEL_FILE, "r");
  if (!f) return 1;
  char line[256];
  int rewrite = 0;
  while (fgets(line, sizeof line, f)) {
    if (!strstr(line, k_level_key)) continue;
    int level = level_of_line(line);
    if (level < 0)
      rewrite = 1;
    else
      g_level = level;
  }
  fclose(f);
  if (rewrite) NODA_write_log_level();
  return 0;
}

void NODA_load_log_level(void) {
  if (NODA_read_log_level() != 0) NODA_write_log_level();
}

int NODA_debug_level_accessor(NODA_Node* property, char* value, int mode) {
  NODA_PropertyData* data = NODA_property_data(property);
  if (!data || !value) return 1;
  if (mode == NODA_ACCESS_GET) {
    NODA_load_log_level();
    snprintf(data->value, sizeof data->value, "%d", g_level);
    snprintf(value, NODA_VALUE_SIZE, "%s", data->value);
    return 0;
  }
  /* The value passed the list check "0,1,2,3,4,5,6". */
  NODA_set_log_level((int)strtol(value, NULL, 10));
  NODA_write_log_level();
  snprintf(data->value, sizeof data->value, "%.*s", NODA_VALUE_SIZE - 1, value);
  return 0;
}

void NODA_set_last_status(uint32_t code, const char* message) {
  g_last_code = code;
  if (message == g_last_message) return;
  snprintf(g_last_message, sizeof g_last_message, "%s", message ? message : "");
}

void NODA_set_last_status_fmt(uint32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_last_code = code;
  vsnprintf(g_last_message, sizeof g_last_message, format, args);
  va_end(args);
}

void NODA_reset_last_status(void) { NODA_set_last_status(NODA_STATUS_SUCCESS, ""); }

void NODA_read_last_status(uint32_t* code, char* message) {
  if (code) *code = g_last_code;
  if (message) memcpy(message, g_last_message, sizeof g_last_message);
}

uint32_t NODA_last_status_code(void) { return g_last_code; }

int NODA_vsnprintf(char* buffer, int length, const char* format, va_list args) {
  if (!format) return 0;
  va_list copy;
  va_copy(copy, args);
  int full = vsnprintf(NULL, 0, format, copy);
  va_end(copy);
  if (full < 0) return 0;
  if (buffer && length > 0) vsnprintf(buffer, (size_t)length, format, args);
  return full;
}

int NODA_snprintf(char* buffer, int length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int full = NODA_vsnprintf(buffer, length, format, args);
  va_end(args);
  return full;
}

static int lock_or_unlock(FILE* file, int lock, const char* function) {
  if (!file) return 1;
  int fd = fileno(file);
  if (fd < 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: INVALID os_handle\n", function);
    return 1;
  }
  uint32_t error = 0;
  int failed = lock ? noda_plat_lock_first_byte(fd, &error) : noda_plat_unlock_first_byte(fd, &error);
  if (failed) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, lock ? "%s: Failed to lock the file with status %d\n"
                                                     : "%s: Failed to unlock the file with status %d\n",
             function, (int)error);
    return 1;
  }
  return 0;
}

int noda_lock_file(FILE* file) { return lock_or_unlock(file, 1, __func__); }

int noda_unlock_file(FILE* file) { return lock_or_unlock(file, 0, __func__); }
