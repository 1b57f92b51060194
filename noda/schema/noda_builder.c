#include "schema/noda_builder.h"

#include "engine/noda_tree.h"

/* Subgroups nest at most this deep below an instance. */
#define NODA_SCHEMA_MAX_DEPTH 8

static NODA_Node* add_property(NODA_Node* parent, const NODA_SchemaRow* row) {
  NODA_PropertySpec spec = {row->name, row->description, row->flags, row->value_type, row->min,
                            row->max,  row->allowed,     row->value, NULL,            row->secret};
  NODA_Node* node = NODA_add_property(parent, &spec);
  /* A named accessor that no area registered yet leaves the property
   * without one: reads give the stored value, sets answer 3. */
  if (node && row->callback != NODA_CB_STORED)
    NODA_property_data(node)->accessor = NODA_bound_accessor((NODA_CallbackId)row->callback);
  return node;
}

static NODA_Node* add_action(NODA_Node* parent, NODA_ActionId id) {
  const NODA_ActionRecord* record = NODA_action_record(id);
  return record ? NODA_add_action(parent, NODA_action_name(id), NODA_action_description(id), record) : NULL;
}

/* Builds the rows below 'group'. 0, or 1 on the first node that could not
 * be made (what was inserted stays for the caller to delete). */
static int build_rows(NODA_Node* group, const NODA_SchemaList* list) {
  NODA_Node* open[NODA_SCHEMA_MAX_DEPTH];
  int depth = 0;
  NODA_Node* parent = group;
  for (uint16_t i = 0; i < list->count; ++i) {
    const NODA_SchemaRow* row = &list->rows[i];
    switch (row->kind) {
      case NODA_ROW_PROPERTY:
        if (!add_property(parent, row)) return 1;
        break;
      case NODA_ROW_GROUP:
        if (depth == NODA_SCHEMA_MAX_DEPTH) return 1;
        open[depth++] = parent;
        parent = NODA_add_group(parent, row->name, row->description, NODA_bound_refresh((NODA_CallbackId)row->callback));
        if (!parent) return 1;
        break;
      case NODA_ROW_END:
        if (depth == 0) return 1;
        parent = open[--depth];
        break;
      case NODA_ROW_ACTION:
        if (!add_action(parent, (NODA_ActionId)row->action)) return 1;
        break;
      case NODA_ROW_INCLUDE:
        if (!row->include || build_rows(parent, row->include) != 0) return 1;
        break;
      default:
        return 1;
    }
  }
  return depth == 0 ? 0 : 1;
}

NODA_Node* NODA_build_instance(const NODA_SchemaType* type, NODA_Node* parent, NODA_Node* creating_object,
                               NODA_Node* creating_action, const char* params) {
  if (!type) return NULL;
  NODA_InstanceType instance = {type->name,         type->description, type->capacity, type->bitmap_table,
                                type->slot_count, NODA_bound_refresh((NODA_CallbackId)type->refresh)};
  NODA_Node* group = NODA_begin_instance(parent, &instance);
  if (!group) return NULL;
  if (build_rows(group, &type->rows) != 0) {
    NODA_free_node(group);
    return NULL;
  }
  return NODA_finish_instance(group, creating_object, creating_action, params);
}
