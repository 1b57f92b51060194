// The adapter's VPD program-type list ("T<type>:<id>,<id>...T<type>:..."),
// which names the images an adapter takes whatever the family rules say.
#pragma once
#include <cstdint>

namespace maint {

// 0 when 'value' is listed under 'id' (within the text's first 256
// characters), else 1.
uint32_t FindIdInCompatList(const char* text, uint8_t id, uint8_t value);

}  // namespace maint
