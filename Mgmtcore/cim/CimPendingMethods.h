// What the wrappers read that is not built yet: each answers 2 ("Not
// Supported"), so its wrapper takes the fallback its field has (the
// feature list: ConfiguredPortSpeed "Not Available"). The work that builds
// it replaces its call here and removes the line.
#pragma once
#include <cstdint>

#include "cim/CimClientApi.h"
#include "mgmtcore/rm_api.h"

namespace cim::pending {

// CimGetHBAFeatureList: the port's feature bytes.
inline uint32_t HbaFeatureList(const CIMCredentials&, HBA_WWN, uint8_t*) { return kStatusNotSupported; }

}  // namespace cim::pending
