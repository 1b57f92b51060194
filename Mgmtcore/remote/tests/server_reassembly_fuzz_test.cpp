// Randomized byte streams through the server half's reassembly
// (OobConnection in the server role over a socket pair): valid frames of
// any length up to the limit, garbage between frames, near-miss markers,
// oversized announced lengths, in random splits, with requests dispatched
// late so the request records run out. Every frame must come out whole,
// in order, with its tag, and nothing else. Fixed seeds: a failure names
// its seed and repeats.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "remote/testing/RawPeer.h"
#include "remote/transport/OobConnection.h"
#include "remote/transport/OobFrame.h"

namespace remote::testing {
namespace {

struct Expected {
  uint32_t tag;
  std::vector<uint8_t> payload;
};

// A server-role connection on one end of a socket pair; the test writes
// to the other end and plays the dispatch thread.
class PairedServerConnection {
 public:
  PairedServerConnection() : conn(OobRole::Server) {
    int fds[2];
    ok = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0;
    if (!ok) return;
    conn.fd = fds[0];  // closed by the connection
    peer_ = fds[1];
    int size = 1 << 20;
    setsockopt(peer_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  ~PairedServerConnection() {
    if (peer_ >= 0) ::close(peer_);
  }

  // Writes what the socket takes now: the count, or -1 on an error.
  ssize_t write(const uint8_t* p, size_t n) {
    ssize_t w = ::send(peer_, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EAGAIN) return 0;
    return w;
  }
  bool writeAll(const uint8_t* p, size_t n) {
    while (n) {
      ssize_t w = write(p, n);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  int unread() const {
    int n = 0;
    ioctl(conn.fd, FIONREAD, &n);
    return n;
  }
  // Takes the oldest received request off the list, as the dispatch thread does.
  bool dispatchOne(std::vector<Expected>* out) {
    OobRequest* r = conn.pending.popFront();
    if (!r) return false;
    out->push_back({r->frameTag, std::vector<uint8_t>(r->data, r->data + r->dataLength)});
    conn.freeRecord(r);
    return true;
  }

  OobConnection conn;
  bool ok = false;

 private:
  int peer_ = -1;
};

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n, bool allowBang) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    b = static_cast<uint8_t>(rng());
    if (!allowBang && b == '!') b = '?';
  }
  return v;
}

// One stream: the bytes and the frames the server must take from them.
struct Stream {
  std::vector<std::vector<uint8_t>> pieces;  // each piece is written and drained before the next one
  std::vector<Expected> frames;
};

Stream MakeStream(std::mt19937& rng) {
  Stream s;
  std::vector<uint8_t> run;  // bytes that may be split and coalesced freely
  auto flush = [&] {
    if (!run.empty()) s.pieces.push_back(std::move(run));
    run.clear();
  };
  const int items = 1 + static_cast<int>(rng() % 40);
  for (int i = 0; i < items; ++i) {
    switch (rng() % 8) {
      case 0: {  // garbage between frames, sometimes with a near-miss marker
        std::vector<uint8_t> g = RandomBytes(rng, rng() % 64, false);
        if (rng() % 2) {
          // At most 12 bytes: a longer prefix ending in "START" joins the
          // next frame's leading "!" into a marker of its own.
          const size_t keep = 1 + rng() % 12;
          g.insert(g.end(), kOobFrameMarker, kOobFrameMarker + keep);
        }
        run.insert(run.end(), g.begin(), g.end());
        break;
      }
      case 1: {  // an oversized announced length: the buffered bytes are dropped with it
        flush();
        const uint32_t announced = 65536u + static_cast<uint32_t>(rng() % 0xFFFF0000u);
        std::vector<uint8_t> header = MakeFrame(rng(), {}, announced);
        s.pieces.push_back(header);
        break;
      }
      case 2: {  // a large frame, at most the limit
        const size_t n = 9000 + rng() % (65535 - 9000 + 1);
        Expected e{static_cast<uint32_t>(rng()), RandomBytes(rng, n, true)};
        std::vector<uint8_t> f = MakeFrame(e.tag, e.payload);
        run.insert(run.end(), f.begin(), f.end());
        s.frames.push_back(std::move(e));
        break;
      }
      default: {  // a small frame, payloads that may hold markers themselves
        const size_t n = rng() % 3 == 0 ? 0 : rng() % 600;
        Expected e{static_cast<uint32_t>(rng()), RandomBytes(rng, n, true)};
        if (n >= 28 && rng() % 4 == 0) {
          std::vector<uint8_t> inner = MakeFrame(rng(), {}, static_cast<uint32_t>(rng()));
          std::memcpy(e.payload.data(), inner.data(), 28);
        }
        std::vector<uint8_t> f = MakeFrame(e.tag, e.payload);
        run.insert(run.end(), f.begin(), f.end());
        s.frames.push_back(std::move(e));
        break;
      }
    }
  }
  flush();
  return s;
}

// Feeds one stream and returns the requests the server took, in order.
std::vector<Expected> Feed(PairedServerConnection& p, const Stream& s, std::mt19937& rng) {
  std::vector<Expected> got;
  auto drain = [&] {
    // Receive until the socket is empty; dispatch late and at random, and
    // whenever the records run out (the server cannot take more then).
    for (int guard = 0;; ++guard) {
      if (guard == 10000) {
        ADD_FAILURE() << "the server stopped taking bytes";
        return;
      }
      uint32_t appended = 0;
      EXPECT_EQ(p.conn.receive(true, &appended), 0u);
      const bool stalled = p.conn.freeCount() <= 1;
      if (stalled || rng() % 3 == 0)
        while (p.dispatchOne(&got) && rng() % 4 != 0) {
        }
      if (p.unread() == 0 && !stalled) break;
    }
  };
  for (const std::vector<uint8_t>& piece : s.pieces) {
    size_t at = 0;
    while (at < piece.size()) {
      size_t n = std::min(piece.size() - at, static_cast<size_t>(1 + rng() % (rng() % 2 ? 40 : 12000)));
      ssize_t w = p.write(piece.data() + at, n);
      EXPECT_GE(w, 0);
      if (w < 0) return got;
      at += static_cast<size_t>(w);
      if (w == 0 || rng() % 2) drain();  // a full socket waits for the server to read
    }
    drain();
  }
  for (int i = 0; i < 64; ++i) {
    while (p.dispatchOne(&got)) {
    }
    p.conn.receive(false);
  }
  while (p.dispatchOne(&got)) {
  }
  return got;
}

TEST(ServerReassemblyFuzz, EveryFrameArrivesWholeInOrderWhateverTheSplit) {
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    std::mt19937 rng(seed);
    PairedServerConnection p;
    ASSERT_TRUE(p.ok);
    Stream s = MakeStream(rng);
    std::vector<Expected> got = Feed(p, s, rng);
    ASSERT_EQ(got.size(), s.frames.size()) << "seed " << seed;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].tag, s.frames[i].tag) << "seed " << seed << " frame " << i;
      EXPECT_TRUE(got[i].payload == s.frames[i].payload) << "seed " << seed << " frame " << i;
    }
    EXPECT_EQ(p.conn.freeCount(), OobConnection::kRequestRecords) << "seed " << seed;
  }
}

