// The password scrambler of the CIM credential files (the defaults file
// kvtucim.dll and the CIM host file kvthbacimhosts.dll): every byte is
// combined with one key byte by exclusive-or, so the same routine scrambles
// and unscrambles. Every reader and writer of these files (command-line
// program, discovery, SAN report) uses this one key.
//
// This is obfuscation, not protection: the files that hold scrambled
// passwords are created readable by their owner only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace core {

// High bit set: printable ASCII never scrambles into a separator of the
// files (':', ',', '#', line ends) or a NUL.
inline constexpr uint8_t kCimPasswordScrambleKey = 0xA5;

// Writes 'length' scrambled bytes of 'text' to 'out'; the output is not
// terminated (callers zero it first).
inline void ScramblePassword(const char* text, size_t length, char* out) {
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^ kCimPasswordScrambleKey);
}

}  // namespace core
