// Virtual ports on the simulated drivers: the request layout by driver
// version, create and its registry record, list, attributes, delete, the
// readiness test, resources, and the index of a local port.
#include "PassThrough.h"
#include "VirtualPorts.h"
#include "ZdlLab.h"
#include "plat/registry.h"
#include "simhw/Fabric.h"
#include "simhw/Script.h"

using namespace zdltest;
using simhw::faults::Step;
namespace fabric = simhw::fabric;

namespace {

// Runs the virtual-port calls on board 0, whose driver supports them, and on board 1, whose driver
// does not. The fixture loads and scans the lab, and tests then compare three views: the record or
// code returned to the caller, the ports the simulated fabric holds, and the records in the
// registry. The options of a create decide whether the driver, the registry or both learn of a
// port. Parameterized suites cover driver versions, create answers and the readiness checklist,
// and scripted faults supply failures the simulated driver would not give by itself.
constexpr uint32_t kCreate = 0x80000311;
constexpr uint32_t kGetList = 0x80000316;
constexpr uint32_t kResource = 0x80000317;
constexpr uint32_t kAdapterAttributes = 0x80000203;
// The value read below this key is named by the physical port's WWPN in hex, so there is one value
// per physical port.
constexpr const char* kDeviceKey = "SYSTEM\\CurrentControlSet\\Services\\kvtfc\\Parameters\\Device";

simhw::Wwn vportWwpn(uint8_t n) { return {0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x0a, n}; }
// Differs from the WWPN of the same n in the second byte, so swapping the two names in a record or
// an answer would be noticed.
simhw::Wwn vportWwnn(uint8_t n) { return {0x20, 0x02, 0x00, 0x1f, 0x2b, 0x00, 0x0a, n}; }

// The options used here: 0 creates in the driver alone, 0x10 adds a registry record, 0x18 writes
// the record without a request to the driver.
ZDL_VPortAttributes attributes(uint8_t n, uint32_t options = 0, uint8_t version = 3) {
  ZDL_VPortAttributes a{};
  a.version = version;
  std::memcpy(a.wwpn, vportWwpn(n).data(), 8);
  std::memcpy(a.wwnn, vportWwnn(n).data(), 8);
  a.options = options;
  return a;
}

std::string driverVersionField(const std::string& text) {
  // The field is zero-filled to its full 256 bytes. The copy is not bounded, so the text must not
  // be longer than that.
  std::string field(256, '\0');
  std::memcpy(field.data(), text.data(), text.size());
  return field;
}

}  // namespace

// Board 0: a port of the maker's NPIV driver with two targets; board 1: a
// port of the port driver.
class Vports : public ZdlLab {
 protected:
  void SetUp() override { start(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).targets(0, 2, 2)); }
  // Kept apart from SetUp so that a suite can pick the driver version before the scan. Board 1 is
  // added here, so the caller's builder describes board 0 alone.
  void start(simhw::LabBuilder b, const char* driverVersion = nullptr) {
    b.fcAdapter("fc1", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
    simhw::Lab lab = b.build();
    // Set before load, because the driver has to carry the version when the library looks at it. A
    // null pointer keeps what the builder chose.
    if (driverVersion) lab.adapters[0].ports[0].functions[0].driverVersion = driverVersion;
    load(lab);
    ASSERT_EQ(scan(), 2u);
    port_ = scsiPortOf(0);
    physical_ = labFunction(lab_, port_)->fc.wwpn;
    simhw::clearRequestLog();
  }
  // The records of the physical port's VirtualPort value (nullopt: no value).
  std::optional<std::vector<ZDL_VPortRegistryEntry>> recorded() {
    auto bytes = plat::reg::getBinary(plat::reg::Hive::LocalMachine, kDeviceKey, wwnHex(physical_));
    // A missing value is kept apart from an empty one, since deleting the last record must remove
    // the value itself.
    if (!bytes) return std::nullopt;
    // The value is a plain array of fixed-size records with no count in front, so their number
    // follows from the byte size.
    std::vector<ZDL_VPortRegistryEntry> out(bytes->size() / sizeof(ZDL_VPortRegistryEntry));
    std::memcpy(out.data(), bytes->data(), out.size() * sizeof(ZDL_VPortRegistryEntry));
    return out;
  }
  size_t sent(uint32_t code) { return simhw::requestsWithCode(code).size(); }
  void createPorts(uint8_t count) {
    // Numbering starts at 1 so that on a fresh port n matches the index the driver gives, with 0
    // left to the physical port.
    for (uint8_t n = 1; n <= count; ++n) {
      ZDL_VPortAttributes a = attributes(n);
      // A failed ASSERT returns from this helper and not from the test that called it.
      ASSERT_EQ(ZDL_VPCreate(0, "", &a), 0u) << int(n);
    }
  }
  uint32_t port_ = 0;
  simhw::Wwn physical_{};
};

