#include "iscsi/noda_datafile.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/noda_os.h"
#include "engine/noda_log.h"
#include "shim/noda_plat.h"

const NODA_DataFile NODA_target_file = {"savetgt.txt", "temp_tgt.txt", 19, {14, 16, -1}};
const NODA_DataFile NODA_sendtarget_file = {"savestp.txt", "temp_stp.txt", 15, {12, 14, -1}};
const NODA_DataFile NODA_initiator_file = {"intr_logopts.txt", "temp_logopts.txt", 12, {9, 11, -1}};
const NODA_DataFile NODA_profile_file = {"config_prof.txt", "temp_cprof.txt", 0, {-1}};

/* --- line and field helpers ------------------------------------------------------- */

int NODA_cut_at_separators(char* text, const char* separators) {
  if (!text || !separators) return 0;
  int n = 0;
  for (char* p = text; *p; ++p)
    if (strchr(separators, *p)) {
      *p = '\0';
      ++n;
    }
  return n;
}

char* NODA_get_field(const char* text, int n, const char* separators) {
  if (!text || !separators || n < 1) return NULL;
  const size_t length = strlen(text);
  char* copy = NODA_strdup(text);
  if (!copy) return NULL;
  const int cuts = NODA_cut_at_separators(copy, separators);
  char* field = NULL;
  if (cuts >= n - 1 && cuts > 0) {
    char* p = copy;
    for (int i = 1; i < n; ++i) p += strlen(p) + 1;
    if (p <= copy + length) {
      const size_t size = strlen(p);
      field = NODA_strdup(p);
      if (field && size && field[size - 1] == '\n') field[size - 1] = '\0';
    }
  }
  NODA_free(copy);
  return field;
}

char* NODA_get_file_data(FILE* file, long* size, int* lines) {
  if (size) *size = 0;
  if (lines) *lines = 0;
  if (!file || fseek(file, 0, SEEK_END) != 0) return NULL;
  const long length = ftell(file);
  if (length <= 0 || fseek(file, 0, SEEK_SET) != 0) return NULL;
  char* buffer = (char*)NODA_malloc((size_t)length + 1);
  if (!buffer) return NULL;
  const size_t got = fread(buffer, 1, (size_t)length, file);
  buffer[got] = '\0';
  int count = 0;
  for (size_t i = 0; i < got; ++i) count += buffer[i] == '\n';
  if (size) *size = (long)got;
  if (lines) *lines = count;
  return buffer;
}

int NODA_get_iscsi_data_from_file(const char* line, const char* expected, char* out, int count, int n) {
  if (!line || !expected || !out) return 1;
  for (int i = 1; i <= count; ++i) {
    char* field = NODA_get_field(line, i, ",");
    if (field) snprintf(out + (size_t)(i - 1) * NODA_FIELD_SIZE, NODA_FIELD_SIZE, "%s", field);
    const int differs = i <= n && (!field || strcasecmp(field, expected + (size_t)(i - 1) * NODA_FIELD_SIZE) != 0);
    NODA_free(field);
    if (differs) return 1;
  }
  return 0;
}

int NODA_data_text_ok(const char* text) { return text && !strpbrk(text, ",\r\n"); }

int NODA_line_has_key(const char* line, const char* key) {
  if (!line || !key) return 0;
  const size_t n = strlen(key);
  return strncmp(line, key, n) == 0 && (line[n] == ',' || line[n] == '\0');
}

static int is_secret_field(const NODA_DataFile* file, int index) {
  for (int i = 0; file && i < 3 && file->secrets[i] >= 0; ++i)
    if (file->secrets[i] == index) return 1;
  return 0;
}

int NODA_split_data_line(const NODA_DataFile* file, const char* line, char fields[][NODA_FIELD_SIZE], int capacity) {
  for (int i = 0; i < capacity; ++i) fields[i][0] = '\0';
  if (!line) return 0;
  int index = 0;
  for (const char* p = line;; ++index) {
    const char* end = strchr(p, ',');
    const size_t n = end ? (size_t)(end - p) : strlen(p);
    if (index < capacity) {
      snprintf(fields[index], NODA_FIELD_SIZE, "%.*s", (int)(n < NODA_FIELD_SIZE ? n : NODA_FIELD_SIZE - 1), p);
      if (is_secret_field(file, index)) {
        char clear[NODA_FIELD_SIZE];
        NODA_unprotect_field(fields[index], clear);
        memcpy(fields[index], clear, NODA_FIELD_SIZE);
        memset(clear, 0, sizeof clear);
      }
    }
    if (!end) break;
    p = end + 1;
  }
  return index + 1;
}

