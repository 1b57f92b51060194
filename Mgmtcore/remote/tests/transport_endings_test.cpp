// How requests and replies end when their connection does not carry them
// through: this side closes or stops, the peer closes or resets, stops
// reading half way through a frame or stops writing half way through one.
// None of them may read as success, report reply bytes, hang its caller,
// or leave bytes behind that a later request on the connection takes for
// its own.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/clock.h"
#include "plat/handles.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobStatus.h"
#include "ServerTestSupport.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {


// A frame header and the first 'part' bytes of its payload: the rest never comes.
std::vector<uint8_t> HalfFrame(uint32_t tag, const std::string& payload, size_t part) {
  std::vector<uint8_t> frame = MakeFrame(tag, TextBytes(payload));
  frame.resize(kOobFrameHeaderSize + part);
  return frame;
}

// A request refused before it is queued got no reply: whichever way it is
// asked for, it reports no reply bytes (a caller copying by the length it
// is given reads nothing that did not arrive).
TEST(ClientEndings, ARequestRefusedUnqueuedReportsNoReplyBytes) {
  RawListener listener;
  ASSERT_TRUE(listener.valid());
  OobClientHalf client;
  ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
  uint32_t open = 0, broken = 0;
  ASSERT_EQ(client.open(&open, listener.address(), 0), 0u);
  RawStream openPeer = listener.accept();
  ASSERT_EQ(client.open(&broken, listener.address(), 0), 0u);
  RawStream brokenPeer = listener.accept();
  brokenPeer.close();
  ASSERT_TRUE(waitUntil([&] { return client.connectionState(broken) == kOobStateBroken; }));
  OobClientHalf stopped;

  struct Row {
    const char* name;
    OobClientHalf* half;
    uint32_t handle;
    uint32_t timeoutSec;
    uint32_t status;
  };
  const Row rows[] = {
      {"time-out of 0", &client, open, 0, kOobTimeout},
      {"stale handle", &client, open + (1u << 16), 30, kOobBadHandle},
      {"slot out of range", &client, 40, 30, kOobBadHandle},
      {"broken connection", &client, broken, 30, kOobBroken},
      {"half not started", &stopped, open, 30, kOobNotStarted},
  };
  const uint8_t body[4] = {1, 2, 3, 4};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint8_t reply[32];
    uint32_t length = sizeof reply, announced = 0xFFFF;
    EXPECT_EQ(row.half->request(row.handle, body, 4, reply, &length, row.timeoutSec, &announced), row.status);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(announced, 0u);

    Queued q;
    EXPECT_EQ(q.queue(*row.half, row.handle, {1, 2, 3, 4}, row.timeoutSec), row.status);
    EXPECT_EQ(q.length, 0u);
    EXPECT_EQ(q.announced, 0u);
    EXPECT_FALSE(q.completed(0));  // refused: no completion follows
  }
}

enum class Ending { Close, Stop, PeerClose, PeerReset };

// Two requests out on one connection (the first caller reads its own reply,
// the second was queued with an event), the second with part of its reply
// placed, when the connection ends.
TEST(ClientEndings, EveryOutstandingRequestFailsWithTheEndingsCode) {
  struct Row {
    const char* name;
    Ending ending;
    uint32_t status;
  };
  const Row rows[] = {
      {"closed here", Ending::Close, kOobClosing},
      {"half stopped", Ending::Stop, kOobNotStarted},
      {"peer closed", Ending::PeerClose, kOobBroken},
      {"peer reset", Ending::PeerReset, kOobBroken},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConnectedClient connected;
    ASSERT_TRUE(connected.connect());
    auto& [listener, client, handle, peer] = connected;

    AsyncRequest own(client, handle, TextBytes("own"), 64, 30);
    auto first = peer.readFrame();
    ASSERT_TRUE(first.has_value());
    Queued queued;
    ASSERT_EQ(queued.queue(client, handle, TextBytes("queued")), kOobQueued);
    auto second = peer.readFrame();
    ASSERT_TRUE(second.has_value());
    // One stream: only one reply can be cut short, the one being placed.
    ASSERT_TRUE(peer.send(HalfFrame(second->tag, "reply of the queued one", 9)));
    EXPECT_FALSE(own.wait(50).has_value());
    EXPECT_FALSE(queued.completed(0));

    switch (row.ending) {
      case Ending::Close: EXPECT_EQ(client.close(handle), 0u); break;
      case Ending::Stop: EXPECT_EQ(client.stop(), 0u); break;
      case Ending::PeerClose: peer.close(); break;
      case Ending::PeerReset: peer.reset(); break;
    }
    EXPECT_EQ(own.wait(), row.status);
    EXPECT_EQ(own.replyLength(), 0u);
    EXPECT_EQ(own.announced(), 0u);
    ASSERT_TRUE(queued.completed());
    EXPECT_EQ(queued.status, row.status);
    EXPECT_EQ(queued.length, 0u);
    EXPECT_EQ(queued.announced, 0u);
    // Nothing more is placed once a request has ended.
    if (row.ending == Ending::Close || row.ending == Ending::Stop) {
      EXPECT_TRUE(peer.peerClosed());
    } else {
      EXPECT_EQ(client.connectionState(handle), kOobStateBroken);
      uint8_t reply[8];
      uint32_t length = sizeof reply;
      const uint8_t body[1] = {1};
      EXPECT_EQ(client.request(handle, body, 1, reply, &length, 30), kOobBroken);
    }
    client.stop();
  }
}

