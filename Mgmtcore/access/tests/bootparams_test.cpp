// Boot parameters on simulated boards of each path: an older board (older
// mailbox, regions prepared in flash), a 32Gb board (regions through the
// driver library), a board of the E100 group and a converged function.
// What the boards store is read back from the simulated firmware.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AccessLab.h"
#include "access/BoardPredicates.h"
#include "access/BootParams.h"
#include "access/BootRegions.h"
#include "access/ConfigRegions.h"
#include "access/SliConfig.h"
#include "access/UpperServices.h"
#include "base/RmSettings.h"

using namespace accesstest;
using namespace kvtaccess;
using simhw::RegionPresence;

namespace {

using Bytes = std::vector<uint8_t>;

// Board numbers used throughout these tests. They hold because SetUp puts the adapters on SCSI
// ports 0 to 3 in this order and discovery numbers boards by ascending port.
enum BootLabBoard : uint32_t { kBootOlder = 0, kFc32 = 1, kBootE100 = 2, kConverged = 3 };

constexpr uint8_t kTarget[8] = {0x21, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x01};

class BootLab : public AccessLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).scsiPort = 0;
    b.fcAdapter("fc32", 0xE300, 1);
    b.function(0, simhw::FunctionKind::Fc).scsiPort = 1;
    b.fcAdapter("e100", 0xE100, 1);
    b.function(0, simhw::FunctionKind::Fc).scsiPort = 2;
    b.convergedAdapter("cna0", 1);
    b.function(0, simhw::FunctionKind::Fcoe).scsiPort = 3;
    b.function(0, simhw::FunctionKind::Iscsi).scsiPort = 4;
    Load(b.build());
    // At least four, since the converged adapter also has an iSCSI function on port 4. The two
    // checks after this make sure that the numbers still name the intended kinds of board.
    ASSERT_GE(Discover(), 4u);
    ASSERT_NE(0, IsCnaBoard(kConverged));
    ASSERT_NE(0, IsFc32GbBoard(kFc32));

    JoinLab();
    CoreServices s;
    // A value set in features_ wins. Otherwise boot from SAN is on for all boards, the converged
    // function feature is on for kConverged alone, and other features are 0. An unknown port name
    // returns 2 and leaves the value unset.
    s.intGetHbaFeature = [this](const uint8_t* wwn, uint32_t tag, uint32_t* value) {
      const int board = BoardOfWwn(wwn);
      if (board < 0) return 2;
      const auto set = features_.find({static_cast<uint32_t>(board), tag});
      if (set != features_.end())
        *value = set->second;
      else
        *value = tag == kFeatureBootFromSan || (tag == kFeatureCnaFunction && board == kConverged) ? 1 : 0;
      return 0;
    };
    InstallCoreServices(s);
    UpperServices u;
    // Records the call and changes nothing on the board. A test that needs the switch to have
    // taken effect stores the wakeup parameters itself.
    u.setBootBiosState = [this](const uint8_t* wwn, uint32_t enable) {
      bootBiosCalls_.push_back({Bytes(wwn, wwn + 8), enable});
      return 0u;
    };
    InstallUpperServices(u);
  }
  // The upper services hold a lambda that points into this fixture, and DBG_MODE is global, so
  // both are put back before the next test. The base class's TearDown has to be called by hand
  // because this one overrides it.
  void TearDown() override {
    ResetUpperServices();
    core::RmIniSettings.DBG_MODE.store(0);
    AccessLab::TearDown();
  }
  // The simulator's functions go by SCSI port and the library's by board number, so the helpers
  // below convert here.
  uint32_t ScsiPortOf(uint32_t board) { return static_cast<uint32_t>(MiniportBoard(board).scsiPort); }
  Bytes Stored(uint32_t board, uint32_t region) { return simhw::storedConfigRegion(ScsiPortOf(board), region); }
  void Store(uint32_t board, uint32_t region, const Bytes& bytes) {
    ASSERT_TRUE(simhw::setConfigRegion(ScsiPortOf(board), region, bytes));
  }
  void Mark(uint32_t board, uint32_t region, RegionPresence presence) {
    ASSERT_TRUE(simhw::setConfigRegion(ScsiPortOf(board), region, presence));
  }
  // Wakeup parameters that start a boot BIOS program (words 3-4).
  void StoreBootBiosProgram(uint32_t board) {
    Bytes wakeup(kWakeupRegionSize, 0);
    // Bytes 12 to 15 are word 3. Read little-endian they give 0x03000012, whose top byte 3 marks a
    // boot BIOS program.
    wakeup[12] = 0x12;
    wakeup[15] = 0x03;
    Store(board, kRegionWakeup, wakeup);
  }
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> features_;  // (board, tag) -> value
  struct BootBiosCall {
    Bytes wwn;
    uint32_t enable;
  };
  std::vector<BootBiosCall> bootBiosCalls_;
};

