// Entries of the system event log under the product's source.
#pragma once
#include <cstdint>

namespace core {

inline constexpr const char* kEventSourceName = "Korvat HBA Management";

// Event types the callers pass.
inline constexpr uint16_t kEventTypeError = 1;
inline constexpr uint16_t kEventTypeWarning = 2;
inline constexpr uint16_t kEventTypeInformation = 4;

// Reports one event (category 0, no raw data) with the given type, id and
// insertion strings under kEventSourceName. Always 0: when the source
// cannot be registered nothing is written. Null strings count as "".
int WriteSystemEventLog(uint16_t type, uint32_t eventId, const char* const* strings, uint32_t count);

}  // namespace core
