// NPIV virtual ports of this host's ports through the local operations,
// against the simulated driver: create, list, read and delete, the driver's
// refusals and failed states, the readiness test, the auto-generated names
// in configuration region 18 on both region paths (with failing region
// writes), and the mounted-volume check of a delete over the host's volume
// table.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "core/HbaSemaphores.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/volumes.h"
#include "simhw/Fabric.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"
#include "vports/VirtualPorts.h"

namespace {

constexpr uint32_t kNpivCreate = 0x80000311;
constexpr uint32_t kNpivDelete = 0x80000312;
constexpr uint32_t kNpivGetList = 0x80000316;
constexpr uint32_t kTargetMapping = 0x8000031A;
constexpr uint32_t kUpdateRegion = 0x1B;  // the mailbox command both region paths write with
constexpr uint32_t kRegion = 18;

std::string ScsiName(uint32_t scsiPort) { return "\\\\.\\Scsi" + std::to_string(scsiPort) + ":"; }

HBA_WWN MakeWwn(std::initializer_list<uint8_t> bytes) {
  HBA_WWN w{};
  std::copy(bytes.begin(), bytes.end(), w.wwn);
  return w;
}
const HBA_WWN kVportWwpn = MakeWwn({0x24, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x01});
const HBA_WWN kVportWwnn = MakeWwn({0x24, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x01});

RM_VPortAttributes Attributes(uint8_t version, const HBA_WWN& wwpn = kVportWwpn, const HBA_WWN& wwnn = kVportWwnn) {
  RM_VPortAttributes a;
  std::memset(&a, 0xEE, sizeof a);
  a.version = version;
  a.wwpn = wwpn;
  a.wwnn = wwnn;
  return a;
}

struct VportList {
  std::vector<uint8_t> bytes;
  explicit VportList(uint32_t capacity) : bytes(4 + 24 * size_t{capacity} + 24, 0xEE) { get()->count = capacity; }
  RM_VirtualPortList* get() { return reinterpret_cast<RM_VirtualPortList*>(bytes.data()); }
};

// A port of the given family with two targets of three LUNs.
class VirtualPorts : public ::testing::TestWithParam<uint16_t> {
 protected:
  // Both region paths in one lab: an SLI-3 board and an SLI-4 board.
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fa", 0xF100, 1).targets(0, 2, 3);
    b.function(0, simhw::FunctionKind::Fc).scsiPort = 0;
    b.fcAdapter("fb", 0xE200, 1).targets(0, 2, 3);
    b.function(0, simhw::FunctionKind::Fc).scsiPort = 1;
    lab_ = apitest::PrepareHost(b.build());
    ASSERT_EQ(RM_InitLib(), 0u);
    const uint32_t which = GetParam() == 0xF100 ? 0 : 1;
    port_ = apitest::FcPortWwns(lab_)[which];
    scsiPort_ = static_cast<uint32_t>(apitest::ScsiPortOf(port_));
    const auto& fc = lab_.adapters[which].ports[0].functions[0].fc;
    std::copy(fc.wwnn.begin(), fc.wwnn.end(), nodeName_.wwn);
    simhw::clearRequestLog();
  }
  void TearDown() override {
    simhw::faults::clear();
    RM_ExitLib();
  }
  // The region as the adapter holds it, names in WWN order.
  storage::VportRegion Region() {
    storage::VportRegion r{};
    const auto bytes = simhw::storedConfigRegion(scsiPort_, kRegion);
    if (bytes.size() >= sizeof r) std::memcpy(&r, bytes.data(), sizeof r);
    storage::SwapWwnWords(r.workingWwpn);
    storage::SwapWwnWords(r.workingWwnn);
    return r;
  }
  void SetRegion(storage::VportRegion r) {
    storage::SwapWwnWords(r.workingWwpn);
    storage::SwapWwnWords(r.workingWwnn);
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    ASSERT_TRUE(simhw::setConfigRegion(scsiPort_, kRegion, std::vector<uint8_t>(p, p + sizeof r)));
  }
  // The next region writes fail: the firmware answers an error status, and
  // the driver refuses the 64-word request that carried it (the SLI-4 path
  // reads that request's ReturnCode only).
  void FailRegionWrites(uint32_t count) {
    simhw::faults::MailboxFault refused;
    refused.status = 0x05;
    refused.driverReturnCode = 1;
    simhw::faults::onMailboxAnswers(ScsiName(scsiPort_), kUpdateRegion, std::vector(count, refused));
  }
  HBA_WWN Generated(uint8_t index) {
    HBA_WWN w = nodeName_;
    w.wwn[1] = index;
    return w;
  }
  simhw::Lab lab_;
  HBA_WWN port_{}, nodeName_{};
  uint32_t scsiPort_ = 0;
};

