#include "cim/CimDiagnostics.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "cim/CimRoute.h"
#include "cim/CimWrapperCalls.h"
#include "plat/clock.h"

namespace cim {
namespace {

constexpr size_t kJobIdBytes = 1024;
constexpr size_t kPatternChars = 31;

// DiagState values.
constexpr uint32_t kDiagRunning = 2;
constexpr uint32_t kDiagDone = 6;

// DiagTest of a loopback job by its type (others keep the value).
uint32_t LoopbackTestCode(uint32_t type, uint32_t current) {
  switch (type) {
    case 4: return 10;
    case 3: return 9;
    case 0: return 11;
    default: return current;
  }
}

// The DiagStatus a job start that fails with a connection status ends the
// test with; 0 for the other failures.
uint32_t EndingStatus(uint32_t failure) {
  switch (failure) {
    case kStatusCimCannotConnect: return 23;
    case kStatusCimConnectionTimeout: return 4;
    case kStatusCimConnectionFailed: return 25;
    case kStatusCimNoSocket: return 26;
    default: return 0;
  }
}

// A host that cannot be resolved by the worker ends the test as a failed
// connection would.
constexpr uint32_t kUnresolvedDiagStatus = 25;

struct LoopbackRequest {
  RM_HostAddr host{};
  HBA_WWN wwn{};
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t stopOnError = 0;
  uint8_t continuous = 0;
  std::string pattern;
};

class CimDiagState {
 public:
  std::function<void()> workerHook;

  uint32_t StartLoopback(const LoopbackRequest& request) {
    std::lock_guard<std::mutex> start(startMu_);
    if (Running()) return kStatusAdapterBusy;
    JoinFinished();
    {
      std::lock_guard<std::mutex> lock(mu_);
      request_ = request;
      results_ = RM_DiagResults{};
      jobId_.clear();
      finished_ = 0;
    }
    RouteEntry entry;
    if (const uint32_t status = entry.Resolve(request.host); status != kStatusOk) return status;
    try {
      running_ = true;
      worker_ = std::thread([this] { RunLoopback(); });
    } catch (const std::system_error&) {
      running_ = false;
      return kStatusError;
    }
    return kStatusOk;
  }

  // Any other test: refused while the loopback worker runs.
  bool Busy() const { return Running(); }

  uint32_t ReadResults(RM_HostAddr host, RM_DiagResults* results) {
    std::string job;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (jobId_.empty()) {
        *results = results_;
        return finished_ != 0 ? kStatusOk : kStatusTestInProgress;
      }
      job = jobId_;
    }
    return RouteToCim(host, [&](const CIMCredentials& entry) {
      results->TimeToExecute = 0;
      const uint32_t status = Wrappers().CimDiagGetResults(entry, job.c_str(), results);
      results->State = kDiagDone;
      if (results->TimeToExecute == 0) results->TimeToExecute = kCimNoExecutionTime;
      return status;
    });
  }

  uint32_t Cancel(RM_HostAddr host) {
    finished_ = 1;
    std::string job;
    {
      std::lock_guard<std::mutex> lock(mu_);
      job = jobId_;
    }
    if (job.find("D-Port") == std::string::npos) return kStatusOk;
    plat::sleepMs(kCimDPortCancelWaitMs);
    return RouteToCim(host, [&](const CIMCredentials& entry) { return Wrappers().CimCancelDPortTest(entry, job.c_str()); });
  }

  void MarkRunning() {
    std::lock_guard<std::mutex> lock(mu_);
    results_.State = kDiagRunning;
  }

  void SetJob(const char* job) {
    std::lock_guard<std::mutex> lock(mu_);
    jobId_.assign(job, ::strnlen(job, kJobIdBytes - 1));
  }
  void ClearJob() {
    std::lock_guard<std::mutex> lock(mu_);
    jobId_.clear();
  }
  std::string Job() {
    std::lock_guard<std::mutex> lock(mu_);
    return jobId_;
  }

  void Stop() {
    std::lock_guard<std::mutex> start(startMu_);
    finished_ = 1;
    if (worker_.joinable()) worker_.join();
    running_ = false;
    std::lock_guard<std::mutex> lock(mu_);
    jobId_.clear();
    results_ = RM_DiagResults{};
  }

 private:
  bool Running() const { return running_.load(); }

  void JoinFinished() {
    if (worker_.joinable()) worker_.join();
  }

  // The worker's last step: a start after it may begin (and joins it).
  void End(uint32_t diagStatusUnlessSet) {
    std::lock_guard<std::mutex> lock(mu_);
    if (diagStatusUnlessSet != 0 && results_.DiagStatus == 0) results_.DiagStatus = diagStatusUnlessSet;
    results_.State = kDiagDone;
    running_ = false;
    finished_ = 1;
  }

