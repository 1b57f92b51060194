#include "commands/NumberArgs.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace portcmd::commands {

namespace {

bool Parse(const char* text, int base, uint64_t* value) {
  if (text == nullptr) return false;
  while (*text == ' ' || *text == '\t') ++text;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, base);
  if (errno != 0 || end == text || *end != '\0') return false;
  *value = v;
  return true;
}

}  // namespace

bool ParseWholeNumber(const char* text, uint64_t* value) { return Parse(text, 0, value); }

uint32_t LeadingUnsigned32(const char* text) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint64_t magnitude = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*text - '0');
    if (magnitude > kMax) return static_cast<uint32_t>(kMax);
  }
  const uint32_t value = static_cast<uint32_t>(magnitude);
  return negative ? 0u - value : value;
}

std::optional<int64_t> WholeDecimal(const char* text) {
  if (text == nullptr) return std::nullopt;
  const char* digits = text;
  while (std::isspace(static_cast<unsigned char>(*digits))) ++digits;
  if (*digits == '-' || *digits == '+') ++digits;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return static_cast<int64_t>(value);
}

int32_t LeadingSigned32(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace portcmd::commands
