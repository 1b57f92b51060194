/* NODA_init and NODA_exit: the library's start and end for each client.
 * The first client of a process builds the tree (under the start lock,
 * which every process of the host shares) and registers one lock per
 * adapter; the last one frees it. */
#include "engine/noda_locks.h"
#include "engine/noda_log.h"
#include "engine/noda_startup.h"
#include "engine/noda_status.h"
#include "engine/noda_tree.h"
#include "noda/noda.h"
#include "startup/noda_backend.h"

static int g_clients;

/* One lock name per adapter of the new tree into the lock table. The table
 * always follows the new tree: a start without adapters leaves it empty
 * rather than with the names of a tree that is gone. */
static void register_adapter_locks(void) {
  static char names[NODA_MAX_LOCKED_ADAPTERS][NODA_VALUE_SIZE];
  int32_t count = NODA_MAX_LOCKED_ADAPTERS;
  if (NODA_enumerate_serial_numbers(&count, names) != 0)
    NODA_log(NODA_LOG_INTERFACE, NODA_LOG_ERROR, "%s: Failed to enumerate adapter serial numbers\n", __func__);
  if (NODA_register_adapter_locks(count, (const char (*)[NODA_VALUE_SIZE])names) != 0)
    NODA_log(NODA_LOG_INTERFACE, NODA_LOG_ERROR, "%s: semaphores initialization failed\n", __func__);
}

NODA_EXPORT uint32_t NODA_init(void) {
  NODA_TRACE_ENTER();
  NODA_reset_last_status();
  if (!NODA_log_is_open()) {
    NODA_log_open();
    NODA_load_log_level();
  }
  ++g_clients;
  NODA_log(NODA_LOG_INTERFACE, NODA_LOG_INFO, "New client #%d!\n", g_clients);
  if (NODA_init_lock_take() != 0) {
    NODA_log(NODA_LOG_INTERFACE, NODA_LOG_ERROR, "%s:Failed to acquire lock.\n", __func__);
    --g_clients;
    NODA_set_last_status(NODA_STATUS_BUSY, NODA_BUSY_MESSAGE);
    return NODA_STATUS_BUSY;
  }
  if (g_clients > 1) {
    NODA_init_lock_release();
    return NODA_STATUS_SUCCESS;
  }
  NODA_set_current_hierarchy_name("");
  /* The builders read the bound callbacks when they make a node. */
  NODA_register_start_bindings();
  NODA_set_teardown_hook(NODA_release_contexts);
  uint32_t result = NODA_build_tree(backend_init) == 0 ? NODA_STATUS_SUCCESS : NODA_STATUS_FAILED;
  if (result != NODA_STATUS_SUCCESS) --g_clients;
  register_adapter_locks();
  int released = NODA_init_lock_release();
  NODA_log(NODA_LOG_INTERFACE, NODA_LOG_INFO, "noda_init_release_lock status=%d\n", released);
  NODA_TRACE_LEAVE();
  return result;
}

NODA_EXPORT uint32_t NODA_exit(void) {
  NODA_TRACE_ENTER();
  NODA_reset_last_status();
  if (g_clients == 0) return NODA_STATUS_SUCCESS;
  NODA_log(NODA_LOG_INTERFACE, NODA_LOG_INFO, "Client disconnecting #%d\n", g_clients);
  if (--g_clients > 0) return NODA_STATUS_SUCCESS;
  NODA_adapter_locks_close();
  NODA_free_hierarchies();
  NODA_TRACE_LEAVE();
  NODA_log_close();
  return NODA_STATUS_SUCCESS;
}
