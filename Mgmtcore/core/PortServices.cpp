/*
 * Routes port requests from the core to functions that upper layers install, through one
 * process-wide seam. Until something is installed, the defaults refuse the converged switch and
 * merely log dump requests in gRecorded, which gRecordMu guards.
 */
#include "core/PortServices.h"

#include <mutex>

#include "base/ServiceSeam.h"

namespace core {

namespace {

constexpr uint32_t kNotSupported = 2;

std::mutex gRecordMu;  // dump events arrive on the driver library's threads
std::vector<RecordedDumpCall> gRecorded;

void Record(const RecordedDumpCall& call) {
  std::lock_guard<std::mutex> lock(gRecordMu);
  gRecorded.push_back(call);
}

PortServices Defaults() {
  PortServices s;
  s.setCnaPortEnabled = [](const uint8_t*, uint8_t) { return kNotSupported; };
  s.driverDumpEpt = [](int32_t board) -> uint32_t {
    // A driver dump has no type or temperature, so both stay 0 and records for the same board
    // compare equal.
    Record({3, board, 0, 0});
    return 0;
  };
  s.temperatureDumpEpt = [](int32_t board, uint32_t type, uint32_t temperature) -> uint32_t {
    Record({4, board, type, temperature});
    return 0;
  };
  return s;
}

using SeamType = ServiceSeam<PortServices, &PortServices::setCnaPortEnabled, &PortServices::driverDumpEpt,
                             &PortServices::temperatureDumpEpt>;

SeamType& Seam() {
  // Built on first use, so a layer may install its services during static initialization, whatever
  // the order of the source files.
  static SeamType seam(Defaults);
  return seam;
}

}  // namespace

void InstallPortServices(const PortServices& services) { Seam().Install(services); }
void ResetPortServices() { Seam().Reset(); }

uint32_t CRM_SetCNAPortEnabled(const uint8_t* wwn, uint8_t enable) {
  return Seam().Snapshot().setCnaPortEnabled(wwn, enable);
}
uint32_t Dump_DriverDumpEpt(int32_t board) { return Seam().Snapshot().driverDumpEpt(board); }
uint32_t Dump_TemperatureDumpEpt(int32_t board, uint32_t type, uint32_t temperature) {
  return Seam().Snapshot().temperatureDumpEpt(board, type, temperature);
}

std::vector<RecordedDumpCall> RecordedDumpCalls() {
  std::lock_guard<std::mutex> lock(gRecordMu);
  // The copy is made while the lock is held, so callers can walk it while new events are appended.
  return gRecorded;
}
void ClearRecordedDumpCalls() {
  std::lock_guard<std::mutex> lock(gRecordMu);
  gRecorded.clear();
}

}  // namespace core
