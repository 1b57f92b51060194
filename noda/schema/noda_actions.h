/* The action table (schema/noda_actions.def): every action of the schema
 * with its handler and parameter descriptors. Builders hang the row's
 * record below their groups; the engine calls its handler and checks its
 * parameters. */
#ifndef NODA_SCHEMA_NODA_ACTIONS_H
#define NODA_SCHEMA_NODA_ACTIONS_H

#include "engine/noda_tree.h"
#include "schema/noda_registry.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum NODA_ActionId {
#define NODA_ACTION(id, ...) NODA_ACTION_##id,
#include "schema/noda_actions.def"
#undef NODA_ACTION
  NODA_ACTION_COUNT
} NODA_ActionId;

/* The shared record of a row (null out of range): the payload of every
 * action node of that action. Its handler is the one registered for the
 * row's handler name, or null while the name is unbound. */
const NODA_ActionRecord* NODA_action_record(NODA_ActionId id);
/* Name, help text, placement ("Vandrel > LinkReconfiguration") and handler
 * of a row; "" and NODA_CB_NONE out of range. */
const char* NODA_action_name(NODA_ActionId id);
const char* NODA_action_description(NODA_ActionId id);
const char* NODA_action_group(NODA_ActionId id);
NODA_CallbackId NODA_action_handler(NODA_ActionId id);

/* Copies the registered handlers into the records (the registry calls it
 * whenever a handler registration changes). */
void NODA_action_table_bind_handlers(void);

#ifdef __cplusplus
}
#endif

#endif
