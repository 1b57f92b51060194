/* The exported NODA_ functions over the tree (NODA_init and NODA_exit,
 * which start and end the library, are the start-up's: startup/). */
#include <stdio.h>
#include <string.h>

#include "engine/noda_locks.h"
#include "engine/noda_log.h"
#include "engine/noda_startup.h"
#include "engine/noda_status.h"
#include "engine/noda_tree.h"
#include "engine/noda_value.h"
#include "noda/noda.h"


/* --- nodes by tag and name ------------------------------------------------ */

static NODA_Node* node_of_kind(int32_t tag, int32_t kind) {
  /* The link is followed before the kind is compared, so the tag of a link to an action serves as
     an action. */
  NODA_Node* n = NODA_resolve_link(NODA_node_by_tag(tag));
  return n && n->kind == kind ? n : NULL;
}

NODA_EXPORT uint32_t NODA_get_node_tag(int32_t parent_tag, const char* name, int32_t* tag, int32_t kind) {
  NODA_reset_last_status();
  NODA_Node* parent = NODA_node_by_tag(parent_tag);
  /* The parent is not followed through a link: a link's tag is refused here, though
     NODA_get_valid_instances accepts one. On failure 'tag' is left unwritten. */
  if (!name || !tag || kind < 0 || kind > 7 || !parent || parent->kind != NODA_KIND_GROUP) return 1;
  if (kind > NODA_KIND_LINK) return 1;
  NODA_Node* child = NODA_find_child(parent, name, kind);
  if (!child) return 1;
  *tag = child->tag;
  return 0;
}

NODA_EXPORT uint32_t NODA_get_node_name(int32_t tag, char* name, int32_t kind) {
  NODA_Node* node = NODA_node_by_tag(tag);
  NODA_Node* target = NODA_resolve_link(node);
  /* 'kind' is compared with the link's target, but the name returned below is that of the node
     asked for, the link itself. A refused call returns before the reset and so keeps the earlier
     last status. */
  if (!name || kind < 0 || kind > 7 || !target || target->kind != kind) return 1;
  NODA_reset_last_status();
  NODA_instance_name(node, name, NODA_NAME_SIZE);
  return 0;
}

NODA_EXPORT uint32_t NODA_get_parent_tag(int32_t tag, int32_t* parent_tag) {
  NODA_reset_last_status();
  NODA_Node* node = NODA_node_by_tag(tag);
  /* A node without a parent fails here, so a caller climbing by tags can take 1 as the end of the
     climb. */
  if (!node || !parent_tag || !node->parent) return 1;
  *parent_tag = node->parent->tag;
  return 0;
}

/* 'tags' must have room for NODA_MAX_CHILD_TAGS entries, since no capacity is taken from the
   caller. */
NODA_EXPORT uint32_t NODA_get_child_tags(int32_t tag, int32_t* tags, int32_t* count, int32_t type) {
  NODA_reset_last_status();
  return (uint32_t)NODA_collect_child_tags(NODA_node_by_tag(tag), type, tags, NODA_MAX_CHILD_TAGS, count);
}

NODA_EXPORT uint32_t NODA_get_valid_instances(int32_t parent_tag, const char* type_name, int32_t* numbers,
                                              int32_t* count) {
  NODA_reset_last_status();
  NODA_Node* parent = NODA_node_by_tag(parent_tag);
  if (!parent || (parent->kind != NODA_KIND_GROUP && parent->kind != NODA_KIND_LINK)) return 1;
  return (uint32_t)NODA_collect_valid_instances(parent, type_name, numbers, NODA_MAX_INSTANCES, count);
}

/* --- the locked-call frame ---------------------------------------------------- */

typedef struct LockedCall {
  /* The name is kept for the whole call, so that the end releases the lock that was taken even if
     the work in between changed the node. */
  char lock_name[NODA_VALUE_SIZE];
  int locked;
} LockedCall;

/* Takes the lock of the adapter that holds 'node'; 0 to go on, 14 busy. */
static uint32_t locked_call_begin(LockedCall* call, NODA_Node* node, const char* function) {
  /* Cleared first because a node without a serial number goes on without a lock, and
     locked_call_end must then release nothing. */
  call->locked = 0;
  if (NODA_get_asic_serial_number(node, call->lock_name) != 0) {
    NODA_log(NODA_LOG_INTERFACE, NODA_LOG_DEBUG, "%s:Invalid serial number: Failed to acquire lock.\n", function);
  } else if (NODA_adapter_lock_take(call->lock_name) != 0) {
    NODA_log(NODA_LOG_INTERFACE, NODA_LOG_ERROR, "%s:Failed to acquire lock.\n", function);
    NODA_set_last_status(NODA_STATUS_BUSY, NODA_BUSY_MESSAGE);
    return NODA_STATUS_BUSY;
  } else {
    call->locked = 1;
  }
  /* Done only once the call may go on. The busy return comes earlier, so its status and message
     survive for the caller to read. */
  NODA_reset_last_status();
  return 0;
}