/* --- secret fields ------------------------------------------------------------------ */

int NODA_protect_field(const char* clear, char* out) {
  out[0] = '\0';
  if (!clear || !clear[0]) return 0;
  return noda_plat_protect_secret(clear, out, NODA_PROTECTED_SIZE) ? 1 : 0;
}

void NODA_unprotect_field(const char* field, char* out) {
  if (noda_plat_unprotect_secret(field, out, NODA_FIELD_SIZE) != 1) snprintf(out, NODA_FIELD_SIZE, "%s", field);
}

/* --- writing ---------------------------------------------------------------------- */

/* The file's own lock, taken without waiting; null when it is held. */
static FILE* take_lock(const NODA_DataFile* file, const char* caller) {
  char name[64];
  snprintf(name, sizeof name, "%s.lock", file->name);
  FILE* lock = NODA_file_open(name, "a");
  if (lock && noda_lock_file(lock) == 0) return lock;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get a file lock for %s\n", caller, file->name);
  NODA_file_close(lock);
  return NULL;
}

static void release_lock(FILE* lock, const char* caller) {
  if (noda_unlock_file(lock) != 0)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to release the file lock\n", caller);
  NODA_file_close(lock);
}

/* Writes one field: a clear secret protected, an already protected one as
 * it is. 0, or 1 when a secret cannot be protected (nothing is written in
 * clear). */
static int write_field(FILE* out, const NODA_DataFile* file, int index, const char* text, size_t n) {
  if (index > 0 && fputc(',', out) == EOF) return 1;
  if (!is_secret_field(file, index) || n == 0) return fwrite(text, 1, n, out) == n ? 0 : 1;
  char field[NODA_PROTECTED_SIZE], clear[NODA_FIELD_SIZE], protected_text[NODA_PROTECTED_SIZE];
  if (n >= sizeof field) return 1;
  memcpy(field, text, n);
  field[n] = '\0';
  int status = 0;
  if (noda_plat_unprotect_secret(field, clear, sizeof clear) == 1)
    status = fputs(field, out) == EOF;
  else
    status = NODA_protect_field(field, protected_text) != 0 || fputs(protected_text, out) == EOF;
  memset(clear, 0, sizeof clear);
  memset(field, 0, sizeof field);
  return status;
}

static int write_fields(FILE* out, const NODA_DataFile* file, const char* const* fields, int count) {
  for (int i = 0; i < count; ++i)
    if (write_field(out, file, i, fields[i], strlen(fields[i])) != 0) return 1;
  return fputc('\n', out) == EOF;
}

/* A kept line: as it was, its clear secrets protected when it has the
 * file's field count. */
static int write_kept_line(FILE* out, const NODA_DataFile* file, const char* line) {
  int commas = 0;
  for (const char* p = line; *p; ++p) commas += *p == ',';
  if (commas + 1 != file->fields || file->secrets[0] < 0)
    return fputs(line, out) == EOF || fputc('\n', out) == EOF;
  int index = 0;
  for (const char* p = line;; ++index) {
    const char* end = strchr(p, ',');
    const size_t n = end ? (size_t)(end - p) : strlen(p);
    if (write_field(out, file, index, p, n) != 0) return 1;
    if (!end) break;
    p = end + 1;
  }
  return fputc('\n', out) == EOF;
}

/* A file an older installation (or a crash during a rewrite) left
 * readable by others becomes the owner's before lines with secrets go in. */
static void owner_only(FILE* out, const char* name, const char* caller) {
  if (fchmod(fileno(out), S_IRUSR | S_IWUSR) != 0)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: %s not made owner-only\n", caller, name);
}

static int sync_and_close(FILE* out) {
  int failed = fflush(out) != 0 || fsync(fileno(out)) != 0;
  failed |= fclose(out) != 0;
  return failed;
}

int NODA_append_data_line(const NODA_DataFile* file, const char* const* fields, int count) {
  if (!file || !fields) return 1;
  for (int i = 0; i < count; ++i)
    if (!NODA_data_text_ok(fields[i])) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: field %d of a %s line refused\n", __func__, i + 1, file->name);
      return 1;
    }
  FILE* lock = take_lock(file, __func__);
  if (!lock) return 1;
  FILE* out = NODA_file_open(file->name, "a");
  int failed = !out;
  if (out) owner_only(out, file->name, __func__);
  if (out) {
    failed = write_fields(out, file, fields, count);
    failed |= sync_and_close(out);
  }
  release_lock(lock, __func__);
  return failed;
}

