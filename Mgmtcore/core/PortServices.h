// What the port events and port maintenance operations ask of layers above
// the core: switching a converged function on or off (the converged
// adapter's DCB layer) and the driver-initiated and temperature dumps (the
// dump code).
//
// Those layers install their answers at start (InstallPortServices). Until
// then each member gives the answer listed beside it. Tests install their
// own answers and call ResetPortServices() afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace core {

struct PortServices {
  // Enable (1) or disable (0) a converged function. Default: 2 (not
  // supported).
  std::function<uint32_t(const uint8_t* wwn, uint8_t enable)> setCnaPortEnabled;
  // Collect the driver's dump, or the dump of a temperature event, of a
  // board. Default: the call is recorded (RecordedDumpCalls) and answers 0.
  std::function<uint32_t(int32_t board)> driverDumpEpt;
  std::function<uint32_t(int32_t board, uint32_t type, uint32_t temperature)> temperatureDumpEpt;
};

void InstallPortServices(const PortServices& services);
void ResetPortServices();

uint32_t CRM_SetCNAPortEnabled(const uint8_t* wwn, uint8_t enable);
uint32_t Dump_DriverDumpEpt(int32_t board);
uint32_t Dump_TemperatureDumpEpt(int32_t board, uint32_t type, uint32_t temperature);

// The dump collections the default services were asked for, oldest first
// (kind 3 driver dump, 4 temperature dump).
struct RecordedDumpCall {
  uint32_t kind = 0;
  int32_t board = 0;
  uint32_t type = 0;
  uint32_t temperature = 0;
  bool operator==(const RecordedDumpCall&) const = default;
};
std::vector<RecordedDumpCall> RecordedDumpCalls();
void ClearRecordedDumpCalls();

}  // namespace core
