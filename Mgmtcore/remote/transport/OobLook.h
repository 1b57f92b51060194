// Looking for a peer's bytes before a blocking receive.
//
// A reader the kernel wakes from a halted or other processor pays 13-20 us
// per wake-up on a shared virtual machine, as much as a whole loopback
// exchange, and an exchange has two of them (request and reply). A reader
// that first looks (non-blocking receives) for a short while takes a prompt
// reply or next request on the processor it already runs on.
//
// Looking holds a processor, which a busy machine's other threads need, so a
// reader looks only while both hold:
//  - its recent waits were mostly shorter than the cap (OobSpinPolicy):
//    looking would have paid off;
//  - the machine has had idle processors lately: the runnable threads,
//    this reader among them, averaged over the last few samples, leave more
//    than one of the processors this process may use (one for the reader,
//    one for the peer it waits for). A sample is taken at most every
//    kSampleEveryMs of the platform clock, by the reader that finds it due,
//    never per receive.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "remote/transport/OobSignal.h"

namespace remote {

class OobLookPolicy {
 public:
  static constexpr uint64_t kSampleEveryMs = 4;
  struct Load {
    uint32_t runnable = 0;  // threads running or ready to run, machine-wide
    uint32_t processors = 0;  // processors this process may run on
  };
  // False when the load cannot be read: then nobody looks.
  using LoadProbe = bool (*)(Load* out);

  explicit OobLookPolicy(LoadProbe probe = readLoad, uint64_t capNs = OobSpinPolicy::kDefaultCapNs)
      : probe_(probe), gaps_(capNs) {}

  // How long to look before the next blocking receive (real ns), 0 for not
  // at all. Samples the load when a sample is due.
  uint64_t budgetNs();
  // Records how long a wait took from its first look (or its receive) to
  // the bytes, looked for or slept for (real ns).
  void record(uint64_t waitedNs) { gaps_.record(waitedNs); }

  // Tests: a probe of their own (set before the readers run).
  void setProbe(LoadProbe probe) { probe_ = probe; }

  // The machine's runnable threads (/proc/loadavg) and this process's
  // processors (its affinity).
  static bool readLoad(Load* out);

 private:
  bool machineHasIdleProcessors();
  LoadProbe probe_;
  OobSpinPolicy gaps_;
  std::atomic<uint64_t> nextSampleMs_{0};
  // Moving average of the runnable threads in 1/16 (kNoSample before the
  // first; one sampling reader at a time writes it), and its verdict.
  static constexpr uint32_t kNoSample = UINT32_MAX;
  std::atomic<uint32_t> runnable16_{kNoSample};
  std::atomic<bool> idle_{false};
};

// Non-blocking receives into 'at' until one gives bytes, the end of the
// stream or an error (true; *n and *error are its), or until 'budgetNs'
// from 'startNs' passed or keepLooking() is false (false: nothing came).
template <class KeepLooking>
bool OobLookForBytes(int fd, uint8_t* at, uint32_t room, uint64_t startNs, uint64_t budgetNs, KeepLooking keepLooking,
                     ssize_t* n, int* error) {
  if (!budgetNs) return false;
  do {
    *n = ::recv(fd, at, room, MSG_DONTWAIT);
    *error = errno;
    if (*n >= 0 || (*error != EAGAIN && *error != EWOULDBLOCK && *error != EINTR)) return true;
  } while (keepLooking() && OobSpinPolicy::nowNs() - startNs < budgetNs);
  *n = -1;
  *error = EAGAIN;
  return false;
}

}  // namespace remote
