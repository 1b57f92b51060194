// The feature list of a port of a CIM host (the CIM routes of
// RM_GetHBAFeature and RM_GetHBAFeatureList): the provider's own list when
// it offers one, else a list derived from the provider's kind and major
// version, the port's type and, for a few features, the adapter's type and
// hardware version.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace cim {

// The entries the provider's list fills.
inline constexpr uint32_t kCimFeatureListEntries = 512;

// One feature: 0 with '*value'; a feature no rule names answers 1 and
// leaves '*value' alone. Each call resolves the host and asks the provider
// again (its list, version and the port's type).
uint32_t RouteCimGetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value);
// The whole list into 'features' (the provider's 512 entries, or the
// derived entries up to 432; the entries no rule names keep what the caller
// had). 'entries' is not looked at. 1 for a provider of an unknown kind.
uint32_t RouteCimGetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t entries, uint8_t* features);

}  // namespace cim
