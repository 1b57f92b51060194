// The connection cache over a client half of its own.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "plat/clock.h"
#include "remote/testing/RawPeer.h"
#include "remote/transport/OobCache.h"
#include "remote/transport/OobStatus.h"
#include "TransportTestSupport.h"

namespace remote::testing {
namespace {

class Cache : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(client.start(OobHostIdentity{}), 0u); }
  bool isOpen(uint32_t handle) { return client.connectionState(handle).has_value(); }

  std::vector<std::unique_ptr<RawListener>> hosts(int n) {
    std::vector<std::unique_ptr<RawListener>> v;
    for (int i = 0; i < n; ++i) v.push_back(std::make_unique<RawListener>("127.0.0.1", 0, 32));
    return v;
  }

  OobClientHalf client;
  OobConnectionCache cache{client};
};

TEST_F(Cache, TwoRequestsToOneHostReuseOneConnection) {
  RawListener host;
  uint32_t first = 0, second = 0;
  ASSERT_EQ(cache.get(&first, host.address(), 0, false), 0u);
  ASSERT_EQ(cache.release(first), 0u);
  ASSERT_EQ(cache.get(&second, host.address(), 0, false), 0u);
  EXPECT_EQ(second, first);
  EXPECT_EQ(client.openCount(), 1u);
  ASSERT_EQ(cache.release(second), 0u);
  EXPECT_TRUE(isOpen(first));  // kept for the next request
}

TEST_F(Cache, WithTheCacheOffEachRequestOpensItsOwn) {
  EXPECT_EQ(cache.control(0), 1u);
  RawListener host;
  uint32_t first = 0, second = 0;
  ASSERT_EQ(cache.get(&first, host.address(), 0, false), 0u);
  ASSERT_EQ(cache.release(first), 0u);
  EXPECT_FALSE(isOpen(first));
  ASSERT_EQ(cache.get(&second, host.address(), 0, false), 0u);
  EXPECT_NE(second, first);
  ASSERT_EQ(cache.release(second), 0u);
  EXPECT_EQ(client.openCount(), 0u);
}

TEST_F(Cache, ABusyConnectionIsNotHandedOutTwice) {
  RawListener host;
  uint32_t busy = 0, other = 0;
  ASSERT_EQ(cache.get(&busy, host.address(), 0, false), 0u);
  ASSERT_EQ(cache.get(&other, host.address(), 0, false), 0u);
  EXPECT_NE(other, busy);
  // The busy entry at the front matched, so the second one was not cached.
  EXPECT_EQ(cache.entries().size(), 1u);
  ASSERT_EQ(cache.release(other), 0u);
  EXPECT_FALSE(isOpen(other));
  ASSERT_EQ(cache.release(busy), 0u);
  EXPECT_TRUE(isOpen(busy));
}

// Two cached connections to one host, the first busy: the free one behind
// it is handed out, not a third connection (callers on several threads
// would each keep one open, past the agent's slots).
TEST_F(Cache, AFreeConnectionBehindABusyOneIsHandedOut) {
  RawListener host, other;
  uint32_t first = 0, between = 0, second = 0, next = 0;
  ASSERT_EQ(cache.get(&first, host.address(), 0, false), 0u);
  ASSERT_EQ(cache.get(&between, other.address(), 0, false), 0u);
  // The front (the other host's) does not match: this one is cached too.
  ASSERT_EQ(cache.get(&second, host.address(), 0, false), 0u);
  ASSERT_EQ(cache.entries().size(), 3u);
  ASSERT_EQ(cache.release(first), 0u);
  ASSERT_EQ(cache.get(&next, host.address(), 0, false), 0u);
  EXPECT_EQ(next, first);
  EXPECT_EQ(cache.entries().size(), 3u);
  EXPECT_EQ(client.openCount(), 3u);
  for (uint32_t h : {next, between, second}) ASSERT_EQ(cache.release(h), 0u);
}

TEST_F(Cache, TheSeventeenthHostEvictsTheLeastRecentlyUsedFreeEntry) {
  auto listeners = hosts(17);
  std::vector<uint32_t> handles(17);
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(cache.get(&handles[i], listeners[i]->address(), 0, false), 0u);
    ASSERT_EQ(cache.release(handles[i]), 0u);
  }
  ASSERT_EQ(cache.entries().size(), 16u);
  ASSERT_EQ(cache.get(&handles[16], listeners[16]->address(), 0, false), 0u);
  EXPECT_FALSE(isOpen(handles[0]));  // the first host was used least recently
  EXPECT_TRUE(isOpen(handles[1]));
  EXPECT_EQ(cache.entries().size(), 16u);
  EXPECT_EQ(cache.entries().front().handle, handles[16]);
}

