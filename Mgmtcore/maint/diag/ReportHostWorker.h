// The worker procedure of the SAN report's host collectors: each worker
// takes hosts from the report's shared host list and gathers each host's
// details and, per adapter, its additional HBA attributes and adapter
// details.
//
// The SAN report owns the list and installs the collectors while it runs;
// without a report the list answers "no host left" and the collectors
// answer 2 ("not available"), so a worker passes idle and clears the
// report's counts.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Threads.h"

namespace diag {

struct ReportHost {
  std::string address;                            // the host as the report names it
  std::vector<std::array<uint8_t, 8>> adapters;   // one entry per adapter of the host
  void* records = nullptr;                        // the report's own records of the host
};

// The report's shared state the workers read and update.
struct ReportHostList {
  // Takes the next host; false when none is left. Default: none.
  std::function<bool(ReportHost* host)> pop = [](ReportHost*) { return false; };
  std::atomic<uint32_t> hostsToReport{0};  // hosts still to be reported
  std::atomic<uint32_t> hostCounter{0};
};

struct ReportCollectors {
  std::function<uint32_t(const ReportHost& host)> collectHostDetails;
  std::function<uint32_t(const ReportHost& host, const uint8_t* adapter)> getAdditionalHBAAttributes;
  std::function<uint32_t(const ReportHost& host, const uint8_t* adapter)> getAdapterDetails;
};
// Replaces the collectors that are set; ResetReportCollectors restores
// the "not available" answers.
void InstallReportCollectors(const ReportCollectors& collectors);
void ResetReportCollectors();

// A thread-pool worker procedure; 'parameter' is the ReportHostList.
uint32_t ReportHostWorker(core::CKvtTpThread* worker, void* parameter);

}  // namespace diag
