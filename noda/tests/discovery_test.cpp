// Device discovery over the simulated host: both inventory methods, the
// SCSI device map, the PCI location and interface name tables, and the
// NDIS queries on a NIC handle.
#include <gtest/gtest.h>

#include <cstring>

#include "device_fixture.h"
#include "plat/devinventory.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace {

using namespace nodatest;

class DiscoveryTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    NODA_reset_device_state();
    simhw::LabBuilder b;
    simhw::cna::flashObjectAdapter(b, "k0", 2);
    b.convergedAdapter("v0", 1, false);
    b.fcAdapter("fc0", 0xE200, 1);  // a SCSI port of another driver
    simhw::prepareRoot(b.build());
  }
  void TearDown() override {
    NODA_reset_device_state();
    DataFolderTest::TearDown();
  }
  // The NIC functions of adapter k0 in the inventory, in lab order.
  static std::vector<plat::devinv::DeviceNode> k0Nics() {
    std::vector<plat::devinv::DeviceNode> out;
    for (auto& n : plat::devinv::presentDevices(plat::devinv::kNetSetupClass, ""))
      if (n.hardwareIds[0].find("DEV_E220") != std::string::npos) out.push_back(n);
    return out;
  }
  static std::vector<std::string> openedDevices() {
    std::vector<std::string> out;
    for (const auto& r : opens())
      if (r.status == 0) out.push_back(r.device);
    return out;
  }
};

TEST_F(DiscoveryTest, OsReleaseChoosesTheMethodAndBothFindTheTwoNicFunctions) {
  struct Case {
    const char* release;
    uint32_t major, minor;
    uint8_t type;
    bool configurationManager;  // opens interface paths; else "\\.\{GUID}"
  };
  const Case cases[] = {
      {"Windows 10", 10, 0, plat::kWorkstation, true},
      {"Windows Server 2016", 10, 0, plat::kServer, true},
      {"Windows Server 2012 R2", 6, 3, plat::kServer, false},
      {"unknown release", 5, 2, plat::kServer, false},
  };
  const auto nics = k0Nics();
  ASSERT_EQ(nics.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    setOsRelease(c.major, c.minor, c.type);
    simhw::clearRequestLog();
    NODA_DeviceHandle table[NODA_MAX_FUNCTIONS] = {};
    ASSERT_EQ(NODA_open_nic_handles(table, NODA_MAX_FUNCTIONS), 2);
    std::vector<std::string> expected;
    for (const auto& n : nics) {
      auto root = plat::reg::getMultiString(plat::reg::Hive::LocalMachine,
                                            std::string(plat::devinv::kClassKeyRoot) + "\\" + n.driverKey + "\\Linkage",
                                            "RootDevice");
      ASSERT_TRUE(root && !root->empty());
      expected.push_back(c.configurationManager ? n.interfaces[0].path : "\\\\.\\" + (*root)[0]);
    }
    EXPECT_EQ(openedDevices(), expected);
    for (int i = 0; i < 2; ++i) {
      const NODA_PciLocation& pci = noda_glob.nic_pci[i];
      EXPECT_EQ(pci.bus, nics[i].busNumber);
      EXPECT_EQ(pci.device, nics[i].address >> 16);
      EXPECT_EQ(pci.function, nics[i].address & 0xFFFF);
      EXPECT_EQ(pci.device_id, 0xE220);
      EXPECT_EQ(pci.domain, 0);
      EXPECT_STREQ(noda_glob.nic_ifname[i], nics[i].pdoName.c_str());
    }
    EXPECT_EQ(table[2], nullptr);
    NODA_close_nic_handles(table, NODA_MAX_FUNCTIONS);
    EXPECT_EQ(table[0], nullptr);
  }
}

TEST_F(DiscoveryTest, SetupMethodSkipsADeviceWithoutRootDevice) {
  setOsRelease(6, 3, plat::kServer);
  const auto nics = k0Nics();
  plat::reg::Key linkage;
  ASSERT_EQ(plat::reg::openKey(plat::reg::Hive::LocalMachine,
                               std::string(plat::devinv::kClassKeyRoot) + "\\" + nics[0].driverKey + "\\Linkage",
                               plat::reg::kAllAccess, linkage),
            0u);
  ASSERT_EQ(plat::reg::deleteValue(linkage, "RootDevice"), 0u);
  NODA_DeviceHandle table[NODA_MAX_FUNCTIONS] = {};
  ASSERT_EQ(NODA_open_nic_handles(table, NODA_MAX_FUNCTIONS), 1);
  // The second NIC function moved up to entry 0.
  EXPECT_EQ(noda_glob.nic_pci[0].function, nics[1].address & 0xFFFF);
  NODA_close_nic_handles(table, 1);
}

TEST_F(DiscoveryTest, CapacityBoundsTheNicTable) {
  NODA_DeviceHandle table[2] = {};
  EXPECT_EQ(NODA_open_nic_handles(table, 1), 1);
  EXPECT_NE(table[0], nullptr);
  EXPECT_EQ(table[1], nullptr);
  NODA_close_nic_handles(table, 2);
}