// A client that sends more requests than the connection has records must
// still get every reply: the server keeps one record for the reply of the
// request being dispatched instead of filling all 20 with requests.
TEST(ServerReassemblyFuzz, ReceivedRequestsLeaveARecordForTheReply) {
  PairedServerConnection p;
  ASSERT_TRUE(p.ok);
  std::vector<uint8_t> burst;
  for (uint32_t tag = 1; tag <= 30; ++tag) {
    std::vector<uint8_t> f = MakeFrame(tag, std::vector<uint8_t>(16, static_cast<uint8_t>(tag)));
    burst.insert(burst.end(), f.begin(), f.end());
  }
  ASSERT_TRUE(p.writeAll(burst.data(), burst.size()));
  ASSERT_EQ(p.conn.receive(true), 0u);
  EXPECT_EQ(p.conn.pending.size(), OobConnection::kRequestRecords - 1);
  ASSERT_EQ(p.conn.freeCount(), 1u);
  OobRequest* reply = p.conn.takeRecord();
  ASSERT_NE(reply, nullptr);
  p.conn.freeRecord(reply);
  // Each dispatched request lets one more in, in order.
  std::vector<Expected> got;
  while (p.dispatchOne(&got)) p.conn.receive(false);
  ASSERT_EQ(got.size(), 30u);
  for (uint32_t i = 0; i < 30; ++i) EXPECT_EQ(got[i].tag, i + 1);
}

