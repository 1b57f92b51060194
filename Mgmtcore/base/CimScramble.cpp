#include "base/CimScramble.h"

#include "base/Settings.h"

namespace core {

uint8_t CimScrambleKey() { return static_cast<uint8_t>(ReadDword(Setting::CimScrambleKey).value); }

void ScramblePassword(const char* text, size_t length, char* out) {
  const uint8_t key = CimScrambleKey();
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^ key);
}

bool PasswordScramblesCleanly(const char* text, size_t length) {
  const uint8_t key = CimScrambleKey();
  for (size_t i = 0; i < length; ++i) {
    const char c = static_cast<char>(static_cast<uint8_t>(text[i]) ^ key);
    if (c == '\0' || c == ',' || c == '#' || c == '\r' || c == '\n') return false;
  }
  return true;
}

}  // namespace core
