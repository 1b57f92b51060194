// The remote WWN management, VPD, feature-list and dump-folder operations
// against the scripted agent: the request fields, and where each group
// takes the agent's status from.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "RemoteOpsTestSupport.h"
#include "plat/bytes.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

const uint8_t kNewWwpn[8] = {0x10, 0, 0, 0x1f, 0x2b, 0, 0, 0xA1};
const uint8_t kNewWwnn[8] = {0x20, 0, 0, 0x1f, 0x2b, 0, 0, 0xA1};

// A word as the agent leaves it (host order), then more bytes.
std::vector<uint8_t> WordThen(uint32_t word, std::vector<uint8_t> rest = {}) {
  std::vector<uint8_t> data(4);
  data.reserve(4 + rest.size());
  plat::StoreU32(data.data(), 0, word);
  data.insert(data.end(), rest.begin(), rest.end());
  return data;
}

class IdentityOps : public ScriptedAgentFixture {
 protected:
  IdentityOps() : ScriptedAgentFixture("identityops") {}
};

TEST_F(IdentityOps, WwnRequestsCarryTheirFields) {
  std::vector<uint8_t> names(kNewWwpn, kNewWwpn + 8);
  names.insert(names.end(), kNewWwnn, kNewWwnn + 8);
  agent.expect(0x01F8, AgentReply::accept(WordThen(3, names)), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 128u);
    EXPECT_EQ(r.payloadWord(1), 4u);
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.bytes(112, 8).begin()));
  });
  agent.expect(0x01F9, AgentReply::accept(WordThen(6)), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 144u);
    EXPECT_EQ(r.payloadWord(1), 0x80000001u);
    EXPECT_TRUE(std::equal(kNewWwpn, kNewWwpn + 8, r.bytes(112, 8).begin()));
    EXPECT_TRUE(std::equal(kNewWwnn, kNewWwnn + 8, r.bytes(120, 8).begin()));
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.bytes(128, 8).begin()));
  });
  agent.expect(0x01FA, AgentReply::accept(WordThen(6)), [](const AgentRequest& r) {
    EXPECT_EQ(r.payloadWord(1), 1u);
  });
  agent.expect(0x01F7, AgentReply::accept(WordThen(0x100C)), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 124u);
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.bytes(108, 8).begin()));
  });
  start();
  uint8_t wwpn[8] = {}, wwnn[8] = {};
  uint32_t status = 0;
  EXPECT_EQ(RRM_ReadWWN(agent.handle(), kWwn, 4, wwpn, wwnn, &status), 0u);
  EXPECT_EQ(status, 3u);
  EXPECT_TRUE(std::equal(wwnn, wwnn + 8, kNewWwnn));
  EXPECT_EQ(RRM_ChangeWWN(agent.handle(), kWwn, kNewWwpn, kNewWwnn, 0x80000001, &status), 0u);
  EXPECT_EQ(status, 6u);
  status = 0;
  EXPECT_EQ(RRM_RestoreWWN(agent.handle(), kWwn, 1, &status), 0u);
  EXPECT_EQ(status, 6u);
  uint32_t capability = 0;
  EXPECT_EQ(RRM_GetWWNCapability(agent.handle(), kWwn, &capability), 0u);
  EXPECT_EQ(capability, 0x100Cu);
}

// A refusal of reason 0xFF gives its explanation and still sets the WWN
// status (not the capability); other rejects give 1.
TEST_F(IdentityOps, WwnRefusalsTakeTheExplanationAndTheState) {
  agent.expect(0x01F8, AgentReply::reject(0xFF, 89, 0, WordThen(3)));
  agent.expect(0x01F7, AgentReply::reject(0xFF, 89, 0, WordThen(3)));
  agent.expect(0x01F9, AgentReply::reject(0xFF, 97, 0, WordThen(0)));
  agent.expect(0x01FA, AgentReply::reject(0x01, 0, 0));
  start();
  uint8_t wwpn[8] = {}, wwnn[8] = {};
  uint32_t status = 0;
  EXPECT_EQ(RRM_ReadWWN(agent.handle(), kWwn, 0, wwpn, wwnn, &status), 89u);
  EXPECT_EQ(status, 3u);
  uint32_t capability = 0xAAAA;
  EXPECT_EQ(RRM_GetWWNCapability(agent.handle(), kWwn, &capability), 89u);
  EXPECT_EQ(capability, 0xAAAAu);
  EXPECT_EQ(RRM_ChangeWWN(agent.handle(), kWwn, kNewWwpn, kNewWwnn, 1, &status), 97u);
  EXPECT_EQ(RRM_RestoreWWN(agent.handle(), kWwn, 0, &status), 1u);
}

TEST_F(IdentityOps, VpdSizesAndTheStoppedAdapter) {
  struct Row {
    const char* what;
    AgentReply reply;
    uint32_t callerSize;
    uint32_t status;
    uint32_t size;
    bool copied;
  };
  const std::vector<uint8_t> vpd512(512, 0x5A), vpd200(200, 0x5A);
  std::vector<Row> rows;
  rows.push_back({"short buffer", AgentReply::accept(vpd512), 100, 7, 512, false});
  rows.push_back({"fits", AgentReply::accept(vpd512), 600, 0, 512, true});
  rows.push_back({"no data", AgentReply::accept(), 600, 188, 0, false});
  rows.push_back({"stopped adapter", AgentReply::reject(9, 231, 0, vpd200), 600, 231, 200, true});
  rows.push_back({"refused", AgentReply::reject(9, 0, 0), 600, 1, 600, false});
  for (const Row& row : rows) agent.expect(0x010D, row.reply);
  start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint8_t> out(600, 0);
    uint32_t size = row.callerSize;
    EXPECT_EQ(RRM_GetVPD(agent.handle(), kWwn, out.data(), &size), row.status);
    EXPECT_EQ(size, row.size);
    EXPECT_EQ(out[0], row.copied ? 0x5A : 0);
  }
}

