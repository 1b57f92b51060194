/* The schema as data and the one builder that instantiates it.
 *
 * A group type is its name, help text, capacity (the most instances per
 * parent chain), refresh callback and rows; the rows list the nodes below
 * an instance in creation order, which is their order in the child lists
 * and the order of their tags. A subgroup row opens a fixed subgroup (one
 * per instance, found by its plain name) whose rows follow up to its end
 * row; an include row splices a shared list of rows in place.
 *
 * NODA_build_instance follows the engine's instance steps: the lowest free
 * number of the type's bitmap slot for the parent chain (none, with nothing
 * allocated, when all are used), the group and then every row's node, then
 * the creating object, action and parameters, the instance bit and the
 * running action's output. Any failure deletes what was built and answers
 * none. Builders do not check the parent's type and never call another
 * builder: numbered groups below an instance come from later refreshes. */
#ifndef NODA_SCHEMA_NODA_BUILDER_H
#define NODA_SCHEMA_NODA_BUILDER_H

#include <stdint.h>

#include "engine/noda_tree.h"
#include "schema/noda_actions.h"
#include "schema/noda_registry.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum NODA_SchemaRowKind {
  NODA_ROW_PROPERTY = 1,
  NODA_ROW_GROUP = 2,   /* opens a fixed subgroup */
  NODA_ROW_END = 3,     /* closes the innermost open subgroup */
  NODA_ROW_ACTION = 4,
  NODA_ROW_INCLUDE = 5  /* the rows of another list, in place */
} NODA_SchemaRowKind;

typedef struct NODA_SchemaList NODA_SchemaList;

typedef struct NODA_SchemaRow {
  uint8_t kind;
  uint8_t value_type; /* NODA_TYPE_* of a property */
  uint8_t flags;      /* NODA_FLAG_READ_ONLY or NODA_FLAG_READ_WRITE */
  uint8_t secret;     /* 1: the property holds a secret */
  uint16_t callback;  /* NODA_CallbackId: a property's accessor, a subgroup's refresh */
  uint16_t action;    /* NODA_ActionId of an action row */
  int32_t min;
  int32_t max;
  const char* name;
  const char* allowed;     /* comma-separated values of a list */
  const char* value;       /* default text; empty when none */
  const char* description;
  const NODA_SchemaList* include;
} NODA_SchemaRow;

struct NODA_SchemaList {
  const NODA_SchemaRow* rows;
  uint16_t count;
};

typedef struct NODA_SchemaType {
  const char* name;
  const char* description;
  uint16_t capacity;
  uint16_t refresh;       /* NODA_CallbackId */
  uint8_t* bitmap_table;  /* slot_count slots of ceil(capacity / 8) bytes */
  uint32_t slot_count;    /* product of the capacities of the numbered groups above */
  NODA_SchemaList rows;
} NODA_SchemaType;

NODA_Node* NODA_build_instance(const NODA_SchemaType* type, NODA_Node* parent, NODA_Node* creating_object,
                               NODA_Node* creating_action, const char* params);

/* Rows. Access RO or RW; type STRING, INTEGER, IP_ADDRESS, NETMASK or LIST;
 * accessor a name of schema/noda_callbacks.def, or STORED for a value kept
 * by NODA_default_accessor; refresh a name or NONE. */
#define NODA_FLAG_RO NODA_FLAG_READ_ONLY
#define NODA_FLAG_RW NODA_FLAG_READ_WRITE
#define NODA_PROP(name, type, access, min, max, allowed, value, accessor, help)                                  \
  {NODA_ROW_PROPERTY, NODA_TYPE_##type, NODA_FLAG_##access, 0, NODA_CB_##accessor, 0, min, max, name, allowed, \
   value, help, NULL}
#define NODA_SECRET_PROP(name, type, access, min, max, allowed, value, accessor, help)                           \
  {NODA_ROW_PROPERTY, NODA_TYPE_##type, NODA_FLAG_##access, 1, NODA_CB_##accessor, 0, min, max, name, allowed, \
   value, help, NULL}
#define NODA_GROUP(name, refresh, help) {NODA_ROW_GROUP, 0, 0, 0, NODA_CB_##refresh, 0, 0, 0, name, "", "", help, NULL}
#define NODA_END_GROUP {NODA_ROW_END, 0, 0, 0, NODA_CB_NONE, 0, 0, 0, "", "", "", "", NULL}
#define NODA_ACT(id) {NODA_ROW_ACTION, 0, 0, 0, NODA_CB_NONE, NODA_ACTION_##id, 0, 0, "", "", "", "", NULL}
#define NODA_INCLUDE(list) {NODA_ROW_INCLUDE, 0, 0, 0, NODA_CB_NONE, 0, 0, 0, "", "", "", "", &(list)}

#define NODA_ROW_COUNT(rows) ((uint16_t)(sizeof(rows) / sizeof((rows)[0])))
#define NODA_SCHEMA_LIST(rows) {rows, NODA_ROW_COUNT(rows)}

/* Defines a group type with its bitmap table and its builder:
 *   NODA_Node* builder(parent, creating object, creating action, params)
 * 'slots' is the product of the capacities of the numbered groups that can
 * stand above the type. */
#define NODA_SCHEMA_TYPE(builder, type_name, capacity, slots, refresh, rows, help)                                  \
  static uint8_t builder##_bitmaps[(slots) * (((capacity) + 7) / 8)];                                           \
  const NODA_SchemaType builder##_type = {type_name,           help,  capacity, NODA_CB_##refresh,              \
                                          builder##_bitmaps,   slots, NODA_SCHEMA_LIST(rows)};                  \
  NODA_Node* builder(NODA_Node* parent, NODA_Node* creating_object, NODA_Node* creating_action, const char* params) { \
    return NODA_build_instance(&builder##_type, parent, creating_object, creating_action, params);                \
  }

#ifdef __cplusplus
}
#endif

#endif
