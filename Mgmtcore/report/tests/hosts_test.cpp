// The two host files' line grammar as the report reads it.
#include <gtest/gtest.h>

#include <cstring>

#include "base/CimScramble.h"
#include "report/ReportHosts.h"

namespace {

struct HostCase {
  const char* line;
  bool host;
  const char* address;
  uint32_t port;
  const char* name;
};

TEST(ReportHosts, HostListLines) {
  const HostCase cases[] = {
      {"10.1.2.3                                        # alpha\n", true, "10.1.2.3", 0, "alpha"},
      {"  10.1.2.3 : 0x5B25 # beta", true, "10.1.2.3", 23333, "beta"},
      {"10.1.2.3:020 #gamma", true, "10.1.2.3", 16, "gamma"},
      {"10.1.2.3#delta", true, "10.1.2.3", 0, ""},  // a '#' right after the address is used up
      {"[fe80::1] : 4000 # v6", true, "fe80::1", 4000, "v6"},
      {"fe80::2 # bare", true, "fe80::2", 0, "bare"},
      {"10.1.2.3", true, "10.1.2.3", 0, ""},
      {"10.1.2", false, "", 0, ""},         // shorter than seven characters
      {"10.1.2.3.4 # x", false, "", 0, ""},  // four dots
      {"host.example # x", false, "", 0, ""},
      {"[] : 1 # empty", false, "", 0, ""},
      {"       ", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    report::HostLine h;
    EXPECT_EQ(report::ParseHostNameAndIP(c.line, &h), c.host) << c.line;
    if (!c.host) continue;
    EXPECT_EQ(h.address, c.address) << c.line;
    EXPECT_EQ(h.port, c.port) << c.line;
    EXPECT_EQ(h.name, c.name) << c.line;
  }
}

TEST(ReportHosts, CimHostLines) {
  char scrambled[16] = {};
  core::ScramblePassword("pw", 2, scrambled);
  struct CimCase {
    std::string line;
    bool accepted;
    uint32_t entryPort;  // the registered entry's port
    uint32_t port;       // the report's port (0: the report's own default)
    const char* password;
    const char* nameSpace;
    const char* name;
  };
  const CimCase cases[] = {
      {"10.0.0.5,5989,root," + std::string(scrambled) + ",root/cimv2,cim-a# note\n", true, 5989, 5989, "pw",
       "root/cimv2", "cim-a"},
      {"10.0.0.5,5988,root,,root/cimv2,cim-b", true, 5988, 5988, "", "root/cimv2", "cim-b"},
      {"10.0.0.6", true, 5988, 0, "", "", ""},  // no port: 5988 for the entry
      {"10.0.0.5,,root,pw,ns,x", false, 0, 0, "", "", ""},
      {"# 10.0.0.5,5988,root,pw,ns,x", false, 0, 0, "", "", ""},
      {"short", false, 0, 0, "", "", ""},
  };
  for (const auto& c : cases) {
    CIMCredentials entry;
    report::HostLine h;
    const bool ok = report::NewParseCimHostEntry(c.line, &entry) && report::ParseCIMHostNameAndIP(c.line, &h);
    EXPECT_EQ(ok, c.accepted) << c.line;
    if (!ok) continue;
    EXPECT_EQ(entry.PortNumber, c.entryPort) << c.line;
    EXPECT_EQ(h.port, c.port) << c.line;
    EXPECT_STREQ(entry.Password, c.password) << c.line;
    EXPECT_STREQ(entry.NameSpace, c.nameSpace) << c.line;
    EXPECT_EQ(h.name, c.name) << c.line;
    EXPECT_EQ(h.address, std::string(entry.IpAddress)) << c.line;
  }
}

}  // namespace
