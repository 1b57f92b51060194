/* The iSCSI start-up of every adapter (see noda_iscsi_startup.h). */
#include "iscsi/noda_iscsi_startup.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "common/noda_common.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_os.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_startup.h"
#include "engine/noda_status.h"
#include "iscsi/noda_datafile.h"
#include "iscsi/noda_isns.h"
#include "iscsi/noda_refresh.h"
#include "iscsi/noda_sendtargets.h"
#include "iscsi/noda_target_file.h"
#include "iscsi/noda_targets.h"
#include "schema/noda_schema.h"

#define PREFIX_SIZE 256
#define MARKER_WORDS 33 /* the 132-byte marker record */

enum { TGT_NAME = 3, TGT_ADDRESS = 4, TGT_PORT = 5, TGT_OPTIONS = 8, TGT_TYPE = 17, TGT_PERSISTENT = 18, TGT_FIELDS = 19 };
enum { INI_OPTIONS = 3, INI_FIELDS = 12 };

/* 1 when the line starts with 'prefix' (letter case ignored) and the prefix
 * ends at a field boundary. */
static int line_in(const char* line, const char* prefix) {
  const size_t n = strlen(prefix);
  return strncasecmp(line, prefix, n) == 0 && (line[n] == ',' || line[n] == '\0');
}

/* --- the adapter's lines --------------------------------------------------------------- */

static int drop_prefixed(const char* line, char fields[][NODA_FIELD_SIZE], int* count, void* context) {
  (void)fields, (void)count;
  return line_in(line, (const char*)context) ? NODA_LINE_DROP : NODA_LINE_KEEP;
}

int NODA_forget_adapter_lines(int adapter) {
  char prefix[PREFIX_SIZE];
  snprintf(prefix, sizeof prefix, "Vandrel%d", adapter);
  const NODA_DataFile* files[] = {&NODA_initiator_file, &NODA_sendtarget_file, &NODA_target_file};
  int status = 0;
  for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
    FILE* existing = NODA_open_data_file_or_path(files[i]->name, "r");
    if (!existing) continue; /* nothing of this adapter to forget */
    fclose(existing);
    if (NODA_rewrite_data_file(files[i], drop_prefixed, prefix, 0) != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:%s not rewritten\n", __func__, files[i]->name);
      if (status == 0) status = 1;
    }
  }
  return status;
}

/* --- initiator login options ----------------------------------------------------------- */

typedef struct InitiatorLoad {
  const char* prefix;
  int found;
  char fields[INI_FIELDS][NODA_FIELD_SIZE];
} InitiatorLoad;

static int find_initiator_line(const char* line, void* context) {
  InitiatorLoad* load = (InitiatorLoad*)context;
  if (!line_in(line, load->prefix)) return 0;
  NODA_split_data_line(&NODA_initiator_file, line, load->fields, INI_FIELDS);
  load->found = 1;
  return 1;
}

int NODA_set_ini_loginopts_prop(NODA_Node* logical_hba, const char* prefix) {
  NODA_Node* options = logical_hba ? NODA_find_child(logical_hba, "InitiatorLoginOptions", NODA_KIND_GROUP) : NULL;
  if (!options || !NODA_find_child(options, "Authentication", NODA_KIND_GROUP)) return 1;
  InitiatorLoad* load = (InitiatorLoad*)NODA_malloc(sizeof *load);
  if (!load) return 1;
  memset(load, 0, sizeof *load);
  load->prefix = prefix;
  NODA_read_data_lines(NODA_initiator_file.name, find_initiator_line, load);
  if (load->found) {
    NODA_store_login_options(options, &load->fields[INI_OPTIONS]);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:initiator login options loaded\n", __func__);
  } else {
    /* The three key fields, then the default options and empty CHAP values. */
    char key[3][NODA_FIELD_SIZE] = {{0}};
    sscanf(prefix, "%255[^,],%255[^,],%255[^,]", key[0], key[1], key[2]);
    const char* line[INI_FIELDS] = {key[0], key[1], key[2], "Yes", "Yes", "None", "None", "None", "", "", "", ""};
    if (NODA_append_data_line(&NODA_initiator_file, line, INI_FIELDS) == 0) {
      for (int i = INI_OPTIONS; i < INI_FIELDS; ++i)
        snprintf(load->fields[i], NODA_FIELD_SIZE, "%s", line[i]);
      NODA_store_login_options(options, &load->fields[INI_OPTIONS]);
    } else {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:default line not written\n", __func__);
    }
  }
  memset(load, 0, sizeof *load); /* the fields held secrets */
  NODA_free(load);
  return 0;
}

