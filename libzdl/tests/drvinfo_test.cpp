// Driver and adapter information: the versioned driver record, link
// information, the cached PCI configuration, the VPD port identifier.
#include "DriverInfo.h"
#include "ZdlLab.h"
#include "simhw/Script.h"

using namespace zdltest;
using simhw::faults::Step;

namespace {

// A record whose fields above the version byte hold a marker, so that what
// the library leaves untouched shows.
ZDL_DriverInfo markedRecord(uint8_t version) {
  // The fill covers the whole record, so an untouched 32-bit field reads 0x5A5A5A5A. The version
  // has to be set after it, or the marker would overwrite it.
  ZDL_DriverInfo r;
  std::memset(&r, 0x5A, sizeof r);
  r.version = version;
  return r;
}

// The copy keeps the host's byte order: on a little-endian machine 0x80000001 becomes 01 00 00 80.
std::vector<uint8_t> u32Bytes(uint32_t v) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

}  // namespace

class DriverInfo : public ZdlLab {
 protected:
  // One adapter with two ports gives boards 0 and 1. The tests mostly work on board 1, whose
  // simulated function `fn_` supplies the expected values, and use numbers from 2 upwards as
  // boards that do not exist.
  void SetUp() override {
    load(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 2).build());
    ASSERT_EQ(scan(), 2u);
    fn_ = labFunction(lab_, scsiPortOf(1));
    ASSERT_NE(fn_, nullptr);
  }
  const simhw::Function* fn_ = nullptr;
};

TEST_F(DriverInfo, VersionAboveFiveIsAskedAndFilledAsFive) {
  ZDL_DriverInfo r = markedRecord(7);
  EXPECT_EQ(ZDL_GetDrvInfo(1, &r), 0);
  EXPECT_EQ(r.version, 5);
  // The log is not cleared after the scan, so the newest request with this code is the one to look
  // at. It must carry the clamped version 5, not the caller's 7.
  auto asked = simhw::requestsWithCode(zdl::cc::kGetDrvInfo);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().fields["requestVersion"], 5);
  EXPECT_EQ(r.sliMode, 4u);
  EXPECT_EQ(r.featureList, fn_->driverInfo.features);
  // The interface type sits in bits 12 to 15 of the word; a word of 0x2000, for example, would
  // give type 2.
  EXPECT_EQ((r.interfaceWord >> 12) & 0xF, fn_->driverInfo.interfaceType);
  EXPECT_EQ(0, std::memcmp(r.wwpn, fn_->fc.wwpn.data(), 8));
  // An eight-character driver name fills the field without a terminator, so the length is bounded
  // here and the expected name is cut to eight as well.
  EXPECT_EQ(std::string(r.drvName, strnlen(r.drvName, 8)), fn_->driver.substr(0, 8));
  // Bytes the library never writes keep what the caller had.
  EXPECT_EQ(r.reserved2[0], 0x5A);
  EXPECT_EQ(r.reserved140, 0x5A5A5A5Au);
  EXPECT_EQ(r.reserved156, 0x5A5A5A5Au);
}

// The driver knows only older record versions: the record is filled up to
// the driver's version, the version byte says so, and the driver's "wrong
// version" answer becomes 2.
struct VersionRow {
  // `filled` is the smaller of the answered version and the requested one after its clamp to 5.
  // `result` is 2 when the driver's version is below that clamped request, otherwise 0.
  uint8_t requested;
  uint8_t answered;
  int result;
  uint8_t filled;
};

class DriverInfoVersions : public DriverInfo, public ::testing::WithParamInterface<VersionRow> {};

