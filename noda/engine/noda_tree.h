/* The node tree: node records, the hierarchy with its tag array, insertion
 * with instance ordering, lookup by name, deletion, links and the
 * persistence bookkeeping of nodes that actions create.
 *
 * Every accessor, refresh callback and action handler of the library
 * follows the three callback conventions below. The engine keeps no lock:
 * the caller of the exported functions serialises all calls. */
#ifndef NODA_ENGINE_NODA_TREE_H
#define NODA_ENGINE_NODA_TREE_H

#include <stdint.h>

#include "noda/noda.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NODA_Node NODA_Node;

/* Property accessor. Mode 0 (get): write the value (at most 255 characters
 * and a NUL) into 'value'. Mode 1 (set): 'value' holds the new, already
 * validated text; apply it. 0 on success; on failure record the reason with
 * NODA_set_last_status and return non-zero. */
typedef int (*NODA_PropertyAccessor)(NODA_Node* property, char* value, int mode);
#define NODA_ACCESS_GET 0
#define NODA_ACCESS_SET 1

/* Group refresh: re-reads the group from the adapter, typically rebuilding
 * its child instances. */
typedef int (*NODA_RefreshCallback)(NODA_Node* group);
typedef NODA_RefreshCallback NODA_GroupRefreshCallback;

/* Action handler: the group the action runs on, the action node and six
 * consecutive 256-character parameter texts (absent optional ones empty).
 * Its result is what NODA_do_action returns. */
typedef int (*NODA_ActionHandler)(NODA_Node* object, NODA_Node* action, char* params);

/* Property flags: bit 0 read-only. */
#define NODA_FLAG_READ_ONLY 1
#define NODA_FLAG_READ_WRITE 2

/* Node flags of the engine: a static node (ROOT and its properties) is
 * unlinked on deletion but never freed. */
#define NODA_NODE_STATIC 0x1

struct NODA_Node {
  int32_t tag;
  int32_t kind;
  char* name;        /* type name for a numbered group ("Vandrel") */
  char* description;
  NODA_Node* parent; /* ROOT is its own parent */
  NODA_Node* next;   /* siblings; the ends point at the parent */
  NODA_Node* prev;
  int32_t link_count;
  void* payload;
  uint32_t node_flags;
};

typedef struct NODA_InstanceRecord {
  uint8_t* bitmap;          /* instance bitmap of the type under this parent chain */
  NODA_Node* next_instance; /* ring in ascending instance order, closed by a sentinel */
  NODA_Node* prev_instance;
  uint16_t bitmap_size;     /* bits: the most instances */
  uint16_t base;            /* instance number of bit 0 */
  int32_t instance;         /* -1 marks the sentinel */
} NODA_InstanceRecord;

typedef struct NODA_GroupData {
  NODA_Node* first_child; /* an empty list has first = last = the group */
  NODA_Node* last_child;
  NODA_RefreshCallback refresh;
  NODA_InstanceRecord* instance; /* absent for groups without numbered instances */
  NODA_Node* creating_object;
  NODA_Node* creating_action;
  char creation_params[NODA_PARAM_COUNT][NODA_VALUE_SIZE];
  int32_t persistence_order; /* 0: not persistent */
  void* adapter_context;     /* first u32: 1-based device index, 0 none */
} NODA_GroupData;

typedef struct NODA_PropertyData {
  char value[NODA_VALUE_SIZE];
  NODA_PropertyAccessor accessor;
  int32_t flags;
  uint8_t value_type;
  char allowed[NODA_ALLOWED_SIZE];
  int32_t min;
  int32_t max;
  uint8_t secret; /* 1: the value is a secret (reported, never logged) */
} NODA_PropertyData;

/* A row of the static action table; never copied or freed. */
typedef struct NODA_ActionRecord {
  NODA_ActionHandler handler;
  uint8_t global; /* 1: an action under ROOT seen under every group */
  NODA_ParamInfo info;
} NODA_ActionRecord;

typedef struct NODA_LinkData {
  NODA_Node* target;
  NODA_Node* creating_object;
  NODA_Node* creating_action;
  char creation_params[NODA_PARAM_COUNT][NODA_VALUE_SIZE];
  int32_t persistence_order;
} NODA_LinkData;

#define NODA_HIERARCHY_SLOTS 5
#define NODA_INITIAL_CAPACITY 1024
#define NODA_CAPACITY_STEP 1024
#define NODA_CAPACITY_LIMIT 226759896
#define NODA_INSTANCE_NAME_MAX 34

