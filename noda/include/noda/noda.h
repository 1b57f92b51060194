/* The converged-adapter interface library: the node tree of every converged
 * adapter of the host, reached through the NODA_ functions below.
 *
 * A node is named by a 32-bit tag (ROOT is tag 0). Values travel as texts
 * of at most 256 bytes; actions take six 256-byte parameters. Every
 * function returns a status (NODA_STATUS_*) and keeps a last status (code
 * and message) that NODA_get_last_status reads back. The library keeps no
 * lock of its own: the caller serialises all calls of one process.
 *
 * Every output goes into a buffer the caller owns; the sizes below are the
 * sizes those buffers must have. */
#ifndef NODA_NODA_H
#define NODA_NODA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_EXPORT __attribute__((visibility("default")))

/* Status codes of the interface. Codes 16 to 341 are the catalogue codes
 * of the last status, each with a fixed message. */
enum {
  NODA_STATUS_SUCCESS = 0,
  NODA_STATUS_FAILED = 1,
  NODA_STATUS_VERSION_MISMATCH = 2,
  NODA_STATUS_NOT_IMPLEMENTED = 3,
  NODA_STATUS_RESOURCE_BUSY = 4,
  NODA_STATUS_UNKNOWN_ERROR = 5,
  NODA_STATUS_INVALID_VALUE = 6,
  NODA_STATUS_VALUE_OUT_OF_RANGE = 7,
  NODA_STATUS_INVALID_NUM_CHARS = 8,
  NODA_STATUS_PARAMETER_MISSING = 9,
  NODA_STATUS_READ_ONLY = 10,
  NODA_STATUS_ARRAY_LENGTH_SMALL = 11,
  NODA_STATUS_HIERARCHY_NOT_INITIALISED = 12,
  NODA_STATUS_BUSY = 14
};

/* Node kinds; the type argument of NODA_get_child_tags also takes
 * NODA_SELECT_READ_ONLY, NODA_SELECT_WRITABLE and NODA_SELECT_PLAIN. */
enum {
  NODA_KIND_ANY = 0,
  NODA_KIND_GROUP = 1,
  NODA_KIND_PROPERTY = 2,
  NODA_KIND_ACTION = 3,
  NODA_KIND_LINK = 4,
  NODA_SELECT_READ_ONLY = 5,
  NODA_SELECT_WRITABLE = 6,
  NODA_SELECT_PLAIN = 7
};

/* Value types of properties and action parameters. */
enum {
  NODA_TYPE_STRING = 0,
  NODA_TYPE_INTEGER = 1,
  NODA_TYPE_IP_ADDRESS = 2,
  NODA_TYPE_NETMASK = 3,
  NODA_TYPE_LIST = 4
};

/* Sizes of the caller's buffers. */
#define NODA_VALUE_SIZE 256          /* a value or one action parameter */
#define NODA_PARAM_COUNT 6           /* parameters of every action */
#define NODA_PARAMS_SIZE (NODA_VALUE_SIZE * NODA_PARAM_COUNT)
#define NODA_NAME_SIZE 35            /* NODA_get_node_name output */
#define NODA_DESCRIPTION_SIZE 1696
#define NODA_ALLOWED_SIZE 259
#define NODA_MESSAGE_SIZE 600        /* NODA_get_last_status message */
#define NODA_PARAM_ABSENT 0xFF       /* first byte of an absent parameter */

/* NODA_ParamDescriptor.required: 1 the parameter must be given, 0 it is
 * optional. */
#define NODA_PARAM_REQUIRED 0x01
/* Bit 0 of NODA_NodeDescription.reserved[0]: the property holds a secret. */
#define NODA_NODE_SECRET 0x01

/* Array capacities. NODA_get_child_tags writes at most NODA_MAX_CHILD_TAGS
 * tags and NODA_get_valid_instances at most NODA_MAX_INSTANCES numbers;
 * when more would match they write nothing and return 1. An action output
 * array receives at most NODA_MAX_ACTION_OUTPUT tags. */
#define NODA_MAX_CHILD_TAGS 4301
#define NODA_MAX_INSTANCES 1024
#define NODA_MAX_ACTION_OUTPUT 4097

/* Help text and value description of a node (1,708 bytes). */
typedef struct NODA_NodeDescription {
  char description[NODA_DESCRIPTION_SIZE];
  uint8_t kind;
  uint8_t value_type;
  uint8_t reserved[2]; /* reserved[0]: NODA_NODE_SECRET of a property */
  int32_t min;
  int32_t max;
} NODA_NodeDescription;

/* One action parameter (2,000 bytes). */
typedef struct NODA_ParamDescriptor {
  uint8_t required; /* NODA_PARAM_REQUIRED or 0 */
  char name[NODA_NAME_SIZE];
  char description[NODA_DESCRIPTION_SIZE];
  uint8_t value_type;
  char allowed[NODA_ALLOWED_SIZE];
  int32_t min;
  int32_t max;
} NODA_ParamDescriptor;

/* The parameters of an action (12,004 bytes). */
typedef struct NODA_ParamInfo {
  int32_t count;
  NODA_ParamDescriptor params[NODA_PARAM_COUNT];
} NODA_ParamInfo;

