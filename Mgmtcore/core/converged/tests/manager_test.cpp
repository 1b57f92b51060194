// The converged-adapter manager over the simulated converged controllers:
// NODA's engine started on a prepared lab, the manager built from it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/converged/CnaMgmt.h"
#include "core/converged/CnaText.h"
#include "startup_fixture.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace coremodel;

// A simulated lab is prepared first and the manager is then constructed over it, because the
// constructor itself discovers the controllers; the tests afterwards only read what it built. They
// follow the discovered adapters, ports and functions, their board numbers, the trace log, the
// generation and model rules, and the containers of controllers that share a serial. The fixture
// owns the manager and releases it before the base fixture is torn down. The CnaText tests at the
// end call plain text functions and need neither lab nor manager.
class ManagerTest : public nodatest::StartupTest {
 protected:
  void TearDown() override {
    manager_.reset();
    nodatest::StartupTest::TearDown();
  }
  // The reference stays valid until TearDown or another build(), which would replace the manager.
  CKvtCNAMgmt& build(const simhw::Lab& lab) {
    prepare(lab);
    manager_ = std::make_unique<CKvtCNAMgmt>(nullptr, std::filesystem::path());
    return *manager_;
  }
  std::unique_ptr<CKvtCNAMgmt> manager_;
};

// The default lab: an older controller reached through its two iSCSI
// functions, and a Korsit controller with two NIC functions (0xE220).
TEST_F(ManagerTest, DefaultLabBuildsBothControllersWithTheirPortsAndFunctions) {
  CKvtCNAMgmt& m = build(simhw::defaultLab());
  ASSERT_TRUE(m.IsInitialized());
  EXPECT_TRUE(m.NodaStarted());
  ASSERT_EQ(m.AdapterCount(), 2u);
  EXPECT_TRUE(m.HasVandrelGroup());
  // Numbers start at 256 and each counted NIC and iSCSI function takes one, so the next free
  // number minus 256 is their sum.
  EXPECT_EQ(static_cast<uint32_t>(m.NextBoardNumber() - 256), m.NicCount() + m.IscsiCount());
  // The index follows the order of the lab's controllers; the trace log test relies on the same
  // two positions.
  const CnaAdapter& older = *m.Adapters()[0];
  const CnaAdapter& korsit = *m.Adapters()[1];

  ASSERT_EQ(older.iscsis.size(), 2u);
  EXPECT_FALSE(older.korsit);
  for (const auto& f : older.iscsis) {
    EXPECT_EQ(f->GetFunctionKind(), 1u);
    ASSERT_NE(f->port, nullptr) << "linked by port number";
    EXPECT_EQ(f->port->portNumber, f->portNumber);
    EXPECT_EQ(f->port->iscsiCount, 1u);
    // The first six bytes of the name are the primary MAC address, as the next check shows, and
    // byte 6 is 0 in the function's own name.
    EXPECT_EQ(f->wwn[6], 0);
    EXPECT_EQ(f->primaryMacText, MacText(f->wwn.data()));
    EXPECT_EQ(m.GetFunctionByWwn(f->wwn.data()), f.get()) << "a function enters the name map with its logical HBA";
  }

  // The NIC functions are named by their MAC addresses.
  ASSERT_EQ(korsit.nics.size(), 2u);
  EXPECT_EQ(m.NicCount(), 2u);
  EXPECT_TRUE(korsit.korsit) << "NIC 0xE220 of the maker's vendor id";
  EXPECT_EQ(korsit.generation, "0");
  const int32_t board = 256 + static_cast<int32_t>(m.IscsiCount() + m.NicCount());
  EXPECT_EQ(m.NextBoardNumber(), board);
  // The next free number is the first one without a function: the lookup gives null and the name
  // query status 2.
  EXPECT_EQ(m.GetFunctionByBoardNum(board), nullptr);
  uint8_t wwn[8] = {};
  EXPECT_EQ(m.GetWwnFromBoardNum(board, wwn), 2u);
}