TEST_P(VirtualPorts, CreatedPortIsListedReadAndDeleted) {
  RM_VPortAttributes a = Attributes(3);
  ASSERT_EQ(LRM_VPCreate(port_, &a, "vm-one"), 0u);
  EXPECT_EQ(0, std::memcmp(a.wwpn.wwn, kVportWwpn.wwn, 8));
  EXPECT_NE(a.fcId, 0u);

  VportList list(4);
  ASSERT_EQ(LRM_VPList(port_, list.get()), 0u);
  ASSERT_EQ(list.get()->count, 1u);
  EXPECT_EQ(0, std::memcmp(list.get()->entry[0].wwpn.wwn, kVportWwpn.wwn, 8));
  EXPECT_EQ(list.get()->entry[0].fcId, a.fcId);
  EXPECT_EQ(list.get()->entry[0].reserved, 0u);

  RM_VPortAttributes read = Attributes(3, {}, {});
  ASSERT_EQ(LRM_VPGetAttributes(port_, kVportWwpn, &read), 0u);
  EXPECT_STREQ(read.name, "vm-one");
  EXPECT_EQ(0, std::memcmp(read.wwnn.wwn, kVportWwnn.wwn, 8));

  ASSERT_EQ(LRM_VPDelete(port_, kVportWwpn), 0u);
  VportList after(4);
  EXPECT_EQ(LRM_VPList(port_, after.get()), 0u);
  EXPECT_EQ(after.get()->count, 0u);
}

TEST_P(VirtualPorts, ListWithoutRoomGivesTheCountAndCopiesNothing) {
  for (uint8_t i = 1; i <= 2; ++i) {
    RM_VPortAttributes a = Attributes(3, Generated(i));
    ASSERT_EQ(LRM_VPCreate(port_, &a, "vp"), 0u);
  }
  VportList none(0);
  EXPECT_EQ(LRM_VPList(port_, none.get()), 7u);
  EXPECT_EQ(none.get()->count, 2u);
  EXPECT_EQ(none.bytes[4], 0xEE) << "nothing copied";
  VportList one(1);
  EXPECT_EQ(LRM_VPList(port_, one.get()), 7u);
  EXPECT_EQ(one.get()->count, 2u);
  EXPECT_EQ(one.bytes[4 + 24], 0xEE) << "one entry copied";
}

TEST_P(VirtualPorts, TargetsOfAVportComeWithTheirCountWhenTheRoomIsShort) {
  RM_VPortAttributes a = Attributes(3);
  ASSERT_EQ(LRM_VPCreate(port_, &a, "vp"), 0u);
  std::vector<uint8_t> bytes(8 + 304 * 7, 0);
  auto* list = reinterpret_cast<RM_TargetMappingList*>(bytes.data());
  list->NumberOfEntries = 2;
  EXPECT_EQ(LRM_VPListTargets(port_, kVportWwpn, list), 7u);
  EXPECT_EQ(list->NumberOfEntries, 6u);
  list->NumberOfEntries = 7;
  ASSERT_EQ(LRM_VPListTargets(port_, kVportWwpn, list), 0u);
  EXPECT_EQ(list->NumberOfEntries, 6u);
}

// A fresh adapter initialises the region from its default node name; every
// create takes the next index.
TEST_P(VirtualPorts, AutoGeneratedNamesStartFromTheDefaultNodeName) {
  HBA_WWN wwpn{}, wwnn{};
  ASSERT_EQ(LRM_VPAutoGenGetNext(port_, reinterpret_cast<char*>(wwpn.wwn), wwnn.wwn), 0u);
  EXPECT_EQ(0, std::memcmp(wwpn.wwn, Generated(1).wwn, 8));
  EXPECT_EQ(0, std::memcmp(wwnn.wwn, nodeName_.wwn, 8));

  RM_VPortAttributes a = Attributes(3, {}, {});
  ASSERT_EQ(LRM_VPAutoGenCreate(port_, &a, "auto"), 0u);
  EXPECT_EQ(0, std::memcmp(a.wwpn.wwn, Generated(1).wwn, 8));
  EXPECT_EQ(0, std::memcmp(a.wwnn.wwn, nodeName_.wwn, 8));
  EXPECT_EQ(Region().nextIndex, 2);
  EXPECT_EQ(0, std::memcmp(Region().workingWwpn, nodeName_.wwn, 8));
}

