// The older-form mailbox through the miniport with its two retry loops, and
// adapter memory, control registers and PCI configuration on the same frame.
#include <cstring>
#include <functional>
#include <optional>

#include "AccessLab.h"
#include "access/MboxQueries.h"
#include "access/MiniportMailbox.h"
#include "access/MiniportRequests.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "simhw/Script.h"
#include "testsupport/TempRoot.h"

#include <filesystem>

using namespace accesstest;
using namespace kvtaccess;
using simhw::faults::Step;

namespace {

constexpr uint8_t kPlainCommand = MBX_READ_STATUS;  // a command every simulated adapter answers

class MailboxLab : public AccessLab {
 protected:
  void SetUp() override {
    Load(SinglePortLab({0xF100, 0xE200}));
    ASSERT_EQ(Discover(), 2u);
  }
  size_t MailboxRequests() const { return Sent(0, kMpIssueMbox).size(); }
};

struct RetryRow {
  const char* name;
  std::vector<uint32_t> statuses;  // mailbox statuses the adapter answers, in order
  int result;
  size_t tries;
  uint64_t waitedMs;
  uint16_t finalStatus;
};

class MailboxRetries : public MailboxLab, public ::testing::WithParamInterface<RetryRow> {
 protected:
  // 'issue' sends the mailbox with the retries.
  void CheckRetries(const std::function<int(uint8_t*)>& issue) {
    const RetryRow& row = GetParam();
    simhw::faults::onMailbox(scsiName(0), kPlainCommand, row.statuses);
    plat::FakeClock clock;
    plat::ScopedClock use(clock);
    uint8_t mailbox[kMailboxSize] = {};
    mailbox[1] = kPlainCommand;
    EXPECT_EQ(issue(mailbox), row.result);
    EXPECT_EQ(MailboxRequests(), row.tries);
    EXPECT_EQ(clock.sleptMs(), row.waitedMs);
    EXPECT_EQ(plat::mbox::Status(mailbox), row.finalStatus);
  }
};

TEST_P(MailboxRetries, RetriesWhileBusyAndMapsTheOutcome) {
  CheckRetries([](uint8_t* m) { return IssueMboxWithRetry(0, m, 12, 52); });
}

// A mailbox of a run (after another one of the run) is retried alike.
TEST_P(MailboxRetries, ARunRetriesAlike) {
  MailboxRun run(0);
  uint8_t first[kMailboxSize] = {};
  first[1] = kPlainCommand;
  ASSERT_EQ(run.IssueWithRetry(first, 12, 52), 0);
  simhw::clearRequestLog();
  CheckRetries([&](uint8_t* m) { return run.IssueWithRetry(m, 12, 52); });
}

std::vector<uint32_t> Repeat(uint32_t status, size_t n) { return std::vector<uint32_t>(n, status); }

INSTANTIATE_TEST_SUITE_P(
    Statuses, MailboxRetries,
    ::testing::Values(RetryRow{"Success", {}, 0, 1, 0, 0},
                      RetryRow{"AdapterBusyEveryTry", Repeat(0xFD, 16), 253, 16, 16 * 500, 0},
                      RetryRow{"DriverBusyEveryTry", Repeat(0xFF, 16), -1, 16, 16 * 500, 0},
                      RetryRow{"BusyOnceThenSuccess", {0xFD}, 0, 2, 500, 0},
                      RetryRow{"BusyKindsMixedThenSuccess", {0xFF, 0xFD, 0xFF}, 0, 4, 1500, 0},
                      RetryRow{"BusyUntilTheLastTryThenDriverBusy", [] {
                                 auto s = Repeat(0xFD, 15);
                                 s.push_back(0xFF);
                                 return s;
                               }(), -1, 16, 16 * 500, 0},
                      RetryRow{"Overheat", {0xFA}, 231, 1, 0, 0xFA},
                      RetryRow{"NoResources", {0xFC}, 252, 1, 0, 0xFC},
                      RetryRow{"Timeout", {0xFE}, 254, 1, 0, 0xFE},
                      RetryRow{"OtherStatus", {0x05}, -1, 1, 0, 0x05}),
    [](const auto& info) { return std::string(info.param.name); });

// The thread sends every mailbox on one frame: whatever the last mailbox
// and its driver wrote there, the next one's driver sees a frame that is
// zero but for its header, the caller's first 124 mailbox bytes and the
// input size.
struct FrameReuseRow {
  const char* name;
  simhw::Script::Reply previous;  // the driver's answer to the mailbox before
};
void PrintTo(const FrameReuseRow& row, std::ostream* os) { *os << row.name; }

class MailboxFrameReuse : public MailboxLab, public ::testing::WithParamInterface<FrameReuseRow> {
 protected:
  // 'issue' sends a mailbox (input size, output size) twice: the second
  // time its driver must see only the second mailbox's bytes.
  void CheckSecondMailbox(const std::function<int(uint8_t*, uint32_t, uint32_t)>& issue) {
    simhw::Script script;
    simhw::ScopedScript use(script);
    std::vector<uint8_t> seen;
    script.expect("", kMpIssueMbox, GetParam().previous);
    script.expect("", kMpIssueMbox, simhw::Script::Reply::rc(0), [&](const uint8_t* in, uint32_t inSize) {
      seen.assign(in, in + inSize);
      return true;
    });
    uint8_t before[kMailboxSize];
    std::memset(before, 0xEE, sizeof before);
    issue(before, 256, 32);
    uint8_t mailbox[kMailboxSize];
    std::memset(mailbox, 0x77, sizeof mailbox);  // only its first 124 bytes travel
    mailbox[1] = kPlainCommand;
    plat::mbox::SetStatus(mailbox, 0);
    EXPECT_EQ(issue(mailbox, 12, 52), 0);
    std::vector<uint8_t> expected(kFixedRequestSize, 0);
    plat::dev::initSrbHeader(expected.data(), kFixedRequestSize, kMiniportSignature, kMpIssueMbox, 20);
    std::memcpy(expected.data() + kPayloadOffset, mailbox, 124);
    plat::StoreU32(expected.data(), kPayloadOffset + 4104, 12);
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], expected[i]) << "byte " << i;
    EXPECT_TRUE(script.verify().empty());
  }
};

