// The pass-through services' check of a local port, shared inside the
// library (statistics data collection addresses virtual ports with it).
#pragma once
#include <cstdint>

namespace zdl {

// Whether 'wwpn' is one of the board's own ports, physical or virtual: 0
// and the virtual-port bits for its control codes (0 for the physical
// port); 3 port attributes unreadable, 1 the index lookup failed, 5 the
// driver has no virtual ports, 4 an unknown WWPN.
uint32_t validatePortId(uint32_t board, const uint8_t* wwpn, uint32_t* vpBits);

}  // namespace zdl
