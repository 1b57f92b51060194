// A CIM method call driven on a manual fake clock: the call runs on a
// thread of its own, and once the stand-in holds its request (the
// stand-in's wait is listed by FakeClock::waitDeadlines) the test moves the
// clock by a chosen amount. Nothing else moves the clock, so the time the
// call saw pass is exactly what the test gave it, however loaded the machine.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plat/clock.h"

namespace cimtest {

class ManualClock {
 public:
  ManualClock() : clock_(plat::FakeClock::Mode::Manual), scoped_(clock_) {}
  plat::FakeClock& clock() { return clock_; }

  // Runs 'call' and, once the stand-in waits on a request of it, moves the
  // clock on by each of 'steps' in turn: the call must still wait after
  // every step but the last, and end after the last. The call's status;
  // elapsedMs() tells how far the clock moved while it ran.
  uint32_t Run(const std::function<uint32_t()>& call, const std::vector<uint64_t>& steps) {
    const uint64_t start = clock_.tickMs();
    std::atomic<bool> done{false};
    uint32_t status = 0xDEADu;
    std::thread caller([&] {
      status = call();
      done = true;
    });
    auto waitUntil = [&](const std::function<bool()>& ready) {
      const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!ready() && std::chrono::steady_clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return ready();
    };
    EXPECT_TRUE(waitUntil([&] { return done || !clock_.waitDeadlines().empty(); }));
    EXPECT_FALSE(done) << "the call ended before the stand-in held its request";
    size_t left = steps.size();
    for (uint64_t step : steps) {
      clock_.advance(step);
      if (--left == 0) break;
      // Still waiting (a call that ends too early ends at once).
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(done) << "the call ended " << clock_.tickMs() - start << " ms in";
    }
    if (!waitUntil([&] { return done.load(); })) {
      ADD_FAILURE() << "the call did not end when the clock moved on";
      clock_.advance(1ull << 40);  // lets it go
    }
    caller.join();
    elapsed_ = clock_.tickMs() - start;
    return status;
  }
  uint64_t elapsedMs() const { return elapsed_; }

 private:
  plat::FakeClock clock_;
  plat::ScopedClock scoped_;
  uint64_t elapsed_ = 0;
};

}  // namespace cimtest