// The agent stops reading half way through a request that does not fit the
// socket buffers: at its deadline the request fails with a time-out, the
// connection (whose stream is cut inside a frame) is broken, and a request
// queued behind it fails too instead of being sent after half a frame.
TEST(ClientEndings, ARequestTheAgentStopsReadingTimesOutAndBreaksTheConnection) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  ConnectedClient connected;
  ASSERT_TRUE(connected.connect());
  auto& [listener, client, handle, peer] = connected;
  int small = 4096;
  ASSERT_EQ(setsockopt(peer.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);

  AsyncRequest stuck(client, handle, std::vector<uint8_t>(32u << 20, 0x5A), 64, 30);
  // Its header arrived: it is being sent, and what is queued now waits behind it.
  ASSERT_TRUE(peer.read(kOobFrameHeaderSize).has_value());
  Queued behind;
  ASSERT_EQ(behind.queue(client, handle, TextBytes("behind")), kOobQueued);
  EXPECT_FALSE(stuck.wait(50).has_value());
  EXPECT_FALSE(behind.completed(0));

  clock.advance(30'000);
  EXPECT_EQ(stuck.wait(), kOobTimeout);
  ASSERT_TRUE(behind.completed());
  EXPECT_EQ(behind.status, kOobBroken);
  EXPECT_EQ(stuck.replyLength(), 0u);
  EXPECT_EQ(behind.length, 0u);
  EXPECT_TRUE(waitUntil([&] { return client.connectionState(handle) == kOobStateBroken; }));
  uint8_t reply[8];
  uint32_t length = sizeof reply;
  const uint8_t body[1] = {1};
  EXPECT_EQ(client.request(handle, body, 1, reply, &length, 30), kOobBroken);
}

// The agent stops writing half way through a reply: the request times out
// with nothing reported; when the rest of that reply comes late it is
// skipped, and the next request on the connection gets its own bytes only.
TEST(ClientEndings, AReplyCutShortTimesOutAndItsLateRestIsSkipped) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  ConnectedClient connected;
  ASSERT_TRUE(connected.connect());
  auto& [listener, client, handle, peer] = connected;

  // The late rest holds what looks like a whole frame for the next tag.
  AsyncRequest cut(client, handle, TextBytes("cut"), 64, 30);
  auto first = peer.readFrame();
  ASSERT_TRUE(first.has_value());
  std::vector<uint8_t> decoy = MakeFrame(first->tag + 1, TextBytes("WRONG"));
  std::vector<uint8_t> payload = TextBytes("head:");
  payload.insert(payload.end(), decoy.begin(), decoy.end());
  std::vector<uint8_t> frame = MakeFrame(first->tag, payload);
  const size_t split = kOobFrameHeaderSize + 5;
  ASSERT_TRUE(peer.send(std::span<const uint8_t>(frame).first(split)));
  EXPECT_FALSE(cut.wait(50).has_value());
  clock.advance(30'000);
  EXPECT_EQ(cut.wait(), kOobTimeout);
  EXPECT_EQ(cut.replyLength(), 0u);
  EXPECT_EQ(cut.announced(), 0u);

  AsyncRequest next(client, handle, TextBytes("next"), 64, 30);
  auto second = peer.readFrame();
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(second->tag, first->tag + 1);
  std::vector<uint8_t> bytes(frame.begin() + split, frame.end());
  std::vector<uint8_t> right = MakeFrame(second->tag, TextBytes("RIGHT"));
  bytes.insert(bytes.end(), right.begin(), right.end());
  ASSERT_TRUE(peer.send(bytes));
  ASSERT_EQ(next.wait(), 0u);
  EXPECT_EQ(std::string(next.reply().begin(), next.reply().begin() + next.replyLength()), "RIGHT");
}

// Requests and closes (or stops of the half) on several threads at once:
// every request ends (none hangs), a request that got no reply never
// reads as success nor reports reply bytes, and a reply reaches only the
// caller whose bytes it answers. Run under the sanitizer builds too: the
// callers' own reads race the close.
TEST(ClientEndings, ClosesRacingRequestsNeverReportSuccessWithoutTheReply) {
  OobServerHalf server;
  ASSERT_EQ(server.start(0,
                         [&](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) -> uint32_t {
                           std::vector<uint8_t> echo(data, data + length);
                           for (uint8_t& b : echo) b ^= 0xFF;
                           server.sendReply(echo.data(), length, tag, connection);
                           return 0;
                         },
                         kLoopbackV4),
            0u);
  const RM_HostAddrV2 address = *OobParseAddress("127.0.0.1", server.port());
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "closed");
    OobClientHalf client;
    std::atomic<int> wrong{0}, answered{0};
    for (uint32_t round = 0; round < 25; ++round) {
      ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
      uint32_t handle = 0;
      ASSERT_EQ(client.open(&handle, address, 0), 0u);
      std::vector<std::thread> callers;
      for (uint32_t t = 0; t < 3; ++t) {
        callers.emplace_back([&, t] {
          for (uint32_t i = 0;; ++i) {
            std::vector<uint8_t> body(1 + (round * 7 + t * 13 + i) % 200, static_cast<uint8_t>(round + t + i));
            std::vector<uint8_t> reply(body.size(), 0);
            uint32_t length = static_cast<uint32_t>(reply.size());
            uint32_t rc = client.request(handle, body.data(), static_cast<uint32_t>(body.size()), reply.data(),
                                         &length, 10);
            if (rc == 0) {
              bool ok = length == body.size();
              for (size_t k = 0; ok && k < body.size(); ++k) ok = reply[k] == static_cast<uint8_t>(body[k] ^ 0xFF);
              if (!ok) ++wrong;
              ++answered;
              continue;
            }
            if (rc != kOobClosing && rc != kOobNotStarted && rc != kOobBadHandle && rc != kOobBroken) ++wrong;
            if (length != 0) ++wrong;
            return;
          }
        });
      }
      // Let some requests through, then end the connection under them.
      const int seen = answered.load();
      waitUntil([&] { return answered.load() >= seen + 3; }, 1000);
      EXPECT_EQ(stop ? client.stop() : client.close(handle), 0u);
      for (std::thread& c : callers) c.join();
      EXPECT_EQ(client.openCount(), 0u);
      if (!stop) client.stop();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(answered.load(), 0);
  }
}