TEST_F(DiscoveryTest, OnlyTheIscsiDriversScsiPortsAreOpened) {
  NODA_DeviceHandle table[NODA_MAX_FUNCTIONS] = {};
  simhw::clearRequestLog();
  ASSERT_EQ(NODA_open_iscsi_handles(table, NODA_MAX_FUNCTIONS), 1);
  // The FC board is SCSI port 0, the iSCSI function port 1.
  EXPECT_EQ(openedDevices(), std::vector<std::string>{"\\\\.\\Scsi1:"});
  EXPECT_EQ(NODA_close_iscsi_handles(table, 1), 1);
  EXPECT_EQ(table[0], nullptr);
}

// A port key that cannot be opened ends the walk with 0; the handles
// opened before it stay in the table (the exit closes the whole table).
TEST_F(DiscoveryTest, APortKeyThatCannotBeOpenedAnswersNoneAndKeepsTheOpenedHandles) {
  namespace reg = plat::reg;
  const std::string locked = "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 9";
  ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, locked, "Driver", "vk2iscsi"), 0u);
  reg::Key k;
  ASSERT_EQ(reg::openKey(reg::Hive::LocalMachine, locked, reg::kAllAccess, k), 0u);
  ASSERT_EQ(reg::restrictToAdministrators(k), 0u);
  ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0), 0u);

  NODA_DeviceHandle table[NODA_MAX_FUNCTIONS] = {};
  simhw::clearRequestLog();
  EXPECT_EQ(NODA_open_iscsi_handles(table, NODA_MAX_FUNCTIONS), 0);
  EXPECT_EQ(openedDevices(), std::vector<std::string>{"\\\\.\\Scsi1:"});
  EXPECT_NE(table[0], nullptr);
  NODA_close_iscsi_handles(table, NODA_MAX_FUNCTIONS);
  EXPECT_EQ(table[0], nullptr);
}

TEST_F(DiscoveryTest, NoDeviceMapOpensNothing) {
  ASSERT_EQ(plat::reg::deleteTree(plat::reg::Hive::LocalMachine, "HARDWARE\\DEVICEMAP\\Scsi"), 0u);
  NODA_DeviceHandle table[NODA_MAX_FUNCTIONS] = {};
  EXPECT_EQ(NODA_open_iscsi_handles(table, NODA_MAX_FUNCTIONS), 0);
}

TEST_F(DiscoveryTest, PatternsMatchThePrefixOfTheFirstHardwareId) {
  struct Case {
    const char* id;
    uint16_t device;  // 0: no match
  };
  for (const Case& c : {Case{"PCI\\VEN_1F2B&DEV_E220", 0xE220}, Case{"PCI\\VEN_1F2B&DEV_E228&SUBSYS_E2A11F2B", 0xE228},
                        Case{"PCI\\VEN_1F2B&DEV_0720&SUBSYS_07201F2B", 0}, Case{"pci\\ven_1f2b&dev_e220", 0},
                        Case{"PCI\\VEN_1F2B&DEV_E22", 0}}) {
    const NODA_DevicePattern* p = NODA_match_device_pattern(NODA_nic_patterns, c.id);
    EXPECT_EQ(p ? p->device_id : 0, c.device) << c.id;
    if (p) {
      EXPECT_EQ(p->vendor_id, NODA_MAKER_VENDOR_ID);
    }
  }
}

TEST_F(DiscoveryTest, NdisQueriesOnANicHandle) {
  NODA_DeviceHandle table[NODA_MAX_FUNCTIONS] = {};
  ASSERT_EQ(NODA_open_nic_handles(table, NODA_MAX_FUNCTIONS), 2);
  const simhw::Lab lab = simhw::currentLab();
  const simhw::Mac& mac = lab.adapters[0].ports[1].functions[0].mac;

  EXPECT_EQ(NODA_get_media_state(table[1]), NODA_MEDIA_CONNECTED);
  ASSERT_TRUE(simhw::setNicLinkState("k0", 1, false));
  EXPECT_EQ(NODA_get_media_state(table[1]), NODA_MEDIA_DISCONNECTED);
  uint8_t address[6] = {};
  EXPECT_EQ(NODA_get_current_address(table[1], address), 0);
  EXPECT_EQ(std::memcmp(address, mac.data(), 6), 0);
  EXPECT_EQ(NODA_get_max_frame_size(table[1]), 1500u);

  // A query the driver refuses (no handle) reads as unknown / all ones.
  EXPECT_EQ(NODA_get_media_state(nullptr), NODA_MEDIA_UNKNOWN);
  EXPECT_EQ(NODA_get_max_frame_size(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(NODA_ndis_query_address(nullptr, NODA_OID_802_3_CURRENT_ADDRESS, address), -1);
  NODA_close_nic_handles(table, 2);
}

TEST(MediaStateName, ByValue) {
  EXPECT_STREQ(NODA_media_state_name(0), "NdisMediaStateConnected");
  EXPECT_STREQ(NODA_media_state_name(1), "NdisMediaStateDisconnected");
  EXPECT_STREQ(NODA_media_state_name(2), "Unknown");
  EXPECT_STREQ(NODA_media_state_name(0xFFFFFFFFu), "Unknown");
}

}  // namespace
