// The one clock of the system. Every wait, time-out, sleep and tick count
// goes through it, so tests can run waits of seconds or minutes instantly.
//
// Real clock: steady_clock for ticks and deadlines, system_clock for dates.
// Fake clock (tests): time moves only when a thread sleeps (sleep advances
// it), when the test calls advance(), or, in AutoAdvance mode, when a timed
// wait cannot be satisfied at once (the wait jumps the clock to its deadline
// and times out). In Manual mode a timed wait blocks until the object is
// signalled or someone advances the clock past its deadline.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic scale (like GetTickCount64).
  virtual uint64_t tickMs() = 0;
  // Microseconds since 1970-01-01 UTC.
  virtual int64_t utcMicros() = 0;
  virtual void sleepMs(uint64_t ms) = 0;
  virtual bool isFake() const { return false; }
};

// The installed clock (the real one unless a test installed another).
Clock& clock();
uint64_t tickCountMs();
uint32_t tickCount32();
void sleepMs(uint64_t ms);

// Wait on 'cv' (with 'lock' held) until pred() or until 'timeoutMs' passed on
// the installed clock. kInfinite waits without limit. Returns pred().
// All timed waits of the platform layer go through this.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs,
             const std::function<bool()>& pred);

// A deadline on the installed clock for loops that wait on sockets or
// other outside events with poll(): each turn waits at most sliceMs() of
// real time, then calls idle() when nothing happened. On a real clock a
// slice is the time left; on a fake clock it is a short look, and idle()
// moves an auto-advancing clock on by 10 ms (a manual one waits for the
// test), so a time-out of seconds passes in a few real milliseconds.
class Deadline {
 public:
  explicit Deadline(uint64_t timeoutMs);
  bool passed() const;
  uint64_t leftMs() const;
  int sliceMs() const;
  void idle() const;

 private:
  uint64_t end_;
};

// Register a callback run whenever a fake clock moves (used by waits that
// poll objects shared between processes). Returns an id for removal.
uint64_t onClockAdvance(std::function<void()> fn);
void removeClockAdvance(uint64_t id);

class FakeClock : public Clock {
 public:
  enum class Mode { AutoAdvance, Manual };
  explicit FakeClock(Mode mode = Mode::AutoAdvance, int64_t utcStartMicros = 1'700'000'000'000'000LL);
  uint64_t tickMs() override;
  int64_t utcMicros() override;
  void sleepMs(uint64_t ms) override;
  bool isFake() const override { return true; }
  void advance(uint64_t ms);
  Mode mode() const { return mode_; }
  void setMode(Mode mode) { mode_ = mode; }
  // Total milliseconds slept through this clock (all threads).
  uint64_t sleptMs() const;
  // Manual mode: the ticks at which the timed waits now blocked on this
  // clock end, lowest first. A test moves the clock once the thread it
  // drives is in its wait, instead of guessing how long getting there takes.
  std::vector<uint64_t> waitDeadlines() const;

  // Lists a timed wait among the blocked ones for as long as it lives.
  class BlockedWait {
   public:
    BlockedWait(FakeClock& clock, uint64_t deadline);
    ~BlockedWait();
    BlockedWait(const BlockedWait&) = delete;
    BlockedWait& operator=(const BlockedWait&) = delete;

   private:
    FakeClock& clock_;
    std::multiset<uint64_t>::iterator entry_;
  };

 private:
  Mode mode_;
  mutable std::mutex mu_;
  uint64_t tick_ = 1'000'000;
  int64_t utcStart_;
  uint64_t slept_ = 0;
  std::multiset<uint64_t> waits_;
};

// Install a clock for the lifetime of this object (tests).
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace plat