TEST_P(VirtualPorts, TheLastIndexUsesFfAndTheNextCreateIsRefused) {
  storage::VportRegion r{};
  std::memcpy(r.workingWwpn, nodeName_.wwn, 8);
  std::memcpy(r.workingWwnn, nodeName_.wwn, 8);
  r.nextIndex = 255;
  SetRegion(r);
  RM_VPortAttributes a = Attributes(3, {}, {});
  ASSERT_EQ(LRM_VPAutoGenCreate(port_, &a, "last"), 0u);
  EXPECT_EQ(a.wwpn.wwn[1], 0xFF);
  EXPECT_EQ(Region().nextIndex, 256);
  RM_VPortAttributes b = Attributes(3, {}, {});
  EXPECT_EQ(LRM_VPAutoGenCreate(port_, &b, "over"), 234u);
}

TEST_P(VirtualPorts, ATakenGeneratedNameAdvancesTheIndexAndTriesAgain) {
  RM_VPortAttributes first = Attributes(3, Generated(1));
  ASSERT_EQ(LRM_VPCreate(port_, &first, "by hand"), 0u);
  RM_VPortAttributes a = Attributes(3, {}, {});
  ASSERT_EQ(LRM_VPAutoGenCreate(port_, &a, "auto"), 0u);
  EXPECT_EQ(0, std::memcmp(a.wwpn.wwn, Generated(2).wwn, 8));
  EXPECT_EQ(Region().nextIndex, 3);
  EXPECT_EQ(simhw::fabric::virtualPorts(scsiPort_).size(), 2u) << "the taken one is not deleted";
}

TEST_P(VirtualPorts, ResetReinitialisesTheRegionAndAnswersOne) {
  storage::VportRegion r{};
  r.nextIndex = 40;
  SetRegion(r);
  RM_VPortAttributes a = Attributes(3, {}, {});
  EXPECT_EQ(LRM_VPAutoGenCreate(port_, &a, "***RESET***"), 1u);
  EXPECT_EQ(Region().nextIndex, 1);
  EXPECT_EQ(0, std::memcmp(Region().workingWwnn, nodeName_.wwn, 8));
  EXPECT_EQ(LRM_VPAutoGenCreate(port_, &a, "***READONLY***"), 1u);
  EXPECT_EQ(Region().nextIndex, 1) << "read only";
}

// The region is advanced with one write and up to three retries; when all
// fail the vport this call made goes again. A fresh region that cannot be
// written cannot be read either.
TEST_P(VirtualPorts, RegionWritesThatFailAreRetriedThenUndoTheCreate) {
  storage::VportRegion r{};
  std::memcpy(r.workingWwpn, nodeName_.wwn, 8);
  std::memcpy(r.workingWwnn, nodeName_.wwn, 8);
  r.nextIndex = 1;
  const struct {
    uint32_t failures, status;
    size_t vports;
    uint16_t nextIndex;
  } rows[] = {{3, 0, 1, 2}, {4, 233, 0, 1}};
  for (const auto& row : rows) {
    SetRegion(r);
    for (const auto& vp : simhw::fabric::virtualPorts(scsiPort_)) {
      HBA_WWN w{};
      std::copy(vp.wwpn.begin(), vp.wwpn.end(), w.wwn);
      ASSERT_EQ(LRM_VPDelete(port_, w), 0u);
    }
    FailRegionWrites(row.failures);
    RM_VPortAttributes a = Attributes(3, {}, {});
    EXPECT_EQ(LRM_VPAutoGenCreate(port_, &a, "auto"), row.status) << row.failures << " failed writes";
    EXPECT_EQ(simhw::fabric::virtualPorts(scsiPort_).size(), row.vports) << row.failures;
    EXPECT_EQ(Region().nextIndex, row.nextIndex) << row.failures;
    simhw::faults::clear();
  }

  ASSERT_TRUE(simhw::setConfigRegion(scsiPort_, kRegion, simhw::RegionPresence::NotInitialised));
  FailRegionWrites(1);
  HBA_WWN wwpn{}, wwnn{};
  EXPECT_EQ(LRM_VPAutoGenGetNext(port_, reinterpret_cast<char*>(wwpn.wwn), wwnn.wwn), 232u);
}

