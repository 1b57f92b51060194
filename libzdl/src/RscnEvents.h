// RSCN events of a board's ports (event masks 2 and 64 of
// ZDL_RegisterForEvent): one thread per registration switches the driver's
// RSCN kind on for its port or ports, subscribes a sink of its own to the
// ELS events and calls the slot's callback with each RSCN payload.
#pragma once
#include <cstdint>

#include "Boards.h"
#include "plat/handles.h"

namespace zdl::rscn {

// The thread once it is set up, null when it cannot be (traced with the
// thread's exit code): the physical port's RSCNs, or the virtual ports'.
plat::Handle WmiRegisterPortRscn(uint32_t board, uint32_t outSize, DrvEventReg& slot);
plat::Handle WmiRegisterVPortRscn(uint32_t board, uint32_t outSize, DrvEventReg& slot);
// Ask the slot's thread to stop and wait until it has (not when called on
// that thread), then clear the slot's mask. The handles stay for the caller.
void WmiUnRegisterRscn(DrvEventReg& slot);

// Switch RSCN off for the port unless a WMI event registration of that
// port still holds ELS sub-category 32, or another RSCN thread the port:
// 0, 1 failure or bad board, 3 node WWN not found, 16 no board table.
int RscnEventControl(uint32_t board, const uint8_t* wwpn);

// True while an RSCN thread of the board keeps RSCN switched on for the
// port (the physical port, or a virtual port of its list): the end of a
// WMI event registration of the port leaves the switch on for it.
bool rscnThreadHoldsPort(uint32_t board, const uint8_t* wwpn);

}  // namespace zdl::rscn
