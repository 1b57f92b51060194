// Driver and adapter information shared inside the library.
#pragma once
#include <cstdint>

namespace zdl {

// The port identifier from the adapter's vital product data: 20 bytes, the
// first the port's character ("0" for the first port), 0xFF for none.
// Returns the driver's ReturnCode, or 1 (bad board, no memory, failed
// device request; then the caller's bytes stay untouched).
int libzdlGetVPD(uint32_t board, uint8_t* portId);

// The HBA API port state of a link-state word: 2 online (bit 0), 7 error
// (bit 31), otherwise 1 (not determined).
inline uint8_t linkStateFromWord(uint32_t word) {
  if (word & 0x1) return 2;
  if (word & 0x80000000u) return 7;
  return 1;
}

}  // namespace zdl
