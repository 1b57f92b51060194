// The server half keeps its 8 slots for clients that use them: idle
// connections are closed at their time-out, a new connection may close an
// idle one when every slot is taken, and held requests wait while the
// others go on. Time is a manual fake clock; sockets are real.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobFrame.h"
#include "remote/transport/OobServer.h"
#include "remote/transport/OobSlotReclaim.h"
#include "remote/transport/OobStatus.h"
#include "ServerTestSupport.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {

constexpr uint64_t kTimeoutMs = 10'000;  // the setting's default

// ---- the rules, as data

struct ChoiceCase {
  const char* name;
  std::vector<OobSlotState> slots;
  uint64_t nowMs;
  int chosen;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ReclaimChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ReclaimChoice, ClosesOnlyAnIdleConnectionWithoutARequest) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(OobChooseReclaim(c.slots, c.nowMs, kTimeoutMs), c.chosen);
}

// open, request in progress, delivered a frame, active at
OobSlotState Silent(uint64_t at) { return {true, false, false, at}; }
OobSlotState Used(uint64_t at) { return {true, false, true, at}; }
OobSlotState Busy(uint64_t at) { return {true, true, true, at}; }
const OobSlotState kFree{};

INSTANTIATE_TEST_SUITE_P(
    Rules, ReclaimChoice,
    ::testing::Values(
        ChoiceCase{"OldestSilentFirst", {Silent(300), Silent(100), Silent(200), Used(0)}, 1000, 1},
        ChoiceCase{"SilentBeforeLongIdle", {Used(0), Silent(900), Used(1)}, 9000, 1},
        ChoiceCase{"LongestIdleWhenNoneIsSilent", {Used(3000), Used(1000), Used(2000)}, 9000, 1},
        ChoiceCase{"IdleAtHalfTheTimeOutMayGo", {Used(4000)}, 9000, 0},
        ChoiceCase{"IdleUnderHalfTheTimeOutStays", {Used(4001), Used(8000)}, 9000, -1},
        ChoiceCase{"ARequestInProgressStays", {Busy(0), Busy(1), {true, true, false, 2}}, 90000, -1},
        ChoiceCase{"FreeSlotsAreNotChosen", {kFree, Busy(0), Silent(5)}, 10, 2},
        ChoiceCase{"ClockBehindTheStampIsNoIdleTime", {Used(20000)}, 9000, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdleTimeOut, PassesAtTheTimeOutForAConnectionWithoutARequest) {
  EXPECT_FALSE(OobIdleTimedOut(Silent(1000), 1000 + kTimeoutMs - 1, kTimeoutMs));
  EXPECT_TRUE(OobIdleTimedOut(Silent(1000), 1000 + kTimeoutMs, kTimeoutMs));
  EXPECT_TRUE(OobIdleTimedOut(Used(1000), 1000 + kTimeoutMs, kTimeoutMs));
  EXPECT_FALSE(OobIdleTimedOut(Busy(1000), 1000 + 100 * kTimeoutMs, kTimeoutMs));
  EXPECT_FALSE(OobIdleTimedOut(kFree, 1000 + kTimeoutMs, kTimeoutMs));
}

// The first closing is told at once, later ones once a minute with their count.
TEST(ReclaimLog, TellsTheFirstAtOnceAndTheRestOnceAMinute) {
  using Why = OobReclaimLog::Why;
  OobReclaimLog log;
  RM_HostAddrV2 a{}, b{};
  a.address[3] = 1;
  b.address[3] = 2;
  EXPECT_FALSE(log.due(0).has_value());
  EXPECT_EQ(log.nextDueMs(), UINT64_MAX);
  log.note(Why::MadeRoom, a);
  std::optional<OobReclaimReport> first = log.due(5000);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->madeRoom, 1u);
  EXPECT_EQ(first->idleTimeouts, 0u);
  EXPECT_EQ(first->lastPeer.address[3], 1);
  log.note(Why::IdleTimeout, a);
  log.note(Why::IdleTimeout, b);
  log.note(Why::MadeRoom, b);
  EXPECT_EQ(log.nextDueMs(), 65000u);
  EXPECT_FALSE(log.due(64999).has_value());
  std::optional<OobReclaimReport> second = log.due(65000);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->idleTimeouts, 2u);
  EXPECT_EQ(second->madeRoom, 1u);
  EXPECT_EQ(second->lastPeer.address[3], 2);
  EXPECT_EQ(log.nextDueMs(), UINT64_MAX);
}

// ---- the server half


RM_HostAddrV2 Loopback(uint16_t port) { return *OobParseAddress("127.0.0.1", port); }

class Slots : public ::testing::Test {
 protected:
  void SetUp() override { clock_ = std::make_unique<plat::ScopedClock>(fake); }
  void TearDown() override {
    server.stop();
    clock_.reset();
  }

