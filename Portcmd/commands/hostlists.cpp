// AddHost and RemoveHost: the hosts of the host list file (hbahosts.lst,
// reached over TCP) and, in CIM mode, of the CIM host file
// (kvthbacimhosts.dll). A host is asked for its ports and name before its
// line is added; the files' formats, locks and rewrites are the module
// hostfiles'.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/FileNames.h"
#include "base/Settings.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "commands/Commands.h"
#include "commands/HostLists.h"
#include "commands/ListRoom.h"
#include "hostfiles/HostFiles.h"
#include "hostfiles/HostNames.h"
#include "hostfiles/Readers.h"
#include "plat/text.h"

namespace portcmd::commands {

namespace {

using hostfiles::HostFile;

constexpr int32_t kDone = 0;
constexpr int32_t kFailed = 1;
constexpr int32_t kNoCimName = 2;
constexpr int32_t kBadArgument = 4;
constexpr int32_t kHostNotFound = 301;
constexpr int32_t kNoProvider = -1;
constexpr uint32_t kNodeRoom = 256;
constexpr uint16_t kCimSecurePort = 5989;
constexpr const char* kNoLock = "\nUnable to get host file lock to add entry.\n";

// A link (to a file of another account, to a device), a pipe or a folder
// under the host file's name is never read, written or waited on: the
// command says so and changes nothing.
bool RefusedNotPlainFile(const hostfiles::FileLines& read, HostFile file) {
  if (!read.notPlainFile) return false;
  Out("\nThe host file %s is not a plain file (a link, a folder or a pipe): it is left as it is.\n",
      hostfiles::FileName(file));
  return true;
}

bool Ignored(std::string_view text) { return text == "0.0.0.0" || text == "255.255.255.255"; }

// A port text of AddHost: a C integer literal in 1024-65535; the message
// and status 4 otherwise ('bracketed' picks the message of a trailing text).
std::optional<long> PortOf(const std::string& text, bool bracketed) {
  if (text.empty()) {
    Out("\nBad port number specified!\n");
    return std::nullopt;
  }
  char* stop = nullptr;
  const long port = std::strtol(text.c_str(), &stop, 0);
  if (*stop != '\0' || stop == text.c_str()) {
    Out(bracketed ? "\nBad port number specified\n" : "\nBad port number specified!\n");
    return std::nullopt;
  }
  if (!hostfiles::PortInRange(port)) {
    Out("\nPort number must be between %d and %d inclusive.\n", static_cast<int>(hostfiles::kLowestPort),
        static_cast<int>(hostfiles::kHighestPort));
    return std::nullopt;
  }
  return port;
}

std::string AddressText(const RM_HostAddrV2& address) {
  char16_t wide[64] = {};
  RMCALL(RM_IPtoStrW)(&address, wide);
  return plat::toUtf8(plat::u16view(wide));
}

bool IsIpv6(const RM_HostAddrV2& address) { return (address.flags & RM_HOSTADDRV2_IPV6) != 0; }

// The host's ports (the list grows once to the count the host gives); the
// status of the listing, 8 when the host's count gets no room (it comes from
// the other host), nullopt when not even the first room could be had.
std::optional<int32_t> ListPorts(RM_HostAddr handle, std::vector<HBA_WWN>* wwns) {
  // The first room is tried alone: a refusal of the room after it is then
  // one for the count the host gave.
  std::vector<uint8_t> buffer;
  if (!MakeListRoom(buffer, sizeof(RM_NodeAddrList), kNodeRoom, sizeof(HBA_WWN))) return std::nullopt;
  auto ask = [&](uint8_t* l) {
    return static_cast<int32_t>(RMCALL(RM_GetAllNodeAddr)(handle, reinterpret_cast<RM_NodeAddrList*>(l)));
  };
  const std::optional<int32_t> status = ReadReportedList(buffer, sizeof(RM_NodeAddrList), sizeof(HBA_WWN), kNodeRoom,
                                                         {static_cast<int32_t>(kStatusInsufficientBuffer)}, ask);
  if (!status) return kStatusNoMemory;
  if (*status != 0) return status;
  const auto* list = reinterpret_cast<const RM_NodeAddrList*>(buffer.data());
  const size_t held = (buffer.size() - offsetof(RM_NodeAddrList, Wwn)) / sizeof(HBA_WWN);
  wwns->assign(list->Wwn, list->Wwn + std::min<size_t>(list->Count, held));
  return 0;
}

int32_t AddHostTcp(const std::string& text) {
  if (Ignored(text)) {
    Out("\nInvalid host address.\n");
    return kBadArgument;
  }
  std::string host = text;
  std::optional<long> port;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) {
      Out("\nBad host address specified (missing ])!\n");
      return kBadArgument;
    }
    host = text.substr(1, close - 1);
    const std::string after = text.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') {
        Out("\nBad host address specified!\n");
        return kBadArgument;
      }
      port = PortOf(after.substr(1), true);
      if (!port) return kBadArgument;
    }
  } else if (!IsIPv6Text(text) && std::count(text.begin(), text.end(), ':') == 1) {
    const size_t colon = text.find(':');
    host = text.substr(0, colon);
    port = PortOf(text.substr(colon + 1), false);
    if (!port) return kBadArgument;
  }
  RM_HostAddrV2 address{};
  if (RMCALL(RM_RemoteOOBHostAddrV2)(host.c_str(), static_cast<uint16_t>(port.value_or(0)), &address) != 0) {
    Out("\nHost %s not found.\n", text.c_str());
    return kHostNotFound;
  }
  RM_HostAddr handle{};
  RMCALL(RM_AddOOBAddressToLookupTable)(&handle, address);
  std::vector<HBA_WWN> wwns;
  const std::optional<int32_t> listed = ListPorts(handle, &wwns);
  if (!listed) {
    Out("Out of memory.  Unable to alloate memory for command\n");
    return kFailed;
  }
  if (*listed != 0) {
    Out("\nHost %s not found or not running Korvat HBA management agent.\n", text.c_str());
    return kHostNotFound;
  }
  uint32_t local = 0;
  if (!wwns.empty() && RMCALL(RM_IsLocalHBA)(wwns[0], &local) == 0 && local == 1) {
    Out("\nCan't add local host to hosts file.\n");
    return kFailed;
  }
  const std::string name = hostfiles::HostNameOfPorts(wwns, [&](const HBA_WWN& wwn, RM_AttributeList* list, uint32_t* size) {
    return static_cast<uint32_t>(RMCALL(RM_GetServerAttributes)(handle, wwn, list, size));
  });
  if (name.empty()) {
    Out("\nError: Unable to obtain host name from %s. Not added.\n", text.c_str());
    return kFailed;
  }
  const std::string bare = AddressText(address);
  hostfiles::LockScope lock(HostFile::HostList);
  if (!lock.Held()) {
    Out("%s", kNoLock);
    return kFailed;
  }
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::HostList);
  if (RefusedNotPlainFile(read, HostFile::HostList)) return kFailed;
  for (const std::string& line : read.lines) {
    hostfiles::HostFileLine listed;
    if (hostfiles::ParseHostFileLine(line, &listed) && listed.address == bare) {
      Out("\nHost %s already in host file\n", text.c_str());
      return kFailed;
    }
  }
  std::string written = bare;
  if (port) written = plat::format(IsIpv6(address) ? "[%s]:%d" : "%s:%d", bare.c_str(), static_cast<int>(*port));
  if (!hostfiles::AppendLine(HostFile::HostList, read, hostfiles::HostListLineText(written, name))) {
    Out("\nError opening host file to add host.\n");
    return kFailed;
  }
  Out("Added %s (%s) to host file\n", written.c_str(), core::LoggableName(name).c_str());
  return kDone;
}

