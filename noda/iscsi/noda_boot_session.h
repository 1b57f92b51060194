/* The boot-session mark of a Session (iSCSIBoot): the firmware's session
 * option flag 0x100 and, on controllers of generation 5, the boot target
 * in flash (region 3, region 2 for mutual CHAP). */
#ifndef NODA_ISCSI_NODA_BOOT_SESSION_H
#define NODA_ISCSI_NODA_BOOT_SESSION_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_SESSION_BOOT 0x100u
#define NODA_SET_BOOT_TARGET_SIZE 528

/* Sets or clears the flag for "True" or "False" through the firmware
 * (nothing sent when iSCSIBoot, read from the firmware, already says so).
 * 0 or 1. */
int NODA_configure_boot_target(NODA_Node* session, uint32_t options, const char* wanted, int32_t device_index,
                               uint8_t domain, uint8_t port);
/* The iSCSIBoot property. */
int handle_boot_session(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
