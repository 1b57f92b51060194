#include "base/FileNames.h"

#include <cstdint>
#include <cstdio>

namespace core {

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name.size() > kMaxPlainFileName) return false;
  if (name.find("..") != std::string_view::npos) return false;
  if (name.find_first_of("\\/:") != std::string_view::npos) return false;
  for (const unsigned char c : name)
    if (c < 0x20) return false;
  return true;
}

std::optional<std::string> PlainBaseName(std::string_view name) {
  const size_t separator = name.find_last_of("\\/");
  const std::string_view base = separator == std::string_view::npos ? name : name.substr(separator + 1);
  if (!IsPlainFileName(base)) return std::nullopt;
  return std::string(base);
}

namespace {

// The length of the valid UTF-8 sequence at s[i] of two or more bytes, 0
// when none starts there (a lone byte of 0x80 or above, an overlong or cut
// sequence).
size_t Utf8SequenceAt(std::string_view s, size_t i, uint32_t* codePoint) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  uint32_t cp = 0, lowest = 0;
  if ((b0 & 0xE0) == 0xC0) n = 2, cp = b0 & 0x1F, lowest = 0x80;
  else if ((b0 & 0xF0) == 0xE0) n = 3, cp = b0 & 0x0F, lowest = 0x800;
  else if ((b0 & 0xF8) == 0xF0) n = 4, cp = b0 & 0x07, lowest = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3F);
  }
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *codePoint = cp;
  return n;
}

void AppendEscaped(std::string& shown, unsigned char c) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  shown += hex;
}

}  // namespace

bool LoggableAsItIs(std::string_view text) {
  for (const char c : text)
    if (c < 0x20 || c >= 0x7F || c == '\\') return false;
  return true;
}

std::string LoggableName(std::string_view name) {
  if (LoggableAsItIs(name)) return std::string(name);
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    uint32_t codePoint = 0;
    if (const size_t n = c >= 0x80 ? Utf8SequenceAt(name, i, &codePoint) : 0; n > 0) {
      // A character past ASCII stays as it is, but the C1 controls
      // (U+0080-U+009F), which a terminal obeys as ESC sequences.
      for (size_t k = 0; k < n; ++k) {
        if (codePoint <= 0x9F) AppendEscaped(shown, static_cast<unsigned char>(name[i + k]));
        else shown += name[i + k];
      }
      i += n;
      continue;
    }
    const bool escapeLike = c == '\\' && i + 1 < name.size() && name[i + 1] == 'x';
    // A lone byte 0x80-0x9F is a C1 control to an 8-bit terminal (0x9B
    // starts a control sequence as ESC [ does).
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || escapeLike) AppendEscaped(shown, c);
    else shown += static_cast<char>(c);
    ++i;
  }
  return shown;
}

}  // namespace core