INSTANTIATE_TEST_SUITE_P(BothRegionPaths, VirtualPorts, ::testing::Values(0xF100, 0xE200),
                         [](const auto& info) { return info.param == 0xF100 ? "Sli3" : "Sli4"; });

// The driver's refusals, failed states and readiness answers.
class VirtualPortStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1).targets(0, 1, 2);
    lab_ = apitest::PrepareHost(b.build());
    ASSERT_EQ(RM_InitLib(), 0u);
    port_ = apitest::FcPortWwns(lab_)[0];
    scsiPort_ = static_cast<uint32_t>(apitest::ScsiPortOf(port_));
    simhw::clearRequestLog();
  }
  void TearDown() override {
    simhw::faults::clear();
    simhw::fabric::setNpivSettings(scsiPort_, {});  // the board state outlives the lab
    RM_ExitLib();
  }
  void Npiv(const std::function<void(simhw::fabric::NpivSettings&)>& change) {
    simhw::fabric::NpivSettings n = simhw::fabric::npivSettings(scsiPort_);
    change(n);
    simhw::fabric::setNpivSettings(scsiPort_, n);
  }
  size_t Vports() { return simhw::fabric::virtualPorts(scsiPort_).size(); }
  simhw::Lab lab_;
  HBA_WWN port_{};
  uint32_t scsiPort_ = 0;
};

// Checks in the order they are reported: the first failed one names the
// refusal; a check without a bit of its own leaves the plain error.
TEST_F(VirtualPortStatus, RefusedCreateNamesTheFirstFailedReadinessCheck) {
  const struct {
    uint32_t failed, status;
  } rows[] = {{0x04, 128}, {0x01, 100}, {0x02, 101}, {0x08, 105}, {0x10, 212}, {0x20, 102},
              {0x40, 103}, {0x80, 104}, {0x90, 212}, {0x41, 100}, {0x100, 1}};
  for (const auto& row : rows) {
    Npiv([&](auto& n) { n.failedChecks = row.failed; });
    simhw::clearRequestLog();
    RM_VPortAttributes a = Attributes(3);
    EXPECT_EQ(LRM_VPCreate(port_, &a, "vp"), row.status) << "failed checks " << row.failed;
    EXPECT_EQ(simhw::requestsWithCode(kNpivCreate).size(), 1u);
    EXPECT_EQ(Vports(), 0u);
  }
}

TEST_F(VirtualPortStatus, DriverRefusalsOfCreateAndDeleteMapToManagementStatuses) {
  const struct {
    uint32_t driver, status;
  } creates[] = {{2, 128}, {3, 127}, {4, 127}, {5, 237},  {6, 126}, {7, 212}, {8, 128},
                 {9, 127}, {10, 211}, {11, 3}, {12, 128}, {13, 1},  {15, 1}};
  for (const auto& row : creates) {
    Npiv([&](auto& n) { n.createRefusal = row.driver; });
    RM_VPortAttributes a = Attributes(3);
    EXPECT_EQ(LRM_VPCreate(port_, &a, "vp"), row.status) << "create refused with " << row.driver;
    EXPECT_EQ(Vports(), 0u);
  }
  Npiv([](auto& n) { n.createRefusal = 0; });
  RM_VPortAttributes a = Attributes(3);
  ASSERT_EQ(LRM_VPCreate(port_, &a, "vp"), 0u);
  const struct {
    uint32_t driver, status;
  } deletes[] = {{2, 128}, {3, 3}, {4, 126}, {5, 126}, {6, 126}, {7, 212}, {10, 211}, {15, 99}, {8, 1}, {13, 1}};
  for (const auto& row : deletes) {
    Npiv([&](auto& n) { n.deleteRefusal = row.driver; });
    EXPECT_EQ(LRM_VPDelete(port_, kVportWwpn), row.status) << "delete refused with " << row.driver;
    EXPECT_EQ(Vports(), 1u);
  }
}

