// Board family codes, the board predicates and PCI ids, over simulated
// boards whose chip revision, header type, subsystem ids, siblings and
// adapter memory each row sets.
#include <cstring>

#include "AccessLab.h"
#include "AdapterFakes.h"
#include "RmLogCapture.h"
#include "access/BoardPredicates.h"
#include "access/FamilyCode.h"
#include "access/PciConfig.h"
#include "adapterid/VendorIds.h"

using namespace accesstest;
using namespace kvtaccess;
using adapterid::MakerVendorId;
using adapterid::OemVendorIdA;

namespace {

constexpr uint32_t kMiniportMailbox = 0x80010106;
// The field is an int, so -1 stays apart from every 16-bit revision, including 0, which rows use
// on purpose for a chip that reports none.
constexpr int kLabRevision = -1;  // the simulated chip's own revision code

// Rows fill this by position, so a field added in the middle shifts the values of the longer rows.
// The defaults let a row stop after its last unusual value: most name only the device id, revision
// and expected code.
struct FamilyRow {
  const char* name;
  uint16_t deviceId;
  int chipRevision;
  uint32_t expected;
  uint32_t ports = 1;          // 2: the board has a sibling function
  uint8_t headerType = 0x00;   // 0x80: multi-function
  uint16_t subsystemVendor = MakerVendorId;
  uint16_t subsystemId = 0;    // 0: the device id
  uint32_t marker = 0;         // adapter memory word at 0x788 (0: not written)
};

// Builds one adapter per row and shapes its PCI ids before Load, then its chip revision and memory
// word in the loaded board's state, and only then runs discovery.
class FamilyCodes : public AccessLab, public ::testing::WithParamInterface<FamilyRow> {
 protected:
  void SetUp() override {
    const FamilyRow& row = GetParam();
    simhw::LabBuilder b;
    b.fcAdapter("fc0", row.deviceId, row.ports);
    // Every function of the adapter gets the same ids, so a sibling row differs from its
    // single-port partner only in the second function being there.
    for (uint32_t p = 0; p < row.ports; ++p) {
      simhw::PciIds& ids = b.function(p, simhw::FunctionKind::Fc).ids;
      ids.headerType = row.headerType;
      ids.subsystemVendorId = row.subsystemVendor;
      // Because 0 selects the device id, a row cannot ask for a subsystem id that is really 0.
      ids.subsystemId = row.subsystemId ? row.subsystemId : row.deviceId;
    }
    Load(b.build());
    // Board state is kept by SCSI port. Only the first function's port is changed, which is enough
    // because the test asks for the family of board 0 alone.
    const uint32_t port = static_cast<uint32_t>(lab_.adapters[0].ports[0].functions[0].scsiPort);
    if (row.chipRevision != kLabRevision) {
      ASSERT_TRUE(simhw::updateBoardState(port, [&](nlohmann::json& s) { s["chipRevision"] = row.chipRevision; }));
    }
    // A marker of 0 leaves the word alone, so a stored zero cannot be expressed in a row.
    if (row.marker) {
      ASSERT_TRUE(simhw::updateBoardState(port, [&](nlohmann::json& s) { s["memory"]["0x788"] = row.marker; }));
    }
    // Each function counts as a board, so a two-port row must discover 2. A mismatch here is fatal
    // and keeps the test body from running without the sibling that the row relies on.
    ASSERT_EQ(Discover(), row.ports);
  }
};

TEST_P(FamilyCodes, CodeOfTheFirstBoard) {
  const FamilyRow& row = GetParam();
  // A failed comparison prints both codes in decimal; the message repeats the expected one in
  // hexadecimal, as the table writes it.
  EXPECT_EQ(GetAdapterFamily(0), row.expected) << std::hex << row.expected;
}

// Neighbouring rows differ in one input to show what decides the code. At revision 0x0012, device
// 0xF0A5 gives 0xFDA5 with a sibling and 0xF0A5 alone. At 0x0364, device 0xFD00 gives 0xFD0D with
// header type 0x80 but 0xFD00 with 0x81, so the whole byte counts, not just its top bit. At 0x0038
// the marker 0x7FFFC turns 0xF980 into 0xF98D, and 0x7FFF8 does not. Device 0xE200 gives 0xE200
// with its own revision but 0xFB00 with 0x4838, so the revision can outweigh the device id.
const FamilyRow kFamilyRows[] = {
    {"Class0RangeNeedsNoRevision", 0xF3A7, 0x0012, 0xF300},
    {"F085", 0xF085, 0x0012, 0xF085},
    {"R12_F0A1", 0xF0A1, 0x0012, 0xF0A1},
    {"R12_F0A5WithSibling", 0xF0A5, 0x0012, 0xFDA5, 2},
    {"R12_F0A5Alone", 0xF0A5, 0x0012, 0xF0A5},
    {"R12_FC00", 0xFC00, 0x0012, 0xFC00, 2},
    {"R12_OtherWithSibling", 0xFA00, 0x0012, 0xFA0D, 2},
    {"R12_OtherAlone", 0xFA00, 0x0012, 0xFA00},
    {"R20", 0xF700, 0x0020, 0xF700},
    {"R21", 0xF800, 0x0021, 0xF800},
    {"R25", 0xF802, 0x0025, 0xF802},
    {"R26_F095", 0xF095, 0x0026, 0xF295},
    {"R26_Other", 0xF902, 0x0026, 0xF902},
    {"R28_F095", 0xF095, 0x0028, 0xF095},
    {"R28_Other", 0xF912, 0x0028, 0xF900},
    {"R38_F098", 0xF098, 0x0038, 0xF098},
    {"R38_DualChannelMarker", 0xF980, 0x0038, 0xF98D, 1, 0, MakerVendorId, 0, 0x7FFFC},
    {"R38_OtherMarker", 0xF980, 0x0038, 0xF980, 1, 0, MakerVendorId, 0, 0x7FFF8},
    {"R364_FD00MultiFunction", 0xFD00, 0x0364, 0xFD0D, 1, 0x80},
    {"R364_FD00Header81", 0xFD00, 0x0364, 0xFD00, 1, 0x81},
    {"R364_FC10MultiFunction", 0xFC10, 0x0364, 0xFC1D, 1, 0x80},
    {"R364_FC10", 0xFC10, 0x0364, 0xFC10},
    {"R364_F0D5", 0xF0D5, 0x0364, 0xF0D5, 1, 0x80},
    {"R364_Other", 0xFD40, 0x0364, 0xFD00},
    {"R510_F0F6", 0xF0F6, 0x0510, 0xF0F6},
    {"R510_Other", 0xF0F9, 0x0510, 0xF0F5},
    {"R577_FE00MultiFunction", 0xFE00, 0x0577, 0xFE0D, 1, 0x80},
    {"R577_FC20MultiFunction", 0xFC20, 0x0577, 0xFC2D, 1, 0x80},
    {"R577_FE05MultiFunction", 0xFE05, 0x0577, 0xFED5, 1, 0x80},
    {"R577_FE05", 0xFE05, 0x0577, 0xFE05},
    {"R577_FE04", 0xFE04, 0x0577, 0xFE04, 1, 0x80},
    {"R577_Other", 0xFE40, 0x0577, 0xFE00},
    {"R1004_F10BModel", 0xF100, 0x1004, 0xF10B, 1, 0, MakerVendorId, 0xF124},
    {"R1004_F10AModel", 0xF100, 0x1004, 0xF10A, 1, 0, OemVendorIdA, 0x3252},
    {"R1004_F338FModel", 0xF100, 0x1004, 0x338F, 1, 0, OemVendorIdA, 0x338F},
    {"R1004_F100", 0xF100, 0x1004, 0xF100},
    {"R1004_F180", 0xF180, 0x1004, 0xF180},
    {"R1004_Other", 0xF1A0, 0x1004, 0xF100},
    {"R1ACC", 0x1AE5, 0x1ACC, 0x1AE5},
    {"R2634_FC50", 0xFC50, 0x2634, 0xFC50},
    {"R2634_E100OemA323A", 0xE100, 0x2634, 0xE10A, 1, 0, OemVendorIdA, 0x323A},
    {"R2634_E100OemA323C", 0xE100, 0x2634, 0xE10C, 1, 0, OemVendorIdA, 0x323C},
    {"R2634_E100", 0xE100, 0x2634, 0xE100},
    {"R2634_E131", 0xE131, 0x2634, 0xE131},
    {"R2634_Other", 0xE1F0, 0x2634, 0xE100},
    {"R4838", 0xFB00, 0x4838, 0xFB00},
    {"NoRevision_E300", 0xE300, 0, 0xE300},
    {"NoRevision_E200", 0xE200, kLabRevision, 0xE200},
    {"NoRevision_F100", 0xF100, 0, 0},
    {"Sli4RevisionWordTwo", 0xE200, 0x4838, 0xFB00},
};

// The row name becomes the test's suffix, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, FamilyCodes, ::testing::ValuesIn(kFamilyRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what the family code costs ----

TEST_F(AccessLab, Class0RangeSendsNoMailbox) {
  Load(SinglePortLab({0xF3A7}));
  ASSERT_EQ(Discover(), 1u);
  EXPECT_EQ(GetAdapterFamily(0), 0xF300u);
  // The log is not cleared after Discover, so this also requires that discovery itself leaves no
  // request in it.
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

// Board 0 must be read by one kMiniportMailbox request and board 1 by one kZdlMailboxV2 request.
// The empty checks rule out a first attempt on the other path.
TEST_F(AccessLab, RevisionCodeTakesThePathOfTheBoard) {
  Load(SinglePortLab({0xF100, 0xE200}));
  ASSERT_EQ(Discover(), 2u);
  EXPECT_EQ(GetChipRevisionCode(0), 0x1004);
  EXPECT_EQ(Sent(0, kMiniportMailbox).size(), 1u);
  EXPECT_TRUE(Sent(0, kZdlMailboxV2).empty());
  // The revision changes after Discover and the next call must return it, so the code cannot come
  // from a value kept at discovery.
  ASSERT_TRUE(simhw::updateBoardState(1, [](nlohmann::json& s) { s["chipRevision"] = 0x0577; }));
  EXPECT_EQ(GetChipRevisionCode(1), 0x0577);
  EXPECT_EQ(Sent(1, kZdlMailboxV2).size(), 1u);
  EXPECT_TRUE(Sent(1, kMiniportMailbox).empty());
}

TEST_F(AccessLab, FailedRevisionReadsTryTheExtendedFormThenGiveZero) {
  Load(SinglePortLab({0xF100}));
  ASSERT_EQ(Discover(), 1u);
  // Two failures are queued because the first one only leads to a second attempt; with a single
  // failure that attempt could still deliver the revision.
  simhw::faults::onMailbox(scsiName(0), 0x11, {0x05, 0x05});
  EXPECT_EQ(GetChipRevisionCode(0), 0);
  const auto sent = Sent(0, kMiniportMailbox);
  ASSERT_EQ(sent.size(), 2u);
  // The two attempts differ in bit 27 of word1: 0x80000000 first, then 0x88000000 for the extended
  // form.
  EXPECT_EQ(sent[0].fields.value("word1", 0u), 0x80000000u);
  EXPECT_EQ(sent[1].fields.value("word1", 0u), 0x88000000u);
}

TEST_F(AccessLab, BoardAboveTheTableHasNoFamily) {
  Load(SinglePortLab({0xF100}));
  ASSERT_EQ(Discover(), 1u);
  std::string printed;
  // 256 is the first number past the table. The complaint must go to the printed output only, so
  // the captured log text stays empty.
  EXPECT_EQ(accesstest::RmLogOf([] { EXPECT_EQ(GetAdapterFamily(256), 0u); }, &printed), "");
  EXPECT_EQ(printed, "GetAdapterFamily: board >= MAXHOSTADAPTERS. board=256\n");
}

TEST_F(AccessLab, E100CodeNeedsAnOutput) {
  Load(SinglePortLab({0xE100}));
  ASSERT_EQ(Discover(), 1u);
  // The result is 1 for success and 0 for failure, and the code itself comes back through the
  // pointer. A null pointer is refused before anything is sent to the board.
  EXPECT_EQ(GetE100FamilyCode(0, nullptr), 0);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  uint32_t code = 7;
  EXPECT_EQ(GetE100FamilyCode(0, &code), 1);
  EXPECT_EQ(code, 0xE100u);
}

// The two ports of fc0 become boards 0 and 1, and fc1 becomes board 2. Board 2 finds only itself
// at its bus and slot, so the search must leave out the board it was asked about.
TEST_F(AccessLab, SiblingsShareBusAndDeviceNumber) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 2).fcAdapter("fc1", 0xF100, 1);
  Load(b.build());
  ASSERT_EQ(Discover(), 3u);
  const MiniportBoardEntry& e0 = MiniportBoard(0);
  EXPECT_EQ(HasSiblingPciFunction(0, e0.pciBus, e0.pciSlot), 1);
  const MiniportBoardEntry& e2 = MiniportBoard(2);
  EXPECT_EQ(HasSiblingPciFunction(2, e2.pciBus, e2.pciSlot), 0);
  // Free slots read as bus 0, slot 0 and are no siblings of a board there.
  EXPECT_EQ(HasSiblingPciFunction(2, 0, 0x20), 0);
}

