/* The iSCSI side of every adapter at library start: each iSCSI function
 * gets its initiator (LogicalHBA0), its initiator login options from
 * intr_logopts.txt, and the persistent targets of savetgt.txt; an adapter
 * that does not carry this host's marker first loses its own lines of the
 * three files (the marker is written only once they are gone). Also the Enabled accessor of a logical HBA. */
#ifndef NODA_ISCSI_NODA_ISCSI_STARTUP_H
#define NODA_ISCSI_NODA_ISCSI_STARTUP_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs once, last in the library's start. An adapter without an iSCSI
 * function or without a context is skipped; the others go on. 0; 1 when
 * there is no adapter or a logical HBA cannot be created. */
int NODA_iscsi_startup(void);

/* The logical HBA's initiator login options from its intr_logopts.txt line,
 * or the default line written and stored when it has none. 'prefix' is the
 * line key ("Vandrel%d,iSCSIPhysicalHBA%d,LogicalHBA%d"). 0; 1 when the
 * login-options groups are missing. */
int NODA_set_ini_loginopts_prop(NODA_Node* logical_hba, const char* prefix);

/* Drops the logical HBA's savetgt.txt lines that are not persistent
 * (field 19 "False") or cannot make a target (no name or address, port
 * empty or "0"); other lines are kept. 0; 1 when the file is missing or
 * cannot be rewritten. */
int NODA_delete_nonpersist_targets(const char* prefix);

/* The logical HBA's targets from its savetgt.txt lines: a target the
 * adapter did not report is made, a portal added unless a session or
 * portal goes there already, and the line's login options and CHAP values
 * stored; lines the sweep above drops are never applied. 0; 1 without the
 * file or when a target cannot be made. */
int NODA_set_target_loginopts_prop(const char* prefix, NODA_Node* logical_hba);

/* Removes every line of adapter 'adapter' ("Vandrel<n>" as the first
 * field) from savetgt.txt, savestp.txt and intr_logopts.txt. 0; 1 when a
 * file could not be rewritten. */
int NODA_forget_adapter_lines(int adapter);

/* Enabled of a logical HBA: "False" is refused with 47. */
int handle_LogicalHBA_Enabled(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
