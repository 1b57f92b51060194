/*
 * Keeps the configured PCI functions of each adapter as comma-separated lines, matched by adapter
 * serial number and bus and, on request, by function number. Reads, edits and appends go through
 * read_lines, rewrite_lines and append_line, which work on the profile file or, between collect
 * begin and collect end, on one shared list in memory. A rebuild has its own order: begin drops
 * the adapter's old lines, port enumeration creates the function nodes and gathers new lines, and
 * end appends those lines or discards them.
 */
#include "portcfg/noda_config_prof.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "common/noda_common.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_datafile.h"
#include "portcfg/noda_profile_desc.h"
#include "schema/noda_schema.h"

/* Cuts text to the field limit and ends it with NUL, so out needs room for NODA_CPROF_FIELD_CUT +
   1 bytes. */
static void copy_cut(char* out, const char* text, size_t n) {
  if (n > NODA_CPROF_FIELD_CUT) n = NODA_CPROF_FIELD_CUT;
  memcpy(out, text, n);
  out[n] = '\0';
}

/* Splits the line into record and returns 0 when it belongs to the given adapter (and function, if
   with_function is set), 1 otherwise. The record is filled in either case, so callers use it only
   after a 0. */
int NODA_compare_cprofile_data(const char* line, const char* serial, const char* bus, const char* function,
                               NODA_CprofRecord record, int with_function) {
  /* The size comes from the type because an array parameter is only a pointer here. Clearing first
     leaves fields that a short line lacks as empty strings. */
  memset(record, 0, sizeof(NODA_CprofRecord));
  const char* field = line;
  for (int i = 0; field && i < NODA_CPROF_FIELDS; ++i) {
    const char* end = strchr(field, ',');
    if (!end && i == 0) break; /* a line without any comma has no fields */
    size_t n = end ? (size_t)(end - field) : strlen(field);
    /* Lines from the file may still carry their line end, while collected lines have none; both
       must give the same last field. */
    if (n > 0 && field[n - 1] == '\n') --n;
    copy_cut(record[i], field, n);
    field = end ? end + 1 : NULL;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG,
           "%s:serial_num = %s,cprofile_props[0] = %s,fun_num = %s,cprofile_props[4] = %s,bus_num = %s,"
           "cprofile_props[1] = %s\n",
           __func__, serial, record[0], function ? function : "", record[4], bus, record[1]);
  if (strcasecmp(serial, record[0]) != 0 || strcasecmp(bus, record[1]) != 0) return 1;
  /* A null function with with_function set matches no line. */
  if (with_function && (!function || strcasecmp(function, record[NODA_CPROF_FUNCTION]) != 0)) return 1;
  return 0;
}

/* The bus comes from the adapter's first physical function, so all ports of one adapter share a
   key. Callers pass 256-byte buffers. */
int NODA_cprofile_key(NODA_Node* adapter, char* serial, char* bus) {
  NODA_Node* function = adapter ? NODA_first_physical_function(adapter) : NULL;
  NODA_Node* pci = function ? NODA_find_child(function, "PCI", NODA_KIND_GROUP) : NULL;
  if (!pci || NODA_read_prop(adapter, "SerialNumber", serial) != 0 || NODA_read_prop(pci, "BusNumber", bus) != 0)
    return 1;
  return 0;
}

/* --- the file, or the lines a start collects ------------------------------------------ */

/* While a start builds the lines of every adapter, they are kept here and
 * the file is written once, whole, at the end; reads and edits meanwhile
 * act on these lines as they would on the file. */
static struct {
  /* Chooses between file and memory for all three line helpers; collect begin sets it and collect
     end clears it. */
  int active;
  char** lines; /* without line ends */
  int count;
  int capacity;
} collected;

