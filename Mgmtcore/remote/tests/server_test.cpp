// The server half against raw clients.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "plat/clock.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobStatus.h"
#include "testsupport/TempRoot.h"
#include "ServerTestSupport.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {

const OobHostIdentity kLoopbackBoth{std::string("127.0.0.1"), std::string("::1")};

// Dereferences the parse result unchecked, so the text must be a valid numeric address.
RM_HostAddrV2 at(const char* text, uint16_t port) { return *OobParseAddress(text, port); }

TEST(Server, IPv4AndIPv6ShareOnePortAndPeersAreKnown) {
  for (const OobHostIdentity& identity : {OobHostIdentity{}, kLoopbackBoth}) {  // wildcard, then bound
    OobServerHalf server;
    Recorder rec;
    ASSERT_EQ(server.start(0, rec.callback(server), identity), 0u);
    ASSERT_TRUE(server.listeningIPv4());
    // The skip returns from the whole test, so a host without IPv6 does not try the second
    // identity either.
    if (!server.listeningIPv6()) GTEST_SKIP() << "no IPv6";
    RawStream four = RawStream::connectTo(at("127.0.0.1", server.port()));
    RawStream six = RawStream::connectTo(at("::1", server.port()));
    ASSERT_TRUE(four.valid() && six.valid());
    ASSERT_TRUE(four.send(MakeFrame(7, TextBytes("v4"))));
    auto r4 = four.readFrame();
    // Sent only after the IPv4 reply has been read. That fixes the order of the recorded calls, so
    // calls[0] below is the IPv4 connection and calls[1] the IPv6 one.
    ASSERT_TRUE(six.send(MakeFrame(8, TextBytes("v6"))));
    auto r6 = six.readFrame();
    ASSERT_TRUE(r4 && r6);
    EXPECT_EQ(r4->tag, 7u);
    EXPECT_EQ(std::string(r4->payload.begin(), r4->payload.end()), "re:v4");
    EXPECT_EQ(r6->tag, 8u);
    auto calls = rec.calls();
    ASSERT_EQ(calls.size(), 2u);
    RM_HostAddrV2 p4{}, p6{};
    ASSERT_EQ(server.connectionAddress(calls[0].connection, &p4), 0u);
    ASSERT_EQ(server.connectionAddress(calls[1].connection, &p6), 0u);
    EXPECT_FALSE(RM_IsIPv6(p4));
    EXPECT_EQ(p4.address[0], 127);
    EXPECT_TRUE(RM_IsIPv6(p6));
    EXPECT_EQ(p6.address[15], 1);
  }
}

// An IPv6 listener that cannot be set up (its address and port are taken)
// does not fail the start: the half serves IPv4 alone on the port.
TEST(Server, WithoutItsIPv6ListenerTheHalfServesIPv4) {
  RawListener taken("::1");
  if (!taken.valid()) GTEST_SKIP() << "no IPv6";
  OobServerHalf server;
  Recorder rec;
  ASSERT_EQ(server.start(taken.port(), rec.callback(server), kLoopbackBoth), 0u);
  EXPECT_TRUE(server.listeningIPv4());
  EXPECT_FALSE(server.listeningIPv6());
  EXPECT_EQ(server.port(), taken.port());
  RawStream four = RawStream::connectTo(at("127.0.0.1", server.port()));
  ASSERT_TRUE(four.send(MakeFrame(3, TextBytes("still"))));
  auto reply = four.readFrame();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), "re:still");
}

// Eight clients that use their slots (each has just been answered): a
// ninth is closed at once.
TEST(Server, ANinthClientIsAcceptedAndClosedAtOnce) {
  OobServerHalf server;
  Recorder rec;
  ASSERT_EQ(server.start(0, rec.callback(server), kLoopbackBoth), 0u);
  std::vector<RawStream> clients;
  for (int i = 0; i < 8; ++i) {
    clients.push_back(RawStream::connectTo(at("127.0.0.1", server.port())));
    ASSERT_TRUE(clients.back().send(MakeFrame(100 + i, TextBytes("hello"))));
    // Reading the reply before the next connect proves that this client holds a slot and has used
    // it.
    ASSERT_TRUE(clients.back().readFrame().has_value());
  }
  ASSERT_TRUE(waitUntil([&] { return server.openCount() == 8; }));
  RawStream ninth = RawStream::connectTo(at("127.0.0.1", server.port()));
  // The connect itself succeeds. The refusal shows only as the end of the stream, which is what
  // the next check looks for.
  ASSERT_TRUE(ninth.valid());
  EXPECT_TRUE(ninth.peerClosed());
  // The eight still work; a freed slot takes the next client.
  ASSERT_TRUE(clients[3].send(MakeFrame(1, TextBytes("x"))));
  EXPECT_TRUE(clients[3].readFrame().has_value());
  clients[0].reset();
  // The server notices the reset on its own time. Without this wait the tenth client could arrive
  // while all eight slots still count as taken, and be closed like the ninth.
  ASSERT_TRUE(waitUntil([&] { return server.openCount() == 7; }));
  RawStream tenth = RawStream::connectTo(at("127.0.0.1", server.port()));
  ASSERT_TRUE(tenth.send(MakeFrame(2, TextBytes("y"))));
  EXPECT_TRUE(tenth.readFrame().has_value());
}