/* Hands the result through, so each exit can release and return in one expression. Once
   locked_call_begin has answered 0, a return that bypasses this would leave the lock held; after a
   busy answer there is nothing to release. */
static uint32_t locked_call_end(LockedCall* call, uint32_t result) {
  if (call->locked) NODA_adapter_lock_release(call->lock_name);
  return result;
}

/* The property at 'property_tag' when it is a child of the group (or link
 * to a group) at 'parent_tag'. */
static NODA_Node* property_of(int32_t parent_tag, int32_t property_tag) {
  NODA_Node* parent = NODA_node_by_tag(parent_tag);
  NODA_Node* node = NODA_node_by_tag(property_tag);
  NODA_Node* group = NODA_resolve_link(parent);
  if (!parent || !node || !group || group->kind != NODA_KIND_GROUP) return NULL;
  /* When the parent is a link, the property may hang under the link or under the group it points
     to. A property of some other group is refused even though its tag is valid. */
  if (node->parent != parent && node->parent != group) return NULL;
  NODA_Node* property = NODA_resolve_link(node);
  return property && property->kind == NODA_KIND_PROPERTY ? property : NULL;
}

NODA_EXPORT uint32_t NODA_get_property_val(int32_t parent_tag, int32_t property_tag, char* value, int32_t length) {
  NODA_TRACE_ENTER();
  LockedCall call;
  NODA_Node* property = property_of(parent_tag, property_tag);
  uint32_t busy = locked_call_begin(&call, property, __func__);
  if (busy) return busy;
  NODA_PropertyData* p = NODA_property_data(property);
  /* The arguments are tested inside the frame, so a refused call has had its last status reset and
     has to leave through locked_call_end. */
  if (!p || !value || length > NODA_VALUE_SIZE) return locked_call_end(&call, NODA_STATUS_FAILED);
  /* The accessor writes into a buffer of the full value size; the caller
   * receives at most the length it stated. */
  char buffer[NODA_VALUE_SIZE] = "";
  uint32_t result = 0;
  if (p->accessor)
    result = (uint32_t)p->accessor(property, buffer, NODA_ACCESS_GET);
  else
    snprintf(buffer, sizeof buffer, "%s", p->value);
  buffer[NODA_VALUE_SIZE - 1] = '\0';
  /* A length of 0 or less means the caller has a buffer of the full value size. Otherwise the
     length includes the NUL: with 4, "enabled" arrives as "ena", and the cut does not change the
     result. */
  size_t room = length > 0 ? (size_t)length : NODA_VALUE_SIZE;
  snprintf(value, room, "%s", buffer);
  return locked_call_end(&call, result);
}

NODA_EXPORT uint32_t NODA_set_property_val(int32_t parent_tag, int32_t property_tag, const char* value,
                                           int32_t length) {
  NODA_TRACE_ENTER();
  LockedCall call;
  NODA_Node* property = property_of(parent_tag, property_tag);
  uint32_t busy = locked_call_begin(&call, property, __func__);
  if (busy) return busy;
  NODA_PropertyData* p = NODA_property_data(property);
  if (!p || !value) return locked_call_end(&call, NODA_STATUS_FAILED);
  /* The caller gets the general failure code; the reason, read only, is found in the last status. */
  if (p->flags & NODA_FLAG_READ_ONLY) {
    NODA_set_last_status(NODA_STATUS_READ_ONLY, "Read only property");
    return locked_call_end(&call, NODA_STATUS_FAILED);
  }
  if (length > NODA_VALUE_SIZE) return locked_call_end(&call, NODA_STATUS_FAILED);
  /* The check and the accessor work on a private copy: the caller's value
   * is only read (an IPv6 address is expanded in the copy). */
  char checked[NODA_CHECK_COPY_SIZE];
  int status = NODA_check_value_copy(value, p->allowed, p->value_type, p->min, p->max, checked);
  if (status != 0) {
    NODA_record_check_failure(status, NULL, p->min, p->max);
    return locked_call_end(&call, NODA_STATUS_FAILED);
  }
  /* Without an accessor nothing is stored, not even in the property's own value. The test comes
     after the check, so an invalid value is reported as invalid first. */
  if (!p->accessor) return locked_call_end(&call, NODA_STATUS_NOT_IMPLEMENTED);
  checked[NODA_VALUE_SIZE - 1] = '\0';
  return locked_call_end(&call, (uint32_t)p->accessor(property, checked, NODA_ACCESS_SET));
}

