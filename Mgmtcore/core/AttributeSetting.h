// Changing one adapter or port setting named by its attribute id, and the
// current link state of a port as a tiny attribute list.
#pragma once
#include <cstdint>

namespace core {

// Routes the value to the operation that owns the setting: 0x248 VN-tag
// state, 0x337 PFC throttle, 0x351 configured port speed (a text of 1 to
// 256 bytes), 0x355 SR-IOV, 0x356 iSCSI boot, 0x360 FEC, 0x361 VEPA (a
// 32-bit value for all others). The action's status; 4 for a null buffer,
// an id not in the table or a size the id does not take; 251 for PFC
// throttle on a port that is not an FCoE function and for FEC on an
// adapter without FEC.
uint32_t SetAdapterAttribute(const uint8_t* wwn, uint16_t id, const void* value, uint32_t size);

// The port-state list: 0x306 (the function's link) and, for converged
// functions, 0x322 (the physical port). Unlike the other lists its size
// counts the entries only, so 'capacity' is the room for entries. The
// count is set whatever the status: 0; 72; 64; an HBA API status; 8; 191.
uint32_t KvtCNAGetPortState(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t capacity);

}  // namespace core
