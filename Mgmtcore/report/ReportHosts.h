// The report's readers of the two host files in the install folder: the
// host list file "hbahosts.lst" (hosts running the management agent) and
// the CIM host file "kvthbacimhosts.dll" (CIM hosts with credentials, the
// password scrambled). The writers of the host list file are
// api/HostListFile.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "mgmtcore/rm_api.h"

namespace report {

inline constexpr const char* kReportHostListFile = "hbahosts.lst";
inline constexpr const char* kReportCimHostFile = "kvthbacimhosts.dll";
inline constexpr uint32_t kDefaultCimPort = 5988;

struct HostLine {
  std::string name;     // empty when the line names none
  std::string address;  // IPv4, or IPv6 without brackets
  uint32_t port = 0;    // unchanged (0) when the line gives none
};
// A line of the host list file: true when it names a host.
bool ParseHostNameAndIP(std::string_view line, HostLine* host);

// A line of the CIM host file into its credentials (cleared first; the
// password unscrambled): true when it is a CIM host line.
bool NewParseCimHostEntry(std::string_view line, CIMCredentials* entry);
// The same line's address (field 1), port (field 2, when given) and host
// name (field 6): true when the field layout is acceptable.
bool ParseCIMHostNameAndIP(std::string_view line, HostLine* host);

}  // namespace report
