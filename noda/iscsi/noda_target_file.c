#include "iscsi/noda_target_file.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_os.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_datafile.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_targets.h"

#define KEY_SIZE 2048
#define MAX_NOTED_TARGETS 256

/* Field indexes (from 0) of a savetgt.txt line. */
enum {
  TF_NAME = 3,
  TF_ADDRESS = 4,
  TF_PORT = 5,
  TF_ISID = 6,
  TF_INITIATOR = 7,
  TF_OPTIONS = 8, /* 8..11 the options, 12..16 the CHAP values */
  TF_TYPE = 17,
  TF_PERSISTENT = 18
};

static const char* const k_options[] = {"InitialR2T", "ImmediateData", "HeaderDigest", "DataDigest"};
static const char* const k_chap[] = {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret",
                                     "TargetCHAPName", "TargetSecret"};

int NODA_logical_hba_key(NODA_Node* logical_hba, char* out, size_t capacity) {
  NODA_Node* function = NODA_find_enclosing_group(logical_hba, "iSCSIPhysicalHBA");
  NODA_Node* adapter = NODA_find_enclosing_group(logical_hba, "Vandrel");
  if (!logical_hba || !function || !adapter) return 1;
  return snprintf(out, capacity, "Vandrel%d,iSCSIPhysicalHBA%d,LogicalHBA%d", NODA_instance_number(adapter),
                  NODA_instance_number(function), NODA_instance_number(logical_hba)) >= (int)capacity;
}

/* The key of the logical HBA followed by ",text" for each non-null text. */
static int build_key(NODA_Node* logical_hba, char* out, const char* a, const char* b, const char* c,
                     uint32_t isid) {
  if (NODA_logical_hba_key(logical_hba, out, KEY_SIZE) != 0) return 1;
  const char* parts[] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    if (!parts[i]) continue;
    const size_t n = strlen(out);
    if (snprintf(out + n, KEY_SIZE - n, ",%s", parts[i]) >= (int)(KEY_SIZE - n)) return 1;
  }
  if (isid != NODA_NO_ISID) {
    const size_t n = strlen(out);
    if (snprintf(out + n, KEY_SIZE - n, ",%u", isid) >= (int)(KEY_SIZE - n)) return 1;
  }
  return 0;
}

typedef struct KeySearch {
  const char* key;
  int found;
} KeySearch;

static int find_key(const char* line, void* context) {
  KeySearch* s = (KeySearch*)context;
  s->found = NODA_line_has_key(line, s->key);
  return s->found;
}

static int file_has_key(const char* file, const char* key) {
  KeySearch s = {key, 0};
  NODA_read_data_lines(file, find_key, &s);
  return s.found;
}

int NODA_check_for_duplicate_tgt(NODA_Node* adapter, NODA_Node* function, NODA_Node* logical_hba, const char* name,
                                 const char* address, const char* port, int kind, uint32_t isid) {
  (void)adapter, (void)function; /* the key is built from the logical HBA's own parents */
  char key[KEY_SIZE];
  const int sendtargets = kind == NODA_FILE_SENDTARGETS;
  if (build_key(logical_hba, key, sendtargets ? address : name, sendtargets ? port : address,
                sendtargets ? NULL : port, sendtargets ? NODA_NO_ISID : isid) != 0)
    return 0;
  return file_has_key(sendtargets ? NODA_sendtarget_file.name : NODA_target_file.name, key);
}

/* --- appends ------------------------------------------------------------------------- */

typedef struct TargetLine {
  char fields[19][NODA_FIELD_SIZE];
} TargetLine;

/* Reads a group's option or CHAP values into consecutive fields. */
static int read_values(NODA_Node* group, const char* const* names, int n, char fields[][NODA_FIELD_SIZE]) {
  for (int i = 0; i < n; ++i)
    if (!group || NODA_get_child_property(group, names[i], fields[i]) != 0) return 1;
  return 0;
}

/* The options and CHAP values of a login-options group into fields 9-17. */
static int read_login_options(NODA_Node* options, TargetLine* line) {
  NODA_Node* auth = options ? NODA_find_child(options, "Authentication", NODA_KIND_GROUP) : NULL;
  return read_values(options, k_options, 4, &line->fields[TF_OPTIONS]) ||
         read_values(auth, k_chap, 5, &line->fields[TF_OPTIONS + 4]);
}

