#include "base/SecretMask.h"

#include <cstring>

#include "plat/text.h"

namespace core {

namespace {

constexpr std::string_view kSecretNameParts[] = {
    "password", "passwd", "secret", "credential", "digest", "passphrase", "privatekey",
};

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

bool isValueEnd(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ')' || c == '\n' || c == '\r'; }

bool looksSecret(std::string_view name) {
  std::string lower = plat::toLowerAscii(name);
  for (std::string_view part : kSecretNameParts) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string MaskSecret(std::string_view secret) { return secret.empty() ? std::string() : std::string(kMaskedText); }

std::string MaskSecretAssignments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (!isNameChar(text[i])) {
      out += text[i++];
      continue;
    }
    size_t nameStart = i;
    while (i < text.size() && isNameChar(text[i])) ++i;
    std::string_view name = text.substr(nameStart, i - nameStart);
    out.append(name);
    // Separator: optional blanks, then '=' or ':', then optional blanks.
    size_t j = i;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j >= text.size() || (text[j] != '=' && text[j] != ':')) continue;
    ++j;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (!looksSecret(name)) continue;
    out.append(text.substr(i, j - i));
    size_t valueEnd = j;
    while (valueEnd < text.size() && !isValueEnd(text[valueEnd])) ++valueEnd;
    out += MaskSecret(text.substr(j, valueEnd - j));
    i = valueEnd;
  }
  return out;
}

bool IsSecretByte(size_t index, SecretRanges secrets) {
  for (const SecretRange& r : secrets) {
    if (index >= r.offset && index - r.offset < r.length) return true;
  }
  return false;
}

std::vector<uint8_t> MaskedCopy(const void* data, size_t length, SecretRanges secrets, uint8_t fill) {
  std::vector<uint8_t> copy(length);
  if (length != 0 && data != nullptr) std::memcpy(copy.data(), data, length);
  for (const SecretRange& r : secrets) {
    if (r.offset >= length) continue;
    size_t n = std::min(r.length, length - r.offset);
    std::memset(copy.data() + r.offset, fill, n);
  }
  return copy;
}

}  // namespace core
