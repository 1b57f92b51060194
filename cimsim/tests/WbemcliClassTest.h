// What the class checks with wbemcli share: each test skips when wbemcli
// is not installed, and talks to its stand-ins with one account, through
// wbemcli or our client.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cimclient/Cim.h"
#include "cimsim/TestHost.h"
#include "cimsim/Wbemcli.h"

namespace cimsim {

class WbemcliClassTest : public ::testing::Test {
 public:
  static constexpr const char* kUser = "ridu";
  static constexpr const char* kPassword = "wbem-Pw1";
  static constexpr const char* kNs = "root/korvat";

 protected:
  void SetUp() override {
    if (access(kWbemcli, X_OK) != 0) GTEST_SKIP() << kWbemcli << " is not installed";
  }
  // wbemcli's lines for an operation on a host, and the start of its paths.
  static std::vector<std::string> run(const TestHost& host, const std::string& op, const std::string& path,
                                      const std::string& option = "", const std::string& method = "") {
    return wbemcliRun(host.httpPort, kUser, kPassword, kNs, op, path, option, method);
  }
  static std::string prefix(const TestHost& host) { return wbemcliPrefix(host.httpPort, kNs); }
  static void connect(kvtcim::CIMClient& c, const TestHost& host) {
    c.connect("127.0.0.1", host.httpPort, kUser, kPassword);
  }
};

}  // namespace cimsim