// A vport another management agent made is the driver's to refuse (15).
TEST_F(VirtualPortStatus, AThirdPartyVportIsNotDeleted) {
  simhw::fabric::VirtualPort vp;
  std::copy(kVportWwpn.wwn, kVportWwpn.wwn + 8, vp.wwpn.begin());
  std::copy(kVportWwnn.wwn, kVportWwnn.wwn + 8, vp.wwnn.begin());
  vp.fcId = 0x010203;
  vp.thirdParty = true;
  simhw::fabric::addVirtualPort(scsiPort_, vp);
  EXPECT_EQ(LRM_VPDelete(port_, kVportWwpn), 99u);
  EXPECT_EQ(simhw::requestsWithCode(kNpivDelete).size(), 1u);
  EXPECT_EQ(Vports(), 1u);
}

TEST_F(VirtualPortStatus, ReadOfAVportTheDriverCannotGive) {
  RM_VPortAttributes a = Attributes(3);
  ASSERT_EQ(LRM_VPCreate(port_, &a, "vp"), 0u);
  const HBA_WWN unknown = MakeWwn({0x24, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x09});
  RM_VPortAttributes read = Attributes(3);
  EXPECT_EQ(LRM_VPGetAttributes(port_, unknown, &read), 126u);
  ASSERT_TRUE(simhw::setLinkState(scsiPort_, false));
  EXPECT_EQ(LRM_VPGetAttributes(port_, kVportWwpn, &read), 1u);
  ASSERT_TRUE(simhw::setLinkState(scsiPort_, true));
  Npiv([](auto& n) { n.supported = false; });
  EXPECT_EQ(LRM_VPGetAttributes(port_, kVportWwpn, &read), 128u);
}

// States 3-7 are failed states: the vport exists and the caller may delete
// it. An auto-generated create that ends so does not advance the region.
TEST_F(VirtualPortStatus, AVportLeftInAFailedStateIsCreatedWith241) {
  for (uint8_t state = 2; state <= 8; ++state) {
    Npiv([&](auto& n) { n.createdState = state; });
    RM_VPortAttributes a = Attributes(3);
    const uint32_t expected = state >= 3 && state <= 7 ? 241 : 0;
    EXPECT_EQ(LRM_VPCreate(port_, &a, "vp"), expected) << "state " << int(state);
    EXPECT_EQ(a.state, state);
    EXPECT_NE(a.fcId, 0u);
    ASSERT_EQ(Vports(), 1u) << "state " << int(state);
    EXPECT_EQ(LRM_VPDelete(port_, kVportWwpn), 0u);
  }
  Npiv([](auto& n) { n.createdState = 5; });
  RM_VPortAttributes a = Attributes(3, {}, {});
  EXPECT_EQ(LRM_VPAutoGenCreate(port_, &a, "failed"), 241u);
  const auto region = simhw::storedConfigRegion(scsiPort_, kRegion);
  ASSERT_GE(region.size(), sizeof(storage::VportRegion));
  storage::VportRegion r{};
  std::memcpy(&r, region.data(), sizeof r);
  EXPECT_EQ(r.nextIndex, 1) << "the region stays where it was";
  EXPECT_EQ(Vports(), 1u) << "the failed vport is left for the caller";
}

// Names that cannot belong to a new vport: none, the physical port's own,
// one a vport already has. Each create is refused and nothing is made or
// changed on the adapter.
TEST_F(VirtualPortStatus, CallerNamesThatCannotBeAVportAreRefusedAndChangeNothing) {
  RM_VPortAttributes first = Attributes(3);
  ASSERT_EQ(LRM_VPCreate(port_, &first, "first"), 0u);
  const HBA_WWN otherNode = MakeWwn({0x24, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x77});
  const struct {
    const char* what;
    HBA_WWN wwpn;
  } rows[] = {{"zero", HBA_WWN{}}, {"the physical port's own", port_}, {"an existing vport's", kVportWwpn}};
  for (const auto& row : rows) {
    RM_VPortAttributes a = Attributes(3, row.wwpn, otherNode);
    const uint32_t st = LRM_VPCreate(port_, &a, "second");
    EXPECT_NE(st, 0u) << row.what;
    EXPECT_NE(st, 241u) << row.what << ": nothing was made";
    const auto vports = simhw::fabric::virtualPorts(scsiPort_);
    ASSERT_EQ(vports.size(), 1u) << row.what;
    EXPECT_EQ(0, std::memcmp(vports[0].wwnn.data(), kVportWwnn.wwn, 8)) << row.what << ": the vport there is untouched";
    EXPECT_EQ(vports[0].name, "first") << row.what;
  }
  RM_VPortAttributes read = Attributes(3, {}, {});
  ASSERT_EQ(LRM_VPGetAttributes(port_, kVportWwpn, &read), 0u);
  EXPECT_STREQ(read.name, "first");
}

