// Frames that do not fit the socket buffers, and exchanges on several
// connections at once while other connections open and close: the send
// threads resume half-sent frames byte-exactly, and the socket pollers never
// miss a connection that came or went between two of their passes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "plat/clock.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobStatus.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {


// Bytes whose value depends on their position and on a seed, so a lost,
// repeated or shifted piece shows.
std::vector<uint8_t> FlowPattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i * 7 + seed + (i >> 11)) & 0xFF);
  return out;
}

// Two frames of odd sizes, much larger than the socket buffers, queued on one
// connection: the second one starts while the first is still going out and
// is itself sent in pieces. The peer reads late, so both sends stall.
TEST(TransportFlow, ClientFramesLargerThanTheSocketBuffersArriveWhole) {
  ConnectedClient connected;
  ASSERT_TRUE(connected.connect());
  auto& [listener, client, handle, peer] = connected;

  const std::vector<uint8_t> a = FlowPattern(3'000'001, 1), b = FlowPattern(2'500'003, 2);
  AsyncRequest first(client, handle, a, 16, 30);
  AsyncRequest second(client, handle, b, 16, 30);
  plat::sleepMs(50);  // both senders find the socket full
  auto fa = peer.readFrame();
  auto fb = peer.readFrame();
  ASSERT_TRUE(fa && fb);
  // The callers' threads race to queue; match the frames by content size.
  if (fa->payload.size() != a.size()) std::swap(fa, fb);
  EXPECT_TRUE(fa->payload == a);
  EXPECT_TRUE(fb->payload == b);
  ASSERT_TRUE(peer.send(MakeFrame(fa->tag, TextBytes("one"))));
  ASSERT_TRUE(peer.send(MakeFrame(fb->tag, TextBytes("two"))));
  EXPECT_EQ(first.wait(), 0u);
  EXPECT_EQ(second.wait(), 0u);
}

TEST(TransportFlow, ServerRepliesLargerThanTheSocketBuffersArriveWhole) {
  const std::vector<uint8_t> big = FlowPattern(4'000'037, 3);
  OobServerHalf server;
  ASSERT_EQ(server.start(0,
                         [&](uint8_t*, uint32_t, uint32_t tag, uint32_t connection) -> uint32_t {
                           server.sendReply(big.data(), static_cast<uint32_t>(big.size()), tag, connection);
                           return 0;
                         },
                         kLoopbackV4),
            0u);
  RawStream client = RawStream::connectTo(*OobParseAddress("127.0.0.1", server.port()));
  ASSERT_TRUE(client.valid());
  ASSERT_TRUE(client.send(MakeFrame(7, TextBytes("a"))));
  ASSERT_TRUE(client.send(MakeFrame(8, TextBytes("b"))));
  plat::sleepMs(50);  // the reply stalls on a full socket
  for (uint32_t tag : {7u, 8u}) {
    auto reply = client.readFrame();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->tag, tag);
    EXPECT_TRUE(reply->payload == big);
  }
}

// Each worker thread runs request after request on a connection of its own
// while another thread keeps opening and closing connections to another
// peer, so client slots are reused under the I/O thread between its passes.
// Every reply must come back to its own caller with its own bytes.
TEST(TransportFlow, ExchangesOnSeveralConnectionsWhileOthersComeAndGo) {
  OobServerHalf server;
  ASSERT_EQ(server.start(0,
                         [&](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) -> uint32_t {
                           std::vector<uint8_t> echo(data, data + length);
                           for (uint8_t& byte : echo) byte ^= 0xFF;
                           server.sendReply(echo.data(), length, tag, connection);
                           return 0;
                         },
                         kLoopbackV4),
            0u);
  OobClientHalf client;
  ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
  RM_HostAddrV2 address = *OobParseAddress("127.0.0.1", server.port());

  constexpr int kWorkers = 4, kRequests = 300;
  // One at a time, each accepted before the next: the agent's listen
  // backlog is short.
  uint32_t handles[kWorkers] = {};
  for (uint32_t n = 0; n < kWorkers; ++n) {
    ASSERT_EQ(client.open(&handles[n], address, 0), 0u);
    for (int wait = 0; wait < 500 && server.openCount() <= n; ++wait) plat::sleepMs(2);
  }
  std::atomic<int> failures{0};
  std::atomic<bool> working{true};
  RawListener other;
  ASSERT_TRUE(other.valid());
  std::thread churn([&] {
    while (working) {
      uint32_t h = 0;
      if (client.open(&h, other.address(), 0) != 0) {
        ++failures;
        return;
      }
      RawStream peer = other.accept();
      client.close(h);
    }
  });
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w, handle = handles[w]] {
      for (int i = 0; i < kRequests; ++i) {
        std::vector<uint8_t> request = FlowPattern(1 + (i * 37 + w * 11) % 3000, static_cast<uint32_t>(w * 1000 + i));
        std::vector<uint8_t> reply(request.size() + 8);
        uint32_t length = static_cast<uint32_t>(reply.size());
        uint32_t rc = client.request(handle, request.data(), static_cast<uint32_t>(request.size()), reply.data(),
                                     &length, 10);
        bool ok = rc == 0 && length == request.size();
        for (size_t k = 0; ok && k < request.size(); ++k) ok = reply[k] == static_cast<uint8_t>(request[k] ^ 0xFF);
        if (!ok) ++failures;
      }
      client.close(handle);
    });
  }
  for (std::thread& t : workers) t.join();
  working = false;
  churn.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(client.openCount(), 0u);
}

}  // namespace
}  // namespace remote::testing