static int collect_line(const char* line) {
  /* Room doubles from 16 to 32, 64 and so on. The old array is released only after the copy, so a
     failed allocation leaves the collected lines intact. */
  if (collected.count == collected.capacity) {
    const int capacity = collected.capacity ? 2 * collected.capacity : 16;
    char** grown = NODA_malloc((size_t)capacity * sizeof *grown);
    if (!grown) return 1;
    if (collected.count) memcpy(grown, collected.lines, (size_t)collected.count * sizeof *grown);
    NODA_free(collected.lines);
    collected.lines = grown;
    collected.capacity = capacity;
  }
  const size_t n = strlen(line) + 1;
  char* copy = NODA_malloc(n);
  if (!copy) return 1;
  memcpy(copy, line, n);
  collected.lines[collected.count++] = copy;
  return 0;
}

/* One line of fields joined by ',' (NODA_FIELD_SIZE bytes of room). */
static void join_fields(char* out, const char* const* fields, int count) {
  /* snprintf returns the length it wanted to write, so at can pass the end of the room. The loop
     condition then stops before the remaining size is computed, which would otherwise wrap round
     to a huge unsigned value. */
  size_t at = 0;
  out[0] = '\0';
  for (int i = 0; i < count && at < NODA_FIELD_SIZE * NODA_CPROF_FIELDS; ++i)
    at += (size_t)snprintf(out + at, NODA_FIELD_SIZE * NODA_CPROF_FIELDS - at, i ? ",%s" : "%s", fields[i]);
}

/* A reader that returns nonzero ends the pass early. */
static int read_lines(NODA_LineReader reader, void* context) {
  if (!collected.active) return NODA_read_data_lines(NODA_profile_file.name, reader, context);
  int stopped = 0;
  for (int i = 0; !stopped && i < collected.count; ++i) stopped = reader(collected.lines[i], context);
  return stopped;
}

static int rewrite_lines(NODA_LineEditor editor, void* context, int missing_ok) {
  if (!collected.active) return NODA_rewrite_data_file(&NODA_profile_file, editor, context, missing_ok);
  char(*fields)[NODA_FIELD_SIZE] = NODA_malloc((size_t)32 * NODA_FIELD_SIZE);
  if (!fields) return 1;
  int kept = 0;
  for (int i = 0; i < collected.count; ++i) {
    char* line = collected.lines[i];
    int count = 0;
    const int what = editor(line, fields, &count, context);
    if (what == NODA_LINE_DROP) {
      NODA_free(line);
      continue;
    }
    if (what == NODA_LINE_REPLACE && count > 0 && count <= NODA_CPROF_FIELDS) {
      /* The editor fills fixed-size rows, whereas join_fields takes an array of pointers, hence
         this table. */
      const char* pointers[NODA_CPROF_FIELDS];
      for (int k = 0; k < count; ++k) pointers[k] = fields[k];
      char* joined = NODA_malloc(NODA_FIELD_SIZE * NODA_CPROF_FIELDS);
      if (joined) {
        join_fields(joined, pointers, count);
        NODA_free(line);
        line = joined;
      }
    }
    collected.lines[kept++] = line;
  }
  collected.count = kept;
  NODA_free(fields);
  return 0;
}

static int append_line(const char* const* fields, int count) {
  if (!collected.active) return NODA_append_data_line(&NODA_profile_file, fields, count);
  /* The fields are checked before joining, so a refused text leaves the collected list unchanged. */
  for (int i = 0; i < count; ++i)
    if (!NODA_data_text_ok(fields[i])) return 1;
  char line[NODA_FIELD_SIZE * NODA_CPROF_FIELDS];
  join_fields(line, fields, count);
  return collect_line(line);
}

static void drop_collected(void) {
  for (int i = 0; i < collected.count; ++i) NODA_free(collected.lines[i]);
  NODA_free(collected.lines);
  collected.lines = NULL;
  collected.count = collected.capacity = 0;
}

/* Lines left from an earlier collection are discarded, so each start begins with an empty list. */
void NODA_cprofile_collect_begin(void) {
  drop_collected();
  collected.active = 1;
}