// A name as long as the record's field or longer: the record the caller
// gets back, from the create and from a read, still ends in a NUL and holds
// the name's start.
TEST_F(VirtualPortStatus, ALongNameComesBackCutAndEnded) {
  for (const size_t length : {size_t{255}, size_t{256}, size_t{300}}) {
    const std::string name(length, 'n');
    RM_VPortAttributes a = Attributes(3);
    ASSERT_EQ(LRM_VPCreate(port_, &a, name.c_str()), 0u) << length;
    RM_VPortAttributes read = Attributes(3, {}, {});
    ASSERT_EQ(LRM_VPGetAttributes(port_, kVportWwpn, &read), 0u) << length;
    for (const RM_VPortAttributes* r : {&a, &read}) {
      const size_t kept = strnlen(r->name, sizeof r->name);
      EXPECT_LT(kept, sizeof r->name) << length << ": no NUL in the record";
      EXPECT_EQ(std::string(r->name, kept), name.substr(0, kept)) << length;
      EXPECT_GE(kept, size_t{255}) << length;
    }
    ASSERT_EQ(LRM_VPDelete(port_, kVportWwpn), 0u);
  }
}

// A fabric that refuses the new vport's login leaves it made but not
// logged in: the create says so (241) rather than success or a plain
// refusal, and the vport is listed and can be deleted.
TEST_F(VirtualPortStatus, AVportTheFabricRefusesIsReportedAndCanBeDeleted) {
  Npiv([](auto& n) { n.fabricAccepts = false; });
  RM_VPortAttributes a = Attributes(3);
  EXPECT_EQ(LRM_VPCreate(port_, &a, "refused"), 241u);
  EXPECT_EQ(a.state, simhw::fabric::kVportNotLoggedIn);
  VportList list(4);
  ASSERT_EQ(LRM_VPList(port_, list.get()), 0u);
  ASSERT_EQ(list.get()->count, 1u);
  EXPECT_EQ(0, std::memcmp(list.get()->entry[0].wwpn.wwn, kVportWwpn.wwn, 8));
  EXPECT_EQ(LRM_VPDelete(port_, kVportWwpn), 0u);
  EXPECT_EQ(Vports(), 0u);

  // The generated one is left for the caller too, and the next generated
  // create (the fabric accepting again) goes past its name.
  RM_VPortAttributes generated = Attributes(3, {}, {});
  EXPECT_EQ(LRM_VPAutoGenCreate(port_, &generated, "auto"), 241u);
  ASSERT_EQ(Vports(), 1u);
  Npiv([](auto& n) { n.fabricAccepts = true; });
  RM_VPortAttributes next = Attributes(3, {}, {});
  ASSERT_EQ(LRM_VPAutoGenCreate(port_, &next, "auto"), 0u);
  EXPECT_NE(0, std::memcmp(next.wwpn.wwn, generated.wwpn.wwn, 8));
  EXPECT_EQ(Vports(), 2u);
}

TEST_F(VirtualPortStatus, OnlyAVersionTwoRecordGetsTheDriverValueAndTheChecklist) {
  const auto& fabricName = lab_.adapters[0].ports[0].functions[0].fc.fabric.name;
  RM_VPortAttributes v1 = Attributes(1);
  ASSERT_EQ(LRM_VPCreate(port_, &v1, "vp"), 0u);
  EXPECT_EQ(v1.driverValue8[0], 0xEE);
  EXPECT_EQ(v1.checklist, 0xEEEEEEEEu);
  ASSERT_EQ(LRM_VPDelete(port_, kVportWwpn), 0u);
  RM_VPortAttributes v2 = Attributes(2);
  ASSERT_EQ(LRM_VPCreate(port_, &v2, "vp"), 0u);
  EXPECT_EQ(0, std::memcmp(v2.driverValue8, fabricName.data(), 8));
  EXPECT_EQ(v2.checklist, 0xFFu);
  RM_VPortAttributes bad = Attributes(4);
  EXPECT_EQ(LRM_VPCreate(port_, &bad, "vp"), 129u);
}

