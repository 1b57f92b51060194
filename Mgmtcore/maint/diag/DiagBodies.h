// The Fibre Channel test bodies the diagnostics workers run (each on a
// worker that already holds the board's HBA semaphore), the two beacon
// routines of the synchronous beacon operations, and the per-board busy
// table that keeps two tests of one kind off a board.
//
// Every body fills the results record it is given and returns a management
// status. A running body reads the record's state before each cycle: a 4
// (cancel requested) ends the run before the next cycle.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace diag {

// Busy bits: one per test kind, by board number 0-255; boards of 256 and
// above are never marked. The D_Port bit lives from a successful start
// until its results are collected.
enum : uint32_t {
  kBusyPost = 1,
  kBusyLoopback = 2,
  kBusyPciLoopback = 3,
  kBusyEcho = 4,
  kBusyDPort = 15,
};
void InitDiagBusyTable();
// Every bit cleared, as at the process's start (tests: a D_Port test whose
// results were never read keeps its bit for the next test's boards).
void ForgetDiagBusyTable();
void SetDiagBusy(int32_t board, uint32_t bit);
void ClearDiagBusy(int32_t board, uint32_t bit);
bool IsDiagBusy(int32_t board, uint32_t bit);

// Cycle counts: the infinite flag restarts the count after this many.
inline constexpr uint32_t kInfiniteCycleBlock = 100000;

uint32_t Diag_RunPostTest(int32_t board, RM_DiagResults* results);
uint32_t Diag_RunDPortTest(int32_t board, RM_DiagResultsDPort* results);
uint32_t StopDPortTest(int32_t board);
uint32_t Diag_RunLoopbackTest(int32_t board, uint32_t internal, uint32_t cycles, uint32_t stopOnError,
                              RM_DiagResults* results, uint32_t infinite, const char* pattern);
uint32_t RetryConfigLoopback(int32_t board, uint32_t internal, RM_DiagResults* results);
uint32_t Diag_RunEchoTest(int32_t board, const uint8_t* target, uint32_t cycles, uint32_t stopOnError,
                          RM_DiagResults* results, uint32_t infinite, const char* pattern);
uint32_t Diag_RunPCILoopbackTest(int32_t board, uint32_t cycles, uint32_t stopOnError, RM_DiagResults* results,
                                 uint32_t infinite, const char* pattern);

// Beacon states: 1 not available, 2 off, 3 on.
enum : uint8_t { kBeaconUnavailable = 1, kBeaconOff = 2, kBeaconOn = 3 };
uint32_t Diag_GetBeaconState(int32_t board, uint8_t* state);
uint32_t Diag_SetBeaconState(int32_t board, uint8_t state);

// Whether the 948-byte transceiver record names an optic qualified for the
// D_Port test.
bool IsQualifiedTransceiver(const uint8_t* record);

// The mailbox status of a failed SLI-3 command as a management status.
uint32_t MapMailboxStatus(int driverResult, uint16_t mailboxStatus);

// Fills 'size' bytes with the pattern repeated, or (empty pattern) with
// 0, 1, ..., 255, 0, 1, ...
void FillWithPattern(uint8_t* buffer, size_t size, const char* pattern);

}  // namespace diag
