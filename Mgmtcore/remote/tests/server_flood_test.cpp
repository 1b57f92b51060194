// The server half under a client that sends faster than the agent answers:
// more requests than a connection has records, and a receive buffer that
// stays full while the callback is busy.
#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <string>
#include <vector>

#include "plat/clock.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobServer.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {


uint64_t ProcessCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(t.tv_nsec);
}

// A server whose callback holds the first request until released, then
// answers every request with its own bytes.
class HeldServer : public ::testing::Test {
 protected:
  void SetUp() override {
    released_ = release_.get_future().share();
    ASSERT_EQ(server_.start(
                  0,
                  [this](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) -> uint32_t {
                    if (!held_) {
                      held_ = true;
                      entered_.set_value();
                      released_.wait();
                    }
                    server_.sendReply(data, length, tag, connection);
                    return 0;
                  },
                  kLoopbackV4),
              0u);
    RM_HostAddrV2 a = *OobParseAddress("127.0.0.1", server_.port());
    client_ = RawStream::connectTo(a);
    ASSERT_TRUE(client_.valid());
  }
  void TearDown() override {
    if (!releasedOnce_) release_.set_value();
    server_.stop();
  }
  void Release() {
    releasedOnce_ = true;
    release_.set_value();
  }
  void SendBurst(uint32_t frames, size_t payload) {
    std::vector<uint8_t> burst;
    for (uint32_t tag = 1; tag <= frames; ++tag) {
      std::vector<uint8_t> f = MakeFrame(tag, std::vector<uint8_t>(payload, static_cast<uint8_t>(tag)));
      burst.insert(burst.end(), f.begin(), f.end());
    }
    ASSERT_TRUE(client_.send(burst));
  }

  OobServerHalf server_;
  RawStream client_;
  std::promise<void> entered_;
  std::promise<void> release_;
  std::shared_future<void> released_;
  bool held_ = false;
  bool releasedOnce_ = false;
};

// 30 requests at once on one connection of 20 records: every one is
// answered, in order (no reply is dropped for want of a record).
TEST_F(HeldServer, RequestsBeyondTheRecordsAreAllAnswered) {
  SendBurst(30, 64);
  entered_.get_future().wait();
  plat::sleepMs(100);  // the rest of the burst reaches the server meanwhile
  Release();
  for (uint32_t tag = 1; tag <= 30; ++tag) {
    std::optional<RawFrame> reply = client_.readFrame();
    ASSERT_TRUE(reply.has_value()) << "tag " << tag;
    EXPECT_EQ(reply->tag, tag);
    EXPECT_EQ(reply->payload.size(), 64u);
  }
}

// While every record holds a request and the receive buffer is full, the
// server waits for a record instead of polling a readable socket
// in a loop; once the agent goes on, the rest of the burst is served.
TEST_F(HeldServer, AFullReceiveBufferNeitherSpinsNorStalls) {
  SendBurst(40, 4000);  // 19 records, a full buffer and more in the socket
  entered_.get_future().wait();
  plat::sleepMs(50);
  const uint64_t cpuBefore = ProcessCpuNs();
  plat::sleepMs(300);
  const uint64_t cpuUsed = ProcessCpuNs() - cpuBefore;
  Release();
  EXPECT_LT(cpuUsed, 100'000'000ull) << "CPU time while the agent was busy: " << cpuUsed / 1'000'000 << " ms";
  for (uint32_t tag = 1; tag <= 40; ++tag) {
    std::optional<RawFrame> reply = client_.readFrame();
    ASSERT_TRUE(reply.has_value()) << "tag " << tag;
    EXPECT_EQ(reply->tag, tag);
  }
}

}  // namespace
}  // namespace remote::testing
