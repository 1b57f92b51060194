// The Fibre Channel test bodies over the simulated adapters: an older board
// (SLI-3 mailboxes) and a newer one (SLI-4) with a target behind it.
#include <cstring>
#include <functional>
#include <vector>

#include "DiagLab.h"
#include "access/ZdlCalls.h"
#include "maint/diag/DiagBodies.h"
#include "maint/diag/DiagTests.h"
#include "plat/clock.h"

namespace {

using namespace diag;

constexpr int32_t kOlder = 0;
constexpr int32_t kNewer = 1;
constexpr uint32_t kMiniportEls = 0x80000132;
constexpr uint32_t kMiniportDumpEnv = 0x80000128;
constexpr uint32_t kMiniportReset = 0x80000127;

// Driver answers of the loopback transfers that the library folds into 1:
// the next transfers answer these, then the simulated driver answers.
std::vector<int> gLoopbackAnswers;
int ScriptedLoopback(uint32_t board, ZDL_LOOPBACK* test) {
  if (gLoopbackAnswers.empty()) return ZDL_RunLoopbackTest(board, test);
  const int answer = gLoopbackAnswers.front();
  gLoopbackAnswers.erase(gLoopbackAnswers.begin());
  return answer == 0 ? ZDL_RunLoopbackTest(board, test) : answer;
}

class BodiesTest : public diagtest::DiagLab {
 protected:
  void TearDown() override {
    kvtaccess::ResetZdlEntryPoints();
    gLoopbackAnswers.clear();
    DiagLab::TearDown();
  }
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("older", 0xF100, 1).fcAdapter("newer", 0xE200, 1).targets(0, 1, 1);
    Start(b.build());
    ASSERT_EQ(core::GetBoardFamily(kOlder), 0xF100);
    ASSERT_EQ(core::GetBoardFamily(kNewer), 0xE200);
    for (const auto& a : lab_.adapters)
      if (a.id == "newer") target_ = a.ports.at(0).functions.at(0).fc.targets.at(0).wwpn;
    simhw::clearRequestLog();
  }
  void State(int32_t board, const std::function<void(nlohmann::json&)>& fn) {
    ASSERT_TRUE(simhw::updateBoardState(ScsiPortOf(board), fn));
  }
  // The mailbox commands a board received, in order.
  std::vector<uint32_t> Mailboxes(int32_t board) {
    std::vector<uint32_t> out;
    for (const auto& r : simhw::readRequestLog())
      if (r.device == DeviceOf(board) && r.fields.contains("command")) out.push_back(r.fields["command"].get<uint32_t>());
    return out;
  }
  std::vector<simhw::LoggedRequest> Requests(int32_t board, uint32_t code) {
    std::vector<simhw::LoggedRequest> out;
    for (const auto& r : simhw::requestsWithCode(code))
      if (r.device == DeviceOf(board)) out.push_back(r);
    return out;
  }
  static RM_DiagResults Fresh() {
    RM_DiagResults r{};
    r.State = kStateQueued;
    return r;
  }

  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
  std::array<uint8_t, 8> target_{};
};

// ---- PCI loopback ------------------------------------------------------------------------

struct PciRow {
  const char* name;
  friend void PrintTo(const PciRow& r, std::ostream* os) { *os << r.name; }
  uint32_t cycles;
  uint32_t stopOnError;
  std::vector<uint32_t> statuses;  // mailbox statuses of the first transfers
  uint32_t result, diagStatus, completed, cycleErrors;
};

class PciLoopback : public BodiesTest, public ::testing::WithParamInterface<PciRow> {};

