// Statistics buckets and data collection on the simulated drivers, and the
// control register and SLIM access.
#include "ZdlLab.h"
#include "simhw/Fabric.h"
#include "simhw/Storage.h"

using namespace zdltest;
using simhw::faults::Step;

namespace {

// Exercises the bucket, data-collection, control-register and SLIM calls against two simulated
// boards, checking both the returned codes and the requests the drivers received. The fixture
// scans the lab, adds a virtual port to board 0 and then empties the request log, so a test counts
// just its own requests. Tests bend the drivers' answers with scripted fault steps or a driver
// restart and read the outcome back from the simulated storage. The bucket definition and the
// collecting flags outlive a test, so the teardown has to reset them before the lab goes away.
constexpr uint32_t kBucket = 0x80000350;
constexpr uint32_t kCollection = 0x80000351;
constexpr uint32_t kGetData = 0x80000352;
constexpr uint32_t kReadSlim = 0x8000010A;
constexpr uint32_t kWriteSlim = 0x8000010B;
constexpr uint32_t kCtlReg = 0x80000137;
// Bits 20 to 27 of a control code carry the index of the local port. Index 1 turns 0x80000351 into
// 0x80100351, and masking these bits gives the plain code back.
constexpr uint32_t kVirtualPortBits = 0x0FF00000;

const simhw::Wwn kStatsVport{0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x0d, 0x01};
// Differs from the virtual port's name in the last byte alone and is never added to the fabric, so
// looking it up must fail.
const simhw::Wwn kStatsUnknown{0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x0d, 0x99};

// The requests with this code, virtual-port bits or not, as (action, board
// SCSI port device) in order.
std::vector<std::pair<uint32_t, std::string>> sent(uint32_t code) {
  std::vector<std::pair<uint32_t, std::string>> out;
  // The default 99 keeps a request that has no action field from passing for action 0, which the
  // granularity test looks for.
  for (const auto& r : simhw::readRequestLog())
    if ((r.code & ~kVirtualPortBits) == code) out.push_back({r.fields.value("action", 99u), r.device});
  return out;
}

}  // namespace

// Board 0: a port with five targets and a logged-in virtual port; board 1:
// a port with one target.
class Statistics : public ZdlLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1).targets(0, 5, 1);
    b.fcAdapter("fc1", 0xF100, 1).targets(0, 1, 1);
    load(b.build());
    // The virtual port goes onto port0_ after this scan, so the calls under test have to find it
    // by asking the driver.
    ASSERT_EQ(scan(), 2u);
    port0_ = scsiPortOf(0);
    port1_ = scsiPortOf(1);
    physical_ = zdlWwn(labFunction(lab_, port0_)->fc.wwpn);
    simhw::fabric::addVirtualPort(port0_, {0, kStatsVport, kStatsVport, "vp", 0x010401, simhw::fabric::kVportActive, 0});
    // Must come last in the setup: several tests expect an empty log after refused calls, and
    // requests left from the scan would break them.
    simhw::clearRequestLog();
  }
  void TearDown() override {
    // The remembered definition is process state: leave none behind.
    simhw::faults::clear();
    // The flags are zeroed before the destroy because a destroy is refused with 19 while a board
    // collects, and the definition would then leak into the next test. The destroy's own result is
    // ignored, since a test may have left no buckets.
    zdl::eventState().dataCollectFlag[0] = 0;
    zdl::eventState().dataCollectFlag[1] = 0;
    ZDL_SD_Destroy_Bucket(1);
    ZdlLab::TearDown();
  }
  uint32_t port0_ = 0, port1_ = 0;
  ZDL_Wwn physical_{};
};

