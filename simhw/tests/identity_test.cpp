// Board identity answers: board information, driver information, the
// adapter record and the adapter information, with their record layouts.
#include <gtest/gtest.h>

#include "SimTest.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

using namespace simtest;

namespace {

// Asks the simulated boards who they are through raw miniport requests and compares fixed byte
// offsets of the answers with the lab that was laid out. The fixture prepares a root from the
// default lab before every test and keeps its own copy, so expected values come from that copy
// while answers come from the device layer. Offsets count from the start of the whole buffer: the
// request header takes the first 28 bytes and the payload follows. Faults and link changes must be
// set before the request they should affect.
class BoardIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    lab = simhw::defaultLab();
    simhw::prepareRoot(lab);
  }
  // Returns a reference into the fixture's lab, so it holds only while that lab's lists stay
  // unchanged. An unknown port throws, which fails the test instead of comparing against a wrong
  // board.
  const simhw::Function& boardAt(uint32_t scsiPort) {
    for (auto& a : lab.adapters)
      for (auto& p : a.ports)
        for (auto& f : p.functions)
          if (f.scsiPort == static_cast<int>(scsiPort)) return f;
    throw std::runtime_error("no board");
  }
  simhw::Lab lab;
};

TEST_F(BoardIdentity, DriverInfoCarriesTheLabsIdentityOfEachBoard) {
  // Ports 0 to 5 are the boards that answer this request; 6 and 7 belong to the iSCSI functions.
  for (uint32_t port = 0; port < 6; ++port) {
    SCOPED_TRACE(port);
    const auto& f = boardAt(port);
    Answer a = miniport(scsiPath(port), "ZK7300", 0x80000135, 188, {5});
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.returnCode(), 0u);
    EXPECT_EQ(a.at<uint8_t>(28), 5);
    EXPECT_EQ(a.at<uint8_t>(35), f.driverInfo.variant);
    EXPECT_EQ(a.text(52, 8), f.driver);
    EXPECT_EQ(a.text(36, 16), f.driverVersion);
    EXPECT_EQ(0, std::memcmp(a.buf.data() + 112, f.fc.wwpn.data(), 8));
    EXPECT_EQ(a.at<uint32_t>(108), f.fc.portId);
    EXPECT_EQ(a.at<uint32_t>(164), f.driverInfo.sliMode);
    EXPECT_EQ(a.at<uint64_t>(168), f.driverInfo.features);
    // The shift binds tighter than the mask, so this reads bits 12 to 15: a word of 0x2000 gives
    // 2.
    EXPECT_EQ(a.at<uint32_t>(176) >> 12 & 0xF, f.driverInfo.interfaceType);
  }
}

struct VersionCase {
  uint8_t driverVersion;  // what the driver knows (0: the lab's 5)
  uint8_t requested;
  uint8_t answered;
  uint32_t returnCode;
  // Whether the SLI mode word at offset 164 is nonzero; in the cases below only a version 3 answer
  // leaves it zero.
  bool sliModeFilled;
};

class DriverInfoVersion : public BoardIdentity, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DriverInfoVersion, AnswersTheVersionTheDriverKnows) {
  const VersionCase c = GetParam();
  if (c.driverVersion) simhw::faults::driverInfoVersion(2, c.driverVersion);
  Answer a = miniport(scsiPath(2), "ZK7300", 0x80000135, 188, {c.requested});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.at<uint8_t>(28), c.answered);
  EXPECT_EQ(a.returnCode(), c.returnCode);
  EXPECT_EQ(a.at<uint32_t>(164) != 0, c.sliModeFilled);
}

// The answer carries the driver's version whatever was asked, and the return code is 1 only when
// more was asked than the driver knows: asking 2 of a version 5 driver gives 5 with code 0, asking
// 7 gives 5 with code 1.
INSTANTIATE_TEST_SUITE_P(Cases, DriverInfoVersion,
                         ::testing::Values(VersionCase{0, 5, 5, 0, true}, VersionCase{0, 2, 5, 0, true},
                                           VersionCase{0, 7, 5, 1, true}, VersionCase{3, 5, 3, 1, false},
                                           VersionCase{4, 4, 4, 0, true}),
                         [](const auto& info) {
                           // Test names must be unique, which the pair of versions ensures;
                           // to_string prints the uint8_t values as numbers, as in
                           // "driver3_asked5".
                           return "driver" + std::to_string(info.param.driverVersion) + "_asked" +
                                  std::to_string(info.param.requested);
                         });

TEST_F(BoardIdentity, FeatureBitsCanBeOverriddenPerBoard) {
  simhw::faults::featureBits(0, 0x1234);
  EXPECT_EQ(miniport(scsiPath(0), "ZK7300", 0x80000135, 188, {5}).at<uint64_t>(168), 0x1234u);
  // Port 1 is on the same adapter as port 0, so this shows the override stays with one board.
  EXPECT_EQ(miniport(scsiPath(1), "ZK7300", 0x80000135, 188, {5}).at<uint64_t>(168), boardAt(1).driverInfo.features);
}

