/* A target's login options or CHAP values changed: its sessions that are
 * not logged in ("Closed", "Login failed") lose their persistent logins
 * and are made persistent again with the target's current values. Logged
 * in sessions keep what they negotiated until their next login. */
#ifndef NODA_ISCSI_NODA_RELOGIN_H
#define NODA_ISCSI_NODA_RELOGIN_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when every such session was recreated (or there was none to handle
 * among existing sessions); 1 without any Session (traced), or at the
 * first session that cannot be recreated (those before stay recreated).
 * Callers ignore the result; the last status tells what failed. */
int NODA_update_session_authentication(NODA_Node* target);

#ifdef __cplusplus
}
#endif

#endif
