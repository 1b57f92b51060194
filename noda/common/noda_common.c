#include "common/noda_common.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "noda/noda.h"
#include "shim/noda_plat.h"

/* --- allocation ------------------------------------------------------------ */

/* Process-wide and unguarded: the caller serialises every NODA call. */
static long g_allocations;

void* NODA_malloc(size_t size) {
  void* p = calloc(1, size ? size : 1);
  if (p) ++g_allocations;
  return p;
}

void NODA_free(void* pointer) {
  if (!pointer) return;
  --g_allocations;
  free(pointer);
}

char* NODA_strdup(const char* text) {
  if (!text) text = "";
  size_t n = strlen(text) + 1;
  char* copy = NODA_malloc(n);
  if (copy) memcpy(copy, text, n);
  return copy;
}

long NODA_allocation_count(void) { return g_allocations; }

/* --- the data folder and its files ---------------------------------------- */

int NODA_get_installed_path(char* out) {
  if (!out) return 1;
  char folder[NODA_PATH_SIZE];
  if (noda_plat_module_folder(folder, sizeof folder) != 0 || strlen(folder) >= NODA_VALUE_SIZE) return 1;
  snprintf(out, NODA_VALUE_SIZE, "%s", folder);
  return 0;
}

int NODA_get_data_folder(char* out, size_t capacity) {
  char installed[NODA_VALUE_SIZE];
  if (!out || NODA_get_installed_path(installed) != 0) return 1;
  if ((size_t)snprintf(out, capacity, "%s/%s", installed, NODA_DATA_FOLDER) >= capacity) return 1;
  if (mkdir(out, 0755) != 0 && errno != EEXIST) return 1;
  return 0;
}

int NODA_is_plain_file_name(const char* name) {
  if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  if (strlen(name) >= NODA_VALUE_SIZE) return 0;
  return strpbrk(name, "/\\:") == NULL;
}

int NODA_data_file_path(const char* name, char* out, size_t capacity) {
  if (!NODA_is_plain_file_name(name)) return 1;
  char folder[NODA_PATH_SIZE];
  if (NODA_get_data_folder(folder, sizeof folder) != 0) return 1;
  return (size_t)snprintf(out, capacity, "%s/%s", folder, name) >= capacity;
}

/* The open of a data file or a caller's file: with 'regular_only', a link
 * at the name is not followed and only a regular file is taken, at once
 * (a pipe or a device there never holds the caller). */
static FILE* open_file(const char* path, const char* mode, int regular_only) {
  if (!mode || !*mode) return NULL;
  int flags;
  switch (mode[0]) {
    case 'r':
      if (!regular_only) return fopen(path, mode);
      flags = 0;
      break;
    case 'w':
      flags = O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_CREAT | O_APPEND;
      break;
    default:
      return NULL;
  }
  flags |= strchr(mode, '+') ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  if (regular_only) flags |= O_NOFOLLOW | O_NONBLOCK;
  int fd = open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0) return NULL;
  if (regular_only) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      errno = EINVAL;
      return NULL;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

FILE* NODA_open_owner_only(const char* path, const char* mode) { return open_file(path, mode, 0); }

FILE* NODA_file_open(const char* name, const char* mode) {
  if (!name || !mode) return NULL;
  char path[NODA_PATH_SIZE];
  if (NODA_data_file_path(name, path, sizeof path) != 0) return NULL;
  /* The data folder's files are its own regular files only. */
  return open_file(path, mode, 1);
}

FILE* NODA_create_private_data_file(const char* prefix, char* path, size_t capacity) {
  if (!NODA_is_plain_file_name(prefix) || !path) return NULL;
  char folder[NODA_PATH_SIZE];
  if (NODA_get_data_folder(folder, sizeof folder) != 0) return NULL;
  if ((size_t)snprintf(path, capacity, "%s/%sXXXXXX", folder, prefix) >= capacity) return NULL;
  /* mkstemp creates the file with O_EXCL and mode 0600. */
  int fd = mkstemp(path);
  if (fd < 0) return NULL;
  FILE* f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    unlink(path);
  }
  return f;
}

void NODA_file_close(FILE* file) {
  if (file) fclose(file);
}

/* --- lists ------------------------------------------------------------------ */

int NODA_in_value_list(const char* text, const char* list) {
  if (!text || !list) return NODA_STATUS_INVALID_VALUE;
  char items[NODA_VALUE_SIZE];
  snprintf(items, sizeof items, "%s", list);
  char* save = NULL;
  for (char* item = strtok_r(items, ",", &save); item; item = strtok_r(NULL, ",", &save))
    if (strcasecmp(item, text) == 0) return 0;
  return NODA_STATUS_INVALID_VALUE;
}
