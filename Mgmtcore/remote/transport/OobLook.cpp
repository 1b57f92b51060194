#include "remote/transport/OobLook.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "plat/clock.h"

namespace remote {

bool OobLookPolicy::readLoad(Load* out) {
  // "0.52 0.58 0.59 3/1024 12345": the fourth field counts the running
  // and runnable threads, this reader among them. The file stays open for
  // the process: each read from its start is a fresh figure, one system
  // call instead of three.
  static const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[128];
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return false;
  text[n] = '\0';
  double a, b, c;
  unsigned runnable = 0, threads = 0;
  if (std::sscanf(text, "%lf %lf %lf %u/%u", &a, &b, &c, &runnable, &threads) != 5) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  out->runnable = runnable;
  out->processors = static_cast<uint32_t>(CPU_COUNT(&set));
  return true;
}

bool OobLookPolicy::machineHasIdleProcessors() {
  const uint64_t now = plat::tickCountMs();
  uint64_t due = nextSampleMs_.load(std::memory_order_relaxed);
  // One reader takes the sample; the others go on with the last one.
  if (now >= due && nextSampleMs_.compare_exchange_strong(due, now + kSampleEveryMs, std::memory_order_relaxed)) {
    Load load;
    bool idle = false;
    if (probe_(&load)) {
      const uint32_t sample = std::min<uint32_t>(load.runnable, 1u << 20) * 16;
      const uint32_t last = runnable16_.load(std::memory_order_relaxed);
      const uint32_t average = last == kNoSample ? sample : last - last / 4 + sample / 4;
      runnable16_.store(average, std::memory_order_relaxed);
      idle = uint64_t{average} + 16 < uint64_t{load.processors} * 16;
    }
    idle_.store(idle, std::memory_order_relaxed);
  }
  return idle_.load(std::memory_order_relaxed);
}

uint64_t OobLookPolicy::budgetNs() {
  const uint64_t budget = gaps_.budgetNs();
  return budget && machineHasIdleProcessors() ? budget : 0;
}

}  // namespace remote