TEST_P(DriverInfoVersions, FillsUpToTheSmallerVersion) {
  const VersionRow& row = GetParam();
  simhw::faults::driverInfoVersion(scsiPortOf(1), row.answered);
  ZDL_DriverInfo r = markedRecord(row.requested);
  EXPECT_EQ(ZDL_GetDrvInfo(1, &r), row.result);
  EXPECT_EQ(r.version, row.filled);
  EXPECT_EQ(0, std::memcmp(r.wwpn, fn_->fc.wwpn.data(), 8));  // version 1 fields always
  // These checks work in both directions: a field must still hold the marker exactly when the
  // filled version is below the one that brings it. With `filled` 3, `word132` must have changed
  // while `sliMode` and `featureList` must still be all 0x5A.
  EXPECT_EQ(r.bytes100[0] == 0x5A && r.bytes100[31] == 0x5A, row.filled < 2);
  EXPECT_EQ(r.word132 == 0x5A5A5A5Au, row.filled < 3);
  EXPECT_EQ(r.sliMode == 0x5A5A5A5Au, row.filled < 4);
  EXPECT_EQ(r.featureList == 0x5A5A5A5A5A5A5A5Aull, row.filled < 4);
  EXPECT_EQ(r.interfaceWord == 0x5A5A5A5Au, row.filled < 5);
}

// The row {9, 1, 2, 1} combines both limits: 9 is clamped to 5, the driver answers 1, so the call
// returns 2 and fills version 1. The row {0, 5, 0, 0} succeeds with version 0 and still expects
// the port name to be filled.
INSTANTIATE_TEST_SUITE_P(Versions, DriverInfoVersions,
                         ::testing::Values(VersionRow{5, 3, 2, 3}, VersionRow{5, 4, 2, 4}, VersionRow{4, 5, 0, 4},
                                           VersionRow{2, 2, 0, 2}, VersionRow{1, 5, 0, 1}, VersionRow{9, 1, 2, 1},
                                           VersionRow{0, 5, 0, 0}));

TEST_F(DriverInfo, OtherReturnCodesComeBackWithTheRecordFilled) {
  // `Step::rc` lets the request through and changes the driver's return code, unlike `Step::fail`,
  // which fails the request itself. A code such as 6 reaches the caller unchanged, and the record
  // is valid all the same.
  simhw::faults::onControl(scsiName(scsiPortOf(1)), zdl::cc::kGetDrvInfo, {Step::rc(6)});
  ZDL_DriverInfo r = markedRecord(5);
  EXPECT_EQ(ZDL_GetDrvInfo(1, &r), 6);
  EXPECT_EQ(r.version, 5);
  EXPECT_EQ(r.sliMode, 4u);
}

TEST_F(DriverInfo, FailedRequestOrBadBoardLeavesTheRecord) {
  // The device request itself fails, so the system error 31 is not passed on and the caller gets
  // 1. Starting from version 7 shows that the clamp is done before the request.
  simhw::faults::onControl(scsiName(scsiPortOf(1)), zdl::cc::kGetDrvInfo, {Step::fail(31)});
  ZDL_DriverInfo r = markedRecord(7);
  EXPECT_EQ(ZDL_GetDrvInfo(1, &r), 1);
  EXPECT_EQ(r.version, 5);  // only the clamped version byte was written
  EXPECT_EQ(r.d_id, 0x5A5A5A5Au);
  ZDL_DriverInfo bad = markedRecord(5);
  EXPECT_EQ(ZDL_GetDrvInfo(2, &bad), 1);
  EXPECT_EQ(bad.d_id, 0x5A5A5A5Au);
}

TEST_F(DriverInfo, GeneralBlockIsTheCachedCopy) {
  uint8_t gen[128];
  ASSERT_EQ(ZDL_GetGenInfo(1, gen), 0);
  EXPECT_EQ(0, std::memcmp(gen, zdl::boardEntry(1).genInfo, 128));
  EXPECT_EQ(gen[0], 0);  // the loop map of a port on a fabric: empty
  EXPECT_EQ(ZDL_GetGenInfo(2, gen), 1);
}

// `copied` is the number of bytes that really arrive. It can be 0 although `result` reports
// success.
struct PciCfgRow {
  uint32_t offset;
  uint32_t count;
  int result;
  uint32_t copied;
};

