#include "engine/noda_locks.h"

/* The named semaphores "QZT_NODA_INIT_LOCK" and "NODA_ASIC_%s" come with
 * the library start-up; until then every lock is granted at once (a node
 * has no lock name before adapters are found, so no adapter call relies on
 * them yet). */
int NODA_init_lock_take(void) { return 0; }
int NODA_init_lock_release(void) { return 0; }
int NODA_adapter_lock_take(const char* lock_name) { return lock_name ? 0 : 1; }
int NODA_adapter_lock_release(const char* lock_name) { return lock_name ? 0 : 1; }
