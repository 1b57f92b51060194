// The HBA API library loaded with dlopen, as the product loads it, over the
// default lab and small test labs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "HbaApiLib.h"
#include "hbaapi/hbaapi.h"
#include "plat/device.h"
#include "plat/root.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"
#include "testsupport/TempRoot.h"

namespace {

using hbaapitest::HbaApi;

// GETDRV_INFO on "\\.\Scsi<N>:": the WWPN the driver reports.
std::string drvInfoWwpn(const std::string& device) {
  std::vector<uint8_t> buf(188, 0);
  plat::dev::initSrbHeader(buf.data(), 188, "ZK7300", 0x80000135);
  buf[28] = 5;
  auto h = plat::dev::open(device, plat::dev::kGenericRead | plat::dev::kGenericWrite,
                           plat::dev::kShareRead | plat::dev::kShareWrite);
  uint32_t returned = 0;
  bool ok = plat::dev::ioControl(h, plat::dev::IOCTL_SCSI_MINIPORT, buf.data(), 188, buf.data(), 188, &returned);
  plat::dev::close(h);
  return ok ? std::string(reinterpret_cast<char*>(buf.data() + 112), 8) : std::string();
}

// A folder that was never set up is no host: the load fails with the HBA
// API's general error, lists nothing, and leaves the folder empty (no
// request log, no process files of the simulated host).
TEST(HbaApiRoot, AFolderNeverSetUpIsRefusedAndNothingIsMadeThere) {
  HbaApi api;
  ASSERT_NE(api.lib, nullptr) << dlerror();
  const std::filesystem::path ownRoot = plat::systemRoot();
  const std::filesystem::path never = ownRoot / "never-set-up";
  std::filesystem::create_directories(never);
  plat::setSystemRoot(never);
  EXPECT_EQ(api.load(), HBA_STATUS_ERROR);
  EXPECT_EQ(api.count(), 0u);
  plat::setSystemRoot(ownRoot);
  EXPECT_TRUE(std::filesystem::is_empty(never)) << "something was made in the folder";
}

class HbaApiLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(api.lib, nullptr) << dlerror();
    simhw::prepareRoot(simhw::defaultLab());
    ASSERT_EQ(api.load(), HBA_STATUS_OK);
  }
  void TearDown() override {
    if (api.lib) api.freeLib();
  }
  HbaApi api;
};

TEST_F(HbaApiLibrary, ListsTheFcPortsWithTheSameWwnsAsTheDriver) {
  simhw::Lab lab = simhw::defaultLab();
  ASSERT_EQ(api.count(), 6u);  // four FC ports and two FCoE functions
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    HBA_HANDLE h = api.openIndex(i);
    ASSERT_NE(h, 0u);
    HBA_ADAPTERATTRIBUTES a{};
    ASSERT_EQ(api.attrs(h, &a), HBA_STATUS_OK);
    HBA_PORTATTRIBUTES p{};
    ASSERT_EQ(api.portAttrs(h, 0, &p), HBA_STATUS_OK);
    api.close(h);
    const simhw::Adapter& adapter = lab.adapters[i / 2];
    const simhw::Function& fn = adapter.ports[i % 2].functions.back();
    EXPECT_STREQ(a.Model, adapter.model.c_str());
    EXPECT_STREQ(a.SerialNumber, adapter.serial.c_str());
    EXPECT_STREQ(a.FirmwareVersion, adapter.firmwareVersion.c_str());
    EXPECT_STREQ(a.Manufacturer, "Korvat");
    EXPECT_EQ(0, std::memcmp(a.NodeWWN.wwn, fn.fc.wwnn.data(), 8));
    EXPECT_EQ(0, std::memcmp(p.PortWWN.wwn, fn.fc.wwpn.data(), 8));
    EXPECT_EQ(p.PortState, static_cast<uint32_t>(HBA_PORTSTATE_ONLINE));
    // The same WWN through the driver's information on the matching SCSI port.
    EXPECT_EQ(drvInfoWwpn(p.OSDeviceName), std::string(reinterpret_cast<char*>(p.PortWWN.wwn), 8));
  }
}

TEST_F(HbaApiLibrary, PortStateFollowsTheLink) {
  simhw::setLinkState(1, false);
  HBA_HANDLE h = api.openIndex(1);
  HBA_PORTATTRIBUTES p{};
  ASSERT_EQ(api.portAttrs(h, 0, &p), HBA_STATUS_OK);
  EXPECT_EQ(p.PortState, static_cast<uint32_t>(HBA_PORTSTATE_LINKDOWN));
  EXPECT_EQ(p.NumberofDiscoveredPorts, 0u);
  api.close(h);
}

