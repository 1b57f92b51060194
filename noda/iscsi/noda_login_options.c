/* Login options of the three levels and their files (see noda_login_options.h). */
#include "iscsi/noda_login_options.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_datafile.h"
#include "iscsi/noda_relogin.h"

#define MAX_FIELDS 32
#define VALUE_COUNT 9
#define TARGET_TYPE_FIELD 17
#define TARGET_PERSISTENT_FIELD 18
#define TARGET_TYPE_SIZE 35

enum { LEVEL_INITIATOR = 0, LEVEL_TARGET = 1, LEVEL_STP = 2 };

/* One level: its file, how many key fields a line has, where its nine
 * values start, whether the last matching line wins a read, and what a
 * read of a missing file answers. */
typedef struct Level {
  const NODA_DataFile* file;
  int keys;
  int first_value;
  int last_wins;
  int missing_read;
  const char* options_group;
} Level;

static const Level k_levels[] = {
    {&NODA_initiator_file, 3, 3, 1, 1, "InitiatorLoginOptions"},
    {&NODA_target_file, 4, 8, 0, 0, "TargetLoginOptions"},
    {&NODA_sendtarget_file, 5, 6, 0, 1, "SendTargetPortalLoginOptions"},
};

static const char* const k_values[VALUE_COUNT] = {"InitialR2T",        "ImmediateData",   "HeaderDigest",
                                                  "DataDigest",        "AuthenticationMethod", "InitiatorCHAPName",
                                                  "InitiatorSecret",   "TargetCHAPName",  "TargetSecret"};

/* The work of one read or rewrite; it holds secrets and is wiped after. */
typedef struct LineWork {
  const Level* level;
  char keys[5][NODA_FIELD_SIZE];
  int value_count;                /* the values a rewrite replaces */
  int value_fields[VALUE_COUNT];  /* their fields, -1 none */
  const char* values[VALUE_COUNT];
  NODA_Node* options;
  NODA_Node* authentication;
  int found;
  char fields[MAX_FIELDS][NODA_FIELD_SIZE];
} LineWork;

static int read_prop(NODA_Node* group, const char* name, char* out) {
  out[0] = '\0';
  return group ? NODA_get_child_property(group, name, out) : 1;
}

/* The owner's keys: the instance names above it, then its own key values. */
static int build_keys(LineWork* w, int level, NODA_Node* owner) {
  NODA_Node* logical_hba = NODA_find_enclosing_group(owner, "LogicalHBA");
  NODA_Node* function = NODA_find_enclosing_group(owner, "iSCSIPhysicalHBA");
  NODA_Node* adapter = NODA_find_enclosing_group(owner, "Vandrel");
  if (!logical_hba || !function || !adapter) return 1;
  w->level = &k_levels[level];
  snprintf(w->keys[0], NODA_FIELD_SIZE, "Vandrel%d", NODA_instance_number(adapter));
  snprintf(w->keys[1], NODA_FIELD_SIZE, "iSCSIPhysicalHBA%d", NODA_instance_number(function));
  snprintf(w->keys[2], NODA_FIELD_SIZE, "LogicalHBA%d", NODA_instance_number(logical_hba));
  if (level == LEVEL_TARGET) return read_prop(owner, "TargetISCSIName", w->keys[3]) != 0;
  if (level == LEVEL_STP)
    return read_prop(owner, "IPAddress", w->keys[3]) != 0 || read_prop(owner, "PortNumber", w->keys[4]) != 0;
  return 0;
}

/* Splits a line into w->fields; the number of fields when its key fields
 * equal the keys, else 0. */
static int matching_line(LineWork* w, const char* line, char fields[][NODA_FIELD_SIZE]) {
  const int n = NODA_split_data_line(w->level->file, line, fields, MAX_FIELDS);
  if (n < w->level->keys) return 0;
  for (int i = 0; i < w->level->keys; ++i)
    if (strcasecmp(fields[i], w->keys[i]) != 0) return 0;
  return n;
}

static LineWork* new_work(void) {
  LineWork* w = (LineWork*)NODA_malloc(sizeof *w);
  if (w) memset(w, 0, sizeof *w);
  return w;
}

static void free_work(LineWork* w) {
  if (!w) return;
  memset(w, 0, sizeof *w);
  NODA_free(w);
}

/* --- reads ----------------------------------------------------------------------------- */

static int load_line(const char* line, void* context) {
  LineWork* w = (LineWork*)context;
  if (!matching_line(w, line, w->fields)) return 0;
  const char(*values)[NODA_FIELD_SIZE] = &w->fields[w->level->first_value];
  for (int i = 0; i < VALUE_COUNT; ++i)
    NODA_set_child_value(i < 4 ? w->options : w->authentication, k_values[i], "%s", values[i]);
  w->found = 1;
  return !w->level->last_wins;
}

