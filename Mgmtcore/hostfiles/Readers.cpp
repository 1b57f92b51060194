#include "hostfiles/Readers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/CimScramble.h"
#include "base/FileNames.h"
#include "base/Trace.h"
#include "hostfiles/HostFiles.h"
#include "plat/text.h"

namespace hostfiles {
namespace {

constexpr size_t kMinLine = 7;
constexpr size_t kFieldChars = 63;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line end (LF or CR LF) off, and at most the readers' line length.
std::string_view WithoutLineEnd(std::string_view line) {
  if (line.size() > kMaxLineChars + 2) line = line.substr(0, kMaxLineChars + 2);
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view SkipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

// A C integer literal (decimal, 0x hexadecimal, 0 octal) with nothing after it.
std::optional<long> Number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string copy(text);
  char* stop = nullptr;
  const long value = std::strtol(copy.c_str(), &stop, 0);
  if (stop == copy.c_str() || *stop != '\0') return std::nullopt;
  return value;
}

bool IsAddressChar(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '[' || c == ']' || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min({text.size(), N - 1, kFieldChars}));
}

// The comma-separated fields of a line, at most 'most' of them (the last
// runs to the end of the line when there are more).
std::vector<std::string_view> Fields(std::string_view line, size_t most) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (fields.size() < most) {
    const size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

// A field of a written line: no separator, line end or NUL of the file's
// grammar may come from a host or a user into it.
bool CleanField(std::string_view text, std::string_view separators) {
  return text.find_first_of(separators) == std::string_view::npos;
}

}  // namespace

bool PortInRange(long port) { return port >= kLowestPort && port <= kHighestPort; }

bool ParseHostListLine(std::string_view line, HostListEntry* out) {
  out->address.clear();
  out->hostName = kUnknownHostName;
  if (line.size() < kMinLine) return false;
  line = SkipBlanks(WithoutLineEnd(line));
  if (line.size() < kMinLine) return false;
  const size_t end = line.find_first_of(" \t#");
  const std::string_view address = line.substr(0, end);
  if (address.empty() || !std::all_of(address.begin(), address.end(), IsAddressChar)) return false;
  out->address = std::string(address);
  if (end == std::string_view::npos) return true;
  // The "#" that ends the address is not the one before the name.
  const size_t hash = line.find('#', end + 1);
  if (hash == std::string_view::npos) return true;
  const std::string_view rest = SkipBlanks(line.substr(hash + 1));
  const std::string_view name = rest.substr(0, rest.find_first_of(" \t"));
  if (!name.empty()) out->hostName = std::string(name);
  return true;
}

bool ParseOOBHostLine(std::string_view line, uint16_t* port, std::string* address) {
  address->clear();
  if (line.size() <= 5) return false;
  line = SkipBlanks(WithoutLineEnd(line));
  if (line.empty() || line[0] == '#') return false;
  std::string_view host;
  std::string_view portText;
  bool ipv6 = false;
  if (line[0] == '[') {
    const size_t close = line.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    host = line.substr(1, close - 1);
    ipv6 = true;
    const std::string_view after = SkipBlanks(line.substr(close + 1));
    if (!after.empty() && after[0] == ':') {
      const std::string_view text = SkipBlanks(after.substr(1));
      portText = text.substr(0, text.find_first_of(" \t#"));
    }
  } else {
    const std::string_view word = line.substr(0, line.find_first_of(" \t#"));
    if (std::count(word.begin(), word.end(), ':') >= 2) {
      host = word;
      ipv6 = true;
    } else {
      const size_t colon = word.find(':');
      host = word.substr(0, colon);
      if (colon != std::string_view::npos) portText = word.substr(colon + 1);
    }
  }
  if (host.empty()) return false;
  if (!ipv6 && (host[0] < '0' || host[0] > '9')) return false;  // host names are not read
  if (const std::optional<long> number = Number(portText); number && PortInRange(*number))
    *port = static_cast<uint16_t>(*number);
  *address = std::string(host);
  return true;
}

bool ParseHostFileLine(std::string_view line, HostFileLine* out) {
  *out = HostFileLine{};
  if (line.size() < kMinLine) return false;
  line = SkipBlanks(WithoutLineEnd(line));
  if (line.empty()) return false;
  size_t end;
  if (line[0] == '[') {
    const size_t close = line.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    out->address = std::string(line.substr(1, close - 1));
    end = close + 1;
  } else {
    const std::string_view word = line.substr(0, line.find_first_of(" \t#"));
    if (std::count(word.begin(), word.end(), ':') >= 2) {
      // An IPv6 address without brackets carries no port.
      end = line.find_first_of(" \t");
      out->address = std::string(line.substr(0, end));
    } else {
      end = line.find_first_of(" \t:#");
      const std::string_view address = line.substr(0, end);
      int dots = 0;
      for (char c : address) {
        if (c == '.') {
          ++dots;
        } else if (c < '0' || c > '9') {
          return false;  // host names are not host list entries
        }
      }
      if (dots != 3) return false;
      out->address = std::string(address);
    }
  }
  if (end == std::string_view::npos) end = line.size();
  const size_t next = line.find_first_not_of(" \t", end);
  if (next != std::string_view::npos && line[next] == ':') {
    const size_t portStart = next + 1;
    const size_t portEnd = line.find_first_of(" \t#", portStart);
    const std::string portText(line.substr(portStart, portEnd == std::string_view::npos ? std::string_view::npos
                                                                                       : portEnd - portStart));
    out->port = std::strtol(portText.c_str(), nullptr, 0);
  }
  const size_t hash = line.find('#', end);
  if (hash != std::string_view::npos) {
    const std::string_view rest = SkipBlanks(line.substr(hash + 1));
    out->hostName = std::string(rest.substr(0, rest.find_first_of(" \t")));
  }
  return true;
}

std::optional<RegistrationLine> ParseRegistrationLine(std::string_view line) {
  line = WithoutLineEnd(line);
  if (line.size() < kMinLine) return std::nullopt;
  const std::string_view rest = SkipBlanks(line);
  if (rest.empty()) return std::nullopt;

  RegistrationLine out;
  size_t end;
  if (rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    out.address = std::string(rest.substr(1, close - 1));
    out.form = AddressForm::BracketedIpv6;
    end = close + 1;
  } else {
    const std::string_view word = rest.substr(0, rest.find_first_of(" \t#"));
    if (std::count(word.begin(), word.end(), ':') >= 2) {
      end = rest.find_first_of(" \t");
      out.address = std::string(rest.substr(0, end));
      out.form = AddressForm::BareIpv6;
    } else {
      end = rest.find_first_of(" \t:#");
      const std::string_view token = rest.substr(0, end);
      if (!std::all_of(token.begin(), token.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); }))
        return std::nullopt;  // a host name is no host list entry
      // Comments and other lines of digits and dots stay as they are.
      if (std::count(token.begin(), token.end(), '.') != 3) return out;
      out.address = std::string(token);
      // A blank or '#' right after the address ends it and is consumed.
      if (end != std::string_view::npos && rest[end] != ':') ++end;
    }
  }
  out.hostEntry = true;
  if (end == std::string_view::npos || end >= rest.size()) return out;
  size_t next = rest.find_first_not_of(" \t", end);
  if (next != std::string_view::npos && rest[next] == ':') {
    const size_t portStart = rest.find_first_not_of(" \t", next + 1);
    if (portStart == std::string_view::npos) return out;
    const size_t portEnd = rest.find_first_of(" \t#", portStart);
    const std::optional<long> port = Number(
        rest.substr(portStart, portEnd == std::string_view::npos ? std::string_view::npos : portEnd - portStart));
    if (!port || !PortInRange(*port)) return std::nullopt;
    out.port = port;
    next = portEnd;
  }
  if (next == std::string_view::npos) return out;
  const size_t hash = rest.find('#', next);
  if (hash == std::string_view::npos) return out;
  const std::string_view named = SkipBlanks(rest.substr(hash + 1));
  if (named.empty()) return out;
  out.name = std::string(named.substr(0, named.find_first_of(" \t")));
  return out;
}

