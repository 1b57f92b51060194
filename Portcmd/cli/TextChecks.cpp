#include "cli/TextChecks.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Settings.h"
#include "plat/host.h"
#include "plat/text.h"

namespace portcmd {

namespace {
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool IsDecimalText(std::string_view text) {
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

bool IsNumberText(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    for (char c : text.substr(2)) {
      if (!IsHex(c)) return false;
    }
    return true;
  }
  return IsDecimalText(text);
}

bool ParseKeySize(std::string_view text, uint32_t* size) {
  for (uint32_t candidate : {128u, 256u, 512u}) {
    if (text == std::to_string(candidate)) {
      *size = candidate;
      return true;
    }
  }
  *size = 0;
  return false;
}

Temperature SplitTemperatureWord(uint32_t word) {
  return Temperature{static_cast<int8_t>(word & 0xFF), static_cast<int>((word >> 8) & 0xFF),
                     static_cast<int>((word >> 16) & 0xFF)};
}

bool IsIPv6Text(std::string_view text) {
  int colons = 0;
  size_t group = 0;
  for (char c : text) {
    if (c == ':') {
      if (group > 4) return false;
      ++colons;
      group = 0;
    } else if (IsHex(c) || c == '%') {
      ++group;
    } else {
      return false;
    }
  }
  return colons >= 2 && colons <= 7;
}

std::string NormalizeIPv6Text(std::string_view text) {
  if (!IsIPv6Text(text)) return std::string(text);
  // A scope ("%n") stays as written after the address.
  std::string_view scope;
  if (size_t percent = text.find('%'); percent != std::string_view::npos) {
    scope = text.substr(percent);
    text = text.substr(0, percent);
  }
  std::vector<std::string> groups;
  for (size_t start = 0;;) {
    size_t colon = text.find(':', start);
    std::string_view piece = text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    size_t firstNonZero = piece.find_first_not_of('0');
    groups.emplace_back(firstNonZero == std::string_view::npos ? std::string_view() : piece.substr(firstNonZero));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  std::string out;
  bool compressed = false;
  bool afterCompression = false;
  for (size_t i = 0; i < groups.size();) {
    if (groups[i].empty() && !compressed) {
      while (i < groups.size() && groups[i].empty()) ++i;
      out += "::";
      compressed = true;
      afterCompression = true;
      continue;
    }
    if (!out.empty() && !afterCompression) out += ':';
    out += groups[i].empty() ? "0" : groups[i];
    afterCompression = false;
    ++i;
  }
  if (!out.empty() && out.back() == ':') out += '0';
  return out + std::string(scope);
}

bool IsLocalHostName(const char* text) {
  if (!text || !*text) return false;
  std::string computer;
  bool haveName = plat::computerName(computer);
  if ((haveName && plat::iequals(text, computer)) || plat::iequals(text, "localhost") ||
      std::strcmp(text, "127.0.0.1") == 0 || std::strcmp(text, "::1") == 0) {
    return true;
  }
  if (!haveName) return false;
  // The computer name's addresses are the root's own (a root is a host of
  // its own, whose name no resolver of the machine knows).
  const bool ipv6Text = IsIPv6Text(text);
  const std::string wanted = ipv6Text ? NormalizeIPv6Text(text) : std::string(text);
  for (const std::string& own : core::OwnHostAddressTexts()) {
    const bool ownIPv6 = own.find(':') != std::string::npos;
    if (ownIPv6 != ipv6Text) continue;
    if (ipv6Text ? plat::iequals(NormalizeIPv6Text(own), wanted) : own == wanted) return true;
  }
  return false;
}

bool IsSpeedInMask(std::string_view speedText, uint32_t mask) {
  if (speedText == "Auto Detect") return true;
  if (speedText.size() > 256 || speedText.find("Gbit/sec") == std::string_view::npos) return false;
  size_t blank = speedText.find(' ');
  size_t limit = speedText.size() - 8;
  std::string_view number = speedText.substr(0, std::min(blank, limit));
  if (number.empty() || !IsDecimalText(number) || number.size() > 2) return false;
  static constexpr struct {
    const char* speed;
    uint32_t bit;
  } kSpeedBits[] = {{"1", 0x1}, {"2", 0x2}, {"4", 0x8}, {"8", 0x10}, {"16", 0x20}, {"32", 0x40}};
  for (const auto& row : kSpeedBits) {
    if (number == row.speed) return (mask & row.bit) != 0;
  }
  return false;
}

bool KeywordEquals(std::string_view a, std::string_view b) { return plat::iequals(a, b); }

std::string Lower(std::string_view text, size_t maxLength) {
  return plat::toLowerAscii(text.substr(0, std::min(maxLength, text.size())));
}

}  // namespace portcmd