// A complete record for round trips. It starts from the initial record because Same compares all
// bytes, so a part left unset could differ by chance.
BootParamsX86 FullX86() {
  BootParamsX86 r;
  InitBootParamsX86(&r);
  r.EnableAdapterBoot.Value = 1;
  r.EnableBootFromSAN.Value = 1;
  r.LinkSpeed.Value = 4;
  r.Topology.Value = 2;
  r.AutoBootSectorEnable.Value = 1;
  r.AutoScan.Value = 3;
  r.DefaultAlpa.Value = 0x2C;
  r.EDD30Enable.Value = 1;
  r.EnvVarEnable.Value = 1;
  r.PlogiRetryTimer.Value = 1;
  r.SpinupDelayEnable.Value = 1;
  r.StartUnitCommandEnable.Value = 1;
  for (uint32_t i = 0; i < BOOT_DEVICE_COUNT; ++i) {
    std::memcpy(r.BootDevices[i].TargetWwpn, kTarget, 8);
    // Name, D_ID and LUN differ from device to device: device 1 gets a last name byte of 2, D_ID
    // 0x010201 and LUN 30. Entries that were swapped or written twice would not compare equal.
    r.BootDevices[i].TargetWwpn[7] = static_cast<uint8_t>(i + 1);
    r.BootDevices[i].D_ID = 0x010200 + i;
    r.BootDevices[i].LUN = i * 30;
  }
  r.Configured = 1;
  return r;
}

BootParamsEFI FullEFI() {
  BootParamsEFI r;
  InitBootParamsEFI(&r);
  r.EnableAdapterBoot.Value = 1;
  r.EnableBootFromSAN.Value = 1;
  r.LinkSpeed.Value = 2;
  r.Topology.Value = 1;
  r.BootTargetScan.Value = 1;
  r.DefaultAlpa.Value = 0xE8;
  r.DevicePathSelection.Value = 1;
  r.MaxLunsPerTarget.Value = 4096;
  r.PlogiRetryTimer.Value = 3;
  r.ResetDelayTimer.Value = 255;
  for (uint32_t i = 0; i < BOOT_DEVICE_COUNT; ++i) {
    std::memcpy(r.BootDevices[i].TargetWwpn, kTarget, 8);
    r.BootDevices[i].TargetWwpn[6] = static_cast<uint8_t>(i);
    r.BootDevices[i].D_ID = 0x0A0B00 + i;
    // Gives LUNs 1, 0x0101, 0x0201 and so on. From device 1 on both bytes are in use, so a LUN cut
    // to one byte would be noticed.
    r.BootDevices[i].LUN = 0x0100 * i + 1;
  }
  r.Configured = 1;
  return r;
}

BootParamsOB FullOB() {
  BootParamsOB r;
  InitBootParamsOB(&r);
  r.EnableAdapterBoot.Value = 1;
  r.EnableBootFromSAN.Value = 1;
  r.LinkSpeed.Value = 8;
  r.Topology.Value = 3;
  r.DefaultAlpa.Value = 0x01;
  r.PlogiRetryTimer.Value = 2;
  r.SfsFlag.Value = 1;
  std::memcpy(r.TargetWwpn, kTarget, 8);
  r.D_ID = 0x112233;
  // Both fields stand for LUN 9: Lun8 as a plain number, Lun64 in the eight-byte SCSI form with
  // the number in the second byte from the top. OpenBoot has one target here and not a list of
  // devices.
  r.Lun8 = 9;
  r.Lun64 = 0x0009000000000000ull;
  r.TargetId = 77;
  r.Configured = 1;
  return r;
}

// Reverses the bytes inside each full four-byte word and leaves the order of the words alone, so
// "OPEN" becomes "NEPO". Bytes after the last full word stay as they are.
Bytes WordReversed(const uint8_t* data, size_t n) {
  Bytes out(data, data + n);
  for (size_t w = 0; w + 4 <= n; w += 4) std::reverse(out.begin() + w, out.begin() + w + 4);
  return out;
}

