#include "remote/transport/OobSignal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace remote {

namespace {

long futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
  return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value, timeout, nullptr, 0);
}

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace
uint64_t OobSpinPolicy::nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t OobSpinPolicy::budgetNs() const { return averageNs_.load(std::memory_order_relaxed) <= capNs_ ? capNs_ : 0; }

void OobSpinPolicy::record(uint64_t waitedNs) {
  uint64_t sample = std::min(waitedNs, 4 * capNs_);
  uint64_t avg = averageNs_.load(std::memory_order_relaxed);
  // Several callers may record at once; a lost update only delays the
  // average by one sample.
  averageNs_.store(avg - avg / 4 + sample / 4, std::memory_order_relaxed);
}

void OobSignal::signal() {
  if (state_.exchange(kSignalled, std::memory_order_acq_rel) == kSleeping) futex(&state_, FUTEX_WAKE, 1, nullptr);
}

bool OobSignal::consume() {
  // The exchange reads the signaller's write, so what it did before
  // signalling is visible to the waiter from here on.
  return state_.load(std::memory_order_relaxed) == kSignalled &&
         state_.exchange(kIdle, std::memory_order_acq_rel) == kSignalled;
}

bool OobSignal::wait(int timeoutMs, uint64_t spinNs) {
  if (consume()) return true;
  uint64_t start = 0;
  if (spinNs) {
    start = OobSpinPolicy::nowNs();
    do {
      for (int i = 0; i < 32; ++i) {
        cpuRelax();
        if (state_.load(std::memory_order_relaxed) == kSignalled) break;
      }
      if (consume()) return true;
    } while (OobSpinPolicy::nowNs() - start < spinNs);
  }
  uint32_t expected = kIdle;
  if (!state_.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel)) return consume();

  uint64_t deadline = 0;
  if (timeoutMs >= 0) deadline = (start ? start : OobSpinPolicy::nowNs()) + static_cast<uint64_t>(timeoutMs) * 1'000'000u;
  for (;;) {
    timespec rel{};
    const timespec* limit = nullptr;
    if (timeoutMs >= 0) {
      uint64_t now = OobSpinPolicy::nowNs();
      if (now >= deadline) {
        expected = kSleeping;
        if (state_.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel)) return false;
        return consume();  // signalled just now
      }
      uint64_t left = deadline - now;
      rel.tv_sec = static_cast<time_t>(left / 1'000'000'000u);
      rel.tv_nsec = static_cast<long>(left % 1'000'000'000u);
      limit = &rel;
    }
    // Sleeps only while the word still says "sleeping"; a signal in between
    // makes the call return at once. Spurious returns loop.
    futex(&state_, FUTEX_WAIT, kSleeping, limit);
    if (consume()) return true;
  }
}

}  // namespace remote
