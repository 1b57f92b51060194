// The HBA attribute list of local ports over simulated labs: the order of
// the entries, the firmware block each function type gets, and the
// statuses that end a build early.
#include <functional>
#include <string>
#include <utility>

#include "AttributeLab.h"
#include "CoreTestSupport.h"
#include "adapterid/ModelTables.h"
#include "core/AdapterFacade.h"
#include "core/FeatureTags.h"
#include "core/DiscoveryAttributes.h"
#include "core/AttributeSources.h"
#include "core/HbaAttributes.h"
#include "core/ModelServices.h"
#include "core/OlderAttributes.h"
#include "core/PortAttributes.h"
#include "plat/clock.h"
#include "plat/host.h"
#include "simhw/Faults.h"

namespace {

using attrtest::BuiltList;
using attrtest::Hex;

class HbaAttributes : public modeltest::ModelLab {
 protected:
  BuiltList BuildAt(int32_t scsiPort, uint32_t bufferSize = 8192) {
    const auto wwn = WwnAt(scsiPort);
    return BuildFor(wwn.data(), bufferSize);
  }
  static BuiltList BuildFor(const uint8_t* wwn, uint32_t bufferSize = 8192) {
    return attrtest::Build(
        [&](uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) { return core::buildHbaAttributes(wwn, e, c, s, cap); },
        bufferSize);
  }
};

// The first port of the default lab: an 8Gb SLI-3 board with a VPD model, so
// its model texts are the HBA API's and its firmware comes from the older
// reader; the simulated adapter has no port text and no diagnostics record.
TEST_F(HbaAttributes, DefaultLabFirstPortInListOrder) {
  Start(simhw::defaultLab());
  const BuiltList list = BuildAt(0);
  ASSERT_EQ(list.status, 0u);
  const std::vector<uint16_t> golden = {
      0x201, 0x218,                                                   // computer names
      0x206, 0x202, 0x207, 0x215, 0x20D, 0x203, 0x204, 0x205, 0x208, 0x209,  // identity
      0x22C, 0x255, 0x20C, 0x217, 0x22D, 0x231, 0x20B, 0x20E,         // numbers
      0x225, 0x20A, 0x210, 0x211, 0x212, 0x224, 0x213, 0x214, 0x216, 0x221, 0x222,  // older firmware
      0x219, 0x229,                                                   // FC record texts
      0x20F, 0x226, 0x230, 0x22B, 0x252, 0x227, 0x228, 0x22A,         // closing block
      0x249};
  EXPECT_EQ(Hex(list.ids()), Hex(golden));
  attrtest::ExpectCatalogued(list, core::AttrList::Hba);

  std::string host;
  ASSERT_TRUE(plat::computerName(host));
  EXPECT_EQ(list.find(0x201)->text(), host);
  EXPECT_EQ(list.find(0x202)->text(), lab_.adapters[0].manufacturer);
  EXPECT_EQ(list.find(0x22C)->u32(), 0u) << "an older board";
  EXPECT_EQ(list.find(0x20F)->u32(), static_cast<uint32_t>(core::GetBoardFamily(0)));
  EXPECT_EQ(list.find(0x20E)->u32(), 0xF100u);
  EXPECT_NE(list.find(0x227)->u32(), 0xFFFFFFu);
  EXPECT_EQ(list.find(0x228)->u32(), 3u);
  EXPECT_EQ(list.find(0x249)->u32(), 1u);
  size_t bytes = 4;
  for (const attrtest::Entry& e : list.entries) bytes += 4 + e.value.size();
  EXPECT_EQ(list.size, bytes) << "the size counts the count word and every entry";
}

TEST_F(HbaAttributes, FunctionTypeChoosesTheFirmwareBlock) {
  Start(simhw::defaultLab());
  struct Case {
    int32_t scsiPort;
    uint32_t functionType;
    std::vector<uint16_t> present;
    std::vector<uint16_t> absent;
  };
  const Case cases[] = {
      {0, 0, {0x20A, 0x210, 0x211, 0x212, 0x224, 0x221, 0x222}, {0x233, 0x256, 0x24B}},
      {2, 4, {0x233, 0x234, 0x235, 0x236, 0x213, 0x20A, 0x210, 0x24F, 0x256}, {0x211, 0x221}},
  };
  // The controller's boot texts of an SLI-4 port.
  const std::vector<uint16_t> bootTexts = {0x216, 0x24B, 0x24C, 0x24D, 0x24E, 0x23C};
  for (const Case& c : cases) {
    const BuiltList list = BuildAt(c.scsiPort);
    ASSERT_EQ(list.status, 0u) << c.scsiPort;
    EXPECT_EQ(list.find(0x22C)->u32(), c.functionType) << c.scsiPort;
    for (uint16_t id : c.present) EXPECT_NE(list.find(id), nullptr) << c.scsiPort << " lacks 0x" << std::hex << id;
    for (uint16_t id : c.absent) EXPECT_EQ(list.find(id), nullptr) << c.scsiPort << " has 0x" << std::hex << id;
    if (c.functionType == 4) {
      for (uint16_t id : bootTexts) EXPECT_NE(list.find(id), nullptr) << "lacks 0x" << std::hex << id;
      EXPECT_NE(list.find(0x20A)->text(), "") << "the running firmware version";
      EXPECT_EQ(list.find(0x210)->text(), list.find(0x20A)->text());
      EXPECT_EQ(list.find(0x24B)->text(), list.find(0x216)->text()) << "both the universal boot BIOS version";
    }
    attrtest::ExpectCatalogued(list, core::AttrList::Hba);
  }
}

// The older reader decodes the simulated firmware's revisions of both READ_REV
// forms: the SLI-3 form names the running overlay of an SLI-3 board, while
// an SLI-2 board answers only the classic form.
TEST_F(HbaAttributes, OlderReaderTextsFollowTheBoardsSliLevel) {
  struct Case {
    uint32_t sliMode;
    const char* operational;
    const char* sli3;
  };
  for (const Case& c : {Case{3, "SLI-3 Overlay", "SLI-3 Overlay 2.02a1"}, Case{2, "SLI-2 Overlay", ""}}) {
    SCOPED_TRACE(c.sliMode);
    simhw::Lab lab = simhw::defaultLab();
    lab.adapters[0].ports[0].functions[0].driverInfo.sliMode = c.sliMode;
    Start(lab);
    const BuiltList list = BuildAt(0);
    ASSERT_EQ(list.status, 0u);
    EXPECT_EQ(list.find(0x210)->text(), c.operational);
    EXPECT_EQ(list.find(0x211)->text(), "SLI-1 Overlay 2.02a1");
    EXPECT_EQ(list.find(0x212)->text(), "SLI-2 Overlay 2.02a1");
    EXPECT_EQ(list.find(0x224)->text(), c.sli3);
    EXPECT_EQ(list.find(0x221)->text(), "Load 2.02a1");
    EXPECT_EQ(list.find(0x222)->text(), "2.02a1") << "the kernel revision";
  }
}

// Every list of every Fibre Channel port and FCoE function of the default
// lab is built, and every entry is one of its list's ids with a value of
// the id's kind.
TEST_F(HbaAttributes, EveryListOfEveryDefaultLabPortIsCatalogued) {
  Start(simhw::defaultLab());
  using Builder = std::function<uint32_t(const uint8_t*, uint8_t*, uint32_t*, uint16_t*, uint16_t)>;
  const std::pair<core::AttrList, Builder> builders[] = {
      {core::AttrList::Hba, core::buildHbaAttributes},
      {core::AttrList::Port, core::buildPortAttributes},
      {core::AttrList::Statistics,
       [](const uint8_t* w, uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) -> uint32_t {
         return core::buildPortStatistics(w, e, c, s, cap, 1);
       }},
      {core::AttrList::Discovery, core::buildDiscoveryAttributes},
      {core::AttrList::OldHba, core::buildHbaAttributes2},
      {core::AttrList::OldPort, core::buildPortAttributes2},
      {core::AttrList::OldStatistics,
       [](const uint8_t* w, uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) -> uint32_t {
         return core::buildPortStatistics2(w, e, c, s, cap, 1);
       }},
  };
  for (int32_t port = 0; port < 6; ++port) {
    const auto wwn = WwnAt(port);
    for (const auto& [kind, builder] : builders) {
      const BuiltList list = attrtest::Build(
          [&](uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) { return builder(wwn.data(), e, c, s, cap); });
      EXPECT_EQ(list.status, 0u) << "port " << port << " list " << static_cast<int>(kind);
      EXPECT_GT(list.count, 4u) << "port " << port << " list " << static_cast<int>(kind);
      attrtest::ExpectCatalogued(list, kind);
    }
  }
}

TEST_F(HbaAttributes, AnOverheatedBoardAnswers231WithItsListUpToTheTemperature) {
  Start(simhw::defaultLab());
  uint32_t value = 0;
  core::_IntGetHBAFeature(WwnAt(0).data(), kFeatureStatistics, &value);  // the feature list reads its boards first
  simhw::faults::onMailbox(modeltest::scsiName(0), 0x17, {0xFA});           // the temperature read
  const BuiltList list = BuildAt(0);
  EXPECT_EQ(list.status, 231u);
  ASSERT_FALSE(list.entries.empty());
  EXPECT_EQ(list.entries.back().id, 0x227);
  EXPECT_EQ(list.entries.back().u32(), 0xFFFFFFu);
  EXPECT_EQ(list.find(0x22D), nullptr) << "the list ends there";
  EXPECT_EQ(list.occurrences(0x227), 1u);
  EXPECT_GT(list.size, 4u) << "count and size stay valid for the agent's reject";
}

TEST_F(HbaAttributes, AnEntryThatDoesNotFitEndsTheBuildWith191) {
  Start(simhw::defaultLab());
  std::string host;
  ASSERT_TRUE(plat::computerName(host));
  const uint32_t firstEntry = 4 + 4 + core::AttributeTextLength(host.size());
  BuiltList list = BuildAt(0, firstEntry);
  EXPECT_EQ(list.status, 191u);
  EXPECT_EQ(Hex(list.ids()), Hex({0x201})) << "0x201 fits, 0x218 does not";
  list = BuildAt(0, firstEntry - 1);
  EXPECT_EQ(list.status, 191u);
  EXPECT_EQ(list.count, 0u);
}

TEST_F(HbaAttributes, StaleDataIsReadAgainOnce) {
  Start(simhw::defaultLab());
  struct Case {
    uint32_t staleReads;
    uint32_t status;
  };
  // The adapter attributes first: a second stale answer fails; the port
  // attributes' second stale answer keeps their data.
  for (const Case& c : {Case{1, 0}, Case{2, 8}}) {
    simhw::faults::staleHbaApi(0, c.staleReads);
    EXPECT_EQ(BuildAt(0).status, c.status) << c.staleReads;
    simhw::faults::clear();
  }
}

TEST_F(HbaAttributes, PortsThatCannotBeRead) {
  Start(simhw::defaultLab());
  const uint8_t unknown[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x99};
  EXPECT_EQ(BuildFor(unknown).status, 72u);

  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  ASSERT_EQ(core::acquireHbaSemaphore(WwnAt(0).data()), 0);
  EXPECT_EQ(BuildAt(0).status, 64u) << "the semaphore is held";
  EXPECT_EQ(core::releaseHbaSemaphore(WwnAt(0).data()), 0);
  EXPECT_EQ(BuildAt(0).status, 0u);
}

// Each read takes the port's semaphore for its own commands only: between
// the reads of one list (here when the diagnostics level is asked, after
// the firmware readers) another process could take it, and a list scope
// does not keep a released semaphore taken.
TEST_F(HbaAttributes, TheSemaphoreIsFreeBetweenTheReadsOfOneList) {
  Start(simhw::defaultLab());
  const auto wwn = WwnAt(0);
  char name[64];
  std::snprintf(name, sizeof name, core::kHbaSemaphoreNameFormat, core::kHbaSemaphorePrefix,
                core::HbaSemaphoreAt(0)->hbaapiIndex);
  ASSERT_EQ(std::memcmp(core::HbaSemaphoreAt(0)->PortWWN, wwn.data(), 8), 0);

  int asked = 0;
  bool heldWhenAsked = true;
  core::ModelServices services;
  services.getDiagLevel = [&](const uint8_t*, uint32_t*) -> uint32_t {
    ++asked;
    heldWhenAsked = modeltest::IsHeld(name);
    return 190;
  };
  core::InstallModelServices(services);
  EXPECT_EQ(BuildAt(0).status, 0u);
  core::ResetModelServices();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(heldWhenAsked);

  {
    const core::ListScope list;
    ASSERT_EQ(core::acquireHbaSemaphore(wwn.data()), 0);
    ASSERT_EQ(core::releaseHbaSemaphore(wwn.data()), 0);
    EXPECT_FALSE(modeltest::IsHeld(name)) << "released inside a list";
  }
}

TEST_F(HbaAttributes, SemaphoreStepsAreTraced) {
  coretest::setInstallFolder();
  core::RmIniSettings.LOG_MODE = core::kLogSemaphore;
  core::OpenRmLogFile();
  Start(simhw::defaultLab());
  const auto wwn = WwnAt(0);
  EXPECT_EQ(BuildAt(0).status, 0u);
  const BuiltList statistics = attrtest::Build([&](uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) {
    return core::buildPortStatistics(wwn.data(), e, c, s, cap, 1);
  });
  EXPECT_EQ(statistics.status, 0u);
  {
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    ASSERT_EQ(core::acquireHbaSemaphore(wwn.data()), 0);
    EXPECT_EQ(BuildAt(0).status, 64u);
    core::releaseHbaSemaphore(wwn.data());
  }
  core::CloseRmLogFile();
  const std::string log = coretest::readFile(coretest::installFile("RM.LOG"));
  for (const char* line : {"buildHbaAttributes: calling acquireHbaSemaphore: handle=",
                           "buildHbaAttributes: calling releaseHbaSemaphore(5): handle=",
                           "getAddlHbaAttributes: calling acquireHbaSemaphore: handle=",
                           "getAddlHbaAttributes: calling releaseHbaSemaphore: handle=",
                           "buildPortStatistics: calling releaseHbaSemaphore (3): handle=",
                           "getAddlHbaStatistics: calling releaseHbaSemaphore: handle=",
                           "buildHbaAttributes: ERROR: could not acquire semaphore: handle="}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  coretest::resetSettings();
}

// Without a VPD model ("V2") the model texts come from the model tables; a
// board they do not know either ends the build with 1.
struct ModelCase {
  const char* name;
  uint16_t deviceId;
  bool vpdModel;
  uint32_t status;
};

class HbaModel : public HbaAttributes, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(HbaModel, FromTheVpdElseFromTheModelTables) {
  const ModelCase& c = GetParam();
  simhw::Lab lab = simhw::LabBuilder().fcAdapter("fc0", c.deviceId, 1).build();
  simhw::Adapter& a = lab.adapters[0];
  if (!c.vpdModel) a.vpdKeywords = {{"PN", a.model}, {"SN", a.serial}};
  Start(lab);
  const BuiltList list = BuildAt(0);
  ASSERT_EQ(list.status, c.status);
  if (c.status != 0) return;
  if (c.vpdModel) {
    EXPECT_EQ(list.find(0x204)->text(), lab_.adapters[0].model);
    EXPECT_EQ(list.find(0x219)->text(), lab_.adapters[0].model);
    return;
  }
  const simhw::PciIds& ids = lab_.adapters[0].ports[0].functions[0].ids;
  adapterid::AdapterIdentity identity =
      adapterid::MakeAdapterIdentity(ids.deviceId, ids.vendorId, ids.subsystemId, ids.subsystemVendorId);
  ASSERT_EQ(adapterid::GetAdapterModelInfo(&identity), 0);
  EXPECT_EQ(list.find(0x204)->text(), identity.Model);
  EXPECT_EQ(list.find(0x205)->text(), identity.ModelDescription);
  EXPECT_EQ(list.find(0x219), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Boards, HbaModel,
                         ::testing::Values(ModelCase{"VpdModel", 0xF100, true, 0},
                                           ModelCase{"ModelTables", 0xF100, false, 0},
                                           ModelCase{"UnknownToTheModelTables", 0xFA00, false, 1}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

}  // namespace