/* --- target lines ---------------------------------------------------------------------- */

typedef struct TargetSweep {
  const char* prefix;
  char fields[TGT_FIELDS][NODA_FIELD_SIZE];
} TargetSweep;

/* A line of the logical HBA that the start-up drops: not persistent, or
 * without target name, address or port ('fields' is the split line). */
static int dropped_at_start(char fields[][NODA_FIELD_SIZE]) {
  const int unusable = fields[TGT_NAME][0] == '\0' || fields[TGT_ADDRESS][0] == '\0' || fields[TGT_PORT][0] == '\0' ||
                       strcmp(fields[TGT_PORT], "0") == 0;
  return unusable || strcasecmp(fields[TGT_PERSISTENT], "False") == 0;
}

static int sweep_target_line(const char* line, char fields[][NODA_FIELD_SIZE], int* count, void* context) {
  (void)fields, (void)count;
  TargetSweep* sweep = (TargetSweep*)context;
  if (!line_in(line, sweep->prefix)) return NODA_LINE_KEEP;
  memset(sweep->fields, 0, sizeof sweep->fields);
  NODA_split_data_line(&NODA_target_file, line, sweep->fields, TGT_FIELDS);
  return dropped_at_start(sweep->fields) ? NODA_LINE_DROP : NODA_LINE_KEEP;
}

int NODA_delete_nonpersist_targets(const char* prefix) {
  TargetSweep* sweep = (TargetSweep*)NODA_malloc(sizeof *sweep);
  if (!sweep) return 1;
  sweep->prefix = prefix;
  const int status = NODA_rewrite_data_file(&NODA_target_file, sweep_target_line, sweep, 0);
  memset(sweep, 0, sizeof *sweep);
  NODA_free(sweep);
  return status;
}

/* --- the file's targets ---------------------------------------------------------------- */

typedef struct TargetApply {
  const char* prefix;
  NODA_Node* logical_hba;
  int failed;
  char fields[TGT_FIELDS][NODA_FIELD_SIZE];
} TargetApply;

/* A target the line names (made when the adapter did not report it), its
 * portal unless a session or portal already goes there, and the line's
 * login options and CHAP values. */
static int apply_target_line(const char* line, void* context) {
  TargetApply* a = (TargetApply*)context;
  if (!line_in(line, a->prefix)) return 0;
  char(*f)[NODA_FIELD_SIZE] = a->fields;
  if (NODA_split_data_line(&NODA_target_file, line, f, TGT_FIELDS) < TGT_FIELDS) return 0;
  /* Still in the file when the sweep could not rewrite it: not applied. */
  if (dropped_at_start(f)) return 0;
  NODA_Node* l = a->logical_hba;
  NODA_Node* target = NODA_find_target_by_name(l, f[TGT_NAME]);
  if (!target) {
    char* params = (char*)NODA_malloc(NODA_TARGET_PARAMS_SIZE);
    if (!params) return a->failed = 1;
    memset(params, 0, NODA_TARGET_PARAMS_SIZE);
    snprintf(params + NODA_TARGET_PARAM_NAME, 256, "%s", f[TGT_NAME]);
    snprintf(params + NODA_TARGET_PARAM_ADDRESS, 256, "%s", f[TGT_ADDRESS]);
    snprintf(params + NODA_TARGET_PARAM_PORT, 256, "%s", f[TGT_PORT]);
    target = setup_target(l, f[TGT_NAME], l, NODA_find_child(l, "AddTarget", NODA_KIND_ACTION), params,
                          NODA_TARGET_STATIC);
    NODA_free(params);
    if (!target) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:setup_target failed\n", __func__);
      return a->failed = 1;
    }
  }
  if (!NODA_find_session_by_destination(target, f[TGT_ADDRESS], f[TGT_PORT]) &&
      !NODA_find_target_portal(target, f[TGT_ADDRESS], f[TGT_PORT])) {
    if (!setup_portal(target, f[TGT_ADDRESS], f[TGT_PORT], "0")) return a->failed = 1;
    NODA_set_child_value(target, "TargetType", "%s", f[TGT_TYPE][0] ? f[TGT_TYPE] : "Static");
  }
  if (NODA_store_login_options(NODA_find_child(target, "TargetLoginOptions", NODA_KIND_GROUP), &f[TGT_OPTIONS]) != 0)
    return a->failed = 1;
  return 0;
}

