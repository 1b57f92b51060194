// The board table: which SCSI ports become boards, in which order, what the
// scan caches, and the release of everything a board holds.
#include <atomic>
#include <thread>

#include "Device.h"
#include "ZdlLab.h"

using namespace zdltest;
using simhw::faults::Step;

namespace {

size_t countRequests(const std::string& device, uint32_t code) {
  size_t n = 0;
  for (const auto& r : simhw::requestsWithCode(code))
    if (device.empty() || plat::iequals(r.device, device)) ++n;
  return n;
}

size_t countOpens(const std::string& device) {
  size_t n = 0;
  for (const auto& r : simhw::readRequestLog())
    if (r.kind == "open" && plat::iequals(r.device, device) && r.status == 0) ++n;
  return n;
}

}  // namespace

class Boards : public ZdlLab {};

TEST_F(Boards, ForeignPortIsSkippedAndBoardNumbersStayDense) {
  load(threePortLab());
  EXPECT_EQ(scan(), 2u);
  EXPECT_EQ(scsiPortOf(0), 0u);
  EXPECT_EQ(scsiPortOf(1), 2u);
  // The foreign driver's port was asked and left out.
  EXPECT_EQ(countRequests(scsiName(1), zdl::cc::kGetDrvInfo), 1u);
  EXPECT_EQ(countRequests(scsiName(1), zdl::cc::kReturnInfo), 0u);
}

TEST_F(Boards, WithoutManagementDeviceTheScsiPortServesAndIsClosedOnce) {
  load(threePortLab());
  ASSERT_EQ(scan(), 2u);
  zdl::ZdlAdapter* withMgmt = zdl::boardTable()->adapters[0];
  zdl::ZdlAdapter* without = zdl::boardTable()->adapters[1];
  ASSERT_NE(withMgmt, nullptr);
  ASSERT_NE(without, nullptr);
  EXPECT_NE(withMgmt->mgmtHandle, withMgmt->scsiHandle);
  EXPECT_EQ(without->mgmtHandle, without->scsiHandle);
  EXPECT_EQ(without->transportType, 2);
  EXPECT_EQ(KvtZdlQueryDriverType(1), 2);
  EXPECT_STREQ(zdl::boardEntry(1).mgmtDeviceName, "\\\\.\\KvtRma2");
  // The start control went to the SCSI port device standing in.
  EXPECT_EQ(countRequests(scsiName(2), zdl::cc::kMgmtDeviceStart), 1u);
  EXPECT_EQ(countRequests(mgmtName(0), zdl::cc::kMgmtDeviceStart), 1u);

  zdl::DeviceCloseStats before = zdl::deviceCloseStats();
  EXPECT_EQ(ZDL_FreeDiagEnv(), 0u);
  zdl::DeviceCloseStats after = zdl::deviceCloseStats();
  // Two SCSI port devices and one management device; nothing closed twice.
  EXPECT_EQ(after.closed - before.closed, 3u);
  EXPECT_EQ(after.refused - before.refused, 0u);
  EXPECT_EQ(zdl::boardTable()->adapters[1], nullptr);
  EXPECT_EQ(KvtZdlQueryDriverType(1), -1);
}

