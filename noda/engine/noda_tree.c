#include "engine/noda_tree.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_log.h"

/* Registered hierarchies and the library-wide counters. */
static NODA_Hierarchy* g_hierarchies[NODA_HIERARCHY_SLOTS];
static int g_hierarchy_count;
static char g_current_name[64];
static int32_t g_persistence_counter = 1;
static void (*g_teardown_hook)(void);

/* Links are followed at most this far (a cycle resolves to nothing). */
#define NODA_MAX_LINK_DEPTH 64

/* --- bitmaps ------------------------------------------------------------ */

int32_t NODA_bitmap_find_free(const uint8_t* bitmap, int32_t bits) {
  if (!bitmap) return -1;
  for (int32_t i = 0; i < bits; ++i) {
    if (bitmap[i / 8] == 0xFF && i % 8 == 0 && i + 8 <= bits) {
      i += 7;
      continue;
    }
    if (!(bitmap[i / 8] & (1u << (i % 8)))) return i;
  }
  return -1;
}

int32_t NODA_bitmap_find_set(const uint8_t* bitmap, int32_t bits) {
  if (!bitmap) return -1;
  for (int32_t i = 0; i < bits; ++i) {
    if (bitmap[i / 8] == 0 && i % 8 == 0) {
      i += 7;
      continue;
    }
    if (bitmap[i / 8] & (1u << (i % 8))) return i;
  }
  return -1;
}

int NODA_bitmap_set(uint8_t* bitmap, int32_t bits, int32_t index) {
  if (!bitmap || index < 0 || index >= bits) return -1;
  bitmap[index / 8] |= (uint8_t)(1u << (index % 8));
  return 0;
}

int NODA_bitmap_clear(uint8_t* bitmap, int32_t bits, int32_t index) {
  if (!bitmap || index < 0 || index >= bits) return -1;
  bitmap[index / 8] &= (uint8_t)~(1u << (index % 8));
  return 0;
}

int NODA_bitmap_test(const uint8_t* bitmap, int32_t bits, int32_t index) {
  if (!bitmap || index < 0 || index >= bits) return 0;
  return (bitmap[index / 8] >> (index % 8)) & 1;
}

/* --- payload access ------------------------------------------------------ */

NODA_GroupData* NODA_group_data(NODA_Node* node) {
  return node && node->kind == NODA_KIND_GROUP ? (NODA_GroupData*)node->payload : NULL;
}

NODA_PropertyData* NODA_property_data(NODA_Node* node) {
  node = NODA_resolve_link(node);
  return node && node->kind == NODA_KIND_PROPERTY ? (NODA_PropertyData*)node->payload : NULL;
}

static NODA_LinkData* link_data(NODA_Node* node) {
  return node && node->kind == NODA_KIND_LINK ? (NODA_LinkData*)node->payload : NULL;
}

static NODA_InstanceRecord* instance_record(const NODA_Node* node) {
  if (!node || node->kind != NODA_KIND_GROUP || !node->payload) return NULL;
  return ((NODA_GroupData*)node->payload)->instance;
}

int32_t NODA_instance_number(const NODA_Node* node) {
  NODA_InstanceRecord* r = instance_record(node);
  return r ? r->instance : -1;
}

void NODA_instance_name(const NODA_Node* node, char* out, int capacity) {
  if (!out || capacity <= 0) return;
  if (!node) {
    out[0] = '\0';
    return;
  }
  int limit = capacity - 1 < NODA_INSTANCE_NAME_MAX ? capacity - 1 : NODA_INSTANCE_NAME_MAX;
  NODA_InstanceRecord* r = instance_record(node);
  char full[96];
  if (r)
    snprintf(full, sizeof full, "%s%d", node->name ? node->name : "", r->instance);
  else
    snprintf(full, sizeof full, "%s", node->name ? node->name : "");
  size_t n = strlen(full);
  if (n > (size_t)limit) n = (size_t)limit;
  memcpy(out, full, n);
  out[n] = '\0';
}

NODA_Node* NODA_resolve_link(NODA_Node* node) {
  for (int depth = 0; node && node->kind == NODA_KIND_LINK; ++depth) {
    if (depth >= NODA_MAX_LINK_DEPTH) return NULL;
    NODA_LinkData* l = link_data(node);
    node = l ? l->target : NULL;
  }
  return node;
}

