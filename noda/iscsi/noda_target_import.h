/* The target list a SendTargets discovery returns, imported into Target
 * and TargetPortal groups and the target file; and the choice of a free
 * ISID qualifier for a new session. */
#ifndef NODA_ISCSI_NODA_TARGET_IMPORT_H
#define NODA_ISCSI_NODA_TARGET_IMPORT_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Target list: u32 count, then entries of 228 + 32 x max(n, 1) bytes (u32
 * n, name char[224], n portal records of 32 bytes: type at 3, address at
 * 4, u16 port at 24, u32 portal group tag at 28). */
#define NODA_TL_ENTRY_HEAD 228
#define NODA_TL_PORTAL 32
#define NODA_TL_NAME_SIZE 224
/* Controllers of generation 2 and 3 take at most this many targets. */
#define NODA_TL_OLDER_LIMIT 128

/* Adds the listed targets and portals under the logical HBA and into the
 * target file; every walk stays within 'length' bytes. 0; 1 without the
 * groups above the logical HBA, an unreadable generation or a portal that
 * cannot be made. */
int BuildTargetInfoList(const uint8_t* list, uint32_t length, NODA_Node* logical_hba, NODA_Node* send_target_portal,
                        NODA_Node* action, const char* params);

#define NODA_ISID_NONE_FREE 65535
/* The smallest qualifier 0-65534 that no session of a target of that name
 * opened under that initiator name uses, anywhere in the tree; 65535 when
 * all are taken. */
uint16_t NODA_get_free_isid(const char* target_name, const char* initiator_name);
/* 1 when such a session uses the qualifier (or lacks either property). */
int NODA_isid_in_use(uint16_t qualifier, const char* target_name, const char* initiator_name);

#ifdef __cplusplus
}
#endif

#endif
