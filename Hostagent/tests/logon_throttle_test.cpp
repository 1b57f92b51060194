// Failed logons from one peer address are slowed: 1 s, doubling to 16 s,
// reset by a success; each run of failures writes one event; every request
// is still answered as its check decides.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AgentTestSupport.h"
#include "plat/clock.h"
#include "plat/eventlog.h"
#include "remote/transport/OobStatus.h"
#include "server/LogonThrottle.h"
#include "service/AgentEvents.h"

namespace {

using agent::LogonThrottle;
using agenttest::CapturingTest;
using agenttest::SentReply;
using agenttest::WireRequest;

RM_HostAddrV2 IPv4(uint8_t last, uint16_t port = 40000) {
  RM_HostAddrV2 a{};
  a.address[0] = 127;
  a.address[3] = last;
  a.port = port;
  return a;
}

TEST(LogonThrottle, WaitsDoubleToSixteenSecondsAndASuccessEndsTheRun) {
  LogonThrottle throttle;
  const RM_HostAddrV2 peer = IPv4(5);
  uint64_t now = 1000;
  EXPECT_EQ(throttle.waitMs(peer, now), 0u);
  const std::vector<uint64_t> expected = {1000, 2000, 4000, 8000, 16000, 16000, 16000, 16000};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(throttle.failed(peer, now), i == 0) << "only the first failure starts a run";
    EXPECT_EQ(throttle.waitMs(peer, now), expected[i]) << i;
    EXPECT_EQ(throttle.waitMs(peer, now + expected[i] - 1), 1u);
    now += expected[i];
    EXPECT_EQ(throttle.waitMs(peer, now), 0u);
  }
  throttle.succeeded(peer);
  EXPECT_EQ(throttle.waitMs(peer, now), 0u);
  EXPECT_TRUE(throttle.failed(peer, now)) << "a new run";
  EXPECT_EQ(throttle.waitMs(peer, now), 1000u);
}

// Each address has its own pace; the peer's port is no part of it.
TEST(LogonThrottle, AddressesArePacedApart) {
  LogonThrottle throttle;
  RM_HostAddrV2 six{};
  six.address[0] = 127;
  six.address[3] = 5;
  six.flags = RM_HOSTADDRV2_IPV6;  // the same first bytes, another family
  throttle.failed(IPv4(5, 40000), 0);
  EXPECT_EQ(throttle.waitMs(IPv4(5, 50000), 0), 1000u);
  EXPECT_EQ(throttle.waitMs(IPv4(6), 0), 0u);
  EXPECT_EQ(throttle.waitMs(six, 0), 0u);
}

TEST(LogonThrottle, KeepsAtMostItsNumberOfAddresses) {
  LogonThrottle throttle;
  for (uint32_t i = 0; i <= LogonThrottle::kMaxPeers; ++i) {
    RM_HostAddrV2 peer = IPv4(0);
    peer.address[1] = static_cast<uint8_t>(i >> 8);
    peer.address[2] = static_cast<uint8_t>(i);
    throttle.failed(peer, i);
  }
  // The one whose wait ended first is forgotten; the newest is kept.
  EXPECT_EQ(throttle.waitMs(IPv4(0), 0), 0u);
  RM_HostAddrV2 newest = IPv4(0);
  newest.address[1] = LogonThrottle::kMaxPeers >> 8;
  newest.address[2] = LogonThrottle::kMaxPeers & 0xFF;
  EXPECT_EQ(throttle.waitMs(newest, LogonThrottle::kMaxPeers), 1000u);
}