int NODA_set_target_loginopts_prop(const char* prefix, NODA_Node* logical_hba) {
  TargetApply* a = (TargetApply*)NODA_malloc(sizeof *a);
  if (!a) return 1;
  memset(a, 0, sizeof *a);
  a->prefix = prefix;
  a->logical_hba = logical_hba;
  const int status = NODA_read_data_lines(NODA_target_file.name, apply_target_line, a) == 1 || a->failed;
  memset(a, 0, sizeof *a);
  NODA_free(a);
  return status;
}

/* --- the start-up ---------------------------------------------------------------------- */

static uint32_t function_device_index(NODA_Node* function) {
  NODA_GroupData* g = NODA_group_data(function);
  const NODA_AdapterContext* context = g ? (const NODA_AdapterContext*)g->adapter_context : NULL;
  return context ? context->device_index : 0;
}

/* A marker that is not this host's (also a fresh adapter's) makes the
 * adapter's lines of the data files stale; an unreadable marker keeps them
 * and is tried again at the next start. */
static void check_marker(NODA_Node* adapter, uint32_t device_index) {
  const int instance = NODA_instance_number(adapter);
  uint32_t marker[MARKER_WORDS] = {0};
  if (ioctl_get_config_marker((int32_t)device_index, marker, 0, 0, instance) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Vandrel%d marker not read, files kept\n", __func__, instance);
    return;
  }
  if (marker[0] == 1) return;
  /* Lines that could not be removed are still another host's: the marker
   * stays as it is, so the next start removes them. */
  if (NODA_forget_adapter_lines(instance) != 0) return;
  if (NODA_set_iscsi_config_flag((int32_t)device_index, instance) != 0)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Vandrel%d marker not written\n", __func__, instance);
}

static int start_function(NODA_Node* function) {
  NODA_Node* logical_hba = NODA_find_first_instance(function, "LogicalHBA");
  if (!logical_hba) logical_hba = create_LogicalHBA(function, NULL, NULL, NULL);
  if (!logical_hba) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:LogicalHBA0 not created\n", __func__);
    return 1;
  }
  char prefix[PREFIX_SIZE];
  if (NODA_logical_hba_key(logical_hba, prefix, sizeof prefix) != 0) return 1;
  char* block = (char*)NODA_malloc(NODA_PARAMS_SIZE);
  if (!block) return 1;
  memset(block, 0, NODA_PARAMS_SIZE);
  NODA_set_ini_loginopts_prop(logical_hba, prefix);
  NODA_delete_nonpersist_targets(prefix);
  if (setup_iscsi(logical_hba, "True", NULL, NULL, block) != 0)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "setup_iscsi failure\n");
  if (NODA_set_target_loginopts_prop(prefix, logical_hba) != 0)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:targets of the file not all created\n", __func__);
  NODA_set_stp_loginopts_prop(prefix, logical_hba);
  NODA_Node* isns = NODA_find_child(function, "iSNS", NODA_KIND_GROUP);
  if (isns) {
    memset(block, 0, NODA_PARAMS_SIZE);
    get_all_isns(function, (int32_t)function_device_index(function), 0, (uint8_t)NODA_get_port_number(function), isns,
                 NODA_find_child(isns, "ConfigureiSNSServer", NODA_KIND_ACTION), block);
  }
  NODA_free(block);
  return 0;
}

int NODA_iscsi_startup(void) {
  NODA_Node* root = NODA_main_hierarchy()->root;
  NODA_Node* first = root ? NODA_find_first_instance(root, "Vandrel") : NULL;
  if (!first) return 1;
  int status = 0;
  for (NODA_Node* adapter = first; adapter; adapter = NODA_next_instance(adapter)) {
    NODA_Node* function = NODA_find_first_instance(adapter, "iSCSIPhysicalHBA");
    const uint32_t device_index = function ? function_device_index(function) : 0;
    if (device_index == 0) continue; /* no iSCSI side here; the next adapter still starts */
    check_marker(adapter, device_index);
    for (; function; function = NODA_next_instance(function))
      if (start_function(function) != 0 && status == 0) status = 1;
  }
  return status;
}

/* --- Enabled --------------------------------------------------------------------------- */

int handle_LogicalHBA_Enabled(NODA_Node* property, char* value, int mode) {
  if (!property || !value) return 1;
  if (mode == NODA_ACCESS_SET && strcasecmp(value, "False") == 0) {
    NODA_record_status(47);
    return 1;
  }
  return NODA_default_accessor(property, value, mode);
}