template <class Record>
bool Same(const Record& a, const Record& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- gets ---------------------------------------------------------------------

TEST_F(BootLab, MissingRegionsReadAsTheInitialRecord) {
  // Two kinds of missing region, one absent and one not initialised. Both must give success and
  // the initial record, not an error. The OpenBoot read further down uses the same region as the
  // x86 one, so it meets the absent kind.
  Mark(kBootOlder, kRegionBootBios, RegionPresence::Absent);
  Mark(kBootOlder, kRegionEfiBoot, RegionPresence::NotInitialised);
  BootParamsX86 x86, x86Initial;
  InitBootParamsX86(&x86Initial);
  ASSERT_EQ(0, GetBootParamsX86(kBootOlder, &x86));
  EXPECT_TRUE(Same(x86Initial, x86));
  BootParamsEFI efi, efiInitial;
  InitBootParamsEFI(&efiInitial);
  ASSERT_EQ(0, GetBootParamsEFI(kBootOlder, &efi));
  EXPECT_TRUE(Same(efiInitial, efi));
  BootParamsOB ob, obInitial;
  InitBootParamsOB(&obInitial);
  ASSERT_EQ(0, GetBootParamsOB(kBootOlder, &ob));
  EXPECT_TRUE(Same(obInitial, ob));
}

TEST_F(BootLab, ThirtyTwoGigabitBoardAlwaysReadsPointToPoint) {
  // The regions are built and stored directly, without the set functions, so that the topologies
  // 0, 1 and 2 really are in flash. Reading must still give 3 for each of them.
  for (int32_t topology : {0, 1, 2}) {
    BootParamsX86 x86 = FullX86();
    x86.Topology.Value = topology;
    uint8_t bios[kBiosBootRegionSize];
    BuildBiosBootRegion(x86, bios);
    Store(kFc32, kRegionBootBios, Bytes(bios, bios + sizeof bios));
    BootParamsEFI efi = FullEFI();
    efi.Topology.Value = topology;
    uint8_t region[kEfiBootRegionSize];
    BuildEfiBootRegion(efi, region);
    Store(kFc32, kRegionEfiBoot, Bytes(region, region + sizeof region));
    ASSERT_EQ(0, GetBootParamsX86(kFc32, &x86));
    ASSERT_EQ(0, GetBootParamsEFI(kFc32, &efi));
    EXPECT_EQ(1u, x86.Configured);
    EXPECT_EQ(3, x86.Topology.Value) << topology;
    EXPECT_EQ(3, efi.Topology.Value) << topology;
  }
  // The boot BIOS switch of the board stands for the wakeup parameters.
  BootParamsOB ob;
  // No wakeup region is stored for this board, so the 1 read back for EnableAdapterBoot comes from
  // this switch.
  ASSERT_EQ(0u, SC_SetBootBiosEnable(kFc32, 1));
  ASSERT_EQ(0, GetBootParamsOB(kFc32, &ob));
  EXPECT_EQ(3, ob.Topology.Value);
  EXPECT_EQ(1, ob.EnableAdapterBoot.Value);
}

TEST_F(BootLab, ConvergedFunctionReadsLinkSettingsAsNotApplicable) {
  uint8_t bios[kBiosBootRegionSize];
  BuildBiosBootRegion(FullX86(), bios);
  Store(kConverged, kRegionBootBios, Bytes(bios, bios + sizeof bios));
  BootParamsX86 x86;
  ASSERT_EQ(0, GetBootParamsX86(kConverged, &x86));
  EXPECT_EQ(1u, x86.Configured);
  // Link speed, topology and AL_PA are stored with real values and still read as -1. The other
  // settings come through, so the region was read and those three were replaced afterwards.
  EXPECT_EQ(-1, x86.LinkSpeed.Value);
  EXPECT_EQ(-1, x86.Topology.Value);
  EXPECT_EQ(-1, x86.DefaultAlpa.Value);
  EXPECT_EQ(1, x86.EnableAdapterBoot.Value);
  EXPECT_EQ(3, x86.AutoScan.Value);
  // No boot region at all still reads.
  BootParamsEFI efi;
  EXPECT_EQ(0, GetBootParamsEFI(kConverged, &efi));
  EXPECT_EQ(0u, efi.Configured);
  // The replacement does not depend on a stored region: the record is unconfigured, and its AL_PA
  // is -1 all the same.
  EXPECT_EQ(-1, efi.DefaultAlpa.Value);
}

TEST_F(BootLab, BootFeatureOffRefusesRecordsButNotTheNullForms) {
  // With the feature off, all six calls that take a record must return 251 before any request is
  // sent.
  features_[{kBootOlder, kFeatureBootFromSan}] = 0;
  BootParamsX86 x86 = FullX86();
  BootParamsEFI efi = FullEFI();
  BootParamsOB ob = FullOB();
  EXPECT_EQ(251, GetBootParamsX86(kBootOlder, &x86));
  EXPECT_EQ(251, GetBootParamsEFI(kBootOlder, &efi));
  EXPECT_EQ(251, GetBootParamsOB(kBootOlder, &ob));
  EXPECT_EQ(251, SetBootParamsX86(kBootOlder, &x86));
  EXPECT_EQ(251, SetBootParamsEFI(kBootOlder, &efi));
  EXPECT_EQ(251, SetBootParamsOB(kBootOlder, &ob));
  EXPECT_TRUE(simhw::readRequestLog().empty()) << "nothing reached the board";
  // Comes after the check of the request log, because this call does write to the board.
  EXPECT_EQ(0, SetBootParamsOB(kBootOlder, nullptr));
}

TEST_F(BootLab, NullRecordGetPrintsTheRegionsItRead) {
  // Writes the default regions, so that there is something to print. Region 4 is still missing,
  // and as the last region read it sets the result 217.
  ASSERT_EQ(0, SetBootParamsX86(kBootOlder, nullptr));
  testing::internal::CaptureStdout();
  const int missingWakeup = GetBootParamsX86(kBootOlder, nullptr);
  const std::string withoutWakeup = testing::internal::GetCapturedStdout();
  StoreBootBiosProgram(kBootOlder);
  testing::internal::CaptureStdout();
  const int all = GetBootParamsX86(kBootOlder, nullptr);
  const std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_EQ(217, missingWakeup) << "the last region read is not initialised";
  EXPECT_EQ(0, all);
  // Finds where each header starts. A missing header gives npos, so those are ruled out before the
  // order 0, 8, 9, 4 is checked.
  auto headers = [](const std::string& text) {
    std::vector<size_t> at;
    for (const char* h : {"\n\nRegion 0 Dump:", "\n\nRegion 8 Dump:", "\n\nRegion 9 Dump:", "\n\nRegion 4 Dump:"})
      at.push_back(text.find(h));
    return at;
  };
  const std::vector<size_t> at = headers(printed);
  for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(std::string::npos, at[i]) << i;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_EQ(std::string::npos, headers(withoutWakeup)[3]);
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(4u, count(printed, "Word Dump"));
  EXPECT_EQ(3u, count(printed, "Byte Dump")) << "no byte dump of the wakeup parameters";

  testing::internal::CaptureStdout();
  GetBootParamsEFI(kBootOlder, nullptr);
  GetBootParamsOB(kBootOlder, nullptr);
  const std::string others = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string::npos, others.find("\n\nRegion 10 Dump:")) << "no EFI region yet";
  EXPECT_EQ(2u, count(others, "\n\nRegion 4 Dump:"));
  // The two calls print one header each from regions 8 and 0, so the sum is checked without saying
  // which call prints which.
  EXPECT_EQ(2u, count(others, "\n\nRegion 8 Dump:") + count(others, "\n\nRegion 0 Dump:"));
}