// ---- the server half

RM_HostAddrV2 LoopbackV4(uint16_t port) { return *OobParseAddress("127.0.0.1", port); }

// A callback that tells the test when it is entered and waits to be let go
// before it replies; it answers every other request at once.
class GatedCallback {
 public:
  OobServerHalf::Callback bind(OobServerHalf& server) {
    return [this, &server](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) -> uint32_t {
      if (std::string(data, data + length) == "gated") {
        std::unique_lock<std::mutex> lock(mu_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
      }
      std::string reply = "re:" + std::string(data, data + length);
      server.sendReply(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()), tag,
                       connection);
      replied_ = true;
      return 0;
    };
  }
  bool waitEntered() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return entered_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  std::atomic<bool> replied_{false};

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool entered_ = false, released_ = false;
};

// A client that leaves while its request is with the callback: the reply
// the callback then sends returns at once (the clock does not move, so no
// reply time-out can end it), the slot is freed, and the next client is served.
TEST(ServerEndings, AClientLeavingDuringItsRequestFreesTheSlotOnceTheCallbackReturns) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    plat::FakeClock clock(plat::FakeClock::Mode::Manual);
    plat::ScopedClock scoped(clock);
    OobServerHalf server;
    GatedCallback gate;
    ASSERT_EQ(server.start(0, gate.bind(server), kLoopbackV4), 0u);
    RawStream leaving = RawStream::connectTo(LoopbackV4(server.port()));
    ASSERT_TRUE(leaving.send(MakeFrame(1, TextBytes("gated"))));
    ASSERT_TRUE(gate.waitEntered());
    reset ? leaving.reset() : leaving.close();
    EXPECT_EQ(server.openCount(), 1u);  // its request is still with the callback
    gate.release();
    EXPECT_TRUE(waitUntil([&] { return gate.replied_.load() && server.openCount() == 0; }));

    RawStream next = RawStream::connectTo(LoopbackV4(server.port()));
    ASSERT_TRUE(next.send(MakeFrame(2, TextBytes("next"))));
    auto reply = next.readFrame();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->tag, 2u);
    EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), "re:next");
    server.stop();
  }
}