  void start(OobServerHalf::Callback callback = {}) {
    server.setReclaimObserver([this](const OobReclaimReport& r) {
      std::lock_guard<std::mutex> lock(mu_);
      reports_.push_back(r);
    });
    ASSERT_EQ(server.start(0, callback ? std::move(callback) : rec.callback(server), kLoopbackV4), 0u);
  }
  // A connection the half has taken in, one fake millisecond after the last.
  RawStream connect() {
    const uint32_t before = server.openCount();
    RawStream s = RawStream::connectTo(Loopback(server.port()));
    EXPECT_TRUE(waitUntil([&] { return server.openCount() == before + 1; }));
    fake.advance(1);
    return s;
  }
  // One request answered on the stream.
  bool ask(RawStream& s, uint32_t tag) {
    if (!s.send(MakeFrame(tag, TextBytes("q" + std::to_string(tag))))) return false;
    std::optional<RawFrame> reply = s.readFrame();
    return reply && reply->tag == tag;
  }
  // The half has looked at its connections since the clock was moved.
  void looked() {
    ASSERT_TRUE(waitUntil([&] { return server.lastLookMs() >= fake.tickMs(); }));
  }
  // The half is done with every request it received: their idle time runs
  // from the clock's present tick.
  void requestsDone() {
    ASSERT_TRUE(waitUntil([&] { return server.requestsInProgress() == 0; }));
  }
  std::vector<OobReclaimReport> reports() {
    std::lock_guard<std::mutex> lock(mu_);
    return reports_;
  }

  plat::FakeClock fake{plat::FakeClock::Mode::Manual};
  std::unique_ptr<plat::ScopedClock> clock_;
  Recorder rec;
  OobServerHalf server;

 private:
  std::mutex mu_;
  std::vector<OobReclaimReport> reports_;
};

// A connection that delivers no whole frame (nothing, or half a header) is
// closed at the time-out; one that delivers a frame in time is not.
TEST_F(Slots, ConnectionsThatDeliverNoWholeFrameAreClosedAtTheTimeOut) {
  start();
  RawStream silent = connect();
  RawStream slow = connect();
  RawStream talking = connect();
  std::vector<uint8_t> frame = MakeFrame(1, TextBytes("slow"));
  ASSERT_TRUE(slow.send(std::span<const uint8_t>(frame).first(10)));
  fake.advance(5000);
  ASSERT_TRUE(ask(talking, 2));
  requestsDone();
  fake.advance(kTimeoutMs - 5000 - 4);
  looked();
  EXPECT_EQ(server.openCount(), 3u);
  fake.advance(10);
  EXPECT_TRUE(silent.peerClosed());
  EXPECT_TRUE(slow.peerClosed());
  ASSERT_TRUE(waitUntil([&] { return server.openCount() == 1; }));
  EXPECT_TRUE(ask(talking, 3));
  requestsDone();  // the idle time runs from here
  fake.advance(kTimeoutMs);
  EXPECT_TRUE(talking.peerClosed());
  ASSERT_TRUE(waitUntil([&] { return server.openCount() == 0; }));
  ASSERT_TRUE(waitUntil([&] { return !reports().empty(); }));
  EXPECT_EQ(reports()[0].idleTimeouts, 2u);
}

// A client that trickles a frame a byte a second never delivers it whole:
// its bytes do not hold the slot past the time-out.
TEST_F(Slots, AFrameTrickledAByteAtATimeIsClosedAtTheTimeOut) {
  start();
  RawStream trickle = connect();
  const std::vector<uint8_t> frame = MakeFrame(1, TextBytes(std::string(64, 't')));
  size_t sent = kOobFrameHeaderSize;
  ASSERT_TRUE(trickle.send(std::span<const uint8_t>(frame).first(sent)));
  for (int second = 1; second < 10; ++second) {
    fake.advance(1000);
    looked();
    ASSERT_EQ(server.openCount(), 1u) << "closed after " << second << " s";
    ASSERT_TRUE(trickle.send(std::span<const uint8_t>(frame).subspan(sent++, 1)));
  }
  fake.advance(1000);
  EXPECT_TRUE(trickle.peerClosed());
  ASSERT_TRUE(waitUntil([&] { return server.openCount() == 0; }));
}

// The time-out is the setting's (seconds).
TEST_F(Slots, TheTimeOutIsTheSetting) {
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "IdleConnectionTimeout", 3), 0u);
  start();
  EXPECT_EQ(server.idleTimeoutMs(), 3000u);
  RawStream silent = connect();
  fake.advance(2990);
  looked();
  EXPECT_EQ(server.openCount(), 1u);
  fake.advance(10);
  EXPECT_TRUE(silent.peerClosed());
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::openKey(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::reg::kAllAccess, key), 0u);
  plat::reg::deleteValue(key, "IdleConnectionTimeout");
}

