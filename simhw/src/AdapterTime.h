// The time an adapter or driver takes to answer a request.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "plat/clock.h"

namespace simhw {

// The request waits 'ms' on the platform clock. On a manual fake clock the
// wait is listed (FakeClock::waitDeadlines) and ends when the test moves
// the clock past it, so a test sees the request still running; any other
// clock sleeps.
inline void spendAdapterTime(uint64_t ms) {
  plat::Clock& clock = plat::clock();
  if (clock.isFake() && static_cast<plat::FakeClock&>(clock).mode() == plat::FakeClock::Mode::Manual) {
    std::mutex mu;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(mu);
    plat::waitFor(never, lock, static_cast<uint32_t>(ms), [] { return false; });
    return;
  }
  plat::sleepMs(ms);
}

}  // namespace simhw
