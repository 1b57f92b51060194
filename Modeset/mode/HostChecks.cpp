#include "mode/HostChecks.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "base/Settings.h"
#include "plat/host.h"
#include "plat/text.h"

namespace modeset {

namespace {

bool g_socketsStarted = false;

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool ComputerNameIs(std::string_view text) {
  std::string computer;
  return plat::computerName(computer) && plat::iequals(text, computer);
}

// A DNS name never ends in an all-numeric label: such a text (a dotted
// address with a part out of range) is no name a resolver could find, and
// is not sent to one.
bool EndsInNumericLabel(std::string_view text) {
  size_t dot = text.find_last_of('.');
  std::string_view last = dot == std::string_view::npos ? text : text.substr(dot + 1);
  if (last.empty()) return false;
  for (char c : last)
    if (c < '0' || c > '9') return false;
  return true;
}

bool Resolves(const std::string& host, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_ALL | flags;
  addrinfo* list = nullptr;
  const bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0;
  if (list) freeaddrinfo(list);
  return ok;
}

// An own address text: its address bytes and its scope id ("%n").
struct OwnAddress {
  bool ipv6 = false;
  uint8_t bytes[16] = {};
  unsigned long scope = 0;
};

std::vector<OwnAddress> OwnAddresses() {
  std::vector<OwnAddress> out;
  for (const std::string& text : core::OwnHostAddressTexts()) {
    OwnAddress a;
    std::string address = text;
    if (size_t percent = address.find('%'); percent != std::string::npos) {
      a.scope = std::strtoul(address.c_str() + percent + 1, nullptr, 10);
      address.resize(percent);
    }
    if (inet_pton(AF_INET, address.c_str(), a.bytes) == 1) {
      out.push_back(a);
    } else if (inet_pton(AF_INET6, address.c_str(), a.bytes) == 1) {
      a.ipv6 = true;
      out.push_back(a);
    }
  }
  return out;
}

}  // namespace

void InitSockets() {
  if (!g_socketsStarted) g_socketsStarted = true;
}

bool IsHostResolvable(const char16_t* text) {
  InitSockets();
  if (!text) return false;
  const std::string host = plat::toUtf8(plat::u16view(text));
  if (host.empty()) return false;
  if (ComputerNameIs(host)) return true;  // the root's own name, known to no resolver of the machine
  if (Resolves(host, AI_NUMERICHOST)) return true;
  if (plat::isReservedInvalidName(host) || EndsInNumericLabel(host) || host.find(':') != std::string::npos)
    return false;
  return Resolves(host, 0);
}

bool IsLocalHost(const char16_t* text) {
  if (!text || !*text) return false;
  const std::u16string_view wide = plat::u16view(text);
  const std::string narrow = plat::toUtf8(wide);
  if (ComputerNameIs(narrow) || plat::iequals(narrow, "localhost") || narrow == "127.0.0.1" || narrow == "::1")
    return true;
  const std::vector<OwnAddress> own = OwnAddresses();
  if (own.empty()) return false;
  if (IsIPv6Text(wide)) {
    const bool zoned = wide.find(u'%') != std::u16string_view::npos;
    const std::u16string wanted = NormalizedIPv6(wide);
    for (const OwnAddress& a : own) {
      if (!a.ipv6) continue;
      std::string written;
      for (int g = 0; g < 8; ++g)
        written += plat::format(g ? ":%04x" : "%04x", (a.bytes[2 * g] << 8) | a.bytes[2 * g + 1]);
      if (zoned) written += plat::format("%%%lu", a.scope);
      if (plat::iequals(plat::toUtf8(NormalizedIPv6(plat::toUtf16(written))), plat::toUtf8(wanted))) return true;
    }
    return false;
  }
  for (const OwnAddress& a : own) {
    if (a.ipv6) continue;
    if (narrow == plat::format("%d.%d.%d.%d", a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3])) return true;
  }
  return false;
}

bool IsIPv6Text(std::u16string_view text) {
  int colons = 0;
  size_t group = 0;
  for (char16_t c : text) {
    if (c == u':') {
      if (group > 4) return false;
      ++colons;
      group = 0;
    } else if (IsHex(c) || c == u'%') {
      ++group;
    } else {
      return false;
    }
  }
  return colons >= 2 && colons <= 7;
}

std::u16string NormalizedIPv6(std::u16string_view text) {
  if (!IsIPv6Text(text)) return std::u16string(text);
  // Leading zeros of every group go; a group of zeros becomes empty.
  std::u16string stripped;
  bool leading = true;
  for (char16_t c : text) {
    if (c == u':') {
      leading = true;
    } else if (c == u'0' && leading) {
      continue;
    } else {
      leading = false;
    }
    stripped += c;
  }
  // The first run of colons is "::"; every later empty group is "0".
  std::u16string out;
  bool compressed = false;
  for (size_t i = 0; i < stripped.size(); ++i) {
    if (stripped[i] == u':' && i + 1 < stripped.size() && stripped[i + 1] == u':') {
      if (!compressed) {
        compressed = true;
        out += u"::";
        while (i + 1 < stripped.size() && stripped[i + 1] == u':') ++i;
      } else {
        out += u":0";
      }
      continue;
    }
    out += stripped[i];
  }
  if (!out.empty() && out.back() == u':') out += u'0';
  return out;
}

bool NormalizeIPv6Text(char16_t* text, size_t capacity) {
  if (!text || capacity == 0) return false;
  const size_t length = plat::u16len(text);
  if (length >= capacity) return false;
  const std::u16string result = NormalizedIPv6(std::u16string_view(text, length));
  if (result.size() + 1 > capacity) return false;
  std::memcpy(text, result.data(), result.size() * sizeof(char16_t));
  text[result.size()] = u'\0';
  return true;
}

bool IsAddressLike(std::u16string_view text) {
  text = text.substr(0, 255);
  std::vector<std::u16string_view> parts;
  for (size_t start = 0; start < text.size();) {
    size_t dot = text.find(u'.', start);
    if (dot == std::u16string_view::npos) dot = text.size();
    if (dot > start) parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
  const bool hasDot = text.find(u'.') != std::u16string_view::npos;
  if (!hasDot || parts.empty()) {
    size_t colons = 0;
    for (char16_t c : text) colons += c == u':';
    return colons >= 2;
  }
  size_t numeric = 0;
  for (std::u16string_view part : parts) {
    bool isNumeric = IsDigit(part[0]);
    if (!isNumeric && part.size() >= 2 && part.size() < 5) {
      isNumeric = true;
      for (char16_t c : part.substr(1)) isNumeric = isNumeric && IsDigit(c);
    }
    numeric += isNumeric;
  }
  return parts.size() >= 3 && numeric >= 2 && (parts.size() >= 4 || numeric >= 3);
}

}  // namespace modeset
