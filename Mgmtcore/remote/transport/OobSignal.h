// The wake-ups of the transport's hot path: a waiting caller woken by the
// I/O thread when its reply completes, a server's service thread woken when
// the lead comes free.
//
// OobSignal is one futex word: signal() costs an atomic exchange, and a
// system call only when the waiter already sleeps. The waiter may spin for a
// bounded time before it sleeps; OobSpinPolicy sets that time from the
// waiter's recent waits, so a thread spins only while what it waits for has
// been arriving within the cap (a reply on a fast link, the next request of a
// busy client) and otherwise sleeps at once. Waking a sleeping thread costs
// 10-60 us on a shared virtual machine, as much as a whole loopback exchange,
// so the cap covers one exchange there (200 us); a spin ends as soon as the
// signal comes. Spinning pauses the processor and never yields: a yielding
// spinner on a loaded machine loses the processor for a whole time slice.
//
// Spins and the sleeps' time-outs are real time, not the platform clock:
// they bound CPU use and the deadline cadence; the deadlines themselves are
// read from the platform clock by the threads on each pass.
#pragma once
#include <atomic>
#include <cstdint>

namespace remote {

class OobSignal {
 public:
  // Any thread. Marks the signal and wakes the waiter if it sleeps. Touches
  // the object only through one atomic exchange and the wake-up call on its
  // address, so a waiter may destroy it as soon as its wait returns.
  void signal();
  // The one waiting thread: true when signalled (the signal is consumed),
  // false when 'timeoutMs' (real ms, -1 none) passed. Spins up to 'spinNs'
  // before sleeping.
  bool wait(int timeoutMs, uint64_t spinNs);
  // The waiting thread: true when signalled (the signal is consumed),
  // without waiting.
  bool take() { return consume(); }
  // True when signalled and not yet consumed.
  bool signalled() const { return state_.load(std::memory_order_acquire) == kSignalled; }

 private:
  static constexpr uint32_t kIdle = 0;
  static constexpr uint32_t kSignalled = 1;
  static constexpr uint32_t kSleeping = 2;
  bool consume();
  std::atomic<uint32_t> state_{kIdle};
};

// Spin-or-sleep choice of one kind of waiter, shared by its threads.
class OobSpinPolicy {
 public:
  static constexpr uint64_t kDefaultCapNs = 200'000;
  explicit OobSpinPolicy(uint64_t capNs = kDefaultCapNs) : capNs_(capNs) {}
  // The spin time for the next wait: the cap while recent waits were
  // mostly shorter than it, else 0.
  uint64_t budgetNs() const;
  // Records how long a wait took (real ns, from its start to its wake-up).
  void record(uint64_t waitedNs);
  // Real monotonic nanoseconds, for measuring waits.
  static uint64_t nowNs();

 private:
  const uint64_t capNs_;
  // Moving average of recent waits, each counted at most 4x the cap, so
  // one long idle period is forgotten after a few short waits.
  std::atomic<uint64_t> averageNs_{0};
};

}  // namespace remote
