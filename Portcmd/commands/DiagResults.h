// What the diagnostic commands share: the texts of a test's result code and
// of its elapsed time, the lines of one D_Port phase, and the running test
// that Ctrl+C and Ctrl+Break cancel instead of ending the program at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "mgmtcore/rm_api.h"

namespace portcmd::commands {

// The text of a diagnostic result code ("Unknown" for a code without one),
// copied into one buffer that every call shares: a later call overwrites it.
const char* DiagResultText(uint32_t code);

// "%d second(s)\n" below 59 s, then minutes, hours and days, each part the
// remainder below the next unit.
std::string FormatElapsedTime(uint32_t milliseconds);

// The table line of one D_Port phase; with its error flag, one more line
// for each further local or remote error bit.
void PrintDPortPhase(const RM_DPortStage& phase);

// The test the console control handler cancels. The command's thread
// stores the host, port and id before it sets the state to running; the
// handler's thread reads them only after it has seen that state.
struct RunningDiagTest {
  enum : uint8_t { kNone = 0, kRunning = 1, kCanceled = 3 };
  RM_HostAddr host{};
  HBA_WWN port{};
  std::atomic<uint32_t> testId{0xFFFFFFFFu};
  std::atomic<uint8_t> state{kNone};
};
RunningDiagTest& RunningTest();

// Installs DiagConsoleCtrlHandler once for the rest of the process and
// marks a test of 'host' and 'port' as running (its id still unknown).
void StartInterruptibleTest(RM_HostAddr host, HBA_WWN port);
// The test's state back to none (the handler, if waiting, lets go).
void EndInterruptibleTest();

// Ctrl+C (0) or Ctrl+Break (1) while a test runs: asks the adapter to
// cancel it and waits until the command has printed its report. Always
// false, so the process then ends.
bool DiagConsoleCtrlHandler(uint32_t type);

}  // namespace portcmd::commands