/* 0 when every field may be written; 17 (recorded) otherwise. */
static int check_fields(const TargetLine* line, const char* caller) {
  for (int i = 0; i < 19; ++i)
    if (!NODA_data_text_ok(line->fields[i])) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: field %d holds a separator\n", caller, i + 1);
      NODA_record_status(17);
      return 17;
    }
  return 0;
}

static int append_line(TargetLine* line) {
  const char* pointers[19];
  for (int i = 0; i < 19; ++i) pointers[i] = line->fields[i];
  const int status = NODA_append_data_line(&NODA_target_file, pointers, 19);
  memset(line, 0, sizeof *line);
  return status;
}

static int start_line(TargetLine* line, NODA_Node* logical_hba, const char* name, const char* address,
                      const char* port) {
  memset(line, 0, sizeof *line);
  NODA_Node* function = NODA_find_enclosing_group(logical_hba, "iSCSIPhysicalHBA");
  NODA_Node* adapter = NODA_find_enclosing_group(logical_hba, "Vandrel");
  if (!function || !adapter || !name || !address || !port) return 1;
  snprintf(line->fields[0], NODA_FIELD_SIZE, "Vandrel%d", NODA_instance_number(adapter));
  snprintf(line->fields[1], NODA_FIELD_SIZE, "iSCSIPhysicalHBA%d", NODA_instance_number(function));
  snprintf(line->fields[2], NODA_FIELD_SIZE, "LogicalHBA%d", NODA_instance_number(logical_hba));
  snprintf(line->fields[TF_NAME], NODA_FIELD_SIZE, "%s", name);
  snprintf(line->fields[TF_ADDRESS], NODA_FIELD_SIZE, "%s", address);
  snprintf(line->fields[TF_PORT], NODA_FIELD_SIZE, "%s", port);
  NODA_Node* names = NODA_find_child(logical_hba, "InitiatoriSCSIName", NODA_KIND_GROUP);
  return !names || NODA_get_child_property(names, "InitiatoriSCSIName", line->fields[TF_INITIATOR]) != 0;
}

/* Stores fields 9-17 into a login-options group and its Authentication
 * group as they are; 1 when a group is missing. */
int NODA_store_login_options(NODA_Node* options, char fields[][NODA_FIELD_SIZE]) {
  NODA_Node* auth = options ? NODA_find_child(options, "Authentication", NODA_KIND_GROUP) : NULL;
  if (!auth) return 1;
  for (int i = 0; i < 4; ++i) NODA_set_child_value(options, k_options[i], "%s", fields[i]);
  for (int i = 0; i < 5; ++i) NODA_set_child_value(auth, k_chap[i], "%s", fields[4 + i]);
  return 0;
}

int NODA_add_target_into_file(NODA_Node* logical_hba, NODA_Node* target, const char* name, const char* address,
                              const char* port, NODA_Node* unused, const char* persistent) {
  (void)unused;
  if (!target || !name || !address || !port) return 1;
  if (NODA_check_for_duplicate_tgt(NULL, NULL, logical_hba, name, address, port, NODA_FILE_TARGETS, NODA_NO_ISID))
    return 0;
  TargetLine* line = (TargetLine*)NODA_malloc(sizeof *line);
  if (!line) return 1;
  int status = start_line(line, logical_hba, name, address, port) ||
               NODA_get_child_property(target, "TargetType", line->fields[TF_TYPE]) != 0 ||
               read_login_options(NODA_find_child(logical_hba, "InitiatorLoginOptions", NODA_KIND_GROUP), line);
  snprintf(line->fields[TF_PERSISTENT], NODA_FIELD_SIZE, "%s", persistent ? persistent : "");
  if (status == 0) status = check_fields(line, __func__);
  if (status == 0) {
    NODA_Node* options = NODA_find_child(target, "TargetLoginOptions", NODA_KIND_GROUP);
    status = NODA_store_login_options(options, &line->fields[TF_OPTIONS]);
    if (status == 0) status = append_line(line);
  }
  memset(line, 0, sizeof *line);
  NODA_free(line);
  return status;
}