int NODA_cprofile_collect_end(void) {
  if (!collected.active) return 1;
  /* Cleared before the write, so whatever its outcome, later calls use the file again. */
  collected.active = 0;
  size_t size = 0;
  for (int i = 0; i < collected.count; ++i) size += strlen(collected.lines[i]) + 1;
  /* The extra byte keeps the request above zero when no lines were collected; malloc(0) may return
     NULL, which would count as a failure here. */
  char* text = NODA_malloc(size + 1);
  int failed = !text;
  if (text) {
    size_t at = 0;
    for (int i = 0; i < collected.count; ++i) {
      const size_t n = strlen(collected.lines[i]);
      memcpy(text + at, collected.lines[i], n);
      /* Each line end replaces the NUL counted in size: "a,b" and "c" give 4 + 2 = 6 bytes. The
         text has no NUL of its own and is written by length. */
      text[at + n] = '\n';
      at += n + 1;
    }
    failed = NODA_write_whole_data_file(&NODA_profile_file, text, size);
    NODA_free(text);
  }
  /* The lines go even when the write failed, so the end cannot be repeated; the caller has to
     collect them again. */
  drop_collected();
  return failed;
}

/* --- get ---------------------------------------------------------------------------- */

typedef struct GetScan {
  const char* serial;
  const char* bus;
  const char* function;
  int with_function;
  /* Scratch for the line being parsed, overwritten on each call; a hit must be copied to result or
     remembered to survive the next line. */
  NODA_CprofRecord line;
  NODA_CprofRecord result;
  NODA_CprofRecord remembered;
  int found;
  int nic_lines;
} GetScan;

static int is_nic_protocol(const char* protocol) {
  return strcasecmp(protocol, "NIC") == 0 || strcasecmp(protocol, "NIC+RoCE") == 0;
}

/* Returns 1 to stop the scan and 0 to go on. Without a function to match, the adapter's first line
   is the answer. */
static int scan_line(const char* line, void* context) {
  GetScan* s = (GetScan*)context;
  const int status = NODA_compare_cprofile_data(line, s->serial, s->bus, s->function, s->line, s->with_function);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "In %s: NODA_compare_cprofile_data status = %d\n", __func__, status);
  if (status != 0) return 0;
  if (!s->with_function || !is_nic_protocol(s->line[NODA_CPROF_PROTOCOL])) {
    memcpy(s->result, s->line, sizeof s->result);
    s->found = 1;
    return 1;
  }
  /* A NIC function with RDMA has its "NIC" line, then its "NIC+RoCE" line. */
  ++s->nic_lines;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "In %s: fnc_count = %d\n", __func__, s->nic_lines);
  /* The first NIC line may be followed by a NIC+RoCE line for the same function, so it is only
     remembered and the scan continues; a second one wins. */
  if (s->nic_lines == 1) {
    memcpy(s->remembered, s->line, sizeof s->remembered);
    return 0;
  }
  memcpy(s->result, s->line, sizeof s->result);
  s->found = 1;
  return 1;
}

/* Returns 0 even when no line matches, leaving record all empty, so a caller must look at the
   fields to tell. 1 means that the key, the memory or the file was not available. */
int NODA_get_config_prof_prop(NODA_Node* adapter, const char* function, NODA_CprofRecord record, int with_function) {
  char serial[256], bus[256];
  memset(record, 0, sizeof(NODA_CprofRecord));
  if (NODA_cprofile_key(adapter, serial, bus) != 0) return 1;
  GetScan* s = (GetScan*)NODA_malloc(sizeof(GetScan));
  if (!s) {
    NODA_record_status(16);
    return 1;
  }
  memset(s, 0, sizeof *s);
  s->serial = serial;
  s->bus = bus;
  s->function = function;
  s->with_function = with_function;
  /* Opening the file first separates a file that cannot be read, which is an error, from one
     without a matching line. Collected lines need no file. */
  if (!collected.active) {
    FILE* probe = NODA_file_open(NODA_profile_file.name, "r");
    if (!probe) {
      NODA_free(s);
      return 1;
    }
    fclose(probe);
  }
  read_lines(scan_line, s);
  /* One NIC line means that no second one followed, so the remembered line is the answer; with
     two, result holds the later one. */
  if (s->nic_lines == 1)
    memcpy(record, s->remembered, sizeof(NODA_CprofRecord));
  else if (s->found)
    memcpy(record, s->result, sizeof(NODA_CprofRecord));
  NODA_free(s);
  return 0;
}

