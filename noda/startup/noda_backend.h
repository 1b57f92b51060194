/* The library's start-up below ROOT (backend_init) and its teardown: device
 * discovery, function enumeration, the per-adapter readers and the steps
 * of the other parts, in the order each must run. */
#ifndef NODA_STARTUP_NODA_BACKEND_H
#define NODA_STARTUP_NODA_BACKEND_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_SERVICE_VERSION_TEXT "%d.%d.%d.%d"
#define NODA_HIERARCHY_VERSION_TEXT "%d.%d"

/* Builds the adapters; 0, also when there is none (last status 313). */
int backend_init(void);
/* Frees the adapter contexts of the tree and closes the device handles;
 * the engine runs it before it frees the tree. */
void NODA_release_contexts(void);
/* Binds every accessor, refresh callback and handler this build has;
 * the builders read the bindings, so this runs before the tree is built. */
int NODA_register_start_bindings(void);

/* CurrentPersonality of the adapter's Personality group: the profile-based
 * query, the legacy one where the adapter has none. 0 or 1. */
int NODA_update_current_personality(NODA_Node* adapter);

#ifdef __cplusplus
}
#endif

#endif