// The address of a removal: an IPv6 address without its brackets and
// shortened; another text without a port.
std::optional<std::string> RemovalText(const std::string& text, bool cim) {
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) {
      Out("\nBad host specified (missing ]).\n");
      return std::nullopt;
    }
    return NormalizeIPv6Text(text.substr(1, close - 1));
  }
  if (IsIPv6Text(text)) return NormalizeIPv6Text(text);
  if (!cim && std::count(text.begin(), text.end(), ':') == 1) return text.substr(0, text.find(':'));
  return text;
}

int32_t Removed(hostfiles::Rewrite result, const std::string& text) {
  if (result == hostfiles::Rewrite::Removed) {
    Out("Host removed from host file.\n");
    return kDone;
  }
  Out("\nHost %s not found in host file.\n", text.c_str());
  return kFailed;
}

int32_t RemoveHostTcp(const std::string& text) {
  const std::optional<std::string> host = RemovalText(text, false);
  if (!host) return kBadArgument;
  hostfiles::LockScope lock(HostFile::HostList);
  if (!lock.Held()) {
    Out("%s", kNoLock);
    return kFailed;
  }
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::HostList);
  if (RefusedNotPlainFile(read, HostFile::HostList)) return kFailed;
  const hostfiles::Rewrite result = hostfiles::RewriteWithout(HostFile::HostList, read, [&](const std::string& line) {
    hostfiles::HostFileLine listed;
    if (!hostfiles::ParseHostFileLine(line, &listed)) return false;
    const std::string address = IsIPv6Text(listed.address) ? NormalizeIPv6Text(listed.address) : listed.address;
    return plat::iequals(listed.hostName, *host) || address == *host;
  });
  return Removed(result, text);
}