  // One batch after another until the frames are done, a job reports
  // DiagStatus 1, a connection failure or a cancel. A counted test also ends
  // at a pass that completes no cycle (a job of none, a failed start or
  // read): its remaining frames would never shrink.
  void RunLoopback() {
    LoopbackRequest request;
    {
      std::lock_guard<std::mutex> lock(mu_);
      request = request_;
    }
    if (workerHook) workerHook();
    RouteEntry entry;
    if (entry.Resolve(request.host) != kStatusOk) {
      End(kUnresolvedDiagStatus);
      return;
    }
    MarkRunning();
    const bool continuous = request.continuous == 1;
    uint32_t remaining = continuous ? kCimLoopbackBatch : request.count;
    uint32_t endWith = 0;
    for (;;) {
      const uint32_t batch = !continuous ? std::min(remaining, kCimLoopbackBatch) : kCimLoopbackBatch;
      std::array<char, kJobIdBytes> job{};
      uint32_t completed = 0;
      const uint32_t start = Wrappers().CimDiagLoopBackTest(entry.get(), request.host, request.wwn, request.type,
                                                            batch, request.stopOnError, job.data(), 0,
                                                            request.pattern.c_str());
      bool ends = false;
      if (start != kStatusOk) {
        std::lock_guard<std::mutex> lock(mu_);
        if (const uint32_t ending = EndingStatus(start); ending != 0) {
          results_.DiagStatus = ending;
          ends = true;
        } else {
          results_.DiagStatus = 1;
          ends = request.stopOnError == 1 || start == kStatusCimUnknownException;
        }
      } else {
        ClearJob();
        RM_DiagResults pass{};
        job.back() = '\0';
        if (Wrappers().CimDiagGetResults(entry.get(), job.data(), &pass) == kStatusOk) {
          std::lock_guard<std::mutex> lock(mu_);
          RM_DiagResults& sum = results_;
          sum.Test = LoopbackTestCode(request.type, sum.Test);
          sum.RequestedCount += pass.RequestedCount;
          sum.CompletedCycles += pass.CompletedCycles;
          sum.TimeToExecute += pass.TimeToExecute;
          sum.Cycle += pass.Cycle;
          sum.TransmitErrors += pass.TransmitErrors;
          sum.ReceiveErrors += pass.ReceiveErrors;
          sum.DiagStatus = pass.DiagStatus;
          sum.AdditionalErrorInfo = pass.AdditionalErrorInfo;
          sum.DataMiscompares = pass.DataMiscompares;
          sum.Reserved44 = pass.Reserved44;
          completed = pass.CompletedCycles;
          if (sum.DiagStatus == 1) ends = true;
        }
      }
      if (!continuous) {
        remaining -= std::min(remaining, completed);
        if (completed == 0) {
          ends = true;
          endWith = 1;
        }
      }
      if (ends || remaining == 0 || finished_ != 0) break;
    }
    End(endWith);
  }

  std::mutex startMu_;  // orders starts against each other and the exit
  std::mutex mu_;       // the request, the results and the job identifier
  LoopbackRequest request_;
  RM_DiagResults results_{};
  std::string jobId_;
  std::atomic<int32_t> finished_{0};
  std::atomic<bool> running_{false};
  std::thread worker_;
};

// Never destroyed: a worker that outlives the library's last exit (a
// process that ends without one) must not find its state gone.
CimDiagState& State() {
  static CimDiagState* state = new CimDiagState;
  return *state;
}

}  // namespace

uint32_t StartCimLoopbackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count, uint8_t stopOnError,
                              uint32_t*, uint8_t continuous, const char* pattern) {
  if (count == 0 && continuous != 1) return kStatusOk;
  LoopbackRequest request{host, wwn, type, count, stopOnError, continuous, {}};
  if (pattern != nullptr) request.pattern.assign(pattern, ::strnlen(pattern, kPatternChars));
  return State().StartLoopback(request);
}

uint32_t RouteCimDiagGetResults(RM_HostAddr host, HBA_WWN, uint32_t, RM_DiagResults* results) {
  return State().ReadResults(host, results);
}

uint32_t RouteCimDiagCancelDiagnostic(RM_HostAddr host) { return State().Cancel(host); }

uint32_t RouteCimDiagRunPOST(RM_HostAddr host, HBA_WWN wwn, uint32_t*) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    uint32_t type = kCimPortTypeFc;
    const uint32_t typeStatus = Wrappers().CimGetPortType(entry, wwn, &type);
    if (typeStatus == kStatusOk && type != kCimPortTypeFc) return kStatusNotSupported;
    if (State().Busy()) return kStatusAdapterBusy;
    State().MarkRunning();
    std::array<char, kJobIdBytes> job{};
    const uint32_t status = Wrappers().CimDiagRunPOST(entry, host, wwn, job.data());
    job.back() = '\0';
    State().SetJob(job.data());
    return status;
  });
}

uint32_t RouteCimDiagEchoTestV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                uint8_t stopOnError, uint32_t*, uint8_t continuous, const char* pattern) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    uint32_t type = kCimPortTypeFc;
    const uint32_t typeStatus = Wrappers().CimGetPortType(entry, wwn, &type);
    if (typeStatus == kStatusOk && type != kCimPortTypeFc && type != kCimPortTypeFcoe) return kStatusNotSupported;
    if (State().Busy()) return kStatusAdapterBusy;
    State().ClearJob();
    State().MarkRunning();
    std::array<char, kJobIdBytes> job{};
    const uint32_t status =
        Wrappers().CimDiagEchoTestV2(entry, wwn, destination, count, stopOnError, job.data(), continuous, pattern);
    job.back() = '\0';
    State().SetJob(job.data());
    return status;
  });
}

uint32_t RouteCimDiagDPortTest(RM_HostAddr host, HBA_WWN wwn, uint32_t*) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    if (State().Busy()) return kStatusAdapterBusy;
    std::array<char, kJobIdBytes> job{};
    const uint32_t status = Wrappers().CimDiagDPortTest(entry, wwn, job.data());
    job.back() = '\0';
    State().SetJob(job.data());
    return status;
  });
}

uint32_t RouteCimDiagGetResultsDPort(RM_HostAddr host, HBA_WWN wwn, uint32_t, RM_DiagResultsDPort* results) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    const std::string job = State().Job();
    return Wrappers().CimDiagGetResultsDPort(entry, wwn, job.c_str(), results);
  });
}

void StopCimDiagnostics() { State().Stop(); }

void SetCimLoopbackWorkerHook(std::function<void()> hook) { State().workerHook = std::move(hook); }

}  // namespace cim
