// Finding one setting instance among many by an id field: the provider's
// ids hold ':'-separated fields, and a plain "contains" takes LUN 10's id
// for LUN 1's or serial AB12345's data for AB1234's.
#pragma once
#include <cstdint>

#include "cim/CimClientApi.h"

namespace cim {

// The first instance of the class, in enumeration order (cache flags as
// given), whose property's text holds 'key' as a whole field
// (HasWholeField, both compared in lower case): 0 with a copy; 412 when
// none does (at once for an empty key); the enumeration's status when it
// fails.
uint32_t GetCimInstanceByField(CimClientApi& session, const char* className, const char* property,
                               const kvtcim::String& key, kvtcim::CIMInstance& out,
                               uint32_t flags = kCimCacheReadStore);

}  // namespace cim
