/* Cross-process locks of the library: one for its start, one per adapter
 * around every property read, write, action and refresh. Waits are bounded
 * at NODA_LOCK_WAIT_MS; a wait that runs out is status 14 at the interface. */
#ifndef NODA_ENGINE_NODA_LOCKS_H
#define NODA_ENGINE_NODA_LOCKS_H

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_LOCK_WAIT_MS 3000

/* 0 taken, 1 busy or failed. */
int NODA_init_lock_take(void);
int NODA_init_lock_release(void);
int NODA_adapter_lock_take(const char* lock_name);
int NODA_adapter_lock_release(const char* lock_name);

#ifdef __cplusplus
}
#endif

#endif