/* --- set and delete ---------------------------------------------------------------------- */

typedef struct SetEdit {
  const char* serial;
  const char* bus;
  const char* function;
  int with_function;
  const char* value;
  int field;
  int matched;
  /* When set, matching lines are removed, and value and field are not used. */
  int drop;
  NODA_CprofRecord record;
} SetEdit;

/* Rebuilds a matching line from its parsed fields with the one at index field swapped for value;
   other lines are kept as they are. */
static int edit_line(const char* line, char fields[][NODA_FIELD_SIZE], int* count, void* context) {
  SetEdit* e = (SetEdit*)context;
  if (NODA_compare_cprofile_data(line, e->serial, e->bus, e->function, e->record, e->with_function) != 0)
    return NODA_LINE_KEEP;
  ++e->matched;
  if (e->drop) return NODA_LINE_DROP;
  for (int i = 0; i < NODA_CPROF_FIELDS; ++i)
    snprintf(fields[i], NODA_FIELD_SIZE, "%s", i == e->field ? e->value : e->record[i]);
  *count = NODA_CPROF_FIELDS;
  return NODA_LINE_REPLACE;
}

/* Counts matches without changing anything and never stops the pass, so matched covers all lines. */
static int count_line(const char* line, void* context) {
  SetEdit* e = (SetEdit*)context;
  if (NODA_compare_cprofile_data(line, e->serial, e->bus, e->function, e->record, e->with_function) == 0)
    ++e->matched;
  return 0;
}

/* Writes value into every matching line: a function with both a NIC and a NIC+RoCE line has both
   changed. A first pass counts matches, and only then are the lines rewritten. */
int NODA_set_config_prof_prop(NODA_Node* adapter, const char* function, const char* value, int with_function,
                              int field) {
  char serial[256], bus[256];
  if (field < 0 || field >= NODA_CPROF_FIELDS || NODA_cprofile_key(adapter, serial, bus) != 0) return 1;
  /* Checked before any line is touched, so a refused value leaves the data as it was. */
  if (!NODA_data_text_ok(value)) {
    NODA_record_status(17);
    return 1;
  }
  SetEdit e = {serial, bus, function, with_function, value, field, 0, 0, {{0}}};
  /* A set that matches no line changes nothing and says so. */
  if (read_lines(count_line, &e) != 0 || e.matched == 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:no configured-profile line for the function\n", __func__);
    return 1;
  }
  /* edit_line counts in the same struct, so without this reset the final test would see the first
     pass's matches and report success even if the rewrite found none. */
  e.matched = 0;
  if (rewrite_lines(edit_line, &e, 0) != 0) return 1;
  return e.matched == 0;
}

/* Removes all lines of the adapter, whatever their function. */
int NODA_delete_cfg_prof_from_file(const char* serial, const char* bus) {
  SetEdit e = {serial, bus, NULL, 0, "", 0, 0, 1, {{0}}};
  return rewrite_lines(edit_line, &e, 0);
}

/* --- rebuild ------------------------------------------------------------------------------ */

int NODA_cprofile_rebuild_begin(NODA_Node* adapter, NODA_CprofRebuild* rebuild) {
  /* Zeroing comes first so that rebuild_end can be called on this struct even when begin fails: it
     then has no lines to append. */
  memset(rebuild, 0, sizeof *rebuild);
  if (NODA_cprofile_key(adapter, rebuild->serial, rebuild->bus) != 0) return 1;
  SetEdit e = {rebuild->serial, rebuild->bus, NULL, 0, "", 0, 0, 1, {{0}}};
  /* A missing file starts empty; a held lock fails the rebuild. */
  return rewrite_lines(edit_line, &e, 1);
}

