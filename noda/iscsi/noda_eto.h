/* The extended time-out (ETO) of a target: a setting of each of its
 * sessions in the firmware, shown as the Target's ETO; targets without a
 * session show the controller's default. */
#ifndef NODA_ISCSI_NODA_ETO_H
#define NODA_ISCSI_NODA_ETO_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The session configuration: what the write takes of the read answer. */
#define NODA_SESSION_CONF_WRITE_SIZE 280
#define NODA_SESSION_CONF_QUERY_SIZE 276

/* Stores the ETO of the target's first session ("N/A" on an adapter
 * without ETO). 0; 1 without a session or its context; the failing
 * status (last status 31 or 86). */
int get_eto_prop(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* target);
/* Writes the ETO text (a number, automatic base) into one session, then
 * refreshes the property. 0, or the failing status (31, 86, 87). */
int set_eto_prop(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* target, const char* eto,
                 uint32_t session_handle);
/* The Target's ETO property. */
int handle_ETO(NODA_Node* property, char* value, int mode);
/* Targets of a logical HBA without a session get the controller's
 * default ETO. 0 or 1. */
int refresh_eto(NODA_Node* logical_hba, uint8_t domain, uint8_t port);
/* refresh_eto for every logical HBA of every adapter, after the start. 0. */
int NODA_refresh_all_eto(void);

#ifdef __cplusplus
}
#endif

#endif
