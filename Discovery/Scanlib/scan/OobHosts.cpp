// The out-of-band engine's adds of the host exports: a host is asked for
// its ports and name before its line is appended to its host list file.
#include <algorithm>
#include <cstring>

#include "hostfiles/HostFiles.h"
#include "hostfiles/HostNames.h"
#include "hostfiles/Readers.h"
#include "plat/clock.h"
#include "plat/text.h"
#include "scan/DiscoLog.h"
#include "scan/HostLists.h"
#include "scan/OobEngine.h"
#include "scan/RmCalls.h"

namespace scan {
namespace {

using hostfiles::HostFile;

constexpr int32_t kAdded = 0;
constexpr int32_t kRefused = -1;
constexpr int32_t kNotWritten = -2;
constexpr int32_t kListed = -3;
constexpr int32_t kLocalHost = -4;
constexpr int32_t kNoAnswer = 2;
constexpr uint32_t kRetryMs = 100;
constexpr const char* kCacheOffText = "01010101";

bool IsIpv6(const RM_HostAddrV2& address) { return (address.flags & RM_HOSTADDRV2_IPV6) != 0; }

bool Ignored(std::string_view text) { return text == "0.0.0.0" || text == "255.255.255.255"; }

void CacheOff() {
  int32_t mode = 0;
  Rm().OOBHandleCacheControl(&mode);
}

// A host text of an add: the host, and its port when the text gives one
// (a C integer literal with nothing after it, else the text is refused).
struct HostText {
  std::string host;
  std::optional<long> port;
  bool bracketed = false;
};

std::optional<HostText> SplitHostText(std::string_view text) {
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  text = text.substr(0, 128);
  HostText out;
  std::string_view portText;
  bool hasPort = false;
  if (text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    out.host = std::string(text.substr(1, close - 1));
    out.bracketed = true;
    std::string_view after = text.substr(close + 1);
    while (!after.empty() && (after[0] == ' ' || after[0] == '\t')) after.remove_prefix(1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      portText = after.substr(1);
      hasPort = true;
    }
  } else if (std::count(text.begin(), text.end(), ':') >= 2) {
    out.host = std::string(text);
  } else {
    const size_t colon = text.find(':');
    out.host = std::string(text.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = text.substr(colon + 1);
      hasPort = true;
    }
  }
  if (hasPort) {
    const std::string copy(portText);
    char* stop = nullptr;
    const long port = std::strtol(copy.c_str(), &stop, 0);
    if (copy.empty() || *stop != '\0') return std::nullopt;
    out.port = port;
  }
  return out;
}

std::string AddressText(const RM_HostAddrV2& address) {
  char text[64] = {};
  Rm().IPtoStrA(&address, text);
  return text;
}

// Whether either file names the host: its bare address or its bracketed form.
bool Listed(const std::string& address) {
  const std::string bracketed = "[" + address + "]";
  return IsInCimHostFile(address) || IsInCimHostFile(bracketed) || IsInHostListFile(address);
}

}  // namespace

int32_t COOBHbaDiscover::AddOOBHost(const char* text) {
  if (text == nullptr || (m_State.load() & kRunning) == 0) return kRefused;
  if (std::strcmp(text, kCacheOffText) == 0) {
    CacheOff();
    DiscoLog(logclass::kOob, nullptr, "OOB: AddOOBHost - turning off cache");
    return kAdded;
  }
  if (Ignored(text)) return kAdded;
  const std::optional<HostText> parsed = SplitHostText(text);
  if (!parsed || (parsed->port && !hostfiles::PortInRange(*parsed->port))) return kRefused;
  const uint16_t port = parsed->port ? static_cast<uint16_t>(*parsed->port) : m_Port;
  RM_HostAddrV2 address{};
  if (Rm().RemoteOOBHostAddrV2(parsed->host.c_str(), port, &address) != 0) return kRefused;
  RM_HostAddr handle{};
  Rm().AddOOBAddressToLookupTable(&handle, address);

  std::vector<HBA_WWN> wwns;
  const std::optional<uint32_t> listed = ListHostPorts(
      handle, 2, [] { return true; },
      [&](int left) { DiscoLog(logclass::kHosts, nullptr, "OOB: AddOOBHost %s, retrying (%d)", parsed->host.c_str(), 2 - left); },
      [](uint32_t room, bool first) {
        if (first)
          DiscoLog(logclass::kOobErrors, nullptr, "OOB: AddOOBHost could not allocate memory for %u HBA addresses", room);
        else
          DiscoLog(logclass::kOobErrors, nullptr, "OOB: AddOOBHost could not allocate memory for HBA addresses (%u)", room);
      },
      &wwns);
  if (!listed) {
    Rm().RemoveOOBAddrFromLookupTable(address);
    return kRefused;
  }
  const uint32_t status = *listed;
  if (status != 0) {
    DiscoLog(logclass::kHosts, nullptr, "OOB: AddOOBHost %s, error %d", parsed->host.c_str(), static_cast<int>(status));
    Rm().RemoveOOBAddrFromLookupTable(address);
    return kNoAnswer;
  }
  DiscoLog(logclass::kHosts, nullptr, "OOB: AddOOBHost found %s", parsed->host.c_str());
  if (!wwns.empty()) {
    uint32_t local = 0;
    if (Rm().IsLocalHBA(wwns[0], &local) == 0 && local == 1) {
      DiscoLog(logclass::kHosts, nullptr, "OOB: AddOOBHost %s is local host (not added)", parsed->host.c_str());
      return kLocalHost;
    }
  }
  const std::string name = hostfiles::HostNameOfPorts(wwns, [&](const HBA_WWN& wwn, RM_AttributeList* list, uint32_t* size) {
    return static_cast<uint32_t>(Rm().GetServerAttributes(handle, wwn, list, size));
  });
  if (name.empty()) return kNoAnswer;

  const std::string bare = AddressText(address);
  if (Listed(bare)) return kListed;
  std::string written = bare;
  if (parsed->port && *parsed->port != 0) {
    if (IsIpv6(address)) written = "[" + bare + "]";
    written += ":" + std::to_string(*parsed->port);
  }
  hostfiles::LockScope lock(HostFile::HostList);
  if (!lock.Held()) return kNotWritten;
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::HostList);
  return hostfiles::AppendLine(HostFile::HostList, read, hostfiles::HostListLineText(written, name)) ? kAdded : kNotWritten;
}