int32_t AddHostCim(CIMCredentials* entry) {
  const std::string given(entry->IpAddress, strnlen(entry->IpAddress, sizeof entry->IpAddress));
  if (Ignored(given)) {
    Out("\nInvalid host address.\n");
    return kBadArgument;
  }
  std::string host = given;
  if (!given.empty() && given[0] == '[') {
    const size_t close = given.find(']');
    if (close == std::string::npos) {
      Out("\nBad host specified (missing ]).\n");
      return kBadArgument;
    }
    host = NormalizeIPv6Text(given.substr(1, close - 1));
  } else if (IsIPv6Text(given)) {
    host = NormalizeIPv6Text(given);
  } else if (std::count(given.begin(), given.end(), ':') == 1) {
    host = given.substr(0, given.find(':'));
    const std::string portText = given.substr(given.find(':') + 1);
    char* stop = nullptr;
    std::strtol(portText.c_str(), &stop, 0);
    if (portText.empty() || *stop != '\0') {
      Out("\nBad port number specified!\n");
      return kBadArgument;
    }
  }
  plat::copyText(entry->IpAddress, sizeof entry->IpAddress, host);
  if (entry->PortNumber == 0) entry->PortNumber = hostfiles::kDefaultCimPort;
  RM_HostAddrV2 address{};
  if (RMCALL(RM_RemoteCimHostAddrV2)(entry->IpAddress, static_cast<uint16_t>(entry->PortNumber), &address) != 0) {
    Out("\nHost not found.\n");
    return kHostNotFound;
  }
  hostfiles::LockScope lock(HostFile::CimHosts);
  if (!lock.Held()) {
    Out("%s", kNoLock);
    return kFailed;
  }
  char narrow[64] = {};
  RMCALL(RM_IPtoStrA)(&address, narrow);
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::CimHosts);
  if (RefusedNotPlainFile(read, HostFile::CimHosts)) return kFailed;
  for (const std::string& line : read.lines) {
    CIMCredentials listed{};
    const bool same = ReadCimHostLine(line, &listed) && std::strcmp(listed.IpAddress, narrow) == 0;
    explicit_bzero(&listed, sizeof listed);
    if (same) {
      Out("\nHost already in host file\n");
      return kDone;
    }
  }
  // An entry the start registered for this host stays as it is.
  RMCALL(RM_HandleCimHostEntry)(entry, RM_CIM_ENTRY_ADD);
  RM_HostAddr handle{};
  RMCALL(RM_AddOOBAddressToLookupTable)(&handle, address);
  if (RMCALL(RM_IsCIMServerRunning)(handle) != 0) {
    entry->PortNumber = kCimSecurePort;
    RMCALL(RM_HandleCimHostEntry)(entry, RM_CIM_ENTRY_REPLACE);
    if (RMCALL(RM_RemoteCimHostAddrV2)(entry->IpAddress, kCimSecurePort, &address) == 0)
      RMCALL(RM_AddOOBAddressToLookupTable)(&handle, address);
    if (RMCALL(RM_IsCIMServerRunning)(handle) != 0) {
      RMCALL(RM_HandleCimHostEntry)(entry, RM_CIM_ENTRY_REMOVE);
      Out("\nHost not found or not running kvt provider.\n");
      return kNoProvider;
    }
  }
  char name[256] = {};
  if (RMCALL(RM_GetRemoteCimServerHostName)(handle, name) != 0) {
    Out("\nHost not found or not running kvt provider.\n");
    return kNoCimName;
  }
  name[sizeof name - 1] = '\0';
  const std::string text = AddressText(address);
  std::optional<std::string> line = hostfiles::CimHostLineText(*entry, text, name);
  if (!line) {
    Out("\nThe password or another field holds a character the host file cannot store. Not added.\n");
    return kBadArgument;
  }
  const bool appended = hostfiles::AppendLine(HostFile::CimHosts, read, *line);
  explicit_bzero(line->data(), line->size());
  if (!appended) {
    Out("\nError opening host file to add host.\n");
    return kFailed;
  }
  Out("Added %s:%u (%s) to host file\n", text.c_str(), entry->PortNumber, core::LoggableName(name).c_str());
  return kDone;
}