// A client that stops reading a reply larger than the socket buffers: the
// reply is given up at its 60 s deadline, the connection (cut inside a
// frame) is closed and its slot freed, and the callback is free for the
// next client's request.
TEST(ServerEndings, AReplyTheClientStopsReadingIsGivenUpAtItsDeadline) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  const std::vector<uint8_t> big(32u << 20, 0xA5);
  std::atomic<int> sendsReturned{0};
  OobServerHalf server;
  ASSERT_EQ(server.start(0,
                         [&](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) -> uint32_t {
                           if (std::string(data, data + length) == "big")
                             server.sendReply(big.data(), static_cast<uint32_t>(big.size()), tag, connection);
                           else
                             server.sendReply(data, length, tag, connection);
                           ++sendsReturned;
                           return 0;
                         },
                         kLoopbackV4),
            0u);
  RawStream stalled = RawStream::connectTo(LoopbackV4(server.port()));
  int small = 4096;
  ASSERT_EQ(setsockopt(stalled.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  ASSERT_TRUE(stalled.send(MakeFrame(1, TextBytes("big"))));
  ASSERT_TRUE(stalled.read(kOobFrameHeaderSize).has_value());  // the reply started, then the client stops reading
  RawStream other = RawStream::connectTo(LoopbackV4(server.port()));
  ASSERT_TRUE(other.send(MakeFrame(2, TextBytes("small"))));
  EXPECT_FALSE(other.readFrame(50).has_value());  // one callback at a time: it waits for the stuck reply
  EXPECT_EQ(sendsReturned.load(), 0);

  clock.advance(uint64_t{OobServerHalf::kReplyTimeoutSec} * 1000);
  auto reply = other.readFrame();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->tag, 2u);
  EXPECT_EQ(std::string(reply->payload.begin(), reply->payload.end()), "small");
  EXPECT_TRUE(waitUntil([&] { return server.openCount() == 1; }));
  // The stalled client finds its stream ended after the part it was sent.
  EXPECT_TRUE(stalled.peerClosed());
  server.stop();
}

// Two clients that use the same frame tags at the same time each get the
// replies to their own requests.
TEST(ServerEndings, RepliesGoToTheConnectionThatAskedWhateverTheTag) {
  OobServerHalf server;
  Recorder rec;
  ASSERT_EQ(server.start(0, rec.callback(server), kLoopbackV4), 0u);
  RawStream a = RawStream::connectTo(LoopbackV4(server.port()));
  RawStream b = RawStream::connectTo(LoopbackV4(server.port()));
  std::vector<uint8_t> toA, toB;
  for (uint32_t tag = 1; tag <= 5; ++tag) {
    std::vector<uint8_t> fa = MakeFrame(tag, TextBytes("a" + std::to_string(tag)));
    std::vector<uint8_t> fb = MakeFrame(tag, TextBytes("b" + std::to_string(tag)));
    toA.insert(toA.end(), fa.begin(), fa.end());
    toB.insert(toB.end(), fb.begin(), fb.end());
  }
  ASSERT_TRUE(a.send(toA));
  ASSERT_TRUE(b.send(toB));
  for (uint32_t tag = 1; tag <= 5; ++tag) {
    auto ra = a.readFrame();
    auto rb = b.readFrame();
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(ra->tag, tag);
    EXPECT_EQ(rb->tag, tag);
    EXPECT_EQ(std::string(ra->payload.begin(), ra->payload.end()), "re:a" + std::to_string(tag));
    EXPECT_EQ(std::string(rb->payload.begin(), rb->payload.end()), "re:b" + std::to_string(tag));
  }
}