class PciConfig : public DriverInfo, public ::testing::WithParamInterface<PciCfgRow> {};

TEST_P(PciConfig, CopiesOnlyTheCachedBytes) {
  const PciCfgRow& row = GetParam();
  // The buffer is larger than the largest accepted count of 4096, so a copy that runs too far
  // lands inside it and shows as a changed byte at `out[row.copied]`.
  std::vector<uint8_t> out(5000, 0xEE);
  EXPECT_EQ(ZDL_ReadPciCfg(1, out.data(), row.offset, row.count), row.result);
  const uint8_t* cfg = zdl::boardEntry(1).pciConfig;
  // With nothing copied, the offset may lie beyond the cached bytes, as 4096 does, so the
  // comparison must not touch that address.
  if (row.copied) {
    EXPECT_EQ(0, std::memcmp(out.data(), cfg + row.offset, row.copied));
  }
  EXPECT_EQ(out[row.copied], 0xEE);
}

// The cache holds 256 bytes. Offset 250 with count 16 therefore yields 256 - 250 = 6 bytes, and
// offsets from 256 to 4096 succeed with none. Offset and count are each accepted up to 4096; 4097
// in either gives 1.
INSTANTIATE_TEST_SUITE_P(Ranges, PciConfig,
                         ::testing::Values(PciCfgRow{0, 256, 0, 256}, PciCfgRow{0, 4, 0, 4}, PciCfgRow{250, 16, 0, 6},
                                           PciCfgRow{256, 4, 0, 0}, PciCfgRow{257, 4, 0, 0}, PciCfgRow{4096, 4, 0, 0},
                                           PciCfgRow{4097, 4, 1, 0}, PciCfgRow{0, 4097, 1, 0},
                                           PciCfgRow{0, 4096, 0, 256}));

TEST_F(DriverInfo, ConfigurationSpaceStartsWithTheIds) {
  uint8_t ids[4];
  ASSERT_EQ(ZDL_ReadPciCfg(0, ids, 0, 4), 0);
  EXPECT_EQ(plat::LoadU16(ids, 0), fn_->ids.vendorId);
  EXPECT_EQ(plat::LoadU16(ids, 2), fn_->ids.deviceId);
}

struct LinkRow {
  uint32_t linkState;
  uint8_t expected;
};

class LinkInfo : public DriverInfo, public ::testing::WithParamInterface<LinkRow> {};

TEST_P(LinkInfo, PortStateFromTheFreshLinkState) {
  // The script must be in force before the call. Its reply carries the row's link state, so
  // `a_linkState` has to come from this request, while `linkWord` and the general block come from
  // the board entry.
  simhw::Script script;
  script.device(scsiName(scsiPortOf(1)))
      .expect(scsiName(scsiPortOf(1)), zdl::cc::kReturnInfo,
              simhw::Script::Reply::payload(48, u32Bytes(GetParam().linkState)));
  simhw::ScopedScript use(script);
  ZDL_LinkInfo info;
  // The fill with 0xEE gives the later zero checks their meaning: the library has to write those
  // bytes itself.
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(ZDL_GetLinkInfo(1, reinterpret_cast<uint8_t*>(&info)), 0);
  EXPECT_EQ(info.a_linkState, GetParam().expected);
  EXPECT_EQ(info.linkWord, zdl::boardEntry(1).linkWord);
  EXPECT_EQ(0, std::memcmp(info.genInfo, zdl::boardEntry(1).genInfo, 128));
  EXPECT_EQ(info.zero0[0], 0);
  EXPECT_EQ(info.zero152[15], 0);
  EXPECT_TRUE(script.verify().empty());
}

// In these rows a set low bit gives 2, whatever the top bit is. With the low bit clear, the top
// bit decides between 7 and 1.
INSTANTIATE_TEST_SUITE_P(States, LinkInfo,
                         ::testing::Values(LinkRow{0x80000000u, 7}, LinkRow{0x80000001u, 2}, LinkRow{0, 1},
                                           LinkRow{1, 2}));

