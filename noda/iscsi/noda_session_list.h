/* The tree's mirror of the adapter's sessions: Session instances (one
 * Connection each) under the Target of each active session, made from
 * the list of active sessions and their records, with the negotiated
 * values copied into the tree. */
#ifndef NODA_ISCSI_NODA_SESSION_LIST_H
#define NODA_ISCSI_NODA_SESSION_LIST_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The work block of the mirror (1536 bytes): address text, port text,
 * session initiator name, ISID text. */
#define NODA_SESSION_WORK_SIZE 1536
enum { NODA_SW_ADDRESS = 0, NODA_SW_PORT = 256, NODA_SW_INITIATOR = 512, NODA_SW_ISID = 768 };

/* Mirrors every active session of the logical HBA (only those of 'target'
 * when given; a target without active session loses its Sessions). 0; 1
 * when a session cannot be mirrored (those before stay); the size query's
 * status when it fails. 'action' is replaced by the target's Login. */
int get_all_sessions(NODA_Node* logical_hba, int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* target,
                     NODA_Node* action, char* work);
/* Whether the connection the work block describes is mirrored already:
 * 0 with 'found' and the nodes; 335 for a Session without context; 1 when
 * a record cannot be read. */
int NODA_check_for_duplicate_session(NODA_Node* target, int32_t device_index, uint8_t domain, uint8_t port,
                                     const char* work, int* found, NODA_Node** session, NODA_Node** connection);
/* A new Session under the target (context: device index, handle, portal
 * group tag) with its negotiated values and the target's login options;
 * null on failure (nothing left). */
NODA_Node* NODA_add_session(NODA_Node* target, int32_t device_index, uint32_t session_handle, const uint8_t* negotiated,
                            NODA_Node* creator, NODA_Node* action, char* work, const char* portal_group_tag);
/* A new Connection of the session with its handle and negotiated values;
 * null on failure (nothing left). */
NODA_Node* NODA_add_connection(NODA_Node* session, uint32_t connection_handle, const uint8_t* negotiated);
/* The session part (login parameter block bytes 0-19) into a
 * SessionNegotiatedLoginOptions group; OR of the stores. */
int NODA_set_session_negotiated_props(NODA_Node* group, const uint8_t* session_part);
/* 'block' is a login parameter block (its connection part from byte 20):
 * the digests and CHAP values into the TargetLoginOptions of a Target or
 * the SessionLoginOptions of a Session. 0 or 1. */
int NODA_set_login_options_from_connection(NODA_Node* node, const uint8_t* block);
/* The digests, TCP MSS and CHAP method into a
 * ConnectionNegotiatedLoginOptions group; OR of the stores. */
int NODA_set_connection_negotiated_props(NODA_Node* group, const uint8_t* block);

/* Refresh of a Target: its sessions from the adapter, those that no
 * longer answer removed, its LUNs rebuilt (the host rescanned when they
 * changed). 0. */
int group_Target(NODA_Node* target);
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