TEST_F(Boards, BoardInformationRecordsCarryTheScannedValues) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 2);
  b.adapter().segment = 0x12A;
  b.adapter().bus = 4;
  b.adapter().device = 3;
  load(b.build());
  ZDL_BrdInfo info[256] = {};
  ASSERT_EQ(ZDL_InitDiagEnv(reinterpret_cast<uint32_t*>(info), 256), 2u);
  for (uint32_t board = 0; board < 2; ++board) {
    SCOPED_TRACE(board);
    const ZDL_BrdInfo& bi = info[board];
    const simhw::Function* f = labFunction(lab_, bi.scsiPort);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(bi.allOnes12, 0xFFFFFFFFu);
    EXPECT_EQ(bi.allOnes24, 0xFFFFFFFFu);
    EXPECT_EQ(bi.pciIds, static_cast<uint32_t>(f->ids.deviceId) << 16 | f->ids.vendorId);
    EXPECT_EQ(bi.systemIoBus, 0x12Au << 8 | 4u);
    EXPECT_EQ(bi.pciDevice, 3u);
    EXPECT_EQ(bi.pciFunction, static_cast<uint8_t>(f->pciFunction));
    EXPECT_EQ(bi.fixed705, 705u);
    EXPECT_EQ(bi.fixed423, 423u);
    EXPECT_NE(bi.slimBase, 0u);
    EXPECT_EQ(std::string(bi.driverVersion, strnlen(bi.driverVersion, 16)), f->driverVersion.substr(0, 16));
    EXPECT_EQ(std::string(bi.firmwareVersion, strnlen(bi.firmwareVersion, 32)),
              lab_.adapters[0].firmwareVersion.substr(0, 32));
    EXPECT_EQ(0, std::memcmp(bi.wwpn, f->fc.wwpn.data(), 8));
    EXPECT_EQ(zdl::boardEntry(board).driverKind, zdl::kDriverKindMiniport);
  }
  ZDL_PciIds ids;
  ASSERT_EQ(ZDL_GetPCIIds(0, reinterpret_cast<uint8_t*>(&ids)), 0);
  EXPECT_EQ(ids.segment, 0x12Au);
  EXPECT_EQ(ids.bus, 4u);
  EXPECT_EQ(ids.device, 3u);
}

TEST_F(Boards, CapacityBelowTheCountWritesOnlyThatManyRecords) {
  load(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 2).fcAdapter("fc1", 0xE200, 2).build());
  ZDL_BrdInfo info[3];
  std::memset(info, 0xAB, sizeof info);
  EXPECT_EQ(ZDL_InitDiagEnv(reinterpret_cast<uint32_t*>(info), 2), 4u);
  EXPECT_EQ(info[1].fixed705, 705u);
  EXPECT_EQ(info[2].fixed705, 0xABABABABu);
}

TEST_F(Boards, InitDiagEnvDoesNotScanWhileBoardsAreOpenButDoesAfterTheRelease) {
  load(threePortLab());
  ASSERT_EQ(scan(), 2u);
  size_t asked = countRequests("", zdl::cc::kGetDrvInfo);
  EXPECT_EQ(scan(), 2u);
  EXPECT_EQ(countRequests("", zdl::cc::kGetDrvInfo), asked);
  ASSERT_EQ(ZDL_FreeDiagEnv(), 0u);
  EXPECT_EQ(countOpens(scsiName(0)), 1u);
  EXPECT_EQ(scan(), 2u);
  EXPECT_EQ(countOpens(scsiName(0)), 2u);
  EXPECT_GT(countRequests("", zdl::cc::kGetDrvInfo), asked);
}

TEST_F(Boards, NoBoardOfTheMakerGivesCountZero) {
  load(simhw::LabBuilder().convergedAdapter("cna0", 2, false).build());
  EXPECT_EQ(scan(), 0u);
  uint8_t rec[160] = {5};
  EXPECT_EQ(ZDL_GetDrvInfo(0, reinterpret_cast<ZDL_DriverInfo*>(rec)), 1);
}

// One fault on the middle of three boards of the maker's driver: whether the
// scan keeps the board, and the other two keep dense numbers either way.
struct ScanFaultRow {
  const char* name;
  void (*inject)(uint32_t scsiPort);
  bool kept;
};

class ScanFaults : public ZdlLab, public ::testing::WithParamInterface<ScanFaultRow> {};