/* --- hierarchies --------------------------------------------------------- */

static size_t bitmap_bytes(int32_t capacity) { return (size_t)capacity / 8 + ((capacity % 8) ? 1 : 0) + 1; }

int NODA_hierarchy_setup(NODA_Hierarchy* h) {
  if (!h || g_hierarchy_count >= NODA_HIERARCHY_SLOTS) return 1;
  NODA_Node** nodes = NODA_malloc(sizeof(NODA_Node*) * NODA_INITIAL_CAPACITY);
  uint8_t* used = NODA_malloc(bitmap_bytes(NODA_INITIAL_CAPACITY));
  if (!nodes || !used) {
    NODA_free(nodes);
    NODA_free(used);
    return 1;
  }
  h->capacity = NODA_INITIAL_CAPACITY;
  h->nodes = nodes;
  h->used_tags = used;
  h->initialised = 1;
  if (h->capacity_limit <= 0) h->capacity_limit = NODA_CAPACITY_LIMIT;
  h->action_output = NULL;
  h->action_output_count = 0;
  g_persistence_counter = 1;
  for (int i = 0; i < NODA_HIERARCHY_SLOTS; ++i) {
    if (!g_hierarchies[i]) {
      g_hierarchies[i] = h;
      break;
    }
  }
  ++g_hierarchy_count;
  return 0;
}

void NODA_set_teardown_hook(void (*hook)(void)) { g_teardown_hook = hook; }

void NODA_free_hierarchies(void) {
  if (g_teardown_hook) g_teardown_hook();
  for (int i = 0; i < NODA_HIERARCHY_SLOTS; ++i) {
    NODA_Hierarchy* h = g_hierarchies[i];
    if (!h) continue;
    if (h->root) NODA_free_node(h->root);
    NODA_free(h->nodes);
    NODA_free(h->used_tags);
    h->nodes = NULL;
    h->used_tags = NULL;
    h->capacity = 0;
    h->initialised = 0;
    h->root = NULL;
    g_hierarchies[i] = NULL;
  }
  g_hierarchy_count = 0;
}

void NODA_set_current_hierarchy_name(const char* name) {
  snprintf(g_current_name, sizeof g_current_name, "%s", name ? name : "");
}

NODA_Hierarchy* NODA_find_hierarchy(const char* name) {
  if (!name) return NULL;
  for (int i = 0; i < NODA_HIERARCHY_SLOTS; ++i)
    if (g_hierarchies[i] && strcmp(g_hierarchies[i]->name, name) == 0) return g_hierarchies[i];
  return NULL;
}

NODA_Hierarchy* NODA_current_hierarchy(void) { return NODA_find_hierarchy(g_current_name); }

NODA_Hierarchy* NODA_hierarchy_of_node(const NODA_Node* node) {
  if (!node) return NULL;
  for (int i = 0; i < NODA_HIERARCHY_SLOTS; ++i) {
    NODA_Hierarchy* h = g_hierarchies[i];
    if (h && node->tag >= 0 && node->tag < h->capacity && h->nodes[node->tag] == node) return h;
  }
  return NULL;
}

NODA_Node* NODA_node_by_tag(int32_t tag) {
  NODA_Hierarchy* h = NODA_current_hierarchy();
  if (!h || tag < 0 || tag >= h->capacity) return NULL;
  return h->nodes[tag];
}

static NODA_Node* root_of(const NODA_Node* node) {
  NODA_Hierarchy* h = NODA_hierarchy_of_node(node);
  return h ? h->root : NULL;
}

static int is_root(const NODA_Node* node) { return node && node->parent == node; }

/* --- child lists ----------------------------------------------------------- */

static void link_after(NODA_Node* parent, NODA_Node* before, NODA_Node* node) {
  /* 'before' is a child of 'parent', or 'parent' itself (insert at the front). */
  NODA_GroupData* g = (NODA_GroupData*)parent->payload;
  NODA_Node* after = before == parent ? g->first_child : before->next;
  node->prev = before;
  node->next = after;
  if (before == parent)
    g->first_child = node;
  else
    before->next = node;
  if (after == parent)
    g->last_child = node;
  else
    after->prev = node;
}

