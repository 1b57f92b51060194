// The readers of a controller's identity: the controller generation, MAC
// address texts, the texts of the controller attributes record, the
// firmware properties on read, the host-side function properties, the OEM
// and personality attributes, the lock name, loopback support and the
// Omnilect accessor. One lab, one input varied per case.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/noda_controller_record.h"
#include "device/noda_function_props.h"
#include "engine/noda_startup.h"
#include "engine/noda_value.h"
#include "maint/noda_controller_attribs.h"
#include "maint/noda_controller_type.h"
#include "schema/noda_schema.h"
#include "simhw/Faults.h"
#include "startup_fixture.h"

namespace {

using namespace nodatest;
using nlohmann::json;
using simhw::FunctionKind;

// --- controller generation -------------------------------------------------------

class GenerationTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    start(simhw::LabBuilder().build());
    adapter_ = create_Vandrel(NODA_node_by_tag(0), nullptr, nullptr, nullptr);
    ASSERT_NE(adapter_, nullptr);
  }
  // A function group of 'type' whose PCI group shows 'deviceId'.
  NODA_Node* function(NODA_Node* (*create)(NODA_Node*, NODA_Node*, NODA_Node*, const char*), const char* deviceId) {
    NODA_Node* f = create(adapter_, nullptr, nullptr, nullptr);
    EXPECT_EQ(NODA_set_child_value(NODA_find_child(f, "PCI", NODA_KIND_GROUP), "DeviceID", "%s", deviceId), 0);
    return f;
  }
  NODA_Node* adapter_ = nullptr;
};

TEST_F(GenerationTest, DeviceIdOfTheFirstFunctionGivesTheGeneration) {
  struct Row {
    const char* deviceId;
    int32_t type;
  };
  const Row rows[] = {{"0x0720", VK_TYPE_KESTRUNE}, {"0x0217", VK_TYPE_VK2},    {"0x0218", VK_TYPE_UNKNOWN},
                      {"0xE228", VK_TYPE_KORSIT},   {"0x0730", VK_TYPE_GEN6},   {"0x0711", VK_TYPE_UNKNOWN},
                      {"0712", VK_TYPE_VK3},        {"0x07g0", NODA_VK_TYPE_FAILED}, {"", NODA_VK_TYPE_FAILED}};
  NODA_Node* f = function(create_iSCSIPhysicalHBA, "0");
  NODA_Node* pci = NODA_find_child(f, "PCI", NODA_KIND_GROUP);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.deviceId);
    NODA_reset_last_status();
    NODA_set_child_value(pci, "DeviceID", "%s", r.deviceId);
    EXPECT_EQ(NODA_get_controller_type(adapter_), r.type);
    uint32_t code = 0;
    std::string message = lastStatus(&code);
    EXPECT_EQ(code, r.type == NODA_VK_TYPE_FAILED ? 163u : 0u);
    EXPECT_EQ(message, r.type == NODA_VK_TYPE_FAILED ? "Failed to get the controller type." : "");
  }
}

TEST_F(GenerationTest, IscsiFunctionsComeBeforeNicFunctionsAndNoFunctionFails) {
  EXPECT_EQ(NODA_get_controller_type(adapter_), NODA_VK_TYPE_FAILED);
  function(create_NICPhysicalHBA, "0xE220");
  function(create_NICPhysicalHBA, "0x0217");
  EXPECT_EQ(NODA_get_controller_type(adapter_), VK_TYPE_KORSIT) << "the lowest-numbered NIC function";
  function(create_iSCSIPhysicalHBA, "0x0722");
  EXPECT_EQ(NODA_get_controller_type(adapter_), VK_TYPE_KESTRUNE);
}

// --- MAC address texts -----------------------------------------------------------