// A buffer that filled while every record was taken is worked off by the
// next read once a record is free, even with more bytes in the socket
// (the read used to stop at the full buffer without looking at it).
TEST(ServerReassemblyFuzz, AFullBufferIsWorkedOffOnceARecordIsFree) {
  PairedServerConnection p;
  ASSERT_TRUE(p.ok);
  std::vector<uint8_t> burst;
  for (uint32_t tag = 1; tag <= 40; ++tag) {
    std::vector<uint8_t> f = MakeFrame(tag, std::vector<uint8_t>(1000, static_cast<uint8_t>(tag)));
    burst.insert(burst.end(), f.begin(), f.end());
  }
  ASSERT_TRUE(p.writeAll(burst.data(), burst.size()));
  ASSERT_EQ(p.conn.receive(true), 0u);
  ASSERT_EQ(p.conn.rxCount, OobConnection::kReceiveBufferSize);
  ASSERT_GT(p.unread(), 0);
  std::vector<Expected> got;
  ASSERT_TRUE(p.dispatchOne(&got));
  ASSERT_EQ(p.conn.receive(true), 0u);
  EXPECT_EQ(p.conn.pending.size(), OobConnection::kRequestRecords - 1);
  for (int i = 0; i < 100 && got.size() < 40; ++i) {
    while (p.dispatchOne(&got)) {
    }
    ASSERT_EQ(p.conn.receive(true), 0u);
  }
  ASSERT_EQ(got.size(), 40u);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(got[i].tag, i + 1);
}

// What a received frame leaves in the connection's receive buffer is
// cleared once taken in: a request's bytes may be credentials, and the
// buffer lives as long as the connection. Secret bytes are 0xA5.
TEST(ServerReassembly, TakenBytesLeaveNothingInTheReceiveBuffer) {
  const std::vector<uint8_t> secret(300, 0xA5);
  const std::vector<uint8_t> frame = MakeFrame(1, secret);
  std::vector<uint8_t> oversized = MakeFrame(2, {}, OobConnection::kMaxServerPayload + 1);
  oversized.insert(oversized.end(), secret.begin(), secret.end());
  std::vector<uint8_t> frameThenMarkerStart = frame;
  frameThenMarkerStart.push_back('!');
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t keptBytes;  // the start of a frame, kept for the next read
  } cases[] = {
      {"a whole request", frame, 0},
      {"garbage without a marker", secret, 0},
      {"a frame announcing too much", oversized, 0},
      {"a request and the start of the next", frameThenMarkerStart, 1},
  };
  for (const auto& c : cases) {
    PairedServerConnection p;
    ASSERT_TRUE(p.ok);
    ASSERT_TRUE(p.writeAll(c.bytes.data(), c.bytes.size()));
    ASSERT_EQ(p.conn.receive(true), 0u) << c.what;
    ASSERT_EQ(p.conn.rxCount, c.keptBytes) << c.what;
    uint8_t* room = nullptr;
    uint32_t roomSize = 0;
    ASSERT_TRUE(p.conn.receiveRoom(&room, &roomSize)) << c.what;
    // The buffer starts uninitialized: a run of secret bytes is what a
    // frame left there.
    EXPECT_EQ(std::search_n(room, room + roomSize, 8, uint8_t{0xA5}), room + roomSize) << c.what;
    std::vector<Expected> got;
    while (p.dispatchOne(&got)) {
    }
  }
}

}  // namespace
}  // namespace remote::testing