// A search type of 3 gives 15 and a first argument of 2 gives 5. Both are refused before a request
// is sent, which the empty log proves. An accepted set reaches both boards with the same
// definition.
TEST_F(Statistics, SetBucketOnEveryBoard) {
  EXPECT_EQ(ZDL_SD_Set_Bucket(1, 3, 10, 5), 15u);
  EXPECT_EQ(ZDL_SD_Set_Bucket(2, 1, 10, 5), 5u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  ASSERT_EQ(ZDL_SD_Set_Bucket(1, 1, 10, 5), 0u);
  for (uint32_t port : {port0_, port1_}) {
    const auto d = simhw::storage::buckets(port);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->searchType, 1u);
    EXPECT_EQ(d->base, 10u);
    EXPECT_EQ(d->step, 5u);
  }
  uint16_t searchType = 0;
  uint32_t base = 0, step = 0;
  uint64_t values[ZDL_SD_BUCKETS] = {};
  ASSERT_EQ(ZDL_SD_Get_Bucket(1, &searchType, &base, &step, values), 0u);
  EXPECT_EQ(searchType, 1u);
  EXPECT_EQ(base, 10u);
  EXPECT_EQ(step, 5u);
  EXPECT_EQ(values[0], 10u);
  // With search type 1 the bucket values grow linearly from the base: entry 19 is 10 + 19 * 5 =
  // 105.
  EXPECT_EQ(values[19], 10u + 19u * 5u);
  EXPECT_EQ(ZDL_SD_Get_Bucket(1, nullptr, &base, &step, values), 11u);
  // The get with a null pointer adds no request; if it did, the count here would be 4.
  EXPECT_EQ(sent(kBucket).size(), 3u) << "two sets and one get (first board)";
}

// The boards are set in order, and an error from the first one keeps the request from going to the
// second. An error from the second does not undo the first: board 0 keeps its new buckets.
TEST_F(Statistics, FailureOnTheFirstBoardEndsTheSet) {
  simhw::faults::onControl(scsiName(port0_), kBucket, {Step::rc(7)});
  EXPECT_EQ(ZDL_SD_Set_Bucket(1, 2, 10, 2), 7u);
  EXPECT_EQ(sent(kBucket).size(), 1u);
  // The step for board 0 was used up by the call before, so this time board 0 accepts and the
  // request gets as far as board 1.
  simhw::faults::onControl(scsiName(port1_), kBucket, {Step::rc(8)});
  EXPECT_EQ(ZDL_SD_Set_Bucket(1, 2, 10, 2), 8u) << "the last board's result";
  EXPECT_TRUE(simhw::storage::buckets(port0_));
}

TEST_F(Statistics, NoBucketChangesWhileABoardCollects) {
  ASSERT_EQ(ZDL_SD_Set_Bucket(1, 1, 10, 5), 0u);
  // The collecting board is the second one, so a check that looked at the first board alone would
  // let the set through.
  const ZDL_Wwn board1 = zdlWwn(labFunction(lab_, port1_)->fc.wwpn);
  ASSERT_EQ(ZDL_SD_Start_Data_Collection(1, board1, 1, 0), 0u);
  EXPECT_EQ(ZDL_SD_Set_Bucket(1, 1, 20, 5), 19u);
  EXPECT_EQ(ZDL_SD_Destroy_Bucket(1), 19u);
  // A reset is allowed during collection and does not end it; the stop below is still needed
  // before a set is accepted.
  EXPECT_EQ(ZDL_SD_Reset_Data_Collection(1, board1, 1), 0u);
  ASSERT_EQ(ZDL_SD_Stop_Data_Collection(1, board1, 1), 0u);
  EXPECT_EQ(ZDL_SD_Set_Bucket(1, 1, 20, 5), 0u);
  EXPECT_EQ(simhw::storage::buckets(port1_)->base, 20u);

  ASSERT_EQ(ZDL_SD_Start_Data_Collection(1, board1, 1, 0), 0u);
  // A new scan starts with no board collecting.
  ASSERT_EQ(ZDL_FreeDiagEnv(), 0u);
  // No stop was sent for the collection started above. The set that follows is accepted because
  // the new scan dropped the library's record of it.
  ASSERT_EQ(scan(), 2u);
  EXPECT_EQ(ZDL_SD_Set_Bucket(1, 1, 30, 5), 0u);
}