bool CheckCimHostLine(std::string_view line, bool* emptyPassword) {
  *emptyPassword = false;
  const std::vector<std::string_view> fields = Fields(line, 7);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].empty()) continue;
    const bool last = i + 1 == fields.size();
    if (last && i > 0) continue;  // a comma that ends the line
    if (i != 3) return false;     // only the password may be empty
    *emptyPassword = true;
  }
  return true;
}

bool ParseCimHostLine(std::string_view line, CIMCredentials* out, bool* portGiven) {
  std::memset(out, 0, sizeof *out);
  if (portGiven != nullptr) *portGiven = false;
  if (line.size() < kMinLine) return false;
  line = WithoutLineEnd(line);
  line = line.substr(0, line.find('#'));
  if (line.empty()) return false;
  bool emptyPassword = false;
  if (!CheckCimHostLine(line, &emptyPassword)) return false;
  out->PortNumber = kDefaultCimPort;
  // Fields after the sixth are not read.
  const std::vector<std::string_view> fields = Fields(line, 7);
  CopyField(out->IpAddress, fields[0]);
  if (fields.size() > 1 && !fields[1].empty()) {  // "address," has no port
    const std::string port(fields[1]);
    out->PortNumber = static_cast<uint32_t>(std::strtol(port.c_str(), nullptr, 0));
    if (portGiven != nullptr) *portGiven = true;
  }
  if (fields.size() > 2) CopyField(out->UserName, fields[2]);
  if (fields.size() > 3 && !emptyPassword) {
    const size_t n = std::min(fields[3].size(), kFieldChars);
    core::ScramblePassword(fields[3].data(), n, out->Password);
  }
  if (fields.size() > 4) CopyField(out->NameSpace, fields[4]);
  if (fields.size() > 5) CopyField(out->HostName, fields[5]);
  return true;
}

