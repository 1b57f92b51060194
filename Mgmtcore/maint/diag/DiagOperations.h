// The bodies behind the local layer's diagnostic operations: feature gates,
// then a start through the diagnostics manager or a short synchronous
// operation under the port's HBA semaphore; and the firmware-parameter
// table ("FA-PWWN", "FEC", "DYNAMIC-DPORT").
//
// Feature gates: a "set" gate refuses only when the query succeeds with 1,
// an "off" gate only when it succeeds with 0; a body that reads the whole
// feature list checks nothing when the list cannot be read. 9 is a
// target-mode adapter (feature 104), 251 a feature the adapter lacks. A
// null test id or output is refused with 4 before any gate, as the routed
// forms refuse it.
#pragma once
#include <cstdint>

#include "maint/diag/DiagManager.h"
#include "mgmtcore/rm_api.h"

namespace diag {

// Hands the manager's diagnostics level to the adapter model (the HBA
// attribute builders read it through core::_IntGetDiagState).
void InstallDiagnosticsServices(CKvtDiagnostics& manager);

uint32_t _IntGetDiagState(const uint8_t* wwn, uint32_t* level);
uint32_t _IntDiagRunPOST(const uint8_t* wwn, uint32_t* id);
uint32_t _IntDiagLoopBackTestV3(const uint8_t* wwn, uint32_t kind, uint32_t cycles, uint32_t stopOnError,
                                uint32_t* id, uint32_t infinite, const char* pattern);
uint32_t _IntDiagLoopBackTestV2(const uint8_t* wwn, uint32_t internal, uint32_t cycles, uint32_t stopOnError,
                                uint32_t* id, uint32_t infinite, const char* pattern);
uint32_t _IntDiagLoopBackTest(const uint8_t* wwn, uint32_t internal, uint32_t cycles, uint32_t stopOnError,
                              uint32_t* id);
uint32_t _IntDiagPciLoopBackTest(const uint8_t* wwn, uint32_t cycles, uint32_t stopOnError, uint32_t* id);
uint32_t _IntDiagPciLoopBackTestV2(const uint8_t* wwn, uint32_t cycles, uint32_t stopOnError, uint32_t* id,
                                   uint32_t infinite, const char* pattern);
uint32_t _IntDiagEchoTest(const uint8_t* wwn, const uint8_t* target, uint32_t cycles, uint32_t stopOnError,
                          uint32_t* id);
uint32_t _IntDiagEchoTestV2(const uint8_t* wwn, const uint8_t* target, uint32_t cycles, uint32_t stopOnError,
                            uint32_t* id, uint32_t infinite, const char* pattern);
uint32_t _IntDiagMDIOSelfTest(const uint8_t* wwn, uint32_t* id);
uint32_t _IntDiagRunTDR(const uint8_t* wwn, uint32_t* id);
uint32_t _IntDiagDPortTest(const uint8_t* wwn, uint32_t* id);
uint32_t _IntDiagGetResults(const uint8_t* wwn, uint32_t id, RM_DiagResults* out);
uint32_t _IntDiagCancelDiagnostic(const uint8_t* wwn, uint32_t id);
uint32_t _IntDPortGetResults(const uint8_t* wwn, uint32_t id, RM_DiagResultsDPort* out);
uint32_t _IntDiagBeacon(const uint8_t* wwn, uint32_t state);
// A remote caller's firmware download, run as a diagnostic test; its
// results' AddlErrInfo carries the download's status.
uint32_t _IntDiagDownloadFW(const uint8_t* wwn, const char* path, uint32_t option, uint32_t* id);
uint32_t _IntDiagBeaconState(const uint8_t* wwn, uint32_t* state);

// The wakeup parameters: their 15 words, then 1 when the board's family
// has an expansion ROM (64 bytes).
inline constexpr uint32_t kWakeupParamsBytes = 64;
uint32_t _IntDiagGetWakeupParams(const uint8_t* wwn, void* out);
// The flash load list: a count, then one 100-byte entry per program
// (addresses, program id, version, active flag, type name, revision).
inline constexpr uint32_t kLoadListEntryBytes = 100;
uint32_t _IntDiagGetLoadListParams(const uint8_t* wwn, void* out);

// The arbitrated-loop map: a count, then one 4-byte entry per AL_PA
// {2 this port or 1 another port, the AL_PA, 0, 0}; at most 127 entries
// (room of 129 words). 0 with count 0 off a loop or with the link down.
inline constexpr uint32_t kLoopMapEntryBytes = 4;
uint32_t _IntDiagGetLoopMap(const uint8_t* wwn, void* out);

// The PCI configuration space: the plain register bytes (version 1, and
// version 2 for the boards of classes 0-5) or the parsed record (version 2
// for the later classes and converged functions). 'length' bytes from
// 'offset'; above 256 the board's class chooses 316 (classes 4 and 5) or
// 256, and no more than 'length' bytes are written. Besides the gates: 190 unknown adapter; 63 diagnostics not enabled
// for it; 60 a test of it is running; 64 the port's semaphore is busy; 231
// overheated (version 2); 4 bad record arguments, 2 an offset other than 0
// (parsed record); 1 the read failed. 'buffer' is written only on success.
uint32_t _IntDiagReadPCIRegisters(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t length);
uint32_t _IntDiagReadPCIRegistersV2(const uint8_t* wwn, int32_t offset, uint8_t* buffer, int32_t length);

// The synchronous operations of the manager.
uint32_t SetBeacon(CKvtDiagnostics& m, const uint8_t* wwn, uint32_t state);
uint32_t GetBeaconState(CKvtDiagnostics& m, const uint8_t* wwn, uint32_t* state);

// Firmware parameters.
struct RM_FwParam {
  char param[16];
  uint32_t lowRange;
  uint32_t highRange;
  uint32_t def;
  uint32_t current;
  uint32_t dynamic;
  uint32_t status;
  char text[80];
};
static_assert(sizeof(RM_FwParam) == 120, "firmware parameter entry");
inline constexpr uint32_t kFwParamCount = 3;

uint32_t LookupFwParamDefaults(RM_FwParam* param);
uint32_t _IntGetFwParams(const uint8_t* wwn, RM_FwParam* table, uint32_t* count);
uint32_t _IntSetFwParam(const uint8_t* wwn, RM_FwParam* param);
uint32_t GetFwParamByName(const uint8_t* wwn, const char* name, uint8_t* value);
void SwapFwParamsData(RM_FwParam* to, const RM_FwParam* from, uint32_t count);
void CopyFwParamsData(RM_FwParam* to, const RM_FwParam* from, uint32_t count);

}  // namespace diag
