// The scripted test agent end to end: the client half sends command blocks
// built as the remote operations build them, the agent checks and answers.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

#include "plat/clock.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/testing/ScriptedAgent.h"
#include "remote/transport/OobStatus.h"
#include "testsupport/TempRoot.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {

// A GS-3 request as a remote operation lays it out, converted for the wire.
std::vector<uint8_t> Request(uint16_t code, uint32_t tag, uint32_t arg = 0) {
  // The 128 bytes are the 104-byte header plus 24 of payload: the mark word at 104, the argument
  // at 108 and zeros to the end.
  std::vector<uint8_t> b(128, 0);
  CtSetManagementHeader(b.data(), 2, 0x20);
  CtSetCommandCode(b.data(), code);
  CtSetU16(b.data(), kCtMaxSizeByte, kCtMaxSize);
  CtSetWord(b.data(), kCtRequestTagOffset, tag);
  CtSetWord(b.data(), kCtPayloadOffset, kCtPayloadMark);
  CtSetWord(b.data(), kCtPayloadOffset + 4, arg);
  uint32_t q = 0, r = 0;
  GetCtSwapCounts(code, &q, &r);
  // Conversion comes last because the setters write host order. The command code picks q, so the
  // header and the first q payload words are converted; a code with another q gets different wire
  // bytes.
  CtConvertWords(b.data(), kCtHeaderWords + q, 128);
  return b;
}

// The reply back in host order, as the exchange converts it.
std::vector<uint8_t> HostReply(const AsyncRequest& call, uint16_t code) {
  // The reply buffer can be larger than the answer, so the copy ends at replyLength(). Converting
  // a copy leaves the raw wire bytes in the call for tests that check them.
  std::vector<uint8_t> b(call.reply().begin(), call.reply().begin() + call.replyLength());
  uint32_t q = 0, r = 0;
  GetCtSwapCounts(code, &q, &r);
  // The count r is looked up by the request's code, which the caller has to pass in: the reply's
  // own code field holds the accept or reject response.
  CtConvertWords(b.data(), kCtHeaderWords + r, static_cast<uint32_t>(b.size()));
  return b;
}

class Agent : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(client.start(OobHostIdentity{}), 0u); }
  // EXPECT stands here instead of ASSERT because a fatal assertion returns without a value and
  // does not compile in a function that returns one.
  uint32_t connect(ScriptedAgent& a) {
    uint32_t h = 0;
    EXPECT_EQ(client.open(&h, a.address(), 0), 0u);
    return h;
  }
  OobClientHalf client;
};

TEST_F(Agent, AcceptsAndRejectsAsScriptedAndChecksTheBytes) {
  ScriptedAgent agent;
  // The agent puts the mark word before these eight bytes, so the reply is 104 + 4 + 8 = 116 long,
  // with the mark at 104, the count 2 at 108 and "abcd" at 112.
  agent.expect(0x0102, AgentReply::accept({0, 0, 0, 2, 'a', 'b', 'c', 'd'}), [](const AgentRequest& r) {
    EXPECT_EQ(r.payloadWord(0), 201u);
    EXPECT_EQ(r.payloadWord(1), 0x11223344u);
    EXPECT_EQ(r.requestTag, 77u);
  });
  // This step compares raw bytes from offset 104, so the mark 201 and the argument 5 are written
  // out as big-endian words. The 16 comes back in byte 15 of the reject.
  agent.expectWire(0x0124, 104, {0, 0, 0, 201, 0, 0, 0, 5}, AgentReply::reject(kCtRejectVendor, 0, 16));
  ASSERT_EQ(agent.start(), 0u);
  uint32_t h = connect(agent);

  AsyncRequest accept(client, h, Request(0x0102, 77, 0x11223344), 9216, 30);
  ASSERT_EQ(accept.wait(), 0u);
  ASSERT_EQ(accept.replyLength(), 116u);
  std::vector<uint8_t> a = HostReply(accept, 0x0102);
  EXPECT_EQ(CtGetCommandCode(a.data()), CT_RESPONSE_ACC);
  EXPECT_EQ(CtGetByte(a.data(), kCtRevisionByte), 2);
  EXPECT_EQ(CtGetWord(a.data(), kCtRequestTagOffset), 77u);
  EXPECT_EQ(CtGetWord(a.data(), kCtPayloadOffset), 201u);
  EXPECT_EQ(std::string(a.begin() + 112, a.begin() + 116), "abcd");

  AsyncRequest reject(client, h, Request(0x0124, 78, 5), 9216, 30);
  ASSERT_EQ(reject.wait(), 0u);
  // A reject is the header and one more word, 104 + 4. Its bytes are read without HostReply, so
  // the checks below see the wire layout itself.
  ASSERT_EQ(reject.replyLength(), 108u);
  const std::vector<uint8_t>& wire = reject.reply();
  EXPECT_EQ(wire[8], 0x80);
  EXPECT_EQ(wire[9], 0x01);
  EXPECT_EQ(wire[13], kCtRejectVendor);
  EXPECT_EQ(wire[15], 16);
  agent.verify();
  ASSERT_EQ(agent.requests().size(), 2u);
  EXPECT_EQ(agent.requests()[0].peer.address[0], 127);
}

