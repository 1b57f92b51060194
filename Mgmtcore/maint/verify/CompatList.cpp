#include "verify/CompatList.h"

#include <cstring>

namespace maint {

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

uint32_t FindIdInCompatList(const char* text, uint8_t id, uint8_t value) {
  constexpr size_t kExamined = 256;
  if (text == nullptr) return 1;
  const size_t end = strnlen(text, kExamined);
  size_t i = 0;
  for (;;) {
    while (i < end && text[i] != 'T') ++i;
    if (i >= end) return 1;
    ++i;
    uint32_t groupId = 0;
    for (; i < end && text[i] != ':'; ++i)
      if (HexValue(text[i]) >= 0) groupId = groupId * 16 + static_cast<uint32_t>(HexValue(text[i]));
    if (i >= end) return 1;
    ++i;
    if ((groupId & 0xFF) != id) continue;
    // The group of the id: its values up to the next "T" or the end.
    while (i < end && text[i] != 'T') {
      if (text[i] == '0' && i + 1 < end && (text[i + 1] == 'X' || text[i + 1] == 'x')) i += 2;
      uint32_t v = 0;
      size_t digits = 0;
      for (; i < end && HexValue(text[i]) >= 0; ++i, ++digits) v = v * 16 + static_cast<uint32_t>(HexValue(text[i]));
      if (digits > 0 && (v & 0xFF) == value) return 0;
      if (i < end && text[i] != 'T') ++i;  // the separator
    }
    return 1;
  }
}

}  // namespace maint
