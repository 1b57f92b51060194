/* The targets the adapter's firmware knows (entered, or found by
 * SendTargets or iSNS) mirrored into Target and TargetPortal instances
 * and the target file. */
#ifndef NODA_ISCSI_NODA_DISCOVERED_H
#define NODA_ISCSI_NODA_DISCOVERED_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The adapter's targets of 'kind' (0 static, 1 discovered): the discovery
 * record's entity name set to the logical HBA's initiator name first (the
 * record's other fields kept as read), then each target's record; a new
 * target or portal gets its instance and its file line (field 7 empty,
 * Persistent as the adapter's session to it says); a portal whose line
 * cannot be written is not kept and makes the result 1. Counts are
 * bounded by the answers' sizes. 0; 1 or the failing command's status
 * (80, 81, 82, 31, 83 recorded). */
int get_all_targets(NODA_Node* logical_hba, int32_t device_index, uint8_t logical_hba_number, uint8_t port, int kind,
                    NODA_Node* unused_a, NODA_Node* unused_b, char* work);
/* "True" or "False" into 'out' (35 bytes) when an active session to the
 * target exists (bit 0 of its options: not persistent); unchanged
 * otherwise. 0; 1 when the sessions cannot be read. */
int NODA_get_tgt_persistent_val(NODA_Node* logical_hba, const char* name, char* out);

#ifdef __cplusplus
}
#endif

#endif
