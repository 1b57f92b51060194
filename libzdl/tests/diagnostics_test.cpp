// Reset, loopback and ELS diagnostics on simulated boards of each kind: an
// older board (classic mailboxes), two SLI-4 boards, the two ports of a
// board with the converged chip (0xFE05) and a board of the port driver.
// Every pause goes through the fake clock.
#include <numeric>

#include "Mailbox.h"
#include "ZdlLab.h"
#include "plat/clock.h"

using namespace zdltest;
using simhw::faults::Step;

namespace {

// The values are board indices and follow the order in which SetUp adds the adapters. The two-port
// adapter takes both 3 and 4, so an adapter inserted before it shifts all later values.
enum Board : uint32_t { kClassic = 0, kE300 = 1, kE200 = 2, kChipPort0 = 3, kChipPort1 = 4, kPortDriver = 5 };


// Fixture with six boards and a fake clock in place for the whole test. Tests read the request log
// for what was sent and the clock for how long the library paused.
class Diagnostics : public ZdlLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    // The ELS tests address target number 1 of this board, so it needs at least two targets.
    b.fcAdapter("fc0", 0xF100, 1).targets(0, 2, 1);
    b.fcAdapter("fc1", 0xE300, 1);
    b.fcAdapter("fc2", 0xE200, 1);
    b.fcAdapter("cee", 0xFE05, 2);
    b.fcAdapter("old", 0xF100, 1);
    // This driver name turns the adapter added last into a port driver board; the second assertion
    // below confirms it by the driver kind.
    b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
    load(b.build());
    // Five adapters give six boards, because the 0xFE05 adapter has two ports.
    ASSERT_EQ(scan(), 6u);
    ASSERT_EQ(zdl::boardEntry(kPortDriver).driverKind, zdl::kDriverKindPort);
    simhw::clearRequestLog();
  }
  std::string device(uint32_t board) { return scsiName(scsiPortOf(board)); }
  // Changes one key of a simulated board's state and leaves the others alone. The change lasts
  // until it is overwritten, so later calls in the same test see it too.
  void setState(uint32_t board, const char* key, nlohmann::json value) {
    simhw::updateBoardState(scsiPortOf(board), [&](nlohmann::json& s) { s[key] = value; });
  }
  // The mailbox commands sent, in order, with their INIT_LINK flags.
  std::vector<std::pair<uint32_t, uint32_t>> linkMailboxes() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // Both issue codes are gathered into one list, so a test can compare the order without knowing
    // which request form the board uses. Repeated attempts appear as entries of their own. Only
    // the low 16 bits of word 2 are kept as flags.
    for (const auto& r : simhw::readRequestLog())
      if (r.code == zdl::cc::kIssueMb || r.code == zdl::cc::kIssueMbV2)
        out.emplace_back(r.fields.value("command", 0u), r.fields.value("word2", 0u) & 0xFFFF);
    return out;
  }
  // The converged chip's commands in order: the mailbox's word 1 and word 2,
  // or the pass-through's command and its words 1 and 2.
  std::vector<std::vector<uint32_t>> chipCommands() {
    std::vector<std::vector<uint32_t>> out;
    // The length of an entry tells the path: two words for a mailbox, such as {0x103107, 1}, and
    // three for a pass-through, such as {20, 1, 1}. One list for both keeps their relative order
    // visible.
    for (const auto& r : simhw::readRequestLog()) {
      if (r.code == kChipMailbox) out.push_back({r.fields.value("mbWord1", 0u), r.fields.value("mbWord2", 0u)});
      if (r.code == kChipPassThrough)
        out.push_back({r.fields.value("chipCommand", 0u), r.fields.value("word1", 0u), r.fields.value("word2", 0u)});
    }
    return out;
  }
  // The clock must be declared before scoped_, which refers to it. Members are destroyed in
  // reverse order, so the scope ends while the clock still exists.
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

const std::pair<uint32_t, uint32_t> kDownLink{zdl::mbx::kCmdDownLink, 0};
// The expected entry of linkMailboxes() for an INIT_LINK with these flags, already cut to the low
// half of word 2.
std::pair<uint32_t, uint32_t> initLink(uint32_t flags) { return {zdl::mbx::kCmdInitLink, flags}; }

}  // namespace