static int get_values(int level, NODA_Node* owner, NODA_Node* options, NODA_Node* authentication) {
  if (!owner || !options || !authentication) return 1;
  LineWork* w = new_work();
  if (!w) return 1;
  int status = build_keys(w, level, owner);
  if (status == 0) {
    w->options = options;
    w->authentication = authentication;
    if (NODA_read_data_lines(w->level->file->name, load_line, w) == 1 && !w->found) status = w->level->missing_read;
  }
  free_work(w);
  return status;
}

int NODA_get_initiator_loginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name) {
  (void)name; /* every value of the line is loaded */
  return get_values(LEVEL_INITIATOR, owner, options, authentication);
}

int NODA_get_target_loginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name) {
  (void)name;
  return get_values(LEVEL_TARGET, owner, options, authentication);
}

int NODA_get_stploginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name) {
  (void)name;
  return get_values(LEVEL_STP, owner, options, authentication);
}

/* --- rewrites -------------------------------------------------------------------------- */

static int replace_value(const char* line, char fields[][NODA_FIELD_SIZE], int* count, void* context) {
  LineWork* w = (LineWork*)context;
  int n = matching_line(w, line, fields);
  if (!n) return NODA_LINE_KEEP;
  if (n < w->level->file->fields) n = w->level->file->fields; /* missing fields are empty */
  if (n > MAX_FIELDS) n = MAX_FIELDS;
  for (int i = 0; i < w->value_count; ++i)
    if (w->value_fields[i] >= 0) snprintf(fields[w->value_fields[i]], NODA_FIELD_SIZE, "%s", w->values[i]);
  if (w->level == &k_levels[LEVEL_TARGET]) snprintf(fields[TARGET_PERSISTENT_FIELD], NODA_FIELD_SIZE, "True");
  *count = n;
  w->found = 1;
  return NODA_LINE_REPLACE;
}

static int value_index(const char* name) {
  for (int i = 0; name && i < VALUE_COUNT; ++i)
    if (strcasecmp(name, k_values[i]) == 0) return i;
  return -1;
}

/* A rewrite of a savetgt.txt line needs the target's first portal. */
static int target_has_portal(NODA_Node* target) {
  NODA_Node* portal = NODA_find_first_instance(target, "TargetPortal");
  char text[NODA_VALUE_SIZE];
  return portal && read_prop(portal, "TargetIPAddress", text) == 0 && read_prop(portal, "TargetPortNumber", text) == 0;
}

/* Replaces 'count' named values of the owner's lines in one rewrite: all
 * of them reach the file, or none. */
static int set_values(int level, NODA_Node* owner, const char* const* names, const char* const* values, int count) {
  if (!owner || !names || !values || count < 1 || count > VALUE_COUNT) return 1;
  for (int i = 0; i < count; ++i) {
    if (!values[i]) return 1;
    if (!NODA_data_text_ok(values[i])) {
      NODA_record_status(17);
      return 17;
    }
  }
  if (level == LEVEL_TARGET && !target_has_portal(owner)) return 1;
  LineWork* w = new_work();
  if (!w) return 1;
  int status = build_keys(w, level, owner);
  if (status == 0) {
    w->value_count = count;
    for (int i = 0; i < count; ++i) {
      const int index = value_index(names[i]);
      w->value_fields[i] = index < 0 ? -1 : w->level->first_value + index;
      w->values[i] = values[i];
    }
    status = NODA_rewrite_data_file(w->level->file, replace_value, w, 0);
  }
  if (status != 0)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:%s not rewritten\n", __func__, k_levels[level].file->name);
  free_work(w);
  return status;
}

static int set_value(int level, NODA_Node* owner, const char* name, const char* value) {
  return set_values(level, owner, &name, &value, 1);
}

int NODA_set_initiator_loginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name,
                                    const char* value) {
  (void)options, (void)authentication;
  return set_value(LEVEL_INITIATOR, owner, name, value);
}

int NODA_set_target_loginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name,
                                 const char* value) {
  (void)options, (void)authentication;
  return set_value(LEVEL_TARGET, owner, name, value);
}

int NODA_set_stploginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name,
                             const char* value) {
  (void)options, (void)authentication;
  return set_value(LEVEL_STP, owner, name, value);
}

static int level_of_owner(NODA_Node* owner) {
  if (!owner || !owner->name) return -1;
  if (strcasecmp(owner->name, "LogicalHBA") == 0) return LEVEL_INITIATOR;
  if (strcasecmp(owner->name, "Target") == 0) return LEVEL_TARGET;
  if (strcasecmp(owner->name, "SendTargetPortal") == 0) return LEVEL_STP;
  return -1;
}