// A request that takes long keeps its connection, however long it takes.
TEST_F(Slots, ARequestWithTheCallbackKeepsItsConnection) {
  std::atomic<bool> entered{false}, release{false};
  start([&](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) -> uint32_t {
    entered = true;
    release.wait(false);
    server.sendReply(data, length, tag, connection);
    return 0;
  });
  // Let go of the callback however the test ends, so the server can stop.
  const auto letGo = [&] {
    release = true;
    release.notify_all();
  };
  struct LetGo {
    std::function<void()> fn;
    ~LetGo() { fn(); }
  } guard{letGo};
  RawStream client = connect();
  ASSERT_TRUE(client.send(MakeFrame(9, TextBytes("long"))));
  ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
  fake.advance(10 * kTimeoutMs);
  looked();
  EXPECT_EQ(server.openCount(), 1u);
  letGo();
  std::optional<RawFrame> reply = client.readFrame();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->tag, 9u);
}

// Eight connections that say nothing lock nobody out: the next client
// takes the slot of the oldest, and is answered.
TEST_F(Slots, EightSilentConnectionsMakeRoomForTheNextClient) {
  start();
  std::vector<RawStream> silent;
  for (int i = 0; i < 8; ++i) silent.push_back(connect());
  RawStream client = RawStream::connectTo(Loopback(server.port()));
  EXPECT_TRUE(ask(client, 1));
  EXPECT_TRUE(silent[0].peerClosed());
  EXPECT_EQ(server.openCount(), 8u);
  ASSERT_TRUE(waitUntil([&] { return reports().size() == 1; }));
  EXPECT_EQ(reports()[0].madeRoom, 1u);
  EXPECT_EQ(reports()[0].lastPeer.address[0], 127);
}

// A client sending a request every second for a minute beside eight idle
// connections (and a ninth that comes back every second) keeps its slot.
TEST_F(Slots, AClientSendingEverySecondKeepsItsSlotBesideIdleOnes) {
  start();
  std::vector<RawStream> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(connect());
  RawStream client = RawStream::connectTo(Loopback(server.port()));
  for (uint32_t second = 0; second < 60; ++second) {
    ASSERT_TRUE(ask(client, second + 1)) << "second " << second;
    idle.push_back(RawStream::connectTo(Loopback(server.port())));
    // The connect completes in the listen backlog: the clock moves on once
    // the half has taken the connection in.
    ASSERT_TRUE(waitUntil([&] { return server.acceptedCount() == idle.size() + 1; })) << "second " << second;
    fake.advance(1000);
  }
  EXPECT_TRUE(ask(client, 100));
  // The reports: the first at once, then one a minute.
  ASSERT_TRUE(waitUntil([&] { return reports().size() == 2; }));
  const std::vector<OobReclaimReport> r = reports();
  EXPECT_EQ(r[0].madeRoom + r[0].idleTimeouts, 1u);
  EXPECT_GE(r[1].madeRoom + r[1].idleTimeouts, 50u);
}

// A client that keeps sending has the leader wait for its next request on
// its socket alone: a frame in two parts still comes whole, a new client is
// served beside it, a client that leaves meanwhile frees its slot and one
// that falls silent is closed at its time-out.
TEST_F(Slots, AClientThatKeepsSendingLeavesTheOthersServed) {
  // Idle processors: the leader looks for the followed client's next
  // request before it sleeps in the receive.
  server.setLoadProbe(IdleMachine);
  start();
  RawStream first = connect();
  ASSERT_TRUE(ask(first, 1));
  ASSERT_TRUE(ask(first, 2));
  const std::vector<uint8_t> split = MakeFrame(3, TextBytes("split"));
  ASSERT_TRUE(first.send(std::span<const uint8_t>(split).first(10)));
  ASSERT_TRUE(first.send(std::span<const uint8_t>(split).subspan(10)));
  std::optional<RawFrame> reply = first.readFrame();
  ASSERT_TRUE(reply && reply->tag == 3u);

  RawStream second = connect();
  EXPECT_TRUE(ask(second, 4));
  EXPECT_TRUE(ask(first, 5));
  EXPECT_TRUE(ask(second, 6));
  EXPECT_TRUE(ask(second, 7));
  second.close();
  EXPECT_TRUE(waitUntil([&] { return server.openCount() == 1; }));

  EXPECT_TRUE(ask(first, 8));
  EXPECT_TRUE(ask(first, 9));
  requestsDone();
  fake.advance(kTimeoutMs);
  EXPECT_TRUE(first.peerClosed());
  EXPECT_TRUE(waitUntil([&] { return server.openCount() == 0; }));
}