TEST(MacAddressText, SixGroupsOfAtMostThreeCharactersInTheFirstSeventeen) {
  struct Row {
    const char* text;
    bool wellFormed;
    std::vector<uint8_t> bytes;
  };
  const std::vector<uint8_t> mac{0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x0c};
  const Row rows[] = {
      {"00-1f-2b-AA-bb-0C", true, mac},
      {"00:1f:2b:aa:bb:0c", true, mac},
      {"00-1f:2b-aa:bb-0c", true, mac},
      {"0-1f-2b-aa-bb-0c", true, mac},
      {"00-1f-2b-aa-bb-0c-", true, mac},  // 18 characters: the 18th is cut off
      {"001-1f-2b-aa-bb-0c", true, {0x01, 0x1f, 0x2b, 0xaa, 0xbb, 0x00}},
      {"00--2b-aa-bb-0g", true, {0x00, 0x00, 0x2b, 0xaa, 0xbb, 0x00}},  // empty group and 0g read as 0
      {"00-1f-2b-aa-bb", false, {}},
      {"0-1f-2b-aa-bb-0c-", false, {}},
      {"00.1f.2b.aa.bb.0c", false, {}},
      {"100-1f-2b-aa-bb-0c", false, {}},
      {"0-1-2-3-4-5-6", false, {}},
      {"00-1f-2b-aa-bb-0c ", true, mac},
      {"00-1f-2b-aa-b.-0c", false, {}},
      {"", false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    uint8_t out[6] = {};
    ASSERT_EQ(NODA_parse_mac_address(r.text, out), r.wellFormed ? 1 : 0);
    if (r.wellFormed) {
      EXPECT_EQ(std::vector<uint8_t>(out, out + 6), r.bytes);
    }
  }
  EXPECT_EQ(NODA_parse_digits("1aZ", 36), 1u * 36 * 36 + 10 * 36 + 35);
  EXPECT_EQ(NODA_parse_digits("7g", 16), 7u);
  EXPECT_EQ(NODA_parse_digits("", 16), 0u);
}

// --- texts of the attributes record ------------------------------------------------

TEST(ControllerRecordTexts, CapabilitiesAndFirmwareStatus) {
  struct Row {
    uint32_t modes;
    const char* text;
  };
  const Row rows[] = {{0x13, "TCP offload,Raw Ethernet,iSCSI Initiator"},
                      {0x8013, "Invalid"},
                      {0, ""},
                      {0x3FF,
                       "TCP offload,Raw Ethernet,RDMA Protocol,Virtual Machines,iSCSI Initiator,iSCSI target plus "
                       "initiator,FCoE Initiator,FCoE Target,DAL,LRO"}};
  for (const Row& r : rows) {
    char text[NODA_VALUE_SIZE];
    NODA_capabilities_text(r.modes, text);
    EXPECT_STREQ(text, r.text) << r.modes;
  }
  const char* const statuses[] = {"Working", "Degraded", "Critical", "Failed", "Unknown", "Unknown", "Unknown",
                                  "Unknown"};
  for (uint8_t s = 0; s < 8; ++s) EXPECT_STREQ(NODA_firmware_status_text(s), statuses[s]) << int(s);
}

// --- attributes read at start-up and on read -----------------------------------------

class AttributesTest : public StartupTest {
 protected:
  // A fresh start of 'lab' after 'state' changed the controller's model.
  void restart(const simhw::Lab& lab, const std::string& id, const std::function<void(json&)>& state = nullptr) {
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
    prepare(lab);
    if (state) simhw::cna::updateControllerState(id, state);
    ASSERT_EQ(NODA_init(), 0u);
    simhw::clearRequestLog();
  }
};

TEST_F(AttributesTest, IscsiFunctionShowsVersionsTimeoutsAndItsDriver) {
  restart(iscsiLab(0x0722), "v0", [](json& s) {
    s["iscsiVersions"] = 0x51;
    s["ldto"] = 45;
    s["maxCdbLength"] = 12;
    s["defaultEto"] = 60;
  });
  const auto f = {"Vandrel0", "iSCSIPhysicalHBA0"};
  EXPECT_EQ(value(f, "iSCSIVersionMin"), "1");
  EXPECT_EQ(value(f, "iSCSIVersionMax"), "5");
  EXPECT_EQ(value(f, "LDTO"), "45");
  EXPECT_EQ(value(f, "MaxCDBLength"), "12");
  EXPECT_EQ(value(f, "DefaultETO"), "60");
  EXPECT_EQ(value({"Vandrel0", "iSCSIPhysicalHBA0", "PCI"}, "DomainNumber"), "0x0000");
  EXPECT_EQ(value({"Vandrel0", "iSCSIPhysicalHBA0", "Driver"}, "DriverVersion"), "11.4.204.0");
  EXPECT_EQ(value({"Vandrel0"}, "Capabilities"), "Raw Ethernet,iSCSI Initiator");
  EXPECT_EQ(value({"Vandrel0"}, "FirmwareStatus"), "Working");

  // A function whose link-down time-out is not reported shows N/A.
  NODA_Node* function = node(f);
  uint8_t record[NODA_CNTR_ATTRIBS_SIZE] = {};
  ASSERT_EQ(NODA_get_cntr_attribs(1, 0, 0, 1, record), 0);
  noda_glob.iscsi_info[0].flags = NODA_ISCSI_NO_LDTO;
  NODA_update_driver_attribs(1, function, NODA_KIND_ISCSI_FUNCTION, record, 0);
  EXPECT_EQ(stored(f, "LDTO"), "N/A");
}

TEST_F(AttributesTest, SerialOfThirtyTwoCharactersWithoutTerminator) {
  simhw::Lab lab = korsitLab();
  lab.adapters[0].serial = "KV0123456789ABCDEFGHIJKLMNOPQRST";
  ASSERT_EQ(lab.adapters[0].serial.size(), 32u);
  restart(lab, "cna1");
  EXPECT_EQ(value({"Vandrel0"}, "SerialNumber"), "KV0123456789ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(instances({"Vandrel0"}, "NICPhysicalHBA"), (std::vector<int32_t>{0, 1})) << "both match the full serial";
}

TEST_F(AttributesTest, OnDieTemperatureIsReadEachTime) {
  restart(korsitLab(), "cna1");
  struct Row {
    int degrees;
    const char* text;
  };
  for (const Row& r : {Row{0, "N/A"}, Row{55, "55"}}) {
    simhw::cna::updateControllerState("cna1", [&](json& s) { s["temperature"] = r.degrees; });
    EXPECT_EQ(value({"Vandrel0"}, "VandrelOnDieTemperature"), r.text);
  }
  EXPECT_EQ(commands(1, 121).size(), 2u);
  simhw::cna::injectStatus("", 1, 121, {{1, 0}});
  uint32_t status = 0;
  value({"Vandrel0"}, "VandrelOnDieTemperature", &status);
  EXPECT_EQ(status, 116u);
  uint32_t code = 0;
  lastStatus(&code);
  EXPECT_EQ(code, 192u);
}

TEST_F(AttributesTest, FirmwareVersionsAreAskedForOnFlashReadsOnlyBeforeKorsit) {
  restart(iscsiLab(0x0712), "v0");
  simhw::cna::updateControllerState("v0", [](json& s) {
    s["firmwareOnFlash"] = "11.4.300.1";
    s["controllerStatus"] = 1;
  });
  EXPECT_EQ(value({"Vandrel0"}, "BIOSVersion"), "11.4.204.20");
  EXPECT_TRUE(mailboxRequests().empty()) << "a VK3 answers BIOSVersion from the start-up value";
  EXPECT_EQ(stored({"Vandrel0"}, "FirmwareStatus"), "Working");
  EXPECT_EQ(value({"Vandrel0"}, "FirmwareVersionOnFlash"), "11.4.300.1");
  EXPECT_EQ(commands(1, 32).size(), 1u);
  EXPECT_EQ(stored({"Vandrel0"}, "FirmwareStatus"), "Degraded") << "all five are rewritten";
  EXPECT_EQ(stored({"Vandrel0"}, "ActiveFirmwareVersion"), "11.4.204.20");

  // Korsit keeps all five current: any of them asks.
  restart(korsitLab(), "cna1");
  EXPECT_EQ(value({"Vandrel0"}, "BIOSVersion"), "12.8.340.8");
  EXPECT_EQ(commands(1, 32).size(), 1u);
}

TEST_F(AttributesTest, AdditionalVersionsAndIplFileByGeneration) {
  struct Row {
    simhw::Lab lab;
    const char* id;
    std::function<void(json&)> state;
    const char* phyVersion;
    const char* phyConfig;
    const char* ipl;
  };
  const Row rows[] = {
      {iscsiLab(0x0712), "v0", [](json& s) { s["iplFileNumber"] = 7; }, "1.2.3", "0x10", "KV3I007A"},
      {iscsiLab(0x0712), "v0", [](json& s) { s["iplFileNumber"] = 114; }, "1.2.3", "0x10", "N/A"},
      {iscsiLab(0x0722), "v0", [](json& s) { s["iplFileNumber"] = 280, s["iplSuffix"] = 0x0B; }, "1.2.3", "0x10",
       "KV5I138B"},
      {iscsiLab(0x0722), "v0", [](json& s) { s["iplFileNumber"] = 0xFFFF; }, "1.2.3", "0x10", "N/A"},
      {iscsiLab(0x0722), "v0", [](json& s) { s["iplFileNumber"] = 300; }, "1.2.3", "0x10", "N/A"},
      {iscsiLab(0x0722), "v0", [](json& s) { s["iplFileName"] = "own.ipl", s["phyFirmware"] = ""; }, "N/A", "N/A",
       "own.ipl"},
      {korsitLab(), "cna1", [](json& s) { s["iplFileNumber"] = 7; }, "N/A", "N/A", "N/A"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ipl);
    restart(r.lab, r.id, r.state);
    EXPECT_EQ(stored({"Vandrel0"}, "PHYFirmwareVersion"), r.phyVersion);
    EXPECT_EQ(stored({"Vandrel0"}, "PHYConfigurationId"), r.phyConfig);
    EXPECT_EQ(stored({"Vandrel0"}, "IPLFileName"), r.ipl);
    EXPECT_EQ(stored({"Vandrel0"}, "UEFINICVersion"), r.lab.adapters[0].bootVersion);
  }
}

TEST_F(AttributesTest, PciExpressLinkOfIscsiAndNicFunctions) {
  restart(iscsiLab(0x0722), "v0");
  NODA_Node* iscsi = node({"Vandrel0", "iSCSIPhysicalHBA0"});
  struct Row {
    const char* registerHex;  // width byte, speed byte at 2
    const char* width;
    const char* speed;
  };
  const Row rows[] = {{"10000100", "unchanged", "2.5 GHz"},
                      {"16000200", "x16", "5.0 GHz"},
                      {"32000300", "x32", "8 GHz"},
                      {"08000900", "x8", "8 GHz"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.registerHex);
    simhw::cna::updateControllerState("v0", [&](json& s) { s["registers"]["pcieInfo"] = r.registerHex; });
    char width[NODA_VALUE_SIZE] = "unchanged", speed[NODA_VALUE_SIZE] = "unchanged";
    EXPECT_EQ(NODA_get_pcie_link_property(1, 0, 0, 0, iscsi, "PCIExpressBusWidth", width), 0);
    EXPECT_EQ(NODA_get_pcie_link_property(1, 0, 0, 0, iscsi, "PCIExpressLinkSpeed", speed), 0);
    EXPECT_STREQ(width, r.width);
    EXPECT_STREQ(speed, r.speed);
  }
  simhw::cna::injectStatus("", 6, 62, {{1, 0}});
  char text[NODA_VALUE_SIZE] = "";
  EXPECT_EQ(NODA_get_pcie_link_property(1, 0, 0, 0, iscsi, "PCIExpressBusWidth", text), 1);
  uint32_t code = 0;
  lastStatus(&code);
  EXPECT_EQ(code, 199u);

  // The lab's link as each driver reports it: 16 lanes of generation 2.
  simhw::Lab wide = iscsiLab(0x0722);
  wide.adapters[0].pcieWidth = 16;
  wide.adapters[0].pcieGen = 2;
  restart(wide, "v0");
  char width[NODA_VALUE_SIZE] = "", speed[NODA_VALUE_SIZE] = "";
  EXPECT_EQ(NODA_get_pcie_link_property(1, 0, 0, 0, node({"Vandrel0", "iSCSIPhysicalHBA0"}), "PCIExpressBusWidth", width), 0);
  EXPECT_STREQ(width, "x16");

  simhw::Lab nicLab = korsitLab();
  nicLab.adapters[0].pcieWidth = 16;
  nicLab.adapters[0].pcieGen = 2;
  restart(nicLab, "cna1");
  NODA_Node* nic = node({"Vandrel0", "NICPhysicalHBA0"});
  EXPECT_EQ(NODA_get_pcie_link_property(1, 0, 0, 0, nic, "PCIExpressBusWidth", width), 0);
  EXPECT_EQ(NODA_get_pcie_link_property(1, 0, 0, 0, nic, "PCIExpressLinkSpeed", speed), 0);
  EXPECT_STREQ(width, "x16");
  EXPECT_STREQ(speed, "5 GHz");
}

TEST_F(AttributesTest, HostSideFunctionProperties) {
  restart(korsitLab(), "cna1");
  NODA_Node* nic = node({"Vandrel0", "NICPhysicalHBA0"});
  NODA_Node* baseT = node({"Vandrel0", "PortDiscoveryAndConfiguration0", "BaseT10G"});
  ASSERT_NE(baseT, nullptr);
  simhw::cna::updateControllerState("cna1", [](json& s) { s["linkDownReason"] = 3; });
  EXPECT_EQ(NODA_get_over_temperature(baseT, 1), 0);
  EXPECT_EQ(stored({"Vandrel0", "PortDiscoveryAndConfiguration0", "BaseT10G"}, "PHYLinkDownReason"), "3");
  simhw::faults::onControl("", NODA_OID_LINK_DOWN_REASON, {simhw::faults::Step::fail(31)});
  EXPECT_EQ(NODA_get_over_temperature(baseT, 1), 0);
  EXPECT_EQ(stored({"Vandrel0", "PortDiscoveryAndConfiguration0", "BaseT10G"}, "PHYLinkDownReason"), "-1");

  EXPECT_EQ(NODA_update_nic_mtu(nic, 1), 0);
  EXPECT_EQ(stored({"Vandrel0", "NICPhysicalHBA0"}, "MTUSize"), "1500");
  simhw::faults::onControl("", NODA_OID_GEN_MAXIMUM_FRAME_SIZE, {simhw::faults::Step::fail(31)});
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA0"}, "MTUSize"), "<status 1>");
  EXPECT_NE(logText().find("Failed to get th MTUSize for this nic interface\n"), std::string::npos);
  EXPECT_EQ(NODA_update_nic_mac_address(nic), 0);
  EXPECT_EQ(stored({"Vandrel0", "NICPhysicalHBA0"}, "MACAddress").size(), 17u);
  EXPECT_EQ(stored({"Vandrel0", "NICPhysicalHBA0"}, "IfName"), noda_glob.nic_ifname[0]);
  EXPECT_EQ(NODA_set_not_supported_in_os(nic, "x"), 1);
  EXPECT_EQ(lastStatus(), "Setting this property is not supported in this OS.");

  char bus[NODA_VALUE_SIZE], device[NODA_VALUE_SIZE], function[NODA_VALUE_SIZE], serial[NODA_VALUE_SIZE];
  uint8_t record[NODA_CNTR_ATTRIBS_SIZE] = {};
  EXPECT_EQ(NODA_get_pci_bdf(1, 0, bus, device, function, serial, NODA_KIND_ISCSI_FUNCTION, record, 109), 1);
  EXPECT_EQ(NODA_get_pci_bdf(2, 0, bus, device, function, serial, NODA_KIND_NIC_FUNCTION, record, 109), 0);
  EXPECT_STREQ(function, "0x1");
  EXPECT_STREQ(serial, "0");
  EXPECT_EQ(NODA_get_pci_bdf(2, 0, bus, device, function, serial, NODA_KIND_NIC_FUNCTION, nullptr, 0), 1);
  char id[NODA_VALUE_SIZE];
  EXPECT_EQ(NODA_get_pci_ids(2, id), 0);
  EXPECT_STREQ(id, "0xe220");
}

TEST_F(AttributesTest, KorsitOemAnswersSerialsAndPersonalities) {
  struct Row {
    json oemBytes;
    const char* serialNumber;
    const char* makerSerial;
    const char* oemSerial;
    const char* personalities;
  };
  const Row rows[] = {
      {json::object(), "KV00001000", "KV4b563030", "OEMKV00001000", "NIC"},
      {json::parse(R"({"12": 255})"), "N/A", "KV4b563030", "N/A", "NIC"},
      {json::parse(R"({"13": 0})"), "N/A", "KV4b563030", "N/A", "NIC"},
      {json::parse(R"({"0": 255})"), "N/A", "N/A", "OEMKV00001000", "NIC"},
      {json::parse(R"({"0": 0})"), "N/A", "N/A", "OEMKV00001000", "NIC"},
      {json::parse(R"({"40": 0, "41": 5})"), "KV00001000", "KV4b563030", "OEMKV00001000", "NIC/FCoE"},
      {json::parse(R"({"40": 0, "41": 15})"), "KV00001000", "KV4b563030", "OEMKV00001000", "NIC/iSCSI/FCoE/RDMA"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.oemBytes.dump());
    restart(korsitLab(), "cna1", [&](json& s) { s["oemBytes"] = r.oemBytes; });
    EXPECT_EQ(stored({"Vandrel0"}, "SerialNumber"), r.serialNumber);
    EXPECT_EQ(stored({"Vandrel0", "OEM"}, "KorvatSerialNumber"), r.makerSerial);
    EXPECT_EQ(stored({"Vandrel0", "OEM"}, "OEMSerialNumber"), r.oemSerial);
    EXPECT_EQ(stored({"Vandrel0", "OEM"}, "PersonalityManagementWord"), "0x00000001");
    EXPECT_EQ(stored({"Vandrel0", "Personality"}, "AvailablePersonalities"), r.personalities);
  }
}

TEST_F(AttributesTest, OlderControllersShowTheirMakerSerialAndPersonalityText) {
  restart(iscsiLab(0x0712), "v0");
  EXPECT_EQ(stored({"Vandrel0", "OEM"}, "KorvatSerialNumber"), "KV4b563030303031303030");
  EXPECT_EQ(stored({"Vandrel0", "OEM"}, "OEMSerialNumber"), "OEMKV00001000");
  EXPECT_EQ(stored({"Vandrel0", "Personality"}, "AvailablePersonalities"), "NIC/iSCSI");
  // Kestrune: no personality query of its own; the default stays.
  restart(iscsiLab(0x0722), "v0");
  EXPECT_EQ(stored({"Vandrel0", "Personality"}, "AvailablePersonalities"), "NIC");
}

TEST_F(AttributesTest, SerialReadingNaLocksTheAdapterUnderItsBusNumber) {
  simhw::Lab lab = korsitLab();
  lab.adapters[0].serial = "N/A";
  restart(lab, "cna1");
  EXPECT_EQ(instances({"Vandrel0"}, "NICPhysicalHBA"), (std::vector<int32_t>{0, 1})) << "matched by bus and device";
  char name[NODA_VALUE_SIZE] = "";
  ASSERT_EQ(NODA_get_asic_serial_number(node({"Vandrel0", "OEM"}), name), 0);
  EXPECT_EQ(std::string(name), stored({"Vandrel0", "NICPhysicalHBA0", "PCI"}, "BusNumber"));
  EXPECT_EQ(std::string(name), "0x4");
  EXPECT_EQ(NODA_get_asic_serial_number(NODA_node_by_tag(0), name), 1) << "ROOT lies outside every adapter";
}

TEST_F(AttributesTest, LoopbackAndClearCountersSupport) {
  struct Row {
    simhw::Lab lab;
    bool loopback;
    const char* isLoopbackSupported;
    const char* clearCounters;
  };
  const Row rows[] = {{iscsiLab(0x0712), false, "False", "N/A"},
                      {iscsiLab(0x0712), true, "True", "N/A"},
                      {iscsiLab(0x0722), true, "True", "True"},
                      {korsitLab("v0"), true, "True", "N/A"}};
  for (const Row& r : rows) {
    restart(r.lab, "v0", [&](json& s) { s["loopbackSupported"] = r.loopback; });
    EXPECT_EQ(stored({"Vandrel0", "Diagnostics"}, "IsLoopbackSupported"), r.isLoopbackSupported);
    EXPECT_EQ(stored({"Vandrel0", "PortDiscoveryAndConfiguration0", "BaseT10G"}, "IsClearCountersSupported"),
              r.clearCounters);
  }
}

TEST_F(AttributesTest, OmnilectReadsTheManagementParameter) {
  restart(korsitLab(), "cna1");
  EXPECT_EQ(value({"Vandrel0"}, "Omnilect"), "Disabled");
  simhw::cna::updateControllerState("cna1", [](json& s) { s["registers"]["omnilect"] = "01"; });
  EXPECT_EQ(value({"Vandrel0"}, "Omnilect"), "Enabled");
  simhw::cna::injectStatus("", 1, 191, {{66, 0}});
  EXPECT_EQ(value({"Vandrel0"}, "Omnilect"), "N/A");
  simhw::cna::injectStatus("", 1, 191, {{1, 0}});
  uint32_t status = 0;
  value({"Vandrel0"}, "Omnilect", &status);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(lastStatus(), "Failed to get Omnilect parameter. Please check noda2d.log file for more information.");
}

}  // namespace
