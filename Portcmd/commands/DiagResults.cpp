/*
 * Turns diagnostic outcomes into console text and lets a console interrupt cancel the test in
 * progress. The text helpers stand alone, while a D_Port phase is laid out in a fixed-width line
 * buffer that is printed again for each further error bit. Cancelling rests on one process-wide
 * test record: StartInterruptibleTest fills it and marks it running, the console handler acts only
 * in that state, and it then blocks until EndInterruptibleTest resets the state. A command that
 * starts a test therefore has to end it on every path, or a waiting handler never returns.
 */
#include "commands/DiagResults.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cli/MgmtLib.h"
#include "cli/RunState.h"
#include "plat/clock.h"
#include "plat/process.h"

namespace portcmd::commands {

namespace {

// Pause between two looks at the state while the handler waits, so the handler may return up to
// about this long after the test has ended.
constexpr uint32_t kCancelWaitMs = 1000;

struct ResultText {
  uint32_t code;
  const char* text;
};
// The codes have a gap (20 to 22 have no row), so the table is searched by code and cannot be
// indexed.
constexpr ResultText kResultTexts[] = {
    {0, "Success"},
    {1, "General Error"},
    {2, "Link Down"},
    {3, "I/O Error"},
    {4, "Timeout"},
    {5, "Transmit Error"},
    {6, "Receive Error"},
    {7, "Mailbox Error"},
    {8, "Error: Echo not supported by target"},
    {9, "Error: Echo Failed"},
    {10, "Error: Target Unreachable"},
    {11, "Error: HBA temperature exceeded operational range. Adapter stopped.\n\nPlease see the product documentation"},
    {12, "Error: Failed to allocate resource"},
    {13, "Error: Another diagnostic test is running. Please try again"},
    {14, "Error: Sequence Timeout"},
    {15, "Error: Bus reset received during test"},
    {16, "Error: Read-Write test is running"},
    {17, "Error: Driver busy. Please try again"},
    {18, "Error: Mailbox not ready"},
    {19, "Error: Port not ready"},
    {23, "Error: Cannot connect"},
    {24, "Error: Echo data did not match original data"},
    {25, "Error: Connection Failed"},
    {26, "Error: Socket Connection Failed"},
};

// One name per bit of a phase's local and remote error words, bit 0 first.
constexpr const char* kErrorBitNames[32] = {
    "GENERIC",       "ENC_IN",        "CRC",          "TRUNC",         "TOOLONG",       "BAD_EOF",
    "ENC_OUT",       "BAD_OS",        "C3_DISCARD",   "RX_C3_TIMEOUT", "TX_C3_TIMEOUT", "UNROUTABLE",
    "UNREACHABLE",   "OTHER_DISCARD", "LINK_FAILURE", "SYNC_LOSS",     "SIGNAL_LOSS",   "PRIM_SEQ_PROTO",
    "INV_TX_WORD",   "INVALID_CRC",   "DELIMITER_ERR", "ADDR_ID_ERR",  "LINK_RESET_IN", "LINK_RESET_OUT",
    "PORT_OLS_IN",   "PORT_OLS_OUT",  "INV_ARB",      "SINGLE_CREDIT_LOSS", "MULTI_CREDIT_LOSS", "RESERVED_2",
    "RESERVED_1",    "RESERVED_0",
};

const char* PhaseResultName(uint32_t result) {
  static constexpr const char* kNames[] = {"Passed", "Skipped", "Failed", "Stopped"};
  return result < 4 ? kNames[result] : "";
}

// Kinds 0xD2 to 0xD6 are shifted to index from zero: 0xD4 gives entry 2, "Reverse Optical
// Loopback". Other kinds leave the column blank.
const char* PhaseKindName(uint32_t kind) {
  static constexpr const char* kNames[] = {"Electrical Loopback", "Optical Loopback", "Reverse Optical Loopback",
                                           "Link Traffic", "Reverse Link Traffic"};
  return kind >= 0xD2 && kind <= 0xD6 ? kNames[kind - 0xD2] : "";
}

// The phase table's columns; a field overwrites only its own characters,
// and the line ends at column 76 whatever ran into it.
enum PhaseColumn : size_t { kKindColumn = 0, kResultColumn = 26, kLatencyColumn = 36, kLocalColumn = 46,
                            kRemoteColumn = 61, kLineEnd = 76 };

// The buffer holds no terminating null: Put copies only the characters of a field, and Print
// bounds its output by precision. Anything that reads text_ has to bring its own length.
class PhaseLine {
 public:
  PhaseLine() { Clear(); }
  void Clear() { std::memset(text_, ' ', sizeof text_); }
  void Put(size_t column, const char* field) {
    // Limits the copy to the room right of the column, 19 characters at column 61. The column must
    // not exceed the buffer size, or the unsigned subtraction wraps. Print cuts further:
    // "MULTI_CREDIT_LOSS" at column 61 comes out as "MULTI_CREDIT_LO".
    const size_t length = std::min(std::strlen(field), sizeof text_ - column);
    std::memcpy(text_ + column, field, length);
  }
  void Print() const { Out("%.*s\n", static_cast<int>(kLineEnd), text_); }

