/*
 * Starts, wakes and ends one transport thread; started_ makes a second start() fail and turns
 * requestStop() and join() into no-ops while no thread runs.
 */
#include "remote/transport/OobWorker.h"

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
  // The stop is requested before the wake, so the woken loop finds stopping() set.
  wake();
}

void OobWorker::wake() {
  if (pollsSockets_) {
    wakeup_.signal();
    return;
  }
  signal_.signal();
}

void OobWorker::join() {
  if (!started_) return;
  if (!thread_.Join(kStopWaitMs)) {
    Trace(kLogGeneral, "\n%s: worker thread did not end within %u ms, waiting for it", name_, kStopWaitMs);
    thread_.Join(plat::kInfinite);
  }
  started_ = false;
}

}  // namespace remote
