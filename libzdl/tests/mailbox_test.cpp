// Mailbox commands on the simulated adapters: tries, pauses and results of
// the three retrying paths, the data-carrying commands, the region write and
// read.
#include "Mailbox.h"

#include <algorithm>
#include <numeric>

#include "ZdlLab.h"
#include "plat/clock.h"
#include "simhw/Script.h"

using namespace zdltest;
using simhw::faults::Step;
namespace mbx = zdl::mbx;

namespace {

constexpr uint32_t kDelayMs = 100;
constexpr uint8_t kCmdStatusCounters = 0x0E;  // a plain command every adapter answers

struct Mailbox {
  uint8_t bytes[4096] = {};
  explicit Mailbox(uint8_t command) { bytes[1] = command; }
  uint16_t status() const { return plat::mbox::Status(bytes); }
};

}  // namespace

// Board 0: an SLI-4 board whose driver takes extended mailboxes. Board 1: an
// older board without them.
class MailboxLab : public ZdlLab {
 protected:
  void SetUp() override {
    load(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).fcAdapter("fc1", 0xF100, 1).build());
    ASSERT_EQ(scan(), 2u);
    ASSERT_TRUE(zdl::boardEntry(0).drvInfo.featureList & ZDL_FEATURE_EXTENDED_MBOX);
    ASSERT_FALSE(zdl::boardEntry(1).drvInfo.featureList & ZDL_FEATURE_EXTENDED_MBOX);
    device_ = scsiName(scsiPortOf(0));
    simhw::clearRequestLog();
  }
  size_t sent(uint32_t code) {
    size_t n = 0;
    for (const auto& r : simhw::requestsWithCode(code))
      if (plat::iequals(r.device, device_)) ++n;
    return n;
  }
  std::string device_;
};

// ---- tries, pauses and results, as one table ----

enum class Path { Classic, Ex, V2 };

struct TryRow {
  const char* name;
  Path path;
  uint8_t command;
  std::vector<uint32_t> statuses;  // mailbox statuses the adapter answers, in order
  std::vector<Step> driver;        // driver answers of the control code, in order
  int32_t retry;
  int result;
  size_t tries;
  uint32_t pauses;
  uint16_t finalStatus;  // the caller's mbxStatus afterwards
};

class MailboxTries : public MailboxLab, public ::testing::WithParamInterface<TryRow> {};

TEST_P(MailboxTries, StatusesTriesAndPauses) {
  const TryRow& row = GetParam();
  uint32_t code = row.path == Path::Classic ? zdl::cc::kIssueMb
                  : row.path == Path::Ex    ? zdl::cc::kMailboxExtData
                                            : zdl::cc::kIssueMbV2;
  if (!row.statuses.empty()) simhw::faults::onMailbox(device_, row.command, row.statuses);
  if (!row.driver.empty()) simhw::faults::onControl(device_, code, row.driver);
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  Mailbox mb(row.command);
  uint32_t data[16] = {};
  int result = 0;
  switch (row.path) {
    case Path::Classic:
      result = ZDL_IssueMboxWithRetry(0, mb.bytes, 32, 32, row.retry, kDelayMs);
      break;
    case Path::Ex:
      result = ZDL_IssueMboxWithRetryEx(0, mb.bytes, data, 0, 4, 16, row.retry, kDelayMs);
      break;
    case Path::V2:
      result = ZDL_IssueMboxWithRetryV2(0, mb.bytes, 64, row.retry, kDelayMs);
      break;
  }
  EXPECT_EQ(result, row.result);
  EXPECT_EQ(sent(code), row.tries);
  EXPECT_EQ(clock.sleptMs(), row.pauses * kDelayMs);
  EXPECT_EQ(mb.status(), row.finalStatus);
}

const uint8_t C = kCmdStatusCounters;