typedef struct NODA_Hierarchy {
  NODA_Node* root;
  char name[64];
  int32_t capacity;       /* entries of 'nodes' */
  NODA_Node** nodes;      /* indexed by tag; empty slots are null */
  uint8_t* used_tags;     /* capacity bits rounded up to bytes, plus one byte */
  int32_t initialised;
  int32_t capacity_limit; /* the node array grows only while below it */
  int32_t description_limit;
  int32_t name_limit;
  int32_t params_limit;
  int32_t* action_output; /* the running action's output array, or null */
  int32_t action_output_count;
} NODA_Hierarchy;

/* --- hierarchies ------------------------------------------------------- */

/* Capacity 1024, empty arrays, persistence counter 1, registered in the
 * next free slot. 0, or 1 when memory or the slots run out. */
int NODA_hierarchy_setup(NODA_Hierarchy* h);
/* Frees every registered hierarchy from its root down. The teardown hook
 * (the release of device contexts) runs first. */
void NODA_free_hierarchies(void);
void NODA_set_teardown_hook(void (*hook)(void));

/* The name of the hierarchy the interface uses (empty after NODA_init). */
void NODA_set_current_hierarchy_name(const char* name);
NODA_Hierarchy* NODA_current_hierarchy(void);
NODA_Hierarchy* NODA_find_hierarchy(const char* name);
NODA_Hierarchy* NODA_hierarchy_of_node(const NODA_Node* node);

/* The node of the current hierarchy at 'tag', or null. */
NODA_Node* NODA_node_by_tag(int32_t tag);

/* --- building ---------------------------------------------------------- */

/* Gives a filled node (kind, name, description, parent, payload; instance
 * record for numbered groups) a tag and links it into the tree. The tag,
 * or -1 (duplicate instance or link, full hierarchy, no memory). A node
 * whose parent is null or itself becomes the hierarchy's root. */
int32_t NODA_insert_node(NODA_Node* node, NODA_Hierarchy* h);

/* Allocating constructors for builders: zero-filled node and payload, name
 * and description copied, not inserted. Null when memory runs out. */
NODA_Node* NODA_new_node(int32_t kind, const char* name, const char* description, NODA_Node* parent);
/* Frees a node made by NODA_new_node that was never inserted. */
void NODA_discard_node(NODA_Node* node);

/* Allocate, fill and insert in one step (the parent's hierarchy). Null on
 * failure, with nothing left allocated. */
NODA_Node* NODA_add_group(NODA_Node* parent, const char* name, const char* description,
                          NODA_RefreshCallback refresh);
typedef struct NODA_PropertySpec {
  const char* name;
  const char* description;
  int32_t flags;
  uint8_t value_type;
  int32_t min;
  int32_t max;
  const char* allowed;  /* may be null */
  const char* value;    /* default text, may be null */
  NODA_PropertyAccessor accessor; /* null: NODA_default_accessor */
  uint8_t secret;
} NODA_PropertySpec;
NODA_Node* NODA_add_property(NODA_Node* parent, const NODA_PropertySpec* spec);
NODA_Node* NODA_add_action(NODA_Node* parent, const char* name, const char* description,
                           const NODA_ActionRecord* record);

/* A numbered group instance, in two steps around the builder's own nodes:
 * NODA_begin_instance finds the lowest free number of the type's bitmap
 * slot for this parent chain, creates and inserts the group (null when
 * every number is used or on failure); NODA_finish_instance records the
 * creating object, action and parameters (persistent when an action is
 * given), sets the instance bit and appends the tag to the running
 * action's output. On failure it deletes the group and returns null. */
typedef struct NODA_InstanceType {
  const char* name;
  const char* description;
  uint16_t capacity;
  uint8_t* bitmap_table; /* ceil(capacity / 8) bytes per parent-chain slot */
  uint32_t slot_count;   /* slots in the table */
  NODA_RefreshCallback refresh;
} NODA_InstanceType;
NODA_Node* NODA_begin_instance(NODA_Node* parent, const NODA_InstanceType* type);
NODA_Node* NODA_finish_instance(NODA_Node* group, NODA_Node* creating_object, NODA_Node* creating_action,
                                const char* params);
/* Slot index of a parent chain: mixed radix over the numbered groups from
 * 'parent' up to (not including) ROOT, the nearest varying fastest. */
uint32_t NODA_instance_slot(const NODA_Node* parent);

/* --- links and persistence --------------------------------------------- */

/* A link named 'name' under 'parent' to 'target' (description copied from
 * the target). With a creating action the link is persistent. 'params'
 * (six 256-byte texts) may be null. The link, or null. */
NODA_Node* NODA_create_link(NODA_Node* parent, const char* name, NODA_Node* target, NODA_Node* creating_object,
                            NODA_Node* creating_action, const char* params);
/* Hands out the next persistence order (never reused). */
int32_t NODA_next_persistence_order(void);
int32_t NODA_persistence_counter(void);
/* Stores each persistent group or link at or below 'node' at index
 * (order - 1) of 'array' (orders above 'capacity' are skipped). */