// ---- the layout test by driver version ----

struct LayoutRow {
  const char* version;
  int current;
};

class DriverLayouts : public Vports, public ::testing::WithParamInterface<LayoutRow> {
 protected:
  // Left empty on purpose: the version comes from the test parameter, and the test body calls
  // start itself.
  void SetUp() override {}
};

TEST_P(DriverLayouts, VersionTextChoosesTheLayoutBothSidesUse) {
  const LayoutRow& row = GetParam();
  // Checks the version test on its own before the lab exists, so a wrong choice shows here rather
  // than as a garbled answer later.
  EXPECT_EQ(zdl::vport::getDriverVer(driverVersionField(row.version).c_str()), row.current);
  // The driver of that version answers its layout; the library reads it.
  start(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1), row.version);
  ZDL_VPortAttributes a = attributes(1);
  for (uint8_t i = 0; i < 32; ++i) a.block32[i] = static_cast<uint8_t>(0xB0 + i);
  // The create fills the caller's record in place, so a copy is needed to show that block32 came
  // back as it was sent.
  const ZDL_VPortAttributes sentBlock = a;
  ASSERT_EQ(ZDL_VPCreate(0, "layout", &a), 0u);
  EXPECT_EQ(simhw::requestsWithCode(kCreate).at(0).fields.value("layout", ""), row.current ? "current" : "old");
  EXPECT_EQ(a.checklist, 0xFFu);  // every readiness check passed
  EXPECT_EQ(0, std::memcmp(a.block32, sentBlock.block32, 32));
  EXPECT_EQ(0, std::memcmp(a.value8, labFunction(lab_, port_)->fc.fabric.name.data(), 8));

  ZDL_VPortAttributes read{};
  read.version = 3;
  ASSERT_EQ(ZDL_VPGetAttrib(0, vportWwpn(1).data(), &read), 0u);
  // Version 3 was asked for, but a driver with the old layout answers with 2. The caller has to
  // look at the version after the call.
  EXPECT_EQ(read.version, row.current ? 3 : 2);
  EXPECT_EQ(read.checklist, 0xFFu);
  // These bytes come from the driver's answer: the pattern sent with the create would have ended
  // in 0xB0 + 31 = 0xCF.
  EXPECT_EQ(read.block32[31], 0x1F);  // index 1, byte 31
  EXPECT_STREQ(read.name, "layout");
}

INSTANTIATE_TEST_SUITE_P(Versions, DriverLayouts,
                         ::testing::Values(LayoutRow{"7.1.99", 0}, LayoutRow{"7.2.20", 0}, LayoutRow{"", 0},
                                           LayoutRow{"7.3", 0}, LayoutRow{"7.2.21", 1}, LayoutRow{"7.3.0", 1},
                                           LayoutRow{"10.2.370.0", 1}),
                         [](const auto& info) {
                           std::string name = info.param.version[0] ? info.param.version : "Empty";
                           // GoogleTest names may hold just letters, digits and underscores, so
                           // 7.2.21 becomes V7_2_21. The empty version needs a word of its own.
                           for (char& c : name) c = c == '.' ? '_' : c;
                           return "V" + name;
                         });

// ---- create ----

