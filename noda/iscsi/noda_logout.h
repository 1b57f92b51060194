/* Ending sessions: the Logout action of a Target, the removal of a
 * persistent login (firmware and target file) and the session check that
 * comes before a target or portal is deleted. */
#ifndef NODA_ISCSI_NODA_LOGOUT_H
#define NODA_ISCSI_NODA_LOGOUT_H

#include <stdint.h>

#include "engine/noda_tree.h"
#include "iscsi/noda_iscsi_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The persistent-login key (payload of the delete command). */
#define NODA_PERSISTENT_KEY_SIZE 480
enum {
  NODA_PK_TARGET_NAME = 0,
  NODA_PK_ADDRESS_SIZE = 224,
  NODA_PK_ADDRESS_TYPE = 227,
  NODA_PK_ADDRESS = 228,
  NODA_PK_PORT = 248,
  NODA_PK_ISID = 252, /* 0x80000000 | qualifier */
  NODA_PK_INITIATOR_NAME = 256
};
#define NODA_LOGOUT_ATTEMPTS 3

/* Logout of a Target's session (InstanceNumber, empty: the first). 0, 1,
 * the status of the session's deletion, or the last logout status. */
int do_Logout(NODA_Node* target, NODA_Node* action, char* params);
/* Deletes a session's persistent login (from the firmware on logical HBA
 * 0 only) and its lines of savetgt.txt. 0 or the delete command's status
 * (last status 127). */
int delete_persistent(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* target, const char* name,
                      const char* address, const char* port_text, uint16_t isid, const char* initiator_name);
/* Removes the boot mark of a session that is no longer logged in: flag
 * and, on generation 5, its flash TLV (307 when that fails). 0 or 1. */
int NODA_unmark_boot_session(NODA_Node* session, int32_t generation, const NODA_Route* r, const char* caller);
/* Walks the target's sessions (mode 1: those to 'portal' only): sets
 * 'logged_in' for one still logged in and cleans up the persistent logins
 * of the closed ones, but only when 'clean' is set, that is once the
 * caller knows the deletion goes ahead. 0, or 1 on a failure. */
int NODA_check_session_status(NODA_Node* target, const char* name, int32_t device_index, int* logged_in,
                              NODA_Node* action, NODA_Node* portal, int mode, int clean);

#ifdef __cplusplus
}
#endif

#endif
