// The keyword form of an adapter's FRU VPD record: for each keyword of a
// fixed table its two characters, a length byte and the record's bytes at
// the keyword's offset (the serial number's two halves exchanged).
#pragma once
#include <cstdint>

namespace cnaconfig {

inline constexpr uint32_t kFruVpdRecordSize = 1536;
inline constexpr uint32_t kFruVpdFormSize = 256;

// 'record' holds kFruVpdRecordSize bytes. 29 when *length is below the
// form's size; else the form over the start of 'out' and *length its size.
uint32_t FormatFruVpd(const uint8_t* record, uint8_t* out, uint32_t* length);

}  // namespace cnaconfig