TEST_F(HbaApiLibrary, StaleDataComesWithTheDataAndRefreshClearsNothing) {
  simhw::faults::staleHbaApi(0, 1);
  HBA_HANDLE h = api.openIndex(0);
  HBA_PORTATTRIBUTES p{};
  EXPECT_EQ(api.portAttrs(h, 0, &p), HBA_STATUS_ERROR_STALE_DATA);
  EXPECT_NE(p.PortWWN.wwn[0], 0);
  api.refresh(h);
  EXPECT_EQ(api.portAttrs(h, 0, &p), HBA_STATUS_OK);
  api.close(h);
  auto log = simhw::requestsWithCode(0x80000213);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(HbaApiLibrary, DiscoveredPortsTargetMappingAndScsiCommands) {
  HBA_HANDLE h = api.openIndex(0);  // two targets with two LUNs each
  HBA_PORTATTRIBUTES port{};
  ASSERT_EQ(api.portAttrs(h, 0, &port), HBA_STATUS_OK);
  ASSERT_EQ(port.NumberofDiscoveredPorts, 2u);
  HBA_PORTATTRIBUTES target{};
  ASSERT_EQ(api.discovered(h, 0, 1, &target), HBA_STATUS_OK);
  EXPECT_EQ(api.discovered(h, 0, 2, &target), HBA_STATUS_ERROR_ILLEGAL_INDEX);
  ASSERT_EQ(api.discovered(h, 0, 0, &target), HBA_STATUS_OK);

  // Mapping with too little room answers 7 and the count.
  std::vector<uint8_t> room(8 + 304 * 8, 0);
  auto* map = reinterpret_cast<HBA_FCPTARGETMAPPING*>(room.data());
  map->NumberOfEntries = 2;
  EXPECT_EQ(api.mapping(h, map), HBA_STATUS_ERROR_MORE_DATA);
  EXPECT_EQ(map->NumberOfEntries, 4u);
  map->NumberOfEntries = 8;
  ASSERT_EQ(api.mapping(h, map), HBA_STATUS_OK);
  ASSERT_EQ(map->NumberOfEntries, 4u);
  EXPECT_EQ(0, std::memcmp(map->entry[0].FcpId.PortWWN.wwn, target.PortWWN.wwn, 8));
  EXPECT_EQ(map->entry[1].FcpId.FcpLun, 1ull << 48);

  uint8_t resp[256] = {}, sense[32] = {};
  ASSERT_EQ(api.reportLuns(h, target.PortWWN, resp, sizeof resp, sense, sizeof sense), HBA_STATUS_OK);
  EXPECT_EQ(resp[3], 16);  // two LUNs of 8 bytes
  ASSERT_EQ(api.inquiry(h, target.PortWWN, 1ull << 48, 0, 0, resp, 96, sense, sizeof sense), HBA_STATUS_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(resp + 8), 8), "KORVAT  ");
  ASSERT_EQ(api.readCapacity(h, target.PortWWN, 1ull << 48, resp, 8, sense, sizeof sense), HBA_STATUS_OK);
  const uint32_t lastLba = resp[0] << 24 | resp[1] << 16 | resp[2] << 8 | resp[3];
  EXPECT_EQ(lastLba, 2u * 2097152 - 1);  // LUN 1 has 2 GiB
  EXPECT_EQ(api.readCapacity(h, target.PortWWN, 9ull << 48, resp, 8, sense, sizeof sense),
            HBA_STATUS_SCSI_CHECK_CONDITION);
  EXPECT_EQ(sense[2] & 0x0F, 5);
  HBA_WWN nobody{};
  EXPECT_EQ(api.reportLuns(h, nobody, resp, sizeof resp, sense, sizeof sense), HBA_STATUS_ERROR_ILLEGAL_WWN);
  HBA_PORTSTATISTICS st{};
  EXPECT_EQ(api.stats(h, 0, &st), HBA_STATUS_OK);
  EXPECT_GT(st.TxFrames, 0);
  api.close(h);
  EXPECT_EQ(api.attrs(h, nullptr), HBA_STATUS_ERROR_INVALID_HANDLE);
}

