/* The SR-IOV virtual functions the NIC driver has allocated behind a NIC
 * function, shown as its NICLogicalHBA groups. */
#ifndef NODA_MAINT_NODA_VFS_H
#define NODA_MAINT_NODA_VFS_H

#include <stdint.h>

#include "device/noda_devstate.h"
#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Asks the NIC driver about virtual functions 0 to 63 and counts the
 * allocated ones; with 'create' each gets a NICLogicalHBA below
 * 'nic_group' with its VFID (one that cannot be created is not counted).
 * Always 0. */
#define NODA_MAX_VFS 64
#define NODA_OID_VF_INFO 0xFF0202A6u
#define NODA_VF_INFO_SIZE 588
int NODA_Get_VF_Info(NODA_DeviceHandle handle, int32_t* count, int create, NODA_Node* nic_group);
/* NODA_Get_VF_Info on the NIC handle of a device index. */
int NODA_count_vfs(NODA_Node* nic_group, int32_t index, int32_t* count, int create);

#ifdef __cplusplus
}
#endif

#endif
