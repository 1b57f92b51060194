#include "commands/NumberArgs.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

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
bool ParseWholeDecimal(const char* text, uint64_t* value) { return Parse(text, 10, value); }

}  // namespace portcmd::commands