// Mappings one after another in one thread: each holds what its own port
// answered, with nothing a longer mapping before it left behind, and the
// caller's entries past the count stay as they were.
TEST_F(HbaApiLibrary, EachMappingHoldsOnlyItsOwnPortsEntries) {
  // Port 0 names disks 1-99, port 1 disks 100-111: port 1's first name is
  // two characters longer than port 0's.
  simhw::changeLab(simhw::LabBuilder().fcAdapter("a", 0xF100, 2).targets(0, 33, 3).targets(1, 4, 3).build());
  ASSERT_EQ(api.count(), 2u);
  constexpr uint32_t kRoom = 128;
  constexpr uint8_t kUntouched = 0xEE;
  auto read = [&](uint32_t index) {
    std::vector<uint8_t> room(8 + sizeof(HBA_FCPSCSIENTRY) * kRoom, kUntouched);
    auto* map = reinterpret_cast<HBA_FCPTARGETMAPPING*>(room.data());
    map->NumberOfEntries = kRoom;
    const HBA_HANDLE h = api.openIndex(index);
    EXPECT_EQ(api.mapping(h, map), HBA_STATUS_OK);
    api.close(h);
    return room;
  };
  const std::vector<uint8_t> longer = read(1);
  const std::vector<uint8_t> shorter = read(0);
  const auto* map = reinterpret_cast<const HBA_FCPTARGETMAPPING*>(shorter.data());
  ASSERT_EQ(map->NumberOfEntries, 99u);
  const HBA_FCPSCSIENTRY& first = map->entry[0];
  const std::string name = "\\\\.\\PhysicalDrive1";
  EXPECT_EQ(std::string(first.ScsiId.OSDeviceName), name);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&first);
  EXPECT_EQ(std::count(bytes + name.size(), bytes + sizeof first.ScsiId.OSDeviceName, 0),
            static_cast<long>(sizeof first.ScsiId.OSDeviceName - name.size()))
      << "the name's field holds a tail of the longer mapping's name";
  EXPECT_EQ(std::count(bytes + 268, bytes + 272, 0), 4) << "reserved bytes";
  EXPECT_EQ(std::count(bytes + 292, bytes + 296, 0), 4) << "reserved bytes";
  const auto* past = reinterpret_cast<const uint8_t*>(&map->entry[99]);
  EXPECT_EQ(std::count(past, shorter.data() + shorter.size(), kUntouched), shorter.data() + shorter.size() - past);
  EXPECT_EQ(read(1), longer);
}

TEST_F(HbaApiLibrary, TestLabOrderBreaksTheNumbering) {
  simhw::changeLab(simhw::LabBuilder().fcAdapter("a", 0xF100, 2).hbaApiOrder({1, 0}).build());
  ASSERT_EQ(api.count(), 2u);
  HBA_HANDLE h = api.openIndex(0);
  HBA_PORTATTRIBUTES p{};
  ASSERT_EQ(api.portAttrs(h, 0, &p), HBA_STATUS_OK);
  EXPECT_STREQ(p.OSDeviceName, "\\\\.\\Scsi1:");
  api.close(h);
}

TEST_F(HbaApiLibrary, HostWithoutAdaptersHasNone) {
  kvttest::TempRoot empty("empty");
  EXPECT_EQ(api.count(), 0u);
  char n[256];
  EXPECT_EQ(api.name(0, n), HBA_STATUS_ERROR_ILLEGAL_INDEX);
}

}  // namespace

// A driver whose enumeration device refuses to open: the library does not
// load, also over a load that worked before (whose adapters are then not
// answered on). A host without the device has no adapters, and the library
// loads.
TEST(HbaApiLoad, RefusedEnumerationDeviceFailsTheLoad) {
  HbaApi api;
  ASSERT_NE(api.lib, nullptr) << dlerror();
  simhw::prepareRoot(simhw::defaultLab());
  simhw::faults::failOpen("\\\\.\\KvtHbaApi", 5 /* access denied */);
  EXPECT_EQ(api.load(), HBA_STATUS_ERROR);
  EXPECT_EQ(api.count(), 0u);
  simhw::faults::clear();
  EXPECT_EQ(api.load(), HBA_STATUS_OK);
  EXPECT_GT(api.count(), 0u);
  simhw::faults::failOpen("\\\\.\\KvtHbaApi", 5 /* access denied */);
  EXPECT_EQ(api.load(), HBA_STATUS_ERROR);
  EXPECT_EQ(api.count(), 0u) << "the earlier load's adapters";
  simhw::faults::clear();
  api.freeLib();

  simhw::prepareRoot(simhw::Lab{});
  EXPECT_EQ(api.load(), HBA_STATUS_OK);
  EXPECT_EQ(api.count(), 0u);
  api.freeLib();
}