int32_t RemoveHostCim(const CIMCredentials& entry) {
  const std::string given(entry.IpAddress, strnlen(entry.IpAddress, sizeof entry.IpAddress));
  const std::optional<std::string> host = RemovalText(given, true);
  if (!host) return kBadArgument;
  hostfiles::LockScope lock(HostFile::CimHosts);
  if (!lock.Held()) {
    Out("%s", kNoLock);
    return kFailed;
  }
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::CimHosts);
  if (RefusedNotPlainFile(read, HostFile::CimHosts)) return kFailed;
  const hostfiles::Rewrite result = hostfiles::RewriteWithout(HostFile::CimHosts, read, [&](const std::string& line) {
    CIMCredentials listed{};
    const bool same = ReadCimHostLine(line, &listed) && *host == listed.IpAddress;
    explicit_bzero(&listed, sizeof listed);
    return same;
  });
  return Removed(result, given);
}

int32_t HostListCommand(CommandArgs& args) {
  if (args.entry == nullptr || args.args == nullptr || args.count < 1) return kBadArgument;
  const bool add = std::strncmp(args.entry->name, "addhost", 7) == 0;
  const std::string text = args.args[0];
  if (!Run().cimMode) return add ? AddHostTcp(text) : RemoveHostTcp(text);
  CIMCredentials key{};
  plat::copyText(key.IpAddress, sizeof key.IpAddress, text);
  CIMCredentials entry{};
  struct Wipe {
    CIMCredentials& entry;
    ~Wipe() { explicit_bzero(&entry, sizeof entry); }
  } wipe{entry};
  if (RMCALL(RM_GetCimHostEntry)(&key, &entry) != 0) return kFailed;
  RM_HostAddrV2 address{};
  if (RMCALL(RM_RemoteCimHostAddrV2)(entry.IpAddress, static_cast<uint16_t>(entry.PortNumber), &address) != 0)
    return kFailed;
  return add ? AddHostCim(&entry) : RemoveHostCim(entry);
}

constexpr CommandEntry kHostListCommands[] = {
    {"addhost", 7, 1, kNoLimit, 0, HostListCommand, "AddHost <hostname|IP_address>[:Port_Number]\n  HostName    : Name of host to add to hosts file\n  IP_address  : IP address (IPv4 or IPv6) of host to add to hosts file\n                Example IPv4: 10.192.80.102\n                Example IPv6: fe80::6445:80e9:9878:a527\n  Port_Number : Optional IP port number to access remote host\n                Example: 10.192.80.102:9876\n                Note: When specifying IPv6 address with Port_Number, it must be\n                      enclosed in []. Example: [fe80::6445:80e9:9878:a527]:9876\n\n  An attempt is made to contact host to confirm remote access before adding \n  host to host list. If attempt fails, host is not added.\n\n"},
    {"removehost", 7, 1, kNoLimit, 0, HostListCommand, "RemoveHost <hostname|IP_address>\n  HostName   : Name of host to remove from hosts file\n  IP_address : IP address (IPv4 or IPv6) of host to remove from hosts file\n\n"},
};

}  // namespace

std::span<const CommandEntry> HostListCommands() { return kHostListCommands; }

}  // namespace portcmd::commands
