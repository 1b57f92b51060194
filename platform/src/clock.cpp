#include "plat/clock.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace plat {

namespace {

class RealClock : public Clock {
 public:
  uint64_t tickMs() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  int64_t utcMicros() override {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  }
  void sleepMs(uint64_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

RealClock g_real;
std::atomic<Clock*> g_clock{&g_real};

std::mutex g_advanceMu;
std::map<uint64_t, std::function<void()>> g_advanceCallbacks;
uint64_t g_nextAdvanceId = 1;

void runAdvanceCallbacks() {
  std::map<uint64_t, std::function<void()>> copy;
  {
    std::lock_guard<std::mutex> lock(g_advanceMu);
    copy = g_advanceCallbacks;
  }
  for (auto& [id, fn] : copy) fn();
}

}  // namespace

Clock& clock() { return *g_clock.load(); }
uint64_t tickCountMs() { return clock().tickMs(); }
uint32_t tickCount32() { return static_cast<uint32_t>(clock().tickMs()); }
void sleepMs(uint64_t ms) { clock().sleepMs(ms); }

bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs,
             const std::function<bool()>& pred) {
  if (pred()) return true;
  if (timeoutMs == 0) return false;
  if (timeoutMs == kInfinite) {
    cv.wait(lock, pred);
    return true;
  }
  Clock& c = clock();
  if (!c.isFake()) {
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
  }
  auto& fake = static_cast<FakeClock&>(c);
  uint64_t deadline = fake.tickMs() + timeoutMs;
  if (fake.mode() == FakeClock::Mode::AutoAdvance) {
    // Nothing can change while we wait on a clock nobody else moves: let
    // the others run once, then jump to the deadline.
    cv.wait_for(lock, std::chrono::microseconds(200), pred);
    if (pred()) return true;
    uint64_t now = fake.tickMs();
    if (now < deadline) {
      lock.unlock();
      fake.advance(deadline - now);
      lock.lock();
    }
    return pred();
  }
  FakeClock::BlockedWait blocked(fake, deadline);
  while (!pred()) {
    if (fake.tickMs() >= deadline) return false;
    cv.wait_for(lock, std::chrono::milliseconds(2));
  }
  return true;
}

Deadline::Deadline(uint64_t timeoutMs) : end_(clock().tickMs() + timeoutMs) {}

bool Deadline::passed() const { return clock().tickMs() >= end_; }

uint64_t Deadline::leftMs() const {
  uint64_t now = clock().tickMs();
  return now >= end_ ? 0 : end_ - now;
}

int Deadline::sliceMs() const {
  if (clock().isFake()) return 1;
  return static_cast<int>(std::min<uint64_t>(leftMs(), 1u << 30));
}

void Deadline::idle() const {
  Clock& c = clock();
  if (!c.isFake()) return;
  auto& fake = static_cast<FakeClock&>(c);
  if (fake.mode() == FakeClock::Mode::AutoAdvance) {
    uint64_t left = leftMs();
    if (left) fake.advance(std::min<uint64_t>(10, left));
  }
}

uint64_t onClockAdvance(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(g_advanceMu);
  uint64_t id = g_nextAdvanceId++;
  g_advanceCallbacks[id] = std::move(fn);
  return id;
}

void removeClockAdvance(uint64_t id) {
  std::lock_guard<std::mutex> lock(g_advanceMu);
  g_advanceCallbacks.erase(id);
}

FakeClock::FakeClock(Mode mode, int64_t utcStartMicros) : mode_(mode), utcStart_(utcStartMicros) {}

uint64_t FakeClock::tickMs() {
  std::lock_guard<std::mutex> lock(mu_);
  return tick_;
}

int64_t FakeClock::utcMicros() {
  std::lock_guard<std::mutex> lock(mu_);
  return utcStart_ + static_cast<int64_t>(tick_ - 1'000'000) * 1000;
}

void FakeClock::sleepMs(uint64_t ms) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    slept_ += ms;
  }
  advance(ms);
  std::this_thread::yield();
}

void FakeClock::advance(uint64_t ms) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    tick_ += ms;
  }
  runAdvanceCallbacks();
}

uint64_t FakeClock::sleptMs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return slept_;
}

std::vector<uint64_t> FakeClock::waitDeadlines() const {
  std::lock_guard<std::mutex> lock(mu_);
  return {waits_.begin(), waits_.end()};
}

FakeClock::BlockedWait::BlockedWait(FakeClock& clock, uint64_t deadline) : clock_(clock) {
  std::lock_guard<std::mutex> lock(clock_.mu_);
  entry_ = clock_.waits_.insert(deadline);
}

FakeClock::BlockedWait::~BlockedWait() {
  std::lock_guard<std::mutex> lock(clock_.mu_);
  clock_.waits_.erase(entry_);
}

ScopedClock::ScopedClock(Clock& c) : previous_(g_clock.exchange(&c)) {}
ScopedClock::~ScopedClock() { g_clock.store(previous_); }

}  // namespace plat
