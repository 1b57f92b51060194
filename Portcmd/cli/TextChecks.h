// Text tests for numbers, addresses, key sizes, speeds and temperature words.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace portcmd {

// 1 when every character is a decimal digit (an empty text passes).
bool IsDecimalText(std::string_view text);
// "0x"/"0X" followed by at least one hex digit, or decimal digits only
// (an empty text passes).
bool IsNumberText(std::string_view text);
// Exactly "128", "256" or "512".
bool ParseKeySize(std::string_view text, uint32_t* size);

struct Temperature {
  int current;  // bits 0-7, signed
  int alarm;    // bits 8-15
  int warning;  // bits 16-23
};
Temperature SplitTemperatureWord(uint32_t word);

// Hex digits, ':' and '%' only, 2 to 7 colons, no group before a colon
// longer than 4 characters.
bool IsIPv6Text(std::string_view text);
// Canonical form: leading zeros of each group dropped, the first run of
// empty groups written "::", later ones "0". Other texts stay unchanged.
std::string NormalizeIPv6Text(std::string_view text);

// The text names this host: its computer name, "localhost" (any case),
// "127.0.0.1", "::1", or one of the root's own addresses (what the computer
// name stands for: core::OwnHostAddressTexts).
bool IsLocalHostName(const char* text);

// "Auto Detect", or "<n> Gbit/sec" with n in 1, 2, 4, 8, 16, 32 whose speed
// bit is in 'mask'.
bool IsSpeedInMask(std::string_view speedText, uint32_t mask);

// Case-insensitive comparison for keywords.
bool KeywordEquals(std::string_view a, std::string_view b);
std::string Lower(std::string_view text, size_t maxLength = std::string::npos);

}  // namespace portcmd
