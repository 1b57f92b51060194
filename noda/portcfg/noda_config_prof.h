/* config_prof.txt: the configured profile of every profile-based adapter,
 * one line per configured PCI function: serial number, PCI bus number,
 * profile id, multichannel type, function number, protocol, SR-IOV state.
 * Serial and bus are the adapter key, with the function number the
 * function key (letter case ignored). A NIC function with RDMA has a
 * "NIC" line and after it a "NIC+RoCE" line. Every change goes through
 * the data-file rewrite (its lock, temporary file and text rule); a start
 * writes the file whole once, or leaves it alone when it reads as the
 * start would write it. */
#ifndef NODA_PORTCFG_NODA_CONFIG_PROF_H
#define NODA_PORTCFG_NODA_CONFIG_PROF_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_CPROF_FIELDS 7
#define NODA_CPROF_FIELD_CUT 34 /* a field is taken at most this long */
enum {
  NODA_CPROF_SERIAL = 0,
  NODA_CPROF_BUS = 1,
  NODA_CPROF_PROFILE_ID = 2,
  NODA_CPROF_MC_TYPE = 3,
  NODA_CPROF_FUNCTION = 4,
  NODA_CPROF_PROTOCOL = 5,
  NODA_CPROF_SRIOV = 6
};
typedef char NODA_CprofRecord[NODA_CPROF_FIELDS][256];

/* Splits a line into the record (fields cut to 34 characters, absent ones
 * empty); 0 when it belongs to the adapter (and with 'with_function' to
 * the function), non-zero otherwise. */
int NODA_compare_cprofile_data(const char* line, const char* serial, const char* bus, const char* function,
                               NODA_CprofRecord record, int with_function);

/* The adapter key: SerialNumber of the adapter, BusNumber of the PCI
 * group of its first physical function. 0, or 1 when unreadable. */
int NODA_cprofile_key(NODA_Node* adapter, char* serial, char* bus);

/* The record of the adapter (no function number: its first line) or of
 * one function (its "NIC+RoCE" line where it has one). 0 with the record
 * (all empty when no line matched); 1 when the key is unreadable or the
 * file is absent. */
int NODA_get_config_prof_prop(NODA_Node* adapter, const char* function, NODA_CprofRecord record, int with_function);

/* Rewrites field 'field' of the adapter's (or the function's) lines. 0;
 * 1 when the key is unreadable, the value breaks the text rule (last
 * status 17), no line matches, or the file cannot be rewritten: the file
 * stays as it was. */
int NODA_set_config_prof_prop(NODA_Node* adapter, const char* function, const char* value, int with_function,
                              int field);

/* Drops the adapter's lines. 0, or 1 when the file is absent or cannot be
 * rewritten. */
int NODA_delete_cfg_prof_from_file(const char* serial, const char* bus);

/* The rebuild of one adapter's lines during the configured-profile port
 * walk: begun (its old lines dropped), lines collected in walk order
 * (exact duplicates once), then appended at the end of the file. */
typedef struct NODA_CprofRebuild {
  char serial[256];
  char bus[256];
  int count;
  int capacity;
  char (*lines)[NODA_CPROF_FIELDS][NODA_CPROF_FIELD_CUT + 1];
} NODA_CprofRebuild;
int NODA_cprofile_rebuild_begin(NODA_Node* adapter, NODA_CprofRebuild* rebuild);
int NODA_cprofile_rebuild_add(NODA_CprofRebuild* rebuild, const char* profile_id, const char* mc_type,
                              const char* function, const char* protocol, const char* sriov);
/* With 'commit' the lines are appended; either way the rebuild is freed. */
int NODA_cprofile_rebuild_end(NODA_CprofRebuild* rebuild, int commit);

/* A start's collection of every adapter's lines: from its begin on, the
 * rebuilds, reads and edits act on lines kept in memory, and its end
 * writes the file once, whole (through its temporary file), unless the
 * file already reads so; it stays as it was when that write fails. The
 * end: 0, or 1 when the file could not be written. */
void NODA_cprofile_collect_begin(void);
int NODA_cprofile_collect_end(void);

/* Creates the Function instances of one configured port and collects
 * their lines. 0 or 1. */
int NODA_enum_cfg_profile_port_function(NODA_Node* adapter, NODA_Node* port, uint32_t link, uint32_t query_type,
                                        uint32_t profile_id, uint32_t max_pf_count, const char* mc_type,
                                        NODA_CprofRebuild* rebuild);

#ifdef __cplusplus
}
#endif

#endif
