/* The persistent target file savetgt.txt (one line per target portal or
 * persistent session) and the SendTargets file savestp.txt (one line per
 * SendTargets portal): the duplicate test, the two appends, the start-up
 * check that deletes damaged files, the sync and load of a logical HBA's
 * targets, and the removal of lines by key. The line rules are
 * noda_datafile.h's. */
#ifndef NODA_ISCSI_NODA_TARGET_FILE_H
#define NODA_ISCSI_NODA_TARGET_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ISID value meaning "no ISID" in keys. */
#define NODA_NO_ISID 0xFFFFFu

enum { NODA_FILE_TARGETS = 0, NODA_FILE_SENDTARGETS = 1, NODA_FILE_LOGICAL_HBA = 2 };

/* 1 when the file (kind 0 savetgt.txt: target portal, or session with an
 * ISID; kind 1 savestp.txt: SendTargets portal) has a line with that key. */
int NODA_check_for_duplicate_tgt(NODA_Node* adapter, NODA_Node* function, NODA_Node* logical_hba, const char* name,
                                 const char* address, const char* port, int kind, uint32_t isid);
/* The line of a target portal with the initiator's login options, unless
 * one exists; the options are stored into the target too. 0; 1 when a
 * property is missing or the line cannot be written; 17 when a value holds
 * ',', CR or LF (nothing written). */
int NODA_add_target_into_file(NODA_Node* logical_hba, NODA_Node* target, const char* name, const char* address,
                              const char* port, NODA_Node* unused, const char* persistent);
/* The line of a persistent session with the target's login options,
 * unless one exists. 0; 1 when a property is missing or the line cannot
 * be written; 17 when a value breaks the text rule. */
int NODA_update_tgt_entry(NODA_Node* logical_hba, NODA_Node* target, const char* address, const char* port,
                          uint16_t isid, const char* persistent);
/* Deletes each of savetgt.txt, savestp.txt and intr_logopts.txt that has
 * an unsound line (wrong comma count, wrong first tokens, empty). 0. */
int NODA_check_for_corrupted_database(void);
/* Deletes the targets (and portals) of the logical HBA that the target
 * file does not name. 0; 1 without parents or when a name cannot be read. */
int NODA_sync_targets_with_file(NODA_Node* logical_hba);
/* Creates the targets and portals the target file names for the logical
 * HBA. 0; 1 when a target, portal or options group cannot be made. */
int add_target_from_file(NODA_Node* logical_hba);
/* Removes lines by key: kind 0 a target portal's (isid NODA_NO_ISID) or a
 * session's lines of savetgt.txt, kind 1 a SendTargets portal's line of
 * savestp.txt (no name), kind 2 every savetgt.txt line of the logical
 * HBA. 0 or 1. */
int NODA_remove_entry_from_file(NODA_Node* logical_hba, const char* name, const char* address, const char* port,
                                uint32_t isid, int kind);

/* Stores four login options (InitialR2T, ImmediateData, HeaderDigest,
 * DataDigest) and then five CHAP values (AuthenticationMethod, the two
 * names and secrets) from consecutive fields into a login-options group
 * and its Authentication. 0; 1 without the Authentication group. */
int NODA_store_login_options(NODA_Node* options, char fields[][256]);
/* The key of a logical HBA's lines ("Vandrel%d,iSCSIPhysicalHBA%d,
 * LogicalHBA%d") into 'out'; 0, or 1 when the logical HBA has no
 * function or adapter above it. */
int NODA_logical_hba_key(NODA_Node* logical_hba, char* out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