int NODA_update_tgt_entry(NODA_Node* logical_hba, NODA_Node* target, const char* address, const char* port,
                          uint16_t isid, const char* persistent) {
  if (!target || !address || !port) return 1;
  char name[NODA_VALUE_SIZE] = "";
  if (NODA_get_child_property(target, "TargetISCSIName", name) != 0) return 1;
  TargetLine* line = (TargetLine*)NODA_malloc(sizeof *line);
  if (!line) return 1;
  int status = start_line(line, logical_hba, name, address, port) ||
               NODA_get_child_property(target, "TargetType", line->fields[TF_TYPE]) != 0 ||
               read_login_options(NODA_find_child(target, "TargetLoginOptions", NODA_KIND_GROUP), line);
  snprintf(line->fields[TF_ISID], NODA_FIELD_SIZE, "%u", isid);
  snprintf(line->fields[TF_PERSISTENT], NODA_FIELD_SIZE, "%s", persistent ? persistent : "");
  if (status == 0) status = check_fields(line, __func__);
  if (status == 0 &&
      !NODA_check_for_duplicate_tgt(NULL, NULL, logical_hba, name, address, port, NODA_FILE_TARGETS, isid))
    status = append_line(line);
  memset(line, 0, sizeof *line);
  NODA_free(line);
  return status;
}

/* --- the start-up check ------------------------------------------------------------------ */

typedef struct SoundCheck {
  int commas;   /* the file's comma count */
  int unsound;  /* commas of the first unsound line, or -1 */
} SoundCheck;

static int token_has(const char* token, size_t n, const char* word) {
  char cut[35];
  snprintf(cut, sizeof cut, "%.*s", (int)(n < 34 ? n : 34), token);
  return strstr(cut, word) != NULL;
}

static int check_line(const char* line, void* context) {
  SoundCheck* c = (SoundCheck*)context;
  static const char* const words[] = {"Vandrel", "iSCSIPhysicalHBA", "LogicalHBA"};
  int commas = 0;
  for (const char* p = line; *p; ++p) commas += *p == ',';
  int sound = line[0] && commas == c->commas;
  int token = 0;
  for (const char* p = line; sound && token < 3;) {
    while (*p == ',') ++p; /* empty fields are skipped */
    if (!*p) break;
    const size_t n = strcspn(p, ",");
    sound = token_has(p, n, words[token++]);
    p += n;
  }
  if (!sound) c->unsound = commas;
  return !sound;
}

int NODA_check_for_corrupted_database(void) {
  const NODA_DataFile* files[] = {&NODA_target_file, &NODA_sendtarget_file, &NODA_initiator_file};
  for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
    SoundCheck c = {files[i]->fields - 1, -1};
    if (NODA_read_data_lines(files[i]->name, check_line, &c) == 1 && c.unsound >= 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:tokens = %d, %s corrupted. So deleting it.\n", __func__,
               c.unsound, files[i]->name);
      NODA_remove_file(files[i]->name);
    }
  }
  return 0;
}

/* --- sync and load of a logical HBA's targets ------------------------------------------------- */

static int portal_in_file(NODA_Node* logical_hba, const char* name, NODA_Node* portal) {
  char address[NODA_VALUE_SIZE] = "", port[NODA_VALUE_SIZE] = "", key[KEY_SIZE];
  if (NODA_get_child_property(portal, "TargetIPAddress", address) != 0 ||
      NODA_get_child_property(portal, "TargetPortNumber", port) != 0 ||
      build_key(logical_hba, key, name, address, port, NODA_NO_ISID) != 0)
    return 1; /* unreadable: kept */
  return file_has_key(NODA_target_file.name, key);
}

int NODA_sync_targets_with_file(NODA_Node* logical_hba) {
  char key[KEY_SIZE];
  if (NODA_logical_hba_key(logical_hba, key, sizeof key) != 0) return 1;
  FILE* probe = NODA_file_open(NODA_target_file.name, "r");
  if (!probe) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:There is no savetgt file to opend. So returning success.\n",
             __func__);
    return 0;
  }
  NODA_file_close(probe);
  NODA_Node* noted[MAX_NOTED_TARGETS];
  int count = 0;
  for (NODA_Node* t = NODA_find_first_instance(logical_hba, "Target"); t; t = NODA_next_instance(t)) {
    char name[NODA_VALUE_SIZE] = "";
    if (NODA_get_child_property(t, "TargetISCSIName", name) != 0) return 1;
    if (build_key(logical_hba, key, name, NULL, NULL, NODA_NO_ISID) == 0 && file_has_key(NODA_target_file.name, key)) {
      for (NODA_Node* p = NODA_find_first_instance(t, "TargetPortal"); p;) {
        NODA_Node* next = NODA_next_instance(p);
        if (!portal_in_file(logical_hba, name, p)) NODA_delete_group_with_contexts(p);
        p = next;
      }
    } else if (count < MAX_NOTED_TARGETS) {
      noted[count++] = t;
    }
  }
  for (int i = 0; i < count; ++i) NODA_delete_group_with_contexts(noted[i]);
  return 0;
}

