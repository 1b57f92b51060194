// The Fibre Channel test bodies over the simulated adapters: an older board
// (SLI-3 mailboxes) and a newer one (SLI-4) with a target behind it.
#include <cstring>
#include <functional>
#include <vector>

#include "DiagLab.h"
#include "access/ZdlCalls.h"
#include "maint/diag/DiagBodies.h"
#include "maint/diag/DiagTests.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "base/Settings.h"
#include "base/Trace.h"

namespace {

using namespace diag;

using diagtest::kNewer;
using diagtest::kOlder;
// These control codes select requests in the simulated log through Requests(), and two of them
// also name the request that faults::onControl makes fail. They have to match what the driver
// library sends, or the log checks would find nothing.
constexpr uint32_t kMiniportEls = 0x80000132;
constexpr uint32_t kMiniportDumpEnv = 0x80000128;
constexpr uint32_t kMiniportReset = 0x80000127;

// Driver answers of the loopback transfers that the library folds into 1:
// the next transfers answer these, then the simulated driver answers.
std::vector<int> gLoopbackAnswers;
// Takes the place of the library's transfer entry point. A scripted 0 is used up and handed on to
// the simulated driver, so it stands for a normal transfer; another value is returned without any
// transfer. With {9, 9, 9} the first three calls answer 9 and the fourth reaches the driver.
int ScriptedLoopback(uint32_t board, ZDL_LOOPBACK* test) {
  if (gLoopbackAnswers.empty()) return ZDL_RunLoopbackTest(board, test);
  const int answer = gLoopbackAnswers.front();
  gLoopbackAnswers.erase(gLoopbackAnswers.begin());
  return answer == 0 ? ZDL_RunLoopbackTest(board, test) : answer;
}

// What a cycle does besides its transfer (a cancel arriving meanwhile).
std::function<void()> gDuringCycle;

// The transmit buffers of the loopback transfers, as the driver got them.
std::vector<std::vector<uint8_t>> gLoopbackSent;
// Copies the transmit buffer before anything else runs, since it belongs to the calling body and
// may be gone by the time the test looks. It then goes through ScriptedLoopback, so recording, a
// cancel and scripted answers can be combined.
int RecordingLoopback(uint32_t board, ZDL_LOOPBACK* test) {
  gLoopbackSent.emplace_back(test->transmit, test->transmit + test->length);
  if (gDuringCycle) gDuringCycle();
  return ScriptedLoopback(board, test);
}

// Loopback set-up and end: the next calls answer these, then the driver.
std::vector<int> gConfigAnswers, gEndAnswers;
// The mode of each set-up call, noted even when the call is answered from the script, so a test
// can check retries that did not reach the driver.
std::vector<uint32_t> gConfigModes;
// Unlike in ScriptedLoopback, a scripted 0 is returned as it is here: the caller sees success
// although the simulated board was not put into loopback mode.
int ScriptedConfig(uint32_t board, uint32_t mode, uint32_t wait) {
  gConfigModes.push_back(mode);
  if (gConfigAnswers.empty()) return ZDL_ConfigLoopback(board, mode, wait);
  const int answer = gConfigAnswers.front();
  gConfigAnswers.erase(gConfigAnswers.begin());
  return answer;
}
// A scripted 0 also reports success without calling the driver, which one LoopbackSetup row uses
// to get past the end step and on to the failing reset.
int ScriptedEnd(uint32_t board) {
  if (gEndAnswers.empty()) return ZDL_EndLoopback(board);
  const int answer = gEndAnswers.front();
  gEndAnswers.erase(gEndAnswers.begin());
  return answer;
}

// ELS requests as sent, and a change the reply gets on its way back.
std::vector<std::vector<uint8_t>> gElsSent;
// Applied after a successful send, to the reply and the size the driver reported. It may hold
// references to a test's locals, so TearDown has to clear it.
std::function<void(uint8_t* reply, uint32_t size)> gElsReplyChange;
// Records the request, lets a cancel arrive, sends through the simulated driver and then alters
// the reply. The body under test compares the altered bytes, which is how a payload error is
// produced without touching the simulated target.
int RecordingEls(uint32_t board, uint8_t* destination, uint8_t* request, int32_t size, uint8_t* reply,
                 uint32_t* replySize) {
  gElsSent.emplace_back(request, request + size);
  if (gDuringCycle) gDuringCycle();
  const int answer = ZDL_SendELSCmd(board, destination, request, size, reply, replySize);
  if (answer == 0 && gElsReplyChange) gElsReplyChange(reply, *replySize);
  return answer;
}

// The transmit buffers of the PCI loopback mailboxes (0x84), read through
// the address the mailbox carries, on either mailbox path.
std::vector<std::vector<uint8_t>> gPciSent;
// Has to run before the mailbox is issued, while the body's buffer is still alive, because it
// follows a raw address out of the mailbox. Mailboxes with another command are skipped, as their
// words hold no such address.
void RecordPciTransmit(const uint8_t* mailbox) {
  if (mailbox[1] != 0x84) return;
  // The address is split into a low word at byte 12 and a high word at byte 16. The high word is
  // widened before the shift, since shifting a 32-bit value by 32 is undefined.
  const uint64_t address = plat::LoadU32(mailbox, 12) | static_cast<uint64_t>(plat::LoadU32(mailbox, 16)) << 32;
  const auto* transmit = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
  // The length is in the low 24 bits of the word at byte 8; the top byte is masked off so that it
  // cannot inflate the size of the copy.
  gPciSent.emplace_back(transmit, transmit + (plat::LoadU32(mailbox, 8) & 0xFFFFFF));
}
std::vector<uint8_t> gMboxCommands;  // the commands of the SLI-3 mailbox requests
// One entry is recorded per call, before the library starts its own retries. Counting
// gMboxCommands therefore gives the requests a body made, not the tries the driver made of them.
int RecordingMbox(uint32_t board, uint8_t* mailbox, uint32_t in, uint32_t out, int32_t retries, uint32_t delayMs) {
  gMboxCommands.push_back(mailbox[1]);
  RecordPciTransmit(mailbox);
  return ZDL_IssueMboxWithRetry(board, mailbox, in, out, retries, delayMs);
}
// The SLI-4 counterpart takes one word count in place of separate in and out sizes. It records PCI
// transmit buffers but no commands, so gMboxCommands says nothing about the newer board.
int RecordingMboxV2(uint32_t board, uint8_t* mailbox, uint32_t words, int32_t retries, uint32_t delayMs) {
  RecordPciTransmit(mailbox);
  return ZDL_IssueMboxWithRetryV2(board, mailbox, words, retries, delayMs);
}

// The bytes a buffer of this size holds for a pattern: the pattern
// repeated, or 0, 1, ..., 255, 0, ... without one.
std::vector<uint8_t> Filled(size_t size, const std::string& pattern) {
  std::vector<uint8_t> out(size);
  // The modulo restarts the pattern without regard to whether it divides the size. With "ABCDEFGH"
  // and 4096 bytes, index 4095 gives 4095 % 8 = 7, so the buffer ends on 'H'.
  for (size_t i = 0; i < size; ++i)
    out[i] = pattern.empty() ? static_cast<uint8_t>(i) : static_cast<uint8_t>(pattern[i % pattern.size()]);
  return out;
}

// Base of the board tests. SetUp builds the two simulated adapters and finds the target's port
// name; a test then swaps library entry points or plants faults, runs a body directly and checks
// the results together with the request log. The scripts and recordings are globals because the
// entry points are plain functions, so TearDown has to empty them.
class BodiesTest : public diagtest::DiagLab {
 protected:
  // Puts the library's entry points back first, then empties the scripts, since both outlive the
  // fixture and would leak into the next test of the process. The two callbacks matter most: they
  // may capture a finished test's locals by reference.
  void TearDown() override {
    kvtaccess::ResetZdlEntryPoints();
    gLoopbackAnswers.clear();
    gLoopbackSent.clear();
    gConfigAnswers.clear();
    gEndAnswers.clear();
    gConfigModes.clear();
    gElsSent.clear();
    gPciSent.clear();
    gMboxCommands.clear();
    gElsReplyChange = nullptr;
    gDuringCycle = nullptr;
    DiagLab::TearDown();
  }
  // Builds one port on each of two adapters, with the target added to the second. The port name is
  // looked up in the finished lab instead of being written down, so the echo tests keep working if
  // the builder numbers its ports differently.
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("older", 0xF100, 1).fcAdapter("newer", 0xE200, 1).targets(0, 1, 1);
    Start(b.build());
    // The tests rely on kOlder and kNewer meaning these two families. A fatal failure in SetUp
    // keeps gtest from running the test body, so no case goes on with the wrong board.
    ASSERT_EQ(core::GetBoardFamily(kOlder), 0xF100);
    ASSERT_EQ(core::GetBoardFamily(kNewer), 0xE200);
    for (const auto& a : lab_.adapters)
      if (a.id == "newer") target_ = a.ports.at(0).functions.at(0).fc.targets.at(0).wwpn;
    // Drops what was logged during start-up, so that counts and "no request" checks see the test's
    // own traffic.
    simhw::clearRequestLog();
  }
  // Edits the simulated board's state in place. The assertion is fatal to this helper alone: on
  // failure it returns here and the calling test goes on, already marked as failed.
  void State(int32_t board, const std::function<void(nlohmann::json&)>& fn) {
    ASSERT_TRUE(simhw::updateBoardState(ScsiPortOf(board), fn));
  }
  // The mailbox commands a board received, in order.
  std::vector<uint32_t> Mailboxes(int32_t board) {
    std::vector<uint32_t> out;
    // Log entries without a "command" field are other kinds of driver request and are passed over.
    // Both boards share one log, so the device has to match too.
    for (const auto& r : simhw::readRequestLog())
      if (r.device == DeviceOf(board) && r.fields.contains("command")) out.push_back(r.fields["command"].get<uint32_t>());
    return out;
  }
  // Narrows the requests of one control code to one board, keeping their order, which the
  // self-test check of the dump flags depends on.
  std::vector<simhw::LoggedRequest> Requests(int32_t board, uint32_t code) {
    std::vector<simhw::LoggedRequest> out;
    for (const auto& r : simhw::requestsWithCode(code))
      if (r.device == DeviceOf(board)) out.push_back(r);
    return out;
  }
  // Value-initialisation zeroes the counters and statuses. The state starts as queued so that a
  // later check for kStateRunning shows that the body itself moved it on.
  static RM_DiagResults Fresh() {
    RM_DiagResults r{};
    r.State = kStateQueued;
    return r;
  }

