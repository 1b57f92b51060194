// The management command exchange against the scripted agent and raw
// peers: conversion counts, tags, host addresses, status mapping, retries.
#include "remote/exchange/Exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "RemoteOpsTestSupport.h"
#include "plat/clock.h"
#include "remote/address/AddressTable.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/secure/Logon.h"
#include "remote/testing/RawPeer.h"
#include "remote/testing/ScriptedAgent.h"
#include "remote/transport/OobSocket.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

// A host-order block: header variant 'variant', the code, payload words
// 0xA0B0C000 + k from the payload offset.
std::vector<uint8_t> Block(uint16_t code, uint8_t variant = 1, uint32_t payloadWords = 8, uint32_t tag = 0) {
  uint8_t* req = nullptr;
  uint8_t* rsp = nullptr;
  EXPECT_EQ(AllocCtBuffers(&req, &rsp, 16, 16, variant), 0u);
  std::vector<uint8_t> header(req, req + 16);
  FreeCtBuffers(req, rsp);
  uint32_t offset = CtIsGs4(header.data()) ? kCtSecurePayloadOffset : kCtPayloadOffset;
  std::vector<uint8_t> b(offset + 4 * payloadWords, 0);
  std::copy(header.begin(), header.end(), b.begin());
  CtSetCommandCode(b.data(), code);
  CtSetWord(b.data(), kCtRequestTagOffset, tag);
  for (uint32_t k = 0; k < payloadWords; ++k) CtSetWord(b.data(), offset + 4 * k, 0xA0B0C000u + k);
  return b;
}

struct Call {
  uint32_t status = 0;
  uint32_t replySize = 0;
  uint32_t announced = 0;
  std::vector<uint8_t> reply;
  std::vector<uint8_t> block;
};

Call Issue(RM_HostAddr host, std::vector<uint8_t> block, uint32_t capacity = 9216, uint32_t timeout = 4) {
  Call c;
  c.reply.assign(capacity, 0);
  c.replySize = capacity;
  c.status = IssueMgmtCmd(host, kWwn, block.data(), static_cast<uint32_t>(block.size()), c.reply.data(),
                          &c.replySize, timeout, &c.announced);
  c.block = std::move(block);
  return c;
}

// Payload words of a wire block that arrived converted (big-endian).
uint32_t ConvertedPayloadWords(const AgentRequest& r) {
  uint32_t offset = r.arrivedGs4 ? kCtSecurePayloadOffset : kCtPayloadOffset, n = 0;
  while (offset + 4 * n + 4 <= r.wire.size() && CtWireWord(r.wire.data(), offset + 4 * n) == 0xA0B0C000u + n) ++n;
  return n;
}

// A raw accept whose words from 26 on read j, 0x30, 0x20, 0x10 in memory
// once converted (and 0x10, 0x20, 0x30, j when not).
std::vector<uint8_t> PatternAccept(uint32_t tag, uint32_t words = 70) {
  std::vector<uint8_t> w(4 * words, 0);
  w[0] = 2;
  w[4] = 0x0A;
  w[5] = 0x10;
  w[6] = 0x20;
  w[8] = 0x80;
  w[9] = 0x02;
  for (int i = 0; i < 4; ++i) w[20 + i] = static_cast<uint8_t>(tag >> (24 - 8 * i));
  for (uint32_t j = 26; j < words; ++j) {
    w[4 * j] = 0x10;
    w[4 * j + 1] = 0x20;
    w[4 * j + 2] = 0x30;
    w[4 * j + 3] = static_cast<uint8_t>(j);
  }
  return w;
}

uint32_t ConvertedReplyWords(const Call& c) {
  uint32_t j = 26;
  while (4 * j + 4 <= c.replySize && c.reply[4 * j] == j && c.reply[4 * j + 3] == 0x10) ++j;
  return j;
}

class Exchange : public RemoteFixture {
 protected:
  void SetUp() override {
    RemoteFixture::SetUp();
    AddLocalUser("admin", "Admin-pw1", {"svmlocaladmin"});
    ASSERT_EQ(server.setMode(true), 0u);
  }
  kvttest::TempRoot root_{"exchange"};
  secure::SecureServer server;
};

