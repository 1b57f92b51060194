// Letter case of the ASCII letters only, as CIM names and keywords compare:
// other units are left as they are.
#pragma once

namespace kvtcim {

inline char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace kvtcim
