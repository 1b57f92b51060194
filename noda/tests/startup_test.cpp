// The library's start over simulated hosts: adapters and their function
// groups from the functions discovery opened, the attributes read once at
// start-up, the versions, and the steps of later parts left as seams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/noda_devstate.h"
#include "startup_fixture.h"

namespace {

using namespace nodatest;
using simhw::FunctionKind;

TEST_F(StartupTest, DefaultLabShowsOneControllerPerAdapterWithItsFunctionsAndAttributes) {
  const simhw::Lab lab = simhw::defaultLab();
  start(lab);
  // iSCSI functions come first: the Kestrune adapter is Vandrel0, the
  // Korsit adapter (found by its NIC functions) Vandrel1.
  EXPECT_EQ(instances({}, "Vandrel"), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(instances({"Vandrel0"}, "iSCSIPhysicalHBA"), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(instances({"Vandrel0"}, "NICPhysicalHBA"), std::vector<int32_t>{});
  EXPECT_EQ(instances({"Vandrel1"}, "NICPhysicalHBA"), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(instances({"Vandrel1"}, "iSCSIPhysicalHBA"), std::vector<int32_t>{});
  for (const char* adapter : {"Vandrel0", "Vandrel1"})
    EXPECT_EQ(instances({adapter}, "PortDiscoveryAndConfiguration"), (std::vector<int32_t>{0, 1})) << adapter;

  EXPECT_EQ(value({}, "NODAServiceVersion"), "11.4.138.0");
  EXPECT_EQ(value({}, "NODAHierarchyVersion"), "10.6");
  EXPECT_EQ(value({"Vandrel0"}, "SerialNumber"), lab.adapters[2].serial);  // cna0
  EXPECT_EQ(value({"Vandrel1"}, "SerialNumber"), lab.adapters[3].serial);  // cna1
  EXPECT_EQ(value({"Vandrel1"}, "ModelNumber"), "KF16002-C");
  EXPECT_EQ(value({"Vandrel0", "iSCSIPhysicalHBA1", "PCI"}, "DeviceID"), "0x0722");
  EXPECT_EQ(value({"Vandrel1", "NICPhysicalHBA1", "PCI"}, "DeviceID"), "0xe220");
  EXPECT_EQ(value({"Vandrel1", "NICPhysicalHBA1"}, "PortNumber"), "1");
  EXPECT_EQ(value({"Vandrel1", "PortDiscoveryAndConfiguration1"}, "PortName"), "1");
  EXPECT_EQ(value({"Vandrel0", "iSCSIPhysicalHBA0", "Driver"}, "DriverName"), "vk2iscsi.sys");
  EXPECT_EQ(value({"Vandrel1", "NICPhysicalHBA0", "Driver"}, "DriverName"), "gnnic.sys");
  EXPECT_EQ(value({"Vandrel1", "NICPhysicalHBA0"}, "IsVF"), "False");

  for (const char* adapter : {"Vandrel0", "Vandrel1"}) {
    const char* function = adapter[7] == '0' ? "iSCSIPhysicalHBA0" : "NICPhysicalHBA0";
    for (int i = 0; i < 9; ++i) {
      std::string name = "VPDData" + std::to_string(i);
      EXPECT_EQ(value({adapter, function, "VPD"}, name.c_str()).size(), i < 8 ? 254u : 16u) << adapter << " " << name;
    }
  }
  // One adapter init per adapter met, through the function that met it.
  auto inits = commands(1, 88);
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0].fields.value("envelope", ""), "scsi");
  EXPECT_EQ(inits[1].fields.value("envelope", ""), "ndis");
}

TEST_F(StartupTest, HostWithoutConvergedAdaptersHasRootAndItsPropertiesOnly) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 2);
  start(b.build());
  uint32_t code = 0;
  lastStatus(&code);
  EXPECT_EQ(code, 313u);
  std::vector<int32_t> tags(NODA_MAX_CHILD_TAGS);
  int32_t count = -1;
  ASSERT_EQ(NODA_get_child_tags(0, tags.data(), &count, NODA_KIND_ANY), 0u);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(NODA_get_child_tags(0, tags.data(), &count, NODA_KIND_PROPERTY), 0u);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(value({}, "NODAServiceVersion"), "0");
  EXPECT_EQ(value({}, "NODAHierarchyVersion"), "0");
}