/* Absent optional parameters become empty, given ones are checked; the
 * block is the handler's private copy. 0, or 1 with the last status set. */
static int prepare_params(const NODA_ActionRecord* record, char* block) {
  /* The count is held between 0 and NODA_PARAM_COUNT, which keeps the loop inside both the
     descriptor array and the block. Slots past the count reach the handler unchecked, as the
     caller filled them. */
  int32_t declared = record->info.count;
  if (declared < 0) declared = 0;
  if (declared > NODA_PARAM_COUNT) declared = NODA_PARAM_COUNT;
  for (int32_t i = 0; i < declared; ++i) {
    const NODA_ParamDescriptor* d = &record->info.params[i];
    char* slot = block + i * NODA_VALUE_SIZE;
    /* The first byte alone marks an absent parameter. The cast keeps the comparison right where
       char is signed. */
    if ((uint8_t)slot[0] == NODA_PARAM_ABSENT) {
      if (d->required & NODA_PARAM_REQUIRED) {
        NODA_set_last_status_fmt(NODA_STATUS_PARAMETER_MISSING, "%s: Parameter missing.", d->name);
        return 1;
      }
      memset(slot, 0, NODA_VALUE_SIZE);
      continue;
    }
    char checked[NODA_CHECK_COPY_SIZE];
    int status = NODA_check_value_copy(slot, d->allowed, d->value_type, d->min, d->max, checked);
    if (status != 0) {
      NODA_record_check_failure(status, d->name, d->min, d->max);
      return 1;
    }
    /* A text that fills its whole slot has no room for its end: refused
     * with the longest that fits, never passed on cut. */
    if (strlen(checked) >= NODA_VALUE_SIZE) {
      NODA_record_check_failure(NODA_STATUS_INVALID_NUM_CHARS, d->name, d->min, NODA_VALUE_SIZE - 1);
      return 1;
    }
    /* The checked form replaces the caller's text, so the handler sees what the check produced,
       such as an expanded IPv6 address. */
    snprintf(slot, NODA_VALUE_SIZE, "%s", checked);
  }
  return 0;
}

NODA_EXPORT uint32_t NODA_do_action(int32_t object_tag, int32_t action_tag, char* params, int32_t* output) {
  NODA_TRACE_ENTER();
  LockedCall call;
  NODA_Node* object_node = NODA_node_by_tag(object_tag);
  NODA_Node* object = NODA_resolve_link(object_node);
  NODA_Node* action = node_of_kind(action_tag, NODA_KIND_ACTION);
  /* The lock is chosen by the action's place in the tree, not by the object's. */
  uint32_t busy = locked_call_begin(&call, action, __func__);
  if (busy) return busy;
  if (!object || object->kind != NODA_KIND_GROUP || !action || !params || !action->payload)
    return locked_call_end(&call, NODA_STATUS_FAILED);
  const NODA_ActionRecord* record = action->payload;
  NODA_Hierarchy* h = NODA_hierarchy_of_node(action);
  /* From here to NODA_action_output_end there is no early return: the failures set 'result'
     instead, so that the output is ended and the lock released in each case. */
  NODA_action_output_begin(h, output);
  char block[NODA_PARAMS_SIZE];
  /* Reads the full NODA_PARAMS_SIZE whatever number of parameters the action declares, so the
     caller must supply a block of that size. */
  memcpy(block, params, sizeof block);
  uint32_t result;
  if (prepare_params(record, block) != 0) {
    result = NODA_STATUS_FAILED;
  } else if (!record->handler) {
    NODA_log(NODA_LOG_INTERFACE, NODA_LOG_ERROR, "Not Implimented\n");
    result = NODA_STATUS_FAILED;
  } else {
    result = (uint32_t)record->handler(object, action, block);
    /* The handler may answer through its parameters, so the block goes back whatever its result
       was. When a parameter is refused or there is no handler, the caller's block stays unchanged. */
    memcpy(params, block, sizeof block);
  }
  NODA_action_output_end(h);
  return locked_call_end(&call, result);
}

NODA_EXPORT uint32_t NODA_refresh_group(int32_t group_tag) {
  LockedCall call;
  NODA_Node* group = node_of_kind(group_tag, NODA_KIND_GROUP);
  uint32_t busy = locked_call_begin(&call, group, __func__);
  if (busy) return busy;
  NODA_GroupData* g = NODA_group_data(group);
  /* A group without a refresh callback counts as success, and the callback's own outcome is not
     passed on. */
  if (g && g->refresh) g->refresh(group);
  return locked_call_end(&call, NODA_STATUS_SUCCESS);
}

