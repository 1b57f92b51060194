// The registration client against a scripted management host: the bytes
// each request carries and how each reply maps to a status and records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "remote/address/AddressTable.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"

namespace {

using namespace remote;
using remote::testing::AgentReply;
using remote::testing::ScriptedAgent;

// An extended-form reply as the management host sends it (wire order):
// the header, the word 201 at 240, the status word at 112 of a reject,
// the address count at 248 and the records from 252.
std::vector<uint8_t> ExtendedReply(uint16_t code, uint8_t reason, uint32_t status,
                                   const std::vector<RM_HostAddrV2>& records = {}) {
  std::vector<uint8_t> b(252 + records.size() * sizeof(RM_HostAddrV2), 0);
  CtSetByte(b.data(), kCtRevisionByte, 3);
  CtSetCommandCode(b.data(), code);
  CtSetByte(b.data(), kCtReasonByte, reason);
  CtSetByte(b.data(), kCtVendorUniqueByte, reason == kCtRejectVendor ? 254 : 0);
  CtSetWord(b.data(), 112, status);
  CtSetWord(b.data(), kCtSecurePayloadOffset, kCtPayloadMark);
  CtConvertWords(b.data(), 61, 244);
  const uint32_t n = htonl(static_cast<uint32_t>(records.size()));
  std::memcpy(&b[248], &n, 4);
  if (!records.empty()) std::memcpy(&b[252], records.data(), records.size() * sizeof(RM_HostAddrV2));
  if (code == CT_RESPONSE_RJT) b.resize(240);
  return b;
}

RM_HostAddrV2 Record(uint8_t last, bool ipv6) {
  RM_HostAddrV2 a{};
  a.address[0] = ipv6 ? 0xFE : 10;
  a.address[ipv6 ? 15 : 3] = last;
  a.flags = ipv6 ? RM_HOSTADDRV2_IPV6 : 0;
  return a;
}

class MgmtHostOps : public remote::testing::RemoteFixture {
 protected:
  void TearDown() override {
    agent.verify();
    agent.stop();
    RemoteFixture::TearDown();
  }
  std::vector<uint8_t> Wire(size_t i, uint32_t offset, uint32_t n) {
    auto r = agent.requests();
    if (i >= r.size() || r[i].wire.size() < offset + n) return {};
    return {r[i].wire.begin() + offset, r[i].wire.begin() + offset + n};
  }
  kvttest::TempRoot root_{"mgmthost"};
  ScriptedAgent agent;
};

TEST_F(MgmtHostOps, RegisterRequestCarriesTheFlagAndABoundedName) {
  const std::string longName(70, 'n');
  for (int i = 0; i < 3; ++i) agent.expect(0x0460, AgentReply::raw(ExtendedReply(CT_RESPONSE_ACC, 0, 0)));
  ASSERT_EQ(agent.start(), 0u);
  const RM_HostAddrV2 host = agent.address();
  EXPECT_EQ(RRM_RegisterWithManagementHost(&host, "host-01234", 0), 0u);
  EXPECT_EQ(RRM_RegisterWithManagementHost(&host, "host-01234", 1), 0u);
  EXPECT_EQ(RRM_RegisterWithManagementHost(&host, longName.c_str(), 0), 0u);

  ASSERT_EQ(agent.requests().size(), 3u);
  EXPECT_EQ(agent.requests()[0].wire.size(), 316u);
  EXPECT_EQ(Wire(0, 0, 8), (std::vector<uint8_t>{3, 0, 0, 0, 0x0A, 0x10, 0x24, 0}));
  EXPECT_EQ(Wire(0, 240, 4), (std::vector<uint8_t>{0, 0, 0, 201}));
  EXPECT_EQ(Wire(0, 248, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Wire(1, 248, 4), (std::vector<uint8_t>{1, 0, 0, 0}));
  std::vector<uint8_t> name(64, 0);
  std::memcpy(name.data(), "host-01234", 10);
  EXPECT_EQ(Wire(0, 252, 64), name);
  std::vector<uint8_t> cut(64, 'n');
  cut[63] = 0;
  EXPECT_EQ(Wire(2, 252, 64), cut);
}

TEST_F(MgmtHostOps, RejectsMapToTheirStatuses) {
  struct Case {
    std::vector<uint8_t> reply;
    uint32_t status;
  };
  const Case cases[] = {
      {ExtendedReply(CT_RESPONSE_RJT, kCtRejectVendor, 305), 305},
      {ExtendedReply(CT_RESPONSE_RJT, kCtRejectVendor, 4), 4},
      {ExtendedReply(CT_RESPONSE_RJT, kCtRejectUnsupported, 0), 2},
      {ExtendedReply(CT_RESPONSE_RJT, kCtRejectCannotPerform, 0), 1},
      {ExtendedReply(0x8003, kCtRejectVendor, 305), 0},  // neither accept nor reject
  };
  for (const Case& c : cases) agent.expect(0x0460, AgentReply::raw(c.reply));
  ASSERT_EQ(agent.start(), 0u);
  const RM_HostAddrV2 host = agent.address();
  for (const Case& c : cases) EXPECT_EQ(RRM_RegisterWithManagementHost(&host, "hostB", 0), c.status);
}

TEST_F(MgmtHostOps, AddressFetchHonoursTheCapacity) {
  const std::vector<RM_HostAddrV2> three = {Record(1, false), Record(2, true), Record(3, false)};
  for (int i = 0; i < 3; ++i) agent.expect(0x0461, AgentReply::raw(ExtendedReply(CT_RESPONSE_ACC, 0, 0, three)));
  ASSERT_EQ(agent.start(), 0u);
  const RM_HostAddrV2 host = agent.address();

  RM_HostAddrV2 out[3] = {};
  uint32_t count = 2;
  EXPECT_EQ(RRM_GetHostIpAddrs(&host, &count, out), 7u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(out[0].address[0], 0) << "nothing copied";
  EXPECT_EQ(RRM_GetHostIpAddrs(&host, &count, out), 0u);
  EXPECT_EQ(std::memcmp(out, three.data(), 60), 0);
  count = 3;
  EXPECT_EQ(RRM_GetHostIpAddrs(&host, &count, nullptr), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(agent.requests()[0].wire.size(), 248u);
}

// The registration's own traces of its exchange: the sizes before (bit
// 0x100) and after it (bit 0x2), and the reject's status (bit 0x100).
TEST_F(MgmtHostOps, RegistrationTracesItsExchange) {
  agent.expect(0x0460, AgentReply::raw(ExtendedReply(CT_RESPONSE_RJT, kCtRejectVendor, 305)));
  ASSERT_EQ(agent.start(), 0u);
  remote::testing::OpenTraceLog(0x102);
  const RM_HostAddrV2 host = agent.address();
  EXPECT_EQ(RRM_RegisterWithManagementHost(&host, "hostB", 0), 305u);
  const std::string log = remote::testing::TraceLogText();
  for (const char* line : {"\nRRM_RegisterWithManagementHost: Before call IssueMgmtCmd: rSize=00002400\n",
                           "\nRRM_RegisterWithManagementHost:  After call IssueMgmtCmd: rSize=000000f0\n",
                           "\nRRM_RegisterWithManagementHost failed. Status=305\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

TEST_F(MgmtHostOps, NoAgentListeningIsTheExchangesStatus) {
  RM_HostAddrV2 host = Record(0, false);
  host.address[0] = 127;
  host.address[3] = 1;
  host.port = kvttest::freeTcpPort();
  EXPECT_GE(RRM_RegisterWithManagementHost(&host, "hostB", 0), 301u);
}

}  // namespace