simhw::Script::Reply Filled(uint32_t bytes, uint8_t value, std::optional<uint32_t> returned = std::nullopt) {
  std::vector<uint8_t> data(bytes, value);
  if (bytes >= kPayloadOffset + 4) data[kPayloadOffset + 2] = data[kPayloadOffset + 3] = 0;  // mailbox status 0
  simhw::Script::Reply r = simhw::Script::Reply::payload(0, std::move(data));
  r.returned = returned;
  return r;
}

TEST_P(MailboxFrameReuse, TheNextMailboxSeesOnlyItsOwnBytes) {
  CheckSecondMailbox([](uint8_t* m, uint32_t insize, uint32_t outsize) { return IssueMbox(0, m, insize, outsize); });
}

TEST_P(MailboxFrameReuse, TheNextMailboxOfARunSeesOnlyItsOwnBytes) {
  MailboxRun run(0);
  CheckSecondMailbox(
      [&](uint8_t* m, uint32_t insize, uint32_t outsize) { return run.IssueWithRetry(m, insize, outsize); });
}

INSTANTIATE_TEST_SUITE_P(
    MailboxFrames, MailboxFrameReuse,
    ::testing::Values(FrameReuseRow{"DriverAnsweredTheWholeFrame", Filled(kFixedRequestSize, 0x11)},
                      FrameReuseRow{"DriverAnsweredHeaderAndMailbox", Filled(kPayloadOffset + kMailboxSize, 0x22)},
                      FrameReuseRow{"DriverAnsweredPastTheMailbox", Filled(1000, 0x33, 1000)},
                      FrameReuseRow{"AdapterAnsweredAFailure", simhw::Script::Reply::payload(34, {0x05, 0})},
                      FrameReuseRow{"RequestFailed", simhw::Script::Reply::fail(31)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailboxLab, DriverBusyIsRetriedInsideOneCommand) {
  plat::FakeClock clock;
  plat::ScopedClock use(clock);
  simhw::faults::onControl(scsiName(0), kMpIssueMbox, {Step::rc(5), Step::rc(5), Step::rc(5)});
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = kPlainCommand;
  EXPECT_EQ(IssueMbox(0, mailbox, 12, 52), 0);
  EXPECT_EQ(MailboxRequests(), 4u);
  EXPECT_EQ(clock.sleptMs(), 3u * 250);
}

TEST_F(MailboxLab, DriverBusyTwentyTimesFailsWithoutAnyStatusRetry) {
  plat::FakeClock clock;
  plat::ScopedClock use(clock);
  simhw::faults::onControl(scsiName(0), kMpIssueMbox, std::vector<Step>(20, Step::rc(5)));
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = kPlainCommand;
  EXPECT_EQ(IssueMboxWithRetry(0, mailbox, 12, 52), -1);
  EXPECT_EQ(MailboxRequests(), 20u);
  EXPECT_EQ(clock.sleptMs(), 19u * 250);
}

TEST_F(MailboxLab, FailedRequestIsNotRetried) {
  plat::FakeClock clock;
  plat::ScopedClock use(clock);
  simhw::faults::onControl(scsiName(0), kMpIssueMbox, {Step::fail(31)});
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = kPlainCommand;
  EXPECT_EQ(IssueMboxWithRetry(0, mailbox, 12, 52), -1);
  EXPECT_EQ(MailboxRequests(), 1u);
  EXPECT_EQ(clock.sleptMs(), 0u);
}

TEST_F(MailboxLab, BoardAboveTheTableSendsNothing) {
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = kPlainCommand;
  EXPECT_EQ(IssueMbox(256, mailbox, 12, 52), 3);
  EXPECT_EQ(IssueMboxWithRetry(256, mailbox, 12, 52), -1);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(MailboxLab, FailedCommandChangesOnlyTheStatusWord) {
  simhw::faults::onMailbox(scsiName(0), kPlainCommand, {0x05});
  uint8_t mailbox[kMailboxSize];
  std::memset(mailbox, 0x5A, sizeof mailbox);
  mailbox[1] = kPlainCommand;
  uint8_t before[kMailboxSize];
  std::memcpy(before, mailbox, sizeof mailbox);
  EXPECT_EQ(IssueMbox(0, mailbox, 12, 52), -1);
  EXPECT_EQ(plat::mbox::Status(mailbox), 0x05);
  EXPECT_EQ(std::memcmp(mailbox + 4, before + 4, kMailboxSize - 4), 0);
  EXPECT_EQ(mailbox[0], before[0]);
}

TEST_F(MailboxLab, ReplyComesBackAndTheInputSizeTravels) {
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = kPlainCommand;
  plat::mbox::SetWord(mailbox, 13, 0xDEADBEEF);
  ASSERT_EQ(IssueMboxWithRetry(0, mailbox, 12, 52), 0);
  EXPECT_EQ(plat::mbox::Word(mailbox, 1), lab_.adapters[0].ports[0].functions[0].fc.linkTransitions);
  const auto sent = Sent(0, kMpIssueMbox);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("insize", 0u), 12u);
  EXPECT_EQ(sent[0].inSize, kFixedRequestSize);
}

TEST_F(MailboxLab, ARunCopiesBackOnlyTheAskedBytes) {
  MailboxRun run(0);
  uint8_t mailbox[kMailboxSize];
  std::memset(mailbox, 0x77, sizeof mailbox);
  mailbox[0] = 0;
  mailbox[1] = kPlainCommand;
  plat::mbox::SetStatus(mailbox, 0);
  plat::mbox::SetWord(mailbox, 1, 0);  // bit 0 would clear the counters
  ASSERT_EQ(run.IssueWithRetry(mailbox, 12, 8), 0);
  EXPECT_EQ(plat::mbox::Word(mailbox, 1), lab_.adapters[0].ports[0].functions[0].fc.linkTransitions);
  for (size_t i = 8; i < kMailboxSize; ++i) ASSERT_EQ(mailbox[i], 0x77) << "byte " << i;
}

// Closing the boards publishes a table first: a run goes on with the
// handle the boards were opened with again.
TEST_F(MailboxLab, ARunTakesTheHandleOfANewBoardTable) {
  MailboxRun run(0);
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = kPlainCommand;
  ASSERT_EQ(run.IssueWithRetry(mailbox, 12, 52), 0);
  CloseMiniportBoards();
  ASSERT_EQ(Discover(), 2u);
  std::memset(mailbox, 0, sizeof mailbox);
  mailbox[1] = kPlainCommand;
  EXPECT_EQ(run.IssueWithRetry(mailbox, 12, 52), 0);
  EXPECT_EQ(MailboxRequests(), 1u);
}

TEST_F(MailboxLab, RetriesAreTracedUnderTheAccessBit) {
  const std::string folder = "C:\\Program Files\\Korvat\\SVManager\\";
  ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, folder), 0u);
  std::filesystem::create_directories(plat::hostPath(folder));
  core::OpenRmLogFile();
  core::RmIniSettings.LOG_MODE = 0x8000;
  plat::FakeClock clock;
  plat::ScopedClock use(clock);
  simhw::faults::onMailbox(scsiName(0), kPlainCommand, {0xFD, 0xFA});
  uint8_t mailbox[kMailboxSize] = {};
  mailbox[1] = kPlainCommand;
  EXPECT_EQ(IssueMboxWithRetry(0, mailbox, 12, 52), 231);
  core::CloseRmLogFile();
  core::RmIniSettings.LOG_MODE = 0;
  const std::string log = kvttest::readFile(plat::hostPath(folder + "RM.LOG"));
  EXPECT_NE(log.find("[IssueMboxWithRetry] *** IssueMbox failed. IssueMbox status: 0xffffffff, mbxCommand: 0xe, "
                     "mbxStatus: 0xfd, board: 0x0\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[IssueMboxWithRetry] \tMAILBOX_STATUS_BUSY_RETRY (0xFD). MAILBOX Retry #0(mbxCommand: 0xe, "
                     "board: 0x0)\n"),
            std::string::npos);
  EXPECT_NE(log.find("[IssueMboxWithRetry] MAILBOX_STATUS_OVERHEAT.(mbxCommand: 0xe, board: 0x0)\n"),
            std::string::npos);
}

