// What the download asks of the board itself: its family, a feature tag of
// its port, and the adapter's VPD program-type list.
#pragma once
#include <cstdint>
#include <string>

namespace maint {

uint32_t BoardFamily(uint32_t board);
// True when the board's port has the feature tag with value 1.
bool BoardFeatureOn(uint32_t board, uint32_t tag);
// The VPD program-type list of the driver's adapter record ("" for none).
std::string AdapterVpdProgTypes(uint32_t board);

}  // namespace maint