// Eight clients from one address that keep sending all keep their slots;
// a ninth finds every slot in use and is closed at once, every time. The
// half counts the connections it closes so (the test waits for that, not
// for a time); a ninth closed before its connecting thread ran sees its
// connect reset instead of the end of its stream.
TEST_F(Slots, EightClientsThatKeepSendingKeepTheirSlots) {
  start();
  std::vector<RawStream> clients;
  for (int i = 0; i < 8; ++i) clients.push_back(connect());
  for (uint32_t second = 0; second < 60; ++second) {
    for (uint32_t i = 0; i < 8; ++i) ASSERT_TRUE(ask(clients[i], second * 8 + i + 1)) << second << " " << i;
    RawStream ninth = RawStream::connectTo(Loopback(server.port()));
    ASSERT_TRUE(waitUntil([&] { return server.refusedCount() == second + 1; })) << "second " << second;
    EXPECT_TRUE(!ninth.valid() || ninth.peerClosed()) << "second " << second;
    fake.advance(1000);
  }
  EXPECT_EQ(server.openCount(), 8u);
  looked();
  EXPECT_TRUE(reports().empty());
}

// While a request runs long, the connections are still watched: one whose
// client leaves frees its slot, an idle one is closed at its time-out, and
// a request that arrives meanwhile runs after the long one, never beside it.
TEST_F(Slots, TheConnectionsAreWatchedWhileARequestRuns) {
  std::mutex mu;
  std::condition_variable changed;
  bool entered = false, release = false;
  std::atomic<int> inside{0}, overlaps{0};
  start([&](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) -> uint32_t {
    if (++inside > 1) ++overlaps;
    if (std::string(data, data + length) == "long") {
      std::unique_lock<std::mutex> lock(mu);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    }
    --inside;
    server.sendReply(data, length, tag, connection);
    return 0;
  });
  RawStream busy = connect();
  RawStream idle = connect();
  RawStream leaving = connect();
  ASSERT_TRUE(busy.send(MakeFrame(1, TextBytes("long"))));
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return entered; }));
  }
  leaving.close();
  EXPECT_TRUE(waitUntil([&] { return server.openCount() == 2; }));
  fake.advance(kTimeoutMs);
  EXPECT_TRUE(idle.peerClosed());
  EXPECT_TRUE(waitUntil([&] { return server.openCount() == 1; }));
  RawStream late = connect();
  ASSERT_TRUE(late.send(MakeFrame(2, TextBytes("late"))));
  EXPECT_FALSE(late.readFrame(50).has_value());  // it waits for the long one
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  changed.notify_all();
  std::optional<RawFrame> first = busy.readFrame();
  std::optional<RawFrame> second = late.readFrame();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->tag, 1u);
  EXPECT_EQ(second->tag, 2u);
  EXPECT_EQ(overlaps.load(), 0);
}

// A held request stays at the head of its connection, untouched, until its
// time; the connection's next request waits behind it, other connections
// are served meanwhile.
TEST_F(Slots, AHeldRequestWaitsWhileOthersAreServed) {
  std::mutex mu;
  std::vector<std::string> seen;
  std::atomic<int> holds{0};
  start([&](uint8_t* data, uint32_t length, uint32_t tag, uint32_t connection) -> uint32_t {
    const std::string text(data, data + length);
    {
      std::lock_guard<std::mutex> lock(mu);
      seen.push_back(text);
    }
    if (text == "held" && holds++ == 0) {
      EXPECT_EQ(server.holdRequest(connection, 1000), 0u);
      return kOobRequestHeld;
    }
    server.sendReply(data, length, tag, connection);
    return 0;
  });
  RawStream a = connect();
  RawStream b = connect();
  std::vector<uint8_t> both = MakeFrame(1, TextBytes("held"));
  std::vector<uint8_t> next = MakeFrame(2, TextBytes("after"));
  both.insert(both.end(), next.begin(), next.end());
  ASSERT_TRUE(a.send(both));
  ASSERT_TRUE(waitUntil([&] { return holds.load() == 1; }));
  ASSERT_TRUE(b.send(MakeFrame(3, TextBytes("other"))));
  std::optional<RawFrame> other = b.readFrame();
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->tag, 3u);
  EXPECT_FALSE(a.readFrame(50).has_value());
  fake.advance(999);
  EXPECT_FALSE(a.readFrame(50).has_value());
  // Held all this time, the connection is not idle.
  fake.advance(2 * kTimeoutMs);
  std::optional<RawFrame> first = a.readFrame();
  std::optional<RawFrame> second = a.readFrame();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->tag, 1u);
  EXPECT_EQ(std::string(first->payload.begin(), first->payload.end()), "held");
  EXPECT_EQ(second->tag, 2u);
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(seen, (std::vector<std::string>{"held", "other", "held", "after"}));
}

}  // namespace
}  // namespace remote::testing