int NODA_set_owner_loginoptions(NODA_Node* owner, const char* const* names, const char* const* values, int count) {
  const int level = level_of_owner(owner);
  return level < 0 ? 1 : set_values(level, owner, names, values, count);
}

int NODA_copy_initiator_options(NODA_Node* logical_hba, NODA_Node* options) {
  NODA_Node* from = logical_hba ? NODA_find_child(logical_hba, "InitiatorLoginOptions", NODA_KIND_GROUP) : NULL;
  NODA_Node* from_auth = from ? NODA_find_child(from, "Authentication", NODA_KIND_GROUP) : NULL;
  NODA_Node* to_auth = options ? NODA_find_child(options, "Authentication", NODA_KIND_GROUP) : NULL;
  if (!from_auth || !to_auth) return 1;
  char text[NODA_VALUE_SIZE];
  int status = 0;
  for (int i = 0; i < VALUE_COUNT && status == 0; ++i) {
    status = read_prop(i < 4 ? from : from_auth, k_values[i], text);
    if (status == 0) status = NODA_set_child_value(i < 4 ? options : to_auth, k_values[i], "%s", text);
  }
  memset(text, 0, sizeof text);
  return status != 0;
}

/* --- TargetType ------------------------------------------------------------------------- */

static int load_type(const char* line, void* context) {
  LineWork* w = (LineWork*)context;
  if (matching_line(w, line, w->fields) <= TARGET_TYPE_FIELD) return 0;
  NODA_set_child_value(w->options, "TargetType", "%.*s", TARGET_TYPE_SIZE - 1, w->fields[TARGET_TYPE_FIELD]);
  return 1;
}

int get_target_type(NODA_Node* target) {
  LineWork* w = new_work();
  if (!w) return 1;
  int status = build_keys(w, LEVEL_TARGET, target);
  if (status == 0) {
    w->options = target;
    NODA_read_data_lines(NODA_target_file.name, load_type, w);
  }
  free_work(w);
  return status;
}

/* --- accessors --------------------------------------------------------------------------- */

/* The groups of a property: its login-options group, that group's
 * Authentication and the owner above them; 1 when one is missing. */
static int groups_of(NODA_Node* property, int authentication_property, NODA_Node** owner, NODA_Node** options,
                     NODA_Node** authentication) {
  NODA_Node* group = property ? property->parent : NULL;
  if (!group) return 1;
  if (authentication_property) {
    *authentication = group;
    *options = group->parent;
  } else {
    *options = group;
    *authentication = NODA_find_child(group, "Authentication", NODA_KIND_GROUP);
  }
  *owner = *options ? (*options)->parent : NULL;
  return !*owner || !*authentication;
}

static int options_accessor(NODA_Node* property, char* value, int mode, int level, int authentication_property) {
  NODA_Node *owner = NULL, *options = NULL, *authentication = NULL;
  if (!value || groups_of(property, authentication_property, &owner, &options, &authentication) != 0) return 1;
  if (mode != NODA_ACCESS_SET) {
    if (get_values(level, owner, options, authentication) != 0) return 1;
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  if (authentication_property) return 1; /* changed only by ConfigureCHAP and DeleteCHAP */
  if (set_value(level, owner, property->name, value) != 0) return 1;
  NODA_set_node_value(property, "%s", value);
  if (level == LEVEL_TARGET) NODA_update_session_authentication(owner); /* its result is the last status's */
  return 0;
}

int handle_initiator_loginoptions(NODA_Node* property, char* value, int mode) {
  return options_accessor(property, value, mode, LEVEL_INITIATOR, 0);
}
int handle_initiator_authentication(NODA_Node* property, char* value, int mode) {
  return options_accessor(property, value, mode, LEVEL_INITIATOR, 1);
}
int handle_target_loginoptions(NODA_Node* property, char* value, int mode) {
  return options_accessor(property, value, mode, LEVEL_TARGET, 0);
}
int handle_target_authentication(NODA_Node* property, char* value, int mode) {
  return options_accessor(property, value, mode, LEVEL_TARGET, 1);
}
int handle_stp_loginoptions(NODA_Node* property, char* value, int mode) {
  return options_accessor(property, value, mode, LEVEL_STP, 0);
}
int handle_stp_authentication(NODA_Node* property, char* value, int mode) {
  return options_accessor(property, value, mode, LEVEL_STP, 1);
}

int handle_TargetType(NODA_Node* property, char* value, int mode) {
  if (!property || !value) return 1;
  if (mode == NODA_ACCESS_SET) return 0;
  if (get_target_type(property->parent) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}