// The board collects while any of its ports does: stopping a virtual port
// leaves the physical port collecting, and the buckets stay as they are.
TEST_F(Statistics, ABoardCollectsUntilItsLastPortStops) {
  ASSERT_EQ(ZDL_SD_Set_Bucket(1, 1, 10, 5), 0u);
  ASSERT_EQ(ZDL_SD_Start_Data_Collection(0, physical_, 1, 0), 0u);
  ASSERT_EQ(ZDL_SD_Start_Data_Collection(0, zdlWwn(kStatsVport), 1, 0), 0u);
  // A repeated start is accepted but not counted: the single stop below is enough to take the
  // virtual port out.
  ASSERT_EQ(ZDL_SD_Start_Data_Collection(0, zdlWwn(kStatsVport), 1, 0), 0u) << "started twice";
  ASSERT_EQ(ZDL_SD_Stop_Data_Collection(0, zdlWwn(kStatsVport), 1), 0u);
  EXPECT_EQ(simhw::storage::collectingPorts(port0_), std::vector<uint32_t>{0});
  EXPECT_EQ(ZDL_SD_Set_Bucket(1, 1, 20, 5), 19u) << "the physical port still collects";
  EXPECT_EQ(ZDL_SD_Destroy_Bucket(1), 19u);
  // The refused set and destroy must leave the driver untouched, so the base is still 10 and not
  // 20.
  ASSERT_TRUE(simhw::storage::buckets(port0_));
  EXPECT_EQ(simhw::storage::buckets(port0_)->base, 10u);
  ASSERT_EQ(ZDL_SD_Stop_Data_Collection(0, physical_, 1), 0u);
  EXPECT_EQ(ZDL_SD_Set_Bucket(1, 1, 20, 5), 0u);

  // A stop the driver refuses leaves the port collecting.
  ASSERT_EQ(ZDL_SD_Start_Data_Collection(0, zdlWwn(kStatsVport), 1, 0), 0u);
  // The fault is placed on the code with index 1 in its port bits, because that is the code the
  // virtual port's stop request carries.
  simhw::faults::onControl(scsiName(port0_), kCollection | 1u << 20, {Step::rc(5)});
  EXPECT_EQ(ZDL_SD_Stop_Data_Collection(0, zdlWwn(kStatsVport), 1), 5u);
  EXPECT_EQ(ZDL_SD_Set_Bucket(1, 1, 30, 5), 19u);
  // The scripted refusal served one request, so the same stop now succeeds and the board is free
  // for a set again.
  ASSERT_EQ(ZDL_SD_Stop_Data_Collection(0, zdlWwn(kStatsVport), 1), 0u);
  EXPECT_EQ(ZDL_SD_Set_Bucket(1, 1, 30, 5), 0u);
}

TEST_F(Statistics, StartAfterTheDriverForgotItsBuckets) {
  ASSERT_EQ(ZDL_SD_Set_Bucket(1, 2, 16, 4), 0u);
  // The restart empties the driver's buckets while the library still holds the definition. That
  // mismatch is what the start has to repair.
  simhw::storage::restartDriver(port0_);
  simhw::clearRequestLog();
  ASSERT_EQ(ZDL_SD_Start_Data_Collection(0, physical_, 1, 0x1234), 0u);
  const std::string dev = scsiName(port0_);
  std::vector<std::pair<uint32_t, std::string>> order;
  // The exact codes are compared without masking, which works here because the physical port has
  // index 0 and adds no bits.
  for (const auto& r : simhw::readRequestLog())
    if (r.code == kBucket || r.code == kCollection) order.push_back({r.code, r.device});
  // The start is tried first, the refusal leads to the remembered buckets being set on this board,
  // and then the start is sent once more.
  EXPECT_EQ(order, (std::vector<std::pair<uint32_t, std::string>>{{kCollection, dev}, {kBucket, dev}, {kCollection, dev}}));
  EXPECT_EQ(simhw::storage::buckets(port0_)->base, 16u) << "the remembered definition";
  EXPECT_EQ(simhw::storage::buckets(port0_)->searchType, 2u);
  EXPECT_EQ(simhw::storage::collectingPorts(port0_), std::vector<uint32_t>{0});

  // Once removed, nothing is remembered to set again.
  ASSERT_EQ(ZDL_SD_Stop_Data_Collection(0, physical_, 1), 0u);
  ASSERT_EQ(ZDL_SD_Destroy_Bucket(1), 0u);
  simhw::clearRequestLog();
  EXPECT_EQ(ZDL_SD_Start_Data_Collection(0, physical_, 1, 0), ZDL_SD_ERROR_BUCKET_NOTSET);
  // With nothing remembered there is no set and no second try: one collection request goes out and
  // its refusal is the result.
  EXPECT_EQ(sent(kCollection).size(), 1u);
  EXPECT_TRUE(sent(kBucket).empty());
}

