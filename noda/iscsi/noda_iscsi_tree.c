#include "iscsi/noda_iscsi_tree.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "maint/noda_controller_type.h"

NODA_Route NODA_route_of(NODA_Node* node) {
  NODA_Route r;
  r.device_index = NODA_get_vk_port_number(node);
  r.domain = (uint8_t)NODA_get_logical_hba_number(node);
  r.port = (uint8_t)NODA_get_port_number(node);
  return r;
}

NODA_Node* NODA_find_group_instance(NODA_Node* node, const char* type_name, const char* number) {
  if (!node || !type_name || !number) return NULL;
  char name[NODA_INSTANCE_NAME_MAX * 2];
  if (snprintf(name, sizeof name, "%s%s", type_name, number) >= (int)sizeof name) return NULL;
  return NODA_find_child(node, name, NODA_KIND_GROUP);
}

int32_t NODA_generation_of(NODA_Node* node, const char* caller, int spaced) {
  NODA_Node* adapter = NODA_find_enclosing_group(node, "Vandrel");
  if (!adapter) {
    if (spaced)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get %s node\n", caller, "Vandrel");
    else
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get %s node\n", caller, "Vandrel");
    return NODA_VK_TYPE_FAILED;
  }
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) {
    if (spaced)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get be_type\n", caller);
    else
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get be_type\n", caller);
  }
  return generation;
}

static void free_context(NODA_Node* group) {
  NODA_GroupData* g = NODA_group_data(group);
  if (!g || !g->adapter_context) return;
  NODA_free(g->adapter_context);
  g->adapter_context = NULL;
}

/* The contexts of the group instances at or below 'node'. */
static void free_contexts_below(NODA_Node* node) {
  NODA_GroupData* g = NODA_group_data(node);
  if (!g || node->kind != NODA_KIND_GROUP) return;
  for (NODA_Node* c = g->first_child; c && c != node; c = c->next) free_contexts_below(c);
  if (g->instance) free_context(node);
}

int NODA_delete_group_with_contexts(NODA_Node* group) {
  if (!group) return 1;
  if (group->link_count > 0) return NODA_STATUS_RESOURCE_BUSY;
  free_contexts_below(group);
  return NODA_delete_node(group);
}

int NODA_delete_group_instances(NODA_Node* node, const char* type_name) {
  NODA_Node* instance = NODA_find_first_instance(node, type_name);
  while (instance) {
    NODA_Node* next = NODA_next_instance(instance);
    /* A session's connection goes first, its context with it. */
    if (strcasecmp(type_name, "Session") == 0) {
      NODA_Node* connection = NODA_find_first_instance(instance, "Connection");
      if (connection) {
        int status = NODA_delete_group_with_contexts(connection);
        if (status != 0) return status;
      }
    }
    int status = NODA_delete_group_with_contexts(instance);
    if (status != 0) return status;
    instance = next;
  }
  return 0;
}
