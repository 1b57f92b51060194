/* Cross-process locks of the library: one named semaphore serialises the
 * start of the library, one per adapter serialises every property read,
 * property write, action and refresh on that adapter. Every process that
 * loads the library (the service in session 0 as well as a user's command
 * line) meets the same objects: they live in the namespace of all sessions.
 * Waits are bounded at NODA_LOCK_WAIT_MS; a wait that runs out is status
 * 14 at the interface. Inside a process the caller serialises all calls,
 * so the table below needs no lock of its own. */
#ifndef NODA_ENGINE_NODA_LOCKS_H
#define NODA_ENGINE_NODA_LOCKS_H

#include <stdint.h>

#include "noda/noda.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_LOCK_WAIT_MS 3000
#define NODA_INIT_LOCK_NAME "QZT_NODA_INIT_LOCK"
#define NODA_ADAPTER_LOCK_FORMAT "NODA_ASIC_%s"
#define NODA_MAX_LOCKED_ADAPTERS 16

/* 0 taken; 1 when the semaphore cannot be created or the wait runs out. */
int NODA_init_lock_take(void);
/* 0, or 1 when the release fails (the handle is then kept). */
int NODA_init_lock_release(void);

/* Copies at most NODA_MAX_LOCKED_ADAPTERS lock names (256-byte texts) into
 * the table and sets its count; no semaphore is created here. Always 0. */
int NODA_register_adapter_locks(int32_t count, const char (*names)[NODA_VALUE_SIZE]);
/* Takes the semaphore of the adapter whose lock name is 'lock_name' (the
 * registered entry it matches without regard to letter case; the first
 * entry while nothing is registered). 0 taken; 1 busy, an unregistered
 * name, or no semaphore. */
int NODA_adapter_lock_take(const char* lock_name);
/* Releases and closes the entry's semaphore; 1 for an empty or
 * unregistered name or a failed release. */
int NODA_adapter_lock_release(const char* lock_name);
/* Called by the last NODA_exit: nothing to close (every locked call closes
 * its semaphore); the table keeps its entries. Always 0. */
int NODA_adapter_locks_close(void);
/* The number of registered lock names (tests). */
int32_t NODA_registered_lock_count(void);

#ifdef __cplusplus
}
#endif

#endif
