// NPIV virtual ports of this host's ports through the local operations:
// create, list, read and delete against the simulated driver, the status
// tables through doubles of the driver library's calls, the auto-generated
// names in configuration region 18 on both region paths, and the
// mounted-volume check of a delete over the host's volume table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ApiTestSupport.h"
#include "core/HbaSemaphores.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/volumes.h"
#include "simhw/Fabric.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"
#include "vports/VirtualPorts.h"

namespace {

constexpr uint32_t kNpivCreate = 0x80000311;
constexpr uint32_t kNpivDelete = 0x80000312;
constexpr uint32_t kRegion = 18;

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
    storage::ResetVportCalls();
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

INSTANTIATE_TEST_SUITE_P(BothRegionPaths, VirtualPorts, ::testing::Values(0xF100, 0xE200),
                         [](const auto& info) { return info.param == 0xF100 ? "Sli3" : "Sli4"; });

// The driver library's answers the simulated driver does not give.
class VirtualPortStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1).targets(0, 1, 2);
    lab_ = apitest::PrepareHost(b.build());
    ASSERT_EQ(RM_InitLib(), 0u);
    port_ = apitest::FcPortWwns(lab_)[0];
    simhw::clearRequestLog();
  }
  void TearDown() override {
    storage::ResetVportCalls();
    RM_ExitLib();
  }
  // A create the driver library answers with 'status', its record filled
  // by 'fill'.
  void CreateAnswers(uint32_t status, std::function<void(ZDL_VPortAttributes&)> fill = {}) {
    storage::VportCalls c;
    c.create = [=](uint32_t, const char*, ZDL_VPortAttributes* attr) {
      if (fill) fill(*attr);
      return status;
    };
    storage::InstallVportCalls(c);
  }
  simhw::Lab lab_;
  HBA_WWN port_{};
};

TEST_F(VirtualPortStatus, RefusedCreateNamesTheFirstFailedReadinessCheck) {
  const struct {
    uint32_t clearBit, status;
  } rows[] = {{0x04, 128}, {0x01, 100}, {0x02, 101}, {0x08, 105}, {0x10, 212},
              {0x20, 102}, {0x40, 103}, {0x80, 104}, {0x00, 1}};
  for (const auto& row : rows) {
    CreateAnswers(1, [&](ZDL_VPortAttributes& a) { a.checklist = 0xFF & ~row.clearBit; });
    RM_VPortAttributes a = Attributes(3);
    EXPECT_EQ(LRM_VPCreate(port_, &a, "vp"), row.status) << "bit " << row.clearBit;
  }
}

TEST_F(VirtualPortStatus, DriverStatusesOfCreateDeleteAndReadMapToManagementStatuses) {
  const struct {
    uint32_t driver, create, remove, read;
  } rows[] = {{2, 128, 128, 128}, {3, 127, 3, 3},   {4, 127, 126, 126}, {5, 237, 126, 1}, {6, 126, 126, 1},
              {7, 212, 212, 1},   {8, 128, 1, 1},   {9, 127, 1, 1},     {10, 211, 211, 1}, {11, 3, 1, 1},
              {12, 128, 1, 1},    {15, 1, 99, 1},   {13, 1, 1, 1}};
  for (const auto& row : rows) {
    storage::VportCalls c;
    c.create = [&](uint32_t, const char*, ZDL_VPortAttributes*) { return row.driver; };
    c.deleteV2 = [&](uint32_t, const uint8_t*, int32_t) { return row.driver; };
    c.getAttributes = [&](uint32_t, const uint8_t*, ZDL_VPortAttributes*) { return row.driver; };
    c.targetMapping = [](uint32_t, const uint8_t*, ZDL_FcpTargetMapping* m) {
      m->count = 0;
      return 0u;
    };
    storage::InstallVportCalls(c);
    RM_VPortAttributes a = Attributes(3);
    EXPECT_EQ(LRM_VPCreate(port_, &a, "vp"), row.create) << row.driver;
    EXPECT_EQ(LRM_VPDelete(port_, kVportWwpn), row.remove) << row.driver;
    EXPECT_EQ(LRM_VPGetAttributes(port_, kVportWwpn, &a), row.read) << row.driver;
  }
}

TEST_F(VirtualPortStatus, AVportInAFailedStateIsCreatedWith241) {
  CreateAnswers(0, [](ZDL_VPortAttributes& a) { a.state = 5; });
  RM_VPortAttributes a = Attributes(3);
  EXPECT_EQ(LRM_VPCreate(port_, &a, "vp"), 241u);
  EXPECT_EQ(a.state, 5);
}

TEST_F(VirtualPortStatus, OnlyAVersionTwoRecordGetsTheDriverValueAndTheChecklist) {
  CreateAnswers(0, [](ZDL_VPortAttributes& a) {
    a.version = 3;
    std::memset(a.value8, 0x5A, 8);
    a.checklist = 0xFF;
    a.state = 2;
  });
  RM_VPortAttributes v1 = Attributes(1);
  ASSERT_EQ(LRM_VPCreate(port_, &v1, "vp"), 0u);
  EXPECT_EQ(v1.driverValue8[0], 0xEE);
  EXPECT_EQ(v1.checklist, 0xEEEEEEEEu);
  RM_VPortAttributes v2 = Attributes(2);
  ASSERT_EQ(LRM_VPCreate(port_, &v2, "vp"), 0u);
  EXPECT_EQ(v2.driverValue8[0], 0x5A);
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

TEST_F(VirtualPortStatus, ReadyStatusReportsNoBitsWhenTheTestWritesNone) {
  storage::VportCalls c;
  c.readyTest = [](uint32_t, uint32_t*) { return 1u; };
  storage::InstallVportCalls(c);
  uint32_t checklist = 0xFFFFFFFF;
  int32_t features = -1;
  EXPECT_EQ(LRM_VPReadyStatus(port_, &checklist, &features), 0u);
  EXPECT_EQ(checklist, 0u);
  EXPECT_EQ(features, 0);

  c.readyTest = [](uint32_t, uint32_t* bits) {
    *bits = 0x04;
    return 1u;
  };
  storage::InstallVportCalls(c);
  EXPECT_EQ(LRM_VPReadyStatus(port_, &checklist, &features), 0u) << "the test's status is not passed on";
  EXPECT_EQ(features, 1);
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
    storage::VportCalls c;
    c.deleteV2 = [](uint32_t, const uint8_t*, int32_t) { return 0u; };  // keep the vport for the next row
    storage::InstallVportCalls(c);
    EXPECT_EQ(LRM_VPDelete(port_, kVportWwpn), row.status) << row.what;
  }
}

TEST_F(VirtualPortStatus, FailedTargetListingRefusesTheDeleteAndSendsNothing) {
  storage::VportCalls c;
  c.targetMapping = [](uint32_t, const uint8_t*, ZDL_FcpTargetMapping*) { return 1u; };
  storage::InstallVportCalls(c);
  EXPECT_EQ(LRM_VPDelete(port_, kVportWwpn), 1u);
  EXPECT_TRUE(simhw::requestsWithCode(kNpivDelete).empty());
}

}  // namespace