INSTANTIATE_TEST_SUITE_P(
    Paths, MailboxTries,
    ::testing::Values(
        TryRow{"ClassicOk", Path::Classic, C, {}, {}, 3, 0, 1, 0, 0},
        TryRow{"ClassicBusyEveryTry", Path::Classic, C, {0xFD, 0xFD, 0xFD}, {}, 3, 2, 3, 2, 0xFD},
        TryRow{"ClassicBusyThenOk", Path::Classic, C, {0xFD}, {}, 3, 0, 2, 1, 0},
        TryRow{"ClassicOtherStatusRetriedAtOnce", Path::Classic, C, {0x05, 0x05}, {}, 3, 0, 3, 0, 0},
        TryRow{"ClassicOverheat", Path::Classic, C, {0xFA}, {}, 3, 3, 1, 0, 0xFA},
        TryRow{"ClassicZeroTriesCountsAsOne", Path::Classic, C, {0xFD}, {}, 0, 2, 1, 0, 0xFD},
        TryRow{"ClassicDeviceFailureEndsAtOnce", Path::Classic, C, {}, {Step::fail(31)}, 3, 1, 1, 0, 0},
        // the ReturnCode does not decide on the classic path
        TryRow{"ClassicReturnCodeIgnored", Path::Classic, C, {}, {Step::rc(7)}, 3, 0, 1, 0, 0},
        TryRow{"ExBusyEveryTry", Path::Ex, C, {0xFD, 0xFD, 0xFD}, {}, 3, 2, 3, 2, 0xFD},
        TryRow{"ExDeviceFailureSpendsATry", Path::Ex, C, {}, {Step::fail(31), Step::fail(31)}, 3, 0, 3, 0, 0},
        TryRow{"ExDeviceFailureEveryTry", Path::Ex, C, {}, {Step::fail(31), Step::fail(31)}, 2, 2, 2, 0, 0},
        TryRow{"ExConfigUpdateIsNotRepeated", Path::Ex, mbx::kCmdUpdateCfg, {0x05, 0x05}, {}, 3, 2, 1, 0, 0x05},
        TryRow{"V2Ok", Path::V2, C, {}, {}, 3, 0, 1, 0, 0},
        TryRow{"V2OverheatEndsAfterOneTry", Path::V2, C, {0xFA}, {}, 3, 2, 1, 0, 0xFA},
        TryRow{"V2StatusFCEnds", Path::V2, C, {0xFC}, {}, 3, 2, 1, 0, 0xFC},
        TryRow{"V2StatusFEEnds", Path::V2, C, {0xFE}, {}, 3, 2, 1, 0, 0xFE},
        // statuses are retried at once on the 64-word path, busy included
        TryRow{"V2BusyStatusNoPause", Path::V2, C, {0xFD, 0xFD, 0xFD}, {}, 3, 2, 3, 0, 0xFD},
        TryRow{"V2BusyStatusThenOk", Path::V2, C, {0xFD}, {}, 3, 0, 2, 0, 0},
        TryRow{
            "V2DriverBusyEveryTryIsAFailure", Path::V2, C, {}, {Step::rc(4), Step::rc(4), Step::rc(4)}, 3, 2, 3, 2, 0},
        TryRow{"V2DriverBusyThenOk", Path::V2, C, {}, {Step::rc(4)}, 3, 0, 2, 1, 0},
        TryRow{"V2DriverNotSupported", Path::V2, C, {}, {Step::rc(1)}, 3, 1, 1, 0, 0},
        TryRow{"V2DriverInvalidLength", Path::V2, C, {}, {Step::rc(2)}, 3, 2, 1, 0, 0},
        TryRow{"V2DriverNoResource", Path::V2, C, {}, {Step::rc(3)}, 3, 3, 1, 0, 0},
        TryRow{"V2DriverNoResource5", Path::V2, C, {}, {Step::rc(5)}, 3, 5, 1, 0, 0},
        TryRow{"V2DriverMultipleDesc", Path::V2, C, {}, {Step::rc(6)}, 3, 6, 1, 0, 0},
        TryRow{"V2DriverUnknownCode", Path::V2, C, {}, {Step::rc(9)}, 3, 1, 1, 0, 0},
        TryRow{"V2DeviceFailureEndsAtOnce", Path::V2, C, {}, {Step::fail(31)}, 3, 1, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the 64-word path's refusals ----

TEST_F(MailboxLab, V2CommandNeedingAnExtensionIsRefusedWithoutTheFeature) {
  Mailbox mb(0x11);
  EXPECT_EQ(ZDL_IssueMboxWithRetryV2(1, mb.bytes, 64, 3, kDelayMs), 1);
  EXPECT_TRUE(simhw::requestsWithCode(zdl::cc::kIssueMbV2).empty());
  Mailbox longer(kCmdStatusCounters);
  EXPECT_EQ(ZDL_IssueMboxWithRetryV2(1, longer.bytes, 80, 3, kDelayMs), 1);
  EXPECT_TRUE(simhw::requestsWithCode(zdl::cc::kIssueMbV2).empty());
}

TEST_F(MailboxLab, V2TooShortAndBadBoard) {
  Mailbox mb(kCmdStatusCounters);
  EXPECT_EQ(ZDL_IssueMboxWithRetryV2(0, mb.bytes, 63, 3, kDelayMs), 4);
  EXPECT_EQ(ZDL_IssueMboxWithRetryV2(2, mb.bytes, 64, 3, kDelayMs), 1);
  EXPECT_EQ(ZDL_IssueMboxWithRetry(2, mb.bytes, 32, 32, 3, kDelayMs), 1);
  EXPECT_EQ(ZDL_IssueMboxWithRetryEx(2, mb.bytes, nullptr, 0, 0, 0, 3, kDelayMs), 1);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(MailboxLab, V2ExtendedRequestCarriesTheWorkingRoom) {
  Mailbox mb(0x11);  // READ_REV: needs an extension even with 64 words
  ASSERT_EQ(ZDL_IssueMboxWithRetryV2(0, mb.bytes, 64, 1, kDelayMs), 0);
  auto sentV2 = simhw::requestsWithCode(zdl::cc::kIssueMbV2);
  ASSERT_EQ(sentV2.size(), 1u);
  EXPECT_EQ(sentV2[0].inSize, 3000u + 296u);
  EXPECT_EQ(sentV2[0].fields["command"], 0x11);
  EXPECT_EQ(sentV2[0].fields["extLen"], 3000);
}

TEST_F(MailboxLab, V2ExtendedDataGoesThereAndBack) {
  // 64 words of mailbox and 16 words of extension data: the whole caller's
  // area goes to the driver and comes back.
  Mailbox mb(kCmdStatusCounters);
  ASSERT_EQ(ZDL_IssueMboxWithRetryV2(0, mb.bytes, 80, 1, kDelayMs), 0);
  auto sentV2 = simhw::requestsWithCode(zdl::cc::kIssueMbV2);
  ASSERT_EQ(sentV2.size(), 1u);
  EXPECT_EQ(sentV2[0].fields["extLen"], 64);
}

// ---- data transfer (0x84) ----

struct TransferRow {
  const char* name;
  bool v2;
  uint32_t xmit;
  uint32_t rcv;
  int result;
};

class DataTransfer : public MailboxLab, public ::testing::WithParamInterface<TransferRow> {};

TEST_P(DataTransfer, LoopsTheTransmitDataBack) {
  const TransferRow& row = GetParam();
  std::vector<uint8_t> tx(std::max<uint32_t>(row.xmit, 1)), rx(std::max<uint32_t>(row.rcv, 1), 0xEE);
  std::iota(tx.begin(), tx.end(), 1);
  Mailbox mb(mbx::kCmdDiagDataTransfer);
  plat::mbox::SetWord(mb.bytes, 2, row.xmit | 0xAB000000u);  // bits 24-31 are not part of the size
  mbx::setAddress(mb.bytes, 3, tx.data());
  plat::mbox::SetWord(mb.bytes, 5, row.rcv | 0xCD000000u);
  mbx::setAddress(mb.bytes, 6, rx.data());
  int result = row.v2 ? ZDL_IssueMboxWithRetryV2(0, mb.bytes, 64, 1, kDelayMs)
                      : ZDL_IssueMboxWithRetry(0, mb.bytes, 32, 32, 1, kDelayMs);
  ASSERT_EQ(result, row.result);
  if (result != 0) {
    EXPECT_TRUE(simhw::readRequestLog().empty());
    return;
  }
  uint32_t n = std::min(row.xmit, row.rcv);
  EXPECT_EQ(0, std::memcmp(rx.data(), tx.data(), n));
  if (n < rx.size()) {
    EXPECT_EQ(rx[n], 0xEE);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DataTransfer,
                         ::testing::Values(TransferRow{"ClassicEqual", false, 1024, 1024, 0},
                                           // a transmit size above the receive size stays inside the request
                                           TransferRow{"ClassicTransmitLarger", false, 3000, 100, 0},
                                           TransferRow{"ClassicReceiveLarger", false, 100, 3000, 0},
                                           TransferRow{"ClassicTooLarge", false, 3837, 16, 1},
                                           TransferRow{"ClassicLargest", false, 3836, 3836, 0},
                                           TransferRow{"V2Equal", true, 1024, 1024, 0},
                                           TransferRow{"V2TransmitLarger", true, 2000, 64, 0},
                                           TransferRow{"V2TooLarge", true, 16, 3837, 5},
                                           TransferRow{"V2AboveTheExtension", true, 3001, 3001, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailboxLab, ClassicTransferRequestIsSizedByBothAreas) {
  std::vector<uint8_t> tx(300, 7), rx(100);
  Mailbox mb(mbx::kCmdDiagDataTransfer);
  plat::mbox::SetWord(mb.bytes, 2, 300);
  mbx::setAddress(mb.bytes, 3, tx.data());
  plat::mbox::SetWord(mb.bytes, 5, 100);
  mbx::setAddress(mb.bytes, 6, rx.data());
  ASSERT_EQ(ZDL_IssueMboxWithRetry(0, mb.bytes, 32, 32, 1, kDelayMs), 0);
  auto req = simhw::requestsWithCode(zdl::cc::kMailboxData);
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].inSize, 288u + 300u + 100u);
  EXPECT_EQ(req[0].fields["count"], 100);
  EXPECT_TRUE(simhw::requestsWithCode(zdl::cc::kIssueMb).empty());
}

// ---- what the driver reads of a classic request, whatever came before ----

// Each request's frame as the driver reads it: the header (its return code
// cleared), the caller's mailbox, the input length of a plain request, the
// transmit area of a transfer (what is not copied of it zero). The first
// answer leaves a return code and bytes all over its frame; the requests
// after it must not carry any of that.
TEST_F(MailboxLab, EachClassicRequestCarriesOnlyItsOwnWords) {
  constexpr uint32_t kPlainSize = 18464;
  struct Sent {
    uint8_t fill;  // the caller's mailbox words 1..63
    uint32_t inLen;
    bool transfer;  // a data transfer of 300 transmit and 100 receive bytes
  };
  const Sent sent[] = {{0x11, 32, false}, {0x22, 64, false}, {0x33, 32, true}, {0x44, 16, false}};
  std::vector<uint8_t> tx(300, 0x77), rx(100);
  auto mailboxOf = [&tx, &rx](const Sent& s) {
    Mailbox mb(s.transfer ? mbx::kCmdDiagDataTransfer : kCmdStatusCounters);
    std::memset(mb.bytes + 4, s.fill, 252);
    if (s.transfer) {
      plat::mbox::SetWord(mb.bytes, 2, 300);
      mbx::setAddress(mb.bytes, 3, tx.data());
      plat::mbox::SetWord(mb.bytes, 5, 100);
      mbx::setAddress(mb.bytes, 6, rx.data());
    }
    return mb;
  };
  simhw::Script script;
  script.device(device_);
  for (const Sent& s : sent) {
    // The driver answers status 0 and 0xC5 in every other byte it may write.
    std::vector<uint8_t> answer(kPlainSize - 28, 0xC5);
    std::fill(answer.begin(), answer.begin() + 4, 0);
    answer[1] = s.transfer ? mbx::kCmdDiagDataTransfer : kCmdStatusCounters;
    const uint32_t code = s.transfer ? zdl::cc::kMailboxData : zdl::cc::kIssueMb;
    const uint32_t size = s.transfer ? 288 + 300 + 100 : kPlainSize;
    if (s.transfer) answer.resize(size - 28 - 400);  // the transfer's own areas are left to the driver
    const Mailbox expected = mailboxOf(s);
    auto check = [s, size, code, expected](const uint8_t* in, uint32_t inSize) {
      if (inSize != size || plat::LoadU32(in, 0) != 28 || std::memcmp(in + 4, "ZK7300\0\0", 8) != 0 ||
          plat::LoadU32(in, 12) != 20 || plat::LoadU32(in, 16) != code || plat::LoadU32(in, 20) != 0 ||
          plat::LoadU32(in, 24) != size - 28 || std::memcmp(in + 28, expected.bytes, 256) != 0)
        return false;
      // A fresh zero-filled request each call: nothing the driver wrote
      // into the one before stays.
      if (!s.transfer)
        return plat::LoadU32(in, 4128) == s.inLen && std::all_of(in + 284, in + 4128, [](uint8_t b) { return b == 0; }) &&
               std::all_of(in + 4132, in + size, [](uint8_t b) { return b == 0; });
      return plat::LoadU32(in, 284) == 100 && std::all_of(in + 288, in + 388, [](uint8_t b) { return b == 0x77; }) &&
             std::all_of(in + 388, in + 688, [](uint8_t b) { return b == 0; });
    };
    script.expect(device_, code, simhw::Script::Reply::payload(28, answer, 7), check);
  }
  simhw::ScopedScript use(script);
  for (const Sent& s : sent) {
    SCOPED_TRACE(s.fill);
    Mailbox mb = mailboxOf(s);
    ASSERT_EQ(ZDL_IssueMboxWithRetry(0, mb.bytes, s.inLen, 32, 1, kDelayMs), 0);
    if (!s.transfer) {
      // The plain answer is the driver's mailbox, every byte of it.
      EXPECT_EQ(mb.bytes[4], 0xC5);
      EXPECT_EQ(mb.bytes[255], 0xC5);
    }
  }
  EXPECT_TRUE(script.verify().empty()) << ::testing::PrintToString(script.verify());
}

// ---- event log (0x38) ----

TEST_F(MailboxLab, EventLogLandsInTheCallersBuffer) {
  std::vector<uint8_t> log(512, 0xEE);
  Mailbox mb(mbx::kCmdReadEventLog);
  plat::mbox::SetWord(mb.bytes, 3, 256);
  mbx::setAddress(mb.bytes, 4, log.data());
  ASSERT_EQ(ZDL_IssueMboxWithRetry(0, mb.bytes, 32, 32, 1, kDelayMs), 0);
  auto req = simhw::requestsWithCode(zdl::cc::kReadEventLog);
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].inSize, 256u + 292u);
  EXPECT_NE(std::count(log.begin(), log.begin() + 256, 0xEE), 256);
  EXPECT_EQ(log[256], 0xEE);  // never more than asked
  // The caller's mailbox is not rewritten on this path.
  EXPECT_EQ(plat::mbox::Word(mb.bytes, 3), 256u);
}

// ---- configuration region write and region read ----

TEST_F(MailboxLab, RegionWrittenIsReadBack) {
  std::vector<uint8_t> data(120);
  std::iota(data.begin(), data.end(), 0x20);
  uint32_t resp = 0xEEEEEEEE;
  ASSERT_EQ(ZDL_IssueUpdateCfgMBox(0, 2, 23, data.data(), 120, &resp), 0);
  EXPECT_NE(resp, 0xEEEEEEEEu);
  auto upd = simhw::requestsWithCode(zdl::cc::kIssueMbV2);
  ASSERT_EQ(upd.size(), 1u);
  EXPECT_EQ(upd[0].fields["command"], mbx::kCmdUpdateCfg);
  EXPECT_EQ(upd[0].inSize, 120u + 296u);

  std::vector<uint8_t> back(200, 0xEE);
  uint32_t len = 200;
  ASSERT_EQ(ZDL_IssueDumpMBox(0, 2, 0, 23, 0, back.data(), &len), 0);
  // The adapter returned less than asked: only that much is copied and reported.
  EXPECT_EQ(len, 120u);
  EXPECT_EQ(0, std::memcmp(back.data(), data.data(), 120));
  EXPECT_EQ(back[120], 0xEE);
}

TEST_F(MailboxLab, RegionWriteSurvivesIntoAnotherScan) {
  uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(ZDL_IssueUpdateCfgMBox(0, 2, 9, data, 8, nullptr), 0);
  ASSERT_EQ(ZDL_FreeDiagEnv(), 0u);
  ASSERT_EQ(scan(), 2u);
  uint8_t back[8] = {};
  uint32_t len = 8;
  ASSERT_EQ(ZDL_IssueDumpMBox(0, 2, 0, 9, 0, back, &len), 0);
  EXPECT_EQ(0, std::memcmp(back, data, 8));
}

struct DumpArgRow {
  const char* name;
  uint32_t board;
  uint32_t type;
  uint32_t length;
  int result;
};

class DumpArguments : public MailboxLab, public ::testing::WithParamInterface<DumpArgRow> {};

TEST_P(DumpArguments, RefusedBeforeSending) {
  std::vector<uint8_t> buf(4000);
  uint32_t len = GetParam().length;
  EXPECT_EQ(ZDL_IssueDumpMBox(GetParam().board, GetParam().type, 0, 0, 0, buf.data(), &len), GetParam().result);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  EXPECT_EQ(len, GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Arguments, DumpArguments,
                         ::testing::Values(DumpArgRow{"BadBoard", 2, 2, 100, 1}, DumpArgRow{"TypeZero", 0, 0, 100, 2},
                                           DumpArgRow{"TypeFive", 0, 5, 100, 2}, DumpArgRow{"LengthZero", 0, 2, 0, 7},
                                           DumpArgRow{"Length3001", 0, 2, 3001, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DumpResultRow {
  const char* name;
  std::vector<uint32_t> statuses;
  std::vector<Step> driver;
  int result;
};

class DumpResults : public MailboxLab, public ::testing::WithParamInterface<DumpResultRow> {};

TEST_P(DumpResults, ByReturnCodeThenStatus) {
  if (!GetParam().statuses.empty()) simhw::faults::onMailbox(device_, mbx::kCmdDump, GetParam().statuses);
  if (!GetParam().driver.empty()) simhw::faults::onControl(device_, zdl::cc::kIssueMbV2, GetParam().driver);
  std::vector<uint8_t> buf(64);
  uint32_t len = 64;
  EXPECT_EQ(ZDL_IssueDumpMBox(0, 4, 0, 0x1040, 0, buf.data(), &len), GetParam().result);
  EXPECT_EQ(simhw::requestsWithCode(zdl::cc::kIssueMbV2).size(), 1u);  // never retried
}

INSTANTIATE_TEST_SUITE_P(
    Results, DumpResults,
    ::testing::Values(DumpResultRow{"Ok", {}, {}, 0}, DumpResultRow{"NoEntry", {0xFFF7}, {}, 5},
                      DumpResultRow{"NoValidEntry", {0xFFF6}, {}, 6}, DumpResultRow{"NotApplicable", {0xFFFC}, {}, 3},
                      DumpResultRow{"NotInitialized", {0xFFFD}, {}, 4}, DumpResultRow{"InvalidHeader", {0xFFFE}, {}, 2},
                      DumpResultRow{"Busy", {0xFD}, {}, 1}, DumpResultRow{"OtherStatus", {0x33}, {}, 1},
                      DumpResultRow{"DriverNotSupported", {}, {Step::rc(1)}, 1},
                      DumpResultRow{"DriverInvalidLength", {}, {Step::rc(2)}, 4},
                      DumpResultRow{"DriverNoResource", {}, {Step::rc(3)}, 1},
                      DumpResultRow{"DriverBusy", {}, {Step::rc(4)}, 1},
                      DumpResultRow{"DriverOther", {}, {Step::rc(8)}, 1},
                      DumpResultRow{"DeviceFailure", {}, {Step::fail(31)}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailboxLab, DumpRequestCarriesTheBuiltMailbox) {
  std::vector<uint8_t> buf(40);
  uint32_t len = 40;
  ASSERT_EQ(ZDL_IssueDumpMBox(0, 3, 0x5C, 7, 0x12345, buf.data(), &len), 0);
  auto req = simhw::requestsWithCode(zdl::cc::kIssueMbV2);
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].inSize, 40u + 296u);
  EXPECT_EQ(req[0].fields["command"], mbx::kCmdDump);
  EXPECT_EQ(req[0].fields["word1"], 0x5C000003u);
  EXPECT_EQ(req[0].fields["word2"], 0x23450007u);
  EXPECT_EQ(req[0].fields["word3"], 40u);
}

TEST_F(MailboxLab, UpdateRefusalsAndDriverAnswers) {
  uint8_t data[4] = {};
  EXPECT_EQ(ZDL_IssueUpdateCfgMBox(2, 2, 0, data, 4, nullptr), 3);
  simhw::faults::onControl(device_, zdl::cc::kIssueMbV2, {Step::rc(6), Step::fail(31)});
  uint32_t resp = 0xEEEEEEEE;
  EXPECT_EQ(ZDL_IssueUpdateCfgMBox(0, 2, 0, data, 4, &resp), 6);
  EXPECT_EQ(resp, 0xEEEEEEEEu);
  EXPECT_EQ(ZDL_IssueUpdateCfgMBox(0, 2, 0, data, 4, &resp), 1);
  EXPECT_EQ(simhw::requestsWithCode(zdl::cc::kIssueMbV2).size(), 2u);
}