// ---- reset ----

TEST_F(Diagnostics, ResetSendsTheValueAndPassesTheDriversCode) {
  EXPECT_EQ(ZDL_ResetAdapter(kClassic, 1), 0);
  const auto sent = simhw::requestsWithCode(zdl::cc::kResetAdapter);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].inSize, 32u);
  EXPECT_EQ(sent[0].fields.value("value", 0u), 1u);
  EXPECT_EQ(simhw::readBoardState(scsiPortOf(kClassic)).value("resets", 0), 1);

  // The steps are used up one per request. The first lets the request through with driver code 5,
  // which the caller gets unchanged; the second fails the request itself, which becomes 1.
  simhw::faults::onControl(device(kClassic), zdl::cc::kResetAdapter, {Step::rc(5), Step::fail(31)});
  EXPECT_EQ(ZDL_ResetAdapter(kClassic, 3), 5);
  EXPECT_EQ(ZDL_ResetAdapter(kClassic, 3), 1);
  // Six boards have indices 0 to 5, so 6 is the first invalid one.
  EXPECT_EQ(ZDL_ResetAdapter(6, 1), 1);
}

// ---- entering loopback ----

TEST_F(Diagnostics, BadTypeGivesThreeWithNothingSent) {
  // Valid types are 1 and 2, so 0 and 3 test both edges of the range.
  for (uint32_t type : {0u, 3u}) EXPECT_EQ(ZDL_ConfigLoopback(kClassic, type, 15), 3) << type;
  EXPECT_TRUE(simhw::readRequestLog().empty());
  // The type is valid here, so the 1 comes from the board being served by the port driver.
  EXPECT_EQ(ZDL_ConfigLoopback(kPortDriver, 1, 15), 1);
  EXPECT_EQ(ZDL_ConfigLoopback(6, 1, 15), 1);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(Diagnostics, WaitOfZeroOrOneDoesNotWaitAndGivesTwo) {
  // The link is looked at wait minus one times. A wait of 1 leaves no look at all, and 0 must not
  // wrap round to a huge count.
  for (uint32_t wait : {0u, 1u}) {
    EXPECT_EQ(ZDL_ConfigLoopback(kClassic, 1, wait), 2) << wait;
    EXPECT_EQ(ZDL_ConfigLoopback(kE200, 1, wait), 2) << wait;
  }
  EXPECT_EQ(clock_.sleptMs(), 0u);
}

// Type 1 is internal and type 2 external loopback. initFlags is what the low half of INIT_LINK's
// word 2 must then be.
struct LoopbackRow {
  const char* name;
  uint32_t board;
  uint32_t type;
  uint32_t initFlags;
};

class LinkFlags : public Diagnostics, public ::testing::WithParamInterface<LoopbackRow> {};

TEST_P(LinkFlags, LinkGoesDownAndComesUpInLoopback) {
  const LoopbackRow& row = GetParam();
  EXPECT_EQ(ZDL_ConfigLoopback(row.board, row.type, 15), 0);
  // The comparison covers order and count: the link is taken down first, then brought up once,
  // with no repeats and nothing in between.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {kDownLink, initLink(row.initFlags)};
  EXPECT_EQ(linkMailboxes(), expected);
  // The pause comes before the look, so even a link that is up at once costs one second.
  EXPECT_EQ(clock_.sleptMs(), 1000u) << "online at the first look";
}

// Internal loopback uses flag 1 on all three boards. External uses 4 on the classic and 0xE200
// boards but 2 on the 0xE300 board, so the flag cannot be derived from the type alone.
INSTANTIATE_TEST_SUITE_P(Boards, LinkFlags,
                         ::testing::Values(LoopbackRow{"ClassicInternal", kClassic, 1, 1},
                                           LoopbackRow{"ClassicExternal", kClassic, 2, 4},
                                           LoopbackRow{"Sli4Internal", kE200, 1, 1},
                                           LoopbackRow{"Sli4External", kE200, 2, 4},
                                           LoopbackRow{"E300External", kE300, 2, 2},
                                           LoopbackRow{"E300Internal", kE300, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Diagnostics, WaitPollsOnceASecondUntilTheLinkIsUp) {
  // The looks come at 1000, 2000, 3000 and 4000 ms. A link that needs 3500 ms is missed by the
  // first three and seen by the fourth.
  setState(kClassic, "linkUpDelayMs", 3500);
  EXPECT_EQ(ZDL_ConfigLoopback(kClassic, 1, 15), 0);
  EXPECT_EQ(clock_.sleptMs(), 4000u);

  setState(kClassic, "linkUpNever", true);
  // The clock keeps adding up over the test, so the 14 looks of this call come on top of the
  // earlier 4000 ms.
  EXPECT_EQ(ZDL_ConfigLoopback(kClassic, 1, 15), 2);
  EXPECT_EQ(clock_.sleptMs(), 4000u + 14000u) << "wait minus one looks";
}

// One failure on the way into internal loopback. statuses makes the mailbox command itself fail,
// while driver makes the request that carries it fail; a row uses one of the two and leaves the
// other empty.
struct MailboxFailureRow {
  const char* name;
  uint32_t board;
  // Used only when statuses is not empty, so the rows that script the driver pass 0.
  uint8_t command;
  std::vector<uint32_t> statuses;  // mailbox statuses of the command
  std::vector<Step> driver;        // answers of the 64-word request
  int result;
  size_t mailboxes;                // mailbox requests sent
};

class LoopbackMailboxFailures : public Diagnostics, public ::testing::WithParamInterface<MailboxFailureRow> {};

// Entering loopback is tried once with the row's fault in place. The number of requests then shows
// whether a failure was retried, ignored or ended the sequence.
TEST_P(LoopbackMailboxFailures, Result) {
  const MailboxFailureRow& row = GetParam();
  if (!row.statuses.empty()) simhw::faults::onMailbox(device(row.board), row.command, row.statuses);
  if (!row.driver.empty()) simhw::faults::onControl(device(row.board), zdl::cc::kIssueMbV2, row.driver);
  EXPECT_EQ(ZDL_ConfigLoopback(row.board, 1, 15), row.result);
  EXPECT_EQ(linkMailboxes().size(), row.mailboxes);
}

// Ten failures use up all attempts at one command. Together with the single request for the other
// command that makes 11, whether the link-down or the link-up command is the one failing.
const std::vector<uint32_t> kTenTimes05(10, 0x05);

// Status 0xFA ends the sequence at once with 3, whereas 0x05 is retried. On the SLI-4 board a
// driver code is not retried either: 3 gives 3 and 1 gives 1, and a failed link-down stops the
// sequence there, unlike on the classic board.
INSTANTIATE_TEST_SUITE_P(
    Paths, LoopbackMailboxFailures,
    ::testing::Values(
        MailboxFailureRow{"ClassicDownLinkOverheat", kClassic, zdl::mbx::kCmdDownLink, {0xFA}, {}, 3, 1},
        // the classic path goes on after any other down-link failure
        MailboxFailureRow{"ClassicDownLinkFailureIgnored", kClassic, zdl::mbx::kCmdDownLink, kTenTimes05, {}, 0, 11},
        MailboxFailureRow{"ClassicInitLinkOverheat", kClassic, zdl::mbx::kCmdInitLink, {0xFA}, {}, 3, 2},
        MailboxFailureRow{"ClassicInitLinkFailure", kClassic, zdl::mbx::kCmdInitLink, kTenTimes05, {}, 1, 11},
        MailboxFailureRow{"Sli4DownLinkNoResource", kE200, 0, {}, {Step::rc(3)}, 3, 1},
        MailboxFailureRow{"Sli4DownLinkOtherFailure", kE200, 0, {}, {Step::rc(1)}, 1, 1},
        MailboxFailureRow{"Sli4InitLinkNoResource", kE200, 0, {}, {Step::ok(), Step::rc(3)}, 3, 2},
        MailboxFailureRow{"Sli4InitLinkStatus", kE200, zdl::mbx::kCmdInitLink, kTenTimes05, {}, 1, 11}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the board with the converged chip ----

TEST_F(Diagnostics, ChipInternalLoopbackGoesThroughMaintenanceMode) {
  EXPECT_EQ(ZDL_ConfigLoopback(kChipPort1, 1, 15), 0);
  // Command 20 has to lie between the two mode changes. Its second word is the port, 1 for
  // kChipPort1, and its third is the loopback mode.
  const std::vector<std::vector<uint32_t>> expected = {{0x103107, 1}, {20, 1, 1}, {0x103107, 0}};
  EXPECT_EQ(chipCommands(), expected) << "maintenance on, loopback of the board's port (1), maintenance off";
  // On this board the chip commands replace the link mailboxes entirely.
  EXPECT_TRUE(linkMailboxes().empty());
  EXPECT_EQ(clock_.sleptMs(), 1000u);
  // One chip serves both boards; its state is kept with the adapter's first.
  EXPECT_EQ(simhw::readBoardState(scsiPortOf(kChipPort0))["chip"]["mode"], "normal");
}

TEST_F(Diagnostics, ChipInternalLoopbackWithTheLinkDownGivesTwo) {
  setState(kChipPort0, "linkUpNever", true);
  // The wait of 15 would mean 14 looks on the mailbox path; here it does not set the number.
  EXPECT_EQ(ZDL_ConfigLoopback(kChipPort0, 1, 15), 2);
  EXPECT_EQ(clock_.sleptMs(), 10000u) << "ten looks a second apart, whatever the wait";
}

TEST_F(Diagnostics, ChipLoopbackGivesTheLastChipCommandsStatus) {
  // The fault is tied to the mailbox code, so the pass-through between the two is unaffected. The
  // first step answers maintenance on, the second maintenance off, and mailbox code 2 maps to 5.
  simhw::faults::onControl(device(kChipPort0), kChipMailbox, {Step::ok(), Step::rc(2)});
  EXPECT_EQ(ZDL_ConfigLoopback(kChipPort0, 1, 15), 5) << "maintenance off timed out";
}

TEST_F(Diagnostics, ChipExternalLoopbackDoesNotWait) {
  // With the link held down a look at it could not succeed, so the result 0 below shows that the
  // link state is not considered.
  setState(kChipPort0, "linkUpNever", true);
  EXPECT_EQ(ZDL_ConfigLoopback(kChipPort0, 2, 15), 0);
  // External loopback needs no maintenance mode, so the single pass-through is all that is sent.
  const std::vector<std::vector<uint32_t>> expected = {{20, 0, 1}};
  EXPECT_EQ(chipCommands(), expected);
  EXPECT_EQ(clock_.sleptMs(), 0u);
}

// ---- leaving loopback ----

TEST_F(Diagnostics, EndLoopbackResetsAndPausesFiveSeconds) {
  EXPECT_EQ(ZDL_EndLoopback(kClassic), 0);
  EXPECT_EQ(clock_.sleptMs(), 5000u);
  // The classic board has no converged chip, so the adapter reset has to be the only step there.
  EXPECT_TRUE(chipCommands().empty());
  EXPECT_EQ(simhw::requestsWithCode(zdl::cc::kResetAdapter).size(), 1u);

  // The log is cleared so that the order checked below belongs to the second call alone.
  simhw::clearRequestLog();
  EXPECT_EQ(ZDL_EndLoopback(kChipPort0), 0);
  // Word 1 is that of control command 0x80000001, and word 2 is 0, where the golden image would be
  // 1.
  const std::vector<std::vector<uint32_t>> expected = {{0x103007, 0}};
  EXPECT_EQ(chipCommands(), expected) << "the chip back to its operational image first";
  const auto log = simhw::readRequestLog();
  ASSERT_FALSE(log.empty());
  // The chip command is known to be in the log, so a reset as the last entry proves that the chip
  // was handled before it.
  EXPECT_EQ(log.back().code, zdl::cc::kResetAdapter);
  EXPECT_EQ(ZDL_EndLoopback(6), 1);
}

// ---- loopback transfer ----

TEST_F(Diagnostics, LoopbackTransferReturnsTheData) {
  std::vector<uint8_t> tx(4096), rx(4096, 0xEE);
  // The byte values wrap at 256, so the pattern 0 to 255 repeats 16 times. It differs from the
  // 0xEE fill of rx, so equal buffers mean the data was really copied back.
  std::iota(tx.begin(), tx.end(), 0);
  ZDL_LOOPBACK test{4096, tx.data(), rx.data()};
  EXPECT_EQ(ZDL_RunLoopbackTest(kE200, &test), 0);
  EXPECT_EQ(rx, tx);
  const auto sent = simhw::requestsWithCode(zdl::cc::kLoopbackTest);
  ASSERT_EQ(sent.size(), 1u);
  // The request has room for the data in both directions plus 32 bytes, 8224 in all.
  EXPECT_EQ(sent[0].inSize, 2u * 4096u + 32u);

  // Unlike ZDL_ResetAdapter, this call does not pass the driver's code on: code 2 and a failed
  // request both become 1.
  simhw::faults::onControl(device(kE200), zdl::cc::kLoopbackTest, {Step::rc(2), Step::fail(31)});
  EXPECT_EQ(ZDL_RunLoopbackTest(kE200, &test), 1);
  EXPECT_EQ(ZDL_RunLoopbackTest(kE200, &test), 1);
  EXPECT_EQ(ZDL_RunLoopbackTest(kE200, nullptr), 1);
}

TEST_F(Diagnostics, LoopbackTransferOnThePortDriverSendsNothing) {
  uint8_t tx[16] = {}, rx[16] = {};
  ZDL_LOOPBACK test{16, tx, rx};
  EXPECT_EQ(ZDL_RunLoopbackTest(kPortDriver, &test), 1);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

// ---- ELS ----

namespace {

// Used as both the request length and the response capacity, since an accepted ECHO returns as
// many bytes as were sent.
constexpr uint32_t kEchoSize = 104;

// An ECHO request: the code word and 100 payload bytes.
std::vector<uint8_t> echoRequest() {
  // The vector starts zeroed, so bytes 1 to 3 of the code word stay 0. The payload counts from 1
  // to 100, which makes a shifted copy show up.
  std::vector<uint8_t> r(kEchoSize);
  std::iota(r.begin() + 4, r.end(), 1);
  r[0] = 0x10;
  return r;
}

}  // namespace

// ELS commands from the classic board to one of its simulated targets, addressed by port name or
// by port id. send() leaves the answer in response_ and size_.
class Els : public Diagnostics {
 protected:
  // The port id stays 0 in this form, so a match has to come from the name alone.
  ZDL_ElsDestination byWwn() {
    ZDL_ElsDestination d{ZDL_ELS_BY_WWN, 0, {}};
    std::memcpy(d.wwn, target().wwpn.data(), 8);
    return d;
  }
  ZDL_ElsDestination byDid() { return ZDL_ElsDestination{ZDL_ELS_BY_DID, target().portId, {}}; }
  // The at() call throws if the lab has fewer than two targets on this board, so a changed lab
  // setup fails here instead of reading past the list.
  const simhw::Target& target() { return labFunction(lab_, scsiPortOf(kClassic))->fc.targets.at(1); }
  // The response lands in a buffer of exactly its capacity (the sanitizer
  // build catches a write beyond it).
  int send(ZDL_ElsDestination dest, const std::vector<uint8_t>& request, uint32_t capacity) {
    // The 0xAA fill shows which bytes the library left alone; several tests expect it at exact
    // positions.
    response_.assign(capacity, 0xAA);
    size_ = capacity;
    // The interface takes plain mutable byte pointers, hence the casts. The destination is this
    // function's own copy, which lives until the call returns.
    return ZDL_SendELSCmd(kClassic, reinterpret_cast<uint8_t*>(&dest), const_cast<uint8_t*>(request.data()),
                          static_cast<int32_t>(request.size()), response_.data(), &size_);
  }
  std::vector<uint8_t> response_;
  uint32_t size_ = 0;
};

TEST_F(Els, EchoByWwnComesBackAccepted) {
  const auto request = echoRequest();
  EXPECT_EQ(send(byWwn(), request, kEchoSize), 0);
  EXPECT_EQ(size_, kEchoSize);
  // An accept starts with the word 2, 0, 0, 0, and the echoed payload follows from byte 4, where
  // it also stood in the request.
  EXPECT_EQ(std::vector<uint8_t>(response_.begin(), response_.begin() + 4), (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_TRUE(std::equal(request.begin() + 4, request.end(), response_.begin() + 4));
  const auto sent = simhw::requestsWithCode(zdl::cc::kIssueElsCmd);
  ASSERT_EQ(sent.size(), 1u);
  // By name the request is 104 + 68 = 172 bytes, with a command length of 108 and a response
  // length of 120.
  EXPECT_EQ(sent[0].inSize, kEchoSize + 68);
  EXPECT_EQ(sent[0].fields.value("commandLength", 0u), kEchoSize + 4);
  EXPECT_EQ(sent[0].fields.value("responseLength", 0u), kEchoSize + 16);
  EXPECT_EQ(sent[0].fields.value("wwn", ""), simhw::wwnText(target().wwpn));
}

TEST_F(Els, EchoByDidComesBackAccepted) {
  const auto request = echoRequest();
  EXPECT_EQ(send(byDid(), request, kEchoSize), 0);
  EXPECT_EQ(size_, kEchoSize);
  EXPECT_EQ(response_[0], 2);
  EXPECT_TRUE(std::equal(request.begin() + 4, request.end(), response_.begin() + 4));
  const auto sent = simhw::requestsWithCode(zdl::cc::kIssueElsCmd);
  ASSERT_EQ(sent.size(), 1u);
  // By port id the request is 104 + 52 = 156 bytes, 16 fewer than by name.
  EXPECT_EQ(sent[0].inSize, kEchoSize + 52);
  EXPECT_EQ(sent[0].fields.value("did", 0u), target().portId);
}

TEST_F(Els, RejectByWwnCarriesTheReason) {
  setState(kClassic, "elsRejectReason", 9);
  // A reject is still a completed exchange, so the call gives 0. The caller has to look at byte 0,
  // where 1 means reject, and finds the reason in byte 5. Eight bytes are written and the ninth
  // keeps its fill.
  EXPECT_EQ(send(byWwn(), echoRequest(), kEchoSize), 0);
  EXPECT_EQ(std::vector<uint8_t>(response_.begin(), response_.begin() + 9),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 9, 0, 0, 0xAA}));
  EXPECT_EQ(size_, kEchoSize) << "the size reported is the request's, whatever came back";
}

TEST_F(Els, NoResponseByWwnIsALogicalErrorReject) {
  // Twelve bytes are fewer than the 16 that a request by name allows on top of the caller's
  // capacity. The library then fills in a reject itself, writing just byte 0 and the reason 3 in
  // byte 5.
  setState(kClassic, "elsResponseLength", 12);
  EXPECT_EQ(send(byWwn(), echoRequest(), kEchoSize), 0);
  // Bytes 1-4 and 6-7 stay as the caller had them.
  EXPECT_EQ(std::vector<uint8_t>(response_.begin(), response_.begin() + 8),
            (std::vector<uint8_t>{1, 0xAA, 0xAA, 0xAA, 0xAA, 3, 0xAA, 0xAA}));
  EXPECT_EQ(size_, kEchoSize);
}

TEST_F(Els, AnswerNamingAnotherPortIsCopiedAsItCame) {
  setState(kClassic, "elsOtherWwn", true);
  EXPECT_EQ(send(byWwn(), echoRequest(), kEchoSize), 0);
  // This is a copy, so the lab's target keeps its name. Inverting the last byte gives the name
  // that the simulated driver answers with in this state.
  simhw::Wwn other = target().wwpn;
  other[7] ^= 0xFF;
  EXPECT_TRUE(std::equal(other.begin(), other.end(), response_.begin())) << "the driver's answer from its start";
  // The accept code stands behind the 8-byte name, not at byte 0 as in a normal answer.
  EXPECT_EQ(response_[8], 2);
}

TEST_F(Els, DriverCodes) {
  // Code 7 reaches the caller unchanged and the response is still delivered, so a non-zero result
  // does not always mean there is no data. A request that fails outright gives 1.
  simhw::faults::onControl(device(kClassic), zdl::cc::kIssueElsCmd, {Step::rc(7), Step::fail(31)});
  EXPECT_EQ(send(byWwn(), echoRequest(), kEchoSize), 7) << "more data is a success";
  EXPECT_EQ(response_[0], 2);
  EXPECT_EQ(send(byWwn(), echoRequest(), kEchoSize), 1);

  ZDL_ElsDestination unknown = byDid();
  // No target has this port id, which gives 3.
  unknown.d_id = 0x123456;
  EXPECT_EQ(send(unknown, echoRequest(), kEchoSize), 3);
  // The target is valid again in the next call, so the 2 comes from the link alone. This is done
  // last because the link stays down.
  simhw::setLinkState(scsiPortOf(kClassic), false);
  EXPECT_EQ(send(byDid(), echoRequest(), kEchoSize), 2);
}

TEST_F(Els, ByDidResponseNeverRunsPastTheCapacity) {
  // Two and three bytes do not even fill the four-byte code word. The call must give 1 and leave
  // the buffer alone; a length computed by subtraction could otherwise wrap round.
  for (uint32_t driverLength : {2u, 3u}) {
    setState(kClassic, "elsResponseLength", driverLength);
    EXPECT_EQ(send(byDid(), echoRequest(), kEchoSize), 1) << driverLength;
    EXPECT_EQ(response_[0], 0xAA) << driverLength;
  }
  // A driver length beyond the capacity fills exactly the capacity.
  setState(kClassic, "elsResponseLength", 5000);
  // The driver claims 5000 bytes against a buffer of 104.
  EXPECT_EQ(send(byDid(), echoRequest(), kEchoSize), 0);
  EXPECT_EQ(response_[0], 2);
}

TEST_F(Els, RefusedRequests) {
  // With a response capacity of 104, a request of 117 bytes is refused, while the 116 bytes sent
  // further down still pass.
  EXPECT_EQ(send(byDid(), std::vector<uint8_t>(kEchoSize + 13), kEchoSize), 1) << "does not fit the request";
  ZDL_ElsDestination bad = byDid();
  bad.kind = 2;
  EXPECT_EQ(send(bad, echoRequest(), kEchoSize), 1);
  // This check has to come before the next send, which does reach the driver.
  EXPECT_TRUE(simhw::readRequestLog().empty());
  EXPECT_EQ(send(byDid(), std::vector<uint8_t>(kEchoSize + 12), kEchoSize), 0) << "the largest that fits";

  simhw::clearRequestLog();
  ZDL_ElsDestination dest = byDid();
  auto* d = reinterpret_cast<uint8_t*>(&dest);
  // The arguments are valid on their own, so each call below fails through the one argument it
  // replaces.
  uint8_t request[8] = {0x10}, response[8];
  uint32_t size = sizeof response;
  EXPECT_EQ(ZDL_SendELSCmd(kClassic, nullptr, request, 8, response, &size), 1);
  EXPECT_EQ(ZDL_SendELSCmd(kClassic, d, nullptr, 8, response, &size), 1);
  // The length is signed: -1 must be caught before it is used as an unsigned size.
  EXPECT_EQ(ZDL_SendELSCmd(kClassic, d, request, -1, response, &size), 1);
  EXPECT_EQ(ZDL_SendELSCmd(kClassic, d, request, 8, nullptr, &size), 1);
  EXPECT_EQ(ZDL_SendELSCmd(kClassic, d, request, 8, response, nullptr), 1);
  EXPECT_EQ(ZDL_SendELSCmd(6, d, request, 8, response, &size), 1);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}
