/*
 * Turns the action definitions into a constant row table and, on first use, into the larger
 * records that action nodes share. Both the rows and the ids are generated from the same
 * definition list, so an id is directly the index of its row and record. Names, texts and callback
 * ids are answered from the rows without filling anything. Records stay at fixed addresses, so a
 * handler registered later is written into them in place and reaches nodes that already exist.
 */
#include "schema/noda_actions.h"

#include <stdio.h>
#include <string.h>

/* A row as written in the table; the records are filled from these once. */
typedef struct ParamRow {
  const char* name;
  uint8_t required; /* NODA_PARAM_REQUIRED or NODA_PARAM_OPTIONAL */
  uint8_t type;
  int32_t min;
  int32_t max;
  const char* allowed;
  const char* description;
} ParamRow;

typedef struct ActionRow {
  const char* name;
  const char* group;
  NODA_CallbackId handler;
  const char* description;
  /* Entries a row does not list are zeroed by C's initialization rules, so the first null name
     ends the parameters. */
  ParamRow params[NODA_PARAM_COUNT];
} ActionRow;

/* Completes the pair with NODA_PARAM_REQUIRED, since the row macro pastes its flags argument onto
   NODA_PARAM_. */
#define NODA_PARAM_OPTIONAL 0

static const ActionRow k_rows[NODA_ACTION_COUNT] = {
#define NODA_PARAM(name, flags, type, min, max, allowed, help) \
  {name, NODA_PARAM_##flags, NODA_TYPE_##type, min, max, allowed, help}
#define NODA_ACTION(id, name, group, handler, help, ...) {name, group, NODA_CB_##handler, help, {__VA_ARGS__}},
#include "schema/noda_actions.def"
#undef NODA_ACTION
#undef NODA_PARAM
};

/* The records are large (12 KB of descriptors each): they are filled on
 * first use rather than stored filled in the library image. */
static NODA_ActionRecord g_records[NODA_ACTION_COUNT];
static int g_filled;

static void fill_record(NODA_ActionRecord* record, const ActionRow* row) {
  memset(record, 0, sizeof *record);
  record->global = 0;
  int32_t count = 0;
  /* Stops at the first unnamed entry, or at NODA_PARAM_COUNT when all are used; a gap would hide
     the entries after it. */
  while (count < NODA_PARAM_COUNT && row->params[count].name) {
    const ParamRow* p = &row->params[count];
    NODA_ParamDescriptor* d = &record->info.params[count];
    d->required = p->required;
    snprintf(d->name, sizeof d->name, "%s", p->name);
    /* Null texts become empty strings, and snprintf cuts what does not fit, keeping the
       terminator. */
    snprintf(d->description, sizeof d->description, "%s", p->description ? p->description : "");
    d->value_type = p->type;
    snprintf(d->allowed, sizeof d->allowed, "%.255s", p->allowed ? p->allowed : "");
    d->min = p->min;
    d->max = p->max;
    ++count;
  }
  record->info.count = count;
  record->handler = NODA_bound_handler(row->handler);
}

static void fill_table(void) {
  if (g_filled) return;
  for (int i = 0; i < NODA_ACTION_COUNT; ++i) fill_record(&g_records[i], &k_rows[i]);
  g_filled = 1;
}

void NODA_action_table_bind_handlers(void) {
  if (!g_filled) return; /* the fill reads the bindings itself */
  for (int i = 0; i < NODA_ACTION_COUNT; ++i) g_records[i].handler = NODA_bound_handler(k_rows[i].handler);
}

static const ActionRow* row_at(NODA_ActionId id) {
  /* The cast to int catches negative ids even where the compiler makes the enum unsigned. */
  return (int)id >= 0 && id < NODA_ACTION_COUNT ? &k_rows[id] : NULL;
}

const NODA_ActionRecord* NODA_action_record(NODA_ActionId id) {
  if (!row_at(id)) return NULL;
  fill_table();
  return &g_records[id];
}

const char* NODA_action_name(NODA_ActionId id) { return row_at(id) ? k_rows[id].name : ""; }

const char* NODA_action_description(NODA_ActionId id) { return row_at(id) ? k_rows[id].description : ""; }

const char* NODA_action_group(NODA_ActionId id) { return row_at(id) ? k_rows[id].group : ""; }

NODA_CallbackId NODA_action_handler(NODA_ActionId id) { return row_at(id) ? k_rows[id].handler : NODA_CB_NONE; }
