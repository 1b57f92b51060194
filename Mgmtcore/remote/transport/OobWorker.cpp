#include "remote/transport/OobWorker.h"

#include <chrono>

#include "remote/RemoteTrace.h"

namespace remote {

bool OobWorker::start(std::function<void()> loop) {
  if (started_) return false;
  plat::Handle h = thread_.Start([loop = std::move(loop)]() -> uint32_t {
    loop();
    return 0;
  });
  started_ = h != nullptr;
  return started_;
}

void OobWorker::requestStop() {
  if (!started_) return;
  thread_.RequestStop();
  wake();
}

void OobWorker::wake() {
  if (pollsSockets_) {
    wakeup_.signal();
    return;
  }
  std::lock_guard<std::mutex> lock(mu_);
  woken_ = true;
  cv_.notify_one();
}

void OobWorker::join() {
  if (!started_) return;
  if (!thread_.Join(kStopWaitMs)) {
    Trace(kLogGeneral, "\n%s: worker thread did not end within %u ms, waiting for it", name_, kStopWaitMs);
    thread_.Join(plat::kInfinite);
  }
  started_ = false;
}

void OobWorker::waitForWake(int timeoutMs) {
  // Real time: the deadlines themselves are read from the platform clock
  // on each pass, so a fake clock that jumps is noticed on the cadence.
  std::unique_lock<std::mutex> lock(mu_);
  if (timeoutMs < 0)
    cv_.wait(lock, [this] { return woken_; });
  else
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return woken_; });
  woken_ = false;
}

}  // namespace remote
