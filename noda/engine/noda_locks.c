#include "engine/noda_locks.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "shim/noda_plat.h"

typedef struct AdapterLock {
  char name[NODA_VALUE_SIZE];
  noda_plat_semaphore* semaphore;
} AdapterLock;

static noda_plat_semaphore* g_init_semaphore;
static AdapterLock g_locks[NODA_MAX_LOCKED_ADAPTERS];
static int32_t g_lock_count;

/* The semaphore "Global\<format with name>", or null. The name with its
 * format is at most 255 characters, as the table's names are. */
static noda_plat_semaphore* open_named(const char* format, const char* name) {
  char object[NODA_VALUE_SIZE];
  char full[sizeof NODA_GLOBAL_PREFIX + NODA_VALUE_SIZE];
  snprintf(object, sizeof object, format, name);
  snprintf(full, sizeof full, "%s%s", NODA_GLOBAL_PREFIX, object);
  return noda_plat_semaphore_create(full, 1, 1);
}

int NODA_init_lock_take(void) {
  g_init_semaphore = open_named("%s", NODA_INIT_LOCK_NAME);
  if (!g_init_semaphore) return 1;
  if (noda_plat_semaphore_wait(g_init_semaphore, NODA_LOCK_WAIT_MS) != NODA_WAIT_TAKEN) {
    noda_plat_semaphore_close(g_init_semaphore);
    g_init_semaphore = NULL;
    return 1;
  }
  return 0;
}

int NODA_init_lock_release(void) {
  if (!g_init_semaphore || noda_plat_semaphore_release(g_init_semaphore) != 0) return 1;
  noda_plat_semaphore_close(g_init_semaphore);
  g_init_semaphore = NULL;
  return 0;
}

int NODA_register_adapter_locks(int32_t count, const char (*names)[NODA_VALUE_SIZE]) {
  if (count < 0 || !names) count = 0;
  if (count > NODA_MAX_LOCKED_ADAPTERS) count = NODA_MAX_LOCKED_ADAPTERS;
  for (int32_t i = 0; i < count; ++i) snprintf(g_locks[i].name, sizeof g_locks[i].name, "%s", names[i]);
  g_lock_count = count;
  return 0;
}

int32_t NODA_registered_lock_count(void) { return g_lock_count; }

/* The table entry of a lock name; entry 0 while nothing is registered. */
static AdapterLock* entry_of(const char* lock_name) {
  if (!lock_name) return NULL;
  if (g_lock_count == 0) return &g_locks[0];
  for (int32_t i = 0; i < g_lock_count; ++i)
    if (strcasecmp(g_locks[i].name, lock_name) == 0) return &g_locks[i];
  return NULL;
}

int NODA_adapter_lock_take(const char* lock_name) {
  AdapterLock* entry = entry_of(lock_name);
  if (!entry) return 1;
  /* A name that differs from the registered one only in letter case must
   * meet the same semaphore as the registered name; object names are
   * compared exactly, so the registered spelling names the object. */
  const char* name = g_lock_count ? entry->name : lock_name;
  entry->semaphore = open_named(NODA_ADAPTER_LOCK_FORMAT, name);
  if (!entry->semaphore) return 1;
  if (noda_plat_semaphore_wait(entry->semaphore, NODA_LOCK_WAIT_MS) != NODA_WAIT_TAKEN) {
    noda_plat_semaphore_close(entry->semaphore);
    entry->semaphore = NULL;
    return 1;
  }
  return 0;
}

int NODA_adapter_lock_release(const char* lock_name) {
  if (!lock_name || !*lock_name) return 1;
  AdapterLock* entry = entry_of(lock_name);
  if (!entry || !entry->semaphore) return 1;
  int failed = noda_plat_semaphore_release(entry->semaphore);
  noda_plat_semaphore_close(entry->semaphore);
  entry->semaphore = NULL;
  return failed ? 1 : 0;
}

int NODA_adapter_locks_close(void) { return 0; }
