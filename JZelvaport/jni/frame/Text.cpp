#include "frame/Text.h"

#include <cstdint>

namespace jnibridge {

namespace {

void Put(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of a well-formed sequence at 'at' and its length; 0 when
// the bytes there are not one.
size_t Decode(std::string_view s, size_t at, uint32_t* cp) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const unsigned char c = b(0);
  const size_t left = s.size() - at;
  if (c >= 0xC2 && c <= 0xDF && left >= 2 && Continuation(b(1))) {
    *cp = ((c & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && left >= 3 && Continuation(b(1)) && Continuation(b(2))) {
    const uint32_t v = ((c & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && left >= 4 && Continuation(b(1)) && Continuation(b(2)) && Continuation(b(3))) {
    const uint32_t v = ((c & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
    if (v < 0x10000 || v > 0x10FFFF) return 0;
    *cp = v;
    return 4;
  }
  return 0;
}

}  // namespace

std::string ModifiedUtf8(std::string_view field) {
  field = field.substr(0, field.find('\0'));
  std::string out;
  out.reserve(field.size());
  for (size_t at = 0; at < field.size();) {
    const auto c = static_cast<unsigned char>(field[at]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    uint32_t cp = 0;
    const size_t n = Decode(field, at, &cp);
    if (n == 0) {
      Put(out, c);
      ++at;
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      Put(out, 0xD800 + (cp >> 10));
      Put(out, 0xDC00 + (cp & 0x3FF));
      at += n;
    } else {
      out.append(field.substr(at, n));
      at += n;
    }
  }
  return out;
}

}  // namespace jnibridge
