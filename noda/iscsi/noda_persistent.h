/* A persistent session: the firmware keeps the login and opens it again
 * after a restart. The request has the login request's layout; the session
 * is recorded in the target file once the firmware has accepted it. */
#ifndef NODA_ISCSI_NODA_PERSISTENT_H
#define NODA_ISCSI_NODA_PERSISTENT_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Asks the firmware to keep the session (its parameter block: 'params'
 * of 600 bytes, or the defaults filled from the target's login options)
 * and writes its target-file line. 0; 1 for a refused argument, a refused
 * login (last status 25 for authentication, 243 for a digest mismatch) or
 * a request that cannot be filled; 8 for a CHAP secret longer than 16
 * bytes (nothing sent); otherwise the firmware command's status. */
int make_session_persistent(NODA_Node* target, const char* address, const char* port, uint16_t isid,
                            const uint8_t* params, const char* boot, const char* initiator_name, int32_t eto);
/* Fills a zeroed 1,420-byte request: names, alias, ISID qualifier (71 when
 * a session of that target and initiator name has it), flags, ETO (0 goes
 * out as -1), address and port. 0 or 1. */
int NODA_update_target_params(uint8_t* request, NODA_Node* logical_hba, NODA_Node* target, uint16_t isid,
                              const char* address, const char* port, const char* boot, const char* initiator_name,
                              int32_t eto);

#ifdef __cplusplus
}
#endif

#endif
