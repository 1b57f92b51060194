// A WWN as registry key and value names spell it: 16 lower-case
// hexadecimal digits, two per byte in wire order.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace zdl {

inline std::string wwnText(const uint8_t* w) {
  char text[17];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  return text;
}

}  // namespace zdl
