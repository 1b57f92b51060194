/* CHAP settings of the initiator, a target or a SendTargets portal: the
 * ConfigureCHAP and DeleteCHAP actions of their Authentication groups. The
 * values go into the group's properties and the level's data file; a
 * target's sessions that are not logged in take them at once. */
#ifndef NODA_ISCSI_NODA_CHAP_H
#define NODA_ISCSI_NODA_CHAP_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Parameters: method, initiator CHAP name, initiator secret, target CHAP
 * name, target secret. A secret is 12-16 characters, or "0x" and an even
 * 24-32 hexadecimal digits. A name reaches the handler whole: one that
 * fills its whole parameter slot, with no room for its end, is refused
 * before (see NODA_do_action). 0 (also with the warning 137 of a one-way
 * method given initiator values); 1 with the last status of the first
 * refused check (nothing stored) or when a file write failed (the
 * properties stay as stored). */
int do_ConfigureCHAP(NODA_Node* authentication, NODA_Node* action, char* params);
/* Method "None", names and secrets empty. 0, or 1 when a file write
 * failed. */
int do_DeleteCHAP(NODA_Node* authentication, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