// ---- round trips ----------------------------------------------------------------

TEST_F(BootLab, X86RoundTripOnAnOlderBoard) {
  const BootParamsX86 record = FullX86();
  ASSERT_EQ(0, SetBootParamsX86(kBootOlder, &record));
  uint8_t bios[kBiosBootRegionSize], ext[kExtBootRegionSize];
  // The expected bytes come from the library's own builders, so this checks that they are stored
  // whole and in the right region, not the layout itself.
  BuildBiosBootRegion(record, bios);
  BuildExtBootRegion(record, ext);
  EXPECT_EQ(Bytes(bios, bios + sizeof bios), Stored(kBootOlder, kRegionBootBios));
  EXPECT_EQ(Bytes(ext, ext + sizeof ext), Stored(kBootOlder, kRegionExtBoot)) << "region 9 was prepared and written";
  ASSERT_EQ(1u, bootBiosCalls_.size());
  const MiniportBoardEntry older = MiniportBoard(kBootOlder);
  // The switch is asked for by port name, exactly once, and with the record's EnableAdapterBoot as
  // the new state.
  EXPECT_EQ(Bytes(older.portWwn, older.portWwn + 8), bootBiosCalls_[0].wwn);
  EXPECT_EQ(1u, bootBiosCalls_[0].enable);

  StoreBootBiosProgram(kBootOlder);  // what the boot BIOS switch does on this board
  BootParamsX86 back;
  ASSERT_EQ(0, GetBootParamsX86(kBootOlder, &back));
  EXPECT_TRUE(Same(record, back));
  // The hard AL_PA went into the non-volatile parameters as well.
  EXPECT_EQ(0x2Cu, simhw::readBoardState(ScsiPortOf(kBootOlder)).value("nvWord9", 0u) & 0xFF);
}

