// The host-level front operations over a started library: the registration
// with a management host (what reaches the management host's agent: its
// port, this host's name and the flag) and the SAN report, which answers
// "not supported" until its report is built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "mgmtcore/rm_api.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "testsupport/TempRoot.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "remote/address/AddressTable.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/testing/ScriptedAgent.h"

namespace {

using remote::testing::AgentReply;
using remote::testing::ScriptedAgent;

// The management host's accept of a registration (wire order).
std::vector<uint8_t> RegistrationAccept() {
  std::vector<uint8_t> b(252, 0);
  remote::CtSetByte(b.data(), remote::kCtRevisionByte, 3);
  remote::CtSetCommandCode(b.data(), CT_RESPONSE_ACC);
  remote::CtSetWord(b.data(), remote::kCtSecurePayloadOffset, remote::kCtPayloadMark);
  remote::CtConvertWords(b.data(), 61, 244);
  return b;
}

class RegisterMgmtHostFront : public ::testing::Test {
 protected:
  void SetUp() override {
    apitest::PrepareHost();
    ASSERT_EQ(RM_InitLib(), 0u);
  }
  void TearDown() override {
    agent_.verify();
    RemoveOOBAddressFromTable(agent_.address());
    agent_.stop();
    RM_ExitLib();
  }
  std::vector<uint8_t> Wire(size_t i, uint32_t offset, uint32_t n) const {
    const auto requests = agent_.requests();
    if (i >= requests.size() || requests[i].wire.size() < offset + n) return {};
    return {requests[i].wire.begin() + offset, requests[i].wire.begin() + offset + n};
  }

  ScriptedAgent agent_;
};

// The name sent is this host's computer name cut to 63 characters and a
// NUL, and the option is the flag at payload byte 8.
TEST_F(RegisterMgmtHostFront, TheNameIsThisHostsAndTheOptionIsSent) {
  const std::string longName(70, 'k');
  ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "ComputerName", longName), 0u);
  for (int i = 0; i < 2; ++i) agent_.expect(0x0460, AgentReply::raw(RegistrationAccept()));
  ASSERT_EQ(agent_.start(), 0u);

  EXPECT_EQ(RM_RegisterMgmtHost("127.0.0.1", agent_.port(), 0), 0u);
  EXPECT_EQ(RM_RegisterMgmtHost("127.0.0.1", agent_.port(), 1), 0u);
  ASSERT_EQ(agent_.requests().size(), 2u);
  std::vector<uint8_t> name(64, 'k');
  name[63] = 0;
  EXPECT_EQ(Wire(0, 252, 64), name);
  EXPECT_EQ(Wire(0, 248, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Wire(1, 248, 4), (std::vector<uint8_t>{1, 0, 0, 0}));
}

// Port 0 is the agents' standard port 23333, whatever this installation's
// own agent port (IpPort) is; another port is sent as given.
class RecordingRegistration : public api::RemoteBranch {
 public:
  std::vector<uint16_t> ports;
  uint32_t RegisterWithManagementHost(const RM_HostAddrV2& managementHost, const char*, uint32_t) override {
    ports.push_back(managementHost.port);
    return 0;
  }
};

TEST_F(RegisterMgmtHostFront, PortZeroIsTheStandardAgentPort) {
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "IpPort", 24444), 0u);
  RecordingRegistration remote;
  apitest::ScopedBranches branches(&remote, nullptr);
  EXPECT_EQ(RM_RegisterMgmtHost("127.0.0.1", 0, 0), 0u);
  EXPECT_EQ(RM_RegisterMgmtHost("127.0.0.1", 1024, 0), 0u);
  EXPECT_EQ(remote.ports, (std::vector<uint16_t>{23333, 1024}));
}

// A host text that does not resolve, or a port below the first unreserved
// one, is refused before anything is sent.
TEST_F(RegisterMgmtHostFront, BadHostOrPortSendsNothing) {
  ASSERT_EQ(agent_.start(), 0u);
  struct Case {
    const char* host;
    uint16_t port;
  };
  for (const Case& c : {Case{"no such host name.invalid", 0}, Case{"", 0}, Case{"127.0.0.1", 80}}) {
    EXPECT_NE(RM_RegisterMgmtHost(c.host, c.port, 0), 0u) << c.host << ":" << c.port;
  }
  EXPECT_TRUE(agent_.requests().empty());
}

// The SAN report over this host's lab: both formats written, 0 answered.
TEST(SanReport, WritesBothFormatsOfThisHostsPorts) {
  apitest::PrepareHost();
  ASSERT_EQ(RM_InitLib(), 0u);
  const std::filesystem::path xml = plat::rootPath("san-report.xml");
  const std::filesystem::path csv = plat::rootPath("san-report.csv");
  EXPECT_EQ(RM_GenerateSANReport(xml.c_str(), 1), 0u);
  EXPECT_EQ(RM_GenerateSANReport(csv.c_str(), 0), 0u);
  std::ifstream x(xml), c(csv);
  const std::string xmlText((std::istreambuf_iterator<char>(x)), std::istreambuf_iterator<char>());
  const std::string csvText((std::istreambuf_iterator<char>(c)), std::istreambuf_iterator<char>());
  EXPECT_EQ(xmlText.rfind("<?xml version=\"1.0\"?>\n", 0), 0u);
  EXPECT_NE(xmlText.find("<Port PortWWN="), std::string::npos);
  std::filesystem::path here(__FILE__);  // relative to the build folder, the parent of the staged tree
  if (here.is_relative()) here = kvttest::stageDir().parent_path() / here;
  const auto schema = (here.parent_path() / "../../report/tests/SanReport.rng").lexically_normal();
  EXPECT_EQ(std::system(("xmllint --noout --relaxng " + schema.string() + " " + xml.string() + " >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(csvText.rfind("\"Hosts\"\n\n,\"DiscoveryInformation\"\n", 0), 0u);
  uint8_t count = 1;
  EXPECT_EQ(RM_GetReportHostCount(&count), 0u);
  EXPECT_EQ(count, 0u);
  RM_ExitLib();
}

}  // namespace