// The result combines both boards: 13 when neither had buckets, 0 when one of them succeeded
// although the other had none, and 1 when the request itself fails. A first argument of 2 gives 5.
TEST_F(Statistics, DestroyResults) {
  EXPECT_EQ(ZDL_SD_Destroy_Bucket(1), 13u) << "no board had buckets";
  ASSERT_EQ(ZDL_SD_Set_Bucket(1, 1, 10, 5), 0u);
  simhw::storage::restartDriver(port1_);
  EXPECT_EQ(ZDL_SD_Destroy_Bucket(1), 0u) << "one board succeeded";
  EXPECT_FALSE(simhw::storage::buckets(port0_));
  EXPECT_EQ(ZDL_SD_Destroy_Bucket(2), 5u);
  // Step::fail makes the request itself fail, unlike Step::rc, where the driver answers with a
  // ReturnCode. The failure gives 1 rather than the 13 of boards without buckets.
  simhw::faults::onControl(scsiName(port0_), kBucket, {Step::fail(31)});
  EXPECT_EQ(ZDL_SD_Destroy_Bucket(1), 1u);
}

TEST_F(Statistics, CollectionPerLocalPort) {
  ASSERT_EQ(ZDL_SD_Set_Bucket(1, 1, 10, 5), 0u);
  simhw::clearRequestLog();
  ASSERT_EQ(ZDL_SD_Start_Data_Collection(0, zdlWwn(kStatsVport), 1, 0), 0u);
  const auto log = simhw::requestsWithCode(kCollection | 1u << 20);
  ASSERT_EQ(log.size(), 1u) << "the virtual port's index in the control code";
  EXPECT_EQ(simhw::storage::collectingPorts(port0_), std::vector<uint32_t>{1});
  // Three refusals with their own codes: 4 for a name the board does not have, 3 for a board index
  // past the two scanned, 5 for a first-type argument of 2.
  EXPECT_EQ(ZDL_SD_Start_Data_Collection(0, zdlWwn(kStatsUnknown), 1, 0), 4u);
  EXPECT_EQ(ZDL_SD_Start_Data_Collection(2, physical_, 1, 0), 3u);
  EXPECT_EQ(ZDL_SD_Start_Data_Collection(0, physical_, 2, 0), 5u);
  simhw::faults::onControl(scsiName(port0_), kCollection, {Step::fail(31)});
  EXPECT_EQ(ZDL_SD_Start_Data_Collection(0, physical_, 1, 0), 1u);
  EXPECT_EQ(ZDL_SD_Stop_Data_Collection(0, zdlWwn(kStatsVport), 1), 0u);
  // The failed start of the physical port did not leave it collecting, so stopping the virtual
  // port empties the list.
  EXPECT_TRUE(simhw::storage::collectingPorts(port0_).empty());
}

