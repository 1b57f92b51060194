// The client half: time-outs on the fake clock, broken and closed
// connections, stop, address kinds and name resolution.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "plat/clock.h"
#include "plat/handles.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobResolve.h"
#include "remote/transport/OobStatus.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {

struct Connected {
  RawListener listener;
  RawStream peer;
  uint32_t handle = 0;
};

void connect(OobClientHalf& client, Connected& c) {
  ASSERT_TRUE(c.listener.valid());
  ASSERT_EQ(client.open(&c.handle, c.listener.address(), 0), 0u);
  c.peer = c.listener.accept();
  ASSERT_TRUE(c.peer.valid());
}

// The deadline also ends a caller's looks for its own reply.
TEST(ClientTimeouts, ZeroFailsAtOnceAndADeadlineFailsAQueuedOrSentRequest) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  OobClientHalf client;
  client.setLoadProbe(IdleMachine);
  ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
  Connected c;
  connect(client, c);

  uint8_t reply[16];
  uint32_t len = sizeof reply;
  const uint8_t req[4] = {1, 2, 3, 4};
  EXPECT_EQ(client.request(c.handle, req, 4, reply, &len, 0), kOobTimeout);

  AsyncRequest sent(client, c.handle, {1, 2, 3, 4}, 16, 30);
  // The deadline is fixed before the frame is written, so once the peer
  // has it the clock may move. No timed wait on the clock is involved (the
  // I/O thread sweeps deadlines every 10 ms of real time), so there is
  // nothing for waitDeadlines() to list.
  ASSERT_TRUE(c.peer.readFrame().has_value());  // sent, now awaiting its reply
  clock.advance(29'000);
  EXPECT_FALSE(sent.wait(100).has_value());
  clock.advance(1'000);
  EXPECT_EQ(sent.wait(), kOobTimeout);
  EXPECT_EQ(sent.replyLength(), 0u);
  // The connection stays usable; a late reply for the timed-out tag is skipped.
  AsyncRequest next(client, c.handle, {5}, 16, 30);
  auto frame = c.peer.readFrame();
  ASSERT_TRUE(frame.has_value());
  ASSERT_TRUE(c.peer.send(MakeFrame(frame->tag - 1, TextBytes("late"))));
  ASSERT_TRUE(c.peer.send(MakeFrame(frame->tag, TextBytes("fresh"))));
  EXPECT_EQ(next.wait(), 0u);
  EXPECT_EQ(std::string(next.reply().begin(), next.reply().begin() + next.replyLength()), "fresh");
}

TEST(ClientTimeouts, AnUnreachableHostGives1023AfterAbout400msOr800msForIPv6) {
  struct Row {
    const char* address;
    uint64_t waitMs;
  };
  for (const Row& row : {Row{"127.0.0.1", OobClientHalf::kConnectWaitIPv4Ms},
                         Row{"::1", OobClientHalf::kConnectWaitIPv6Ms}}) {
    SCOPED_TRACE(row.address);
    // A listener whose accept queue is full drops further connection
    // attempts, so a connect to it never completes.
    UnreachableListener full(row.address);
    if (!full.valid()) {
      ASSERT_TRUE(RM_IsIPv6(*OobParseAddress(row.address, 0))) << "no IPv4 loopback";
      continue;  // no IPv6 loopback here
    }
    plat::FakeClock clock(plat::FakeClock::Mode::AutoAdvance);
    plat::ScopedClock scoped(clock);
    OobClientHalf client;
    ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
    uint64_t before = clock.tickMs();
    uint32_t handle = 0;
    EXPECT_EQ(client.open(&handle, full.address(), 0), kOobConnectTimeout);
    uint64_t waited = clock.tickMs() - before;
    EXPECT_GE(waited, row.waitMs);
    EXPECT_LT(waited, row.waitMs + 50);
    client.stop();
  }
}

TEST(ClientConnections, APeerCloseGives1018ToEveryOutstandingRequest) {
  OobClientHalf client;
  ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
  Connected c;
  connect(client, c);
  AsyncRequest a(client, c.handle, {1}, 16, 30);
  AsyncRequest b(client, c.handle, {2}, 16, 30);
  ASSERT_TRUE(c.peer.readFrame().has_value());
  ASSERT_TRUE(c.peer.readFrame().has_value());
  c.peer.close();
  EXPECT_EQ(a.wait(), kOobBroken);
  EXPECT_EQ(b.wait(), kOobBroken);
  EXPECT_EQ(client.connectionState(c.handle), kOobStateBroken);
  uint8_t reply[4];
  uint32_t len = 4;
  const uint8_t req[1] = {3};
  EXPECT_EQ(client.request(c.handle, req, 1, reply, &len, 30), kOobBroken);
  EXPECT_EQ(client.close(c.handle), 0u);
  EXPECT_EQ(client.close(c.handle), kOobBadHandle);
}

// Closing a connection or stopping the half never leaves a caller waiting
// and never reports success for a request that got no reply.
TEST(ClientConnections, CloseAndStopCompleteWaitingRequestsWithAFailure) {
  OobClientHalf client;
  ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
  Connected closed, stopped;
  connect(client, closed);
  connect(client, stopped);
  AsyncRequest onClosed(client, closed.handle, {1}, 16, 30);
  AsyncRequest onStopped(client, stopped.handle, {2}, 16, 30);
  ASSERT_TRUE(closed.peer.readFrame().has_value());
  ASSERT_TRUE(stopped.peer.readFrame().has_value());

  EXPECT_EQ(client.close(closed.handle), 0u);
  EXPECT_EQ(onClosed.wait(), kOobClosing);
  EXPECT_EQ(onClosed.replyLength(), 0u);
  EXPECT_TRUE(closed.peer.peerClosed());

  EXPECT_EQ(client.stop(), 0u);
  EXPECT_EQ(onStopped.wait(), kOobNotStarted);
  EXPECT_EQ(client.stop(), kOobNotStarted);
  EXPECT_EQ(client.open(&stopped.handle, stopped.listener.address(), 0), kOobNotStarted);
}

// A caller alone on its connection reads its own reply; whatever else is
// outstanding there, or comes later, the I/O thread reads, and a peer that
// closes a resting connection is still noticed without a request.
TEST(ClientConnections, RepliesReachEveryCallerWhoeverReadsTheSocket) {
  OobClientHalf client;
  ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
  Connected c;
  connect(client, c);
  struct Queued {
    plat::Handle done = plat::createEvent("", true, false);
    uint8_t reply[16] = {};
    uint32_t length = sizeof reply;
    uint32_t status = 0xFFFF;
    ~Queued() { plat::closeHandle(done); }
    uint32_t queue(OobClientHalf& client, uint32_t handle, uint8_t body) {
      const uint8_t request[1] = {body};
      return client.queueRequest(handle, request, 1, reply, &length, 30, OobCompletion{done, nullptr}, &status);
    }
    std::string text() const { return std::string(reinterpret_cast<const char*>(reply), length); }
  };

  // The caller's own read also completes a request queued behind its own.
  AsyncRequest own(client, c.handle, {1}, 16, 30);
  auto first = c.peer.readFrame();
  ASSERT_TRUE(first.has_value());
  Queued behind;
  ASSERT_EQ(behind.queue(client, c.handle, 2), kOobQueued);
  auto second = c.peer.readFrame();
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(c.peer.send(MakeFrame(second->tag, TextBytes("behind"))));
  ASSERT_TRUE(c.peer.send(MakeFrame(first->tag, TextBytes("own"))));
  EXPECT_EQ(own.wait(), 0u);
  EXPECT_EQ(std::string(own.reply().begin(), own.reply().begin() + own.replyLength()), "own");
  ASSERT_EQ(plat::waitForSingleObject(behind.done, 5000), plat::kWaitObject0);
  EXPECT_EQ(behind.status, 0u);
  EXPECT_EQ(behind.text(), "behind");

  // With the caller gone, a queued request's reply is the I/O thread's.
  Queued later;
  ASSERT_EQ(later.queue(client, c.handle, 3), kOobQueued);
  auto third = c.peer.readFrame();
  ASSERT_TRUE(third.has_value());
  ASSERT_TRUE(c.peer.send(MakeFrame(third->tag, TextBytes("later"))));
  ASSERT_EQ(plat::waitForSingleObject(later.done, 5000), plat::kWaitObject0);
  EXPECT_EQ(later.status, 0u);
  EXPECT_EQ(later.text(), "later");

  // A resting connection whose last reply its caller read: the close shows.
  AsyncRequest last(client, c.handle, {4}, 16, 30);
  auto fourth = c.peer.readFrame();
  ASSERT_TRUE(fourth.has_value());
  ASSERT_TRUE(c.peer.send(MakeFrame(fourth->tag, TextBytes("last"))));
  EXPECT_EQ(last.wait(), 0u);
  c.peer.close();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (client.connectionState(c.handle) == kOobStateOpen && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_EQ(client.connectionState(c.handle), kOobStateBroken);
}

// Request after request whose callers read their own replies, then the
// peer ends its side while one waits: the I/O thread, which watches the
// socket for that too, leaves the close to the caller, who hears of it at
// once instead of at its deadline.
// With idle processors the caller looks for its reply before it sleeps.
TEST(ClientConnections, ACallerReadingItsOwnReplyHearsOfAPeerClose) {
  for (OobLookPolicy::LoadProbe machine : {BusyMachine, IdleMachine}) {
    const char* name = machine == IdleMachine ? "looks first" : "sleeps at once";
    OobClientHalf client;
    client.setLoadProbe(machine);
    ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
    Connected c;
    connect(client, c);
    for (uint8_t round = 1; round <= 3; ++round) {
      AsyncRequest r(client, c.handle, {round}, 16, 30);
      auto frame = c.peer.readFrame();
      ASSERT_TRUE(frame.has_value());
      ASSERT_TRUE(c.peer.send(MakeFrame(frame->tag, TextBytes("ok"))));
      ASSERT_EQ(r.wait(), 0u) << name;
    }
    AsyncRequest waiting(client, c.handle, {4}, 16, 30);
    ASSERT_TRUE(c.peer.readFrame().has_value());
    ASSERT_EQ(::shutdown(c.peer.fd(), SHUT_WR), 0);
    EXPECT_EQ(waiting.wait(), kOobBroken) << name;
    EXPECT_EQ(client.connectionState(c.handle), kOobStateBroken) << name;
  }
}

TEST(ClientConnections, HandlesAndStartRules) {
  OobClientHalf client;
  EXPECT_EQ(client.close(1), kOobNotStarted);
  ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
  EXPECT_EQ(client.start(OobHostIdentity{}), kOobAlreadyStarted);
  EXPECT_EQ(client.close(32), kOobBadHandle);
  Connected c;
  connect(client, c);
  EXPECT_EQ(c.handle, (1u << 16) | 0u);  // generation 1, slot 0
  uint8_t reply[4];
  uint32_t len = 4;
  const uint8_t req[1] = {0};
  EXPECT_EQ(client.request(c.handle + (1u << 16), req, 1, reply, &len, 30), kOobBadHandle);  // stale generation

  RM_HostAddrV2 nobody{};
  {
    RawListener gone;  // a port that nobody listens on any more
    nobody = gone.address();
  }
  uint32_t h = 0;
  EXPECT_EQ(client.open(&h, nobody, 0), kOobConnectFailed);
}

TEST(ClientConnections, IPv6RecordsOpenIPv6SocketsAndTheOwnAddressIsBound) {
  RawListener six("::1");
  if (!six.valid()) GTEST_SKIP() << "no IPv6 loopback";
  RawListener four("127.0.0.1");
  OobClientHalf client;
  ASSERT_EQ(client.start(OobHostIdentity{std::string("127.0.0.5"), std::nullopt}), 0u);
  uint32_t h6 = 0, h4 = 0;
  ASSERT_EQ(client.open(&h6, six.address(), 0), 0u);
  ASSERT_EQ(client.open(&h4, four.address(), 0), 0u);
  auto local6 = client.localAddress(h6);
  auto local4 = client.localAddress(h4);
  ASSERT_TRUE(local6 && local4);
  EXPECT_TRUE(RM_IsIPv6(*local6));
  EXPECT_EQ(std::vector<uint8_t>(local4->address, local4->address + 4), (std::vector<uint8_t>{127, 0, 0, 5}));

  RawStream peer = six.accept();
  AsyncRequest r(client, h6, TextBytes("over six"), 16, 30);
  auto frame = peer.readFrame();
  ASSERT_TRUE(frame.has_value());
  ASSERT_TRUE(peer.send(MakeFrame(frame->tag, TextBytes("yes"))));
  EXPECT_EQ(r.wait(), 0u);
}

TEST(ClientResolve, LoopbackNamesResolveAndBadNamesAreRefused) {
  struct Row {
    const char* name;
    uint32_t status;
    bool ipv6;
  };
  const Row rows[] = {
      {"127.0.0.1", 0, false},
      {"::1", 0, true},
      {"localhost", 0, false},  // from the hosts file; IPv4 or IPv6 first
      {"", kOobNotResolved, false},
      {"a-label-that-is-longer-than-sixty-three-characters-and-so-no-host-name.example", kOobNotResolved, false},
      // The reserved domain "invalid": refused without asking a resolver.
      {"no-such-host.invalid", kOobNotResolved, false},
      {"NO-SUCH-HOST.INVALID.", kOobNotResolved, false},
      {"invalid", kOobNotResolved, false},
  };
  for (const Row& row : rows) {
    RM_HostAddrV2 r{};
    r.port = 4321;
    r.flags = RM_HOSTADDRV2_CIM;
    EXPECT_EQ(ResolveHostAddress(row.name, &r), row.status) << row.name;
    if (row.status) continue;
    EXPECT_EQ(r.port, 4321) << row.name;
    EXPECT_TRUE(r.flags & RM_HOSTADDRV2_CIM) << row.name;
    if (std::string(row.name) != "localhost") {
      EXPECT_EQ(RM_IsIPv6(r), row.ipv6) << row.name;
    }
  }
  uint8_t four[4] = {};
  ASSERT_EQ(ResolveHostIPv4("localhost", four), 0u);
  EXPECT_EQ(four[0], 127);
  EXPECT_EQ(ResolveHostIPv4("::1", four), kOobNotResolved);
}

}  // namespace
}  // namespace remote::testing