TEST_F(BoardIdentity, ReturnInfoGivesPciLocationConfigurationAndLink) {
  simhw::setLinkState(3, false);
  Answer a = miniport(scsiPath(3), "ZK7300", 0x80000100, 18492);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.at<uint32_t>(48) & 1, 0u);                 // link down
  EXPECT_EQ(a.at<uint32_t>(28), boardAt(3).fc.portId);  // its own address
  EXPECT_EQ(a.at<uint8_t>(92), 0);                       // no loop map off a loop
  EXPECT_EQ(a.at<uint32_t>(220), lab.adapters[1].bus);   // segment 0, bus
  // The device number fills the low five bits and the function starts at bit 5, so function 1 of
  // device 0 reads as 32.
  EXPECT_EQ(a.at<uint32_t>(224), 0u | 1u << 5);          // device 0, function 1
  EXPECT_EQ(a.at<uint16_t>(228), simhw::kMakerVendorId);
  EXPECT_EQ(a.at<uint16_t>(230), 0xE200);
  EXPECT_EQ(a.at<uint8_t>(228 + 0x0E), 0x80);            // multi-function header
  EXPECT_EQ(a.at<uint8_t>(228 + 0x34), 0x50);            // capability list
  // The adapter's other port keeps its link, as the change was made for port 3 alone.
  EXPECT_EQ(miniport(scsiPath(2), "ZK7300", 0x80000100, 18492).at<uint32_t>(48) & 1, 1u);
}

TEST_F(BoardIdentity, AdapterRecordHoldsBusSlotConfigurationAndBases) {
  Answer a = miniport(scsiPath(1), "ZK7300", 0x80010100, 8488);
  ASSERT_TRUE(a.ok);
  // The record starts after the 28-byte header and one 4-byte word.
  const size_t rec = 32;
  EXPECT_EQ(a.at<uint32_t>(rec + 192), lab.adapters[0].bus);
  EXPECT_EQ(a.at<uint32_t>(rec + 196), 1u << 5);
  EXPECT_EQ(a.at<uint16_t>(rec + 200), simhw::kMakerVendorId);
  EXPECT_EQ(a.at<uint16_t>(rec + 202), 0xF100);
  // Without this check, bases of 0 and 0x80000 would satisfy the next comparison.
  EXPECT_NE(a.at<uint64_t>(rec + 472), 0u);
  EXPECT_EQ(a.at<uint64_t>(rec + 456), a.at<uint64_t>(rec + 472) + 0x80000);
  EXPECT_EQ(a.at<uint32_t>(rec + 12), boardAt(1).fc.linkTransitions);
}

TEST_F(BoardIdentity, AdapterInfoGivesModelAndFcoeMode) {
  std::vector<uint8_t> first = {1, 0, 0, 0};
  struct Row {
    uint32_t port;
    const char* fcoeMode;
  };
  for (Row r : {Row{0, "0"}, Row{4, "1"}}) {
    Answer a = miniport(scsiPath(r.port), "ZK7300", 0x80010136, 616 + 32, first);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.returnCode(), 0u);
    // The choice of adapter fits just the two ports in the rows: port 0 is on adapters[0], port 4
    // on adapters[2].
    EXPECT_EQ(a.text(32 + 260, 80), boardAt(r.port).kind == simhw::FunctionKind::Fcoe ? lab.adapters[2].model
                                                                                        : lab.adapters[0].model);
    EXPECT_EQ(a.text(32 + 596, 20), r.fcoeMode);
  }
}

TEST_F(BoardIdentity, AdapterInfoTooSmallAnswersTheSizeNeeded) {
  // Leaves 100 bytes for a 616-byte record. The call itself still succeeds; the shortage shows in
  // the return code, and the first record word gives the size without the 32 bytes before it.
  Answer a = miniport(scsiPath(0), "ZK7300", 0x80010136, 100 + 32, {1, 0, 0, 0});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.returnCode(), 1u);
  EXPECT_EQ(a.at<uint32_t>(32), 616u);
}

TEST_F(BoardIdentity, ForeignDriversAndMissingPortsAreNotBoards) {
  // The converged iSCSI functions sit on SCSI ports 6 and 7: their driver
  // does not know the board requests.
  Answer iscsi = miniport(scsiPath(6), "ZK7300", 0x80000135, 188, {5});
  EXPECT_FALSE(iscsi.ok);
  // The two failures differ: port 6 has a device that refuses the request, port 40 has no device
  // to open.
  EXPECT_EQ(iscsi.error, plat::err::kInvalidFunction);
  Answer missing = miniport(scsiPath(40), "ZK7300", 0x80000135, 188, {5});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, plat::err::kFileNotFound);
}

TEST_F(BoardIdentity, ManagementDeviceExistsForFcBoardsOnly) {
  // The first and last board ports; the device name ends in the SCSI port number.
  for (uint32_t port : {0u, 5u}) {
    auto h = openDevice("\\\\.\\KvtRma" + std::to_string(port));
    EXPECT_NE(h, plat::dev::kInvalidHandle) << port;
    uint32_t returned = 0;
    EXPECT_TRUE(plat::dev::ioControl(h, 0x800001AB, nullptr, 0, nullptr, 0, &returned));
    plat::dev::close(h);
  }
  EXPECT_EQ(openDevice("\\\\.\\KvtRma6"), plat::dev::kInvalidHandle);
}

}  // namespace
