// The local layer's diagnostic operations on a port of this host. The
// tests run in the diagnostics manager: starting one answers at once with
// a test identifier, and the results are read later. Most operations hand
// the call to the manager's routine (PortRoutines); two repack what the
// routine read (the PCI registers of version 2 and the D_Port results) and
// the D_Port start pauses before it returns.
#include <algorithm>
#include <cstring>

#include "api/LocalGates.h"
#include "api/PortRoutines.h"
#include "api/Status.h"
#include "base/Trace.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "plat/export.h"

using namespace api;

namespace {

// Set on converged functions: their registers are read another way.
// The adapter is stopped out of its operating range, or in target mode:
// reading again another way would not help.
// Register-set kinds 0-3 hold the 256-byte header and device space.
constexpr uint32_t kLastShortRegisterKind = 3;
// The D_Port start gives the port time to enter D_Port mode before the
// caller asks for results, whatever the start answered.
constexpr uint64_t kDPortStartPauseMs = 1000;

bool FeatureAnswers(const uint8_t* wwn, uint32_t tag, uint32_t expected) {
  uint32_t value = 0;
  return core::_IntGetHBAFeature(wwn, tag, &value) == 0 && value == expected;
}

// The first word of a stage: the bits a stage copy carries.
constexpr uint32_t kStageFirstWordBits = 0xFFu | 0xFF00u | RM_DPORT_STAGE_THIRD_VALID;

// The D_Port record as the caller keeps it: the read's fixed part and
// stages copied over the caller's own (the word at 44 and the bits of a
// stage's first word outside result, code and flag stay the caller's; a
// stage's third word only when its flag says it is valid). The adapter's
// stage count is bounded by the room of the record.
void CopyDPortResults(const RM_DiagResultsDPort& from, RM_DiagResultsDPort& to) {
  std::copy(std::begin(from.Words), std::end(from.Words), std::begin(to.Words));
  to.Result = from.Result;
  to.StageCount = std::min<uint8_t>(from.StageCount, RM_DPORT_MAX_STAGES);
  to.RoundTripLatency = from.RoundTripLatency;
  to.LinkDistance = from.LinkDistance;
  to.FrameSize = from.FrameSize;
  to.BuffersRequired = from.BuffersRequired;
  for (uint32_t i = 0; i < to.StageCount; ++i) {
    const RM_DPortStage& s = from.Stages[i];
    RM_DPortStage& d = to.Stages[i];
    d.FirstWord = (d.FirstWord & ~kStageFirstWordBits) | (s.FirstWord & kStageFirstWordBits);
    d.SecondWord = s.SecondWord;
    if ((s.FirstWord & RM_DPORT_STAGE_THIRD_VALID) != 0) d.ThirdWord = s.ThirdWord;
  }
}

}  // namespace

KVT_EXPORT RM_STATUS LRM_DiagReadPCIRegisters(HBA_WWN wwn, void* registers) {
  TraceCall("LRM_DiagReadPCIRegisters:");
  if (registers == nullptr) return kStatusInvalidArgument;
  uint8_t data[RM_PCI_REGISTERS_V1_SIZE] = {};
  const uint32_t status = Routines().readPciRegisters(wwn.wwn, 0, data, sizeof data);
  if (status == kStatusOk) std::memcpy(registers, data, sizeof data);
  return status;
}