int32_t COOBHbaDiscover::AddCimHost(CIMCredentials* caller) {
  if (caller == nullptr || (m_State.load() & kRunning) == 0) return kRefused;
  WipedRecord bounded;
  // The host name only switches the cache off (the server's own name is
  // written), so the check may cut it.
  if (!hostfiles::CopyBoundedCimRecord(*caller, &bounded.record)) {
    DiscoLog(logclass::kOob, nullptr, "OOB: AddCimHost - a text field of the entry has no end");
    return kRefused;
  }
  CIMCredentials* entry = &bounded.record;
  if (std::strcmp(entry->IpAddress, kCacheOffText) == 0 || std::strcmp(entry->HostName, kCacheOffText) == 0) {
    CacheOff();
    DiscoLog(logclass::kOob, nullptr, "OOB: AddCimHost - turning off cache");
    return kAdded;
  }
  if (Ignored(entry->IpAddress)) return kAdded;
  const std::optional<HostText> parsed = SplitHostText(entry->IpAddress);
  if (!parsed) return kRefused;
  plat::copyText(entry->IpAddress, sizeof entry->IpAddress, parsed->host);
  plat::copyText(caller->IpAddress, sizeof caller->IpAddress, parsed->host);
  const std::string host(entry->IpAddress);

  RM_HostAddrV2 address{};
  const bool resolved = Rm().RemoteCimHostAddrV2(entry->IpAddress, static_cast<uint16_t>(entry->PortNumber), &address) == 0;
  RM_HostAddr handle{};
  if (resolved) Rm().AddOOBAddressToLookupTable(&handle, address);

  CIMCredentials old{};
  bool updated = false;
  if (Rm().GetCimHostEntry(entry, &old) != 0) {
    DiscoLog(logclass::kOob, nullptr, "OOB: Adding Cim host %s in MGMTCORE/CIMAPI List", host.c_str());
    Rm().HandleCimHostEntry(entry, RM_CIM_ENTRY_ADD);
  } else if (std::memcmp(&old, entry, sizeof old) == 0) {
    explicit_bzero(&old, sizeof old);
    DiscoLog(logclass::kOob, nullptr, "OOB: Duplicate Cim host %s in MGMTCORE/CIMAPI List", host.c_str());
    return kListed;
  } else {
    DiscoLog(logclass::kOob, nullptr, "OOB: Updating Cim host %s in MGMTCORE/CIMAPI List", host.c_str());
    if (Rm().HandleCimHostEntry(entry, RM_CIM_ENTRY_REPLACE) == 0) {
      DiscoLog(logclass::kOob, nullptr, "OOB: Updated Cim host %s in MGMTCORE/CIMAPI List", host.c_str());
      updated = true;
    }
  }

  int32_t result = kNoAnswer;
  if (!resolved || Rm().IsCIMServerRunning(handle) != 0) {
    result = kRefused;
  } else {
    char name[256] = {};
    uint32_t status = Rm().GetRemoteCimServerHostName(handle, name);
    if (status == kStatusRemoteNotResponding) {
      DiscoLog(logclass::kHosts, nullptr, "OOB: AddCimHost %s, retrying (%d)", host.c_str(), 1);
      plat::sleepMs(kRetryMs);
      status = Rm().GetRemoteCimServerHostName(handle, name);
    }
    name[sizeof name - 1] = '\0';
    if (status != 0) {
      DiscoLog(logclass::kHosts, nullptr, "OOB: AddCimHost %s, error %d", host.c_str(), static_cast<int>(status));
    } else if (name[0] != '\0') {
      DiscoLog(logclass::kHosts, nullptr, "OOB: AddCimHost found %s", host.c_str());
      result = kNotWritten;
      std::string text = AddressText(address);
      if (parsed->port && *parsed->port != 0 && IsIpv6(address)) text = "[" + text + "]";
      if (Listed(AddressText(address))) {
        result = kListed;
      } else if (std::optional<std::string> line = hostfiles::CimHostLineText(*entry, text, name); !line) {
        DiscoLog(logclass::kHosts, nullptr, "OOB: AddCimHost %s, the entry cannot be stored in the host file", host.c_str());
        result = kRefused;
      } else {
        hostfiles::LockScope lock(HostFile::CimHosts);
        if (lock.Held()) {
          const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::CimHosts);
          if (hostfiles::AppendLine(HostFile::CimHosts, read, *line)) result = kAdded;
        }
        explicit_bzero(line->data(), line->size());
      }
    }
  }

  if (updated && result != kAdded) {
    Rm().HandleCimHostEntry(&old, RM_CIM_ENTRY_REPLACE);
    DiscoLog(logclass::kOob, nullptr, "OOB:AddCimHost() Updating with Ori Cim host %s in MGMTCORE/CIMAPI List", host.c_str());
  } else if (!updated) {
    Rm().HandleCimHostEntry(entry, RM_CIM_ENTRY_REMOVE);
    DiscoLog(logclass::kOob, nullptr, "OOB:AddCimHost() Deleting Cim host %s in MGMTCORE/CIMAPI List", host.c_str());
    if (resolved) Rm().RemoveOOBAddrFromLookupTable(address);
  }
  explicit_bzero(&old, sizeof old);
  return result;
}

}  // namespace scan