TEST_F(AccessLab, DualChannelMarkerIsSetOnlyWhenRead) {
  Load(SinglePortLab({0xF980}));
  // Only the second word is stored. The first is expected to read as 0x788, its own address, which
  // tells the two words apart in the outputs.
  ASSERT_TRUE(simhw::updateBoardState(0, [](nlohmann::json& s) { s["memory"]["0x78c"] = 5; }));
  ASSERT_EQ(Discover(), 1u);
  uint32_t first = 1, second = 2;
  // Here 0 means success, the reverse of GetE100FamilyCode.
  EXPECT_EQ(ReadDualChannelMarker(0, &first, &second), 0);
  EXPECT_EQ(first, 0x788u);
  EXPECT_EQ(second, 5u);
  // One failed mailbox command must be enough to fail the call, with no second attempt as in the
  // revision read. Both outputs then keep the 9 they held before.
  simhw::faults::onMailbox(scsiName(0), 0x17, {0x05});
  first = second = 9;
  EXPECT_NE(ReadDualChannelMarker(0, &first, &second), 0);
  EXPECT_EQ(first, 9u);
  EXPECT_EQ(second, 9u);
}

// ---- PCI ids ----

class PciIdLab : public AccessLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    // The order fixes the board numbers: header types 0x80, 0x00 and 0x81 belong to boards 0, 1
    // and 2, and expectedFlag in the first test follows that order.
    for (uint8_t header : {0x80, 0x00, 0x81}) {
      b.fcAdapter("fc" + std::to_string(header), 0xE200, 1);
      // Index 0 refers to the adapter added last, so the ids must be set before the next fcAdapter
      // call.
      simhw::PciIds& ids = b.function(0, simhw::FunctionKind::Fc).ids;
      ids.headerType = header;
      ids.subsystemVendorId = OemVendorIdA;
      ids.subsystemId = 0x1234;
      ids.revision = 0x31;
    }
    Load(b.build());
    ASSERT_EQ(Discover(), 3u);
  }
  // The presets match no id used in these tests, so an output that was never written shows up as
  // 0xEEEE or 0xEE.
  struct Ids {
    uint16_t device = 0xEEEE, vendor = 0xEEEE, subsystem = 0xEEEE, subsystemVendor = 0xEEEE;
    uint8_t revision = 0xEE, header = 0xEE;
  };
  // Four outputs share one type and the compiler would accept them swapped; the differing ids
  // given in SetUp make a swap fail the first test.
  int32_t Read(uint32_t board, Ids& ids) {
    return GetPciIds(board, &ids.device, &ids.vendor, &ids.subsystem, &ids.subsystemVendor, &ids.revision,
                     &ids.header);
  }
};

