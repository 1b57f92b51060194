/* The one registry of the callbacks that the schema names: accessors,
 * group refresh callbacks and action handlers, each bound by its name
 * (schema/noda_callbacks.def). The area that implements a callback
 * registers it before the tree is built; the builders then read the bound
 * function by index, without looking a name up per node.
 *
 * Registrations live as long as the process (like the instance bitmaps):
 * NODA_exit does not clear them. */
#ifndef NODA_SCHEMA_NODA_REGISTRY_H
#define NODA_SCHEMA_NODA_REGISTRY_H

#include <stddef.h>
#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum NODA_CallbackRole {
  NODA_ROLE_ACCESSOR = 1,
  NODA_ROLE_REFRESH = 2,
  NODA_ROLE_HANDLER = 3
} NODA_CallbackRole;

/* Index of a named callback; NODA_CB_NONE names none. A property row that
 * names NODA_CB_STORED keeps its value with NODA_default_accessor. */
typedef enum NODA_CallbackId {
  NODA_CB_NONE = 0,
#define NODA_CALLBACK(role, name) NODA_CB_##name,
#include "schema/noda_callbacks.def"
#undef NODA_CALLBACK
  NODA_CB_COUNT
} NODA_CallbackId;
#define NODA_CB_STORED NODA_CB_NONE

/* Bind a function to a name the schema gives in that role. 0; 1 when the
 * schema names no such callback, the function is null, or the name is
 * bound to another function already (the same function again is 0). */
int NODA_register_accessor(const char* name, NODA_PropertyAccessor accessor);
int NODA_register_refresh(const char* name, NODA_RefreshCallback refresh);
int NODA_register_handler(const char* name, NODA_ActionHandler handler);

/* An area's registrations as one table: exactly one function per row. */
typedef struct NODA_Binding {
  const char* name;
  NODA_PropertyAccessor accessor;
  NODA_RefreshCallback refresh;
  NODA_ActionHandler handler;
} NODA_Binding;
#define NODA_BIND_ACCESSOR(fn) {#fn, fn, NULL, NULL}
#define NODA_BIND_REFRESH(fn) {#fn, NULL, fn, NULL}
#define NODA_BIND_HANDLER(fn) {#fn, NULL, NULL, fn}
/* Registers every row; 0, or 1 when any row was refused (the others are
 * registered all the same). */
int NODA_register_bindings(const NODA_Binding* bindings, size_t count);
/* Forgets every registration (tests install their own doubles). */
void NODA_unregister_all(void);

/* The function bound to an index, or null while its name is unbound. */
NODA_PropertyAccessor NODA_bound_accessor(NODA_CallbackId id);
NODA_RefreshCallback NODA_bound_refresh(NODA_CallbackId id);
NODA_ActionHandler NODA_bound_handler(NODA_CallbackId id);
/* Name and role of an index ("" and 0 for NODA_CB_NONE or out of range). */
const char* NODA_callback_name(NODA_CallbackId id);
NODA_CallbackRole NODA_callback_role(NODA_CallbackId id);

#ifdef __cplusplus
}
#endif

#endif
