/*
 * Turns single text lines of the two host files into host records. Host list lines are scanned
 * from left to right: address, optional port, then the name after '#'. CIM lines are cut at '#',
 * split at commas and checked for layout before a field is copied out, and both CIM readers share
 * that split and check. Nothing is kept between calls, and a false return is how a rejected line
 * is reported.
 */
#include "report/ReportHosts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/CimScramble.h"
#include "report/ReportLog.h"

namespace report {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Base 0 lets the text choose its base: "5988" and "0x1764" both give 5988, while a leading 0
// means octal, so "010" gives 8. Text without digits gives 0.
uint32_t Number(std::string_view text) {
  // strtoul reads up to a NUL, which a view into the middle of a line does not have.
  const std::string s(text);
  return static_cast<uint32_t>(strtoul(s.c_str(), nullptr, 0));
}

// The comma-separated fields of a CIM host line, empty ones included, at
// most seven (later ones are ignored).
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  // The loop runs at least once, so an empty body yields one empty field, which the layout check
  // then refuses. The views point into the caller's line and must not outlive it.
  while (fields.size() < 7) {
    const size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return fields;
}

// The field layout: an empty field only in fourth place (the password).
bool CheckCimHostEntryFields(const std::vector<std::string_view>& fields, bool* emptyPassword) {
  *emptyPassword = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].empty()) continue;
    if (i != 3) return false;
    *emptyPassword = true;
  }
  return true;
}

// The part of a CIM host line before its comment, without the line end.
std::string_view CimLineBody(std::string_view line) {
  line = WithoutLineEnd(line);
  return line.substr(0, line.find('#'));
}

void CopyField(char (&out)[64], std::string_view field) {
  // An empty field may have no data at all: copy() copes, memcpy would not.
  out[field.copy(out, sizeof out - 1)] = '\0';
}

}  // namespace

bool ParseHostNameAndIP(std::string_view line, HostLine* host) {
  ReportLogLine("ParseHostNameAndIP() : ");
  if (host == nullptr) return false;
  host->name.clear();
  line = WithoutLineEnd(line);
  if (line.size() < 7) return false;
  size_t i = 0;
  while (i < line.size() && Blank(line[i])) ++i;
  if (i == line.size()) return false;

  const std::string_view rest = line.substr(i);
  size_t end = 0;  // where the text after the address starts
  if (rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    host->address.assign(rest.substr(1, close - 1));
    end = close + 1;
  } else if (std::count(line.begin(), line.end(), ':') >= 2) {
    size_t stop = 0;
    while (stop < rest.size() && !Blank(rest[stop])) ++stop;
    host->address.assign(rest.substr(0, stop));
    end = stop < rest.size() ? stop + 1 : stop;
  } else {
    size_t stop = 0, dots = 0;
    for (; stop < rest.size(); ++stop) {
      const char c = rest[stop];
      if (Blank(c) || c == ':' || c == '#') break;
      if (c == '.') {
        ++dots;
      } else if (c < '0' || c > '9') {
        return false;
      }
    }
    // Only the number of dots is checked, not the range of each part. A line that starts with '#'
    // stops at once with no dots and is refused here.
    if (dots != 3) return false;
    host->address.assign(rest.substr(0, stop));
    // A blank or '#' right after the address ends it and is used up.
    end = stop < rest.size() && rest[stop] != ':' ? stop + 1 : stop;
  }
  std::string_view tail = rest.substr(std::min(end, rest.size()));
  if (tail.empty()) return true;

  size_t k = 0;
  while (k < tail.size() && Blank(tail[k])) ++k;
  if (k < tail.size() && tail[k] == ':') {
    ++k;
    while (k < tail.size() && Blank(tail[k])) ++k;
    size_t stop = k;
    while (stop < tail.size() && !Blank(tail[stop]) && tail[stop] != '#') ++stop;
    host->port = Number(tail.substr(k, stop - k));
    k = stop;
  }
  tail.remove_prefix(k);
  const size_t hash = tail.find('#');
  if (hash == std::string_view::npos) return true;
  size_t n = hash + 1;
  while (n < tail.size() && Blank(tail[n])) ++n;
  size_t stop = n;
  while (stop < tail.size() && !Blank(tail[stop])) ++stop;
  host->name.assign(tail.substr(n, stop - n));
  return true;
}

bool NewParseCimHostEntry(std::string_view line, CIMCredentials* entry) {
  ReportLogLine("NewParseCimHostEntry() : ");
  if (entry == nullptr) return false;
  // Cleared before the first check on the line, so a refused line leaves no credentials of an
  // earlier one behind.
  memset(entry, 0, sizeof *entry);
  if (line.size() < 7) return false;
  const std::string_view body = CimLineBody(line);
  if (body.empty()) return false;
  const auto fields = Fields(body);
  bool emptyPassword = false;
  if (!CheckCimHostEntryFields(fields, &emptyPassword)) return false;
  entry->PortNumber = kDefaultCimPort;
  auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
  CopyField(entry->IpAddress, field(0));
  if (!field(1).empty()) entry->PortNumber = Number(field(1));
  CopyField(entry->UserName, field(2));
  const std::string_view password = field(3);
  // Bounded to one byte less than the output field, like the other fields.
  core::ScramblePassword(password.data(), std::min(password.size(), sizeof entry->Password - 1), entry->Password);
  CopyField(entry->NameSpace, field(4));
  CopyField(entry->HostName, field(5));
  return true;
}

bool ParseCIMHostNameAndIP(std::string_view line, HostLine* host) {
  ReportLogLine("ParseCIMHostNameAndIP() : ");
  if (host == nullptr) return false;
  const auto fields = Fields(CimLineBody(line));
  bool emptyPassword = false;
  if (fields.empty() || !CheckCimHostEntryFields(fields, &emptyPassword)) return false;
  host->address.assign(fields[0].substr(0, 63));
  // With an address alone the caller's port stays as it was; the default CIM port is not filled in
  // here.
  if (fields.size() > 1) host->port = Number(fields[1]);
  host->name.assign(fields.size() > 5 ? fields[5].substr(0, 63) : std::string_view());
  return true;
}

}  // namespace report