void NODA_collect_persistent(NODA_Node** array, int32_t capacity, NODA_Node* node);

/* --- action output ------------------------------------------------------ */

/* The hierarchy holds 'output' for one action: first entry 0, count 0. */
void NODA_action_output_begin(NODA_Hierarchy* h, int32_t* output);
void NODA_action_output_end(NODA_Hierarchy* h);
/* Appends a created group's tag. 0; 1 when 4,097 tags were already
 * recorded in this action. Nothing is recorded outside an action. */
int NODA_action_output_add(NODA_Hierarchy* h, int32_t tag);

/* --- lookup ------------------------------------------------------------ */

/* Follows links to the final target (null for a dangling or cyclic link). */
NODA_Node* NODA_resolve_link(NODA_Node* node);
/* Child by instance name (case-insensitive) and kind (0 any; a link child
 * counts with its target's kind and is returned itself). For kind 3 the
 * global actions under ROOT are searched last. */
NODA_Node* NODA_find_child(NODA_Node* node, const char* name, int32_t kind);
/* The lowest-numbered instance of a group type (exact name) under 'node'. */
NODA_Node* NODA_find_first_instance(NODA_Node* node, const char* type_name);
/* The next instance of the same type under the same parent, or null. */
NODA_Node* NODA_next_instance(NODA_Node* instance);
/* The node when it is a numbered group instance, else its nearest such
 * ancestor below ROOT, or null. */
NODA_Node* NODA_nearest_instance_group(NODA_Node* node);
/* Instance number of a numbered group, -1 for any other node. */
int32_t NODA_instance_number(const NODA_Node* node);
/* "name" or "name<number>" into 'out' (at most 34 characters). */
void NODA_instance_name(const NODA_Node* node, char* out, int capacity);

/* Children of a group or link that match a selection type (1 groups,
 * 2 properties, 3 actions with ROOT's global actions after them for any
 * group but ROOT, 5 read-only, 6 writable, 7 plain properties; 0 and 4
 * match nothing). 0 with the count; 1 on bad arguments or when more than
 * 'capacity' match (then nothing is written). */
int NODA_collect_child_tags(NODA_Node* node, int32_t type, int32_t* tags, int32_t capacity, int32_t* count);
/* Instance numbers of a type under a group or link, ascending. 0 with the
 * count (0 when there is none); 1 on bad arguments or when more than
 * 'capacity' exist (then nothing is written). */
int NODA_collect_valid_instances(NODA_Node* node, const char* type_name, int32_t* numbers, int32_t capacity,
                                 int32_t* count);

/* --- properties --------------------------------------------------------- */

/* The accessor of the named child property in mode 0 or 1 (no validation,
 * no lock); 1 when there is no such property. 'value' holds 256 bytes. */
int NODA_get_child_property(NODA_Node* node, const char* name, char* value);
int NODA_set_child_property(NODA_Node* node, const char* name, const char* value);
/* printf into the stored value of a child property or of the node itself,
 * bypassing the accessor (at most 255 characters); 0, or 1 when missing. */
int NODA_set_child_value(NODA_Node* node, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int NODA_set_own_value(NODA_Node* node, const char* format, ...) __attribute__((format(printf, 2, 3)));
#define NODA_set_node_value NODA_set_own_value
/* The stored value of a property node (links followed), or null. */
const char* NODA_stored_value(NODA_Node* property);
NODA_PropertyData* NODA_property_data(NODA_Node* node);
NODA_GroupData* NODA_group_data(NODA_Node* node);

/* Mode 0 copies the stored value out, mode 1 stores the text; returns 0. */
int NODA_default_accessor(NODA_Node* property, char* value, int mode);
#define NODA_stored_value_accessor NODA_default_accessor

/* --- deletion ----------------------------------------------------------- */

/* 4 (resource busy) while links refer to the node, else frees it with its
 * subtree and returns 0. */
int NODA_delete_node(NODA_Node* node);
/* Frees a node and its subtree without the link check. Adapter contexts
 * are not freed here (their owners free them). */
void NODA_free_node(NODA_Node* node);

/* --- bitmaps: bit i is bit (i mod 8) of byte (i / 8) --------------------- */

int32_t NODA_bitmap_find_free(const uint8_t* bitmap, int32_t bits);
int32_t NODA_bitmap_find_set(const uint8_t* bitmap, int32_t bits);
int NODA_bitmap_set(uint8_t* bitmap, int32_t bits, int32_t index);
int NODA_bitmap_clear(uint8_t* bitmap, int32_t bits, int32_t index);
int NODA_bitmap_test(const uint8_t* bitmap, int32_t bits, int32_t index);

#ifdef __cplusplus
}
#endif

#endif