// Another user of the adapter holds its semaphore: the auto-generated
// create waits its time on the clock and gives 64 without creating.
TEST_F(VirtualPortStatus, AutoGeneratedCreateGivesUpWhileTheAdapterIsBusy) {
  char name[64];
  std::snprintf(name, sizeof name, core::kHbaSemaphoreNameFormat, core::kHbaSemaphorePrefix, 0);
  const plat::Handle held = plat::openSemaphore(name);
  ASSERT_NE(held, plat::kNullHandle);
  ASSERT_EQ(plat::waitForSingleObject(held, 0), plat::kWaitObject0);
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  const uint64_t start = clock.tickMs();
  RM_VPortAttributes a = Attributes(2);
  EXPECT_EQ(LRM_VPAutoGenCreate(port_, &a, "busy"), 64u);
  EXPECT_GE(clock.tickMs() - start, core::kHbaSemaphoreWaitMs);
  EXPECT_TRUE(simhw::requestsWithCode(kNpivCreate).empty());
  plat::releaseSemaphore(held, 1);
  plat::closeHandle(held);
  EXPECT_EQ(LRM_VPAutoGenCreate(port_, &a, "free"), 0u) << "the semaphore is free again";
}

// In the create loop's re-read of the region (the dump mailbox of an SLI-4
// board) "no entry in region" is a failed read, not a region never
// written: 232, and the vport just made goes again.
TEST_F(VirtualPortStatus, NoEntryInTheRegionAtTheLoopsReReadUndoesTheCreate) {
  RM_VPortAttributes first = Attributes(3, {}, {});
  ASSERT_EQ(LRM_VPAutoGenCreate(port_, &first, "first"), 0u);  // the region is written
  ASSERT_EQ(Vports(), 1u);
  constexpr uint32_t kDumpMailbox = 0x17;
  constexpr uint16_t kNoEntryInRegion = 0xFFF7;
  simhw::faults::MailboxFault noEntry;
  noEntry.status = kNoEntryInRegion;
  simhw::faults::onMailboxAnswers(ScsiName(scsiPort_), kDumpMailbox, {simhw::faults::MailboxFault{}, noEntry});
  RM_VPortAttributes second = Attributes(3, {}, {});
  EXPECT_EQ(LRM_VPAutoGenCreate(port_, &second, "second"), 232u);
  EXPECT_EQ(Vports(), 1u) << "the second vport is deleted";
  HBA_WWN wwpn{}, wwnn{};
  ASSERT_EQ(LRM_VPAutoGenGetNext(port_, reinterpret_cast<char*>(wwpn.wwn), wwnn.wwn), 0u);
  EXPECT_EQ(wwpn.wwn[1], 2) << "the region is not advanced";
}

// The general traces of a refused create and of a read-only look at the
// next names: each on a line of its own, the names as in the log's other
// WWN lines.
TEST_F(VirtualPortStatus, RefusedCreateAndReadOnlyLookAreTraced) {
  const auto folder = apitest::InstallProduct();
  core::OpenRmLogFile();
  core::RmIniSettings.LOG_MODE = core::kLogGeneral;
  RM_VPortAttributes a = Attributes(3);
  ASSERT_EQ(LRM_VPCreate(port_, &a, "vm-one"), 0u);
  RM_VPortAttributes again = Attributes(3);
  EXPECT_EQ(LRM_VPCreate(port_, &again, "vm-two"), 237u);
  RM_VPortAttributes look = Attributes(3, {}, {});
  EXPECT_EQ(LRM_VPAutoGenCreate(port_, &look, "***READONLY***"), 1u);
  core::RmIniSettings.LOG_MODE = 0;
  core::CloseRmLogFile();
  std::vector<std::string> lines;
  std::istringstream log(kvttest::readFile(folder / "RM.LOG"));
  for (std::string line; std::getline(log, line);)
    if (const size_t at = line.find("VP"); at != std::string::npos && line.find(") (") != std::string::npos)
      lines.push_back(line.substr(at));
  const auto& node = lab_.adapters[0].ports[0].functions[0].fc.wwnn;
  const auto text = [](const uint8_t* w) {
    char t[32];
    std::snprintf(t, sizeof t, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                  w[7]);
    return std::string(t);
  };
  uint8_t next[8];
  std::copy(node.begin(), node.end(), next);
  next[1] = 1;
  const std::vector<std::string> expected = {
      "VPCreate, ZDL_VPCreate failed, status: 5 board: 0 VP: 24:01:00:1f:2b:00:00:01 NN: 24:00:00:1f:2b:00:00:01 "
      "VName: vm-two",
      "VPAutoGenCreate, ***READONLY***: status 0, next WWPN: " + text(next) + " WWNN: " + text(node.data()),
  };
  EXPECT_EQ(lines, expected);
}