/* Only gathers lines in memory; nothing reaches the file before rebuild_end. A duplicate is
   skipped and counts as success. */
int NODA_cprofile_rebuild_add(NODA_CprofRebuild* r, const char* profile_id, const char* mc_type, const char* function,
                              const char* protocol, const char* sriov) {
  /* The order here is the order of fields in a line, which the parser and the field indexes rely
     on. */
  const char* fields[NODA_CPROF_FIELDS] = {r->serial, r->bus, profile_id, mc_type, function, protocol, sriov};
  /* Zeroed: duplicates are found by comparing whole fields, past each NUL. */
  char line[NODA_CPROF_FIELDS][NODA_CPROF_FIELD_CUT + 1] = {{0}};
  for (int i = 0; i < NODA_CPROF_FIELDS; ++i) copy_cut(line[i], fields[i], strlen(fields[i]));
  /* The whole line is compared, so a function's "NIC" and "NIC+RoCE" entries differ and are both
     kept, while the same entry met again is stored once. */
  for (int i = 0; i < r->count; ++i)
    if (memcmp(r->lines[i], line, sizeof line) == 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:Duplicate enrty found.\n", __func__);
      return 0;
    }
  if (r->count == r->capacity) {
    const int capacity = r->capacity ? 2 * r->capacity : 16;
    void* grown = NODA_malloc((size_t)capacity * sizeof line);
    if (!grown) return 1;
    if (r->count) memcpy(grown, r->lines, (size_t)r->count * sizeof line);
    NODA_free(r->lines);
    r->lines = grown;
    r->capacity = capacity;
  }
  memcpy(r->lines[r->count++], line, sizeof line);
  return 0;
}

/* Must be called with commit 0 as well, since it releases the gathered lines. Without commit
   nothing is appended, but the old lines, dropped in begin, do not come back. The first failed
   append ends the loop, and lines already appended stay. */
int NODA_cprofile_rebuild_end(NODA_CprofRebuild* r, int commit) {
  int failed = 0;
  for (int i = 0; commit && !failed && i < r->count; ++i) {
    const char* fields[NODA_CPROF_FIELDS];
    /* These point into r->lines, which is therefore released only after the loop. */
    for (int k = 0; k < NODA_CPROF_FIELDS; ++k) fields[k] = r->lines[i][k];
    failed = append_line(fields, NODA_CPROF_FIELDS);
  }
  NODA_free(r->lines);
  r->lines = NULL;
  r->count = r->capacity = 0;
  return failed;
}

/* --- the functions of one configured port ---------------------------------------------------- */

static const char* sriov_text(NODA_Desc pcie) {
  /* Bit 28 of the word at offset 20 decides whether byte 12 counts at all: with the bit set, 0
     gives "Disabled", 1 "Enabled" and anything else "N/A"; with it clear, the answer is "N/A"
     whatever the byte holds. */
  if (!(NODA_desc_u32(pcie, 20) & (1u << 28))) return "N/A";
  const uint8_t state = NODA_desc_u8(pcie, 12);
  return state == 0 ? "Disabled" : state == 1 ? "Enabled" : "N/A";
}

/* Walks the profile's descriptors once, in order, creating a node under port for each function on
   the given link and gathering lines in rebuild. State is carried between descriptors: a PCIE one
   sets the state and SR-IOV text for those after it, and a NIC, iSCSI or FCoE one sets the link
   for a RoCE one that follows. */
