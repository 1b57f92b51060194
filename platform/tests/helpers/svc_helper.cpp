// A service program shaped like the product's: a service main that reports
// start pending and running, a control handler that turns the stop control
// into stop pending and a stop signal, and, when the process was not
// started by the service manager, the usage text and an error event.
//
// Its own command line (the registered one) picks a behaviour:
//   (none)          a well-behaved service
//   exit-early      ends before connecting to the manager
//   slow-start MS   stays start pending for MS milliseconds
//   linger MS       stays stop pending for MS milliseconds after the stop
//   hang-stop       reports stop pending and never stops
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "plat/clock.h"
#include "plat/eventlog.h"
#include "plat/service.h"

namespace svc = plat::svc;

namespace {

constexpr const char* kName = "KvtTestService";
constexpr uint32_t kDispatcherFailedEvent = 0xC0000103u;

std::string g_mode;
uint32_t g_modeMs = 0;
std::mutex g_mu;
std::condition_variable g_cv;
bool g_stop = false;
uint32_t g_checkpoint = 0;
svc::StatusInfo g_status;

std::mutex g_statusMu;  // main and the handler both report

void report(uint32_t state, uint32_t waitHint = 0) {
  std::lock_guard<std::mutex> lock(g_statusMu);
  g_status.state = state;
  g_status.controlsAccepted = state == svc::kStartPending ? 0 : svc::kAcceptStop;
  g_status.waitHint = waitHint;
  g_status.checkpoint = (state == svc::kRunning || state == svc::kStopped) ? 0 : ++g_checkpoint;
  svc::setStatus(g_status);
}

void handler(uint32_t control) {
  std::printf("control %u\n", control);
  std::fflush(stdout);
  if (control == svc::kControlStop) {
    report(svc::kStopPending);
    if (g_mode == "hang-stop") return;
    std::lock_guard<std::mutex> lock(g_mu);
    g_stop = true;
    g_cv.notify_all();
    return;
  }
  uint32_t current;
  {
    std::lock_guard<std::mutex> lock(g_statusMu);
    current = g_status.state;
  }
  report(current);
}

void serviceMain(int argc, char** argv) {
  std::printf("main");
  for (int i = 0; i < argc; ++i) std::printf(" %s", argv[i]);
  const char* session = std::getenv("KVT_SESSION");
  std::printf(" session=%s service=%s\n", session ? session : "", std::getenv(svc::kServiceNameEnv));
  std::fflush(stdout);
  if (!svc::registerControlHandler(kName, handler)) return;
  report(svc::kStartPending, 3000);
  if (g_mode == "slow-start") plat::sleepMs(g_modeMs);
  report(svc::kRunning);
  {
    std::unique_lock<std::mutex> lock(g_mu);
    g_cv.wait(lock, [] { return g_stop; });
  }
  if (g_mode == "linger") plat::sleepMs(g_modeMs);
  report(svc::kStopped);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_mode = argv[1];
  if (argc > 2) g_modeMs = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (g_mode == "exit-early") return 5;
  if (!svc::runServiceDispatcher(kName, serviceMain)) {
    std::printf("svc_helper -install   to install the service\n");
    plat::Handle source = plat::evt::registerEventSource(kName);
    if (source) {
      plat::evt::reportEvent(source, plat::evt::kError, 0, kDispatcherFailedEvent, {});
      plat::evt::deregisterEventSource(source);
    }
  }
  return 0;
}
