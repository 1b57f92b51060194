// Diagnostics on a port of a CIM host: the provider runs each test as a
// job. POST, echo and D_Port are one job each, whose identifier the
// process keeps for the results and a cancel. A loopback test is a series
// of jobs of at most 2,000 frames each that one worker of the library runs
// and adds up; RM_DiagGetResults reads the sum while it runs.
//
// One test is tracked per process. The library owns the worker: a start of
// any test while it runs answers 64 (busy), a worker that cannot be
// started 1, and the library's last exit cancels and joins it.
#pragma once
#include <cstdint>
#include <functional>

#include "mgmtcore/rm_api.h"

namespace cim {

// Test type of the PCI loopback.
inline constexpr uint32_t kCimPciLoopbackType = 10;
// The frames of one loopback job.
inline constexpr uint32_t kCimLoopbackBatch = 2000;
// The time a D_Port job is given before its cancel reaches the host.
inline constexpr uint32_t kCimDPortCancelWaitMs = 2000;
// TimeToExecute of a job whose provider reports none.
inline constexpr uint32_t kCimNoExecutionTime = 1789;

// 0 once the test runs ('result' is not written); 0 at once for a zero
// count that is not continuous.
uint32_t StartCimLoopbackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count, uint8_t stopOnError,
                              uint32_t* result, uint8_t continuous, const char* pattern);
// The loopback sum (60 while it runs, the host not asked) or, after a POST,
// echo or D_Port start, the provider's results of that job.
uint32_t RouteCimDiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t test, RM_DiagResults* results);
// Ends the loopback after its current job; a D_Port job is cancelled on the
// host after kCimDPortCancelWaitMs.
uint32_t RouteCimDiagCancelDiagnostic(RM_HostAddr host);
// Fibre Channel ports only (also when the type cannot be read); 2 otherwise.
uint32_t RouteCimDiagRunPOST(RM_HostAddr host, HBA_WWN wwn, uint32_t* result);
// Fibre Channel and FCoE ports (also when the type cannot be read).
uint32_t RouteCimDiagEchoTestV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                uint8_t stopOnError, uint32_t* result, uint8_t continuous, const char* pattern);
uint32_t RouteCimDiagDPortTest(RM_HostAddr host, HBA_WWN wwn, uint32_t* result);
uint32_t RouteCimDiagGetResultsDPort(RM_HostAddr host, HBA_WWN wwn, uint32_t test, RM_DiagResultsDPort* results);

// The library's last exit: a running loopback is cancelled and its worker
// joined; the tracked test is forgotten.
void StopCimDiagnostics();

// Tests: runs on the loopback worker before it resolves the host (null:
// nothing).
void SetCimLoopbackWorkerHook(std::function<void()> hook);

}  // namespace cim
