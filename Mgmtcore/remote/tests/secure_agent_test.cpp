// Secure management end to end: the remote operations and the exchange
// against the scripted agent running the real agent-side check, and what
// the trace log holds afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "RemoteOpsTestSupport.h"
#include "remote/address/AddressTable.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/ops/RemoteOps.h"
#include "remote/secure/Logon.h"
#include "remote/testing/ScriptedAgent.h"
#include "remote/transport/OobClient.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

class SecureAgent : public RemoteFixture {
 protected:
  void SetUp() override {
    RemoteFixture::SetUp();
    AddLocalUser("admin", "Admin-pw1", {"svmlocaladmin"});
    AddLocalUser("viewer", "Viewer-pw1", {"svmuser"});
    ASSERT_EQ(server.setMode(true), 0u);
    agent.setSecurity(&server);
  }
  void TearDown() override {
    agent.stop();
    secure::SecureClient::process().clearCredentials();
    RemoteFixture::TearDown();
  }
  void logOn(const char* user, const char* password) {
    uint32_t group = 0;
    ASSERT_EQ(AuthenticateUser(user, password, &group), 0u);
  }
  std::vector<AgentRequest> secured() {
    std::vector<AgentRequest> out;
    for (const AgentRequest& r : agent.requests())
      if (r.arrivedGs4 && r.commandCode != 0x0441) out.push_back(r);
    return out;
  }
  kvttest::TempRoot root_{"secure-agent"};
  secure::SecureServer server;
  ScriptedAgent agent;
};

TEST_F(SecureAgent, ProtectedCommandsNeedTheSecureFormAndAnAdministrator) {
  agent.expect(0x0124, AgentReply::accept(), [](const AgentRequest& r) {
    EXPECT_TRUE(r.arrivedGs4);
    EXPECT_FALSE(r.gs4) << "set B reaches the handler in the GS-3 form";
    EXPECT_EQ(r.block.size(), 128u);
    EXPECT_EQ(r.payloadWord(1), 2u) << "the reset type";
  });
  agent.expect(0x0102, AgentReply::accept(WireList(HostList({}))));
  ASSERT_EQ(agent.start(), 0u);
  RM_HostAddr h = agent.handle();
  // Client without secure management: the agent refuses.
  EXPECT_EQ(RRM_ResetHBA(h, kWwn, 2), 181u);
  secure::SecureClient::process().setMode(true);
  logOn("admin", "Admin-pw1");
  EXPECT_EQ(RRM_ResetHBA(h, kWwn, 2), 0u);
  // A command outside both sets goes as it is.
  std::vector<uint8_t> list(64);
  uint32_t size = 64;
  EXPECT_EQ(RRM_GetHbaAttributes(h, kWwn, list.data(), &size), 0u);
  // A member of a user group is refused.
  logOn("viewer", "Viewer-pw1");
  EXPECT_EQ(RRM_ResetHBA(h, kWwn, 2), 181u);
  agent.verify();
  EXPECT_EQ(server.lastUser(), "viewer");
}

TEST_F(SecureAgent, SetABlocksStayInTheGs4Form) {
  agent.expect(0x012D, AgentReply::accept(), [](const AgentRequest& r) {
    EXPECT_TRUE(r.gs4);
    EXPECT_EQ(r.payloadOffset(), 240u);
    EXPECT_EQ(r.payloadWord(1), 0x1000u);
  });
  ASSERT_EQ(agent.start(), 0u);
  secure::SecureClient::process().setMode(true);
  logOn("admin", "Admin-pw1");
  uint8_t* request = nullptr;
  uint8_t* reply = nullptr;
  ASSERT_EQ(AllocCtBuffers(&request, &reply, 264, 9216, 5), 0u);
  CtSetCommandCode(request, 0x012D);
  CtSetWord(request, 240, kCtPayloadMark);
  CtSetWord(request, 244, 0x1000);
  uint32_t size = 9216;
  EXPECT_EQ(IssueMgmtCmd(agent.handle(), kWwn, request, 264, reply, &size, 4), 0u);
  EXPECT_EQ(CtGetCommandCode(reply), CT_RESPONSE_ACC);
  FreeCtBuffers(request, reply);
  agent.verify();
}

