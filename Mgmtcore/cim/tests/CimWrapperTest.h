// What the CIM wrapper tests share: a host entry for a stand-in host, WWN
// and MAC arguments from port texts, and the count of sessions a call made.
#pragma once
#include <cstring>
#include <string>

#include "CimPortMethodTest.h"
#include "cim/CimWrappers.h"

namespace cimtest {

inline CIMCredentials entryOf(const cimsim::TestHost& host, const std::string& password = kPassword) {
  CIMCredentials e{};
  std::snprintf(e.IpAddress, sizeof e.IpAddress, "%s", host.server.address().c_str());
  e.PortNumber = host.httpPort;
  std::snprintf(e.UserName, sizeof e.UserName, "%s", kUser);
  std::snprintf(e.Password, sizeof e.Password, "%s", password.c_str());
  std::snprintf(e.NameSpace, sizeof e.NameSpace, "%s", kNs);
  std::snprintf(e.HostName, sizeof e.HostName, "%s", "stand-in");
  return e;
}
inline CIMCredentials entryOf(const MethodHost& h) { return entryOf(h.host); }

// 16 (WWN) or 12 (MAC) hexadecimal digits as the 8-byte port argument.
inline HBA_WWN portId(const std::string& hex) {
  HBA_WWN w{};
  for (size_t i = 0; i + 1 < hex.size() && i / 2 < 8; i += 2)
    w.wwn[i / 2] = static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
  return w;
}

// Counts the sessions made while it lives.
class SessionCount {
 public:
  SessionCount() {
    cim::CimSessionHooks hooks;
    hooks.makeClient = [this] {
      ++made;
      return std::make_unique<kvtcim::CIMClient>();
    };
    cim::CimSessionHooksSeam().Install(hooks);
  }
  ~SessionCount() { cim::CimSessionHooksSeam().Reset(); }
  SessionCount(const SessionCount&) = delete;
  SessionCount& operator=(const SessionCount&) = delete;
  int made = 0;
};

inline std::string field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }
template <size_t N>
std::string field(const char (&f)[N]) {
  return field(f, N);
}

}  // namespace cimtest
