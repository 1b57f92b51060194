// The routines of the layers below the local layer that serve a local
// port's diagnostics, WWN management, virtual ports and cable setting: the
// diagnostics manager and its test bodies, the WWN manager, the NPIV
// virtual-port routines and the converged adapter's 10GBASE-T setting.
// They default to the diagnostics manager's PCI register reads, tests,
// results, cancel, beacon, wakeup parameters, load list and loop map
// (maint/diag/DiagOperations.h), the WWN manager (storage/wwn), the NPIV
// routines (storage/vports) and the converged layer's cable NVP setting
// (cna/config, CRM_DiagSetNVP). Tests install their own answers
// (InstallPortRoutines: members left empty keep what is installed) and
// call ResetPortRoutines afterwards.
//
// Every routine takes the port WWN first and the operation's arguments in
// the order of its LRM_ operation; test identifiers come back through
// 'testId'.
#pragma once
#include <cstdint>
#include <functional>

#include "mgmtcore/rm_api.h"

namespace api {

struct PortRoutines {
  using Read = std::function<uint32_t(const uint8_t* wwn, void* record)>;
  using Start = std::function<uint32_t(const uint8_t* wwn, int32_t* testId)>;
  using Loopback = std::function<uint32_t(const uint8_t* wwn, int32_t kind, int32_t count, int32_t stopOnError,
                                          int32_t* testId, int32_t infinite, const char* pattern)>;
  using PciLoopback = std::function<uint32_t(const uint8_t* wwn, int32_t count, int32_t stopOnError, int32_t* testId,
                                             int32_t infinite, const char* pattern)>;
  using Echo = std::function<uint32_t(const uint8_t* wwn, const uint8_t* destination, int32_t count,
                                      int32_t stopOnError, int32_t* testId, int32_t infinite, const char* pattern)>;

  // Diagnostics. The PCI readers read 'size' bytes from 'offset'.
  std::function<uint32_t(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t size)> readPciRegisters;
  std::function<uint32_t(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t size)> readPciRegistersV2;
  Read getLoadListParams;
  Read getWakeupParams;
  Read getLoopMap;
  std::function<uint32_t(const uint8_t* wwn, int32_t on)> beacon;
  std::function<uint32_t(const uint8_t* wwn, uint32_t* state)> beaconState;
  Start runPost;
  // The first two forms without an infinite run or pattern (0, null).
  Loopback loopBackTest;
  Loopback loopBackTestV2;
  Loopback loopBackTestV3;
  PciLoopback pciLoopBackTest;
  PciLoopback pciLoopBackTestV2;
  Echo echoTest;
  Echo echoTestV2;
  std::function<uint32_t(const uint8_t* wwn, int32_t testId, RM_DiagResults* results)> getResults;
  std::function<uint32_t(const uint8_t* wwn, int32_t testId)> cancelDiagnostic;
  Start mdioSelfTest;
  Start runTdr;
  Start dportTest;
  std::function<uint32_t(const uint8_t* wwn, int32_t testId, RM_DiagResultsDPort* results)> dportGetResults;
  // The cable's nominal velocity of propagation of a 10GBASE-T port.
  std::function<uint32_t(const uint8_t* wwn, int32_t nvp)> setNvp;

  // WWN management.
  std::function<uint32_t(const uint8_t* wwn, int32_t* capability)> getWwnCapability;
  std::function<uint32_t(const uint8_t* wwn, int32_t kind, uint8_t* wwpn, uint8_t* wwnn, int32_t* flags)> readWwn;
  std::function<uint32_t(const uint8_t* wwn, const uint8_t* wwpn, const uint8_t* wwnn, int32_t kind, int32_t* flags)>
      changeWwn;
  std::function<uint32_t(const uint8_t* wwn, int32_t kind, int32_t* flags)> restoreWwn;

  // NPIV virtual ports.
  std::function<uint32_t(const uint8_t* wwn, void* vport, const char* name)> vpCreate;
  std::function<uint32_t(const uint8_t* wwn, const uint8_t* vportWwn)> vpDelete;
  Read vpList;
  std::function<uint32_t(const uint8_t* wwn, const uint8_t* vportWwn, void* record)> vpListTargets;
  std::function<uint32_t(const uint8_t* wwn, char* name, void* next)> vpAutoGenGetNext;
  std::function<uint32_t(const uint8_t* wwn, void* vport, const char* name)> vpAutoGenCreate;
  std::function<uint32_t(const uint8_t* wwn, const uint8_t* vportWwn, void* record)> vpGetAttributes;
  std::function<uint32_t(const uint8_t* wwn, uint32_t* checklist, int32_t* ready)> vpReadyStatus;
};

void InstallPortRoutines(const PortRoutines& routines);
void ResetPortRoutines();
const PortRoutines& Routines();

}  // namespace api