TEST_F(Statistics, GetDataCountsEveryRecord) {
  ASSERT_EQ(ZDL_SD_Set_Bucket(1, 1, 10, 5), 0u);
  // Room for three records of 88 bytes, though the call is told of two. The third stays 0xEE and
  // shows a write past the given size.
  std::vector<uint8_t> buffer(3 * ZDL_SD_TARGET_RECORD_BYTES, 0xEE);
  uint16_t count = 0;
  ASSERT_EQ(ZDL_SD_Get_Data(0, physical_, 1, &count, 2 * ZDL_SD_TARGET_RECORD_BYTES, buffer.data()), 0u);
  // The count tells how many targets the driver has, not how many records fitted: 5 here, with 2
  // copied. A caller must not walk the buffer by this count alone.
  EXPECT_EQ(count, 5u);
  const auto& targets = labFunction(lab_, port0_)->fc.targets;
  EXPECT_EQ(0, std::memcmp(buffer.data(), targets[0].wwpn.data(), 8));
  EXPECT_EQ(0, std::memcmp(buffer.data() + ZDL_SD_TARGET_RECORD_BYTES, targets[1].wwpn.data(), 8));
  EXPECT_EQ(buffer[2 * ZDL_SD_TARGET_RECORD_BYTES], 0xEE) << "176 bytes copied, no more";
  const auto asked = simhw::requestsWithCode(kGetData);
  ASSERT_EQ(asked.size(), 1u);
  // The request is 44 bytes longer than the record area, while its bufferSize field names the 176
  // bytes of records alone.
  EXPECT_EQ(asked[0].inSize, 176u + 44u);
  EXPECT_EQ(asked[0].fields.value("bufferSize", 0u), 176u);

  EXPECT_EQ(ZDL_SD_Get_Data(0, physical_, 1, &count, 0, buffer.data()), 11u);
  EXPECT_EQ(ZDL_SD_Get_Data(0, physical_, 1, nullptr, 176, buffer.data()), 11u);
  EXPECT_EQ(ZDL_SD_Get_Data(0, zdlWwn(kStatsUnknown), 1, &count, 176, buffer.data()), 4u);
  simhw::faults::onControl(scsiName(port0_), kGetData, {Step::rc(13)});
  // Zeroed so that the 5 below has to come from the refused call and not from the earlier one.
  count = 0;
  EXPECT_EQ(ZDL_SD_Get_Data(0, physical_, 1, &count, 176, buffer.data()), 13u);
  EXPECT_EQ(count, 5u) << "the count whatever the ReturnCode";
}

TEST_F(Statistics, GranularityIsTheDriversWord) {
  EXPECT_EQ(ZDL_SD_Get_Granularity(), 100u);
  // The steps are used in order, one per request. A ReturnCode of 5 still yields the granularity
  // of 100, whereas a failed request yields 1.
  simhw::faults::onControl(scsiName(port0_), kBucket, {Step::rc(5), Step::fail(31)});
  EXPECT_EQ(ZDL_SD_Get_Granularity(), 100u) << "whatever the ReturnCode";
  EXPECT_EQ(ZDL_SD_Get_Granularity(), 1u);
  const auto asked = sent(kBucket);
  ASSERT_EQ(asked.size(), 3u) << "the first board each time";
  EXPECT_EQ(asked[0], std::make_pair(0u, scsiName(port0_))) << "action 0";
}

// ---- registers and SLIM ----

TEST_F(Statistics, ControlRegister) {
  uint32_t value = 0xC0FFEE;
  ASSERT_EQ(ZDL_WriteCtlReg(0, &value, 0x40), 0u);
  value = 0;
  ASSERT_EQ(ZDL_ReadCtlReg(0, &value, 0x40), 0u);
  EXPECT_EQ(value, 0xC0FFEEu);
  const auto log = simhw::requestsWithCode(kCtlReg);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].inSize, 4132u);
  EXPECT_EQ(log[0].fields.value("write", false), true);
  EXPECT_EQ(log[1].fields.value("offset", 0u), 0x40u);
  simhw::faults::onControl(scsiName(port0_), kCtlReg, {Step::rc(3)});
  // A preset that neither the register nor a cleared result would give, so a refused read that
  // touched the caller's value would show.
  value = 7;
  EXPECT_EQ(ZDL_ReadCtlReg(0, &value, 0x40), 3u);
  EXPECT_EQ(value, 7u) << "no value from a refusal";
  EXPECT_EQ(ZDL_ReadCtlReg(0, nullptr, 0x40), 2u);
}