  plat::FakeClock clock_;
  // Declared after clock_ because members are built in declaration order and destroyed in reverse:
  // the clock has to exist before it is installed and has to outlive the installation.
  plat::ScopedClock scoped_{clock_};
  std::array<uint8_t, 8> target_{};
};

// ---- PCI loopback ------------------------------------------------------------------------

struct PciRow {
  const char* name;
  // gtest finds this overload by argument lookup and prints the row's name in failure messages;
  // without it the parameter would show up as a dump of raw bytes.
  friend void PrintTo(const PciRow& r, std::ostream* os) { *os << r.name; }
  uint32_t cycles;
  uint32_t stopOnError;
  std::vector<uint32_t> statuses;  // mailbox statuses of the first transfers
  // The last value is compared with the result's Cycle field, which holds the number of failed
  // cycles, not the index of the current one. A failed cycle may also count as completed.
  uint32_t result, diagStatus, completed, cycleErrors;
};

class PciLoopback : public BodiesTest, public ::testing::WithParamInterface<PciRow> {};

TEST_P(PciLoopback, CyclesAndFailures) {
  const PciRow& row = GetParam();
  // Every try of a transfer's mailbox answers the status.
  std::vector<uint32_t> tries;
  // A transfer fails only when its three tries fail, so each status is tripled. {0xFC} becomes
  // three 0xFC answers, which use up the first cycle; the mailboxes of later cycles are answered
  // normally, hence one error in three cycles.
  for (uint32_t s : row.statuses) tries.insert(tries.end(), 3, s);
  if (!tries.empty()) simhw::faults::onMailbox(DeviceOf(kOlder), 0x84, tries);
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunPCILoopbackTest(kOlder, row.cycles, row.stopOnError, &r, 0, nullptr), row.result);
  // The body moves the state from queued to running and leaves it there on return, after failures
  // as well. Whoever calls it is left to record the end.
  EXPECT_EQ(r.State, kStateRunning);
  EXPECT_EQ(r.DiagStatus, row.diagStatus);
  EXPECT_EQ(r.CompletedCycles, row.completed);
  EXPECT_EQ(r.Cycle, row.cycleErrors);
  EXPECT_FALSE(IsDiagBusy(kOlder, kBusyPciLoopback));
}