// A burst of 64 connections at once (a report or a discovery cycle reaching
// the agent): every connect is taken by the listener at once, none waits
// for a dropped handshake to be tried again a second later. The agent
// keeps its 8 slots and closes the others it cannot give one, which their
// clients see as a connection that was made and then closed.
TEST(ServerEndings, ABurstOfSixtyFourConnectionsIsTakenAtOnce) {
  OobServerHalf server;
  Recorder rec;
  ASSERT_EQ(server.start(0, rec.callback(server), kLoopbackV4), 0u);
  constexpr int kBurst = 64;
  std::vector<int> sockets;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server.port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kBurst; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ASSERT_TRUE(rc == 0 || errno == EINPROGRESS);
    sockets.push_back(fd);
  }
  // Within 900 ms, less than the first retry of a dropped handshake (1 s).
  std::vector<pollfd> waiting;
  for (const int fd : sockets) waiting.push_back({fd, POLLOUT, 0});
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
  int connected = 0;
  while (!waiting.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count())) <= 0) break;
    for (auto p = waiting.begin(); p != waiting.end();) {
      if (p->revents == 0) {
        ++p;
        continue;
      }
      int error = -1;
      socklen_t length = sizeof error;
      ::getsockopt(p->fd, SOL_SOCKET, SO_ERROR, &error, &length);
      // Made, and maybe closed since (ECONNRESET, EPIPE after the agent's
      // FIN and reset); a handshake refused gives ECONNREFUSED.
      connected += error != ECONNREFUSED && error != ETIMEDOUT ? 1 : 0;
      p = waiting.erase(p);
    }
  }
  EXPECT_EQ(connected, kBurst);
  for (const int fd : sockets) ::close(fd);
  server.stop();
}

// More clients than slots, through the client half: every request ends,
// each one answered carries its own bytes, the others fail with a broken
// connection (their slot went to a newer client) and none reads as success.
TEST(ServerEndings, MoreClientsThanSlotsEachGetTheirOwnReplyOrAFailure) {
  OobServerHalf server;
  Recorder rec;
  ASSERT_EQ(server.start(0, rec.callback(server), kLoopbackV4), 0u);
  OobClientHalf client;
  ASSERT_EQ(client.start(OobHostIdentity{}), 0u);
  constexpr uint32_t kClients = 12;
  std::vector<uint32_t> handles;
  for (uint32_t i = 0; i < kClients; ++i) {
    uint32_t h = 0;
    // A connect the agent could not take in would time out, a failure too.
    uint32_t rc = client.open(&h, LoopbackV4(server.port()), 0);
    if (rc == 0)
      handles.push_back(h);
    else
      EXPECT_EQ(rc, kOobConnectTimeout);
  }
  std::vector<std::unique_ptr<AsyncRequest>> requests;
  for (uint32_t i = 0; i < handles.size(); ++i)
    requests.push_back(std::make_unique<AsyncRequest>(client, handles[i], TextBytes("client" + std::to_string(i)), 64, 30));
  uint32_t answered = 0;
  for (uint32_t i = 0; i < requests.size(); ++i) {
    std::optional<uint32_t> rc = requests[i]->wait();
    ASSERT_TRUE(rc.has_value());
    const std::string reply(requests[i]->reply().begin(), requests[i]->reply().begin() + requests[i]->replyLength());
    if (*rc == 0) {
      EXPECT_EQ(reply, "re:client" + std::to_string(i));
      ++answered;
    } else {
      EXPECT_EQ(*rc, kOobBroken);
      EXPECT_EQ(requests[i]->replyLength(), 0u);
    }
  }
  EXPECT_GE(answered, std::min<uint32_t>(8, static_cast<uint32_t>(handles.size())));
  EXPECT_LE(server.openCount(), OobServerHalf::kSlots);
}

}  // namespace
}  // namespace remote::testing
