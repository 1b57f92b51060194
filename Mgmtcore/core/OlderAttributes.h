// The HBA, port and port statistics lists of a local Fibre Channel port in
// the older id numbering (0x1-0x1D and 0x1001-0x1014), which remote hosts
// of older versions ask the agent for. They read only the HBA API, the
// older firmware reader and the additional counters: no converged
// functions, feature tags, SLI-4 records or model tables.
//
// All three follow the builder contract of core/HbaAttributes.h.
#pragma once
#include <cstdint>

namespace core {

// 0 (also when the firmware reader fails, the list then ends after 0x1004,
// or when the diagnostic state cannot be read, then without 0x1011); 72;
// 64; an HBA API status; 3 when the WWN has no board number (after most
// entries); 191.
uint32_t buildHbaAttributes2(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                             uint16_t capacity);

// The port state exactly as the HBA API gives it. 0; 72; 64; an HBA API
// status; 8 (stale and no port WWN); 191.
uint8_t buildPortAttributes2(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                             uint16_t capacity);

// 'extended' 1 adds the adapter's link and exchange counters (0x16-0x1D).
uint8_t buildPortStatistics2(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                             uint16_t capacity, int32_t extended);

}  // namespace core