TEST_F(PciIdLab, UncachedBoardsReadConfigurationSpace) {
  // The header output is a flag, not the raw byte: exactly 0x80 gives 0, while 0x00 and 0x81 both
  // give 1.
  const uint8_t expectedFlag[] = {0, 1, 1};
  for (uint32_t board = 0; board < 3; ++board) {
    SCOPED_TRACE(board);
    Ids ids;
    ASSERT_EQ(Read(board, ids), 0);
    EXPECT_EQ(ids.device, 0xE200);
    EXPECT_EQ(ids.vendor, MakerVendorId);
    EXPECT_EQ(ids.subsystem, 0x1234);
    EXPECT_EQ(ids.subsystemVendor, OemVendorIdA);
    EXPECT_EQ(ids.revision, 0x31);
    EXPECT_EQ(ids.header, expectedFlag[board]);
  }
}

TEST_F(PciIdLab, CachedIdsAnswerWithoutARequest) {
  auto functions = std::make_shared<FakeFunctions>();
  functions->pciIdsOf = [](int32_t board, boards::PciIds& ids) {
    // Board 300 lies past the 256 local boards, so its ids can only come from the installed
    // functions. A nonzero return means the board is unknown.
    if (board != 300) return 1u;
    ids = boards::PciIds{0x0720, 0x1E8C, 1, 2, 3, 0};
    return 0u;
  };
  ScopedFunctions installed(functions);
  Ids ids;
  ASSERT_EQ(Read(300, ids), 0);
  EXPECT_EQ(ids.device, 0x0720);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  Ids untouched;
  EXPECT_EQ(Read(301, untouched), 1);
  EXPECT_EQ(untouched.device, 0xEEEE);
  EXPECT_EQ(untouched.header, 0xEE);
}