TEST_F(Exchange, WordCounts) {
  struct Row {
    uint16_t code;
    uint8_t variant;
    bool secure;
    uint32_t requestWords, replyWords;
  } rows[] = {
      {0x0102, 1, false, 28, 27}, {0x0102, 1, true, 28, 27},   // not protected
      {0x0126, 1, true, 62, 27},                               // set B: secured copy
      {0x0126, 1, false, 28, 27},
      {0x0441, 5, false, 62, 62},                              // the key request, GS-4 from the start
      {0x012D, 5, true, 62, 62},                               // set A
      {0x0101, 3, false, 26, 26},                              // GS type 0xFA / 0x10
  };
  uint32_t group = 0;
  ASSERT_EQ(AuthenticateUser("admin", "Admin-pw1", &group), 0u);
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << r.code << " secure=" << r.secure);
    ScriptedAgent agent;
    if (r.secure) agent.setSecurity(&server);
    AgentRequest seen;
    agent.setHandler([&](const AgentRequest& req) {
      seen = req;
      return AgentReply::raw(PatternAccept(req.requestTag));
    });
    ASSERT_EQ(agent.start(), 0u);
    secure::SecureClient::process().setMode(r.secure);
    Call c = Issue(agent.handle(), Block(r.code, r.variant));
    ASSERT_EQ(c.status, 0u);
    uint32_t header = kCtHeaderWords + (seen.arrivedGs4 ? kCtSecureSectionWords : 0);
    EXPECT_EQ(header + ConvertedPayloadWords(seen), r.requestWords);
    EXPECT_EQ(ConvertedReplyWords(c), r.replyWords);
  }
}

// Callers on several threads of one process that talk to one agent at the
// same time share the cached connections to it: every request is answered
// (none is refused for want of an agent slot).
TEST_F(Exchange, CallersOnSeveralThreadsOfOneAgentAreAllAnswered) {
  ScriptedAgent agent;
  agent.setHandler([](const AgentRequest& req) { return AgentReply::raw(PatternAccept(req.requestTag)); });
  ASSERT_EQ(agent.start(), 0u);
  const RM_HostAddr host = agent.handle();
  constexpr int kThreads = 3, kCalls = 400;
  std::vector<std::vector<uint32_t>> failures(kThreads);
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t)
    callers.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        const Call c = Issue(host, Block(0x0102));
        if (c.status != 0) failures[t].push_back(c.status);
      }
    });
  for (std::thread& t : callers) t.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(failures[t].empty()) << "thread " << t << ": " << failures[t].size() << " failed, the first with "
                                     << failures[t].front();
}

TEST_F(Exchange, TagsAndHostAddresses) {
  ScriptedAgent agent;
  agent.expect(0x0102, AgentReply::accept());
  agent.expect(0x0102, AgentReply::accept());
  agent.expect(0x0102, AgentReply::accept());
  ASSERT_EQ(agent.start(), 0u);
  Call stamped = Issue(agent.handle(), Block(0x0102));
  EXPECT_EQ(CtGetWord(stamped.block.data(), kCtRequestTagOffset), 1u);
  Call kept = Issue(agent.handle(), Block(0x0102, 1, 8, 0x4444));
  RM_HostAddr table{};
  ASSERT_EQ(AddOOBAddressToTable(&table, agent.address()), 0u);
  EXPECT_EQ(table.form, RM_HOSTADDR_TABLE_FORM);
  Call viaTable = Issue(table, Block(0x0102));
  ASSERT_EQ(viaTable.status, 0u);
  agent.verify();
  auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].requestTag, 1u);
  EXPECT_EQ(requests[1].requestTag, 0x4444u);
  EXPECT_EQ(requests[2].requestTag, 2u) << "the counter advanced once";

  RM_HostAddr unknown = table;
  RM_SetHostAddrKey(unknown, 99999);
  EXPECT_EQ(Issue(unknown, Block(0x0102)).status, 301u);
  RM_HostAddr cim = agent.handle();
  cim.kind = RM_HOSTADDR_KIND_CIM;
  Call refused = Issue(cim, Block(0x0102));
  EXPECT_EQ(refused.status, 2u);
  EXPECT_NE(CtGetWord(refused.block.data(), kCtRequestTagOffset), 0u) << "the tag is still stamped";
  EXPECT_TRUE(OobConnectionCache::process().entries().size() <= 1) << "no connection for it";
  EXPECT_EQ(agent.requests().size(), 3u);
}

TEST_F(Exchange, RejectsAreMappedOrLeftToTheCaller) {
  struct Row {
    uint8_t reason, explanation, vendor;
    uint32_t status;
  } rows[] = {{0xFF, 0, 25, 306}, {0xFF, 0, 32, 307}, {0xFF, 0, 33, 262}, {0xFF, 0, 35, 181},
              {0xFF, 0, 206, 0},  // the agent's refused logon: the operation reads it
              {0x09, 5, 0, 0},    {0x09, 0, 25, 0},   {0x01, 0, 0, 0}};
  ScriptedAgent agent;
  for (const Row& r : rows) agent.expect(0x0102, AgentReply::reject(r.reason, r.explanation, r.vendor));
  ASSERT_EQ(agent.start(), 0u);
  for (const Row& r : rows) {
    Call c = Issue(agent.handle(), Block(0x0102));
    EXPECT_EQ(c.status, r.status) << int(r.reason) << "/" << int(r.vendor);
    EXPECT_EQ(c.replySize, 108u);
    EXPECT_EQ(CtGetCommandCode(c.reply.data()), CT_RESPONSE_RJT);
  }
  agent.verify();
}