static void append_child(NODA_Node* parent, NODA_Node* node) {
  NODA_GroupData* g = (NODA_GroupData*)parent->payload;
  link_after(parent, g->last_child == parent ? parent : g->last_child, node);
}

static void unlink_child(NODA_Node* node) {
  NODA_Node* parent = node->parent;
  if (!parent || parent == node || !node->next || !node->prev) return;
  NODA_GroupData* g = NODA_group_data(parent);
  if (!g) return;
  if (node->prev == parent)
    g->first_child = node->next;
  else
    node->prev->next = node->next;
  if (node->next == parent)
    g->last_child = node->prev;
  else
    node->next->prev = node->prev;
  node->next = node->prev = NULL;
}

static int child_list_empty(NODA_Node* group) {
  NODA_GroupData* g = NODA_group_data(group);
  return !g || g->first_child == group || g->first_child == NULL;
}

/* --- instances ---------------------------------------------------------- */

NODA_Node* NODA_find_first_instance(NODA_Node* node, const char* type_name) {
  node = NODA_resolve_link(node);
  if (!type_name || child_list_empty(node)) return NULL;
  /* The lowest number among the live instances of the type; a walk of the
   * child list, so a bitmap that disagrees cannot mislead it. */
  NODA_Node* best = NULL;
  for (NODA_Node* c = NODA_group_data(node)->first_child; c && c != node; c = c->next) {
    NODA_InstanceRecord* r = instance_record(c);
    if (!r || r->instance < 0 || !c->name || strcmp(c->name, type_name) != 0) continue;
    if (!best || r->instance < instance_record(best)->instance) best = c;
  }
  return best;
}

NODA_Node* NODA_next_instance(NODA_Node* instance) {
  NODA_InstanceRecord* r = instance_record(instance);
  if (!r || r->instance < 0 || !r->next_instance) return NULL;
  NODA_Node* next = r->next_instance;
  return NODA_instance_number(next) < 0 ? NULL : next;
}

NODA_Node* NODA_nearest_instance_group(NODA_Node* node) {
  for (int depth = 0; node && !is_root(node) && depth < 4096; ++depth) {
    if (NODA_instance_number(node) >= 0) return node;
    node = node->parent;
  }
  return NULL;
}

/* The hidden node that closes the ring of a type's instances. */
static NODA_Node* new_sentinel(const NODA_InstanceRecord* like) {
  NODA_Node* s = NODA_malloc(sizeof *s);
  NODA_GroupData* g = NODA_malloc(sizeof *g);
  NODA_InstanceRecord* r = NODA_malloc(sizeof *r);
  if (!s || !g || !r) {
    NODA_free(s);
    NODA_free(g);
    NODA_free(r);
    return NULL;
  }
  s->tag = -1;
  s->kind = NODA_KIND_GROUP;
  s->payload = g;
  g->first_child = g->last_child = s;
  g->instance = r;
  r->bitmap = like->bitmap;
  r->bitmap_size = like->bitmap_size;
  r->base = like->base;
  r->instance = -1;
  r->next_instance = r->prev_instance = s;
  return s;
}

static void free_sentinel(NODA_Node* s) {
  NODA_GroupData* g = (NODA_GroupData*)s->payload;
  NODA_free(g->instance);
  NODA_free(g);
  NODA_free(s);
}

static void ring_insert_before(NODA_Node* at, NODA_Node* node) {
  NODA_InstanceRecord* a = instance_record(at);
  NODA_InstanceRecord* n = instance_record(node);
  NODA_Node* prev = a->prev_instance;
  n->next_instance = at;
  n->prev_instance = prev;
  instance_record(prev)->next_instance = node;
  a->prev_instance = node;
}

/* Unlinks an instance from its ring; frees the sentinel when the ring is
 * then empty. */
static void ring_remove(NODA_Node* node) {
  NODA_InstanceRecord* r = instance_record(node);
  if (!r || !r->next_instance || !r->prev_instance) return;
  NODA_Node* next = r->next_instance;
  NODA_Node* prev = r->prev_instance;
  instance_record(prev)->next_instance = next;
  instance_record(next)->prev_instance = prev;
  r->next_instance = r->prev_instance = NULL;
  if (next == prev && NODA_instance_number(next) < 0) free_sentinel(next);
}

