/*
 * Finds which device, adapter, port or logical HBA a tree node belongs to by climbing its parents.
 * One walker does the climbing, and small test functions decide which group ends it; the public
 * functions then turn that group into a number or hand it back. When no group fits, the device
 * index is -1 and the other numbers are 0.
 */
#include "engine/noda_context.h"

#include <stdlib.h>
#include <strings.h>

#include "engine/noda_log.h"

/* The walks end at ROOT; a depth bound keeps a damaged tree from looping. */
#define NODA_MAX_DEPTH 4096

static int is_named(const NODA_Node* node, const char* name) {
  return node && node->name && strcasecmp(node->name, name) == 0;
}

int NODA_attach_adapter_context(NODA_Node* group, uint32_t device_index) {
  NODA_GroupData* g = NODA_group_data(group);
  /* A context already in place is kept and the call fails, so a second attach cannot leak or
     change the first. */
  if (!g || g->adapter_context) return 1;
  NODA_AdapterContext* ctx = NODA_malloc(sizeof *ctx);
  if (!ctx) return 1;
  ctx->device_index = device_index;
  g->adapter_context = ctx;
  return 0;
}

/* Calls 'visit' for each group from the node up to (not including) ROOT
 * until it answers non-zero; returns that group or null. */
static NODA_Node* walk_up(NODA_Node* node, int (*visit)(NODA_Node*, const void*), const void* arg) {
  for (int depth = 0; node && depth < NODA_MAX_DEPTH; ++depth) {
    /* ROOT is tested before 'visit', so it cannot be the answer itself. Nodes that are not groups
       are passed over. */
    if (is_named(node, "ROOT")) return NULL;
    if (node->kind == NODA_KIND_GROUP && visit(node, arg)) return node;
    if (node->parent == node) return NULL;
    node = node->parent;
  }
  return NULL;
}

static int has_device(NODA_Node* group, const void* arg) {
  (void)arg;
  NODA_GroupData* g = NODA_group_data(group);
  /* Reads just the first word, which all context types share. A zero there does not end the walk;
     a group further up may still have a device. */
  return g && g->adapter_context && *(const uint32_t*)g->adapter_context != 0;
}

static int has_name(NODA_Node* group, const void* name) { return is_named(group, (const char*)name); }

static int carries_port_number(NODA_Node* group, const void* arg) {
  (void)arg;
  return is_named(group, "iSCSIPhysicalHBA") || is_named(group, "PortDiscoveryAndConfiguration") ||
         is_named(group, "NICPhysicalHBA");
}

int32_t NODA_get_vk_port_number(NODA_Node* node) {
  NODA_Node* g = walk_up(node, has_device, NULL);
  return g ? (int32_t) * (const uint32_t*)NODA_group_data(g)->adapter_context : -1;
}

NODA_Node* NODA_find_enclosing_group(NODA_Node* node, const char* name) {
  return name ? walk_up(node, has_name, name) : NULL;
}

int32_t NODA_get_adapter_number(NODA_Node* node) {
  NODA_Node* g = NODA_find_enclosing_group(node, "Vandrel");
  int32_t n = g ? NODA_instance_number(g) : 0;
  /* No group and a negative instance number both give 0, so 0 does not prove that an adapter was
     found. */
  return n < 0 ? 0 : n;
}

int32_t NODA_get_port_number(NODA_Node* node) {
  NODA_Node* g = walk_up(node, carries_port_number, NULL);
  if (!g) return 0;
  char value[NODA_VALUE_SIZE] = "";
  if (NODA_get_child_property(g, "PortNumber", value) != 0) return 0;
  /* Leading digits count and the rest is ignored: "2" gives 2, and text without a number gives 0. */
  return (int32_t)strtol(value, NULL, 10);
}

NODA_Node* NODA_first_physical_function(NODA_Node* adapter) {
  NODA_Node* function = NODA_find_first_instance(adapter, "iSCSIPhysicalHBA");
  return function ? function : NODA_find_first_instance(adapter, "NICPhysicalHBA");
}

int32_t NODA_get_logical_hba_number(NODA_Node* node) {
  NODA_Node* g = NODA_find_enclosing_group(node, "LogicalHBA");
  int32_t n = g ? NODA_instance_number(g) : 0;
  return n < 0 ? 0 : n;
}

int NODA_update_open_iscsi_name(NODA_Node* node, const char* initiator_name) {
  (void)node;
  (void)initiator_name;
  return 0;
}