// ---- memory, registers, configuration space ----

TEST_F(MailboxLab, MemoryWritesAreReadBack) {
  const uint32_t words[3] = {0x11111111, 0x22222222, 0x33333333};
  ASSERT_EQ(WriteMem(0, words, 0x100, sizeof words), 0);
  uint32_t back[3] = {};
  ASSERT_EQ(ReadMem(0, back, 0x100, sizeof back), 0);
  EXPECT_EQ(std::memcmp(back, words, sizeof words), 0);
  // The request carries the bus address: the board's memory base + offset.
  const auto sent = Sent(0, kMpReadMem);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("address", uint64_t{0}), MiniportBoard(0).MemoryBase() + 0x100);
  EXPECT_EQ(sent[0].fields.value("words", 0u), 3u);
}

TEST_F(MailboxLab, OneWordIsSentAsTwoAndOnlyTheAskedBytesCopied) {
  uint8_t buffer[8];
  std::memset(buffer, 0xEE, sizeof buffer);
  ASSERT_EQ(ReadMem(0, buffer, 0x40, 4), 0);
  uint32_t word;
  std::memcpy(&word, buffer, 4);
  EXPECT_EQ(word, 0x40u);  // an unwritten word reads as its offset
  EXPECT_EQ(buffer[4], 0xEE);
  EXPECT_EQ(Sent(0, kMpReadMem).at(0).fields.value("words", 0u), 2u);
}