/* --- insertion ------------------------------------------------------------ */

static int grow(NODA_Hierarchy* h) {
  if (h->capacity >= h->capacity_limit) return 1;
  int32_t capacity = h->capacity + NODA_CAPACITY_STEP;
  NODA_Node** nodes = NODA_malloc(sizeof(NODA_Node*) * (size_t)capacity);
  uint8_t* used = NODA_malloc(bitmap_bytes(capacity));
  if (!nodes || !used) {
    NODA_free(nodes);
    NODA_free(used);
    return 1;
  }
  memcpy(nodes, h->nodes, sizeof(NODA_Node*) * (size_t)h->capacity);
  memcpy(used, h->used_tags, bitmap_bytes(h->capacity));
  NODA_free(h->nodes);
  NODA_free(h->used_tags);
  h->nodes = nodes;
  h->used_tags = used;
  h->capacity = capacity;
  return 0;
}

static NODA_Node* final_target(NODA_Node* node) { return NODA_resolve_link(node); }

/* A sibling of the same name and kind that is the same instance number or a
 * link to the same target. */
static int is_duplicate(NODA_Node* parent, NODA_Node* node) {
  if (child_list_empty(parent)) return 0;
  int32_t number = NODA_instance_number(node);
  NODA_LinkData* nl = link_data(node);
  /* Only an instance or a link can repeat a sibling: a plain node is
   * appended without a walk of the child list. */
  if (number < 0 && !nl) return 0;
  for (NODA_Node* c = NODA_group_data(parent)->first_child; c && c != parent; c = c->next) {
    if (c->kind != node->kind || !c->name || !node->name || strcasecmp(c->name, node->name) != 0) continue;
    if (number >= 0 && NODA_instance_number(c) == number) return 1;
    if (nl && link_data(c) && link_data(c)->target == nl->target) return 1;
  }
  return 0;
}

int32_t NODA_insert_node(NODA_Node* node, NODA_Hierarchy* h) {
  if (!node || !h || !h->initialised) return -1;
  int root = node->parent == NULL || node->parent == node;
  if (root) {
    node->parent = node;
  } else if (!NODA_group_data(node->parent)) {
    return -1;
  }
  if (node->kind == NODA_KIND_GROUP && !node->payload) return -1;

  int32_t tag;
  for (;;) {
    tag = NODA_bitmap_find_free(h->used_tags, h->capacity);
    if (tag >= 0) break;
    if (h->capacity >= h->capacity_limit) {
      printf("Hierarchy FULL!\n");
      fflush(stdout);
      return -1;
    }
    if (grow(h) != 0) return -1;
  }
  if (!root && is_duplicate(node->parent, node)) return -1;

  NODA_InstanceRecord* r = instance_record(node);
  NODA_Node* place_before = NULL; /* child-list neighbours of a numbered group */
  NODA_Node* place_after = NULL;
  if (r) {
    NODA_Node* first = root ? NULL : NODA_find_first_instance(node->parent, node->name);
    if (first) {
      NODA_Node* at = first;
      while (NODA_instance_number(at) >= 0 && NODA_instance_number(at) <= r->instance)
        at = instance_record(at)->next_instance;
      ring_insert_before(at, node);
      if (NODA_instance_number(at) >= 0)
        place_before = at;
      else
        place_after = r->prev_instance;
    } else {
      NODA_Node* sentinel = new_sentinel(r);
      if (!sentinel) return -1;
      r->next_instance = r->prev_instance = sentinel;
      NODA_InstanceRecord* s = instance_record(sentinel);
      s->next_instance = s->prev_instance = node;
    }
  }
  node->tag = tag;
  NODA_GroupData* g = NODA_group_data(node);
  if (g) g->first_child = g->last_child = node;

  if (!root) {
    if (place_before)
      link_after(node->parent, place_before->prev, node);
    else if (place_after)
      link_after(node->parent, place_after, node);
    else
      append_child(node->parent, node);
  } else {
    h->root = node;
  }
  NODA_bitmap_set(h->used_tags, h->capacity, tag);
  h->nodes[tag] = node;
  return tag;
}