TEST_F(PciIdLab, NullOutputsAndBadBoards) {
  Ids ids;
  EXPECT_EQ(GetPciIds(0, nullptr, &ids.vendor, &ids.subsystem, &ids.subsystemVendor, &ids.revision, &ids.header), -1);
  EXPECT_EQ(GetPciIds(0, &ids.device, &ids.vendor, &ids.subsystem, &ids.subsystemVendor, &ids.revision, nullptr), -1);
  // This calls the configuration space reader directly to check its own board limit; GetPciIds can
  // answer for higher numbers, as with board 300 above.
  EXPECT_EQ(ReadHbaPciIds(256, &ids.device, &ids.vendor, &ids.subsystem, &ids.subsystemVendor, &ids.revision,
                          &ids.header),
            -1);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  EXPECT_NE(Read(5, ids), 0);  // no board there
  // No call in this test may write the device id, so the preset must have survived all of them.
  EXPECT_EQ(ids.device, 0xEEEE);
}

TEST_F(PciIdLab, PcieLinkControlAndStatus) {
  uint32_t value = 0;
  ASSERT_EQ(GetPcieLinkControlStatus(0, &value), 0);
  // The link status register is the upper half. In 0x0083 the low four bits give speed 3 and the
  // width field above them gives 8. The link control half is left unchecked.
  EXPECT_EQ(value >> 16, 0x0083u);  // gen 3, x8 in the link status register
  EXPECT_EQ(GetPcieLinkControlStatus(7, &value), 1);
}