TEST(Server, TwoRequestsOnOneConnectionAreDispatchedInOrder) {
  OobServerHalf server;
  Recorder rec;
  std::mutex gate;
  std::condition_variable opened;
  bool release = false;
  std::atomic<int> inside{0}, overlap{0};
  rec.answer = [&](size_t call) -> uint32_t {
    // A callback entered while another is still inside raises the count to 2 and is noted as an
    // overlap. The final check wants none.
    if (++inside > 1) ++overlap;
    if (call == 1) {
      std::unique_lock<std::mutex> lock(gate);
      // Holds the first callback so that the second request has a chance to overtake it. The
      // five-second bound ends the hold even when a failed assertion leaves release unset.
      opened.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
    }
    --inside;
    return 0;
  };
  ASSERT_EQ(server.start(0, rec.callback(server), kLoopbackBoth), 0u);
  RawStream client = RawStream::connectTo(at("127.0.0.1", server.port()));
  std::vector<uint8_t> both = MakeFrame(1, TextBytes("first"));
  std::vector<uint8_t> second = MakeFrame(2, TextBytes("second"));
  // Both frames go out in one send, so the second request can already be at the server while the
  // first is with the callback.
  both.insert(both.end(), second.begin(), second.end());
  ASSERT_TRUE(client.send(both));
  ASSERT_TRUE(rec.waitFor(1));
  EXPECT_FALSE(rec.waitFor(2, 100));  // the second waits for the first callback
  {
    // The flag changes under the mutex that the waiting predicate reads it under. Otherwise the
    // change and its notify could fall between the predicate's check and the sleep, and the
    // wake-up would be lost.
    std::lock_guard<std::mutex> lock(gate);
    release = true;
  }
  opened.notify_all();
  ASSERT_TRUE(rec.waitFor(2));
  auto calls = rec.calls();
  EXPECT_EQ(calls[0].data, "first");
  EXPECT_EQ(calls[1].data, "second");
  EXPECT_EQ(overlap.load(), 0);
  auto r1 = client.readFrame();
  auto r2 = client.readFrame();
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(r1->tag, 1u);
  EXPECT_EQ(r2->tag, 2u);
}

TEST(Server, ACallbackAnsweringRetryThreeTimesLeavesTheRequestUnanswered) {
  // With this clock the pauses between tries are counted rather than really waited for. It is
  // declared before the server, so it outlives it.
  plat::FakeClock clock(plat::FakeClock::Mode::AutoAdvance);
  plat::ScopedClock scoped(clock);
  OobServerHalf server;
  Recorder rec;
  rec.answer = [](size_t) -> uint32_t { return kOobNoMemory; };
  ASSERT_EQ(server.start(0, rec.callback(server), kLoopbackBoth), 0u);
  RawStream client = RawStream::connectTo(at("127.0.0.1", server.port()));
  ASSERT_TRUE(client.send(MakeFrame(5, TextBytes("busy"))));
  ASSERT_TRUE(rec.waitFor(3));
  // Three recorded calls do not prove that the last pause is over, so the total is polled until it
  // reaches 20 + 40 + 60 = 120 before the exact comparison.
  ASSERT_TRUE(waitUntil([&] { return clock.sleptMs() >= 120; }));
  EXPECT_EQ(clock.sleptMs(), 120u);  // 20, 40 and 60 ms
  EXPECT_FALSE(client.readFrame(200).has_value());
  EXPECT_EQ(rec.calls().size(), 3u);
  // The same tag on all three calls shows one request offered again, not three requests.
  for (const auto& call : rec.calls()) EXPECT_EQ(call.tag, 5u);
  server.stop();
}