NODA_Node* NODA_new_node(int32_t kind, const char* name, const char* description, NODA_Node* parent) {
  NODA_Node* node = NODA_malloc(sizeof *node);
  if (!node) return NULL;
  node->tag = -1;
  node->kind = kind;
  node->parent = parent;
  node->name = NODA_strdup(name);
  node->description = NODA_strdup(description);
  size_t payload = kind == NODA_KIND_GROUP      ? sizeof(NODA_GroupData)
                   : kind == NODA_KIND_PROPERTY ? sizeof(NODA_PropertyData)
                   : kind == NODA_KIND_LINK     ? sizeof(NODA_LinkData)
                                                : 0;
  if (payload) node->payload = NODA_malloc(payload);
  if (!node->name || !node->description || (payload && !node->payload)) {
    NODA_discard_node(node);
    return NULL;
  }
  if (kind == NODA_KIND_GROUP) {
    NODA_GroupData* g = node->payload;
    g->first_child = g->last_child = node;
  }
  return node;
}

void NODA_discard_node(NODA_Node* node) {
  if (!node) return;
  if (node->kind == NODA_KIND_GROUP && node->payload) NODA_free(((NODA_GroupData*)node->payload)->instance);
  if (node->kind != NODA_KIND_ACTION) NODA_free(node->payload);
  NODA_free(node->name);
  NODA_free(node->description);
  NODA_free(node);
}

static NODA_Node* insert_or_discard(NODA_Node* node) {
  if (!node) return NULL;
  if (NODA_insert_node(node, NODA_hierarchy_of_node(node->parent)) < 0) {
    NODA_discard_node(node);
    return NULL;
  }
  return node;
}

NODA_Node* NODA_add_group(NODA_Node* parent, const char* name, const char* description,
                          NODA_RefreshCallback refresh) {
  NODA_Node* node = insert_or_discard(NODA_new_node(NODA_KIND_GROUP, name, description, parent));
  if (node) NODA_group_data(node)->refresh = refresh;
  return node;
}

NODA_Node* NODA_add_property(NODA_Node* parent, const NODA_PropertySpec* spec) {
  if (!spec) return NULL;
  NODA_Node* node = NODA_new_node(NODA_KIND_PROPERTY, spec->name, spec->description, parent);
  if (!node) return NULL;
  NODA_PropertyData* p = node->payload;
  p->accessor = spec->accessor ? spec->accessor : NODA_default_accessor;
  p->flags = spec->flags;
  p->value_type = spec->value_type;
  p->min = spec->min;
  p->max = spec->max;
  p->secret = spec->secret;
  snprintf(p->value, sizeof p->value, "%s", spec->value ? spec->value : "");
  snprintf(p->allowed, sizeof p->allowed, "%.255s", spec->allowed ? spec->allowed : "");
  return insert_or_discard(node);
}

NODA_Node* NODA_add_action(NODA_Node* parent, const char* name, const char* description,
                           const NODA_ActionRecord* record) {
  NODA_Node* node = NODA_new_node(NODA_KIND_ACTION, name, description, parent);
  if (!node) return NULL;
  node->payload = (void*)record;
  return insert_or_discard(node);
}

uint32_t NODA_instance_slot(const NODA_Node* parent) {
  uint32_t index = 0, multiplier = 1;
  for (const NODA_Node* n = parent; n && !is_root(n); n = n->parent) {
    NODA_InstanceRecord* r = instance_record(n);
    if (!r || r->instance < 0) continue;
    index += multiplier * (uint32_t)(r->instance - r->base);
    multiplier *= r->bitmap_size;
  }
  return index;
}