TEST_F(Agent, WrongAndUnexpectedRequestsAreReported) {
  ScriptedAgent agent;
  // The script is matched in order, and a mismatch uses up its step: the first 0x0102 meets the
  // 0x0103 step, the second meets the byte check, and 0x0199 finds the script empty. Each still
  // gets a reply, so the waits return 0.
  agent.expect(0x0103, AgentReply::accept());
  agent.expectWire(0x0102, 108, {0, 0, 0, 9}, AgentReply::accept());
  ASSERT_EQ(agent.start(), 0u);
  uint32_t h = connect(agent);
  for (uint16_t code : {0x0102, 0x0102, 0x0199}) {
    AsyncRequest r(client, h, Request(code, 1, 3), 9216, 30);
    ASSERT_EQ(r.wait(), 0u);
    if (code == 0x0199) {
      EXPECT_EQ(r.reply()[13], kCtRejectUnsupported);  // beyond the script
    }
  }
  auto failures = agent.failures();
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_EQ(failures[0], "expected request 0x0103, got 0x0102");
  EXPECT_EQ(failures[1], "request 0x0102 wire bytes at 108: expected 00 00 00 09, got 00 00 00 03");
  EXPECT_EQ(failures[2], "unexpected request 0x0199");
}

TEST_F(Agent, UnmetExpectationsFailVerify) {
  ScriptedAgent agent;
  agent.expect(0x0101, AgentReply::accept());
  ASSERT_EQ(agent.start(), 0u);
  EXPECT_EQ(agent.unmetExpectations(), 1u);
  // The macro catches the failure that verify() raises and passes if there is exactly one, holding
  // this text; without it this test itself would fail.
  EXPECT_NONFATAL_FAILURE(agent.verify(), "expected request 0x0101 never arrived");
}

TEST_F(Agent, BusyAnswersAreRetriedAndThenAnsweredOrDropped) {
  plat::FakeClock clock(plat::FakeClock::Mode::AutoAdvance);
  plat::ScopedClock scoped(clock);
  // The fixture's client was started before the fake clock was installed, so this test starts its
  // own client under it.
  OobClientHalf fakeTimed;
  ASSERT_EQ(fakeTimed.start(OobHostIdentity{}), 0u);
  ScriptedAgent agent;
  agent.expect(0x0102, AgentReply::busy(1));
  agent.expect(0x0102, AgentReply::accept({1, 2, 3, 4}));
  // Three busy answers exhaust the client's attempts. With the two arrivals of the first call that
  // makes the five requests awaited below.
  agent.expect(0x0103, AgentReply::busy(3));
  ASSERT_EQ(agent.start(), 0u);
  uint32_t h = 0;
  ASSERT_EQ(fakeTimed.open(&h, agent.address(), 0), 0u);

  AsyncRequest retried(fakeTimed, h, Request(0x0102, 1), 9216, 30);
  ASSERT_EQ(retried.wait(), 0u);
  EXPECT_EQ(retried.replyLength(), 112u);
  auto calls = agent.requests();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].attempt, 1u);
  EXPECT_EQ(clock.sleptMs(), 20u);

  AsyncRequest dropped(fakeTimed, h, Request(0x0103, 2), 9216, 30);
  ASSERT_TRUE(agent.waitForRequests(5));
  EXPECT_FALSE(dropped.wait(100).has_value());  // given up without a reply
  // Giving up on retries does not end the call: it stays pending until its 30 second limit.
  // Advancing 31 seconds passes that limit and is not counted in sleptMs(), which holds just the
  // retry delays, 20 and then 120.
  clock.advance(31'000);
  EXPECT_EQ(dropped.wait(), kOobTimeout);
  EXPECT_EQ(clock.sleptMs(), 20u + 120u);
  agent.verify();
}

// Several simulated hosts on one machine: each root has its own addresses
// and binds to them, so two agents share one port and each sees the other
// root's client address. The port is a free one: nothing else on the
// machine can hold it.
TEST(AgentHosts, TwoAgentsOnOnePortSeeDistinctPeers) {
  const uint16_t port = kvttest::freeTcpPort();
  ASSERT_NE(port, 0);
  kvttest::TempRoot rootA("hostA");
  // The identity in force is taken when the client starts and when the agent's options are built.
  // Everything of host A therefore has to exist before rootB and its identity replace it.
  SetHostIdentity({"127.0.0.2"});
  OobClientHalf clientA;
  ASSERT_EQ(clientA.start(), 0u);
  ScriptedAgent agentA(ScriptedAgent::Options{port, OobHostIdentity::current()});

  kvttest::TempRoot rootB("hostB");
  SetHostIdentity({"127.0.0.3"});
  OobClientHalf clientB;
  ASSERT_EQ(clientB.start(), 0u);
  ScriptedAgent agentB(ScriptedAgent::Options{port, OobHostIdentity::current()});

  ASSERT_EQ(agentA.start(), 0u);
  ASSERT_EQ(agentB.start(), 0u);
  EXPECT_EQ(agentA.port(), port);
  EXPECT_EQ(agentB.port(), port);
  agentA.expect(0x0101, AgentReply::accept());
  agentB.expect(0x0101, AgentReply::accept());

  uint32_t toB = 0, toA = 0;
  ASSERT_EQ(clientA.open(&toB, agentB.address(), 0), 0u);
  ASSERT_EQ(clientB.open(&toA, agentA.address(), 0), 0u);
  AsyncRequest fromA(clientA, toB, Request(0x0101, 1), 9216, 30);
  AsyncRequest fromB(clientB, toA, Request(0x0101, 2), 9216, 30);
  ASSERT_EQ(fromA.wait(), 0u);
  ASSERT_EQ(fromB.wait(), 0u);
  auto seenByB = agentB.requests().at(0).peer;
  auto seenByA = agentA.requests().at(0).peer;
  EXPECT_EQ(std::vector<uint8_t>(seenByB.address, seenByB.address + 4), (std::vector<uint8_t>{127, 0, 0, 2}));
  EXPECT_EQ(std::vector<uint8_t>(seenByA.address, seenByA.address + 4), (std::vector<uint8_t>{127, 0, 0, 3}));
  agentA.verify();
  agentB.verify();
}

}  // namespace
}  // namespace remote::testing