TEST_F(StartupTest, TwoNicFunctionsOfOneBusAndSerialMakeOneAdapter) {
  start(korsitLab());
  EXPECT_EQ(instances({}, "Vandrel"), std::vector<int32_t>{0});
  EXPECT_EQ(instances({"Vandrel0"}, "NICPhysicalHBA"), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(commands(1, 88).size(), 1u);
}

TEST_F(StartupTest, NicFunctionWithoutAttributesJoinsByBusAndDevice) {
  prepare(korsitLab());
  auto paths = nicDevicePaths();
  ASSERT_EQ(paths.size(), 2u);
  simhw::cna::injectStatus(paths[1], 1, 32, {{1, 0}});
  ASSERT_EQ(NODA_init(), 0u);
  auto fetches = commands(1, 32);
  ASSERT_EQ(fetches.size(), 2u);
  EXPECT_TRUE(fetches[1].fields.value("injected", false));
  EXPECT_EQ(instances({}, "Vandrel"), std::vector<int32_t>{0});
  EXPECT_EQ(instances({"Vandrel0"}, "NICPhysicalHBA"), (std::vector<int32_t>{0, 1}));
  // The second function's PCI group comes from discovery's location table;
  // its port number, which only the attributes carry, keeps the default.
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA1"}, "PortNumber"), "0");
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA1", "PCI"}, "BusNumber"),
            value({"Vandrel0", "NICPhysicalHBA0", "PCI"}, "BusNumber"));
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA1", "PCI"}, "FunctionNumber"), "0x1");
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA1", "PCI"}, "DeviceID"), "0xe220");
}

TEST_F(StartupTest, AllocatedVirtualFunctionsBecomeNicLogicalGroups) {
  prepare(korsitLab());
  simhw::cna::setAllocatedVfs("cna1", 0, {0, 5});
  ASSERT_EQ(NODA_init(), 0u);
  EXPECT_EQ(instances({"Vandrel0", "NICPhysicalHBA0"}, "NICLogicalHBA"), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA0", "NICLogicalHBA0"}, "VFID"), "0");
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA0", "NICLogicalHBA1"}, "VFID"), "5");
  EXPECT_EQ(instances({"Vandrel0", "NICPhysicalHBA1"}, "NICLogicalHBA"), std::vector<int32_t>{});
  EXPECT_EQ(noda_glob.valid_lhba[0], 2);
  EXPECT_EQ(noda_glob.valid_lhba[1], 0);
}

TEST_F(StartupTest, AfterTheFirstRefusedProbeEveryLaterNicFunctionIsVirtual) {
  simhw::LabBuilder b;
  simhw::cna::flashObjectAdapter(b, "k0", 2);
  simhw::cna::flashObjectAdapter(b, "k1", 2);
  const simhw::Lab lab = b.build();
  // Both refusals of the firmware to a virtual function (196 and 195).
  for (uint16_t additional : {0, 96}) {
    SCOPED_TRACE(additional);
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
    prepare(lab);
    // The first probe answers, the second is refused.
    simhw::cna::injectStatus("", 1, 72, {{0, 0}, {5, additional}});
    ASSERT_EQ(NODA_init(), 0u);
    EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA0"}, "IsVF"), "False");
    EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA1"}, "IsVF"), "True");
    EXPECT_EQ(value({"Vandrel1", "NICPhysicalHBA0"}, "IsVF"), "True");
    EXPECT_EQ(value({"Vandrel1", "NICPhysicalHBA1"}, "IsVF"), "True");
    EXPECT_EQ(value({"Vandrel1", "OEM"}, "OEMSerialNumber"), "N/A");
    EXPECT_EQ(value({"Vandrel1", "Personality"}, "CurrentPersonality"), "N/A");
  }
}

}  // namespace