typedef struct TargetLoad {
  NODA_Node* logical_hba;
  char key[KEY_SIZE];
  int failed;
  char fields[19][NODA_FIELD_SIZE];
} TargetLoad;

static int load_line(const char* text, void* context) {
  TargetLoad* load = (TargetLoad*)context;
  if (!NODA_line_has_key(text, load->key)) return 0;
  char(*f)[NODA_FIELD_SIZE] = load->fields;
  if (NODA_split_data_line(&NODA_target_file, text, f, 19) != 19) return 0;
  NODA_Node* l = load->logical_hba;
  NODA_Node* target = NODA_find_target_by_name(l, f[TF_NAME]);
  if (target) {
    if (!NODA_find_target_portal(target, f[TF_ADDRESS], f[TF_PORT]) &&
        !setup_portal(target, f[TF_ADDRESS], f[TF_PORT], "0")) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:setup_portal Failed\n", __func__);
      return load->failed = 1;
    }
    return 0;
  }
  char* params = (char*)NODA_malloc(NODA_TARGET_PARAMS_SIZE);
  if (!params) return load->failed = 1;
  snprintf(params + NODA_TARGET_PARAM_NAME, 256, "%s", f[TF_NAME]);
  snprintf(params + NODA_TARGET_PARAM_ADDRESS, 256, "%s", f[TF_ADDRESS]);
  snprintf(params + NODA_TARGET_PARAM_PORT, 256, "%s", f[TF_PORT]);
  NODA_Node* action = NODA_find_child(l, "AddTarget", NODA_KIND_ACTION);
  const int kind = strcasecmp(f[TF_TYPE], "Static") == 0 ? NODA_TARGET_STATIC : NODA_TARGET_DISCOVERED;
  target = setup_target(l, f[TF_NAME], l, action, params, kind);
  NODA_free(params);
  if (!target) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:setup_target failed\n", __func__);
    return load->failed = 1;
  }
  if (!setup_portal(target, f[TF_ADDRESS], f[TF_PORT], "0")) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:setup_portal Failed\n", __func__);
    return load->failed = 1;
  }
  NODA_set_child_value(target, "TargetType", "%s", f[TF_TYPE]);
  NODA_Node* options = NODA_find_child(target, "TargetLoginOptions", NODA_KIND_GROUP);
  if (!options) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:get node of TargetLoginOptions failed\n", __func__);
    return load->failed = 1;
  }
  if (NODA_store_login_options(options, &f[TF_OPTIONS]) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Get node of Authentication failed\n", __func__);
    return load->failed = 1;
  }
  return 0;
}

int add_target_from_file(NODA_Node* logical_hba) {
  TargetLoad* load = (TargetLoad*)NODA_malloc(sizeof *load);
  if (!load) return 1;
  load->logical_hba = logical_hba;
  int status = 0;
  if (NODA_logical_hba_key(logical_hba, load->key, sizeof load->key) != 0)
    status = 1;
  else if (NODA_read_data_lines(NODA_target_file.name, load_line, load) != 1 || load->failed)
    status = load->failed;
  memset(load->fields, 0, sizeof load->fields);
  NODA_free(load);
  return status;
}

/* --- removal by key ------------------------------------------------------------------------ */

static int drop_keyed(const char* line, char fields[][NODA_FIELD_SIZE], int* count, void* context) {
  (void)fields, (void)count;
  return NODA_line_has_key(line, (const char*)context) ? NODA_LINE_DROP : NODA_LINE_KEEP;
}

int NODA_remove_entry_from_file(NODA_Node* logical_hba, const char* name, const char* address, const char* port,
                                uint32_t isid, int kind) {
  char key[KEY_SIZE];
  int failed;
  if (kind == NODA_FILE_SENDTARGETS)
    failed = build_key(logical_hba, key, address, port, NULL, NODA_NO_ISID);
  else if (kind == NODA_FILE_LOGICAL_HBA)
    failed = build_key(logical_hba, key, NULL, NULL, NULL, NODA_NO_ISID);
  else
    failed = build_key(logical_hba, key, name, address, port, isid);
  if (failed) return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:path = %s\n", __func__,
           kind == NODA_FILE_SENDTARGETS ? NODA_sendtarget_file.name : NODA_target_file.name);
  return NODA_rewrite_data_file(kind == NODA_FILE_SENDTARGETS ? &NODA_sendtarget_file : &NODA_target_file,
                                drop_keyed, key, 0);
}