/* --- descriptions and persistence ------------------------------------------ */

NODA_EXPORT uint32_t NODA_get_node_description(int32_t tag, NODA_NodeDescription* description) {
  NODA_reset_last_status();
  NODA_Node* node = NODA_resolve_link(NODA_node_by_tag(tag));
  if (!node || !description) return 1;
  description->kind = (uint8_t)node->kind;
  snprintf(description->description, sizeof description->description, "%s",
           node->description ? node->description : "");
  NODA_PropertyData* p = NODA_property_data(node);
  /* The value fields are filled only for a property. For other kinds they keep what the caller had
     there, so 'kind' should be looked at first. */
  if (p) {
    description->value_type = p->value_type;
    description->min = p->min;
    description->max = p->max;
    description->reserved[0] = p->secret ? NODA_NODE_SECRET : 0;
  }
  return 0;
}

NODA_EXPORT uint32_t NODA_get_param_info(int32_t action_tag, NODA_ParamInfo* info) {
  NODA_reset_last_status();
  NODA_Node* action = node_of_kind(action_tag, NODA_KIND_ACTION);
  if (!action || !action->payload || !info) return 1;
  /* The caller gets its own copy and holds no pointer into the action's record. */
  memcpy(info, &((const NODA_ActionRecord*)action->payload)->info, sizeof *info);
  return 0;
}

NODA_EXPORT uint32_t NODA_get_persistent_nodes(int32_t* tags, int32_t* count) {
  NODA_reset_last_status();
  NODA_Hierarchy* h = NODA_current_hierarchy();
  if (!tags || !count || !h || !h->root) return 1;
  /* The counter is one above the number of slots: 5 gives four, and 1 gives none, which skips the
     allocation and yields an empty list. */
  int32_t orders = NODA_persistence_counter() - 1;
  NODA_Node** by_order = orders > 0 ? NODA_malloc(sizeof(NODA_Node*) * (size_t)orders) : NULL;
  if (orders > 0 && !by_order) {
    NODA_record_status(16);
    return 1;
  }
  NODA_collect_persistent(by_order, orders, h->root);
  int32_t found = 0;
  /* Orders without a node stay null and are passed over, so the tags come out in creation order
     without gaps. */
  for (int32_t i = 0; i < orders; ++i) found += by_order[i] != NULL;
  uint32_t result = NODA_STATUS_SUCCESS;
  /* 'count' is the capacity on entry and the number of tags on success. With three nodes and a
     capacity of 2, neither 'tags' nor 'count' is written. */
  if (found > *count) {
    result = NODA_STATUS_ARRAY_LENGTH_SMALL;
  } else {
    int32_t n = 0;
    for (int32_t i = 0; i < orders; ++i)
      if (by_order[i]) tags[n++] = by_order[i]->tag;
    *count = n;
  }
  NODA_free(by_order);
  return result;
}

NODA_EXPORT uint32_t NODA_get_persistence_info(int32_t tag, NODA_PersistenceInfo* info) {
  NODA_reset_last_status();
  NODA_Node* node = NODA_node_by_tag(tag);
  if (!node || !info) return 1;
  NODA_Node *action = NULL, *object = NULL;
  const char(*params)[NODA_VALUE_SIZE] = NULL;
  int32_t order = 0;
  /* A link is not followed here, because it has a creation record of its own beside that of its
     target. */
  if (node->kind == NODA_KIND_GROUP) {
    NODA_GroupData* g = NODA_group_data(node);
    action = g->creating_action;
    object = g->creating_object;
    params = (const char(*)[NODA_VALUE_SIZE])g->creation_params;
    order = g->persistence_order;
  } else if (node->kind == NODA_KIND_LINK) {
    NODA_LinkData* l = node->payload;
    action = l->creating_action;
    object = l->creating_object;
    params = (const char(*)[NODA_VALUE_SIZE])l->creation_params;
    order = l->persistence_order;
  }
  /* Other kinds of node still have order 0 and no action, so they are refused together with groups
     and links that carry no persistence order. */
  if (order <= 0 || !action) return 1;
  info->action_tag = action->tag;
  /* -1 tells the caller that no creating object is recorded; the call still succeeds. */
  info->object_tag = object ? object->tag : -1;
  for (int i = 0; i < NODA_PARAM_COUNT; ++i)
    snprintf(info->params[i], NODA_VALUE_SIZE, "%.255s", params[i]);
  return 0;
}

/* Does not reset the last status first, as its neighbours do, since that would wipe what it is
   asked to report. */
NODA_EXPORT uint32_t NODA_get_last_status(uint32_t* code, char* message) {
  NODA_read_last_status(code, message);
  return NODA_STATUS_SUCCESS;
}
