// The PHY, cable-test, D_Port and management-path members against the
// scripted agent (and a closed port for the failing exchanges), waits on
// the fake clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/RawPeer.h"
#include "remote/testing/ScriptedAgent.h"

namespace remote::testing {
namespace {


class PhyDiagOps : public ScriptedAgentFixture {
 protected:
  PhyDiagOps() : ScriptedAgentFixture("phydiagops") {}
  // An address where nothing listens.
  static RM_HostAddr Closed() {
    uint16_t port;
    {
      RawListener gone;
      port = gone.port();
    }
    return RM_HostAddr{RM_HOSTADDR_KIND_TCP, 0, port, {127, 0, 0, 1}};
  }
};

// L = 10, R = 8, pattern 0: the words 0 and 1 and two zero bytes go out,
// eight bytes are compared with what comes back.
TEST_F(PhyDiagOps, ManagementPathTest) {
  const std::vector<uint8_t> sent = {0, 0, 0, 0, 1, 0, 0, 0};
  const auto answer = [&](int differAt, uint32_t returned) {
    std::vector<uint8_t> data(12, 0);
    for (uint32_t i = 0; i < returned; ++i) data.push_back(static_cast<uint8_t>(~sent[i]));
    if (differAt >= 0) data[12 + differAt] ^= 0x40;
    return AgentReply::accept(data);
  };
  agent.expect(0x01FF, answer(-1, 8), [](const AgentRequest& r) {
    EXPECT_GE(r.wire.size(), 130u) << "120 + L";
    EXPECT_EQ(WireWordAt(r, 108), 10u);
    EXPECT_EQ(WireWordAt(r, 112), 8u);
    EXPECT_EQ(WireWordAt(r, 116), 5u) << "the sequence number";
    EXPECT_EQ(std::vector<uint8_t>(r.wire.begin() + 120, r.wire.begin() + 130),
              (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
  });
  agent.expect(0x01FF, answer(7, 8));
  agent.expect(0x01FF, answer(-1, 4));
  ASSERT_EQ(agent.start(), 0u);
  uint32_t record[5] = {10, 8, 0, 0, 5};
  EXPECT_EQ(RRM_Test(agent.handle(), kWwn, record), 0u);
  EXPECT_EQ(record[4], 6u);
  EXPECT_EQ(RRM_Test(agent.handle(), kWwn, record), 1u) << "the last byte differs";
  EXPECT_EQ(RRM_Test(agent.handle(), kWwn, record), 188u) << "fewer bytes came back than asked";
  EXPECT_EQ(record[4], 8u);
}

TEST_F(PhyDiagOps, CableTestsAndNvp) {
  agent.expect(0x0125, AgentReply::accept({0x31, 0, 0, 0}), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 160u);
    EXPECT_EQ(WireWordAt(r, 108), 13u);
    EXPECT_EQ(WireWordAt(r, 112), 0u);
    EXPECT_EQ(std::memcmp(&r.wire[104 + 28], kWwn, 8), 0);
  });
  agent.expect(0x0125, AgentReply::reject(0xFF, 0, 251));
  agent.expect(0x011E, AgentReply::accept(), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 380u);
    EXPECT_EQ(WireWordAt(r, 108), 66u);
  });
  agent.expect(0x011E, AgentReply::reject(0xFF, 0, 21));
  ASSERT_EQ(agent.start(), 0u);
  uint32_t id = 0;
  ASSERT_EQ(RRM_DiagRunTDR(agent.handle(), kWwn, &id), 0u);
  EXPECT_EQ(id, 0x31u);
  EXPECT_EQ(RRM_DiagRunTDR(agent.handle(), kWwn, &id), 251u);
  EXPECT_EQ(RRM_DiagSetNVP(agent.handle(), kWwn, 66), 0u);
  EXPECT_EQ(RRM_DiagSetNVP(agent.handle(), kWwn, 66), 21u) << "a refused value is no success";
  EXPECT_EQ(RRM_DiagRunTDR(Closed(), kWwn, &id), 1u) << "every failed exchange is 1";
  EXPECT_EQ(RRM_SetAdvertisedLineRate(agent.handle(), kWwn, 10000), 2u);
  EXPECT_EQ(RRM_DiagMDIOSelfTest(agent.handle(), kWwn, &id), 2u);
}

// The agent's threads read the clock until TearDown stops them: the clock
// outlives the test body.
class PhyDiagOpsOnAutoClock : public PhyDiagOps {
 protected:
  plat::FakeClock clock{plat::FakeClock::Mode::AutoAdvance};
  plat::ScopedClock scoped{clock};
};

TEST_F(PhyDiagOpsOnAutoClock, DPortStartTakesASecondWhateverItsAnswer) {
  agent.expect(0x0125, AgentReply::accept({0x42, 0, 0, 0}), [](const AgentRequest& r) {
    EXPECT_EQ(WireWordAt(r, 108), 15u);
    EXPECT_EQ(WireWordAt(r, 112), 1u);
  });
  ASSERT_EQ(agent.start(), 0u);
  uint32_t id = 0;
  uint64_t start = plat::tickCountMs();
  ASSERT_EQ(RRM_DiagDPortTest(agent.handle(), kWwn, &id), 0u);
  EXPECT_EQ(id, 0x42u);
  EXPECT_GE(plat::tickCountMs() - start, 1000u);
  start = plat::tickCountMs();
  EXPECT_EQ(RRM_DiagDPortTest(Closed(), kWwn, &id), 301u);
  EXPECT_GE(plat::tickCountMs() - start, 1000u) << "the exchange failed at once";
}

