#include "maint/diag/ReportHostWorker.h"

#include "base/ServiceSeam.h"

namespace diag {

namespace {

constexpr uint32_t kNotAvailable = 2;

ReportCollectors Defaults() {
  ReportCollectors c;
  c.collectHostDetails = [](const ReportHost&) { return kNotAvailable; };
  c.getAdditionalHBAAttributes = [](const ReportHost&, const uint8_t*) { return kNotAvailable; };
  c.getAdapterDetails = [](const ReportHost&, const uint8_t*) { return kNotAvailable; };
  return c;
}

using Seam = core::ServiceSeam<ReportCollectors, &ReportCollectors::collectHostDetails,
                               &ReportCollectors::getAdditionalHBAAttributes, &ReportCollectors::getAdapterDetails>;
Seam& Collectors() {
  static Seam seam(Defaults);
  return seam;
}

}  // namespace

void InstallReportCollectors(const ReportCollectors& collectors) { Collectors().Install(collectors); }
void ResetReportCollectors() { Collectors().Reset(); }

uint32_t ReportHostWorker(core::CKvtTpThread* worker, void* parameter) {
  auto* list = static_cast<ReportHostList*>(parameter);
  while (!worker->IsStopping()) {
    worker->WaitForWork(core::kThreadWaitInfinite);
    if (worker->IsStopping()) break;
    const ReportCollectors collectors = Collectors().Snapshot();
    while (!worker->IsStopping() && worker->IsWorkRequested()) {
      ReportHost host;
      if (!list->pop(&host)) break;
      collectors.collectHostDetails(host);
      for (const auto& adapter : host.adapters) {
        collectors.getAdditionalHBAAttributes(host, adapter.data());
        collectors.getAdapterDetails(host, adapter.data());
      }
    }
    // Counted before it shows idle: whoever waits for the idle workers
    // then reads a count that holds this pass.
    uint32_t left = list->hostsToReport.load();
    while (left > 0 && !list->hostsToReport.compare_exchange_weak(left, left - 1)) {
    }
    worker->SetIdle();
  }
  list->hostsToReport.store(0);
  list->hostCounter.store(0);
  return 0;
}

}  // namespace diag
