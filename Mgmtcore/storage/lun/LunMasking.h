// LUN lists, LUN masking and optimized-access (OAS) LUNs of this host's
// Fibre Channel ports: the driver library does the work; these routines
// pick the board, check the port's support, turn the driver's records into
// the management records of mgmtcore/rm_api.h (RM_LunList, RM_OASLunList,
// RM_OASLunListV2, RM_OASLunInfo) and keep a LUN from being masked and
// OAS-enabled at once (375 both ways).
//
// Every routine answers a management status and keeps no state: each list
// is read anew. WWNs are 8 raw bytes; the OAS routines take the initiator
// (a virtual port of the port, or the port itself) after the port.
// Options: 0 the driver, 1 its stored configuration, 2 both (the set
// routines; anything else is refused with 4 before anything is sent).
#pragma once
#include <cstdint>

namespace storage {

using Wwn = const uint8_t*;

uint32_t KVT_GetLunList(Wwn port, Wwn target, uint32_t option, void* list);
uint32_t KVT_GetOASLunList(Wwn port, Wwn initiator, Wwn target, uint32_t option, void* list);
uint32_t KVT_GetOASLunListV2(Wwn port, Wwn initiator, Wwn target, uint32_t option, void* list);
uint32_t KVT_SetLunMask(Wwn port, Wwn target, uint32_t option, uint32_t firstLun, uint32_t count, uint32_t operation);
uint32_t KVT_GetLunUnMaskByHba(Wwn port, uint32_t option, uint32_t* flag);
uint32_t KVT_GetLunUnMaskByTarget(Wwn port, Wwn target, uint32_t option, uint32_t* flag);
uint32_t KVT_RescanLuns(Wwn port, Wwn target);
// lun: the LUN number (FCP LUN byte 1), -1 every OAS LUN of the pair (state 0 only).
uint32_t KVT_SetOASLunState(Wwn port, Wwn initiator, Wwn target, int32_t lun, uint32_t state, uint32_t option);
// info: an RM_OASLunInfo.
uint32_t KVT_SetOASLunInfo(Wwn port, Wwn initiator, Wwn target, uint32_t option, const void* info);

}  // namespace storage
