// Port maintenance of converged functions through the MAL_ layer: clearing
// the 10GBASE-T counters of a port and reading its transceiver pages (for
// the adapter access layer's transceiver reader).
#pragma once
#include <cstdint>

namespace coremodel {

// The status of the tag lookup (2: not a converged function) or of the
// clearing.
uint32_t Clear10GBaseTCounter(const uint8_t* wwn);
// Pages A0h and A2h (256 bytes each) of the board's port: the status of the
// WWN lookup, the tag lookup or the page read.
int ReadCnaTransceiverData(uint32_t board, uint8_t* pageA0, uint8_t* pageA2);

}  // namespace coremodel