TEST_F(MailboxLab, MemoryAccessBeyondTheDataAreaIsRefused) {
  std::vector<uint8_t> buffer(4100, 0);
  EXPECT_EQ(ReadMem(0, buffer.data(), 0, 4097), -1);
  EXPECT_EQ(WriteMem(0, buffer.data(), 0, 4100), -1);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  EXPECT_EQ(ReadMem(0, buffer.data(), 0, 4096), 0);
}

TEST_F(MailboxLab, ControlRegisters) {
  uint32_t value = 0x12345678;
  ASSERT_EQ(WriteCtlReg(1, &value, 8), 0);
  uint32_t back = 0;
  ASSERT_EQ(ReadCtlReg(1, &back, 8), 0);
  EXPECT_EQ(back, 0x12345678u);
  ASSERT_EQ(ReadCtlReg(0, &back, 8), 0);
  EXPECT_EQ(back, 0x00C00000u);  // the other board's host status is its own: a running port's, ready
  ASSERT_EQ(ReadCtlReg(0, &back, 0x10), 0);
  EXPECT_EQ(back, 0u) << "a register never written";
  EXPECT_EQ(Sent(1, kMpWriteCtlReg).at(0).fields.value("address", uint64_t{0}),
            MiniportBoard(1).ControlRegBase() + 8);
  EXPECT_EQ(ReadCtlReg(5, &back, 8), -1);  // no board there
}