NODA_Node* NODA_begin_instance(NODA_Node* parent, const NODA_InstanceType* type) {
  if (!parent || !type || !type->bitmap_table || type->capacity == 0) return NULL;
  uint32_t slot = NODA_instance_slot(parent);
  if (slot >= type->slot_count) return NULL;
  uint8_t* bitmap = type->bitmap_table + (size_t)slot * ((type->capacity + 7u) / 8u);
  int32_t bit = NODA_bitmap_find_free(bitmap, type->capacity);
  if (bit < 0) return NULL;
  NODA_Node* node = NODA_new_node(NODA_KIND_GROUP, type->name, type->description, parent);
  NODA_InstanceRecord* r = NODA_malloc(sizeof *r);
  if (!node || !r) {
    NODA_free(r);
    NODA_discard_node(node);
    return NULL;
  }
  r->bitmap = bitmap;
  r->bitmap_size = type->capacity;
  r->base = 0;
  r->instance = bit;
  NODA_group_data(node)->instance = r;
  if (!insert_or_discard(node)) return NULL;
  NODA_group_data(node)->refresh = type->refresh;
  return node;
}

NODA_Node* NODA_finish_instance(NODA_Node* group, NODA_Node* creating_object, NODA_Node* creating_action,
                                const char* params) {
  NODA_GroupData* g = NODA_group_data(group);
  if (!g || !g->instance) return NULL;
  g->creating_object = creating_object;
  g->creating_action = creating_action;
  if (params) {
    for (int i = 0; i < NODA_PARAM_COUNT; ++i)
      snprintf(g->creation_params[i], NODA_VALUE_SIZE, "%.255s", params + i * NODA_VALUE_SIZE);
  }
  if (creating_action) g->persistence_order = NODA_next_persistence_order();
  NODA_bitmap_set(g->instance->bitmap, g->instance->bitmap_size, g->instance->instance - g->instance->base);
  if (NODA_action_output_add(NODA_hierarchy_of_node(group), group->tag) != 0) {
    NODA_delete_node(group);
    return NULL;
  }
  return group;
}

/* --- links and persistence ------------------------------------------------ */

int32_t NODA_next_persistence_order(void) { return g_persistence_counter++; }

int32_t NODA_persistence_counter(void) { return g_persistence_counter; }

NODA_Node* NODA_create_link(NODA_Node* parent, const char* name, NODA_Node* target, NODA_Node* creating_object,
                            NODA_Node* creating_action, const char* params) {
  if (!parent || !target || !name) return NULL;
  NODA_Node* link = NODA_new_node(NODA_KIND_LINK, name, target->description, parent);
  if (!link) return NULL;
  NODA_LinkData* l = link->payload;
  l->target = target;
  l->creating_object = creating_object;
  l->creating_action = creating_action;
  if (params) {
    for (int i = 0; i < NODA_PARAM_COUNT; ++i)
      snprintf(l->creation_params[i], NODA_VALUE_SIZE, "%.255s", params + i * NODA_VALUE_SIZE);
  }
  if (!insert_or_discard(link)) return NULL;
  ++target->link_count;
  if (creating_action) l->persistence_order = NODA_next_persistence_order();
  return link;
}

static int32_t persistence_order(NODA_Node* node) {
  NODA_GroupData* g = NODA_group_data(node);
  if (g) return g->persistence_order;
  NODA_LinkData* l = link_data(node);
  return l ? l->persistence_order : 0;
}

void NODA_collect_persistent(NODA_Node** array, int32_t capacity, NODA_Node* node) {
  if (!array || !node || (node->kind != NODA_KIND_GROUP && node->kind != NODA_KIND_LINK)) return;
  int32_t order = persistence_order(node);
  if (order > 0 && order <= capacity) array[order - 1] = node;
  if (node->kind != NODA_KIND_GROUP) return;
  NODA_GroupData* g = NODA_group_data(node);
  for (NODA_Node* c = g->first_child; c && c != node; c = c->next) NODA_collect_persistent(array, capacity, c);
}

/* --- action output ------------------------------------------------------- */

void NODA_action_output_begin(NODA_Hierarchy* h, int32_t* output) {
  if (!h) return;
  h->action_output = output;
  h->action_output_count = 0;
  if (output) output[0] = 0;
}

void NODA_action_output_end(NODA_Hierarchy* h) {
  if (!h) return;
  h->action_output = NULL;
  h->action_output_count = 0;
}

int NODA_action_output_add(NODA_Hierarchy* h, int32_t tag) {
  if (!h || !h->action_output) return 0;
  if (h->action_output_count >= NODA_MAX_ACTION_OUTPUT) {
    printf("Too many groups added in this action\n");
    fflush(stdout);
    return 1;
  }
  h->action_output[h->action_output_count++] = tag;
  return 0;
}

