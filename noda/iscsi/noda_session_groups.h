/* The group refreshes of a target's sessions and LUNs. */
#ifndef NODA_ISCSI_NODA_SESSION_GROUPS_H
#define NODA_ISCSI_NODA_SESSION_GROUPS_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A Session's attributes from the adapter: 1 when that fails; 0 also for
 * a session without context. */
int group_Session(NODA_Node* session);
/* A LUN group is served while one of its target's sessions answers: 0 at
 * the first whose attributes refresh, else 1. */
int group_LUN(NODA_Node* lun);

#ifdef __cplusplus
}
#endif

#endif