TEST_F(BootLab, EfiRoundTripOnAnOlderBoard) {
  BootParamsEFI record = FullEFI();
  ASSERT_EQ(0, SetBootParamsEFI(kBootOlder, &record));
  uint8_t efi[kEfiBootRegionSize];
  BuildEfiBootRegion(record, efi);
  EXPECT_EQ(Bytes(efi, efi + sizeof efi), Stored(kBootOlder, kRegionEfiBoot));
  StoreBootBiosProgram(kBootOlder);
  BootParamsEFI back;
  ASSERT_EQ(0, GetBootParamsEFI(kBootOlder, &back));
  EXPECT_TRUE(Same(record, back));

  // A limit of 0 does not come back as 0: it reads as 256. The round trip is therefore exact only
  // for other values such as the 4096 above.
  record.MaxLunsPerTarget.Value = 0;
  ASSERT_EQ(0, SetBootParamsEFI(kBootOlder, &record));
  ASSERT_EQ(0, GetBootParamsEFI(kBootOlder, &back));
  EXPECT_EQ(256, back.MaxLunsPerTarget.Value);
}

TEST_F(BootLab, OpenBootRoundTripStoresWordsReversed) {
  const BootParamsOB record = FullOB();
  ASSERT_EQ(0, SetBootParamsOB(kBootOlder, &record));
  uint8_t open[kOpenBootRegionSize];
  BuildOpenBootRegion(record, open);
  // The region is built in one byte order and stored with the bytes of each word turned around. It
  // shares the region number with the x86 parameters, so writing one kind replaces the other.
  EXPECT_EQ(WordReversed(open, sizeof open), Stored(kBootOlder, kRegionBootBios));
  EXPECT_FALSE(simhw::readBoardState(ScsiPortOf(kBootOlder)).contains("nvWord9")) << "OpenBoot leaves region 0";
  StoreBootBiosProgram(kBootOlder);
  BootParamsOB back;
  ASSERT_EQ(0, GetBootParamsOB(kBootOlder, &back));
  EXPECT_TRUE(Same(record, back));
}

// The boot BIOS switch by board: the API front's on an older board, none on
// the E100 group and converged functions, the adapter's own on 16Gb/32Gb.
TEST_F(BootLab, BootBiosSwitchByBoard) {
  BootParamsX86 record = FullX86();
  // Off is the value that shows a change: the 32Gb board is switched on first, so a set that left
  // the switch alone would still read 1.
  record.EnableAdapterBoot.Value = 0;
  ASSERT_EQ(0, SetBootParamsX86(kBootE100, &record));
  ASSERT_EQ(0, SetBootParamsX86(kConverged, &record));
  EXPECT_TRUE(bootBiosCalls_.empty());
  ASSERT_EQ(0u, SC_SetBootBiosEnable(kFc32, 1));
  ASSERT_EQ(0, SetBootParamsX86(kFc32, &record));
  // Starts at 1 so that the 0 must have been written by the call.
  uint8_t enabled = 1;
  ASSERT_EQ(0u, SC_GetBootBiosEnable(kFc32, &enabled));
  EXPECT_EQ(0, enabled);
  EXPECT_TRUE(bootBiosCalls_.empty());
  BootParamsX86 back;
  ASSERT_EQ(0, GetBootParamsX86(kFc32, &back));
  EXPECT_EQ(0, back.EnableAdapterBoot.Value);
  EXPECT_EQ(0x2C, back.DefaultAlpa.Value) << "region 0 by mailbox on this board";
}

// ---- default regions ------------------------------------------------------------