/* --- lookup --------------------------------------------------------------- */

static int32_t comparison_kind(NODA_Node* node) {
  NODA_Node* t = node->kind == NODA_KIND_LINK ? final_target(node) : node;
  return t ? t->kind : 0;
}

static int is_global_action(NODA_Node* node) {
  NODA_Node* t = final_target(node);
  return t && t->kind == NODA_KIND_ACTION && t->payload && ((NODA_ActionRecord*)t->payload)->global == 1;
}

NODA_Node* NODA_find_child(NODA_Node* node, const char* name, int32_t kind) {
  node = final_target(node);
  if (!name || child_list_empty(node)) return NULL;
  char candidate[64];
  for (NODA_Node* c = NODA_group_data(node)->first_child; c && c != node; c = c->next) {
    NODA_instance_name(c, candidate, sizeof candidate);
    if (strcasecmp(candidate, name) != 0) continue;
    if (kind == NODA_KIND_ANY || comparison_kind(c) == kind) return c;
  }
  if (kind == NODA_KIND_ACTION) {
    NODA_Node* root = root_of(node);
    if (root && root != node && !child_list_empty(root)) {
      for (NODA_Node* c = NODA_group_data(root)->first_child; c && c != root; c = c->next)
        if (is_global_action(c) && c->name && strcasecmp(c->name, name) == 0) return c;
    }
  }
  return NULL;
}

static int matches_selection(NODA_Node* child, int32_t type) {
  NODA_Node* t = final_target(child);
  if (!t) return 0;
  switch (type) {
    case NODA_KIND_GROUP:
    case NODA_KIND_PROPERTY:
    case NODA_KIND_ACTION:
      return t->kind == type;
    case NODA_SELECT_READ_ONLY:
    case NODA_SELECT_WRITABLE:
    case NODA_SELECT_PLAIN: {
      NODA_PropertyData* p = t->kind == NODA_KIND_PROPERTY ? t->payload : NULL;
      if (!p) return 0;
      if (type == NODA_SELECT_READ_ONLY) return (p->flags & 0x1) != 0;
      if (type == NODA_SELECT_WRITABLE) return (p->flags & 0x1) == 0;
      return (p->flags & 0x9) == 0;
    }
    default:
      return 0;
  }
}

/* One pass that counts and, when 'tags' is given, stores. */
static int32_t walk_child_tags(NODA_Node* group, int32_t type, int32_t* tags) {
  int32_t n = 0;
  for (NODA_Node* c = NODA_group_data(group)->first_child; c && c != group; c = c->next)
    if (matches_selection(c, type)) {
      if (tags) tags[n] = c->tag;
      ++n;
    }
  NODA_Node* root = root_of(group);
  if (type == NODA_KIND_ACTION && root && root != group) {
    for (NODA_Node* c = NODA_group_data(root)->first_child; c && c != root; c = c->next)
      if (is_global_action(c)) {
        if (tags) tags[n] = c->tag;
        ++n;
      }
  }
  return n;
}

int NODA_collect_child_tags(NODA_Node* node, int32_t type, int32_t* tags, int32_t capacity, int32_t* count) {
  if (!node || !tags || !count || type < 0 || type > 7) return 1;
  if (node->kind != NODA_KIND_GROUP && node->kind != NODA_KIND_LINK) return 1;
  NODA_Node* group = final_target(node);
  if (!NODA_group_data(group)) return 1;
  int32_t n = walk_child_tags(group, type, NULL);
  if (n > capacity) return 1;
  walk_child_tags(group, type, tags);
  *count = n;
  return 0;
}

int NODA_collect_valid_instances(NODA_Node* node, const char* type_name, int32_t* numbers, int32_t capacity,
                                 int32_t* count) {
  if (!node || !type_name || !numbers || !count) return 1;
  NODA_Node* group = final_target(node);
  if (!NODA_group_data(group)) return 1;
  *count = 0;
  NODA_Node* first = NODA_find_first_instance(group, type_name);
  int32_t n = 0;
  for (NODA_Node* i = first; i; i = NODA_next_instance(i)) ++n;
  if (n > capacity) return 1;
  n = 0;
  for (NODA_Node* i = first; i; i = NODA_next_instance(i)) numbers[n++] = NODA_instance_number(i);
  *count = n;
  return 0;
}