// The register set follows the board's class (a feature 9 value of 2 marks
// the plain set 0); a failed read that another way may serve falls back to
// the version-1 read, unless the port is a converged function.
KVT_EXPORT RM_STATUS LRM_DiagReadPCIRegistersV2(HBA_WWN wwn, RM_PciRegistersV2* registers) {
  TraceCall("LRM_DiagReadPCIRegistersV2:");
  if (registers == nullptr) return kStatusInvalidArgument;
  const int32_t boardClass = core::GetBoardClassByWwn(wwn.wwn);
  if (boardClass == -1) return kStatusNotKorvatPort;
  const uint32_t kind = FeatureAnswers(wwn.wwn, kFeaturePciRegisters, 2) ? 0 : static_cast<uint32_t>(boardClass);
  const int32_t size = kind <= kLastShortRegisterKind ? RM_PCI_REGISTERS_V1_SIZE : RM_PCI_REGISTERS_V2_DATA;

  uint8_t data[RM_PCI_REGISTERS_V2_DATA] = {};
  uint32_t status = Routines().readPciRegistersV2(wwn.wwn, 0, data, size);
  if (status == kStatusOk) {
    std::memcpy(registers->Data, data, static_cast<size_t>(size));
    registers->Kind = kind;
    return status;
  }
  if (status == kStatusOverheat || status == kStatusTargetMode) return status;
  if (FeatureAnswers(wwn.wwn, kFeatureNicOrIscsiFunction, 1)) return status;

  uint8_t v1[RM_PCI_REGISTERS_V1_SIZE] = {};
  status = LRM_DiagReadPCIRegisters(wwn, v1);
  std::memset(registers, 0, sizeof *registers);
  std::memcpy(registers->Data, v1, sizeof v1);
  return status;
}

KVT_EXPORT RM_STATUS LRM_DiagGetLoadListParams(HBA_WWN wwn, void* loadList) {
  TraceCall("LRM_DiagGetLoadListParams:");
  return Routines().getLoadListParams(wwn.wwn, loadList);
}

KVT_EXPORT RM_STATUS LRM_DiagGetWakeupParams(HBA_WWN wwn, void* wakeup) {
  TraceCall("LRM_DiagGetWakeupParams:");
  return Routines().getWakeupParams(wwn.wwn, wakeup);
}

KVT_EXPORT RM_STATUS LRM_DiagGetLoopMap(HBA_WWN wwn, void* loopMap) {
  TraceCall("LRM_DiagGetLoopMap:");
  return Routines().getLoopMap(wwn.wwn, loopMap);
}

KVT_EXPORT RM_STATUS LRM_DiagBeacon(HBA_WWN wwn, int32_t on) {
  TraceCall("LRM_DiagBeacon:");
  return Routines().beacon(wwn.wwn, on);
}

KVT_EXPORT RM_STATUS LRM_DiagBeaconState(HBA_WWN wwn, uint32_t* state) {
  TraceCall("LRM_DiagBeaconState:");
  return Routines().beaconState(wwn.wwn, state);
}

KVT_EXPORT RM_STATUS LRM_DiagRunPOST(HBA_WWN wwn, int32_t* testId) {
  TraceCall("LRM_DiagRunPOST:");
  return Routines().runPost(wwn.wwn, testId);
}

KVT_EXPORT RM_STATUS LRM_DiagLoopBackTest(HBA_WWN wwn, int32_t kind, int32_t count, int32_t stopOnError,
                                          int32_t* testId) {
  TraceCall("LRM_DiagLoopBackTest:");
  return Routines().loopBackTest(wwn.wwn, kind, count, stopOnError, testId, 0, nullptr);
}

KVT_EXPORT RM_STATUS LRM_DiagLoopBackTestV2(HBA_WWN wwn, int32_t kind, int32_t count, int32_t stopOnError,
                                            int32_t* testId, int32_t infinite, const char* pattern) {
  TraceCall("LRM_DiagLoopBackTestV2:");
  return Routines().loopBackTestV2(wwn.wwn, kind, count, stopOnError, testId, infinite, pattern);
}

// The routine refuses a kind the adapter's features do not allow (251).
KVT_EXPORT RM_STATUS LRM_DiagLoopBackTestV3(HBA_WWN wwn, int32_t kind, int32_t count, int32_t stopOnError,
                                            int32_t* testId, int32_t infinite, const char* pattern) {
  TraceCall("LRM_DiagLoopBackTestV3:");
  return Routines().loopBackTestV3(wwn.wwn, kind, count, stopOnError, testId, infinite, pattern);
}

