// The converged-adapter interface service of this system: a service
// program that the agent starts when the host has converged hardware. It
// reports running, and stops on the stop control; the converged-adapter
// interface library itself runs inside the processes that use it.
//
// Outside the service manager it prints how it is meant to run and ends;
// it also ends once its system root is gone.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "plat/clock.h"
#include "plat/root.h"
#include "plat/service.h"

namespace svc = plat::svc;

namespace {

constexpr const char* kServiceName = "Korvat Management Interface Library v2";

std::mutex gMu;
std::condition_variable gCv;
bool gStop = false;
svc::StatusInfo gStatus;
uint32_t gCheckpoint = 0;

void Report(uint32_t state, uint32_t waitHint = 0) {
  gStatus.state = state;
  gStatus.controlsAccepted = state == svc::kStartPending ? 0 : svc::kAcceptStop;
  gStatus.waitHint = waitHint;
  gStatus.checkpoint = (state == svc::kRunning || state == svc::kStopped) ? 0 : ++gCheckpoint;
  svc::setStatus(gStatus);
}

void Handler(uint32_t control) {
  std::lock_guard<std::mutex> lock(gMu);
  if (control != svc::kControlStop) {
    Report(gStatus.state);
    return;
  }
  Report(svc::kStopPending);
  gStop = true;
  gCv.notify_all();
}

// How often the service looks whether its host is still there.
constexpr uint32_t kRootLookMs = 1000;

void ServiceMain(int, char**) {
  if (!svc::registerControlHandler(kServiceName, Handler)) return;
  std::unique_lock<std::mutex> lock(gMu);
  Report(svc::kStartPending, 3000);
  Report(svc::kRunning);
  // A root that is emptied or removed is a host that went away (a test's,
  // or one started over): nothing is left to serve, so the process ends at
  // once, writing nothing into the folder that was its root.
  const std::filesystem::path root = plat::systemRoot();
  while (!plat::waitFor(gCv, lock, kRootLookMs, [] { return gStop; }))
    if (plat::rootState(root) != plat::RootState::SetUp) std::_Exit(0);
  Report(svc::kStopped);
}

}  // namespace

int main() {
  plat::requireSetUpRoot();
  if (!svc::runServiceDispatcher(kServiceName, ServiceMain)) {
    std::printf("NODA2Service runs as the service \"%s\", started by the service manager.\n", kServiceName);
    return 1;
  }
  return 0;
}