TEST_F(Statistics, SlimWordsAndAddress) {
  uint8_t bytes[8];
  std::memset(bytes, 0xEE, sizeof bytes);
  ASSERT_EQ(ZDL_ReadSlim(0, bytes, 0x100, 4), 0u);
  const uint32_t expected = 0x100;  // a word never written reads as its offset
  EXPECT_EQ(0, std::memcmp(bytes, &expected, 4));
  EXPECT_EQ(bytes[4], 0xEE) << "4 bytes copied";
  const auto log = simhw::requestsWithCode(kReadSlim);
  ASSERT_EQ(log.size(), 1u);
  // Four bytes are one word, yet two are requested, the smallest transfer. The extra word must not
  // reach the caller, which bytes[4] checks.
  EXPECT_EQ(log[0].fields.value("words", 0u), 2u);
  EXPECT_EQ(log[0].fields.value("address", 0u), zdl::boardEntry(0).brdInfo.slimBase + 0x100);
}

TEST_F(Statistics, OneWordWriteKeepsTheNextWord) {
  const uint32_t value = 0xA5A5A5A5;
  ASSERT_EQ(ZDL_WriteSlim(0, const_cast<uint32_t*>(&value), 0x200, 4), 0u);
  uint32_t back[2] = {};
  ASSERT_EQ(ZDL_ReadSlim(0, back, 0x200, 8), 0u);
  EXPECT_EQ(back[0], value);
  // The write moves two words, so the library first reads the second one and writes it back. It
  // was never written and therefore still reads as its offset, 0x204.
  EXPECT_EQ(back[1], 0x204u) << "the word after it as it was";
  EXPECT_EQ(simhw::requestsWithCode(kWriteSlim).at(0).fields.value("words", 0u), 2u);

  uint32_t words[4] = {1, 2, 3, 4};
  ASSERT_EQ(ZDL_WriteSlim(0, words, 0x300, 16), 0u);
  // The two reads are the one made inside the 4-byte write and the explicit read after it. Sixteen
  // bytes fill four words exactly, so that write adds none.
  EXPECT_EQ(simhw::requestsWithCode(kReadSlim).size(), 2u) << "whole words: no read first";
}

// A SLIM range in whole words: a count that is no multiple of 4 moves the
// word its last bytes lie in (two words at least), and a write keeps the
// adapter's bytes after the caller's.
namespace {
struct SlimRangeRow {
  uint32_t offset;
  uint32_t count;
  // The count rounded up to words, but at least 2: 3 bytes give 2, 9 give 3 and 4095 give 1024.
  uint32_t words;
};
// A byte of SLIM never written: each word reads as its own offset.
uint8_t unwrittenByte(uint32_t at) { return static_cast<uint8_t>((at & ~3u) >> (8 * (at & 3u))); }
}  // namespace

class SlimRanges : public Statistics, public ::testing::WithParamInterface<SlimRangeRow> {};