// FailureGoesOn and FailureStops differ only in stopOnError: 3 completed cycles against 1, with
// the failed one counted in both. Overheated ends the run although stopOnError is 0, and its cycle
// counts neither as completed nor as failed. A status may thus end a run by itself, whatever the
// flag says.
INSTANTIATE_TEST_SUITE_P(
    Rows, PciLoopback,
    ::testing::Values(PciRow{"ZeroCycles", 0, 0, {}, 0, 0, 0, 0}, PciRow{"ThreeGood", 3, 0, {}, 0, 0, 3, 0},
                      PciRow{"FailureGoesOn", 3, 0, {0xFC}, 148, 7, 3, 1},
                      PciRow{"FailureStops", 3, 1, {0xFC}, 148, 7, 1, 1},
                      PciRow{"ResetStatus", 2, 0, {0xFE}, 254, 4, 2, 1},
                      PciRow{"Overheated", 3, 0, {0xFA}, 231, 11, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodiesTest, PciLoopbackSendsTheTransferSizesOnEitherMailboxPath) {
  // Both boards run before the log is read, so the second loop has to separate them by device. Two
  // cycles should give two 0x84 mailboxes on each.
  for (int32_t board : {kOlder, kNewer}) {
    RM_DiagResults r = Fresh();
    EXPECT_EQ(Diag_RunPCILoopbackTest(board, 2, 0, &r, 0, "AB"), 0u);
    EXPECT_EQ(r.CompletedCycles, 2u);
  }
  for (int32_t board : {kOlder, kNewer}) {
    int transfers = 0;
    for (const auto& q : simhw::readRequestLog()) {
      if (q.device != DeviceOf(board) || !q.fields.contains("command") || q.fields["command"] != 0x84) continue;
      // The low 24 bits carry the transfer size, 0x400 or 1024 bytes, the same size
      // PciLoopbackTransmitsThePattern expects of the buffer.
      EXPECT_EQ(q.fields["word2"].get<uint32_t>() & 0xFFFFFF, 0x400u);
      ++transfers;
    }
    EXPECT_EQ(transfers, 2) << "board " << board;
  }
}

// A cancel that arrives while a cycle runs: that cycle completes and counts,
// no further cycle starts.
TEST_F(BodiesTest, CancelDuringACycleEndsTheRunBeforeTheNext) {
  RM_DiagResults r = Fresh();
  simhw::faults::onMailbox(DeviceOf(kOlder), 0x84, {0}, 50);
  // The hook stores the cancel when the fake clock moves, which is how it lands in the middle of a
  // run on a single thread. It refers to r, so it has to be removed before r goes out of scope.
  const uint64_t hook = plat::onClockAdvance([&] { StoreState(r.State, kStateCanceling); });
  // Ten cycles are asked for and one completes. The result is still 0: a cancel is not reported as
  // an error.
  EXPECT_EQ(Diag_RunPCILoopbackTest(kOlder, 10, 0, &r, 0, nullptr), 0u);
  plat::removeClockAdvance(hook);
  EXPECT_EQ(r.CompletedCycles, 1u);
}

// Busy marks set by the test itself, cleared when it ends: the table is the
// process's, and the next test of the process needs free boards.
class BusyMarks {
 public:
  BusyMarks() { InitDiagBusyTable(); }
  ~BusyMarks() {
    for (const auto& [board, bit] : marks_) ClearDiagBusy(board, bit);
  }
  // A copy would hold the same marks and clear them when it was destroyed, freeing boards that the
  // first object still means to keep busy.
  BusyMarks(const BusyMarks&) = delete;
  BusyMarks& operator=(const BusyMarks&) = delete;
  // Notes the mark for the destructor whether or not the table accepted it, so a board the table
  // ignores is simply cleared without having been set.
  void Set(int32_t board, uint32_t bit) {
    SetDiagBusy(board, bit);
    marks_.emplace_back(board, bit);
  }

 private:
  std::vector<std::pair<int32_t, uint32_t>> marks_;
};

// The marks add up as the test goes on, each set just before the body of its kind is started. The
// empty request log at the end is the main point: a refusal has to come before anything is sent,
// or it would disturb the test already running on that board.
TEST_F(BodiesTest, ASecondTestOfAKindOnABoardIsRefused) {
  BusyMarks busy;
  simhw::clearRequestLog();
  RM_DiagResults r = Fresh();
  busy.Set(kOlder, kBusyPciLoopback);
  EXPECT_EQ(Diag_RunPCILoopbackTest(kOlder, 1, 0, &r, 0, nullptr), 60u);
  busy.Set(kOlder, kBusyLoopback);
  EXPECT_EQ(Diag_RunLoopbackTest(kOlder, 1, 1, 0, &r, 0, nullptr), 60u);
  EXPECT_EQ(r.DiagStatus, 1u);
  busy.Set(kOlder, kBusyEcho);
  EXPECT_EQ(Diag_RunEchoTest(kOlder, target_.data(), 1, 0, &r, 0, nullptr), 60u);
  busy.Set(kOlder, kBusyPost);
  EXPECT_EQ(Diag_RunPostTest(kOlder, &r), 60u);
  busy.Set(kNewer, kBusyDPort);
  // The D_Port body has its own result structure and refuses with 1 instead of 60; the reason is
  // given in Words.
  RM_DiagResultsDPort d{};
  EXPECT_EQ(Diag_RunDPortTest(kNewer, &d), 1u);
  EXPECT_EQ(d.Words[1], kDPortOtherRunning);
  EXPECT_EQ(d.Words[5], 1u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  // Converged functions are never marked.
  busy.Set(300, kBusyPost);
  // The mark set on board 300 just above must have had no effect, so this reads back as not busy.
  EXPECT_FALSE(IsDiagBusy(300, kBusyPost));
}

// A plain TEST, as filling a buffer needs no board. The same buffer is refilled each time, so
// every check also shows that the earlier contents were overwritten.
TEST(PatternTest, FillsTheBuffer) {
  uint8_t b[20] = {};
  FillWithPattern(b, sizeof b, "ABCDEFGH");
  // Twenty bytes is no multiple of eight, so the last copy is cut short: two full patterns and
  // then "ABCD".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 20), "ABCDEFGHABCDEFGHABCD");
  FillWithPattern(b, sizeof b, "Z");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 20), std::string(20, 'Z'));
  FillWithPattern(b, sizeof b, "ABCDEFGHIJ");  // at most 8 characters count
  // If all ten characters counted, index 8 would hold 'I'. Finding 'A' shows that the pattern
  // restarts after its eighth character.
  EXPECT_EQ(b[8], 'A');
  FillWithPattern(b, sizeof b, nullptr);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[19], 19);
}

// ---- Fibre Channel loopback ---------------------------------------------------------------

struct LoopbackRow {
  const char* name;
  // Lets gtest name the row in its messages, as for PciRow.
  friend void PrintTo(const LoopbackRow& r, std::ostream* os) { *os << r.name; }
  uint32_t cycles;
  uint32_t stopOnError;
  std::vector<uint32_t> answers;  // driver answers of the first transfers
  int miscompareAt;               // -1: the loop is sound
  // A miscompare counts as a receive error and answer 6 as a transmit error; the other failures in
  // the rows raise the cycle errors alone.
  uint32_t result, diagStatus, completed, cycleErrors, recvErrors, xmitErrors;
};

class Loopback : public BodiesTest, public ::testing::WithParamInterface<LoopbackRow> {};

