// The line readers and line makers of the host list files, one grammar
// each as its users read the files:
//  - ParseHostListLine: the host list as the discovery engine's exports
//    show it (address text with brackets and port, host name after "#");
//  - ParseOOBHostLine: the out-of-band engine's reader (the address to ask
//    and its port);
//  - ParseHostFileLine: the command-line program's reader (address, port,
//    host name);
//  - ParseRegistrationLine: management-host registration's reader, which
//    the SAN report shares;
//  - CheckCimHostLine / ParseCimHostLine: the CIM host file (every reader).
// Every reader takes a line with or without its line end (LF or CR LF)
// and reads ports 1024-65535 alike.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mgmtcore/rm_api.h"

namespace hostfiles {

inline constexpr long kLowestPort = 1024;
inline constexpr long kHighestPort = 65535;
inline constexpr uint32_t kDefaultCimPort = 5988;
inline constexpr const char* kUnknownHostName = "*UNKNOWN HOST NAME*";
// The column the host list's address texts are padded to.
inline constexpr size_t kAddressColumns = 48;

bool PortInRange(long port);

// The address text as written (an IPv6 address with a port in brackets,
// ":" and the port), and the host name (kUnknownHostName without one).
struct HostListEntry {
  std::string address;
  std::string hostName;
};
bool ParseHostListLine(std::string_view line, HostListEntry* out);

// The address to ask (without brackets and port) and its port: '*port'
// comes in holding the default and is replaced by a port of the line in
// 1024-65535. False for a comment, a host name or a broken address.
bool ParseOOBHostLine(std::string_view line, uint16_t* port, std::string* address);

// The command-line program's reading: the address (brackets removed), its
// port when the line gives one (any number; the caller checks the range),
// and the host name after "#" (empty without one).
struct HostFileLine {
  std::string address;
  std::optional<long> port;
  std::string hostName;
};
bool ParseHostFileLine(std::string_view line, HostFileLine* out);

// Management-host registration's reading, and the SAN report's. 'hostEntry'
// is false for a line a rewrite keeps without reading a host from it (a
// comment line of seven or more characters, a leading token of digits and
// dots that is no IPv4 address). Rejected lines (blank, shorter than seven
// characters, a name in place of the address, an unclosed bracket, a port
// outside 1024-65535) give no value. 'form' tells how the address was
// written (the local-only library's report takes dotted IPv4 alone).
enum class AddressForm { Ipv4, BracketedIpv6, BareIpv6 };
struct RegistrationLine {
  bool hostEntry = false;
  AddressForm form = AddressForm::Ipv4;
  std::string address;
  std::optional<long> port;
  std::string name;
};
std::optional<RegistrationLine> ParseRegistrationLine(std::string_view line);

// A CIM host line of up to seven comma-separated fields: no field may be
// empty but the password (the fourth), whose emptiness '*emptyPassword'
// tells; a comma may end the line.
bool CheckCimHostLine(std::string_view line, bool* emptyPassword);
// The record of a CIM host line (cut at "#"): the first six fields in
// order, each text at most 63 characters, the password unscrambled, the
// port 5988 when the line has none ('*portGiven' tells whether it had one).
// The caller wipes the record's password when done.
bool ParseCimHostLine(std::string_view line, CIMCredentials* out, bool* portGiven = nullptr);

// A caller's CIM host record read within its fields: an address, user,
// password or namespace that fills its whole field is refused (cut short it
// would reach another host or log in with another secret), false and
// '*copy' untouched. The host name is no session's: it is cut at its size.
// The caller wipes the copy's password when done.
bool CopyBoundedCimRecord(const CIMCredentials& record, CIMCredentials* copy);

// A host list line: the address text padded with blanks to column 48 (at
// least one), "# " and the host name when the line stays under 1024
// characters (the name up to its first blank or line end, its control
// characters written as \xNN), and the line end.
std::string HostListLineText(std::string_view address, std::string_view hostName);
// A CIM host line "%s,%d,%s,%s,%s,%s\n" of the address text, the entry's
// port, user, scrambled password and namespace, and 'hostName' (its control
// characters written as \xNN); none when a password byte would scramble into
// a separator or NUL, or another field holds a separator or line end (the
// line would be cut or split). The caller wipes the text when done.
std::optional<std::string> CimHostLineText(const CIMCredentials& entry, std::string_view address,
                                           std::string_view hostName);

}  // namespace hostfiles