std::string HostListLineText(std::string_view address, std::string_view hostName) {
  // A reader takes the name up to its first blank: nothing after it (a line
  // end among it) reaches the file. A host's name never brings its control
  // characters into the file either: they are written escaped.
  const std::string name = core::LoggableName(hostName.substr(0, hostName.find_first_of(std::string_view(" \t\r\n\0", 5))));
  hostName = name;
  if (address.size() < kAddressColumns && !hostName.empty() && kAddressColumns + 2 + hostName.size() <= kMaxLineChars) {
    std::string line;
    core::AppendPrintf(line, "%-48s# %s\n", std::string(address).c_str(), name.c_str());
    return line;
  }
  // An address that fills its column keeps one blank before the name; a
  // name that would not fit the line is left out.
  std::string line(address);
  line.append(line.size() < kAddressColumns ? kAddressColumns - line.size() : 1, ' ');
  if (!hostName.empty() && line.size() + 2 + hostName.size() < kMaxLineChars + 1) {
    line += "# ";
    line.append(hostName);
  }
  line += '\n';
  return line;
}

std::optional<std::string> CimHostLineText(const CIMCredentials& entry, std::string_view address,
                                           std::string_view hostName) {
  const size_t length = strnlen(entry.Password, sizeof entry.Password);
  if (!core::PasswordScramblesCleanly(entry.Password, length)) return std::nullopt;
  const std::string_view separators(",#\r\n", 4);
  const std::string_view user(entry.UserName, strnlen(entry.UserName, sizeof entry.UserName));
  const std::string_view nameSpace(entry.NameSpace, strnlen(entry.NameSpace, sizeof entry.NameSpace));
  if (!CleanField(address, separators) || !CleanField(user, separators) || !CleanField(nameSpace, separators) ||
      !CleanField(hostName, std::string_view(",#\r\n\0", 5)))
    return std::nullopt;
  // The name the CIM server gives is written with its control characters escaped.
  const std::string name = core::LoggableName(hostName);
  hostName = name;
  // Only the scrambled form leaves the record (it holds no NUL: checked above).
  std::string scrambled(length, '\0');
  core::ScramblePassword(entry.Password, length, scrambled.data());
  std::string line = plat::format("%s,%u,%s,%s,%s,%s", std::string(address).c_str(), entry.PortNumber,
                                  std::string(user).c_str(), scrambled.c_str(), std::string(nameSpace).c_str(),
                                  name.c_str());
  line += '\n';
  return line;
}

namespace {
template <size_t N>
bool EndsWithin(const char (&field)[N]) {
  return strnlen(field, N) < N;
}
}  // namespace

bool CopyBoundedCimRecord(const CIMCredentials& record, CIMCredentials* copy) {
  if (!EndsWithin(record.IpAddress) || !EndsWithin(record.UserName) || !EndsWithin(record.Password) ||
      !EndsWithin(record.NameSpace))
    return false;
  *copy = record;
  copy->HostName[sizeof copy->HostName - 1] = '\0';
  return true;
}

}  // namespace hostfiles