// The processor: a protected request in the secure form from a peer whose
// logons keep failing is held for the rest of its wait, then checked and
// answered as the check decides.
class SlowedLogons : public CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    LogonThrottle::process().clear();
    plat::evt::clearLog("Application");
    agent::ProcessorServices services;
    services.enforceSecurity = [this](uint8_t*, uint32_t*) {
      ++checks;
      return logonStatus;
    };
    services.peerAddress = [this](uint32_t, RM_HostAddrV2* address) {
      *address = peer;
      return 0u;
    };
    services.holdRequest = [this](uint32_t, uint32_t ms) {
      held.push_back(ms);
      return 0u;
    };
    agent::InstallProcessorServices(services);
  }
  void TearDown() override {
    LogonThrottle::process().clear();
    CapturingTest::TearDown();
  }

  // Sends the request until it is checked, moving the clock by each hold;
  // the time it waited and its one reply.
  uint64_t Attempt(uint16_t code, SentReply* reply, bool secure = true) {
    const size_t before = held.size();
    uint64_t waited = 0;
    for (;;) {
      WireRequest request(code, 256, secure);
      replies_.clear();
      std::vector<uint8_t>& b = request.bytes();
      const uint32_t rc =
          agent::OOB_ProcessReceivedCmd(b.data(), static_cast<uint32_t>(b.size()), agenttest::kFrameTag, 1);
      if (rc != kOobRequestHeld) break;
      EXPECT_TRUE(replies_.empty()) << "a held request is not answered yet";
      EXPECT_GT(held.size(), before);
      waited += held.back();
      clock.advance(held.back());
    }
    EXPECT_EQ(replies_.size(), 1u);
    if (!replies_.empty()) *reply = replies_.front();
    return waited;
  }
  // The events of runs of failures from an address.
  static size_t SlowedEvents(const std::string& address = "127.0.0.5") {
    size_t n = 0;
    for (const plat::evt::Record& r : plat::evt::readLog("Application"))
      n += r.eventId == agent::kEventLogonFailuresSlowed && r.strings == std::vector<std::string>{address};
    return n;
  }

  plat::FakeClock clock{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped{clock};
  RM_HostAddrV2 peer = IPv4(5);
  uint32_t logonStatus = 206;
  int checks = 0;
  std::vector<uint32_t> held;
};

constexpr uint16_t kProtected = 0x0124;  // reset, set B
constexpr uint16_t kOpen = 0x0101;

TEST_F(SlowedLogons, ThirtyWrongPasswordsAreEachAnswered206AtTheirPace) {
  uint64_t total = 0;
  for (int i = 0; i < 30; ++i) {
    SentReply reply;
    const uint64_t waited = Attempt(kProtected, &reply);
    const uint64_t expected = i == 0 ? 0 : std::min<uint64_t>(1000ull << std::min(i - 1, 4), 16000);
    EXPECT_EQ(waited, expected) << "attempt " << i;
    total += waited;
    ASSERT_EQ(reply.bytes.size(), 108u);
    EXPECT_EQ(reply.Reason(), 0xFF);
    EXPECT_EQ(reply.Vendor(), 206) << "the answer stays the check's";
  }
  EXPECT_EQ(checks, 30);
  EXPECT_EQ(total, (1 + 2 + 4 + 8 + 16 * 25) * 1000u);
  EXPECT_EQ(SlowedEvents(), 1u) << "one event for the run";

  // Requests without a logon are not held, nor logons of other addresses.
  SentReply reply;
  EXPECT_EQ(Attempt(kOpen, &reply, false), 0u);
  EXPECT_EQ(Attempt(kProtected, &reply, false), 0u) << "the GS-3 form carries no logon";
  peer = IPv4(6);
  EXPECT_EQ(Attempt(kProtected, &reply), 0u);
  EXPECT_EQ(SlowedEvents("127.0.0.6"), 1u);
  peer = IPv4(5);

  // A success, after its wait, ends the run; the next failure starts a new one.
  logonStatus = 0;
  EXPECT_EQ(Attempt(kProtected, &reply), 16000u);
  logonStatus = 206;
  EXPECT_EQ(Attempt(kProtected, &reply), 0u);
  EXPECT_EQ(Attempt(kProtected, &reply), 1000u);
  EXPECT_EQ(SlowedEvents(), 2u);
}

// Only failed logons count: a digest mismatch or a user outside the
// administrator groups is not a wrong password.
TEST_F(SlowedLogons, OtherRefusalsAreNotSlowed) {
  for (uint32_t status : {168u, 181u, 172u}) {
    logonStatus = status;
    SentReply reply;
    EXPECT_EQ(Attempt(kProtected, &reply), 0u) << status;
    EXPECT_EQ(Attempt(kProtected, &reply), 0u) << status;
  }
  EXPECT_EQ(SlowedEvents(), 0u);
}

}  // namespace
