/*
 * Converts between the raw values of the management operations and the texts of the report.
 * Incoming narrow text is made valid UTF-8 and then cut by characters, with one sequence check
 * serving both steps. Identifiers, byte strings, speeds and printf-style lines are plain
 * conversions without shared state. The host address helper is the exception: it calls the
 * installed operations table and writes the resulting port back into the host record.
 */
#include "report/ReportText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/FileNames.h"
#include "report/RmCalls.h"

namespace report {

namespace {

// Bytes of the UTF-8 sequence starting at s[i], 0 when it is not valid.
size_t Utf8Length(std::string_view s, size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  // The lead byte gives the length: 110xxxxx starts two bytes, 1110xxxx three, 11110xxx four. A
  // stray continuation byte matches none and gives 0.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string_view CutToWidth(std::string_view utf8, size_t width) {
  size_t i = 0, characters = 0;
  // One place of the width is held back, so width 26 keeps 25 characters and width 0 or 1 keeps
  // none. An invalid byte counts as one character.
  while (i < utf8.size() && characters + 1 < width) {
    const size_t n = Utf8Length(utf8, i);
    i += n == 0 ? 1 : n;
    ++characters;
  }
  return utf8.substr(0, i);
}

std::string FromNarrow(const char* text, size_t maxBytes) {
  std::string out;
  if (text == nullptr) return out;
  const std::string_view s(text, strnlen(text, maxBytes));
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (n != 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      const auto b = static_cast<uint8_t>(s[i++]);
      // A byte that is not UTF-8 becomes the two-byte form of its value: 0xE9 turns into 0xC3
      // 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

void PutNarrow(Text& field, const char* text, size_t maxBytes, size_t width) {
  Put(field, FromNarrow(text, maxBytes), width);
}

std::string FormatV(const char* format, va_list args) {
  char small[128];
  va_list copy;
  // The first pass uses up the copy, so the original arguments are still unread for the second
  // pass when the text does not fit.
  va_copy(copy, args);
  const int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n), '\0');
  vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatV(format, args);
  va_end(args);
  return out;
}

uint32_t ParseWwnText(std::string_view text, uint8_t id[8]) {
  memset(id, 0, 8);
  const size_t n = text.size();
  auto hex = [](char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; };
  auto value = [](char c) { return static_cast<uint8_t>(isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10)); };
  // 23 characters hold eight bytes, 17 hold six, and 19 to 21 hold six bytes with a suffix such as
  // "/12".
  if (n != 23 && n != 17 && !(n >= 19 && n <= 21)) return 1;
  // A logical iSCSI function's identifier: all eight bytes joined by "-".
  if (n == 23 && text[2] == '-') {
    for (size_t p = 0; p < n; ++p)
      if (p % 3 == 2 ? text[p] != '-' : !hex(text[p])) return 1;
    for (int b = 0; b < 8; ++b) id[b] = static_cast<uint8_t>(value(text[b * 3]) << 4 | value(text[b * 3 + 1]));
    return 0;
  }
  if (n >= 17 && text[2] == '-') {
    for (size_t p = 0; p < n; ++p) {
      const bool dash = p == 2 || p == 5 || p == 8 || p == 11 || p == 14;
      if (dash) {
        if (text[p] != '-') return 1;
      } else if (p <= 16) {
        if (!hex(text[p])) return 1;
      } else if (p == 17 && text[p] == '/') {
        continue;
      } else if (!isdigit(static_cast<unsigned char>(text[p]))) {
        return 1;
      }
    }
    // Six bytes are filled and the last two keep the zeros set at the start. The whole text was
    // checked first, so a malformed one leaves no partial identifier.
    for (int b = 0; b < 6; ++b) id[b] = static_cast<uint8_t>(value(text[b * 3]) << 4 | value(text[b * 3 + 1]));
    return 0;
  }
  if (n != 23) return 1;
  for (size_t p = 0; p < n; ++p) {
    if (p % 3 == 2) {
      if (text[p] != ':' && text[p] != ' ') return 1;
    } else if (!hex(text[p])) {
      return 1;
    }
  }
  for (int b = 0; b < 8; ++b) id[b] = static_cast<uint8_t>(value(text[b * 3]) << 4 | value(text[b * 3 + 1]));
  return 0;
}

HBA_WWN WwnOf(const uint8_t id[8]) {
  HBA_WWN w{};
  memcpy(w.wwn, id, 8);
  return w;
}

std::string FormatBytes(const uint8_t* bytes, size_t count, char separator) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) out.push_back(separator);
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 15]);
  }
  return out;
}

std::string FormatPortSpeed(uint32_t speed) {
  if (speed == 0) return "Not being reported";
  if (speed & 0x8000) return "Speed not established";
  // Listed by speed, not by bit value, as 0x4 stands for 10. A mask of 0xA gives "2 4 Gbit/sec".
  static constexpr struct {
    uint32_t bit;
    const char* text;
  } kSpeeds[] = {{0x1, "1 "}, {0x2, "2 "}, {0x8, "4 "}, {0x10, "8 "}, {0x4, "10 "}, {0x20, "16 "}, {0x40, "32 "}};
  std::string out;
  for (const auto& s : kSpeeds)
    if (speed & s.bit) out += s.text;
  if (out.empty()) return "Unknown";
  return out + "Gbit/sec";
}

std::optional<RM_HostAddr> ReportHostAddress(HostRecord& host) {
  RM_HostAddr handle{};
  // The local-only library reaches no other host: every host is this one.
  if (host.IPAddress.empty() || Rm().reach == ReportReach::ThisHostOnly) return handle;
  const std::string address(host.IPAddress.view().substr(0, 63));
  const unsigned long port = strtoul(host.PortNumber.c_str(), nullptr, 0);
  RM_HostAddrV2 v2{};
  // One reference serves both calls, so the address is built and registered through the same
  // table.
  const RmCalls& rm = Rm();
  const RM_STATUS built = host.IsCimHost ? rm.RemoteCimHostAddrV2(address.c_str(), static_cast<uint16_t>(port), &v2)
                                         : rm.RemoteOOBHostAddrV2(address.c_str(), static_cast<uint16_t>(port), &v2);
  if (built != kStatusOk) return std::nullopt;
  // Written back before the registration, so the record holds the built port even when registering
  // fails.
  host.PortNumber = Dec(v2.port);
  if (rm.AddOOBAddressToLookupTable(&handle, v2) != kStatusOk) return std::nullopt;
  return handle;
}

RM_HostAddr MakeReportHostAddress(const HostRecord& host) { return host.Address.value_or(RM_HostAddr{}); }

std::string TraceName(const HostRecord& host) { return core::LoggableName(CutToWidth(host.HostName, 26)); }

}  // namespace report