TEST_P(Loopback, Cycles) {
  const LoopbackRow& row = GetParam();
  gLoopbackAnswers.assign(row.answers.begin(), row.answers.end());
  // Installed for every row. With an empty script it passes straight through to the simulated
  // driver, so the sound and miscompare rows still run real transfers.
  kvtaccess::ZdlEntries().RunLoopbackTest = ScriptedLoopback;
  // Offset 0 is a real position, the first byte, which is why "no miscompare" is -1 and the test
  // is for >= 0.
  if (row.miscompareAt >= 0) State(kOlder, [&](nlohmann::json& s) { s["loopbackMiscompareAt"] = row.miscompareAt; });
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunLoopbackTest(kOlder, 1, row.cycles, row.stopOnError, &r, 0, nullptr), row.result);
  EXPECT_EQ(r.State, kStateRunning);
  EXPECT_EQ(r.DiagStatus, row.diagStatus);
  EXPECT_EQ(r.CompletedCycles, row.completed);
  EXPECT_EQ(r.Cycle, row.cycleErrors);
  EXPECT_EQ(r.ReceiveErrors, row.recvErrors);
  EXPECT_EQ(r.TransmitErrors, row.xmitErrors);
  // Loopback mode is set up (INIT_LINK) and ended (the adapter reset) every time.
  const auto mailboxes = Mailboxes(kOlder);
  EXPECT_NE(std::find(mailboxes.begin(), mailboxes.end(), 0x05u), mailboxes.end());
  EXPECT_FALSE(Requests(kOlder, kMiniportReset).empty());
}

