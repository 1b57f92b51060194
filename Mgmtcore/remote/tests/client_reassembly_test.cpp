// Reassembly of replies by the client half, against a raw peer that writes
// the bytes exactly as each case scripts them.
#include <gtest/gtest.h>

#include <cstring>

#include "plat/clock.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobFrame.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {

class ClientReassembly : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener.valid());
    ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
    ASSERT_EQ(client.open(&handle, listener.address(), 0), 0u);
    peer = listener.accept();
    ASSERT_TRUE(peer.valid());
  }

  // Starts a request and returns the frame tag the peer received it with.
  std::unique_ptr<AsyncRequest> send(const std::string& body, uint32_t capacity, uint32_t* tag) {
    auto r = std::make_unique<AsyncRequest>(client, handle, TextBytes(body), capacity, 30);
    auto frame = peer.readFrame();
    EXPECT_TRUE(frame.has_value());
    if (frame) {
      EXPECT_EQ(std::string(frame->payload.begin(), frame->payload.end()), body);
      *tag = frame->tag;
    }
    return r;
  }

  RawListener listener;
  RawStream peer;
  OobClientHalf client;
  uint32_t handle = 0;
};

TEST_F(ClientReassembly, LeadingGarbageAndAMarkerSplitOverTwoReceives) {
  uint32_t tag = 0;
  auto r = send("request", 64, &tag);
  std::vector<uint8_t> frame = MakeFrame(tag, TextBytes("reply bytes"));
  // Garbage with a stray "!", then the first six bytes of the marker.
  std::vector<uint8_t> first = TextBytes("garbage!" + std::string(30, 'g'));
  first.insert(first.end(), frame.begin(), frame.begin() + 6);
  ASSERT_TRUE(peer.send(first));
  plat::sleepMs(30);  // separate receives on the client
  EXPECT_FALSE(r->finished());
  ASSERT_TRUE(peer.send(std::span<const uint8_t>(frame).subspan(6)));
  ASSERT_EQ(r->wait(), 0u);
  EXPECT_EQ(r->replyLength(), 11u);
  EXPECT_EQ(std::string(r->reply().begin(), r->reply().begin() + 11), "reply bytes");
}

TEST_F(ClientReassembly, AFrameWithAnUnknownTagIsSkippedWhole) {
  uint32_t tag = 0;
  auto r = send("request", 64, &tag);
  // The skipped payload itself looks like a frame for the waiting tag.
  std::vector<uint8_t> decoy = MakeFrame(tag, TextBytes("WRONG"));
  std::vector<uint8_t> bytes = MakeFrame(tag + 100, decoy);
  std::vector<uint8_t> real = MakeFrame(tag, TextBytes("RIGHT"));
  bytes.insert(bytes.end(), real.begin(), real.end());
  ASSERT_TRUE(peer.send(bytes));
  ASSERT_EQ(r->wait(), 0u);
  EXPECT_EQ(std::string(r->reply().begin(), r->reply().begin() + r->replyLength()), "RIGHT");
}

TEST_F(ClientReassembly, AZeroLengthPayloadCompletesWithNoBytes) {
  uint32_t tag = 0;
  auto r = send("request", 64, &tag);
  ASSERT_TRUE(peer.send(MakeFrame(tag, {})));
  ASSERT_EQ(r->wait(), 0u);
  EXPECT_EQ(r->replyLength(), 0u);
  EXPECT_EQ(r->announced(), 0u);
  EXPECT_EQ(r->reply()[0], 0xEE);  // nothing placed
}

TEST_F(ClientReassembly, AnAnnouncedLengthAboveTheCapacityReportsWhatWasPlaced) {
  uint32_t tag = 0;
  auto r = send("first", 16, &tag);
  // 40 bytes announced into 16 of room; the 24 skipped bytes hold a whole
  // frame header for the next tag, which must not be taken as a frame.
  std::vector<uint8_t> payload = TextBytes("0123456789abcdef");
  std::vector<uint8_t> tail = MakeFrame(tag + 1, {}, 99);
  tail.resize(24, 'x');
  payload.insert(payload.end(), tail.begin(), tail.end());
  ASSERT_TRUE(peer.send(MakeFrame(tag, payload)));
  ASSERT_EQ(r->wait(), 0u);
  EXPECT_EQ(r->replyLength(), 16u);  // placed, so no caller copies past what arrived
  EXPECT_EQ(r->announced(), 40u);    // announced, for the size-needed answer
  EXPECT_EQ(std::string(r->reply().begin(), r->reply().end()), "0123456789abcdef");

  uint32_t tag2 = 0;
  auto second = send("second", 64, &tag2);
  ASSERT_EQ(tag2, tag + 1);
  ASSERT_TRUE(peer.send(MakeFrame(tag2, TextBytes("ok"))));
  ASSERT_EQ(second->wait(), 0u);
  EXPECT_EQ(std::string(second->reply().begin(), second->reply().begin() + second->replyLength()), "ok");
}

TEST_F(ClientReassembly, AReplyLargerThanTheReceiveBufferArrivesWhole) {
  uint32_t tag = 0;
  auto r = send("big", 30000, &tag);
  std::vector<uint8_t> payload(30000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(peer.send(MakeFrame(tag, payload)));
  ASSERT_EQ(r->wait(), 0u);
  EXPECT_EQ(r->replyLength(), 30000u);
  EXPECT_EQ(r->reply(), payload);
}

}  // namespace
}  // namespace remote::testing