/* One line of a stream without its line end; null at the end. */
static char* next_line(FILE* in, char** buffer, size_t* capacity) {
  const ssize_t n = getline(buffer, capacity, in);
  if (n < 0) return NULL;
  ssize_t end = n;
  while (end > 0 && ((*buffer)[end - 1] == '\n' || (*buffer)[end - 1] == '\r')) --end;
  (*buffer)[end] = '\0';
  return *buffer;
}

int NODA_rewrite_data_file(const NODA_DataFile* file, NODA_LineEditor editor, void* context, int missing_ok) {
  if (!file || !editor) return 1;
  FILE* lock = take_lock(file, __func__);
  if (!lock) return 1;
  FILE* in = NODA_file_open(file->name, "r");
  FILE* out = (in || missing_ok) ? NODA_file_open(file->temp, "w") : NULL;
  int failed = !out;
  if (out) owner_only(out, file->temp, __func__);
  char* buffer = NULL;
  size_t capacity = 0;
  char(*fields)[NODA_FIELD_SIZE] = NODA_malloc((size_t)32 * NODA_FIELD_SIZE);
  const char* pointers[32];
  failed |= !fields;
  for (char* line; !failed && in && (line = next_line(in, &buffer, &capacity));) {
    if (!line[0]) continue; /* an empty line would make the file unsound */
    int count = 0;
    const int what = editor(line, fields, &count, context);
    if (what == NODA_LINE_DROP) continue;
    if (what == NODA_LINE_REPLACE && count > 0 && count <= 32) {
      for (int i = 0; i < count; ++i) pointers[i] = fields[i];
      failed = write_fields(out, file, pointers, count);
    } else {
      failed = write_kept_line(out, file, line);
    }
  }
  if (fields) memset(fields, 0, (size_t)32 * NODA_FIELD_SIZE);
  NODA_free(fields);
  free(buffer);
  if (in) fclose(in);
  if (out) failed |= sync_and_close(out);
  if (!failed && NODA_rename_file(file->temp, file->name) != 0) failed = 1;
  if (failed && out) NODA_remove_file(file->temp);
  if (failed) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: %s not rewritten\n", __func__, file->name);
  release_lock(lock, __func__);
  return failed;
}

/* 1 when the data file holds exactly 'size' bytes of 'text'. */
static int holds_text(const char* name, const char* text, size_t size) {
  FILE* in = NODA_file_open(name, "rb");
  if (!in) return 0;
  char buffer[4096];
  size_t at = 0, n = 0;
  int same = 1;
  while (same && (n = fread(buffer, 1, sizeof buffer, in)) > 0) {
    same = at + n <= size && memcmp(text + at, buffer, n) == 0;
    at += n;
  }
  same = same && !ferror(in) && at == size;
  fclose(in);
  return same;
}

int NODA_write_whole_data_file(const NODA_DataFile* file, const char* text, size_t size) {
  if (!file || (!text && size) || file->secrets[0] >= 0) return 1;
  FILE* lock = take_lock(file, __func__);
  if (!lock) return 1;
  int failed = 0;
  if (!holds_text(file->name, text, size)) {
    FILE* out = NODA_file_open(file->temp, "w");
    failed = !out;
    if (out) {
      owner_only(out, file->temp, __func__);
      failed = size && fwrite(text, 1, size, out) != size;
      failed |= sync_and_close(out);
    }
    if (!failed && NODA_rename_file(file->temp, file->name) != 0) failed = 1;
    if (failed && out) NODA_remove_file(file->temp);
    if (failed) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: %s not written\n", __func__, file->name);
  }
  release_lock(lock, __func__);
  return failed;
}

int NODA_read_data_lines(const char* name, NODA_LineReader reader, void* context) {
  FILE* in = NODA_file_open(name, "r");
  if (!in) return 1;
  char* buffer = NULL;
  size_t capacity = 0;
  int stopped = 0;
  for (char* line; !stopped && (line = next_line(in, &buffer, &capacity));) stopped = reader(line, context);
  free(buffer);
  fclose(in);
  return stopped;
}