TEST_F(PhyDiagOps, DPortResultsOfAnUnreachableHost) {
  plat::FakeClock clock(plat::FakeClock::Mode::AutoAdvance);
  plat::ScopedClock scoped(clock);
  RM_DiagResultsDPort results{};
  const uint64_t start = plat::tickCountMs();
  EXPECT_EQ(RRM_DiagGetResultsDPort(Closed(), kWwn, 3, &results), 301u);
  EXPECT_EQ(plat::tickCountMs() - start, 10u * 250) << "ten sends, each followed by its pause";
}

// The record's words and stages are converted; a stage's first word keeps
// the caller's other bits, its third word is read only with bit 16; more
// stages than a reply holds are bad data.
TEST_F(PhyDiagOps, DPortResults) {
  std::vector<uint8_t> data(4 + 512, 0);
  uint8_t* record = data.data() + 4;
  plat::StoreU32(record, 0, htonl(1));
  plat::StoreU32(record, 40, htonl(11));
  record[48] = 7;
  record[49] = 2;
  plat::StoreU32(record, 52, htonl(100));
  record[60] = 0x08;  // 2112 in network order
  record[61] = 0x40;
  plat::StoreU32(record, 64, 0x00010005);  // as the agent's memory holds it
  plat::StoreU32(record, 68, htonl(11));
  plat::StoreU32(record, 72, htonl(12));
  plat::StoreU32(record, 76, 0x00000006);
  plat::StoreU32(record, 80, htonl(21));
  plat::StoreU32(record, 84, htonl(22));
  std::vector<uint8_t> tooMany = data;
  tooMany[4 + 49] = 38;
  agent.expect(0x0720, AgentReply::accept(data), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 128u);
    EXPECT_EQ(r.payloadWord(1), 9u);
  });
  agent.expect(0x0720, AgentReply::accept(tooMany));
  agent.expect(0x0720, AgentReply::reject(0x05));
  agent.expect(0x0720, AgentReply::reject(0xFF, 0, 205));
  ASSERT_EQ(agent.start(), 0u);
  RM_DiagResultsDPort results{};
  results.Stages[0].FirstWord = 0xFF000000;
  results.Stages[1].ThirdWord = 0xABCD;
  ASSERT_EQ(RRM_DiagGetResultsDPort(agent.handle(), kWwn, 9, &results), 0u);
  EXPECT_EQ(results.Words[0], 1u);
  EXPECT_EQ(results.Words[10], 11u);
  EXPECT_EQ(results.Result, 7);
  EXPECT_EQ(results.StageCount, 2);
  EXPECT_EQ(results.RoundTripLatency, 100u);
  EXPECT_EQ(results.FrameSize, 2112);
  EXPECT_EQ(results.Stages[0].FirstWord, 0xFF010005u);
  EXPECT_EQ(results.Stages[0].SecondWord, 11u);
  EXPECT_EQ(results.Stages[0].ThirdWord, 12u);
  EXPECT_EQ(results.Stages[1].FirstWord, 6u);
  EXPECT_EQ(results.Stages[1].SecondWord, 21u);
  EXPECT_EQ(results.Stages[1].ThirdWord, 0xABCDu) << "bit 16 clear: not read";
  EXPECT_EQ(RRM_DiagGetResultsDPort(agent.handle(), kWwn, 9, &results), 188u);
  EXPECT_EQ(RRM_DiagGetResultsDPort(agent.handle(), kWwn, 9, &results), 64u);
  EXPECT_EQ(RRM_DiagGetResultsDPort(agent.handle(), kWwn, 9, &results), 205u);
}

// The speed request travels in the GS-4 form: the text at payload 24, the
// mode and cable length in network order at 152 and 156.
TEST_F(PhyDiagOps, PhyPortSpeed) {
  agent.expect(0x012D, AgentReply::accept(), [](const AgentRequest& r) {
    ASSERT_EQ(r.wire.size(), 400u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.wire[240 + 24])), "10G");
    EXPECT_EQ(WireWordAt(r, 240 + 152), 3u);
    EXPECT_EQ(WireWordAt(r, 240 + 156), 0x80u);
    EXPECT_EQ(std::memcmp(&r.wire[240 + 8], kWwn, 8), 0);
  });
  agent.expect(0x012D, AgentReply::reject(0x01));
  agent.expect(0x012D, AgentReply::reject(0x09, 0, 4));
  ASSERT_EQ(agent.start(), 0u);
  EXPECT_EQ(RRM_SetPhyPortSpeedSettings(agent.handle(), kWwn, "10G", 3, 0x80), 0u);
  EXPECT_EQ(RRM_SetPhyPortSpeedSettings(agent.handle(), kWwn, "10G", 3, 0x80), 2u);
  EXPECT_EQ(RRM_SetPhyPortSpeedSettings(agent.handle(), kWwn, "10G", 3, 0x80), 1u);
}

}  // namespace
}  // namespace remote::testing