 private:
  char text_[80];
};

// The name of the lowest bit of 'bits' not yet printed, and that bit
// taken out; none when no bit is left.
const char* TakeLowestBit(uint32_t& bits) {
  if (bits == 0) return nullptr;
  // The zero test above is required, as __builtin_ctz is undefined for 0. With bits 0xC the index
  // is 2 ("CRC") and 0x8 stays for the next call.
  const int bit = __builtin_ctz(bits);
  bits &= bits - 1;
  return kErrorBitNames[bit];
}

}  // namespace

const char* DiagResultText(uint32_t code) {
  static char shared[256];
  const char* text = "Unknown";
  for (const ResultText& row : kResultTexts) {
    if (row.code == code) text = row.text;
  }
  std::snprintf(shared, sizeof shared, "%s", text);
  return shared;
}

std::string FormatElapsedTime(uint32_t milliseconds) {
  // Fractions of a second are dropped. 3725000 ms gives 3725 s, printed as 1 hour, 2 minutes and 5
  // seconds.
  const uint32_t s = milliseconds / 1000;
  char text[128];
  if (s < 59) {
    std::snprintf(text, sizeof text, "%u second(s)\n", s);
  } else if (s < 3599) {
    std::snprintf(text, sizeof text, "%u minute(s), %u second(s)\n", s / 60, s % 60);
  } else if (s < 86399) {
    std::snprintf(text, sizeof text, "%u hour(s) %u minute(s), %u second(s)\n", s / 3600, s % 3600 / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%u day(s), %u hour(s) %u minute(s), %u second(s)\n", s / 86400,
                  s % 86400 / 3600, s % 3600 / 60, s % 60);
  }
  return text;
}

void PrintDPortPhase(const RM_DPortStage& phase) {
  // The flag decides what the other words mean: without it the second word is the latency, with it
  // the second and third are error bits. The low byte of the first word is the result and the next
  // byte the kind, so 0xD302 in the low half reads "Optical Loopback", "Failed".
  const bool errors = (phase.FirstWord & RM_DPORT_STAGE_THIRD_VALID) != 0;
  PhaseLine line;
  line.Put(kKindColumn, PhaseKindName((phase.FirstWord >> 8) & 0xFF));
  line.Put(kResultColumn, PhaseResultName(phase.FirstWord & 0xFF));
  if (!errors) {
    line.Put(kLatencyColumn, std::to_string(phase.SecondWord).c_str());
    line.Print();
    return;
  }
  line.Put(kLatencyColumn, "n/a");
  uint32_t local = phase.SecondWord, remote = phase.ThirdWord;
  bool first = true;
  // The first pass prints even when both words are 0, so a phase always gets its line. Later lines
  // are cleared first and carry error names only: local 0x5 with remote 0x2 prints GENERIC beside
  // ENC_IN, then CRC alone.
  while (first || local != 0 || remote != 0) {
    if (!first) line.Clear();
    if (const char* name = TakeLowestBit(local)) line.Put(kLocalColumn, name);
    if (const char* name = TakeLowestBit(remote)) line.Put(kRemoteColumn, name);
    line.Print();
    first = false;
  }
}

RunningDiagTest& RunningTest() {
  static RunningDiagTest test;
  return test;
}

void StartInterruptibleTest(RM_HostAddr host, HBA_WWN port) {
  static std::once_flag installed;
  std::call_once(installed, [] { plat::setConsoleCtrlHandler(DiagConsoleCtrlHandler); });
  RunningDiagTest& test = RunningTest();
  test.host = host;
  test.port = port;
  // Overwrites the id of an earlier test, so that a cancel arriving before the new id is known
  // does not name the old test.
  test.testId.store(0xFFFFFFFFu);
  test.state.store(RunningDiagTest::kRunning, std::memory_order_release);
}

void EndInterruptibleTest() { RunningTest().state.store(RunningDiagTest::kNone, std::memory_order_release); }

bool DiagConsoleCtrlHandler(uint32_t type) {
  RunningDiagTest& test = RunningTest();
  if (type != plat::kCtrlCEvent && type != plat::kCtrlBreakEvent) return false;
  if (test.state.load(std::memory_order_acquire) != RunningDiagTest::kRunning) return false;
  Out("\nTest being canceled. Stopping test...\n");
  // Flushed now because the cancel call and the wait below can keep the message in the buffer for
  // a long time.
  std::fflush(Con().out);
  RMCALL(RM_DiagCancelDiagnostic)(test.host, test.port, test.testId.load());
  while (test.state.load(std::memory_order_acquire) != RunningDiagTest::kNone) plat::sleepMs(kCancelWaitMs);
  return false;
}

}  // namespace portcmd::commands
