// What the class checks with wbemcli share: each test skips when wbemcli
// is not installed, and talks to its stand-ins with one account, through
// wbemcli or our client.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cimclient/Cim.h"
#include "cimsim/TestHost.h"
#include "cimsim/Wbemcli.h"

namespace cimsim {

// A stand-in host and the classes both clients enumerate on it.
struct WbemcliClassHost {
  nlohmann::json fixture;
  std::vector<const char*> classes;
};

// A method of a service's one instance, as wbemcli's "cm" takes it
// (Name.param=value,...), and what its answer line holds.
struct WbemcliMethodCall {
  const char* service;
  std::string method;
  std::string answer;
};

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
  // Each call through wbemcli on the one instance of its service (found by
  // our client) answers as it should.
  static void expectMethodAnswers(const TestHost& host, const std::vector<WbemcliMethodCall>& calls) {
    kvtcim::CIMClient ours;
    connect(ours, host);
    for (const WbemcliMethodCall& c : calls) {
      const kvtcim::Array<kvtcim::CIMObjectPath> service = ours.enumerateInstanceNames(kNs, c.service);
      ASSERT_EQ(service.size(), 1u) << c.service;
      const std::vector<std::string> cm = run(host, "cm", service[0].toString().getCString(), "", c.method);
      ASSERT_FALSE(cm.empty()) << c.method;
      EXPECT_NE(cm[0].find(c.answer), std::string::npos) << cm[0];
    }
  }
  // wbemcli and our client list the same instances of each class, in the
  // same order and under the same paths. wbemcli writes references in its
  // own form, so the classes of 'countedOnly' (associations) are compared
  // by count.
  static void expectSameEnumerations(const std::vector<WbemcliClassHost>& hosts,
                                     const std::vector<std::string>& countedOnly = {}) {
    for (const WbemcliClassHost& h : hosts) {
      TestHost host(h.fixture);
      kvtcim::CIMClient ours;
      connect(ours, host);
      for (const char* cls : h.classes) {
        const std::vector<std::string> ei = run(host, "ei", cls);
        const kvtcim::Array<kvtcim::CIMInstance> instances = ours.enumerateInstances(kNs, cls);
        EXPECT_GT(instances.size(), 0u) << cls;
        ASSERT_EQ(ei.size(), instances.size()) << cls;
        if (std::find(countedOnly.begin(), countedOnly.end(), cls) != countedOnly.end()) continue;
        for (kvtcim::Uint32 i = 0; i < instances.size(); ++i)
          EXPECT_EQ(ei[i].rfind(prefix(host) + instances[i].getPath().toString().getCString() + " ", 0), 0u) << ei[i];
      }
    }
  }
};

}  // namespace cimsim