TEST_P(PciLoopback, CyclesAndFailures) {
  const PciRow& row = GetParam();
  // Every try of a transfer's mailbox answers the status.
  std::vector<uint32_t> tries;
  for (uint32_t s : row.statuses) tries.insert(tries.end(), 3, s);
  if (!tries.empty()) simhw::faults::onMailbox(DeviceOf(kOlder), 0x84, tries);
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunPCILoopbackTest(kOlder, row.cycles, row.stopOnError, &r, 0, nullptr), row.result);
  EXPECT_EQ(r.State, kStateRunning);
  EXPECT_EQ(r.DiagStatus, row.diagStatus);
  EXPECT_EQ(r.CompletedCycles, row.completed);
  EXPECT_EQ(r.Cycle, row.cycleErrors);
  EXPECT_FALSE(IsDiagBusy(kOlder, kBusyPciLoopback));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PciLoopback,
    ::testing::Values(PciRow{"ZeroCycles", 0, 0, {}, 0, 0, 0, 0}, PciRow{"ThreeGood", 3, 0, {}, 0, 0, 3, 0},
                      PciRow{"FailureGoesOn", 3, 0, {0xFC}, 148, 7, 3, 1},
                      PciRow{"FailureStops", 3, 1, {0xFC}, 148, 7, 1, 1},
                      PciRow{"ResetStatus", 2, 0, {0xFE}, 254, 4, 2, 1},
                      PciRow{"Overheated", 3, 0, {0xFA}, 231, 11, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodiesTest, PciLoopbackSendsTheTransferSizesOnEitherMailboxPath) {
  for (int32_t board : {kOlder, kNewer}) {
    RM_DiagResults r = Fresh();
    EXPECT_EQ(Diag_RunPCILoopbackTest(board, 2, 0, &r, 0, "AB"), 0u);
    EXPECT_EQ(r.CompletedCycles, 2u);
  }
  for (int32_t board : {kOlder, kNewer}) {
    int transfers = 0;
    for (const auto& q : simhw::readRequestLog()) {
      if (q.device != DeviceOf(board) || !q.fields.contains("command") || q.fields["command"] != 0x84) continue;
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
  const uint64_t hook = plat::onClockAdvance([&] { StoreState(r.State, kStateCanceling); });
  EXPECT_EQ(Diag_RunPCILoopbackTest(kOlder, 10, 0, &r, 0, nullptr), 0u);
  plat::removeClockAdvance(hook);
  EXPECT_EQ(r.CompletedCycles, 1u);
}

TEST_F(BodiesTest, ASecondTestOfAKindOnABoardIsRefused) {
  InitDiagBusyTable();
  simhw::clearRequestLog();
  RM_DiagResults r = Fresh();
  SetDiagBusy(kOlder, kBusyPciLoopback);
  EXPECT_EQ(Diag_RunPCILoopbackTest(kOlder, 1, 0, &r, 0, nullptr), 60u);
  SetDiagBusy(kOlder, kBusyLoopback);
  EXPECT_EQ(Diag_RunLoopbackTest(kOlder, 1, 1, 0, &r, 0, nullptr), 60u);
  EXPECT_EQ(r.DiagStatus, 1u);
  SetDiagBusy(kOlder, kBusyEcho);
  EXPECT_EQ(Diag_RunEchoTest(kOlder, target_.data(), 1, 0, &r, 0, nullptr), 60u);
  SetDiagBusy(kOlder, kBusyPost);
  EXPECT_EQ(Diag_RunPostTest(kOlder, &r), 60u);
  SetDiagBusy(kNewer, kBusyDPort);
  RM_DiagResultsDPort d{};
  EXPECT_EQ(Diag_RunDPortTest(kNewer, &d), 1u);
  EXPECT_EQ(d.Words[1], kDPortOtherRunning);
  EXPECT_EQ(d.Words[5], 1u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  // Converged functions are never marked.
  SetDiagBusy(300, kBusyPost);
  EXPECT_FALSE(IsDiagBusy(300, kBusyPost));
}

TEST(PatternTest, FillsTheBuffer) {
  uint8_t b[20] = {};
  FillWithPattern(b, sizeof b, "ABCDEFGH");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 20), "ABCDEFGHABCDEFGHABCD");
  FillWithPattern(b, sizeof b, "Z");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 20), std::string(20, 'Z'));
  FillWithPattern(b, sizeof b, "ABCDEFGHIJ");  // at most 8 characters count
  EXPECT_EQ(b[8], 'A');
  FillWithPattern(b, sizeof b, nullptr);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[19], 19);
}

// ---- Fibre Channel loopback ---------------------------------------------------------------

struct LoopbackRow {
  const char* name;
  friend void PrintTo(const LoopbackRow& r, std::ostream* os) { *os << r.name; }
  uint32_t cycles;
  uint32_t stopOnError;
  std::vector<uint32_t> answers;  // driver answers of the first transfers
  int miscompareAt;               // -1: the loop is sound
  uint32_t result, diagStatus, completed, cycleErrors, recvErrors, xmitErrors;
};

class Loopback : public BodiesTest, public ::testing::WithParamInterface<LoopbackRow> {};

TEST_P(Loopback, Cycles) {
  const LoopbackRow& row = GetParam();
  gLoopbackAnswers.assign(row.answers.begin(), row.answers.end());
  kvtaccess::ZdlEntries().RunLoopbackTest = ScriptedLoopback;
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

INSTANTIATE_TEST_SUITE_P(
    Rows, Loopback,
    ::testing::Values(LoopbackRow{"ZeroCycles", 0, 0, {}, -1, 0, 0, 0, 0, 0, 0},
                      LoopbackRow{"TwoGood", 2, 0, {}, -1, 0, 0, 2, 0, 0, 0},
                      LoopbackRow{"MiscompareEveryCycle", 3, 0, {}, 100, 1, 6, 3, 3, 3, 0},
                      LoopbackRow{"MiscompareStops", 3, 1, {}, 4095, 1, 6, 1, 1, 1, 0},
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
    simhw::clearRequestLog();
    RM_DiagResults r = Fresh();
    Diag_RunLoopbackTest(kOlder, internal, 1, 0, &r, 0, nullptr);
    for (const auto& q : simhw::readRequestLog())
      if (q.device == DeviceOf(kOlder) && q.fields.contains("command") && q.fields["command"] == 0x05)
        flags.push_back(q.fields["word2"].get<uint32_t>() & 0xFFFF);
  }
  EXPECT_EQ(flags, (std::vector<uint32_t>{1, 4}));
}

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
  std::function<void(nlohmann::json&)> state;
  uint32_t result, diagStatus, completed, cycleErrors;
};