// The second VPD form is a code this system's agent does not know.
TEST_F(IdentityOps, SecondVpdFormAgainstThisAgentAnswersOne) {
  agent.expect(0x0605, AgentReply::reject(0x01), [](const AgentRequest& r) {
    EXPECT_EQ(r.payloadWord(1), 2u);  // the selector, in the GS-4 layout
  });
  start();
  std::vector<uint8_t> out(100);
  uint32_t size = 100;
  EXPECT_EQ(RRM_GetVPDV2(agent.handle(), kWwn, 2, out.data(), &size), 1u);
}

TEST_F(IdentityOps, FeatureValueAndList) {
  std::vector<uint8_t> text(512);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(i);
  agent.expect(0x0201, AgentReply::accept(text).size(620), [](const AgentRequest& r) {
    EXPECT_EQ(r.payloadWord(1), 256u);
  });
  agent.expect(0x0200, AgentReply::accept(WordThen(1)), [](const AgentRequest& r) {
    EXPECT_EQ(r.payloadWord(1), 18u);
  });
  agent.expect(0x0200, AgentReply::reject(0x01));
  agent.expect(0x0200, AgentReply::reject(9, 251));
  start();
  std::vector<uint8_t> list(300, 0xEE);
  EXPECT_EQ(RRM_GetHBAFeatureList(agent.handle(), kWwn, 256, list.data()), 0u);
  EXPECT_EQ(list[255], 255);
  EXPECT_EQ(list[256], 0xEE);
  uint32_t value = 0;
  EXPECT_EQ(RRM_GetHBAFeature(agent.handle(), kWwn, 18, &value), 0u);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(RRM_GetHBAFeature(agent.handle(), kWwn, 18, &value), 2u);
  EXPECT_EQ(RRM_GetHBAFeature(agent.handle(), kWwn, 18, &value), 251u);
  // Without an output nothing is sent.
  EXPECT_EQ(RRM_GetHBAFeature(agent.handle(), kWwn, 18, nullptr), 186u);
  EXPECT_EQ(RRM_GetHBAFeatureList(agent.handle(), kWwn, 256, nullptr), 186u);
}

// A refused dump or delete never reads as done.
TEST_F(IdentityOps, DumpRefusalsGiveTheVendorByteOrOne) {
  struct Row {
    AgentReply reply;
    uint32_t status;
  };
  const std::vector<Row> rows = {{AgentReply::reject(0x01, 0, 0), 1},
                                 {AgentReply::reject(0xFF, 0, 9), 9},
                                 {AgentReply::accept(), 0}};
  for (const Row& row : rows) {
    agent.expect(0x011A, row.reply);
    agent.expect(0x011B, row.reply);
  }
  start();
  for (const Row& row : rows) {
    EXPECT_EQ(RRM_DeleteDumpFiles(agent.handle(), kWwn), row.status);
    EXPECT_EQ(RRM_GenerateDump(agent.handle(), kWwn), row.status);
  }
}

}  // namespace
}  // namespace remote::testing

namespace remote::testing {
namespace {

class AuthOps : public ScriptedAgentFixture {
 protected:
  AuthOps() : ScriptedAgentFixture("authops") {}
};

TEST_F(AuthOps, ConfigurationTravelsWithItsNumbersInNetworkOrder) {
  std::vector<uint8_t> reply(4 + 40, 0);
  reply[4 + 16] = 0x00, reply[4 + 17] = 0x2D;  // timeout 45, network order
  reply[4 + 18] = 2;
  reply[4 + 36 + 3] = 10;                      // interval 10
  agent.expect(0x01F0, AgentReply::accept(reply).words(27), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 704u);
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.wire.begin() + 108));
    EXPECT_EQ(r.wire[116 + 16], 0x01);  // the caller's 300 seconds, network order
    EXPECT_EQ(r.wire[116 + 17], 0x2C);
  });
  agent.expect(0x01F0, AgentReply::reject(0xFF, 0, 86));
  agent.expect(0x01F6, AgentReply::accept({0, 0, 0, 85}).words(27));  // the agent's status, network order
  agent.expect(0x01F6, AgentReply::reject(0x09, 4, 0));
  ASSERT_EQ(agent.start(), 0u);
  uint8_t config[40] = {};
  config[16] = 0x2C, config[17] = 0x01;  // 300
  EXPECT_EQ(RRM_GetAuthenticationConfig(agent.handle(), kWwn, config), 0u);
  EXPECT_EQ(plat::LoadU16(config, 16), 45u);
  EXPECT_EQ(config[18], 2);
  EXPECT_EQ(plat::LoadU32(config, 36), 10u);
  EXPECT_EQ(RRM_GetAuthenticationConfig(agent.handle(), kWwn, config), 86u);
  uint8_t state[40] = {};
  EXPECT_EQ(RRM_GetAuthenticationState(agent.handle(), kWwn, state), 85u);
  EXPECT_EQ(RRM_GetAuthenticationState(agent.handle(), kWwn, state), 1u);
}

}  // namespace
}  // namespace remote::testing