TEST_F(ManagerTest, TheTraceLogHoldsEachAdaptersPropertyDump) {
  prepare(simhw::defaultLab());
  const std::filesystem::path path = plat::rootPath("cnaboardmgmt.log");
  // Constructed directly, since build() passes an empty log path. The log is read while the
  // manager is still alive, so the dump must have reached the file by the end of construction.
  manager_ = std::make_unique<CKvtCNAMgmt>(nullptr, path);
  const CnaAdapter& older = *manager_->Adapters()[0];
  const iSCSI& f = *older.iscsis[0];
  ASSERT_FALSE(f.logicalHbas.empty());
  const std::string log = kvttest::readFile(path);
  char board[16];
  // The log shows board numbers in hexadecimal, so 256 would appear as 0x100. Sixteen characters
  // hold the eight digits of a 32-bit value and the NUL.
  std::snprintf(board, sizeof board, "%x", f.logicalHbas[0].boardNumber);
  // The closing newline in each text makes the value end the line, so a longer value would not
  // match. The space after "iSCSI" belongs to the format, while the NIC line has none. Neither the
  // order of the lines nor how often they occur is checked.
  const std::vector<std::string> lines = {
      "BaseMACAddr     : " + manager_->Adapters()[1]->baseMacText + "\n",  // six raw bytes
      "Port type: iSCSI \n",
      "  HBA Name(Base) : " + WwnToText(f.wwn.data()) + "\n",
      "    Virtual Board #: 0x" + std::string(board) + "\n",
      "    HBA Name(Log)  : " + WwnToText(f.logicalHbas[0].wwn.data()) + "\n",
      "Port type: NIC\n",
      "Port type: PortDiscoveryAndConfiguration\n",
      "  PortNumber     : " + std::to_string(older.ports[0]->portNumber) + "\n"};
  for (const std::string& line : lines)
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(ManagerTest, WithoutControllersItIsInitialisedAndEmpty) {
  CKvtCNAMgmt& m = build(simhw::LabBuilder().build());
  EXPECT_TRUE(m.IsInitialized());
  EXPECT_EQ(m.AdapterCount(), 0u);
  EXPECT_EQ(m.NicCount() + m.IscsiCount() + m.FcoeCount(), 0u);
  EXPECT_EQ(m.NextBoardNumber(), 256);
  EXPECT_TRUE(m.HasVandrelGroup()) << "NODA answers the query, whatever the count";
}

// Each NIC function first gives an empty or "n/a" model the default model
// of the generation known so far, and only then do the maker's own NIC ids
// name the generation.
struct GenerationCase {
  const char* name;
  const char* description;  // "Vandrel 3 ..." decides the generation at the first reading
  uint16_t nicDeviceId;
  const char* model;
  const char* generation;
  const char* expectedModel;
  bool korsit;
};

// GoogleTest finds this overload through the type's namespace and prints the case name instead of
// the raw bytes, so it has to stay beside the struct.
void PrintTo(const GenerationCase& c, std::ostream* os) { *os << c.name; }

class MakerNicGeneration : public ManagerTest, public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(MakerNicGeneration, ComesAfterTheDefaultModel) {
  const GenerationCase& c = GetParam();
  simhw::LabBuilder b;
  b.convergedAdapter("cna0", 1, false);
  // adapter() and function() refer to the adapter added last, so these settings must come after
  // convergedAdapter().
  b.adapter().model = c.model;
  b.adapter().modelDescription = c.description;
  b.function(0, simhw::FunctionKind::Nic).ids.deviceId = c.nicDeviceId;
  b.function(0, simhw::FunctionKind::Nic).ids.subsystemId = c.nicDeviceId;
  CKvtCNAMgmt& m = build(b.build());
  ASSERT_EQ(m.AdapterCount(), 1u);
  const CnaAdapter& a = *m.Adapters()[0];
  ASSERT_EQ(a.nics.size(), 1u);
  // The final generation is "0" in every row, so only the model still shows which generation was
  // known when the default was chosen.
  EXPECT_EQ(a.generation, c.generation);
  EXPECT_EQ(a.model, c.expectedModel);
  EXPECT_EQ(a.korsit, c.korsit);
}

// In the first row the iSCSI ids give "4", "n/a" becomes UF3102, and then NIC id 0xE220 turns the
// generation to "0". In the second the description gives generation 3 first, so the default is
// UF2102. The third row already has a model, which no default replaces.
INSTANTIATE_TEST_SUITE_P(
    Rows, MakerNicGeneration,
    ::testing::Values(
        // The iSCSI function's ids decide generation "4" first.
        GenerationCase{"ThirdFamilysModelThenKorsit", "Korvat converged adapter", 0xE220, "n/a", "0", "UF3102", true},
        GenerationCase{"SecondFamilysModelThenKorsit", "Vandrel 3 converged adapter", 0xE220, "n/a", "0", "UF2102",
                       true},
        GenerationCase{"AModelStays", "Vandrel 3 converged adapter", 0xE228, "KVC-10202", "0", "KVC-10202", true}),
    [](const ::testing::TestParamInfo<GenerationCase>& info) { return std::string(info.param.name); });

// Controllers of one card share a serial number: one container each,
// positions in the order of their primary port names; a serial no other
// controller has gets no container.
TEST_F(ManagerTest, ControllersSharingASerialShareOneContainer) {
  simhw::LabBuilder b;
  for (auto [id, serial] : {std::pair{"cna0", "X"}, std::pair{"cna1", "X"}, std::pair{"cna2", "Y"}}) {
    b.convergedAdapter(id, 1, false);
    // The serial is set inside the loop, while the controller just added is still the current one.
    b.adapter().serial = serial;
  }
  CKvtCNAMgmt& m = build(b.build());
  ASSERT_EQ(m.AdapterCount(), 3u);
  // Three controllers give one container: X has two members, while Y has one and gets none.
  ASSERT_EQ(m.Containers().size(), 1u);
  const core::AsicContainerBase& card = *m.Containers().at("X");
  ASSERT_EQ(card.adapters.size(), 2u);
  // Positions count from 1, which leaves 0 for a controller without a container, as checked for Y
  // below.
  uint32_t position = 1;
  for (const core::AdapterBase* a : card.adapters) {
    EXPECT_EQ(a->container, &card);
    EXPECT_EQ(a->position, position++);
    EXPECT_EQ(a->GetAdapterKind(), core::kAdapterKindCna);
  }
  const CnaAdapter& y = *m.Adapters()[2];
  EXPECT_EQ(y.container, nullptr);
  EXPECT_EQ(y.position, 0u);
}

TEST(CnaText, PcieTextsSettleUnlessOneStandsForNone) {
  struct Row {
    const char* speed;
    const char* width;
    bool settled;
  };
  // An empty text counts as settled, while "N/A", "n/a" and "Not Available" in either place do
  // not.
  const std::vector<Row> rows = {{"8.0 GT/s", "x8", true}, {"N/A", "x8", false},      {"8.0 GT/s", "n/a", false},
                                 {"Not Available", "x8", false}, {"", "x8", true}, {"", "", true}};
  for (const Row& r : rows)
    EXPECT_EQ(PcieTextsSettled(r.speed, r.width), r.settled) << "'" << r.speed << "' '" << r.width << "'";
}

TEST(CnaText, Rules) {
  std::string out;
  // The number is kept and the unit is spelled out; a text without a speed returns false.
  EXPECT_TRUE(RewordSpeed("10Gb", &out));
  EXPECT_EQ(out, "10 Gbit/sec");
  EXPECT_TRUE(RewordSpeed("100Mb", &out));
  EXPECT_EQ(out, "100 Mbit/sec");
  EXPECT_TRUE(RewordSpeed("25Gb", &out));
  EXPECT_EQ(out, "25 Gbit/sec");
  EXPECT_FALSE(RewordSpeed("n/a", &out));
  // A letter gives its character code, so "B" is 66, while digits are read as a number, in
  // hexadecimal after 0x: "0x1A" is 26.
  EXPECT_EQ(PortNameNumber("B"), 66);
  EXPECT_EQ(PortNameNumber("2"), 2);
  EXPECT_EQ(PortNameNumber("0x1A"), 26);
  EXPECT_EQ(LinkStateOf("Up"), 2u);
  EXPECT_EQ(LinkStateOf("Down"), 6u);
  // An unknown state is 23 by default and 1 when the second argument is false.
  EXPECT_EQ(LinkStateOf("n/a"), 23u);
  EXPECT_EQ(LinkStateOf("n/a", false), 1u);
  const uint8_t mac[6] = {0x00, 0x00, 0x1a, 0xbc, 0x0d, 0x2e};
  // Each byte is written as two lower-case digits, so 0x0d keeps its leading zero.
  EXPECT_EQ(MacText(mac), "00-00-1a-bc-0d-2e");
  uint8_t wwn[8] = {};
  ASSERT_TRUE(ParseWwnText("10:00:00:1f:2b:01:02:03", wwn));
  EXPECT_EQ(WwnToText(wwn), "10:00:00:1f:2b:01:02:03");
}

}  // namespace
