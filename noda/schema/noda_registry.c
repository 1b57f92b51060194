/*
 * Keeps one slot per callback named by the schema and binds functions to it by name and role.
 * Areas register first; the builder and the action table then fetch functions by index. Accessors
 * and refreshes are read when a node is built, so a later registration does not reach that node,
 * whereas handler changes are pushed into the shared action records at once.
 */
#include "schema/noda_registry.h"

#include <string.h>

#include "schema/noda_actions.h"

typedef struct Slot {
  const char* name;
  /* Decides which of the three pointers may be set; the other two stay null. */
  NODA_CallbackRole role;
  NODA_PropertyAccessor accessor;
  NODA_RefreshCallback refresh;
  NODA_ActionHandler handler;
} Slot;

/* The empty first slot stands for NODA_CB_NONE and keeps the index of every later slot equal to
   its NODA_CallbackId. */
static Slot g_slots[NODA_CB_COUNT] = {
    {"", 0, NULL, NULL, NULL},
#define NODA_CALLBACK(role, name) {#name, NODA_ROLE_##role, NULL, NULL, NULL},
#include "schema/noda_callbacks.def"
#undef NODA_CALLBACK
};

/* Registration is rare (start-up, tests): a walk of the names will do. */
static Slot* find_slot(const char* name, NODA_CallbackRole role) {
  if (!name) return NULL;
  /* The role must match as well, so a refresh name cannot be bound as an accessor. */
  for (int i = 1; i < NODA_CB_COUNT; ++i)
    if (g_slots[i].role == role && strcmp(g_slots[i].name, name) == 0) return &g_slots[i];
  return NULL;
}

/* Compares and stores one function of a slot through its typed field. */
#define BIND(slot, field, fn)                            \
  do {                                                   \
    if (!(slot) || !(fn)) return 1;                      \
    if ((slot)->field && (slot)->field != (fn)) return 1; \
    (slot)->field = (fn);                                \
  } while (0)

int NODA_register_accessor(const char* name, NODA_PropertyAccessor accessor) {
  Slot* slot = find_slot(name, NODA_ROLE_ACCESSOR);
  /* BIND returns 1 from the enclosing function on refusal, leaving an earlier binding as it was. */
  BIND(slot, accessor, accessor);
  return 0;
}

int NODA_register_refresh(const char* name, NODA_RefreshCallback refresh) {
  Slot* slot = find_slot(name, NODA_ROLE_REFRESH);
  BIND(slot, refresh, refresh);
  return 0;
}

int NODA_register_handler(const char* name, NODA_ActionHandler handler) {
  Slot* slot = find_slot(name, NODA_ROLE_HANDLER);
  BIND(slot, handler, handler);
  /* The action rows are payloads of live nodes: they take the handler now. */
  NODA_action_table_bind_handlers();
  return 0;
}

int NODA_register_bindings(const NODA_Binding* bindings, size_t count) {
  int refused = 0;
  for (size_t i = 0; bindings && i < count; ++i) {
    const NODA_Binding* b = &bindings[i];
    int functions = (b->accessor != NULL) + (b->refresh != NULL) + (b->handler != NULL);
    /* Stays 1 for a row with no function or with several, so that row is refused without
       registering any of them. */
    int status = 1;
    if (functions == 1 && b->accessor) status = NODA_register_accessor(b->name, b->accessor);
    if (functions == 1 && b->refresh) status = NODA_register_refresh(b->name, b->refresh);
    if (functions == 1 && b->handler) status = NODA_register_handler(b->name, b->handler);
    /* A refusal is remembered but the loop goes on. A null table registers nothing and answers 0. */
    refused |= status != 0;
  }
  return refused;
}

void NODA_unregister_all(void) {
  for (int i = 0; i < NODA_CB_COUNT; ++i) {
    g_slots[i].accessor = NULL;
    g_slots[i].refresh = NULL;
    g_slots[i].handler = NULL;
  }
  /* Names and roles remain, so everything can be registered again. This call clears the handlers
     in records already filled. */
  NODA_action_table_bind_handlers();
}

/* Index 0 is excluded, so NODA_CB_NONE gets the same null or empty answers as an id out of range. */
static const Slot* slot_at(NODA_CallbackId id) { return id > NODA_CB_NONE && id < NODA_CB_COUNT ? &g_slots[id] : NULL; }

NODA_PropertyAccessor NODA_bound_accessor(NODA_CallbackId id) {
  const Slot* s = slot_at(id);
  return s ? s->accessor : NULL;
}

NODA_RefreshCallback NODA_bound_refresh(NODA_CallbackId id) {
  const Slot* s = slot_at(id);
  return s ? s->refresh : NULL;
}

NODA_ActionHandler NODA_bound_handler(NODA_CallbackId id) {
  const Slot* s = slot_at(id);
  return s ? s->handler : NULL;
}

const char* NODA_callback_name(NODA_CallbackId id) {
  const Slot* s = slot_at(id);
  return s ? s->name : "";
}

NODA_CallbackRole NODA_callback_role(NODA_CallbackId id) {
  const Slot* s = slot_at(id);
  return s ? s->role : 0;
}
