// Randomized requests through the agent: every command code of the
// dispatch table with short, garbage and odd-sized blocks in both forms,
// GS-4 blocks with garbage credentials while secure management is on, and
// malformed frames to the agent's own server half over TCP. The agent must
// answer each request once with a well-formed accept or reject, echo the
// exchange word, and stay up. Fixed seeds: a failure names its case.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/exchange/MgmtCommands.h"
#include "remote/secure/SecureKeys.h"
#include "remote/secure/SecureMgmt.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobServer.h"
#include "server/DispatchTable.h"
#include "server/Replies.h"

namespace {

using agenttest::CapturingTest;
using agenttest::SentReply;

std::vector<uint16_t> AllCodes() {
  std::vector<uint16_t> codes;
  for (const agent::DispatchRow& row : agent::AgentDispatchTable()) codes.push_back(row.code);
  // Codes no agent row has: unknown, client-only and the extremes.
  for (uint16_t c : {0x0000, 0x0001, 0x0100, 0x8001, 0x8002, 0xFFFF}) codes.push_back(c);
  return codes;
}

// A block as it might arrive: a GS-3 or GS-4 header (or none at all) with
// the code, then garbage.
std::vector<uint8_t> FuzzBlock(std::mt19937& rng, uint16_t code, uint32_t size) {
  std::vector<uint8_t> b(size);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  const uint32_t form = rng() % 4;  // 0 garbage, 1 GS-3, 2-3 GS-4
  if (form != 0 && size > 0) {
    const bool gs4 = form >= 2;
    const uint8_t header[8] = {static_cast<uint8_t>(gs4 ? 3 : 2), 0, 0, 0, 0x0A, 0x10,
                               static_cast<uint8_t>(gs4 ? 0x24 : 0x20), 0};
    std::memcpy(b.data(), header, std::min<uint32_t>(size, 8));
  }
  if (size >= 10) {
    b[8] = static_cast<uint8_t>(code >> 8);
    b[9] = static_cast<uint8_t>(code);
  }
  return b;
}

// Sizes around every boundary the processor and the handlers read at.
std::vector<uint32_t> FuzzSizes(std::mt19937& rng, uint16_t code) {
  uint32_t q = 1, r = 1;
  GetCtSwapCounts(code, &q, &r);
  std::vector<uint32_t> sizes = {0, 1, 7, 9, 10, 15, 16, 23, 24, 103, 104, 107, 108, 111, 112, 135, 136, 239, 240, 252};
  for (uint32_t base : {104u, 240u + 4u * q}) {
    sizes.push_back(base + 4 * q - 1);
    sizes.push_back(base + 4 * q);
  }
  sizes.push_back(static_cast<uint32_t>(rng() % 9217));
  sizes.push_back(static_cast<uint32_t>(9216 + rng() % (65536 - 9216)));
  return sizes;
}

class AgentFuzz : public CapturingTest {
 protected:
  void RunBlock(const std::vector<uint8_t>& block, const std::string& what) { RunExact(block, what); }
};

TEST_F(AgentFuzz, EveryCommandCodeWithShortAndGarbageBlocksGetsOneWellFormedReply) {
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  const std::vector<uint16_t> codes = AllCodes();
  for (bool secureMode : {false, true}) {
    ASSERT_EQ(remote::secure::SecureServer::process().setMode(secureMode), 0u);
    std::mt19937 rng(secureMode ? 7 : 3);
    for (uint16_t code : codes) {
      for (uint32_t size : FuzzSizes(rng, code)) {
        const std::vector<uint8_t> block = FuzzBlock(rng, code, size);
        RunBlock(block, "code " + std::to_string(code) + " size " + std::to_string(size) +
                            (secureMode ? " secure" : ""));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// GS-4 blocks of every protected command with garbage in the digest and
// the encrypted credentials, against an outstanding key: each one is
// refused with the security reject, never run.
TEST_F(AgentFuzz, GarbageCredentialsAreRefusedWithTheSecurityReject) {
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_EQ(remote::secure::SecureServer::process().setMode(true), 0u);
  std::mt19937 rng(11);
  int cases = 0;
  for (uint16_t code : AllCodes()) {
    if (!remote::secure::IsProtectedCommand(code, 2)) continue;
    uint32_t q = 1, r = 1;
    GetCtSwapCounts(code, &q, &r);
    for (int i = 0; i < 6; ++i) {
      uint8_t key[4];
      ASSERT_EQ(GetAntiReplayKey(2, key), 0u);
      const uint32_t size = 240 + 4 * q + static_cast<uint32_t>(rng() % 64) * 4;
      agenttest::WireRequest request(code, size, true);
      std::vector<uint8_t>& b = request.bytes();
      for (uint32_t at = 40; at < 60; ++at) b[at] = static_cast<uint8_t>(rng());
      for (uint32_t at = 120; at < 216; ++at) b[at] = static_cast<uint8_t>(rng());
      if (i % 2) std::memset(&b[120], 0, 96);  // empty credentials encrypted as nothing
      std::memcpy(&b[216], key, 4);            // even with the right key
      request.PutBlockWord(220, 1 + rng() % 0xFFFF);
      for (uint32_t at = 240 + 4; at < size; ++at) b[at] = static_cast<uint8_t>(rng());
      const std::string what = "code " + std::to_string(code) + " case " + std::to_string(i);
      RunBlock(b, what);
      if (HasFatalFailure()) return;
      const SentReply& reply = replies_[0];
      EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT) << what;
      EXPECT_EQ(reply.Reason(), 0xFF) << what;
      const uint8_t v = reply.Vendor();
      EXPECT_TRUE(v == 34 || v == 35 || v == 206) << what << " vendor " << int(v);
      ++cases;
    }
  }
  EXPECT_GT(cases, 100);
}

// The agent's own server half with the processor as its callback, fed
// malformed frames over TCP: after each case a well-formed request on a
// new connection still gets its reply.
class AgentOverTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    agent::ResetProcessorServices();
    ASSERT_EQ(remote::OobServerHalf::process().start(
                  0,
                  [](uint8_t* b, uint32_t n, uint32_t tag, uint32_t c) { return agent::OOB_ProcessReceivedCmd(b, n, tag, c); },
                  remote::OobHostIdentity{std::string("127.0.0.1"), std::nullopt}),
              0u);
    port_ = remote::OobServerHalf::process().port();
  }
  void TearDown() override {
    remote::OobServerHalf::process().stop();
    agent::ResetProcessorServices();
  }
  remote::testing::RawStream Connect() {
    RM_HostAddrV2 a{};
    a.address[0] = 127;
    a.address[3] = 1;
    a.port = port_;
    return remote::testing::RawStream::connectTo(a);
  }
  uint16_t port_ = 0;
};

TEST_F(AgentOverTcp, MalformedFramesLeaveTheAgentAnswering) {
  using remote::testing::MakeFrame;
  std::mt19937 rng(5);
  const std::vector<uint16_t> codes = AllCodes();
  for (int round = 0; round < 60; ++round) {
    remote::testing::RawStream s = Connect();
    ASSERT_TRUE(s.valid());
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> answered;  // tags that must be answered, in order
    const int frames = 1 + static_cast<int>(rng() % 8);
    for (int f = 0; f < frames; ++f) {
      const uint32_t tag = static_cast<uint32_t>(rng());
      std::vector<uint8_t> frame;
      switch (rng() % 5) {
        case 0: {  // garbage before the frame
          for (uint32_t n = rng() % 40; n; --n) bytes.push_back(static_cast<uint8_t>('A' + rng() % 26));
          [[fallthrough]];
        }
        default: {
          const uint16_t code = codes[rng() % codes.size()];
          const uint32_t size = rng() % 2 ? static_cast<uint32_t>(rng() % 300) : static_cast<uint32_t>(rng() % 9300);
          frame = MakeFrame(tag, FuzzBlock(rng, code, size));
          answered.push_back(tag);
          break;
        }
      }
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    // Written in random pieces.
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = std::min(bytes.size() - at, static_cast<size_t>(1 + rng() % 3000));
      ASSERT_TRUE(s.send({bytes.data() + at, n}));
      at += n;
    }
    for (uint32_t tag : answered) {
      std::optional<remote::testing::RawFrame> reply = s.readFrame();
      ASSERT_TRUE(reply.has_value()) << "round " << round;
      EXPECT_EQ(reply->tag, tag) << "round " << round;
      EXPECT_GE(reply->payload.size(), 16u);
      EXPECT_LE(reply->payload.size(), agent::kReplyBufferSize);
    }
    // A frame announcing more than a request may hold, then a request on a
    // new connection: the agent still answers.
    if (round % 3 == 0) {
      std::vector<uint8_t> huge = MakeFrame(1, {}, 65536 + static_cast<uint32_t>(rng() % 0xFFFF0000u));
      ASSERT_TRUE(s.send(huge));
    }
    if (round % 4 == 0) s.reset();
  }
  remote::testing::RawStream s = Connect();
  agenttest::WireRequest probe(0x0102);
  ASSERT_TRUE(s.send(MakeFrame(42, probe.bytes())));
  std::optional<remote::testing::RawFrame> reply = s.readFrame();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->tag, 42u);
}

}  // namespace