TEST_P(SlimRanges, ReadAndWriteEveryByte) {
  const SlimRangeRow& row = GetParam();
  std::vector<uint8_t> read(row.count + 8, 0xEE);
  ASSERT_EQ(ZDL_ReadSlim(0, read.data(), row.offset, row.count), 0u);
  // The expected byte is cut from the word's offset, lowest byte first: at 0x401 the word is
  // 0x400, and shifted right by 8 it gives 0x04.
  for (uint32_t i = 0; i < row.count; ++i) EXPECT_EQ(read[i], unwrittenByte(row.offset + i)) << "byte " << i;
  EXPECT_EQ(read[row.count], 0xEE) << "nothing past the count";
  EXPECT_EQ(simhw::requestsWithCode(kReadSlim).at(0).fields.value("words", 0u), row.words);

  std::vector<uint8_t> written(row.count);
  for (uint32_t i = 0; i < row.count; ++i) written[i] = static_cast<uint8_t>(0xA0 + i);
  ASSERT_EQ(ZDL_WriteSlim(0, written.data(), row.offset, row.count), 0u);
  EXPECT_EQ(simhw::requestsWithCode(kWriteSlim).at(0).fields.value("words", 0u), row.words);
  // Reads back all the words moved, not just the caller's bytes. For a count of 9 that is 12
  // bytes, and bytes 9 to 11 must still hold what the adapter had.
  std::vector<uint8_t> back(4 * row.words);
  ASSERT_EQ(ZDL_ReadSlim(0, back.data(), row.offset, 4 * row.words), 0u);
  for (uint32_t i = 0; i < 4 * row.words; ++i)
    EXPECT_EQ(back[i], i < row.count ? written[i] : unwrittenByte(row.offset + i)) << "byte " << i;
}

// The generated names come from the count alone, so a new row needs a count of its own: GoogleTest
// requires unique names within a suite.
INSTANTIATE_TEST_SUITE_P(Statistics, SlimRanges,
                         ::testing::Values(SlimRangeRow{0x400, 3, 2}, SlimRangeRow{0x500, 6, 2},
                                           SlimRangeRow{0x600, 9, 3}, SlimRangeRow{0x700, 4095, 1024}),
                         [](const auto& info) { return "Count" + std::to_string(info.param.count); });

TEST_F(Statistics, RegisterCallsCheckBoardAndCount) {
  // One byte more than the largest transfer of 4096, which is accepted further down as 1024 words.
  std::vector<uint8_t> big(4097);
  uint32_t value = 0;
  EXPECT_EQ(ZDL_ReadSlim(0, big.data(), 0, 4097), 1u);
  EXPECT_EQ(ZDL_WriteSlim(0, big.data(), 0, 4097), 1u);
  EXPECT_EQ(ZDL_ReadSlim(2, big.data(), 0, 4), 1u);
  EXPECT_EQ(ZDL_ReadCtlReg(2, &value, 0), 1u);
  EXPECT_EQ(ZDL_WriteCtlReg(9, &value, 0), 1u);
  EXPECT_EQ(ZDL_ReadSlim(0, nullptr, 0, 4), 2u);
  // A range past the end of the 32-bit SLIM addresses would wrap round to
  // memory below the SLIM base.
  const uint32_t pastTheTop = 0u - zdl::boardEntry(0).brdInfo.slimBase;
  // At this offset the base plus the offset reaches 2^32 and becomes 0 in 32 bits, so the range
  // starts just beyond the last address.
  EXPECT_EQ(ZDL_ReadSlim(0, big.data(), pastTheTop, 4), 1u);
  EXPECT_EQ(ZDL_WriteSlim(0, big.data(), pastTheTop, 4), 1u);
  // Starts four bytes below the top, so the first word would fit and the second would wrap.
  EXPECT_EQ(ZDL_ReadSlim(0, big.data(), pastTheTop - 4, 8), 1u);
  // Here the offset and count alone add up to 2^32, which is 0 in 32 bits. A limit check done in
  // 32-bit arithmetic would miss it.
  EXPECT_EQ(ZDL_ReadSlim(0, big.data(), 0xFFFFFFF0u, 16), 1u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  EXPECT_EQ(ZDL_ReadSlim(0, big.data(), 0, 4096), 0u);
  EXPECT_EQ(simhw::requestsWithCode(kReadSlim).at(0).fields.value("words", 0u), 1024u);
  // Ends exactly at the top without passing it, which pins the limit from the accepted side.
  EXPECT_EQ(ZDL_ReadSlim(0, big.data(), pastTheTop - 8, 8), 0u) << "the last two words";
}