class Echo : public BodiesTest, public ::testing::WithParamInterface<EchoRow> {};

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
        EchoRow{"OtherReasonGoesOn", 2, 0, [](nlohmann::json& s) { s["elsRejectReason"] = 0x07; }, 1, 8, 2, 2},
        EchoRow{"CorruptedPayloadFailsACycle", 3, 0, [](nlohmann::json& s) { s["elsCorruptEcho"] = true; }, 1, 24,
                1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodiesTest, EchoToAnUnreachableOrDownPort) {
  const uint8_t nobody[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x42};
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunEchoTest(kNewer, nobody, 3, 0, &r, 0, nullptr), 1u);
  EXPECT_EQ(r.DiagStatus, 10u);
  EXPECT_EQ(r.CompletedCycles, 1u);
  ASSERT_TRUE(simhw::setLinkState(ScsiPortOf(kNewer), false));
  r = Fresh();
  EXPECT_EQ(Diag_RunEchoTest(kNewer, target_.data(), 3, 0, &r, 0, nullptr), 253u);
  EXPECT_EQ(r.DiagStatus, 2u);
  EXPECT_EQ(r.Cycle, 1u);
}

// ---- power-on self test -------------------------------------------------------------------

struct PostRow {
  const char* name;
  friend void PrintTo(const PostRow& r, std::ostream* os) { *os << r.name; }
  const char* outcome;
  uint32_t result, diagStatus;
  bool reset;
};

class Post : public BodiesTest, public ::testing::WithParamInterface<PostRow> {};

TEST_P(Post, Outcomes) {
  const PostRow& row = GetParam();
  State(kOlder, [&](nlohmann::json& s) { s["postResult"] = row.outcome; });
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunPostTest(kOlder, &r), row.result);
  EXPECT_EQ(r.State, kStateRunning);
  EXPECT_EQ(r.DiagStatus, row.diagStatus);
  std::vector<uint32_t> flags;
  for (const auto& q : Requests(kOlder, kMiniportDumpEnv)) flags.push_back(q.fields["flag"].get<uint32_t>());
  EXPECT_EQ(flags, (std::vector<uint32_t>{2, 3}));
  const auto mailboxes = Mailboxes(kOlder);
  EXPECT_EQ(std::count(mailboxes.begin(), mailboxes.end(), 0x1Au) > 0, true);
  EXPECT_EQ(!Requests(kOlder, kMiniportReset).empty(), row.reset);
  EXPECT_FALSE(IsDiagBusy(kOlder, kBusyPost));
}

INSTANTIATE_TEST_SUITE_P(Rows, Post,
                         ::testing::Values(PostRow{"Pass", "pass", 0, 0, true}, PostRow{"Fail", "fail", 1, 1, true},
                                           PostRow{"Busy", "busy", 150, 1, true},
                                           PostRow{"Overheated", "overheat", 231, 11, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A board that cannot be taken offline (SLI-4 boards take no diagnostic
// mode) is still reset, and the test passes.
TEST_F(BodiesTest, PostOnABoardThatCannotGoOfflineStillResets) {
  RM_DiagResults r = Fresh();
  EXPECT_EQ(Diag_RunPostTest(kNewer, &r), 0u);
  EXPECT_EQ(r.DiagStatus, 0u);
  const auto mailboxes = Mailboxes(kNewer);
  EXPECT_EQ(std::count(mailboxes.begin(), mailboxes.end(), 0x1Au), 0);
  EXPECT_EQ(Requests(kNewer, kMiniportReset).size(), 1u);
}

// ---- beacon -------------------------------------------------------------------------------------

TEST_F(BodiesTest, BeaconOnAndOffOnBothMailboxForms) {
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

TEST_F(BodiesTest, BeaconFailures) {
  simhw::faults::onMailbox(DeviceOf(kOlder), 0x2A, {0xFA});
  uint8_t state = 0;
  EXPECT_EQ(Diag_GetBeaconState(kOlder, &state), 231u);
  EXPECT_EQ(state, kBeaconUnavailable);
  simhw::faults::onMailbox(DeviceOf(kOlder), 0x2A, {0xFC});
  EXPECT_EQ(Diag_SetBeaconState(kOlder, kBeaconOn), 148u);
}

}  // namespace