TEST_P(ScanFaults, BoardIsKeptOrLeftOut) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 3);
  load(b.build());
  uint32_t middle = labFunction(lab_, 1) ? 1 : 0;
  ASSERT_NE(labFunction(lab_, middle), nullptr);
  GetParam().inject(middle);
  uint32_t count = scan();
  if (GetParam().kept) {
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(scsiPortOf(1), middle);
  } else {
    ASSERT_EQ(count, 2u);
    EXPECT_NE(scsiPortOf(0), middle);
    EXPECT_NE(scsiPortOf(1), middle);
    EXPECT_LT(scsiPortOf(0), scsiPortOf(1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ScanFaults,
    ::testing::Values(
        ScanFaultRow{"Clean", [](uint32_t) {}, true},
        ScanFaultRow{"OpenFails", [](uint32_t p) { simhw::faults::failOpen(scsiName(p)); }, false},
        ScanFaultRow{"DriverInfoRequestFails",
                     [](uint32_t p) { simhw::faults::onControl(scsiName(p), zdl::cc::kGetDrvInfo, {Step::fail(31)}); },
                     false},
        ScanFaultRow{"DriverInfoVersion3", [](uint32_t p) { simhw::faults::driverInfoVersion(p, 3); }, false},
        // version 4 carries no interface type, which an SLI-4 board needs
        ScanFaultRow{"DriverInfoVersion4", [](uint32_t p) { simhw::faults::driverInfoVersion(p, 4); }, false},
        ScanFaultRow{"BoardInformationFails",
                     [](uint32_t p) { simhw::faults::onControl(scsiName(p), zdl::cc::kReturnInfo, {Step::fail(31)}); },
                     false},
        ScanFaultRow{
            "AdapterAttributesRefused",
            [](uint32_t p) { simhw::faults::onControl(scsiName(p), zdl::cc::kHbaAdapterAttributes, {Step::rc(1)}); },
            false},
        ScanFaultRow{"NoManagementDevice", [](uint32_t p) { simhw::faults::failOpen(mgmtName(p)); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Version 4 is accepted on a board that is not SLI-4 (no interface type is
// needed there); an SLI-4 board needs version 5 for its interface type.
TEST_F(Boards, OlderRecordVersionIsAcceptedWhereItCarriesEnough) {
  load(simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).fcAdapter("fc1", 0xE200, 1).build());
  simhw::faults::driverInfoVersion(0, 4);
  simhw::faults::driverInfoVersion(1, 4);
  ASSERT_EQ(scan(), 1u);
  EXPECT_EQ(zdl::boardEntry(0).drvInfo.version, 4);
  EXPECT_NE(zdl::boardEntry(0).drvInfo.sliMode, 4u);
}

TEST_F(Boards, Sli4BoardWithoutInterfaceTypeIsLeftOut) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 2);
  b.function(1, simhw::FunctionKind::Fc).driverInfo.interfaceType = 0;
  load(b.build());
  ASSERT_EQ(scan(), 1u);
  EXPECT_EQ(zdl::boardEntry(0).drvInfo.sliMode, 4u);
}

TEST_F(Boards, PortAttributesStaleTwiceGiveTheSecondAnswer) {
  load(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).build());
  ASSERT_EQ(scan(), 1u);
  simhw::faults::staleHbaApi(0, 2);
  size_t refreshes = countRequests(scsiName(0), zdl::cc::kHbaRefresh);
  ZDL_HbaPortAttributes attrs;
  EXPECT_EQ(GetAdapterPortAttributes(0, 7, reinterpret_cast<uint8_t*>(&attrs)), 0);
  EXPECT_EQ(0, std::memcmp(attrs.PortWWN, labFunction(lab_, 0)->fc.wwpn.data(), 8));
  EXPECT_EQ(countRequests(scsiName(0), zdl::cc::kHbaRefresh), refreshes + 1);
}

TEST_F(Boards, PortAttributesFailuresLeaveAZeroRecord) {
  load(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).build());
  ASSERT_EQ(scan(), 1u);
  ZDL_HbaPortAttributes attrs;
  std::memset(&attrs, 0xEE, sizeof attrs);
  EXPECT_EQ(GetAdapterPortAttributes(5, 0, reinterpret_cast<uint8_t*>(&attrs)), 1);
  EXPECT_EQ(attrs.PortState, 0u);
  simhw::faults::onControl(scsiName(0), zdl::cc::kHbaPortAttributes, {Step::fail(31)});
  EXPECT_EQ(GetAdapterPortAttributes(0, 0, reinterpret_cast<uint8_t*>(&attrs)), 3);
  simhw::faults::onControl(scsiName(0), zdl::cc::kHbaPortAttributes, {Step::rc(5)});
  EXPECT_EQ(GetAdapterPortAttributes(0, 0, reinterpret_cast<uint8_t*>(&attrs)), 5);
  EXPECT_EQ(attrs.PortState, 0u);
}

TEST_F(Boards, AdapterAttributesOfABadBoardOrAFailedRequest) {
  load(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).build());
  ASSERT_EQ(scan(), 1u);
  ZDL_HbaAdapterAttributes attrs{};
  EXPECT_EQ(ZDL_GetAdapterAttributes(1, &attrs), 1u);
  simhw::faults::onControl(scsiName(0), zdl::cc::kHbaAdapterAttributes, {Step::fail(31), Step::rc(9)});
  EXPECT_EQ(ZDL_GetAdapterAttributes(0, &attrs), 1u);
  EXPECT_EQ(ZDL_GetAdapterAttributes(0, &attrs), 9u);
  EXPECT_EQ(ZDL_GetAdapterAttributes(0, &attrs), 0u);
  EXPECT_STREQ(attrs.SerialNumber, lab_.adapters[0].serial.c_str());
}

// A lab whose three numberings differ: a foreign port between the maker's
// ports and the HBA API listing the adapters backwards. Board numbers of
// this library follow the SCSI ports it accepted; every board reaches the
// port whose WWN it reports.
TEST_F(Boards, BoardsReachTheirOwnPortsWhenTheNumberingsDiffer) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 1);
  b.function(0, simhw::FunctionKind::Fc).scsiPort = 4;
  b.convergedAdapter("cna0", 1, false);
  b.function(0, simhw::FunctionKind::Iscsi).scsiPort = 0;
  b.fcAdapter("fc1", 0xF100, 2);
  b.function(0, simhw::FunctionKind::Fc).scsiPort = 1;
  b.function(1, simhw::FunctionKind::Fc).scsiPort = 3;
  b.hbaApiOrder({4, 3, 1});
  load(b.build());
  ZDL_BrdInfo info[256] = {};
  ASSERT_EQ(ZDL_InitDiagEnv(reinterpret_cast<uint32_t*>(info), 256), 3u);
  const uint32_t expectedPorts[] = {1, 3, 4};
  for (uint32_t board = 0; board < 3; ++board) {
    SCOPED_TRACE(board);
    EXPECT_EQ(info[board].scsiPort, expectedPorts[board]);
    const simhw::Function* f = labFunction(lab_, expectedPorts[board]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(0, std::memcmp(info[board].wwpn, f->fc.wwpn.data(), 8));
    ZDL_DriverInfo di{};
    di.version = 5;
    ASSERT_EQ(ZDL_GetDrvInfo(board, &di), 0);
    EXPECT_EQ(0, std::memcmp(di.wwpn, info[board].wwpn, 8));
  }
}

