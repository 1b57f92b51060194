/* The LUNs of a target: LUN groups rebuilt from REPORT LUNS on every open
 * session, the host's disk rescan, the ReScanLUNS, StdInquiry and
 * SCSIWrite actions and the LUN properties (identity, size, number). */
#ifndef NODA_ISCSI_NODA_LUNS_H
#define NODA_ISCSI_NODA_LUNS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rebuilds the target's LUN groups (the first LUN of each session made with
 * 'group', 'action' and 'params'); writes "1" into 'changed' (256 bytes)
 * when a LUN is new or the count differs from before, else "0", after each
 * session that answered. 0; 42 without a Session; 90 when a session's
 * REPORT LUNS failed on the mailbox; 1 when a LUN group cannot be made; or
 * the status of deleting the old ones. */
int NODA_refresh_target_luns(NODA_Node* target, uint8_t domain, uint8_t port, NODA_Node* group, NODA_Node* action,
                             char* params, char* changed);

/* The host's disk rescan: the partitioning tool runs a private script
 * ("Rescan", "list disk") and is awaited; the script is removed after.
 * 0, or the platform error of a launch that failed. */
int NODA_rescan_disks(NODA_Node* target, uint8_t domain, uint8_t port);
/* Real time the partitioning tool may take. */
#define NODA_RESCAN_TIMEOUT_MS 120000u

/* Refreshes DeviceVendorName, DeviceModelNumber, LUNType and
 * LUNSerialNumber of a LUN through its target's first session. 0, 1 or the
 * failing command's result. */
int get_lun_inquiry_props(uint8_t domain, uint8_t port, NODA_Node* lun);

/* Actions: ReScanLUNS of a Target; StdInquiry and SCSIWrite of a LUN. */
int do_ReScanLUNS(NODA_Node* target, NODA_Node* action, char* params);
int do_StdInquiry(NODA_Node* lun, NODA_Node* action, char* params);
int do_SCSIWrite(NODA_Node* lun, NODA_Node* action, char* params);

/* Accessors of the LUN properties (read-only; the mode is ignored). */
int handle_lun_inquiry_props(NODA_Node* property, char* value, int mode);
int handle_lun_capacity_props(NODA_Node* property, char* value, int mode);
int handle_LUNNumber(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