int NODA_enum_cfg_profile_port_function(NODA_Node* adapter, NODA_Node* port, uint32_t link, uint32_t query_type,
                                        uint32_t profile_id, uint32_t max_pf_count, const char* mc_type,
                                        NODA_CprofRebuild* rebuild) {
  uint8_t* profile = NODA_get_profile(adapter, query_type, profile_id, 0);
  if (!profile) return 1;
  char id_text[16];
  snprintf(id_text, sizeof id_text, "%u", profile_id);
  int result = 0;
  uint32_t created = 0, last_link = 0;
  uint8_t state = 0, mac[6] = {0};
  const char* sriov = "N/A";
  NODA_DescWalk w;
  NODA_Desc d;
  NODA_profile_walk_begin(&w, profile);
  while (NODA_desc_next(&w, &d)) {
    if (created >= max_pf_count) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:function count > max_pf_count.\n", __func__);
      break;
    }
    const uint8_t type = NODA_desc_type(d);
    char number[16];
    /* This text is both the FunctionNumber value and the key that pairs RoCE with its NIC, so its
       form must stay the same in both; function 10 becomes "0xa". */
    snprintf(number, sizeof number, "0x%x", NODA_desc_pf(d));
    if (type == NODA_DESC_PCIE) {
      state = NODA_desc_u8(d, 13);
      sriov = sriov_text(d);
    } else if (type == NODA_DESC_NIC || type == NODA_DESC_ISCSI || type == NODA_DESC_FCOE) {
      /* Stored before the link test, so a RoCE descriptor after a function on another link is
         skipped too. Only the low six bits count: 0x41 compares as link 1. */
      last_link = NODA_desc_link(d) & 0x3F;
      if (last_link != link || NODA_desc_vf_template(d)) continue;
      NODA_Node* fn = NODA_add_profile_function(port, create_ConfiguredProfile_Function, __func__);
      if (!fn) {
        result = 1;
        break;
      }
      ++created;
      memcpy(mac, d.p + NODA_desc_mac_offset(type), 6);
      NODA_set_child_value(fn, "Protocol", "%s", NODA_desc_protocol(type));
      NODA_set_child_value(fn, "FunctionNumber", "%s", number);
      NODA_set_mac_property(fn, mac);
      NODA_set_child_value(fn, "SRIOVState", "%s", sriov);
      NODA_set_child_value(fn, "State", "%s", state == 1 ? "Enabled" : "Disabled");
      /* A failed add marks the result but the walk goes on, so the port still gets its remaining
         nodes. */
      if (NODA_cprofile_rebuild_add(rebuild, id_text, mc_type, number, NODA_desc_protocol(type), sriov) != 0) result = 1;
    } else if (type == NODA_DESC_ROCE) {
      if (last_link != link || NODA_desc_vf_template(d)) continue;
      /* On a port that already has functions, RoCE adds no node: it changes the protocol of the
         NIC with the same number and gathers a second line, giving the NIC, NIC+RoCE pair that
         scan_line expects. Without such a NIC it is passed over. */
      if (NODA_find_first_instance(port, "Function")) {
        NODA_Node* nic = NODA_find_nic_profile_function(port, number);
        if (nic) {
          NODA_set_child_value(nic, "Protocol", "NIC+RoCE");
          if (NODA_cprofile_rebuild_add(rebuild, id_text, mc_type, number, "NIC+RoCE", sriov) != 0) result = 1;
        }
        continue;
      }
      NODA_Node* fn = NODA_add_profile_function(port, create_ConfiguredProfile_Function, __func__);
      if (!fn) {
        result = 1;
        break;
      }
      ++created;
      NODA_set_child_value(fn, "Protocol", "RoCE");
      NODA_set_child_value(fn, "FunctionNumber", "%s", number);
      NODA_set_mac_property(fn, mac);
      NODA_set_child_value(fn, "SRIOVState", "%s", sriov);
      NODA_set_child_value(fn, "State", "%s", state == 1 ? "Enabled" : "Disabled");
    }
  }
  /* Failures inside the walk use break, not return, so that the profile is released here on each
     path. */
  NODA_free(profile);
  return result;
}
