// A stand-in CIM host for a test: its server on an address of its own
// (127.0.0.1 unless told), plain HTTP on a free port and, when asked, HTTPS
// with a certificate of the host's own test CA, whose certificate is
// written to a file in the system root for the client's CA bundle.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "cimsim/Server.h"
#include "cimsim/TestCa.h"
#include "plat/root.h"

namespace cimsim {

class TestHost {
 public:
  explicit TestHost(const nlohmann::json& fixture, const std::string& address = "127.0.0.1", bool https = false)
      : server(Store::fromJson(fixture), address) {
    httpPort = server.listenHttp();
    if (https) {
      httpsPort = server.listenHttps(ca.issue({address}, {"localhost"}));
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
  uint16_t httpPort = 0;
  uint16_t httpsPort = 0;
  std::string caFile;
};

}  // namespace cimsim