/* --- properties ----------------------------------------------------------- */

int NODA_default_accessor(NODA_Node* property, char* value, int mode) {
  NODA_PropertyData* p = NODA_property_data(property);
  if (!p || !value) return 1;
  if (mode == NODA_ACCESS_GET)
    snprintf(value, NODA_VALUE_SIZE, "%.255s", p->value);
  else
    snprintf(p->value, sizeof p->value, "%.255s", value);
  return 0;
}

const char* NODA_stored_value(NODA_Node* property) {
  NODA_PropertyData* p = NODA_property_data(property);
  return p ? p->value : NULL;
}

static NODA_Node* child_property(NODA_Node* node, const char* name) {
  NODA_Node* c = NODA_find_child(node, name, NODA_KIND_PROPERTY);
  return c ? final_target(c) : NULL;
}

int NODA_get_child_property(NODA_Node* node, const char* name, char* value) {
  NODA_Node* c = child_property(node, name);
  NODA_PropertyData* p = NODA_property_data(c);
  if (!p || !value) return 1;
  if (!p->accessor) {
    snprintf(value, NODA_VALUE_SIZE, "%.255s", p->value);
    return 0;
  }
  return p->accessor(c, value, NODA_ACCESS_GET);
}

int NODA_set_child_property(NODA_Node* node, const char* name, const char* value) {
  NODA_Node* c = child_property(node, name);
  NODA_PropertyData* p = NODA_property_data(c);
  if (!p || !value) return 1;
  if (!p->accessor) return NODA_STATUS_NOT_IMPLEMENTED;
  /* The accessor may use the buffer; it gets a private 256-byte copy. */
  char buffer[NODA_VALUE_SIZE];
  snprintf(buffer, sizeof buffer, "%.255s", value);
  return p->accessor(c, buffer, NODA_ACCESS_SET);
}

static int vset_value(NODA_PropertyData* p, const char* format, va_list args) {
  if (!p || !format) return 1;
  vsnprintf(p->value, sizeof p->value, format, args);
  return 0;
}

int NODA_set_child_value(NODA_Node* node, const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int status = vset_value(NODA_property_data(child_property(node, name)), format, args);
  va_end(args);
  return status;
}

int NODA_set_own_value(NODA_Node* node, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int status = vset_value(NODA_property_data(node), format, args);
  va_end(args);
  return status;
}

/* --- deletion ------------------------------------------------------------- */

int NODA_delete_node(NODA_Node* node) {
  if (!node) return NODA_STATUS_FAILED;
  if (node->link_count > 0) return NODA_STATUS_RESOURCE_BUSY;
  NODA_free_node(node);
  return 0;
}

void NODA_free_node(NODA_Node* node) {
  NODA_Hierarchy* h = NODA_hierarchy_of_node(node);
  if (!h) return;
  NODA_LinkData* l = link_data(node);
  if (l && l->target && l->target->link_count > 0) --l->target->link_count;

  NODA_GroupData* g = NODA_group_data(node);
  if (g) {
    NODA_Node* c = g->first_child;
    while (c && c != node) {
      NODA_Node* next = c->next;
      NODA_free_node(c);
      c = next;
    }
    NODA_InstanceRecord* r = g->instance;
    if (r && r->instance >= 0) {
      ring_remove(node);
      NODA_bitmap_clear(r->bitmap, r->bitmap_size, r->instance - r->base);
    }
  }
  /* Freed without the link check (teardown): links that still refer to the
   * node must not reach it afterwards. */
  if (node->link_count > 0) {
    for (int32_t t = 0; t < h->capacity; ++t) {
      NODA_LinkData* other = link_data(h->nodes[t]);
      if (other && other->target == node) other->target = NULL;
    }
  }
  NODA_bitmap_clear(h->used_tags, h->capacity, node->tag);
  unlink_child(node);
  h->nodes[node->tag] = NULL;
  if (node == h->root) h->root = NULL;
  if (node->node_flags & NODA_NODE_STATIC) {
    if (g) g->first_child = g->last_child = node;
    return;
  }
  NODA_discard_node(node);
}
