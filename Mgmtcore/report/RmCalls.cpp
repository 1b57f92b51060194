#include "report/RmCalls.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace report {

namespace {

template <typename F>
struct NotAvailable;
template <typename... A>
struct NotAvailable<RM_STATUS (*)(A...)> {
  static RM_STATUS Call(A...) { return kStatusNotSupported; }
};

RmCalls Filled(const RmCalls& calls) {
  RmCalls out = calls;
#define KVT_REPORT_RM_FILL(name) \
  if (out.name == nullptr) out.name = &NotAvailable<decltype(out.name)>::Call;
  KVT_REPORT_RM_CALLS(KVT_REPORT_RM_FILL)
#undef KVT_REPORT_RM_FILL
  return out;
}

// Installed once at library start (and by tests between reports); a report
// reads the table while it runs, so a replaced table stays alive.
std::mutex gMutex;
std::shared_ptr<const RmCalls> gCalls = std::make_shared<const RmCalls>(Filled(RmCalls{}));
thread_local std::shared_ptr<const RmCalls> tCalls;

}  // namespace

RmCalls NotAvailableRmCalls() { return Filled(RmCalls{}); }

const RmCalls& Rm() {
  std::lock_guard<std::mutex> lock(gMutex);
  tCalls = gCalls;
  return *tCalls;
}

void InstallRmCalls(const RmCalls& calls) {
  auto next = std::make_shared<const RmCalls>(Filled(calls));
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls = std::move(next);
}

}  // namespace report