KVT_EXPORT RM_STATUS LRM_DiagPciLoopBackTest(HBA_WWN wwn, int32_t count, int32_t stopOnError, int32_t* testId) {
  TraceCall("LRM_DiagPciLoopBackTest:");
  return Routines().pciLoopBackTest(wwn.wwn, count, stopOnError, testId, 0, nullptr);
}

KVT_EXPORT RM_STATUS LRM_DiagPciLoopBackTestV2(HBA_WWN wwn, int32_t count, int32_t stopOnError, int32_t* testId,
                                               int32_t infinite, const char* pattern) {
  TraceCall("LRM_DiagPciLoopBackTestV2:");
  return Routines().pciLoopBackTestV2(wwn.wwn, count, stopOnError, testId, infinite, pattern);
}

KVT_EXPORT RM_STATUS LRM_DiagEchoTest(HBA_WWN wwn, HBA_WWN destination, int32_t count, int32_t stopOnError,
                                      int32_t* testId) {
  TraceCall("LRM_DiagEchoTest:");
  return Routines().echoTest(wwn.wwn, destination.wwn, count, stopOnError, testId, 0, nullptr);
}

KVT_EXPORT RM_STATUS LRM_DiagEchoTestV2(HBA_WWN wwn, HBA_WWN destination, int32_t count, int32_t stopOnError,
                                        int32_t* testId, int32_t infinite, const char* pattern) {
  TraceCall("LRM_DiagEchoTestV2:");
  return Routines().echoTestV2(wwn.wwn, destination.wwn, count, stopOnError, testId, infinite, pattern);
}

KVT_EXPORT RM_STATUS LRM_DiagGetResults(HBA_WWN wwn, int32_t testId, RM_DiagResults* results) {
  TraceCall("LRM_DiagGetResults:");
  return Routines().getResults(wwn.wwn, testId, results);
}

KVT_EXPORT RM_STATUS LRM_DiagCancelDiagnostic(HBA_WWN wwn, int32_t testId) {
  TraceCall("LRM_DiagCancelDiagnostic:");
  return Routines().cancelDiagnostic(wwn.wwn, testId);
}

KVT_EXPORT RM_STATUS LRM_DiagMDIOSelfTest(HBA_WWN wwn, int32_t* testId) {
  TraceCall("LRM_DiagMDIOSelfTest:");
  return Routines().mdioSelfTest(wwn.wwn, testId);
}

KVT_EXPORT RM_STATUS LRM_DiagRunTDR(HBA_WWN wwn, int32_t* testId, uint64_t /*reserved*/) {
  TraceCall("LRM_DiagRunTDR:");
  return Routines().runTdr(wwn.wwn, testId);
}

KVT_EXPORT RM_STATUS LRM_DiagSetNVP(HBA_WWN wwn, int32_t nvp) {
  TraceCall("LRM_DiagSetNVP:");
  return Routines().setNvp(wwn.wwn, nvp);
}

KVT_EXPORT RM_STATUS LRM_DiagDPortTest(HBA_WWN wwn, int32_t /*mode*/, int32_t* testId) {
  TraceCall("LRM_DiagDPortTest:");
  const uint32_t status = Routines().dportTest(wwn.wwn, testId);
  plat::sleepMs(kDPortStartPauseMs);
  return status;
}

// A failed read leaves the caller's record as it was.
KVT_EXPORT RM_STATUS LRM_DiagGetResultsDPort(HBA_WWN wwn, int32_t testId, RM_DiagResultsDPort* results) {
  TraceCall("LRM_DiagGetResultsDPort:");
  if (results == nullptr) return kStatusInvalidArgument;
  RM_DiagResultsDPort read{};
  const uint32_t status = Routines().dportGetResults(wwn.wwn, testId, &read);
  if (status != kStatusOk) return status;
  CopyDPortResults(read, *results);
  return kStatusOk;
}