TEST_F(Boards, ReleaseIsRefusedWhileABoardHasRegistrations) {
  load(threePortLab());
  ASSERT_EQ(scan(), 2u);
  zdl::BoardEntry& e = zdl::boardEntry(1);
  e.eventRegs[2].eventMask = 16;
  EXPECT_EQ(ZDL_FreeDiagEnv(), 1u);
  EXPECT_NE(zdl::boardEntry(0).scsiHandle, zdl::kNoDevice);
  EXPECT_FALSE(zdl::closeFlag());
  e.eventRegs[2].eventMask = 0;
  EXPECT_EQ(ZDL_FreeDiagEnv(), 0u);
  EXPECT_TRUE(zdl::closeFlag());
}

// The unload cannot refuse: it stops and joins every thread of a board
// before anything the thread uses is closed or freed.
TEST_F(Boards, UnloadJoinsTheBoardsThreadsBeforeFreeingTheirObjects) {
  load(threePortLab());
  ASSERT_EQ(scan(), 2u);
  std::atomic<bool> stop{false};
  std::atomic<bool> sawLiveObjects{false};
  std::thread worker([&] {
    while (!stop) std::this_thread::yield();
    // The thread's last look at the board, as a polling thread's would be.
    sawLiveObjects = zdl::boardTable() && zdl::boardTable()->adapters[1] != nullptr &&
                     zdl::boardEntry(1).scsiHandle != zdl::kNoDevice;
  });
  zdl::boardTable()->workers[1].add([&] {
    stop = true;
    worker.join();
  });
  EXPECT_EQ(ZDL_FreeDiagEnv(), 1u);  // refused: a registration runs a thread
  zdl::LibZDLFreeLibrary();
  EXPECT_FALSE(worker.joinable());
  EXPECT_TRUE(sawLiveObjects);
  EXPECT_EQ(zdl::boardTable(), nullptr);
}
