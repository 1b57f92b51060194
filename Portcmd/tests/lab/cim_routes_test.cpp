// Commands of a CIM host end to end: the program with m=cim, the real
// library and its CIM routes, a stand-in CIM host made from this root's
// lab. What both know of a port reads as a local run prints it.
#include <map>
#include <sstream>
#include <string>

#include "PortcmdLab.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"
#include "simhw/Host.h"

namespace portcmdtest {
namespace {

constexpr const char* kCimUser = "cimadmin";
constexpr const char* kCimPassword = "Tq8mOsprey!26";

// "Label : value" lines by label.
std::map<std::string, std::string> LabelledLines(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(" : ");
    if (colon == std::string::npos) continue;
    std::string label = line.substr(0, colon);
    label.erase(label.find_last_not_of(' ') + 1);
    lines[label] = line.substr(colon + 3);
  }
  return lines;
}

class CimRoutesOfAStandIn : public PortcmdLab {
 protected:
  RunResult runCim(const cimsim::TestHost& host, std::vector<std::string> command) {
    std::vector<std::string> args = {"h=" + host.server.address() + ":" + std::to_string(host.httpPort), "m=cim",
                                     std::string("u=") + kCimUser, "p=-", "n=root/korvat"};
    args.insert(args.end(), command.begin(), command.end());
    return run(args, std::string(kCimPassword) + "\n");
  }
};

TEST_F(CimRoutesOfAStandIn, HbaAttributesAsALocalRunPrintsThem) {
  cimsim::HostProfile profile;
  profile.user = kCimUser;
  profile.password = kCimPassword;
  cimsim::TestHost host(cimsim::fixtureFromLab(simhw::currentLab(), profile), "");
  const std::string port = PortWwn(kFc1Port0);

  const RunResult local = run({"hbaattributes", port});
  ASSERT_EQ(local.code, 0) << local.out;
  const RunResult cim = runCim(host, {"hbaattributes", port});
  ASSERT_EQ(cim.code, 0) << cim.out;
  EXPECT_EQ(cim.out.find(kCimPassword), std::string::npos);
  const auto here = LabelledLines(local.out);
  const auto there = LabelledLines(cim.out);
  for (const char* label : {"Serial Number", "Node WWN", "Model"}) {
    ASSERT_TRUE(there.count(label)) << label << "\n" << cim.out;
    EXPECT_EQ(there.at(label), here.at(label)) << label;
  }
}

// The host refuses the connection: the library's 405, nothing printed of
// the port.
TEST_F(CimRoutesOfAStandIn, ARefusedConnectionIs405) {
  cimsim::HostProfile profile;
  profile.user = kCimUser;
  profile.password = kCimPassword;
  uint16_t port = 0;
  std::string address;
  {
    cimsim::TestHost host(cimsim::fixtureFromLab(simhw::currentLab(), profile), "");
    port = host.httpPort;
    address = host.server.address();
  }
  const RunResult r = run({"h=" + address + ":" + std::to_string(port), "m=cim", std::string("u=") + kCimUser, "p=-",
                           "n=root/korvat", "hbaattributes", PortWwn(kFc1Port0)},
                          std::string(kCimPassword) + "\n");
  EXPECT_EQ(r.code, 405) << r.out;
  EXPECT_NE(r.out.find("ERROR: <405>"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Serial Number"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace portcmdtest