TEST_F(SecureAgent, AReplayedBlockIsRefused) {
  agent.expect(0x0126, AgentReply::accept());
  ASSERT_EQ(agent.start(), 0u);
  secure::SecureClient::process().setMode(true);
  logOn("admin", "Admin-pw1");
  const uint8_t zero[8] = {};
  ASSERT_EQ(RRM_UpgradeFirmware(agent.handle(), zero, kWwn, "fw.grp", 1), 0u);
  std::vector<AgentRequest> sent = secured();
  ASSERT_EQ(sent.size(), 1u);
  // The same bytes again, as a listener on the path could send them.
  OobClientHalf raw;
  ASSERT_EQ(raw.start(OobHostIdentity{}), 0u);
  uint32_t h = 0;
  ASSERT_EQ(raw.open(&h, agent.address(), 0), 0u);
  std::vector<uint8_t> reply(9216);
  uint32_t length = 9216;
  ASSERT_EQ(raw.request(h, sent[0].wire.data(), static_cast<uint32_t>(sent[0].wire.size()), reply.data(), &length, 5),
            0u);
  ASSERT_GE(length, 16u);
  EXPECT_EQ(reply[8], 0x80);
  EXPECT_EQ(reply[9], 0x01);
  EXPECT_EQ(reply[13], 0xFF);
  EXPECT_EQ(reply[15], 34) << "digest mismatch: the key was used up";
  EXPECT_EQ(agent.requests().back().securityStatus, 168u);
  raw.stop();
  agent.verify();
}

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

TEST_F(SecureAgent, TheTraceLogHoldsNoPasswordAndNoDigestAtAnyLogBit) {
  agent.setHandler([](const AgentRequest&) { return AgentReply::accept(); });
  ASSERT_EQ(agent.start(), 0u);
  secure::SecureClient::process().setMode(true);
  std::vector<uint32_t> modes;
  for (int bit = 0; bit < 25; ++bit) modes.push_back(1u << bit);
  modes.push_back(0xFFFFFFFF);
  const uint8_t zero[8] = {};
  for (uint32_t mode : modes) {
    SCOPED_TRACE(::testing::Message() << std::hex << mode);
    std::filesystem::remove(plat::hostPath(std::string(kInstallFolder) + "RM.LOG"));
    OpenTraceLog(mode);
    size_t before = secured().size();
    logOn("admin", "Admin-pw1");
    ASSERT_EQ(RRM_ResetHBA(agent.handle(), kWwn, 1), 0u);
    ASSERT_EQ(RRM_UpgradeFirmware(agent.handle(), zero, kWwn, "fw.grp", 1), 0u);
    if (mode == 0xFFFFFFFF) {
      uint32_t group = 0;
      EXPECT_EQ(AuthenticateUser("admin", "Wrong-pw2", &group), 206u);
    }
    core::CloseRmLogFile();
    std::string log = TraceLogText();
    if (mode == 0xFFFFFFFF) {
      EXPECT_NE(log.find("IssueMgmtCmd: CT Request"), std::string::npos) << "the dumps ran";
      EXPECT_NE(log.find("anti replay digest match"), std::string::npos);
    }
    EXPECT_EQ(log.find("Admin-pw1"), std::string::npos);
    EXPECT_EQ(log.find("Wrong-pw2"), std::string::npos);
    std::vector<AgentRequest> sent = secured();
    ASSERT_EQ(sent.size(), before + 2);
    for (size_t i = before; i < sent.size(); ++i) {
      const uint8_t* wire = sent[i].wire.data();
      // The digest and the encrypted fields, in any 4-byte group of a dump.
      for (uint32_t off : {40u, 44u, 48u, 52u, 56u, 120u, 136u, 152u, 184u, 212u})
        EXPECT_EQ(log.find(Hex(wire + off, 4)), std::string::npos) << "bytes at " << off;
      EXPECT_EQ(log.find(std::string(reinterpret_cast<const char*>(wire + 40), 20)), std::string::npos);
    }
  }
}

TEST(EndToEnd, ATableFormAddressReachesTheAgent) {
  kvttest::TempRoot root("end-to-end");
  ASSERT_EQ(InitOOBTransport(), 0u);
  std::vector<uint8_t> host = HostList({{0x0101, {'H', 'O', 'S', 'T', '2', 0, 0, 0}}, {0x0106, ValueBytes(16u)}});
  ScriptedAgent agent;
  agent.expect(0x0102, AgentReply::accept(WireList(host)));
  ASSERT_EQ(agent.start(), 0u);
  RM_HostAddr handle{};
  ASSERT_EQ(AddOOBAddressToTable(&handle, agent.addressV6()), 0u);
  std::vector<uint8_t> list(512);
  uint32_t size = 512;
  ASSERT_EQ(RRM_GetHbaAttributes(handle, kWwn, list.data(), &size), 0u);
  list.resize(size);
  EXPECT_EQ(list, host);
  EXPECT_TRUE(RM_IsIPv6(agent.requests().at(0).peer));
  agent.verify();
  ExitOOBTransport();
}

}  // namespace
}  // namespace remote::testing