TEST_F(BootLab, DefaultOpenBootRegionStartsPointToPointWhereTheFeatureSaysSo) {
  // Overrides the default for this one board. The null record then writes a default region whose
  // topology byte is not zero.
  features_[{kBootOlder, kFeatureKorsitG6}] = 1;
  ASSERT_EQ(0, SetBootParamsOB(kBootOlder, nullptr));
  const Bytes stored = Stored(kBootOlder, kRegionBootBios);
  ASSERT_EQ(kOpenBootRegionSize, stored.size());
  Bytes expected(kOpenBootRegionSize, 0);
  std::memcpy(expected.data(), "NEPO", 4);
  // In word 8 to 11, reversing moves byte 10 to position 8 + (11 - 10) = 9.
  expected[9] = 4;  // byte 10 of the region, its word reversed
  EXPECT_EQ(expected, stored);
  BootParamsOB back;
  ASSERT_EQ(0, GetBootParamsOB(kBootOlder, &back));
  EXPECT_EQ(1u, back.Configured);
  // The 4 stored in the region reads back as topology 3, so the stored code and the record's value
  // are not the same number.
  EXPECT_EQ(3, back.Topology.Value);
}

TEST_F(BootLab, DefaultRegionsWithoutThePointToPointFeature) {
  ASSERT_EQ(0, SetBootParamsX86(kBootOlder, nullptr));
  ASSERT_EQ(0, SetBootParamsEFI(kBootOlder, nullptr));
  // A default region is its four-letter signature followed by zeros. One null x86 set writes both
  // region 8 and region 9.
  Bytes bios(kBiosBootRegionSize, 0), ext(kExtBootRegionSize, 0), efi(kEfiBootRegionSize, 0);
  std::memcpy(bios.data(), "BIOS", 4);
  std::memcpy(ext.data(), "EXTB", 4);
  std::memcpy(efi.data(), "EFIB", 4);
  EXPECT_EQ(bios, Stored(kBootOlder, kRegionBootBios));
  EXPECT_EQ(ext, Stored(kBootOlder, kRegionExtBoot));
  EXPECT_EQ(efi, Stored(kBootOlder, kRegionEfiBoot));
  // The default names: the board's own port name, node name 0x20 first.
  const auto state = simhw::readBoardState(ScsiPortOf(kBootOlder));
  const MiniportBoardEntry older = MiniportBoard(kBootOlder);
  const uint8_t* name = older.portWwn;
  // Eight two-digit bytes and seven colons take 23 characters, and the terminator makes 24.
  char node[24];
  // Starts at name[1] because the first byte of the port name is replaced by 20 in the node name.
  std::snprintf(node, sizeof node, "20:%02x:%02x:%02x:%02x:%02x:%02x:%02x", name[1], name[2], name[3], name[4], name[5],
                name[6], name[7]);
  EXPECT_EQ(node, state.value("nvWwnn", std::string()));
}

TEST_F(BootLab, DefaultX86SetIssuesEveryWriteAndReportsTheFirstFailure) {
  // A single status is queued, so the first region write fails and the one after it succeeds. The
  // result must still be the failure: a later success may not hide it, and the failure may not
  // stop the remaining writes.
  simhw::faults::onMailbox(DeviceOfBoard(kBootOlder), MBX_UPDATE_CFG_REGION, {0x05});  // region 8's write
  EXPECT_EQ(1, SetBootParamsX86(kBootOlder, nullptr));
  EXPECT_TRUE(simhw::readBoardState(ScsiPortOf(kBootOlder)).contains("nvWwpn")) << "region 0 was written";
  Bytes ext(kExtBootRegionSize, 0);
  std::memcpy(ext.data(), "EXTB", 4);
  EXPECT_EQ(ext, Stored(kBootOlder, kRegionExtBoot)) << "region 9 was written after the failure";
  EXPECT_TRUE(Stored(kBootOlder, kRegionBootBios).empty());
}

TEST_F(BootLab, DefaultWritesPrepareTheirRegionsFirstWhenAsked) {
  // This is a global setting that stays in force until TearDown sets it back to 0.
  core::RmIniSettings.DBG_MODE.store(kDbgPrepareBootRegions);
  ASSERT_EQ(0, SetBootParamsEFI(kBootOlder, nullptr));
  const auto state = simhw::readBoardState(ScsiPortOf(kBootOlder));
  ASSERT_TRUE(state.contains("erased"));
  // A second entry would mean that the region was prepared once because of the setting and again
  // by the write itself.
  EXPECT_EQ(1u, state["erased"].size()) << "one preparation, and the write needed none";
}

}  // namespace
