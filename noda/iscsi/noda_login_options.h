/* The login options and CHAP values of the initiator, of each target and
 * of each SendTargets portal, kept in intr_logopts.txt, savetgt.txt and
 * savestp.txt: loaded into the tree on every read, one field of the
 * owner's line rewritten on every change. The owner is the LogicalHBA,
 * Target or SendTargetPortal group; a line is the owner's when its key
 * fields (the three instance names, then the target name, or the portal's
 * address and port) equal the owner's, whole and letter case ignored. */
#ifndef NODA_ISCSI_NODA_LOGIN_OPTIONS_H
#define NODA_ISCSI_NODA_LOGIN_OPTIONS_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the nine values of the owner's line into the options group and
 * its Authentication group. Initiator: the last matching line wins, a
 * missing file gives 1. Target: the first, a missing file gives 0.
 * SendTargets portal: the first, a missing file gives 1. No matching line:
 * 0, the values unchanged. */
int NODA_get_initiator_loginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name);
int NODA_get_target_loginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name);
int NODA_get_stploginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name);

/* Replaces the named value (one of the nine, letter case ignored; another
 * name rewrites the line unchanged) in every line of the owner, by the
 * locked rewrite; a target's lines also become Persistent "True". 0; 1
 * when the file is missing, its lock is held, a key cannot be read or
 * the file cannot be written (nothing changed); 17 for a value holding
 * ',', CR or LF (nothing written). */
int NODA_set_initiator_loginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name,
                                    const char* value);
int NODA_set_target_loginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name,
                                 const char* value);
int NODA_set_stploginoptions(NODA_Node* owner, NODA_Node* options, NODA_Node* authentication, const char* name,
                             const char* value);

/* Replaces 'count' named values (at most nine) of the owner's lines, at
 * the owner's level (by its group name), in one rewrite: all reach the
 * file or none. Results as the set functions; 1 for any other owner. */
int NODA_set_owner_loginoptions(NODA_Node* owner, const char* const* names, const char* const* values, int count);

/* The initiator's current nine values (read through its accessors) stored
 * as they are into a login-options group and its Authentication. 0; 1
 * when a group is missing or a value cannot be read. */
int NODA_copy_initiator_options(NODA_Node* logical_hba, NODA_Node* options);

/* TargetType of a Target from the first savetgt.txt line of its logical
 * HBA and name. 0 (also without a file); 1 when the name cannot be read. */
int get_target_type(NODA_Node* target);

/* The accessors: get loads the file's values and answers the stored text;
 * set writes the file first and stores the value only when it was
 * written; a target's change reaches its sessions that are not logged in. */
int handle_initiator_loginoptions(NODA_Node* property, char* value, int mode);
int handle_initiator_authentication(NODA_Node* property, char* value, int mode);
int handle_target_loginoptions(NODA_Node* property, char* value, int mode);
int handle_target_authentication(NODA_Node* property, char* value, int mode);
int handle_stp_loginoptions(NODA_Node* property, char* value, int mode);
int handle_stp_authentication(NODA_Node* property, char* value, int mode);
int handle_TargetType(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