TEST_F(Vports, RecordOnlyWithOptionTwoIsRefusedBeforeAnyRequest) {
  // 0x1A is the record-only 0x18 together with 0x02, a combination refused with 12.
  ZDL_VPortAttributes a = attributes(1, 0x1A);
  EXPECT_EQ(ZDL_VPCreate(0, "x", &a), 12u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(Vports, CreateFillsTheRecordAndKeepsTheRegistryInStepWithOption0x10) {
  ZDL_VPortAttributes a = attributes(1, 0x10);
  ASSERT_EQ(ZDL_VPCreate(0, "vp one", &a), 0u);
  EXPECT_EQ(a.version, 3);
  EXPECT_EQ(a.state, fabric::kVportActive);
  const auto ports = fabric::virtualPorts(port_);
  ASSERT_EQ(ports.size(), 1u);
  // The FC id is known only after the login, so it has to travel from the driver's answer back
  // into the caller's record.
  EXPECT_EQ(a.fcId, ports[0].fcId);
  EXPECT_NE(a.fcId, 0u);
  EXPECT_EQ(ports[0].name, "vp one");
  auto records = recorded();
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(0, std::memcmp((*records)[0].wwpn, vportWwpn(1).data(), 8));
  EXPECT_EQ(0, std::memcmp((*records)[0].wwnn, vportWwnn(1).data(), 8));

  // Without 0x10 the driver alone knows the port.
  ZDL_VPortAttributes b = attributes(2);
  ASSERT_EQ(ZDL_VPCreate(0, "", &b), 0u);
  // The driver now has two ports and the registry still one: a create without 0x10 must leave the
  // existing value alone.
  EXPECT_EQ(recorded()->size(), 1u);
  EXPECT_EQ(fabric::virtualPorts(port_).size(), 2u);
}

struct CreateRow {
  const char* name;
  // Runs after port 1 was created, so it can spoil the link or the fabric without harming that
  // first create.
  std::function<void(uint32_t scsiPort)> arrange;
  // Number of the port to create: 1 repeats the existing port's name, 2 is new.
  uint8_t wwpn;
  uint32_t result;
  bool fcIdZero;
};

class CreateAnswers : public Vports, public ::testing::WithParamInterface<CreateRow> {};

TEST_P(CreateAnswers, DriverAnswerBecomesTheResult) {
  createPorts(1);
  GetParam().arrange(port_);
  ZDL_VPortAttributes a = attributes(GetParam().wwpn);
  // A nonzero preset, so that a zero afterwards proves the call wrote the field.
  a.fcId = 0x5A5A;
  EXPECT_EQ(ZDL_VPCreate(0, "", &a), GetParam().result);
  // The other rows end in a refusal and say nothing about the field.
  if (GetParam().fcIdZero) {
    EXPECT_EQ(a.fcId, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CreateAnswers,
    ::testing::Values(
        CreateRow{"LinkDown", [](uint32_t p) { simhw::setLinkState(p, false); }, 2, 7, false},
        CreateRow{"WwpnInUse", [](uint32_t) {}, 1, 5, false},
        CreateRow{"NpivNotSupported", [](uint32_t p) { fabric::setNpivSettings(p, {false, true, 64}); }, 2, 2, false},
        // kept by the driver, not logged in: a success without an FC id
        CreateRow{"FabricRefusesTheLogin", [](uint32_t p) { fabric::setNpivSettings(p, {true, false, 64}); }, 2, 0,
                  true}),
    [](const auto& info) { return info.param.name; });

// Board 1 is a valid board whose driver has no virtual ports, which gives 2 for each call made on
// it. Board 2 does not exist, and there the code depends on the call: 1 from create, 3 from
// delete.
TEST_F(Vports, PortDriverBoardHasNoVirtualPorts) {
  ZDL_VPortAttributes a = attributes(1);
  uint32_t checklist = 0;
  ZDL_VPortList list{};
  EXPECT_EQ(ZDL_VPCreate(1, "", &a), 2u);
  EXPECT_EQ(ZDL_VPGetList(1, &list), 2u);
  EXPECT_EQ(ZDL_VPGetAttrib(1, a.wwpn, &a), 2u);
  EXPECT_EQ(ZDL_NPIVReadyTest(1, &checklist), 2u);
  EXPECT_EQ(ZDL_VPDeleteV2(1, a.wwpn, 0), 2u);
  EXPECT_EQ(ZDL_VPCreate(2, "", &a), 1u);
  EXPECT_EQ(ZDL_VPDeleteV2(2, a.wwpn, 0), 3u);
  EXPECT_EQ(sent(kCreate) + sent(kGetList), 0u);
}

// ---- the VirtualPort value ----

TEST_F(Vports, RegistryRecordsAddOnceRemoveByWwpnAndLeaveNoEmptyValue) {
  ZDL_VPortAttributes a = attributes(1, 0x18);
  ASSERT_EQ(ZDL_VPCreate(0, "first", &a), 0u);
  const auto once = recorded();
  ASSERT_TRUE(once);
  ZDL_VPortAttributes again = attributes(1, 0x18);
  EXPECT_EQ(ZDL_VPCreate(0, "renamed", &again), 0u);
  ASSERT_TRUE(recorded());
  EXPECT_EQ(recorded()->size(), 1u);
  // Recording a known WWPN again succeeds but changes nothing: the bytes are the same, so the name
  // stays "first" and not "renamed".
  EXPECT_EQ(0, std::memcmp(recorded()->data(), once->data(), sizeof(ZDL_VPortRegistryEntry)));
  EXPECT_EQ(sent(kCreate), 0u) << "recorded only";

  ZDL_VPortAttributes second = attributes(2, 0x18);
  ASSERT_EQ(ZDL_VPCreate(0, "", &second), 0u);
  EXPECT_EQ(recorded()->size(), 2u);
  // With 1 as the last argument the delete works on the records; the driver was never told of
  // these ports. A WWPN missing from an existing value gives 5, while a missing value gives 0, as
  // the last line shows.
  EXPECT_EQ(ZDL_VPDeleteV2(0, vportWwpn(3).data(), 1), 5u);
  EXPECT_EQ(ZDL_VPDeleteV2(0, vportWwpn(1).data(), 1), 0u);
  ASSERT_EQ(recorded()->size(), 1u);
  EXPECT_EQ(0, std::memcmp(recorded()->at(0).wwpn, vportWwpn(2).data(), 8));
  EXPECT_EQ(ZDL_VPDeleteV2(0, vportWwpn(2).data(), 1), 0u);
  EXPECT_FALSE(recorded()) << "the last record takes the value with it";
  EXPECT_EQ(ZDL_VPDeleteV2(0, vportWwpn(2).data(), 1), 0u) << "no value: nothing to remove";
}

TEST_F(Vports, RecordedNameIsCutTo63SignWidenedUnits) {
  std::string name(70, 'n');
  // A byte above 0x7F, negative as a signed char, makes the kind of widening visible: 0xE9 becomes
  // 0xFFE9 in 16 bits, where a zero-extended one would give 0x00E9.
  name[1] = '\xE9';
  ZDL_VPortAttributes a = attributes(1, 0x18);
  ASSERT_EQ(ZDL_VPCreate(0, name.c_str(), &a), 0u);
  auto records = recorded();
  ASSERT_TRUE(records && records->size() == 1u);
  const ZDL_VPortRegistryEntry& e = records->at(0);
  EXPECT_EQ(e.name[0], u'n');
  EXPECT_EQ(e.name[1], 0xFFE9);
  EXPECT_EQ(e.name[62], u'n');
  // Units 0 to 62 hold the 63 characters kept, and unit 63 is the terminator. The other 7 of the
  // 70 are lost in the registry alone.
  EXPECT_EQ(e.name[63], 0);
  EXPECT_EQ(0, std::memcmp(a.name, name.data(), 70)) << "the record carries the whole name";
}

TEST_F(Vports, DeleteRemovesTheDriverPortThenItsRecord) {
  ZDL_VPortAttributes a = attributes(1, 0x10);
  ASSERT_EQ(ZDL_VPCreate(0, "", &a), 0u);
  // The last argument accepts 0 to 2 in these tests, and 3 is refused with 2. The record surviving
  // this call and the next shows that a refused delete touches neither side.
  EXPECT_EQ(ZDL_VPDeleteV2(0, a.wwpn, 3), 2u);
  EXPECT_EQ(ZDL_VPDeleteV2(0, vportWwpn(7).data(), 0), 5u) << "the driver's refusal";
  EXPECT_EQ(recorded()->size(), 1u);
  // With 2 both places are cleared: the port leaves the driver and its record, being the last,
  // takes the value along.
  EXPECT_EQ(ZDL_VPDeleteV2(0, a.wwpn, 2), 0u);
  EXPECT_TRUE(fabric::virtualPorts(port_).empty());
  EXPECT_FALSE(recorded());
  EXPECT_EQ(ZDL_VPDelete(0, a.wwpn), 5u);
}

// ---- list, attributes, readiness, resources ----

TEST_F(Vports, ListWithSmallerCapacityTellsTheDriversCount) {
  createPorts(5);
  // Memory for all five entries although the list claims room for two, so an overrun lands in the
  // 0xEE bytes and can be seen.
  std::vector<uint8_t> bytes(4 + 5 * sizeof(ZDL_VPortEntry), 0xEE);
  auto* list = reinterpret_cast<ZDL_VPortList*>(bytes.data());
  // The count is read as the capacity on the way in and overwritten with the driver's number of
  // ports. After a short list it exceeds the entries filled, 5 against 2.
  list->count = 2;
  EXPECT_EQ(ZDL_VPGetList(0, list), 7u) << "the driver's ReturnCode";
  EXPECT_EQ(list->count, 5u);
  const auto ports = fabric::virtualPorts(port_);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(0, std::memcmp(list->entries[i].wwpn, ports[i].wwpn.data(), 8));
    EXPECT_EQ(0, std::memcmp(list->entries[i].wwnn, ports[i].wwnn.data(), 8));
    EXPECT_EQ(list->entries[i].fcId, ports[i].fcId);
  }
  EXPECT_EQ(list->entries[2].wwpn[0], 0xEE) << "beyond the capacity nothing is written";
}

TEST_F(Vports, AttributesOfUnknownPortsAndRefusals) {
  createPorts(1);
  ZDL_VPortAttributes a{};
  // The caller's version limits what is filled in: with 1 the checklist stays 0, but the state is
  // still delivered.
  a.version = 1;
  ASSERT_EQ(ZDL_VPGetAttrib(0, vportWwpn(1).data(), &a), 0u);
  EXPECT_EQ(a.checklist, 0u) << "version 1 carries no checklist";
  EXPECT_EQ(a.state, fabric::kVportActive);
  EXPECT_EQ(ZDL_VPGetAttrib(0, vportWwpn(9).data(), &a), 4u);
  // The port is the one read successfully above, so the 1 comes from the link being down and not
  // from an unknown name, which gives 4.
  simhw::setLinkState(port_, false);
  EXPECT_EQ(ZDL_VPGetAttrib(0, vportWwpn(1).data(), &a), 1u);
  EXPECT_EQ(ZDL_VPGetAttrib(2, vportWwpn(1).data(), &a), 3u);
}

struct ReadyRow {
  const char* name;
  bool linkUp;
  uint8_t ports;
  uint32_t result;
  uint32_t checklist;
};

class ReadyTest : public Vports, public ::testing::WithParamInterface<ReadyRow> {};

TEST_P(ReadyTest, ChecklistOfATestCreateOrOfTheFirstPort) {
  createPorts(GetParam().ports);
  // The link changes after the ports exist, because a create with the link down is refused with 7.
  simhw::setLinkState(port_, GetParam().linkUp);
  simhw::clearRequestLog();
  // A preset unlike the expected values, so each row proves that the checklist was written, even
  // where the call fails.
  uint32_t checklist = 0x12345678;
  EXPECT_EQ(ZDL_NPIVReadyTest(0, &checklist), GetParam().result);
  EXPECT_EQ(checklist, GetParam().checklist);
  EXPECT_EQ(fabric::virtualPorts(port_).size(), GetParam().ports) << "the test create creates nothing";
  // With no port the checklist comes from a create that leaves nothing behind. With at least one
  // it comes from the first port's attributes and no create is sent.
  EXPECT_EQ(sent(kCreate), GetParam().ports == 0 ? 1u : 0u);
}

// Link down clears bit 0x10 of the checklist, 0xFF to 0xEF, when the test create answers. With a
// port present the driver refuses the attributes instead, which ends in result 1 and checklist 0.
INSTANTIATE_TEST_SUITE_P(Ports, ReadyTest,
                         ::testing::Values(ReadyRow{"NoPortLinkUp", true, 0, 0, 0xFF},
                                           ReadyRow{"NoPortLinkDown", false, 0, 0, 0xEF},
                                           ReadyRow{"FirstPortsChecklist", true, 2, 0, 0xFF},
                                           ReadyRow{"FirstPortLinkDown", false, 1, 1, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Vports, ReadyTestWithoutChecklistBitsFails) {
  simhw::Script script;
  std::vector<uint8_t> version(16, 0);
  // Eight characters in a zeroed 16-byte field, so the text is terminated. The version is later
  // than 7.2.21 and selects the current layout.
  std::memcpy(version.data(), "14.2.0.4", 8);
  // Four zero bytes as the list answer mean no ports, which sends the readiness test down the path
  // of the test create.
  script.expect("", kGetList, simhw::Script::Reply::payload(28, {0, 0, 0, 0}))
      .expect("", kAdapterAttributes, simhw::Script::Reply::payload(28 + offsetof(ZDL_HbaAdapterAttributes, DriverVersion), version))
      .expect("", kCreate, simhw::Script::Reply::rc(0));
  simhw::ScopedScript use(script);
  uint32_t checklist = 0;
  EXPECT_EQ(ZDL_NPIVReadyTest(0, &checklist), 1u);
  // The checklist is handed out although the call fails, so a caller has to look at the result
  // before the bits.
  EXPECT_EQ(checklist, 0xC0u);
  EXPECT_TRUE(script.verify().empty());
}

TEST_F(Vports, ResourceBlockOrTheDriversRefusal) {
  createPorts(2);
  uint32_t block[4] = {};
  ASSERT_EQ(ZDL_VPGetResource(0, reinterpret_cast<uint8_t*>(block)), 0u);
  EXPECT_EQ(block[0], 64u);
  EXPECT_EQ(block[1], 2u);
  simhw::faults::onControl(scsiName(port_), kResource, {Step::rc(2)});
  // Refilled so that a block written despite the refusal would replace the pattern.
  std::memset(block, 0xAB, sizeof block);
  EXPECT_EQ(ZDL_VPGetResource(0, reinterpret_cast<uint8_t*>(block)), 2u);
  EXPECT_EQ(block[0], 0xABABABABu) << "a refusal is no resource block";
}

TEST_F(Vports, LinkInformationAndStatisticsOfAPort) {
  createPorts(1);
  uint8_t link[44] = {};
  // The block is both question and answer: the WWPN goes in at byte 16, and the call puts the
  // port's WWNN at byte 0 and its FC id at byte 8.
  std::memcpy(link + 16, vportWwpn(1).data(), 8);
  ASSERT_EQ(ZDL_VPGetLinkInfo(0, link), 0u);
  EXPECT_EQ(0, std::memcmp(link, vportWwnn(1).data(), 8));
  EXPECT_EQ(plat::LoadU32(link, 8), fabric::virtualPorts(port_).at(0).fcId);
  std::memcpy(link + 16, vportWwpn(4).data(), 8);
  EXPECT_EQ(ZDL_VPGetLinkInfo(0, link), 5u);

  uint32_t stats[3] = {};
  // Room for three counters, in words; the call sets it to the number delivered.
  uint32_t count = 3;
  EXPECT_EQ(ZDL_VPSetupIOStats(0, vportWwpn(1).data(), 0, nullptr), 0u);
  ASSERT_EQ(ZDL_VPGetIOStats(0, vportWwpn(1).data(), &count, stats), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(stats[0], 0x101u);
  EXPECT_EQ(stats[2], 0x301u);
}

// ---- the index of a local port, and the check of the pass-through ----

TEST_F(Vports, IndexOfALocalPortAndItsControlCodeBits) {
  createPorts(3);
  using namespace zdl::vport;
  EXPECT_EQ(zdlFindVPIid(0, physical_.data()), 0u);
  EXPECT_EQ(zdlFindVPIid(0, vportWwpn(3).data()), 3u);
  EXPECT_EQ(zdlFindVPIid(0, vportWwpn(8).data()), kUnknownWwpn);
  // A nonzero preset, since the physical port's result is 0 and has to be seen to be written.
  uint32_t bits = 0xFF;
  EXPECT_EQ(zdl::validatePortId(0, physical_.data(), &bits), 0u);
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(zdl::validatePortId(0, vportWwpn(3).data(), &bits), 0u);
  // Index 3 shifted left by 20, ready to be joined to a control code.
  EXPECT_EQ(bits, 0x00300000u);
  EXPECT_EQ(zdl::validatePortId(0, vportWwpn(8).data(), &bits), 4u);
  // An unknown name also clears the bits; otherwise the 0x00300000 of the lookup before would
  // still be there to address port 3.
  EXPECT_EQ(bits, 0u);

  // Two steps for the two lookups that follow: the first request fails outright, the second is
  // answered with ReturnCode 2.
  simhw::faults::onControl(scsiName(port_), kGetVpiId, {Step::fail(31), Step::rc(2)});
  EXPECT_EQ(zdlFindVPIid(0, vportWwpn(3).data()), kRequestFailed);
  EXPECT_EQ(zdl::validatePortId(0, vportWwpn(3).data(), &bits), 5u) << "ReturnCode 2: no virtual ports";
  // A second request the check relies on. Its failure is told apart by code 3, against 4 for an
  // unknown name and 5 for a driver without virtual ports.
  simhw::faults::onControl(scsiName(port_), 0x80000204, {Step::fail(31)});
  EXPECT_EQ(zdl::validatePortId(0, vportWwpn(3).data(), &bits), 3u);
}