/* How a persistent node was created (1,544 bytes). */
typedef struct NODA_PersistenceInfo {
  int32_t action_tag;
  int32_t object_tag;
  char params[NODA_PARAM_COUNT][NODA_VALUE_SIZE];
} NODA_PersistenceInfo;

#ifdef __cplusplus
static_assert(sizeof(NODA_NodeDescription) == 1708, "NODA_NodeDescription layout");
static_assert(sizeof(NODA_ParamDescriptor) == 2000, "NODA_ParamDescriptor layout");
static_assert(sizeof(NODA_ParamInfo) == 12004, "NODA_ParamInfo layout");
static_assert(sizeof(NODA_PersistenceInfo) == 1544, "NODA_PersistenceInfo layout");
#else
_Static_assert(sizeof(NODA_NodeDescription) == 1708, "NODA_NodeDescription layout");
_Static_assert(sizeof(NODA_ParamDescriptor) == 2000, "NODA_ParamDescriptor layout");
_Static_assert(sizeof(NODA_ParamInfo) == 12004, "NODA_ParamInfo layout");
_Static_assert(sizeof(NODA_PersistenceInfo) == 1544, "NODA_PersistenceInfo layout");
#endif

/* Starts the library for one more client; the first builds the tree.
 * 0, 14 (busy) or 1 (the tree was not built). */
NODA_EXPORT uint32_t NODA_init(void);
/* Ends one client; the last frees the tree and closes the log. Always 0. */
NODA_EXPORT uint32_t NODA_exit(void);

/* Unless noted, the functions below first reset the last status; a link
 * tag, where a node of some kind is expected, stands for its target. */

/* Tag of the child of a group named 'name' (an instance as "Vandrel0",
 * letter case ignored) of 'kind' (0 any, 1 to 4; 5 to 7 match nothing). */
NODA_EXPORT uint32_t NODA_get_node_tag(int32_t parent_tag, const char* name, int32_t* tag, int32_t kind);
/* Name of a node of 'kind' into 'name' (NODA_NAME_SIZE bytes). */
NODA_EXPORT uint32_t NODA_get_node_name(int32_t tag, char* name, int32_t kind);
/* Parent's tag (0 for ROOT). */
NODA_EXPORT uint32_t NODA_get_parent_tag(int32_t tag, int32_t* parent_tag);
/* Tags of a group's children of a type (1 groups, 2 properties, 3 actions
 * with the global actions, 5 read-only, 6 writable, 7 plain properties).
 * 'tags' holds NODA_MAX_CHILD_TAGS entries; more children than that: 1. */
NODA_EXPORT uint32_t NODA_get_child_tags(int32_t tag, int32_t* tags, int32_t* count, int32_t type);
/* A property's value into 'value' (NODA_VALUE_SIZE bytes; 'length' at most
 * 256), through its accessor, under the adapter's lock (14 when busy). */
NODA_EXPORT uint32_t NODA_get_property_val(int32_t parent_tag, int32_t property_tag, char* value, int32_t length);
/* Checks and applies a value: 1 with last status 10 for a read-only
 * property, 1 with last status 6, 7 or 8 for a value that fails its check,
 * 3 without accessor, else the accessor's result. 'value' is only read. */
NODA_EXPORT uint32_t NODA_set_property_val(int32_t parent_tag, int32_t property_tag, const char* value,
                                           int32_t length);
/* Runs an action on a group with NODA_PARAMS_SIZE bytes of parameters (a
 * parameter whose first byte is NODA_PARAM_ABSENT is absent). 'output',
 * when not null, holds NODA_MAX_ACTION_OUTPUT tags: the groups the action
 * created, the first entry 0 when there is none. */
NODA_EXPORT uint32_t NODA_do_action(int32_t object_tag, int32_t action_tag, char* params, int32_t* output);
/* Re-reads a group from its adapter. 0 (14 when busy). */
NODA_EXPORT uint32_t NODA_refresh_group(int32_t group_tag);
NODA_EXPORT uint32_t NODA_get_node_description(int32_t tag, NODA_NodeDescription* description);
NODA_EXPORT uint32_t NODA_get_param_info(int32_t action_tag, NODA_ParamInfo* info);
/* Instance numbers of a group type below a group, ascending. 'numbers'
 * holds NODA_MAX_INSTANCES entries; more instances than that: 1. */
NODA_EXPORT uint32_t NODA_get_valid_instances(int32_t parent_tag, const char* type_name, int32_t* numbers,
                                              int32_t* count);
/* Tags of the nodes that actions created, in creation order; 'count' gives
 * the room and receives the number stored (11, count unchanged, when they
 * do not fit). */
NODA_EXPORT uint32_t NODA_get_persistent_nodes(int32_t* tags, int32_t* count);
NODA_EXPORT uint32_t NODA_get_persistence_info(int32_t tag, NODA_PersistenceInfo* info);
/* The last status: code and a message of NODA_MESSAGE_SIZE bytes. Always
 * 0; does not reset the last status. */
NODA_EXPORT uint32_t NODA_get_last_status(uint32_t* code, char* message);

#ifdef __cplusplus
}
#endif

#endif /* NODA_NODA_H */
