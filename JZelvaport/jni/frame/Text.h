// Texts for NewStringUTF, which takes modified UTF-8: read from a bounded
// field (a value or fixed-size field filled by a peer may lack its NUL),
// with bytes that are not UTF-8 re-encoded instead of handed to the VM.
#pragma once
#include <string>
#include <string_view>

namespace jnibridge {

// The bytes of 'field' up to its first NUL as modified UTF-8: well-formed
// UTF-8 kept, four-byte sequences as their surrogate pair, and every other
// byte taken as the character of its value (Latin-1).
std::string ModifiedUtf8(std::string_view field);

}  // namespace jnibridge
