// A stand-in CIM host for a test: its server on an address of its own
// (127.0.0.1 unless told), plain HTTP on a free port and, when asked, HTTPS
// with a certificate of the host's own test CA, whose certificate is
// written to a file in the system root for the client's CA bundle.
//
// A host on fixed ports (HTTPS on 5989, HTTP on 5988 or 443, as a CIM host
// listens) takes an address 127.0.0.x where all of them are free, so tests
// running side by side never meet on one.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cimsim/Server.h"
#include "cimsim/TestCa.h"
#include "plat/root.h"

namespace cimsim {

struct Listeners {
  // Empty: a 127.0.0.x of its own where every fixed port below is free.
  std::string address = "127.0.0.1";
  // Plain HTTP listeners: 0 takes a free port.
  std::vector<uint16_t> httpPorts = {0};
  bool https = false;
  uint16_t httpsPort = 0;
};

class TestHost {
 public:
  explicit TestHost(const nlohmann::json& fixture, const std::string& address = "127.0.0.1", bool https = false)
      : TestHost(fixture, Listeners{address, {0}, https, 0}) {}
  TestHost(const nlohmann::json& fixture, const Listeners& listeners)
      : server(Store::fromJson(fixture), chooseAddress(listeners)) {
    for (uint16_t port : listeners.httpPorts) {
      uint16_t bound = server.listenHttp(port);
      if (!httpPort) httpPort = bound;
      httpPorts.push_back(bound);
    }
    if (listeners.https) {
      const std::string& address = server.address();
      httpsPort = server.listenHttps(ca.issue({address}, {"localhost"}), listeners.httpsPort);
      caFile = plat::rootPath("cimsim-ca-" + address + "-" + std::to_string(httpsPort) + ".pem").string();
      ca.writeCert(caFile);
    }
  }
  ~TestHost() {
    server.stop();
    if (!caFile.empty()) std::filesystem::remove(caFile);
  }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  TestCa ca;
  Server server;
  uint16_t httpPort = 0;  // the first plain listener's (0 without one)
  std::vector<uint16_t> httpPorts;
  uint16_t httpsPort = 0;
  std::string caFile;

 private:
  static std::string chooseAddress(const Listeners& l) {
    if (!l.address.empty()) return l.address;
    std::vector<uint16_t> fixed;
    for (uint16_t p : l.httpPorts)
      if (p) fixed.push_back(p);
    if (l.https && l.httpsPort) fixed.push_back(l.httpsPort);
    return freeLoopbackAddress(fixed);
  }
};

}  // namespace cimsim