TEST_F(DriverInfo, LinkInfoKeepsTheCachedFieldsWhenTheRequestFails) {
  simhw::faults::onControl(scsiName(scsiPortOf(1)), zdl::cc::kReturnInfo, {Step::fail(31), Step::rc(4)});
  // The record is not initialised, so the cached `linkWord` and the zero link state must both be
  // written by a call that returns 1. The driver's code 4 in the second step also becomes 1 and is
  // not passed through.
  ZDL_LinkInfo info;
  EXPECT_EQ(ZDL_GetLinkInfo(1, reinterpret_cast<uint8_t*>(&info)), 1);
  EXPECT_EQ(info.linkWord, zdl::boardEntry(1).linkWord);
  EXPECT_EQ(info.a_linkState, 0);
  EXPECT_EQ(ZDL_GetLinkInfo(1, reinterpret_cast<uint8_t*>(&info)), 1);
  EXPECT_EQ(ZDL_GetLinkInfo(9, reinterpret_cast<uint8_t*>(&info)), 1);
}

TEST_F(DriverInfo, PciIdsOfABoardWhoseDeviceIsClosed) {
  ZDL_PciIds ids;
  std::memset(&ids, 0xEE, sizeof ids);
  // Releasing the environment first closes the device. The call then returns 3, as for a board
  // that does not exist, but it has still replaced the 0xEE in `segment` with 0.
  ASSERT_EQ(ZDL_FreeDiagEnv(), 0u);
  EXPECT_EQ(ZDL_GetPCIIds(1, reinterpret_cast<uint8_t*>(&ids)), 3);
  EXPECT_EQ(ids.segment, 0u);
  EXPECT_EQ(ZDL_GetPCIIds(7, reinterpret_cast<uint8_t*>(&ids)), 3);
}

TEST_F(DriverInfo, VpdGivesThePortCharacter) {
  uint8_t id[20];
  std::memset(id, 0xEE, sizeof id);
  ASSERT_EQ(zdl::libzdlGetVPD(0, id), 0);
  EXPECT_EQ(id[0], '0');
  ASSERT_EQ(zdl::libzdlGetVPD(1, id), 0);
  EXPECT_EQ(id[0], '1');
  // The two steps are used up in order. A driver code is passed on and the first byte becomes
  // 0xFF; a failed request gives 1 and leaves the buffer alone, which the 0x33 set in between
  // makes visible.
  simhw::faults::onControl(scsiName(scsiPortOf(1)), zdl::cc::kGetVpd, {Step::rc(2), Step::fail(31)});
  EXPECT_EQ(zdl::libzdlGetVPD(1, id), 2);
  EXPECT_EQ(id[0], 0xFF);
  id[0] = 0x33;
  EXPECT_EQ(zdl::libzdlGetVPD(1, id), 1);
  EXPECT_EQ(id[0], 0x33);
}

TEST_F(DriverInfo, NullBuffersAreRefused) {
  // Board 0 exists, so the null pointer is the reason for the refusal. The PCI identifier call
  // answers 3 where the others answer 1.
  EXPECT_EQ(ZDL_GetDrvInfo(0, nullptr), 1);
  EXPECT_EQ(ZDL_GetGenInfo(0, nullptr), 1);
  EXPECT_EQ(ZDL_GetLinkInfo(0, nullptr), 1);
  EXPECT_EQ(ZDL_ReadPciCfg(0, nullptr, 0, 4), 1);
  EXPECT_EQ(ZDL_GetPCIIds(0, nullptr), 3);
  EXPECT_EQ(ZDL_GetAdapterAttributes(0, nullptr), 1u);
  EXPECT_EQ(GetAdapterPortAttributes(0, 0, nullptr), 1);
  EXPECT_EQ(ZDL_IssueMboxWithRetry(0, nullptr, 32, 32, 1, 0), 1);
  EXPECT_EQ(ZDL_IssueMboxWithRetryV2(0, nullptr, 64, 1, 0), 1);
}
