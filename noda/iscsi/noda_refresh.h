/* A logical HBA's targets brought in line with the target file and the
 * adapter: RefreshAvailableTargets of its Discovery group (file, the
 * adapter's targets, SendTargets discovery on every portal, sessions,
 * LUNs), and the set-up of a logical HBA at start-up (iSCSI switched on,
 * addresses, routes, ARP entries, targets, sessions, LUNs). */
#ifndef NODA_ISCSI_NODA_REFRESH_H
#define NODA_ISCSI_NODA_REFRESH_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 46 when the logical HBA is disabled, else refresh_targets. */
int do_RefreshAvailableTargets(NODA_Node* discovery, NODA_Node* action, char* params);
/* 0; 1 when the file or the adapter's targets cannot be merged, or when a
 * portal's discovery failed (79 "<failed> out of <portals> ..."); sessions
 * and LUNs are rebuilt whatever the discoveries gave. */
int refresh_targets(NODA_Node* logical_hba, uint8_t logical_hba_number, uint8_t port, NODA_Node* group,
                    NODA_Node* action, char* params);
/* Enabled set to 'enable'; the routable IPv6 addresses; interfaces,
 * routes, ARP entries and the adapter's static targets; then, when all of
 * those succeeded, sessions and LUNs. 0 or the first failing status. */
int setup_iscsi(NODA_Node* logical_hba, const char* enable, NODA_Node* group, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