// Sixteen idle cached connections and connections of their callers' own
// hold every slot of the client half: a new host's open closes the least
// recently used idle one instead of failing.
TEST_F(Cache, AnOpenWithoutAFreeSlotClosesTheLeastRecentlyUsedIdleEntry) {
  constexpr int kCached = static_cast<int>(OobConnectionCache::kMaxEntries);
  constexpr int kSlots = static_cast<int>(OobClientHalf::kSlots);
  auto listeners = hosts(kSlots + 1);
  std::vector<uint32_t> handles(kSlots + 1);
  for (int i = 0; i < kCached; ++i) {
    ASSERT_EQ(cache.get(&handles[i], listeners[i]->address(), 0, false), 0u);
    ASSERT_EQ(cache.release(handles[i]), 0u);
  }
  for (int i = kCached; i < kSlots; ++i) ASSERT_EQ(client.open(&handles[i], listeners[i]->address(), 0), 0u);
  ASSERT_EQ(client.openCount(), OobClientHalf::kSlots);
  ASSERT_EQ(cache.get(&handles[kSlots], listeners[kSlots]->address(), 0, false), 0u);
  EXPECT_FALSE(isOpen(handles[0]));
  EXPECT_TRUE(isOpen(handles[1]));
  EXPECT_EQ(client.openCount(), OobClientHalf::kSlots);
  // With every cached entry in use as well, the open waits for a release
  // (5 s at most), and gets the slot a release frees.
  for (int i = 1; i < kCached; ++i) ASSERT_EQ(cache.get(&handles[i], listeners[i]->address(), 0, false), 0u);
  {
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    uint32_t refused = 0;
    EXPECT_EQ(cache.get(&refused, listeners[0]->address(), 0, false), kOobNoSlot);
    EXPECT_GE(clock.tickMs(), OobConnectionCache::kSlotWaitMs);
  }
  std::thread releaser([&] { EXPECT_EQ(cache.release(handles[5]), 0u); });
  uint32_t waited = 0;
  EXPECT_EQ(cache.get(&waited, listeners[0]->address(), 0, false), 0u);
  releaser.join();
  EXPECT_LE(client.openCount(), OobClientHalf::kSlots);
  for (int i = kCached; i < kSlots; ++i) client.close(handles[i]);
}

TEST_F(Cache, WhenTheLastEntryIsInUseTheNewConnectionIsNotCached) {
  auto listeners = hosts(17);
  std::vector<uint32_t> handles(17);
  for (int i = 0; i < 17; ++i) ASSERT_EQ(cache.get(&handles[i], listeners[i]->address(), 0, false), 0u);
  EXPECT_EQ(cache.entries().size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(isOpen(handles[i]));
  ASSERT_EQ(cache.release(handles[16]), 0u);
  EXPECT_FALSE(isOpen(handles[16]));
}

TEST_F(Cache, ControlReadsTurnsOffAndPurges) {
  RawListener a, b;
  uint32_t free = 0, busy = 0;
  ASSERT_EQ(cache.get(&free, a.address(), 0, false), 0u);
  ASSERT_EQ(cache.release(free), 0u);
  ASSERT_EQ(cache.get(&busy, b.address(), 0, false), 0u);

  EXPECT_EQ(cache.control(OobConnectionCache::kReadOnly), 1u);
  EXPECT_EQ(cache.entries().size(), 2u);  // reading changed nothing
  EXPECT_TRUE(isOpen(free));

  EXPECT_EQ(cache.control(3), 1u);  // purge: the free entry goes, the cache stays on
  EXPECT_EQ(cache.control(OobConnectionCache::kReadOnly), 1u);
  EXPECT_FALSE(isOpen(free));
  EXPECT_TRUE(isOpen(busy));

  EXPECT_EQ(cache.control(0), 1u);
  EXPECT_TRUE(isOpen(busy));  // in use: closed at its release
  ASSERT_EQ(cache.release(busy), 0u);
  EXPECT_FALSE(isOpen(busy));
  EXPECT_TRUE(cache.entries().empty());
}

TEST_F(Cache, AForcedGetReplacesTheConnection) {
  RawListener host;
  uint32_t h = 0;
  ASSERT_EQ(cache.get(&h, host.address(), 0, false), 0u);
  uint32_t old = h;
  ASSERT_EQ(cache.get(&h, host.address(), 0, true), 0u);
  EXPECT_NE(h, old);
  EXPECT_FALSE(isOpen(old));
  ASSERT_EQ(cache.entries().size(), 1u);
  EXPECT_EQ(cache.entries().front().handle, h);
}

// The library's exit closes connections still in use; their callers learn
// that the request failed instead of reading an empty success.
TEST(CacheExit, ExitOOBTransportFailsRequestsStillInFlight) {
  ASSERT_EQ(InitOOBTransport(), 0u);
  RawListener host;
  RM_HostAddrV2 address = host.address();
  uint32_t h = 0;
  ASSERT_EQ(GetOOBConnection(&h, &address, 0, 0), 0u);
  RawStream peer = host.accept();
  AsyncRequest inFlight(OobClientHalf::process(), h, {1, 2}, 16, 30);
  ASSERT_TRUE(peer.readFrame().has_value());
  EXPECT_EQ(ExitOOBTransport(), 0u);
  EXPECT_EQ(inFlight.wait(), kOobClosing);
  EXPECT_EQ(OOBCacheControl(OobConnectionCache::kReadOnly), 1u);
  EXPECT_EQ(ExitOOBTransport(), kOobNotStarted);
}

}  // namespace
}  // namespace remote::testing