// The anti-replay key travels at reply byte 248 unconverted: the caller
// gets its four bytes as they came on the wire.
TEST_F(Exchange, TheAntiReplayKeyIsTheReplysBytesAsTheyCame) {
  ScriptedAgent agent;
  agent.setHandler([](const AgentRequest& req) {
    std::vector<uint8_t> reply(260, 0);
    uint8_t* b = reply.data();
    CtSetManagementHeader(b, kCtRevisionGs4, 0x24);
    CtSetCommandCode(b, CT_RESPONSE_ACC);
    CtSetWord(b, kCtRequestTagOffset, req.requestTag);
    CtSetWord(b, kCtSecurePayloadOffset, kCtPayloadMark);
    CtConvertWords(b, kCtHeaderWords + kCtSecureSectionWords + 2, static_cast<uint32_t>(reply.size()));
    const uint8_t onTheWire[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(b + 248, onTheWire, 4);
    return AgentReply::raw(reply);
  });
  ASSERT_EQ(agent.start(), 0u);
  uint8_t key[4] = {};
  ASSERT_EQ(RequestAntiReplayKeyFromServer(agent.handle(), kWwn, 2, key), 0u);
  EXPECT_EQ(std::vector<uint8_t>(key, key + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

TEST_F(Exchange, ADigestMismatchIsRetriedTwice) {
  ScriptedAgent agent;
  for (int i = 0; i < 3; ++i) agent.expect(0x0102, AgentReply::reject(0xFF, 0, 34));
  agent.expect(0x0102, AgentReply::reject(0xFF, 0, 34));
  agent.expect(0x0102, AgentReply::accept({0, 0, 0, 0}));
  ASSERT_EQ(agent.start(), 0u);
  EXPECT_EQ(Issue(agent.handle(), Block(0x0102)).status, 168u);
  EXPECT_EQ(agent.requests().size(), 3u);
  EXPECT_EQ(Issue(agent.handle(), Block(0x0102)).status, 0u) << "a mismatch, then an accept";
  agent.verify();
}

TEST_F(Exchange, ConnectFailures) {
  uint16_t freePort;
  {
    RawListener gone;
    freePort = gone.port();
  }
  RM_HostAddr closed{RM_HOSTADDR_KIND_TCP, 0, freePort, {127, 0, 0, 1}};
  EXPECT_EQ(Issue(closed, Block(0x0102)).status, 301u) << "connect refused (1008)";

  UnreachableListener full;
  RM_HostAddr unreachable{RM_HOSTADDR_KIND_TCP, 0, full.port(), {127, 0, 0, 1}};
  EXPECT_EQ(Issue(unreachable, Block(0x0102)).status, 303u) << "connect timed out (1023)";
}

TEST_F(Exchange, ABrokenConnectionIsRepairedByOneForcedReconnect) {
  RawListener peer;
  std::promise<int> accepted;
  std::thread agent([&] {
    int connections = 0;
    {
      RawStream first = peer.accept();
      if (first.valid() && first.readFrame()) ++connections;
    }  // closed under the waiting request: 1018
    RawStream second = peer.accept();
    if (auto frame = second.readFrame()) {
      ++connections;
      uint32_t tag = CtWireWord(frame->payload.data(), kCtRequestTagOffset);
      second.send(MakeFrame(frame->tag, PatternAccept(tag, 27)));
      second.peerClosed(2000);
    }
    accepted.set_value(connections);
  });
  RM_HostAddr host{RM_HOSTADDR_KIND_TCP, 0, peer.port(), {127, 0, 0, 1}};
  Call c = Issue(host, Block(0x0102));
  EXPECT_EQ(c.status, 0u);
  EXPECT_EQ(c.replySize, 108u);
  ExitOOBTransport();  // closes the cached connection, so the peer thread ends
  EXPECT_EQ(accepted.get_future().get(), 2);
  agent.join();
  InitOOBTransport();
}

TEST_F(Exchange, ATimeoutGives302AndStopsTheRetries) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  ExitOOBTransport();
  ASSERT_EQ(InitOOBTransport(), 0u);  // the client half's clock
  // The transport's threads run on the fake clock: stop them before it goes.
  struct StopTransport {
    ~StopTransport() { ExitOOBTransport(); }
  } stopTransport;
  ScriptedAgent agent;
  agent.expect(0x0102, AgentReply::reject(0xFF, 0, 34));
  agent.expect(0x0102, AgentReply::none());
  ASSERT_EQ(agent.start(), 0u);
  auto call = std::async(std::launch::async, [&] { return Issue(agent.handle(), Block(0x0102)); });
  ASSERT_TRUE(agent.waitForRequests(2));
  for (int i = 0; i < 40 && call.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready; ++i)
    clock.advance(1000);
  ASSERT_EQ(call.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(call.get().status, 302u) << "not 168";
  agent.verify();
}

}  // namespace
}  // namespace remote::testing
