/* The initiator's iSCSI name and alias (InitiatoriSCSIName group of a
 * LogicalHBA): read from the firmware of the logical HBA, and written to
 * LogicalHBA0 of every iSCSI port of every adapter, as the initiator
 * identity is one per host. */
#ifndef NODA_ISCSI_NODA_INITIATOR_NAME_H
#define NODA_ISCSI_NODA_INITIATOR_NAME_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_NAME_PARAMS_SIZE 260
#define NODA_NAME_PARAMS_NAME 4
#define NODA_NAME_PARAMS_ALIAS 228
#define NODA_NAME_PARAMS_ALIAS_SIZE 32

/* InitiatoriSCSIName and InitiatorAlias of the logical HBA from the
 * firmware. 0, 1 without the group, or the command's status (110). */
int get_name_params(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* logical_hba);
/* Writes the name (property InitiatoriSCSIName) or alias (InitiatorAlias)
 * to every port, stopping at the first that fails (110 or 111; ports
 * already written keep the new value). 0, or 1 without an adapter. */
int NODA_set_initatorIQN_alias(NODA_Node* property, const char* value);
/* The InitiatoriSCSIName of LogicalHBA<n> beside 'node' (a child of an
 * iSCSIPhysicalHBA) read from the firmware into 'out' (256 bytes). 0 or 1. */
int NODA_get_lhba_initiator_name(NODA_Node* node, char* out, int32_t n);

int handle_name_params(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