// Answer 9 is retried within a cycle: after three of them the fourth transfer succeeds and no
// error is counted, while a fourth 9 fails that cycle and the next one passes, giving 2 completed
// with 1 error. Answer 1 in the first cycle starts the count again without leaving a trace in the
// counters. Answer 2 ends the run although stopOnError is 0. Offset 4095 is the last byte of the
// 4096-byte buffer.
INSTANTIATE_TEST_SUITE_P(
    Rows, Loopback,
    ::testing::Values(LoopbackRow{"ZeroCycles", 0, 0, {}, -1, 0, 0, 0, 0, 0, 0},
                      LoopbackRow{"TwoGood", 2, 0, {}, -1, 0, 0, 2, 0, 0, 0},
                      LoopbackRow{"MiscompareEveryCycle", 3, 0, {}, 100, 1, 6, 3, 3, 3, 0},
                      LoopbackRow{"MiscompareStops", 3, 1, {}, 4095, 1, 6, 1, 1, 1, 0},
                      LoopbackRow{"MiscompareAtTheFirstByte", 2, 0, {}, 0, 1, 6, 2, 2, 2, 0},
                      LoopbackRow{"TransmitError", 2, 0, {6}, -1, 1, 5, 2, 1, 0, 1},
                      LoopbackRow{"DriverStatus3", 2, 0, {3}, -1, 1, 12, 2, 1, 0, 0},
                      LoopbackRow{"DriverStatus8", 2, 1, {8}, -1, 1, 16, 1, 1, 0, 0},
                      LoopbackRow{"LinkDownStops", 3, 0, {2}, -1, 253, 2, 1, 1, 0, 0},
                      LoopbackRow{"BusyRetriedThreeTimes", 2, 0, {9, 9, 9}, -1, 0, 0, 2, 0, 0, 0},
                      LoopbackRow{"BusyFourTimesFails", 2, 0, {9, 9, 9, 9}, -1, 1, 17, 2, 1, 0, 0},
                      LoopbackRow{"NotReadyFirstCycleRestarts", 2, 0, {1}, -1, 0, 0, 2, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The internal flag selects loopback mode 1; any other Fibre Channel
// loopback runs in mode 2 (external), whose link flags differ.
TEST_F(BodiesTest, InternalFlagSelectsTheLoopbackMode) {
  std::vector<uint32_t> flags;
  for (uint32_t internal : {1u, 0u}) {
    // Cleared for each mode, or the second pass would collect the first run's INIT_LINK again and
    // the list would have three entries.
    simhw::clearRequestLog();
    RM_DiagResults r = Fresh();
    Diag_RunLoopbackTest(kOlder, internal, 1, 0, &r, 0, nullptr);
    for (const auto& q : simhw::readRequestLog())
      if (q.device == DeviceOf(kOlder) && q.fields.contains("command") && q.fields["command"] == 0x05)
        flags.push_back(q.fields["word2"].get<uint32_t>() & 0xFFFF);
  }
  // Internal mode puts 1 in the low 16 bits of the mailbox's word 2 and external mode puts 4. The
  // exact comparison also requires a single INIT_LINK per run.
  EXPECT_EQ(flags, (std::vector<uint32_t>{1, 4}));
}

// Plants a miscompare at byte 9, which lies in the second repetition of the eight-character
// pattern, and expects it to be reported as status 6. The buffer contents themselves are compared
// in LoopbackTransmitBuffer.
TEST_F(BodiesTest, LoopbackTransmitsThePatternRepeated) {
  State(kOlder, [](nlohmann::json& s) { s["loopbackMiscompareAt"] = 9; });
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunLoopbackTest(kOlder, 1, 1, 0, &r, 0, "12345678"), 1u);
  EXPECT_EQ(r.DiagStatus, 6u);
}

// ---- ELS ECHO -------------------------------------------------------------------------------

struct EchoRow {
  const char* name;
  friend void PrintTo(const EchoRow& r, std::ostream* os) { *os << r.name; }
  uint32_t cycles;
  uint32_t stopOnError;
  // A change made to the simulated board before the run; a null function leaves the target
  // answering normally.
  std::function<void(nlohmann::json&)> state;
  uint32_t result, diagStatus, completed, cycleErrors;
};

class Echo : public BodiesTest, public ::testing::WithParamInterface<EchoRow> {};

// Besides the counters, the logged requests are checked for the ECHO code and the target's port
// name. With zero cycles there are no requests, so that loop has nothing to check.
TEST_P(Echo, Replies) {
  const EchoRow& row = GetParam();
  if (row.state) State(kNewer, row.state);
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunEchoTest(kNewer, target_.data(), row.cycles, row.stopOnError, &r, 0, nullptr), row.result);
  EXPECT_EQ(r.DiagStatus, row.diagStatus);
  EXPECT_EQ(r.CompletedCycles, row.completed);
  EXPECT_EQ(r.Cycle, row.cycleErrors);
  for (const auto& q : Requests(kNewer, kMiniportEls)) {
    EXPECT_EQ(q.fields["elsCode"], 0x10);
    EXPECT_EQ(q.fields["wwn"], simhw::wwnText(target_));
  }
}

// The reject reason decides whether the run goes on. 0x0B and 0x01 end it after one cycle even
// with stopOnError 0, since repeating the request would not help. 0x03, 0x05 and 0x09 give status
// 9 and let it continue; 0x07 continues as well, but with status 8. A corrupted payload ends the
// run at once with status 24.
INSTANTIATE_TEST_SUITE_P(
    Rows, Echo,
    ::testing::Values(
        EchoRow{"ThreeGood", 3, 0, nullptr, 0, 0, 3, 0}, EchoRow{"ZeroCycles", 0, 0, nullptr, 0, 0, 0, 0},
        EchoRow{"NotSupportedStopsWithoutStopOnError", 3, 0,
                [](nlohmann::json& s) { s["elsRejectReason"] = 0x0B; }, 1, 8, 1, 1},
        EchoRow{"InvalidCommandStops", 3, 0, [](nlohmann::json& s) { s["elsRejectReason"] = 0x01; }, 1, 8, 1, 1},
        EchoRow{"LogicalBusyGoesOn", 3, 0, [](nlohmann::json& s) { s["elsRejectReason"] = 0x09; }, 1, 9, 3, 3},
        EchoRow{"LogicalBusyStopsOnError", 3, 1, [](nlohmann::json& s) { s["elsRejectReason"] = 0x09; }, 1, 9, 1,
                1},
        EchoRow{"UnableToPerformGoesOn", 2, 0, [](nlohmann::json& s) { s["elsRejectReason"] = 0x03; }, 1, 9, 2, 2},
        EchoRow{"ProtocolErrorGoesOn", 2, 0, [](nlohmann::json& s) { s["elsRejectReason"] = 0x05; }, 1, 9, 2, 2},
        EchoRow{"OtherReasonGoesOn", 2, 0, [](nlohmann::json& s) { s["elsRejectReason"] = 0x07; }, 1, 8, 2, 2},
        EchoRow{"CorruptedPayloadFailsACycle", 3, 0, [](nlohmann::json& s) { s["elsCorruptEcho"] = true; }, 1, 24,
                1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodiesTest, EchoToAnUnreachableOrDownPort) {
  // A port name that does not belong to the simulated target. The echo gives up after one of its
  // three cycles, with status 10.
  const uint8_t nobody[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x42};
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunEchoTest(kNewer, nobody, 3, 0, &r, 0, nullptr), 1u);
  EXPECT_EQ(r.DiagStatus, 10u);
  EXPECT_EQ(r.CompletedCycles, 1u);
  ASSERT_TRUE(simhw::setLinkState(ScsiPortOf(kNewer), false));
  // Starts over with zeroed results, so the counters and status checked below come from the
  // link-down run and not from the one before.
  r = Fresh();
  EXPECT_EQ(Diag_RunEchoTest(kNewer, target_.data(), 3, 0, &r, 0, nullptr), 253u);
  EXPECT_EQ(r.DiagStatus, 2u);
  EXPECT_EQ(r.Cycle, 1u);
}

// What the loopback sends: 4096 bytes of the pattern repeated (or the byte
// counter without one), the same buffer every cycle.
TEST_F(BodiesTest, LoopbackTransmitBuffer) {
  // TearDown puts the library's own entry point back, so the replacement needs no undoing here.
  kvtaccess::ZdlEntries().RunLoopbackTest = RecordingLoopback;
  for (const std::string pattern : {"", "Z", "ABCDEFGH"}) {
    gLoopbackSent.clear();
    RM_DiagResults r = Fresh();
    EXPECT_EQ(Diag_RunLoopbackTest(kOlder, 1, 2, 0, &r, 0, pattern.c_str()), 0u) << pattern;
    // Two cycles have to give two recorded buffers. Without this check, a body that sent nothing
    // would pass, as the loop below would compare nothing.
    ASSERT_EQ(gLoopbackSent.size(), 2u) << pattern;
    for (const auto& sent : gLoopbackSent) EXPECT_EQ(sent, Filled(4096, pattern)) << pattern;
  }
}

// The PCI loopback's transmit buffer: 1024 bytes of the pattern repeated.
TEST_F(BodiesTest, PciLoopbackTransmitsThePattern) {
  // Both mailbox entry points are replaced because the two boards use different ones; recording
  // just one would leave the other board's list empty.
  kvtaccess::ZdlEntries().IssueMboxWithRetry = RecordingMbox;
  kvtaccess::ZdlEntries().IssueMboxWithRetryV2 = RecordingMboxV2;
  for (int32_t board : {kOlder, kNewer}) {
    for (const std::string pattern : {"Z", "ABCDEFGH"}) {
      // Emptied for every combination of board and pattern, so the count of two below refers to a
      // single run.
      gPciSent.clear();
      RM_DiagResults r = Fresh();
      EXPECT_EQ(Diag_RunPCILoopbackTest(board, 2, 0, &r, 0, pattern.c_str()), 0u);
      ASSERT_EQ(gPciSent.size(), 2u) << board << " " << pattern;
      for (const auto& sent : gPciSent) EXPECT_EQ(sent, Filled(1024, pattern)) << board << " " << pattern;
    }
  }
}

// Loopback mode that cannot be set up at once: the retry ends it (or resets
// the adapter), sets it up again, resets and makes a last attempt.
struct LoopbackSetupRow {
  const char* name;
  friend void PrintTo(const LoopbackSetupRow& r, std::ostream* os) { *os << r.name; }
  std::vector<int> config, end;    // answers of the set-ups and ends, then the driver's
  std::vector<uint32_t> resets;    // driver return codes of the first resets
  uint32_t result, diagStatus, completed;
};

class LoopbackSetup : public BodiesTest, public ::testing::WithParamInterface<LoopbackSetupRow> {};

// Drives the set-up sequence by its failures: up to three set-up attempts, with an end or a reset
// between them. Once a script is used up the simulated driver answers, so a short list means that
// the next attempt succeeds.
TEST_P(LoopbackSetup, Retries) {
  const LoopbackSetupRow& row = GetParam();
  gConfigAnswers = row.config;
  gEndAnswers = row.end;
  kvtaccess::ZdlEntries().ConfigLoopback = ScriptedConfig;
  kvtaccess::ZdlEntries().EndLoopback = ScriptedEnd;
  std::vector<simhw::faults::Step> resets;
  for (uint32_t rc : row.resets) resets.push_back(simhw::faults::Step::rc(rc));
  // Left out when the row has no codes, so that resets then work normally.
  if (!resets.empty()) simhw::faults::onControl(DeviceOf(kOlder), kMiniportReset, resets);
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunLoopbackTest(kOlder, 1, 2, 0, &r, 0, nullptr), row.result);
  EXPECT_EQ(r.DiagStatus, row.diagStatus);
  EXPECT_EQ(r.CompletedCycles, row.completed);
  // Every set-up asks for the mode the test was started with.
  EXPECT_EQ(gConfigModes, std::vector<uint32_t>(gConfigModes.size(), 1u));
  // The busy mark has to be released on the failing paths too, or the board would refuse further
  // loopback tests.
  EXPECT_FALSE(IsDiagBusy(kOlder, kBusyLoopback));
}

// {2, 2} fails two set-ups and the third succeeds; {2, 2, 2} uses up all three and gives status 4.
// For status 18 the end answers 1 and the reset that should make up for it fails. For status 19
// the end succeeds, the second set-up answers 1 and the next reset fails. Answer 7 gives result 4
// without a retry: a second attempt would have reached the driver and succeeded.
INSTANTIATE_TEST_SUITE_P(
    Rows, LoopbackSetup,
    ::testing::Values(LoopbackSetupRow{"SetUpOnTheRetry", {1}, {}, {}, 0, 0, 2},
                      LoopbackSetupRow{"SetUpByTheLastAttempt", {2, 2}, {}, {}, 0, 0, 2},
                      LoopbackSetupRow{"LinkNeverComesUp", {2, 2, 2}, {}, {}, 1, 4, 0},
                      LoopbackSetupRow{"NeverReady", {1, 1, 1}, {}, {}, 1, 1, 0},
                      LoopbackSetupRow{"EndAndResetFail", {2}, {1}, {2}, 1, 18, 0},
                      LoopbackSetupRow{"ResetBeforeTheLastAttemptFails", {2, 1}, {0}, {3}, 1, 19, 0},
                      LoopbackSetupRow{"UnknownAnswer", {7}, {}, {}, 4, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The echo payload as sent (the pattern repeated, or 0-99) and a reply
// that differs from it in one byte anywhere in the payload.
struct EchoPayloadRow {
  const char* name;
  friend void PrintTo(const EchoPayloadRow& r, std::ostream* os) { *os << r.name; }
  std::string pattern;
  int wrongByte;  // payload byte changed in the reply, -1 none
  // A differing byte is expected to end the run in its first cycle, so completed and cycleErrors
  // are both 1 in those rows.
  uint32_t result, diagStatus, completed, cycleErrors;
};

class EchoPayload : public BodiesTest, public ::testing::WithParamInterface<EchoPayloadRow> {};

TEST_P(EchoPayload, ComparesEveryByte) {
  const EchoPayloadRow& row = GetParam();
  kvtaccess::ZdlEntries().SendELSCmd = RecordingEls;
  if (row.wrongByte >= 0)
    gElsReplyChange = [&](uint8_t* reply, uint32_t size) {
      // Guards the write below against a reply shorter than expected. A fatal assertion returns
      // from the function it stands in, here the lambda, so the byte is then left alone.
      ASSERT_LT(4u + row.wrongByte, size);
      // Skips the four header bytes and flips one bit, which is sure to change the byte whatever
      // it held. Payload byte 99 is reply byte 103, the last of 104.
      reply[4 + row.wrongByte] ^= 0x01;
    };
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunEchoTest(kNewer, target_.data(), 3, 0, &r, 0, row.pattern.c_str()), row.result);
  EXPECT_EQ(r.DiagStatus, row.diagStatus);
  EXPECT_EQ(r.CompletedCycles, row.completed);
  EXPECT_EQ(r.Cycle, row.cycleErrors);
  // One request per completed cycle: a payload mismatch is not retried, and nothing more is sent
  // after the run has ended.
  ASSERT_EQ(gElsSent.size(), row.completed);
  // The request is the ECHO code and three zero bytes, followed by 100 bytes of payload, compared
  // whole so that a wrong header or length fails as well.
  std::vector<uint8_t> expected{0x10, 0, 0, 0};
  const std::vector<uint8_t> payload = Filled(100, row.pattern);
  expected.insert(expected.end(), payload.begin(), payload.end());
  for (const auto& sent : gElsSent) EXPECT_EQ(sent, expected);
}

// The wrong bytes sit at the first, a middle and the last position, so a comparison that starts
// late or ends early would be noticed.
INSTANTIATE_TEST_SUITE_P(Rows, EchoPayload,
                         ::testing::Values(EchoPayloadRow{"CounterPayload", "", -1, 0, 0, 3, 0},
                                           EchoPayloadRow{"OneCharacterPattern", "Z", -1, 0, 0, 3, 0},
                                           EchoPayloadRow{"EightCharacterPattern", "ABCDEFGH", -1, 0, 0, 3, 0},
                                           EchoPayloadRow{"FirstByteWrong", "", 0, 1, 24, 1, 1},
                                           EchoPayloadRow{"MiddleByteWrong", "Z", 57, 1, 24, 1, 1},
                                           EchoPayloadRow{"LastByteWrong", "ABCDEFGH", 99, 1, 24, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Driver failures of the ECHO request itself: a cycle fails with the
// driver's answer as the result; the second one ends the run.
struct EchoDriverRow {
  const char* name;
  friend void PrintTo(const EchoDriverRow& r, std::ostream* os) { *os << r.name; }
  // Used up one per request; requests after the last code are answered by the simulated driver as
  // usual.
  std::vector<uint32_t> returnCodes;
  uint32_t cycles, stopOnError;
  uint32_t result, diagStatus, completed, cycleErrors;
};

class EchoDriver : public BodiesTest, public ::testing::WithParamInterface<EchoDriverRow> {};

// The fault is planted at the control request below the library, so the library's own handling of
// a failed request is exercised too, unlike with a replaced SendELSCmd.
TEST_P(EchoDriver, Failures) {
  const EchoDriverRow& row = GetParam();
  std::vector<simhw::faults::Step> steps;
  for (uint32_t rc : row.returnCodes) steps.push_back(simhw::faults::Step::rc(rc));
  simhw::faults::onControl(DeviceOf(kNewer), kMiniportEls, steps);
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunEchoTest(kNewer, target_.data(), row.cycles, row.stopOnError, &r, 0, nullptr), row.result);
  EXPECT_EQ(r.DiagStatus, row.diagStatus);
  EXPECT_EQ(r.CompletedCycles, row.completed);
  EXPECT_EQ(r.Cycle, row.cycleErrors);
}

// One failure in three cycles leaves result 5 but status 0, and the run completes. With {5, 6} the
// second failure ends a run of five after two cycles, and the result is the later code, 6. With
// stopOnError the first failure already gives status 9.
INSTANTIATE_TEST_SUITE_P(
    Rows, EchoDriver,
    ::testing::Values(EchoDriverRow{"OneFailureGoesOn", {5}, 3, 0, 5, 0, 3, 1},
                      EchoDriverRow{"SecondFailureStops", {5, 6}, 5, 0, 6, 9, 2, 2},
                      EchoDriverRow{"FailureStopsOnError", {5}, 3, 1, 5, 9, 1, 1},
                      EchoDriverRow{"MoreDataIsAFailure", {7, 7}, 3, 0, 7, 9, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A cancel arriving while a cycle's transfer runs, in the loopback and echo
// tests (the PCI loopback's is above): that cycle completes and counts, no
// further cycle starts.
struct CancelRow {
  const char* name;
  friend void PrintTo(const CancelRow& r, std::ostream* os) { *os << r.name; }
  // The target comes in as an argument because the rows are made before any fixture exists; its
  // port name is known only after SetUp.
  std::function<uint32_t(RM_DiagResults*, const uint8_t* target)> run;
};

class CancelDuringACycle : public BodiesTest, public ::testing::WithParamInterface<CancelRow> {};

// Both transfer entry points are replaced although a row uses one of them, which keeps the rows
// free of set-up. The cancel is stored from inside the transfer, after the body has decided to run
// that cycle.
TEST_P(CancelDuringACycle, EndsTheRunBeforeTheNext) {
  RM_DiagResults r = Fresh();
  kvtaccess::ZdlEntries().RunLoopbackTest = RecordingLoopback;
  kvtaccess::ZdlEntries().SendELSCmd = RecordingEls;
  gDuringCycle = [&] { StoreState(r.State, kStateCanceling); };
  EXPECT_EQ(GetParam().run(&r, target_.data()), 0u);
  EXPECT_EQ(r.CompletedCycles, 1u);
  EXPECT_EQ(r.Cycle, 0u);
  // The body must leave the canceling state in place and not put its own running state back over
  // it.
  EXPECT_EQ(LoadState(r.State), kStateCanceling);
}

// The infinite row asks for 0xFFFFFFFF cycles with the infinite flag set, so the cancel is the one
// thing that ends it in practice. It also uses external mode, while the first row uses internal.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CancelDuringACycle,
    ::testing::Values(
        CancelRow{"Loopback",
                  [](RM_DiagResults* r, const uint8_t*) { return Diag_RunLoopbackTest(kOlder, 1, 10, 0, r, 0, nullptr); }},
        CancelRow{"InfiniteLoopback",
                  [](RM_DiagResults* r, const uint8_t*) {
                    return Diag_RunLoopbackTest(kOlder, 0, 0xFFFFFFFFu, 0, r, 1, "AB");
                  }},
        CancelRow{"Echo", [](RM_DiagResults* r, const uint8_t* target) {
                    return Diag_RunEchoTest(kNewer, target, 10, 0, r, 0, nullptr);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Transfers answered at once without the simulated driver (runs of many
// cycles), counted; the cancel lands in the transfer numbered gCancelAt.
uint32_t gTransfers = 0, gCancelAt = 0;
// Has to point at the running test's results before the first transfer. It refers to a local of
// that test, so each run sets it again.
RM_DiagResults* gCancelled = nullptr;
// Counts from 1, so gCancelAt is the number of the transfer in which the cancel lands; that
// transfer still completes and is counted.
void CountTransfer() {
  if (++gTransfers == gCancelAt) StoreState(gCancelled->State, kStateCanceling);
}
// Answers as a target would that accepts the ECHO: the payload comes back unchanged, so the body's
// comparison succeeds. The reply buffer has to hold at least as many bytes as the request.
int EchoAtOnce(uint32_t, uint8_t*, uint8_t* request, int32_t size, uint8_t* reply, uint32_t* replySize) {
  CountTransfer();
  std::memcpy(reply, request, static_cast<size_t>(size));
  // 0x02 is the accept code of an ELS reply; the ECHO code copied from the request would not mark
  // the reply as accepted.
  reply[0] = 0x02;
  *replySize = static_cast<uint32_t>(size);
  return 0;
}
// Reports success without touching the mailbox or the receive buffer, which is enough for the PCI
// loopback body to count the cycle as good.
int MboxAtOnce(uint32_t, uint8_t*, uint32_t, uint32_t, int32_t, uint32_t) {
  CountTransfer();
  return 0;
}
// The same answer for the SLI-4 form of the call, which has one size argument fewer.
int MboxV2AtOnce(uint32_t, uint8_t*, uint32_t, int32_t, uint32_t) {
  CountTransfer();
  return 0;
}

// What a body writes to RM.LOG with the firmware bit on.
std::string DiagTraceOf(const std::function<void()>& call) {
  // The order matters: the install folder comes first because the log's path is derived from it,
  // and the log's directory has to exist before the log is opened.
  coretest::setInstallFolder();
  const auto log = coretest::installFile("RM.LOG");
  std::filesystem::create_directories(log.parent_path());
  core::OpenRmLogFile();
  // Measured after opening, so older contents and anything written on opening are cut off from the
  // returned text.
  const size_t before = kvttest::readFile(log).size();
  // Tracing is on just around the call, so the text holds the body's own lines and later tests run
  // without it.
  core::RmIniSettings.LOG_MODE = core::kLogFirmware;
  call();
  core::RmIniSettings.LOG_MODE = 0;
  // Closed before it is read back, so that no line is still waiting to be written.
  core::CloseRmLogFile();
  return kvttest::readFile(log).substr(before);
}

// Copies the sent bytes back as a sound loop would, so the body's comparison finds no difference
// and the run stays free of errors.
int LoopbackAtOnce(uint32_t, ZDL_LOOPBACK* test) {
  CountTransfer();
  std::memcpy(test->receive, test->transmit, test->length);
  return 0;
}

// With the infinite flag the cycle count starts again after each block of
// 100,000 cycles, traced, so the run goes on past the count it was given
// until it is cancelled; without it the run stops at its count.
enum class Body { kEcho, kPciLoopback, kLoopback };
struct InfiniteRow {
  const char* name;
  friend void PrintTo(const InfiniteRow& r, std::ostream* os) { *os << r.name; }
  Body body;
  // The first value is the flag passed to the body, the second the total over the whole run,
  // including blocks finished before the count was restarted.
  uint32_t infinite, completed;
  const char* blockTrace;  // the line of the first block's end, or none
};

class InfiniteRun : public BodiesTest, public ::testing::WithParamInterface<InfiniteRow> {};

TEST_P(InfiniteRun, RestartsItsCount) {
  const InfiniteRow& row = GetParam();
  // One more than a block, so the counted runs cross the block border too and show that without
  // the flag there is neither a restart nor a trace line.
  constexpr uint32_t kCycles = 100001;
  // All the entry points a row may need are replaced, as going through the simulated driver
  // hundreds of thousands of times would be slow.
  kvtaccess::ZdlEntries().SendELSCmd = EchoAtOnce;
  kvtaccess::ZdlEntries().IssueMboxWithRetry = MboxAtOnce;
  kvtaccess::ZdlEntries().IssueMboxWithRetryV2 = MboxV2AtOnce;
  kvtaccess::ZdlEntries().RunLoopbackTest = LoopbackAtOnce;
  RM_DiagResults r = Fresh();
  gTransfers = 0;
  // Lies beyond kCycles, so a counted run ends at 100,001 before the cancel can land. An infinite
  // run passes two block ends, at 100,000 and 200,000, and is cancelled halfway through the third
  // block.
  gCancelAt = 250000;
  gCancelled = &r;
  // A value the rows do not expect, so that the 0 checked below has to come from a body that
  // really ran.
  uint32_t result = 99;
  const std::string trace = DiagTraceOf([&] {
    switch (row.body) {
      case Body::kEcho: result = Diag_RunEchoTest(kNewer, target_.data(), kCycles, 0, &r, row.infinite, "AB"); break;
      case Body::kPciLoopback: result = Diag_RunPCILoopbackTest(kOlder, kCycles, 0, &r, row.infinite, "AB"); break;
      case Body::kLoopback: result = Diag_RunLoopbackTest(kOlder, 1, kCycles, 0, &r, row.infinite, "AB"); break;
    }
  });
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(r.CompletedCycles, row.completed);
  EXPECT_EQ(r.Cycle, 0u);
  if (row.blockTrace != nullptr)
    EXPECT_NE(trace.find(row.blockTrace), std::string::npos) << trace;
  else
    EXPECT_EQ(trace.find("Cycle count="), std::string::npos) << trace;
}

// The trace lines are compared up to the line break. The loopback's line carries an extra
// TestType, which is 1 here because the test runs it in internal mode.
INSTANTIATE_TEST_SUITE_P(
    Rows, InfiniteRun,
    ::testing::Values(
        InfiniteRow{"EchoInfinite", Body::kEcho, 1, 250000,
                    "[Diag_RunEchoTest] Cycle count=(1)x100000. CycleErrors=0. RecvErrors=0. XmitErrors=0\n"},
        InfiniteRow{"EchoCounted", Body::kEcho, 0, 100001, nullptr},
        InfiniteRow{"PciLoopbackInfinite", Body::kPciLoopback, 1, 250000,
                    "[Diag_RunPCILoopbackTest] Cycle count=(1)x100000. CycleErrors=0. RecvErrors=0. XmitErrors=0\n"},
        InfiniteRow{"PciLoopbackCounted", Body::kPciLoopback, 0, 100001, nullptr},
        InfiniteRow{"LoopbackInfinite", Body::kLoopback, 1, 250000,
                    "[Diag_RunLoopbackTest] Cycle count=(1)x100000. TestType=1. CycleErrors=0. RecvErrors=0. "
                    "XmitErrors=0\n"},
        InfiniteRow{"LoopbackCounted", Body::kLoopback, 0, 100001, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- power-on self test -------------------------------------------------------------------

struct PostRow {
  const char* name;
  friend void PrintTo(const PostRow& r, std::ostream* os) { *os << r.name; }
  const char* outcome;
  uint32_t result, diagStatus;
  // Whether a reset request is expected in the log after the self test.
  bool reset;
  uint32_t busyFirst = 0;  // self-test requests answered busy before the outcome
  uint32_t selfTests = 1;  // the routine's self-test requests (each tried by the driver)
};

class Post : public BodiesTest, public ::testing::WithParamInterface<PostRow> {};

// Checks the course of the routine as well as its result: how many self-test requests it made,
// which environment dumps it asked for, whether it reset the board and whether it released the
// busy mark.
TEST_P(Post, Outcomes) {
  const PostRow& row = GetParam();
  State(kOlder, [&](nlohmann::json& s) { s["postResult"] = row.outcome; });
  // The driver tries each request 10 times: a busy request answers busy to all.
  if (row.busyFirst != 0) simhw::faults::onMailbox(DeviceOf(kOlder), 0x1A, std::vector<uint32_t>(10 * row.busyFirst, 0xFD));
  kvtaccess::ZdlEntries().IssueMboxWithRetry = RecordingMbox;
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunPostTest(kOlder, &r), row.result);
  // Counted where the body calls the library, so a request that the driver tries ten times is one
  // here. With one busy request and then a pass, the count is 2.
  EXPECT_EQ(std::count(gMboxCommands.begin(), gMboxCommands.end(), 0x1A), row.selfTests);
  EXPECT_EQ(r.State, kStateRunning);
  EXPECT_EQ(r.DiagStatus, row.diagStatus);
  std::vector<uint32_t> flags;
  for (const auto& q : Requests(kOlder, kMiniportDumpEnv)) flags.push_back(q.fields["flag"].get<uint32_t>());
  // Two dump requests in this order, flag 2 and then flag 3, whatever the outcome of the self
  // test, overheating included.
  EXPECT_EQ(flags, (std::vector<uint32_t>{2, 3}));
  const auto mailboxes = Mailboxes(kOlder);
  // Looks at the board's side of the log: the self test has to have reached the simulated adapter,
  // not just the library call.
  EXPECT_EQ(std::count(mailboxes.begin(), mailboxes.end(), 0x1Au) > 0, true);
  EXPECT_EQ(!Requests(kOlder, kMiniportReset).empty(), row.reset);
  EXPECT_FALSE(IsDiagBusy(kOlder, kBusyPost));
}

// In the Busy row the board itself keeps answering busy, so the routine gives up after four
// requests with result 150. BusyOnceThenPasses plants ten busy statuses, which use up the first
// request, and the second one passes. Overheated is the row in which no reset may follow.
INSTANTIATE_TEST_SUITE_P(Rows, Post,
                         ::testing::Values(PostRow{"Pass", "pass", 0, 0, true}, PostRow{"Fail", "fail", 1, 1, true},
                                           PostRow{"Busy", "busy", 150, 1, true, 0, 4},
                                           PostRow{"BusyOnceThenPasses", "pass", 0, 0, true, 1, 2},
                                           PostRow{"Overheated", "overheat", 231, 11, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A board that cannot be taken offline (SLI-4 boards take no diagnostic
// mode) is still reset, and the test passes.
TEST_F(BodiesTest, PostOnABoardThatCannotGoOfflineStillResets) {
  // No self-test mailbox may be sent to this board, yet exactly one reset is, and the result is
  // still 0.
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunPostTest(kNewer, &r), 0u);
  EXPECT_EQ(r.DiagStatus, 0u);
  const auto mailboxes = Mailboxes(kNewer);
  EXPECT_EQ(std::count(mailboxes.begin(), mailboxes.end(), 0x1Au), 0);
  EXPECT_EQ(Requests(kNewer, kMiniportReset).size(), 1u);
}

// ---- beacon -------------------------------------------------------------------------------------

TEST_F(BodiesTest, BeaconOnAndOffOnBothMailboxForms) {
  // The older and newer boards take different mailbox forms, so the same sequence runs on both.
  // Each change is read back, which shows that the board's state moved and not just that the call
  // returned 0.
  for (int32_t board : {kOlder, kNewer}) {
    uint8_t state = 0;
    EXPECT_EQ(Diag_GetBeaconState(board, &state), 0u);
    EXPECT_EQ(state, kBeaconOff);
    EXPECT_EQ(Diag_SetBeaconState(board, kBeaconOn), 0u);
    EXPECT_EQ(Diag_GetBeaconState(board, &state), 0u);
    EXPECT_EQ(state, kBeaconOn);
    // Already on: the newer firmware's "nothing to change" answer is a success.
    EXPECT_EQ(Diag_SetBeaconState(board, kBeaconOn), 0u);
    EXPECT_EQ(Diag_SetBeaconState(board, 7), 0u);  // anything but 3 is off
    EXPECT_EQ(Diag_GetBeaconState(board, &state), 0u);
    EXPECT_EQ(state, kBeaconOff);
  }
}

// One planted status is enough for each call to fail. A retry would have reached the normally
// answering board and succeeded, so these calls report the first answer.
TEST_F(BodiesTest, BeaconFailures) {
  simhw::faults::onMailbox(DeviceOf(kOlder), 0x2A, {0xFA});
  uint8_t state = 0;
  EXPECT_EQ(Diag_GetBeaconState(kOlder, &state), 231u);
  // On failure the output is set to the unavailable value instead of being left as it was, so a
  // caller that ignores the result does not read an old state.
  EXPECT_EQ(state, kBeaconUnavailable);
  simhw::faults::onMailbox(DeviceOf(kOlder), 0x2A, {0xFC});
  // Status 0xFC becomes 148 and 0xFA becomes 231, the same results the PCI loopback rows expect.
  EXPECT_EQ(Diag_SetBeaconState(kOlder, kBeaconOn), 148u);
}

}  // namespace