// The feature list follows the adapter-support bit alone; a test that
// fails before it writes the checklist reports no bits, and its status is
// not passed on.
TEST_F(VirtualPortStatus, ReadyStatusFollowsTheChecklistTheTestWrites) {
  const struct {
    const char* what;
    std::function<void()> arrange;
    uint32_t checklist;
    int32_t features;
  } rows[] = {
      {"ready", [] {}, 0xFF, 1},
      {"link down", [&] { simhw::setLinkState(scsiPort_, false); }, 0xEF, 1},
      {"no vport support", [&] { Npiv([](auto& n) { n.failedChecks = 0x04; }); }, 0xFB, 0},
      {"the vport list fails",
       [&] { simhw::faults::onControl(ScsiName(scsiPort_), kNpivGetList, {simhw::faults::Step::fail(31)}); }, 0, 0},
  };
  for (const auto& row : rows) {
    simhw::setLinkState(scsiPort_, true);
    Npiv([](auto& n) { n.failedChecks = 0; });
    row.arrange();
    uint32_t checklist = 0x12345678;
    int32_t features = -1;
    EXPECT_EQ(LRM_VPReadyStatus(port_, &checklist, &features), 0u) << row.what;
    EXPECT_EQ(checklist, row.checklist) << row.what;
    EXPECT_EQ(features, row.features) << row.what;
    EXPECT_EQ(Vports(), 0u) << "the test creates nothing";
  }
}

// A delete looks for a mounted fixed volume on the vport's LUNs first: the
// host's volume on the second LUN its physical port sees.
TEST_F(VirtualPortStatus, MountedVolumeOnAVportLunRefusesTheDelete) {
  RM_VPortAttributes a = Attributes(3);
  ASSERT_EQ(LRM_VPCreate(port_, &a, "vp"), 0u);
  const struct {
    const char* what;
    std::vector<std::string> mounts;
    uint32_t type;
    uint32_t status;
  } rows[] = {{"drive letter", {"E:\\"}, plat::volumes::kDriveFixed, 238},
              {"folder", {"C:\\mnt\\data\\"}, plat::volumes::kDriveFixed, 238},
              {"no mount point", {}, plat::volumes::kDriveFixed, 0},
              {"removable", {"F:\\"}, plat::volumes::kDriveRemovable, 0}};
  for (const auto& row : rows) {
    simhw::Lab lab = lab_;
    simhw::LunVolume volume;
    volume.driveType = row.type;
    volume.mountPoints = row.mounts;
    lab.adapters[0].ports[0].functions[0].fc.targets[0].luns[1].volume = volume;
    simhw::changeLab(lab);
    simhw::clearRequestLog();
    EXPECT_EQ(LRM_VPDelete(port_, kVportWwpn), row.status) << row.what;
    EXPECT_EQ(simhw::requestsWithCode(kNpivDelete).size(), row.status == 0 ? 1u : 0u) << row.what;
    EXPECT_EQ(Vports(), row.status == 0 ? 0u : 1u) << row.what;
    if (row.status == 0) {
      ASSERT_EQ(LRM_VPCreate(port_, &a, "vp"), 0u);  // again for the next row
    }
  }
}

TEST_F(VirtualPortStatus, FailedTargetListingRefusesTheDeleteAndSendsNothing) {
  RM_VPortAttributes a = Attributes(3);
  ASSERT_EQ(LRM_VPCreate(port_, &a, "vp"), 0u);
  // The vport's own requests carry its index in the control code.
  const uint32_t vportBits = simhw::fabric::virtualPorts(scsiPort_).at(0).index << 20;
  simhw::faults::onControl(ScsiName(scsiPort_), kTargetMapping | vportBits, {simhw::faults::Step::fail(31)});
  EXPECT_EQ(LRM_VPDelete(port_, kVportWwpn), 1u);
  EXPECT_TRUE(simhw::requestsWithCode(kNpivDelete).empty());
  EXPECT_EQ(Vports(), 1u);
}

}  // namespace
