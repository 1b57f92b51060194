// The two matches the CIM methods use to find a provider record of one job,
// port or adapter among many. A plain "contains" is wrong for both: job
// KVT:Job:1 is inside KVT:Job:12, and an empty or short provider text is
// inside every port text.
#pragma once
#include <string_view>

#include "cimclient/Cim.h"

namespace cim {

// True when 'key' stands in 'text' as a whole field: it begins at the start
// of the text or after a ':' and ends at the end of the text or before a
// ':'. An empty key never matches.
bool HasWholeField(std::string_view text, std::string_view key);
bool HasWholeField(const kvtcim::String& text, const kvtcim::String& key);

// The fewest hexadecimal digits a provider's address text must hold before
// it may be looked for in a port text (a MAC has 12, a WWN 16).
constexpr size_t kMinAddressDigits = 12;

// True when the port text, in its comparison form (NormalizeCimString),
// contains the provider's text in that form, and the provider's text holds
// at least kMinAddressDigits hexadecimal digits: an empty or short text never
// matches.
bool PortTextHoldsAddress(const kvtcim::String& portText, const kvtcim::String& providerText);

}  // namespace cim
