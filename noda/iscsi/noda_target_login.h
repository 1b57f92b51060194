/* The Login action of a Target: portal, initiator name and ISID qualifier
 * chosen, a persistent login registered, the login request sent, and the
 * Session and Connection made from the answer (then LUNs, ETO and, on
 * generation 5, the boot target in flash). */
#ifndef NODA_ISCSI_NODA_TARGET_LOGIN_H
#define NODA_ISCSI_NODA_TARGET_LOGIN_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Login (IPAddress, PortNumber, SessionInitiatorName, ISIDQualifier,
 * BootTarget, all optional). 0; 1 with the last status; or the status of
 * the failed command (25, 243, 8 for a secret the request cannot carry). */
int do_Login(NODA_Node* target, NODA_Node* action, char* params);
/* The ISID qualifier of a login: a closed session to that portal is
 * reused (found 1); else the wanted qualifier (71 when in use) or the
 * lowest free one. 0 or 1. */
int NODA_get_isid(NODA_Node* target, const char* wanted, const char* name, const char* initiator, const char* address,
                  const char* port, int* found, uint16_t* isid, NODA_Node** session);

#ifdef __cplusplus
}
#endif

#endif
