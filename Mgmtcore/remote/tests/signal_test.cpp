// The wake-up word of the hot path and its spin policy: no signal is lost or
// taken twice, a timed wait does not end early, a one-shot waiter may go
// away as soon as it is woken, and spinning follows recent waits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "remote/transport/OobConnection.h"
#include "remote/transport/OobSignal.h"

namespace remote {
namespace {

struct SpinCase {
  const char* name;
  uint64_t spinNs;
};
const SpinCase kSpins[] = {{"sleeps at once", 0}, {"spins first", 50'000}};

TEST(OobSignalTest, ASignalIsKeptUntilTheWaitAndTakenOnce) {
  for (const SpinCase& row : kSpins) {
    OobSignal s;
    s.signal();
    s.signal();  // signals before one wait count once
    EXPECT_TRUE(s.wait(0, row.spinNs)) << row.name;
    EXPECT_FALSE(s.wait(0, row.spinNs)) << row.name;
  }
}

TEST(OobSignalTest, ATimedWaitWithoutASignalLastsItsTime) {
  for (const SpinCase& row : kSpins) {
    OobSignal s;
    uint64_t start = OobSpinPolicy::nowNs();
    EXPECT_FALSE(s.wait(20, row.spinNs)) << row.name;
    EXPECT_GE(OobSpinPolicy::nowNs() - start, 20'000'000u) << row.name;
    s.signal();  // a signal after a timed-out wait is not lost
    EXPECT_TRUE(s.wait(0, row.spinNs)) << row.name;
  }
}

// Two threads hand a turn back and forth; with each turn the other side also
// completes a one-shot waiter on the first thread's stack, as the I/O thread
// completes a caller's request. A lost wake-up stops the exchange (the timed
// waits then fail the test instead of hanging it).
TEST(OobSignalTest, EveryHandOffArrives) {
  constexpr int kRounds = 20000;
  for (const SpinCase& row : kSpins) {
    OobSignal ping, pong;
    std::atomic<OobWaiter*> current{nullptr};
    std::atomic<int> lost{0};
    std::thread other([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (!ping.wait(5000, row.spinNs)) {
          ++lost;
          return;
        }
        current.load()->signal();
        pong.signal();
      }
    });
    int done = 0;
    for (; done < kRounds && lost == 0; ++done) {
      OobWaiter waiter;
      current = &waiter;
      ping.signal();
      waiter.wait(row.spinNs);  // returns only once signalled; the waiter then goes away
      if (!pong.wait(5000, row.spinNs)) break;
    }
    other.join();
    EXPECT_EQ(done, kRounds) << row.name;
    EXPECT_EQ(lost.load(), 0) << row.name;
  }
}

TEST(OobSpinPolicyTest, SpinsWhileRecentWaitsWereShort) {
  constexpr uint64_t kCap = OobSpinPolicy::kDefaultCapNs;
  struct Row {
    const char* name;
    std::vector<uint64_t> waits;
    uint64_t budget;
  };
  const std::vector<Row> rows = {
      {"no wait yet", {}, kCap},
      {"replies within the cap", {30'000, 40'000, 20'000, 60'000}, kCap},
      {"slow replies", {500'000, 800'000, 300'000, 900'000}, 0},
      // One idle second counts as four caps: a few fast replies later the
      // waiter spins again.
      {"after an idle second", {1'000'000'000, 20'000, 20'000, 20'000, 20'000, 20'000}, kCap},
      {"still mostly slow", {30'000, 30'000, 900'000, 900'000}, 0},
  };
  for (const Row& row : rows) {
    OobSpinPolicy policy;
    for (uint64_t w : row.waits) policy.record(w);
    EXPECT_EQ(policy.budgetNs(), row.budget) << row.name;
  }
}

}  // namespace
}  // namespace remote
