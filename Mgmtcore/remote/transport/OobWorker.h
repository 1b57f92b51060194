// A worker thread of the transport: a thread of the thread library and its
// wake-up. A worker that polls sockets waits on a wake-up descriptor beside
// them; one that only waits for work (a server's service threads, send)
// waits on a signal word, which wakes faster and may spin first. Queueing
// work signals it, so a worker reacts at once instead of on its next
// polling pass.
#pragma once
#include <functional>

#include "base/Threads.h"
#include "remote/transport/OobSignal.h"
#include "remote/transport/OobSocket.h"

namespace remote {

class OobWorker {
 public:
  static constexpr uint32_t kStopWaitMs = 5000;

  enum class Waits { OnSockets, ForWorkOnly };
  OobWorker(const char* name, Waits waits) : name_(name), pollsSockets_(waits == Waits::OnSockets) {}
  ~OobWorker() { stop(); }
  OobWorker(const OobWorker&) = delete;
  OobWorker& operator=(const OobWorker&) = delete;

  // Runs 'loop' on the thread; the loop returns when stopping() is set.
  bool start(std::function<void()> loop);
  // Asks the loop to end and wakes it.
  void requestStop();
  // Waits up to 5 s for the thread; one that is still running is waited
  // for to its end (its loop uses the half, which must outlive it).
  void join();
  void stop() {
    requestStop();
    join();
  }
  bool stopping() const { return thread_.IsStopping() != 0; }
  void wake();
  // The descriptor a socket-polling worker adds to its poll set.
  OobWakeup& wakeup() { return wakeup_; }
  // Waits for a wake-up (timeout in real ms, -1 none) of a worker that
  // polls no sockets, spinning up to 'spinNs' first.
  void waitForWake(int timeoutMs, uint64_t spinNs = 0) { signal_.wait(timeoutMs, spinNs); }

 private:
  const char* name_;
  const bool pollsSockets_;
  core::CKvtThread thread_;
  OobWakeup wakeup_;
  OobSignal signal_;
  bool started_ = false;
};

}  // namespace remote
