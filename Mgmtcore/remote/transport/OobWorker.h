// A worker thread of the transport: a thread of the thread library and the
// wake-up descriptor the thread polls beside its sockets. Queueing work
// signals the descriptor, so a worker reacts at once instead of on its
// next polling pass.
#pragma once
#include <functional>

#include "core/Threads.h"
#include "remote/transport/OobSocket.h"

namespace remote {

class OobWorker {
 public:
  static constexpr uint32_t kStopWaitMs = 5000;

  explicit OobWorker(const char* name) : name_(name) {}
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
  void wake() { wakeup_.signal(); }
  OobWakeup& wakeup() { return wakeup_; }
  // Waits for the wake-up descriptor alone (timeout in ms, -1 none).
  void waitForWake(int timeoutMs);

 private:
  const char* name_;
  core::CKvtThread thread_;
  OobWakeup wakeup_;
  bool started_ = false;
};

}  // namespace remote
