// Listing the adapter ports of other hosts for listhbas: the h= host, the
// hosts of the host list file (hbahosts.lst, reached over TCP) and those of
// the CIM host file (kvthbacimhosts.dll). Adding and removing hosts
// (AddHost, RemoveHost) come with the host list feature.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "hostfiles/HostFiles.h"
#include "hostfiles/Readers.h"
#include "mgmtcore/rm_api.h"

namespace portcmd::commands {

inline constexpr const char* kHostListFile = hostfiles::kHostListFileName;

// The filters of a listing.
struct PortFilters {
  std::string model;      // empty: any model
  bool modelPrefix = false;
  std::string portType;   // empty: any type; else nic, fcoe, fc or nvme
};

bool PortMatches(const HBA_info2_V4& record, const PortFilters& filters);

// The host files' readers (module hostfiles).
using hostfiles::CheckCimHostLine;
using hostfiles::HostFileLine;
using hostfiles::ParseCimHostLine;
using hostfiles::ParseHostFileLine;

// ParseCimHostLine, with an IPv6 host name shortened.
bool ReadCimHostLine(const std::string& line, CIMCredentials* record);

// The ports of the current target host; 'fromFile' adds the host's address
// and port to each block, 'hostName' (may be empty) names it in messages.
// 0, or the status of the port list the host did not give (not found,
// unreachable, refused).
int32_t ListHostHbas(bool fromFile, const std::string& hostName, const PortFilters& filters);
// The line of a host none of whose ports passed the filters.
void PrintNoPortsDiscovered(const PortFilters& filters, const std::string& host);
// Every host of the host list file, then the current host is cleared.
void ListHostFileHbas(const PortFilters& filters);
// Every host of the CIM host file, each registered in the library's CIM
// host table first.
void ListCimFileHbas(const PortFilters& filters);

}  // namespace portcmd::commands