TEST(Server, FramesTooLargeEmptyTheBufferAndTheNextFrameIsServed) {
  OobServerHalf server;
  Recorder rec;
  ASSERT_EQ(server.start(0, rec.callback(server), kLoopbackBoth), 0u);
  RawStream client = RawStream::connectTo(at("127.0.0.1", server.port()));
  std::vector<uint8_t> huge = MakeFrame(1, TextBytes("ignored"), 65536);
  ASSERT_TRUE(client.send(huge));
  // Gives the server time to take in the oversized frame alone. Emptying the buffer drops whatever
  // is in it, which could include the start of the next frame if the two arrived together.
  plat::sleepMs(50);
  // The largest payload served: 65535 bytes reach the callback, one more does not.
  std::vector<uint8_t> atLimit(65535, 'a');
  ASSERT_TRUE(client.send(MakeFrame(2, atLimit)));
  ASSERT_TRUE(rec.waitFor(1));
  auto calls = rec.calls();
  EXPECT_EQ(calls[0].tag, 2u);
  EXPECT_EQ(calls[0].data.size(), 65535u);
  auto reply = client.readFrame();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->tag, 2u);
  EXPECT_EQ(rec.calls().size(), 1u);
}

TEST(Server, StaleHandlesAndRestartOnTheSamePort) {
  OobServerHalf server;
  Recorder rec;
  ASSERT_EQ(server.start(0, rec.callback(server), kLoopbackBoth), 0u);
  uint16_t port = server.port();
  RawStream first = RawStream::connectTo(at("127.0.0.1", port));
  ASSERT_TRUE(first.send(MakeFrame(1, TextBytes("a"))));
  ASSERT_TRUE(first.readFrame().has_value());
  uint32_t old = rec.calls()[0].connection;
  first.reset();
  // The slot must be free before the second client connects, or that client would be given another
  // one and the slot comparison below would fail.
  ASSERT_TRUE(waitUntil([&] { return server.openCount() == 0; }));
  RawStream second = RawStream::connectTo(at("127.0.0.1", port));
  ASSERT_TRUE(second.send(MakeFrame(2, TextBytes("b"))));
  ASSERT_TRUE(second.readFrame().has_value());
  uint32_t fresh = rec.calls()[1].connection;
  EXPECT_EQ(fresh & 0xFFFF, old & 0xFFFF);  // the same slot, another generation
  RM_HostAddrV2 peer{};
  // The slot is in use again, yet the old handle is refused because its upper 16 bits carry the
  // earlier generation.
  EXPECT_EQ(server.connectionAddress(old, &peer), kOobBadHandle);
  EXPECT_EQ(server.connectionAddress(fresh, &peer), 0u);
  // Slots run from 0 to 7, so a handle whose low half is 8 is out of range.
  EXPECT_EQ(server.connectionAddress(8, &peer), kOobBadHandle);
  // A reply to the gone connection is dropped without waiting.
  EXPECT_EQ(server.sendReply(reinterpret_cast<const uint8_t*>("x"), 1, 1, old), 0u);

  EXPECT_EQ(server.start(port, rec.callback(server), kLoopbackBoth), kOobAlreadyStarted);
  EXPECT_EQ(server.stop(), 0u);
  EXPECT_EQ(server.stop(), kOobNotStarted);
  // Stopping also ends the connections still open, here the second client's.
  EXPECT_TRUE(second.peerClosed());
  EXPECT_EQ(server.start(port, rec.callback(server), kLoopbackBoth), 0u);  // the port binds again at once
  EXPECT_EQ(server.port(), port);
}

TEST(Server, LocalHostAddressesAreTheRootsOwn) {
  kvttest::TempRoot root;
  RM_HostAddrV2 out[4] = {};
  EXPECT_EQ(GetLocalHostAddresses(out, 4), 2u);  // no host identity: the loopback addresses
  EXPECT_FALSE(RM_IsIPv6(out[0]));
  EXPECT_TRUE(RM_IsIPv6(out[1]));
  // Three of the four entries parse. The bad one is passed over without failing the call or
  // leaving a gap, hence the count of 3.
  SetHostIdentity({"127.0.0.2", "::1", "not an address", "127.0.0.9"}, false);
  EXPECT_EQ(GetLocalHostAddresses(out, 4), 3u);
  EXPECT_EQ(out[0].address[3], 2);
  EXPECT_EQ(out[0].port, 0);
  // The result is the number of entries written, limited by the room given, not the 3 that exist.
  EXPECT_EQ(GetLocalHostAddresses(out, 1), 1u);
}

}  // namespace
}  // namespace remote::testing
