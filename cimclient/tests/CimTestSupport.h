// A stand-in host and a connected client for the CIM client tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cimclient/Cim.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"

namespace cimtest {

inline constexpr const char* kUser = "ridu";
inline constexpr const char* kPassword = "Secr3t-cim-pw";

inline kvtcim::String str(const std::string& s) { return kvtcim::String(s); }
inline std::string text(const kvtcim::String& s) { return s.getCString(); }

// Connects a client to the host over HTTP or over HTTPS with the host's CA.
inline void connect(kvtcim::CIMClient& client, const cimsim::TestHost& host, bool https,
                    const std::string& password = kPassword) {
  if (https)
    client.connect(str(host.server.address()), host.httpsPort, kvtcim::SSLContext(str(host.caFile)), kUser,
                   str(password));
  else
    client.connect(str(host.server.address()), host.httpPort, kUser, str(password));
}

// The text of a property of an instance ("" when absent or null).
inline std::string prop(const kvtcim::CIMInstance& i, const char* name) {
  kvtcim::Uint32 at = i.findProperty(name);
  return at == kvtcim::CIM_NOT_FOUND ? "" : text(i.getProperty(at).getValue().toString());
}

}  // namespace cimtest