// ---- board predicates ----

struct PredicateRow {
  const char* name;
  // A plain function pointer lets each row name the predicate it tests, so one test body serves
  // them all.
  int (*predicate)(int32_t);
  uint16_t deviceId;
  uint16_t subsystemVendor;
  uint16_t subsystemId;
  int expected;
};

class BoardPredicateRows : public AccessLab, public ::testing::WithParamInterface<PredicateRow> {};

TEST_P(BoardPredicateRows, AnswerFromThePciIds) {
  const PredicateRow& row = GetParam();
  simhw::LabBuilder b;
  b.fcAdapter("fc0", row.deviceId, 1);
  simhw::PciIds& ids = b.function(0, simhw::FunctionKind::Fc).ids;
  ids.subsystemVendorId = row.subsystemVendor;
  // Unlike in FamilyRow, a 0 here is written as the subsystem id itself and does not stand for the
  // device id.
  ids.subsystemId = row.subsystemId;
  Load(b.build());
  ASSERT_EQ(Discover(), 1u);
  EXPECT_EQ(row.predicate(0), row.expected);
  EXPECT_EQ(row.predicate(3), 0);  // ids of an empty slot cannot be read
}

// Paired rows change one id to show that it matters: 0xF124 counts for IsF10BFamilyBoard only
// under MakerVendorId, and subsystem 0xE264 is beacon exempt on device 0xE200 but not on 0xE208.
const PredicateRow kPredicateRows[] = {
    {"F10B", IsF10BFamilyBoard, 0xF100, MakerVendorId, 0xF124, 1},
    {"F10BOtherVendor", IsF10BFamilyBoard, 0xF100, OemVendorIdA, 0xF124, 0},
    {"F10A", IsF10AFamilyBoard, 0xF100, OemVendorIdA, 0x3252, 1},
    {"F10AOtherSubsystem", IsF10AFamilyBoard, 0xF100, OemVendorIdA, 0x3253, 0},
    {"F338F", IsF338FFamilyBoard, 0xF100, OemVendorIdA, 0x338F, 1},
    {"F180", IsF180FamilyBoard, 0xF180, MakerVendorId, 0xF180, 1},
    {"F180OtherSubsystem", IsF180FamilyBoard, 0xF180, MakerVendorId, 0xF181, 0},
    {"DPortUnsupported", IsDPortUnsupportedBoard, 0xE200, MakerVendorId, 0xE211, 1},
    {"DPortSupported", IsDPortUnsupportedBoard, 0xE200, MakerVendorId, 0xE200, 0},
    {"BeaconExempt", IsBeaconStateExemptBoard, 0xE200, MakerVendorId, 0xE264, 1},
    {"BeaconNotExempt", IsBeaconStateExemptBoard, 0xE208, MakerVendorId, 0xE264, 0},
    {"FcoeBridge", IsFcoeBridgeBoard, 0xFED5, MakerVendorId, 0, 1},
    {"NoFcoeBridge", IsFcoeBridgeBoard, 0xFE00, MakerVendorId, 0, 0},
    {"F100OrFC40", IsF100OrFC40Board, 0xFC40, MakerVendorId, 0, 1},
    {"FirstCna", IsFirstCnaFamilyBoard, 0x0704, MakerVendorId, 0, 1},
    {"SecondCna", IsSecondCnaFamilyBoard, 0x0710, MakerVendorId, 0, 1},
    {"ThirdCna", IsThirdCnaFamilyBoard, 0x0724, MakerVendorId, 0, 1},
    {"ThirdCnaNot", IsThirdCnaFamilyBoard, 0x0714, MakerVendorId, 0, 0},
    {"Fc32Gb", IsFc32GbBoard, 0xE300, MakerVendorId, 0, 1},
    {"Fc16Or32Gb", IsFc16Or32GbBoard, 0xE208, MakerVendorId, 0, 1},
    {"Fc16Or32GbChip", IsFc16Or32GbChipBoard, 0xE268, MakerVendorId, 0, 1},
    {"Fc16Or32GbChipNot", IsFc16Or32GbChipBoard, 0xE240, MakerVendorId, 0, 0},
    {"Fc16GbChipConverged", IsFc16GbChipConvergedBoard, 0xE228, MakerVendorId, 0, 1},
    {"Fc16GbChipFcoe", IsFc16GbChipFcoeBoard, 0xE260, MakerVendorId, 0, 1},
    {"Fc16GbChipFcoeNot", IsFc16GbChipFcoeBoard, 0xE220, MakerVendorId, 0, 0},
    {"CnaByDeviceId", IsCnaBoard, 0x0710, MakerVendorId, 0, 1},
    {"NoCnaByDeviceId", IsCnaBoard, 0xE220, MakerVendorId, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, BoardPredicateRows, ::testing::ValuesIn(kPredicateRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvergedFunctions, KnownFunctionsAnswerByFeature400) {
  // Being static, these can be used by the service lambda without a capture, and each row changes
  // what it answers.
  static int feature;
  static int featureStatus;
  auto functions = std::make_shared<FakeFunctions>();
  functions->wwnOf = [](int32_t board, uint8_t* wwn) {
    if (board != 300) return 2u;
    std::memset(wwn, 0x20, 8);
    return 0u;
  };
  ScopedFunctions installed(functions);
  CoreServices s;
  s.intGetHbaFeature = [](const uint8_t* wwn, uint32_t tag, uint32_t* value) {
    // A wrong tag or WWN gets an error status, which would turn the expected 1 of the first row
    // into 0.
    if (tag != 400 || wwn[0] != 0x20) return 2;
    *value = static_cast<uint32_t>(feature);
    return featureStatus;
  };
  InstallCoreServices(s);
  // Only a feature value of exactly 1 read with status 0 counts as yes; a value of 2, or a 1 that
  // comes with status 4, gives 0.
  const struct {
    int feature, status, expected;
  } rows[] = {{1, 0, 1}, {0, 0, 0}, {2, 0, 0}, {1, 4, 0}};
  uint64_t wwn;
  // All eight bytes are equal, so the number is the same in either byte order and matches what
  // wwnOf supplies.
  std::memset(&wwn, 0x20, 8);
  for (const auto& row : rows) {
    feature = row.feature;
    featureStatus = row.status;
    EXPECT_EQ(IsCnaBoard(300), row.expected);
    EXPECT_EQ(IsCnaWwn(wwn), row.expected);
  }
  EXPECT_EQ(IsCnaBoard(301), 0);  // unknown and no PCI ids
  EXPECT_EQ(IsHbaBoardNumber(255), 1);
  EXPECT_EQ(IsHbaBoardNumber(256), 0);
  // As an unsigned number -1 is 4294967295, so the upper limit alone rejects it.
  EXPECT_EQ(IsHbaBoardNumber(static_cast<uint32_t>(-1)), 0);
  // No fixture cleans up after this test, and services left installed would go on answering for
  // later ones. The checks above are EXPECT, not ASSERT, so a failure still reaches this line.
  ResetCoreServices();
}

}  // namespace