TEST_F(MailboxLab, PciConfigurationFromTheAdapterRecord) {
  uint8_t config[256] = {};
  ASSERT_EQ(ReadPciCfg(1, config, 0, 256), 0);
  uint16_t device;
  std::memcpy(&device, config + 2, 2);
  EXPECT_EQ(device, 0xE200);
  uint8_t tail[16];
  ASSERT_EQ(ReadPciCfg(1, tail, 240, 16), 0);
  EXPECT_EQ(std::memcmp(tail, config + 240, 16), 0);

  uint8_t untouched[256];
  std::memset(untouched, 0x77, sizeof untouched);
  EXPECT_EQ(ReadPciCfg(1, untouched, 241, 16), -1);
  EXPECT_EQ(ReadPciCfg(1, untouched, 0, 257), -1);
  EXPECT_EQ(ReadPciCfg(1, untouched, 0xFFFFFFF0u, 32), -1);
  EXPECT_EQ(ReadPciCfg(7, untouched, 0, 256), -1);  // free slot: the request fails
  EXPECT_EQ(untouched[0], 0x77);
}

TEST_F(MailboxLab, ExtendedMailboxNeedsSli4AndTheFeatureBit) {
  EXPECT_FALSE(IsIssueMboxV2ExtSupported(0));  // 0xF100: SLI-3 board
  EXPECT_TRUE(IsIssueMboxV2ExtSupported(1));   // 0xE200: SLI-4 with the extended mailbox
  EXPECT_TRUE(simhw::readRequestLog().empty()) << "the scan's answer: the driver is not asked again";
  // Another driver is another scan.
  simhw::faults::featureBits(1, 0x2000);
  Discover();
  EXPECT_FALSE(IsIssueMboxV2ExtSupported(1));
  simhw::faults::driverInfoVersion(1, 3);  // the driver knows no SLI mode
  simhw::faults::featureBits(1, 0x1000);
  Discover();
  EXPECT_FALSE(IsIssueMboxV2ExtSupported(1));
  EXPECT_FALSE(IsIssueMboxV2ExtSupported(9));  // no board: the driver library is asked, and refuses
}

}  // namespace
