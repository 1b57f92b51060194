// The NIC and iSCSI functions' own settings through the engine against
// small simulated labs: vNIC, MAC addresses and the FCoE port name, SR-IOV
// by generation, virtual functions and the NIC function's live values,
// network boot, the bandwidth soft cap, VEPA and the highest PCI function
// number, and the NICCIM and CIM groups.
#include <filesystem>

#include "engine/noda_context.h"
#include "maint_labs.h"
#include "portcfg/noda_mac.h"
#include "portcfg/noda_softcap.h"
#include "portcfg_fixture.h"
#include "schema/noda_schema.h"

namespace nodatest {
namespace {

using nlohmann::json;
namespace cna = simhw::cna;

constexpr uint16_t kGen6 = 0x0730;

#define NIC0 "Vandrel0", "NICPhysicalHBA0"
#define VNIC NIC0, "vNIC"
#define BOOT NIC0, "NetworkBootConfiguration"
#define CIM NIC0, "CIM"
#define CONFIGURED "Vandrel0", "ProfileManagement", "ConfiguredProfile"

class FunctionsTest : public PortcfgTest {
 protected:
  // The converged adapter "cna0" whose iSCSI functions name the generation
  // and whose NIC functions (PCI functions 0 and 1) are carriers.
  void startGeneration(uint16_t iscsiId, const std::function<void(json&)>& model = {},
                       const std::function<void(simhw::Lab&)>& shape = {}) {
    simhw::Lab lab = carrierNicLab(iscsiId);
    if (shape) shape(lab);
    startWith(lab, "cna0", model);
    simhw::clearRequestLog();
  }
  void startKorsit(const std::function<void(json&)>& model = {}) {
    startWith(korsitLab("cna1"), "cna1", model);
    simhw::clearRequestLog();
  }
  static simhw::Function& nicOf(simhw::Lab& lab, uint32_t port) {
    for (auto& f : lab.adapters[0].ports[port].functions)
      if (f.kind == simhw::FunctionKind::Nic) return f;
    return lab.adapters[0].ports[port].functions[0];
  }
  // A property read with its status.
  static std::pair<std::string, uint32_t> read(std::initializer_list<const char*> path, const char* property) {
    uint32_t status = 0;
    std::string text = value(path, property, &status);
    return {text, status};
  }
  static void setController(const std::string& id, const std::function<void(json&)>& fn) {
    cna::updateControllerState(id, fn);
  }
  // PCI function descriptors whose SR-IOV state can change (flag 28).
  static std::vector<uint8_t> changeable(uint16_t pf, uint8_t sriov) {
    return cna::pcieDescriptor(pf, 1, 1, 0x9, sriov, 1u << 28);
  }
  static std::vector<uint8_t> head(const simhw::LoggedRequest& r) {
    return r.fields.value("requestHead", std::vector<uint8_t>{});
  }
};

// ---- vNIC --------------------------------------------------------------------------

TEST_F(FunctionsTest, VnicShowsTheFunctionsConfigurationAndItsLimitsOnlyWhileEnabled) {
  startGeneration(kKestrune);
  // No vNIC configuration: the firmware answers 213.
  EXPECT_EQ(read({VNIC}, "vNICEnabled"), std::make_pair(std::string("False"), 0u));
  EXPECT_EQ(read({VNIC}, "vNICName"), std::make_pair(std::string(""), 0u));
  simhw::clearRequestLog();
  EXPECT_EQ(read({VNIC}, "OuterVLANID"), std::make_pair(std::string(""), 0u));
  EXPECT_TRUE(commands(1, 64).empty());

  cna::updateProfileModel("cna0", [](json& m) {
    m["vnic"]["p0"] = {{"enabled", 1}, {"name", "blue"}, {"outerVlan", 12}, {"minBw", 100}, {"maxBw", 1000}};
  });
  EXPECT_EQ(value({VNIC}, "vNICEnabled"), "true");
  EXPECT_EQ(value({VNIC}, "vNICName"), "blue");
  simhw::clearRequestLog();
  EXPECT_EQ(value({VNIC}, "OuterVLANID"), "12");
  EXPECT_EQ(commands(1, 64).size(), 1u);
  // Units of 10 Mb/s: 100 is 1000 Mb/s.
  EXPECT_EQ(value({VNIC}, "MinBandwidth"), "100");
  EXPECT_EQ(value({VNIC}, "MaxBandwidth"), "1000");
  EXPECT_EQ(value({"Vandrel0", "iSCSIPhysicalHBA0", "Network", "NICConfiguration", "vNIC"}, "vNICEnabled"), "true");

  // A name without terminator ends with the answer.
  cna::updateProfileModel("cna0", [](json& m) {
    m["vnic"]["p0"] = {{"enabled", 1}, {"rawName", std::string(176, 'a')}};
  });
  EXPECT_EQ(value({VNIC}, "vNICName"), std::string(88, '\xaa'));
}

TEST_F(FunctionsTest, KorsitRefusesTheNicFunctionsVnic) {
  startKorsit();
  EXPECT_EQ(read({VNIC}, "vNICEnabled").second, 1u);
  EXPECT_EQ(lastCode(), 259u);
  EXPECT_EQ(read({VNIC}, "MinBandwidth").second, 1u);
}

// ---- MAC addresses and the FCoE port name ----------------------------------------------

TEST_F(FunctionsTest, FactoryMacComesFromTheListEntryOfThePciFunction) {
  simhw::Lab lab;
  startGeneration(kVk2, {}, [&](simhw::Lab& l) {
    nicOf(l, 1).pciFunction = 3;
    for (auto& f : l.adapters[0].ports[1].functions)
      if (f.kind == simhw::FunctionKind::Iscsi) f.pciFunction = 1;
    lab = l;
  });
  lab.normalize();
  const std::string expected = simhw::macText(nicOf(lab, 1).mac);
  EXPECT_EQ(stored({"Vandrel0", "NICPhysicalHBA1", "PCI"}, "FunctionNumber"), "0x3");
  EXPECT_EQ(stored({"Vandrel0", "NICPhysicalHBA1"}, "FactoryDefaultMACAddress"), expected);
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA1"}, "PermanentMACAddress"), expected);
  EXPECT_EQ(set({"Vandrel0", "NICPhysicalHBA1"}, "PermanentMACAddress", "02-00-00-00-00-01"), 1u);
  EXPECT_EQ(lastCode(), 70u);
}

TEST_F(FunctionsTest, FactoryMacOfAFunctionBeyondTheListFailsWithoutAQuery) {
  startGeneration(kVk3, {}, [](simhw::Lab& l) { nicOf(l, 0).pciFunction = 9; });
  NODA_Node* nic = node({NIC0});
  ASSERT_NE(nic, nullptr);
  EXPECT_EQ(stored({NIC0}, "FactoryDefaultMACAddress"), "00:00:00:00:00:00");
  EXPECT_EQ(NODA_update_fd_mac(NODA_get_vk_port_number(nic), nic, 2), 1);
  EXPECT_EQ(lastCode(), 76u);
  EXPECT_TRUE(commands(1, 1).empty());
}

TEST_F(FunctionsTest, FactoryMacOfAnUnreadableFunctionNumberFailsWithoutAQuery) {
  startGeneration(kVk3);
  NODA_Node* nic = node({NIC0});
  ASSERT_NE(nic, nullptr);
  ASSERT_EQ(NODA_set_child_value(node({NIC0, "PCI"}), "FunctionNumber", "0x3z"), 0);
  simhw::clearRequestLog();
  EXPECT_EQ(NODA_update_fd_mac(NODA_get_vk_port_number(nic), nic, 2), 1);
  EXPECT_TRUE(commands(1, 1).empty());
  EXPECT_NE(logText().find("NODA_update_fd_mac: pf num is invalid\n"), std::string::npos);
}

TEST_F(FunctionsTest, LaterGenerationKeepsTheDefaultMacsWithoutACommand) {
  startGeneration(kGen6);
  NODA_Node* nic = node({NIC0});
  ASSERT_NE(nic, nullptr);
  EXPECT_EQ(NODA_update_fd_mac(NODA_get_vk_port_number(nic), nic, 2), 0);
  EXPECT_TRUE(mailboxRequests().empty());
  EXPECT_EQ(value({NIC0}, "PermanentMACAddress"), "00:00:00:00:00:00");
  EXPECT_EQ(value({"Vandrel0", "iSCSIPhysicalHBA0", "Network", "NICConfiguration"}, "PermanentMACAddress"),
            "00:00:00:00:00:00");
}

TEST_F(FunctionsTest, VolatileMacIsWrittenOnlyWhenItsTextChanges) {
  startGeneration(kKestrune, [](json& m) { m["semiVolatileMac"]["p0"] = "02aabbccddee"; });
  EXPECT_EQ(value({BOOT}, "VolatileMACAddress"), "02-aa-bb-cc-dd-ee");
  simhw::clearRequestLog();
  EXPECT_EQ(set({BOOT}, "VolatileMACAddress", "02-AA-BB-CC-DD-EE"), 0u);
  EXPECT_TRUE(commands(21, 4).empty());
  EXPECT_EQ(set({BOOT}, "VolatileMACAddress", "02:aa:bb:cc:dd:01"), 0u);
  const auto sent = commands(21, 4);
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint8_t> h = head(sent[0]);
  ASSERT_GE(h.size(), 10u);
  EXPECT_EQ(std::vector<uint8_t>(h.begin(), h.begin() + 10),
            (std::vector<uint8_t>{0x01, 0, 0, 0x80, 0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0x01}));
  EXPECT_EQ(value({BOOT}, "VolatileMACAddress"), "02-aa-bb-cc-dd-01");

  // Five groups, or six and a separator, within the 17 characters.
  for (const char* bad : {"002-0aa-0bb-0cc-d", "02-aa-bb-cc-dd-e-"}) {
    simhw::clearRequestLog();
    EXPECT_EQ(set({BOOT}, "VolatileMACAddress", bad), 1u) << bad;
    EXPECT_EQ(lastCode(), 17u) << bad;
    EXPECT_TRUE(commands(21, 4).empty()) << bad;
  }
  simhw::cna::injectStatus("", 21, 4, {{1, 0}});
  EXPECT_EQ(set({BOOT}, "VolatileMACAddress", "02-aa-bb-cc-dd-02"), 1u);
  EXPECT_EQ(lastCode(), 328u);

  // A reboot loses the semi-volatile address.
  cna::reboot("cna0");
  EXPECT_EQ(value({BOOT}, "VolatileMACAddress"), "00-00-00-00-00-00");
}

TEST_F(FunctionsTest, Vk2HasNoVolatileMac) {
  startGeneration(kVk2);
  EXPECT_EQ(value({BOOT}, "VolatileMACAddress"), "N/A");
  EXPECT_EQ(set({BOOT}, "VolatileMACAddress", "02-aa-bb-cc-dd-ee"), 1u);
  EXPECT_EQ(lastCode(), 291u);
  EXPECT_TRUE(commands(21, 4).empty());
}

TEST_F(FunctionsTest, FcoePortNameComesFromThePortsPath) {
  simhw::Lab lab = kestruneLab("k5", true);
  startWith(lab, "k5");
  lab.normalize();
  std::string wwpn;
  for (const auto& f : lab.adapters[0].ports[0].functions)
    if (f.kind == simhw::FunctionKind::Fcoe) wwpn = simhw::wwnText(f.fc.wwpn);
  EXPECT_EQ(value({"Vandrel0", "PortDiscoveryAndConfiguration0"}, "FCoEWWPN"), wwpn);
  // A port without a function of the library has no path: nothing is asked.
  NODA_set_child_value(node({"Vandrel0", "PortDiscoveryAndConfiguration1"}), "PortNumber", "3");
  simhw::clearRequestLog();
  EXPECT_EQ(value({"Vandrel0", "PortDiscoveryAndConfiguration1"}, "FCoEWWPN"), "00:00:00:00:00:00:00:00");
  EXPECT_TRUE(commands(1, 121).empty());
}

TEST_F(FunctionsTest, ConfiguredProfileFunctionMacIsThatOfItsPciFunction) {
  simhw::Lab lab;
  startGeneration(kKestrune, {}, [&](simhw::Lab& l) { lab = l; });
  lab.normalize();
  EXPECT_EQ(value({CONFIGURED, "Port0", "Function0"}, "MACAddress"), simhw::macText(nicOf(lab, 0).mac));
  const auto sent = commands(1, 147);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("pf", 0), 1);
}

// ---- SR-IOV --------------------------------------------------------------------------------

TEST_F(FunctionsTest, SriovStateByGeneration) {
  struct Row {
    const char* name;
    uint16_t generation;
    std::function<void(json&)> model;
    std::string shown;
    bool profileQuery;
  };
  const std::vector<Row> rows = {
      {"VK2", kVk2, {}, "N/A", false},
      {"capability bit 6", kKestrune, {}, "N/A", false},
      {"not changeable", kKestrune,
       [](json& m) { m["configured"] = hexList({cna::pcieDescriptor(0, 1, 1, 0x9, 1, 0)}); }, "N/A", true},
      {"changeable, on", kKestrune, [](json& m) { m["configured"] = hexList({changeable(0, 1)}); }, "Enabled", true},
      // The last descriptor of the function decides.
      {"two of the function", kKestrune,
       [](json& m) { m["configured"] = hexList({changeable(0, 1), changeable(0, 0)}); }, "Disabled", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startGeneration(row.generation, row.model);
    if (std::string(row.name) == "capability bit 6") setController("cna0", [](json& s) { s["functionCapabilities"] = 0x40; });
    EXPECT_EQ(read({NIC0}, "SRIOVState"), std::make_pair(row.shown, 0u));
    EXPECT_EQ(!commands(1, 164).empty(), row.profileQuery);
    if (row.shown == "N/A") {
      simhw::clearRequestLog();
      EXPECT_EQ(set({NIC0}, "SRIOVState", "Enabled"), 1u);
      EXPECT_EQ(lastCode(), 247u);
      EXPECT_TRUE(commands(1, 165).empty());
    }
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(FunctionsTest, FunctionNumberInAnyBaseSelectsTheSameDescriptor) {
  startGeneration(kKestrune, [](json& m) { m["configured"] = hexList({changeable(3, 1), changeable(0, 0)}); });
  NODA_Node* pci = node({NIC0, "PCI"});
  for (const char* number : {"0x3", "3", "03"}) {
    NODA_set_child_value(pci, "FunctionNumber", "%s", number);
    EXPECT_EQ(value({NIC0}, "SRIOVState"), "Enabled") << number;
  }
  NODA_set_child_value(pci, "FunctionNumber", "3z");
  EXPECT_EQ(read({NIC0}, "SRIOVState").second, 1u);
}

TEST_F(FunctionsTest, KestruneEnableRewritesThePcieFunctionsOfTheConfiguredProfile) {
  startGeneration(kKestrune, [](json& m) {
    m["configured"] = hexList({changeable(0, 0), cna::functionDescriptor(0x51, 0, 0), cna::pcieDescriptor(1, 1, 1, 0x9),
                               cna::functionDescriptor(0x51, 1, 1), cna::pcieDescriptor(2, 1, 2, 0x6),
                               cna::pcieDescriptor(3, 1, 2, 0x6), cna::portDescriptor(0, 4), cna::portDescriptor(1, 4)});
  });
  EXPECT_EQ(value({NIC0}, "SRIOVState"), "Disabled");
  simhw::clearRequestLog();
  EXPECT_EQ(set({NIC0}, "SRIOVState", "Enabled"), 0u);
  EXPECT_EQ(lastCode(), 252u);
  const auto sent = commands(1, 165);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("payloadLength", 0), 4 * 88 + 76);
  const auto sets = profileSets();
  ASSERT_EQ(sets[0].size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sets[0][i][0], 0x50) << i;
  const auto& target = sets[0][0];
  EXPECT_EQ(target[12], 1);
  EXPECT_EQ(target[16] | target[17] << 8, 255);
  EXPECT_EQ(sets[0][1][16] | sets[0][1][17] << 8, 0);
  const auto& types = sets[0][4];
  ASSERT_EQ(types.size(), 68u);
  EXPECT_EQ(types[0], 0x56);
  EXPECT_EQ(types[52], 1);
  EXPECT_EQ(types[53], 1);
  EXPECT_EQ(types[54], 0);
  // The write leaves the shown value; the next read shows the adapter's.
  EXPECT_EQ(stored({NIC0}, "SRIOVState"), "Disabled");
  EXPECT_EQ(stored({CONFIGURED, "Port0", "Function0"}, "SRIOVState"), "Enabled");
  EXPECT_EQ(value({NIC0}, "SRIOVState"), "Enabled");
}

TEST_F(FunctionsTest, Vk3WithoutProfilesUsesTheAdapterConfiguration) {
  struct Row {
    const char* name;
    json entries;
    std::string shown;
  };
  const std::vector<Row> rows = {
      {"own entry", json::array({{{"pf", 0}, {"sriov", 1}}}), "Enabled"},
      // An entry with byte 5 or 6 set describes something else of the function.
      {"byte 5 set", json::array({{{"pf", 0}, {"state", 1}, {"sriov", 1}}, {{"pf", 0}, {"sriov", 0}}}), "Disabled"},
      {"byte 6 set only", json::array({{{"pf", 0}, {"type", 1}, {"sriov", 1}}}), "N/A"},
      {"not applicable", json::array({{{"pf", 0}, {"sriov", 255}}}), "N/A"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startGeneration(kVk3, [&](json& m) {
      m["profileQuery"] = false;
      m["vkConf"] = row.entries;
    });
    EXPECT_EQ(read({NIC0}, "SRIOVState"), std::make_pair(row.shown, 0u));
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(FunctionsTest, Vk3AdapterConfigurationWrites) {
  startGeneration(kVk3, [](json& m) {
    m["profileQuery"] = false;
    m["vkConf"] = json::array({{{"pf", 0}, {"sriov", 0}}, {{"pf", 1}, {"sriov", 0}}});
  });
  cna::injectStatus("", 1, 165, {{1, 30}, {1, 30}, {1, 30}});
  EXPECT_EQ(set({NIC0}, "SRIOVState", "Enabled"), 0u);
  EXPECT_EQ(lastCode(), 252u);
  EXPECT_EQ(value({NIC0}, "SRIOVState"), "Enabled");
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA1"}, "SRIOVState"), "Disabled");

  // Enabling is refused while UMC is on.
  cna::injectStatus("", 1, 82, {{1, 104}});
  EXPECT_EQ(set({NIC0}, "SRIOVState", "Disabled"), 1u);
  EXPECT_EQ(lastCode(), 253u);

  // Without an entry the state reads "N/A": refused before any write.
  cna::updateProfileModel("cna0", [](json& m) { m["vkConf"] = json::array({{{"pf", 1}, {"sriov", 0}}}); });
  simhw::clearRequestLog();
  EXPECT_EQ(set({NIC0}, "SRIOVState", "Enabled"), 1u);
  EXPECT_EQ(lastCode(), 247u);
  EXPECT_TRUE(commands(1, 82).empty());
}

TEST_F(FunctionsTest, Vk3LegacyWriteWithoutAnEntryFails) {
  // The profile shows the state, the one-descriptor write is unknown, and
  // the adapter configuration has no entry of the function.
  startGeneration(kVk3, [](json& m) {
    m["configured"] = hexList({changeable(0, 0)});
    m["vkConf"] = json::array({{{"pf", 1}, {"sriov", 0}}});
  });
  cna::injectStatus("", 1, 165, {{1, 30}});
  EXPECT_EQ(set({NIC0}, "SRIOVState", "Enabled"), 1u);
  EXPECT_EQ(lastCode(), 242u);
  EXPECT_EQ(commands(1, 81).size(), 1u);
  EXPECT_TRUE(commands(1, 82).empty());
}

TEST_F(FunctionsTest, KorsitReadsTheCommonProfile) {
  struct Row {
    const char* name;
    json entries;
    int claimed;
    std::string shown;
  };
  const std::vector<Row> rows = {
      {"disabled", json::array({{{"pf", 0}, {"state", 1}, {"type", 1}, {"sriov", 0}}}), -1, "Disabled"},
      {"enabled", json::array({{{"pf", 0}, {"state", 1}, {"type", 1}, {"sriov", 1}}}), -1, "Enabled"},
      {"function off", json::array({{{"pf", 0}, {"state", 0}, {"type", 1}, {"sriov", 1}}}), -1, "N/A"},
      {"count beyond the slots", json::array({{{"pf", 5}, {"state", 1}, {"type", 1}}}), 400, "N/A"},
      {"count beyond 512", json::array({{{"pf", 0}, {"state", 1}, {"type", 1}, {"sriov", 1}}}), 600, "N/A"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startKorsit([&](json& m) {
      m["commonProfile"] = row.entries;
      if (row.claimed >= 0) m["commonClaimed"] = row.claimed;
    });
    EXPECT_EQ(read({NIC0}, "SRIOVState"), std::make_pair(row.shown, 0u));
    EXPECT_EQ(set({NIC0}, "SRIOVState", "Enabled"), 1u);
    EXPECT_EQ(lastCode(), 247u);
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(FunctionsTest, ConfiguredProfileSriovStateLivesInTheFile) {
  startGeneration(kKestrune);
  EXPECT_EQ(value({CONFIGURED, "Port0", "Function0"}, "SRIOVState"), "N/A");
  EXPECT_EQ(set({CONFIGURED, "Port0", "Function0"}, "SRIOVState", "Enabled"), 0u);
  EXPECT_EQ(value({CONFIGURED, "Port0", "Function0"}, "SRIOVState"), "Enabled");
  EXPECT_NE(readData("config_prof.txt").find(",0x0,NIC,Enabled\n"), std::string::npos);
  EXPECT_TRUE(commands(1, 165).empty());
  // A file that cannot be rewritten keeps the value.
  std::filesystem::create_directories(dataPath("temp_cprof.txt"));
  EXPECT_EQ(set({CONFIGURED, "Port0", "Function0"}, "SRIOVState", "Disabled"), 1u);
  EXPECT_EQ(stored({CONFIGURED, "Port0", "Function0"}, "SRIOVState"), "Enabled");
  EXPECT_NE(readData("config_prof.txt").find(",0x0,NIC,Enabled\n"), std::string::npos);
}

TEST_F(FunctionsTest, OlderGenerationsShowNoProfileSriovState) {
  startGeneration(kVk3);
  // These adapters build no configured ports; one made here stands for it.
  NODA_Node* port = create_ConfiguredProfile_Port(node({CONFIGURED}), nullptr, nullptr, nullptr);
  ASSERT_NE(create_ConfiguredProfile_Function(port, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(set({CONFIGURED, "Port0", "Function0"}, "SRIOVState", "Enabled"), 0u);
  EXPECT_EQ(value({CONFIGURED, "Port0", "Function0"}, "SRIOVState"), "N/A");
}

// ---- virtual functions and the NIC function's live values ------------------------------------

TEST_F(FunctionsTest, RefreshShowsTheAllocatedVirtualFunctions) {
  startGeneration(kKestrune);
  cna::setVfRecords("cna0", 0,
                    {{0, true, {0x02, 0, 0, 0, 0, 0x10}, 0, 500, 7},
                     {1, true, {}, 20, 100, 0},
                     {3, true, {}, 0, 100, 1, true},
                     {4, false},
                     {5}});
  ASSERT_EQ(refresh({NIC0}), 0u);
  const auto ids = instances({NIC0}, "NICLogicalHBA");
  ASSERT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(stored({NIC0, "NICLogicalHBA0"}, "VFID"), "0");
  EXPECT_EQ(stored({NIC0, "NICLogicalHBA1"}, "VFID"), "1");
  EXPECT_EQ(stored({NIC0, "NICLogicalHBA2"}, "VFID"), "5");
  EXPECT_EQ(value({NIC0, "NICLogicalHBA0"}, "VLANID"), "0");
  EXPECT_EQ(value({NIC0, "NICLogicalHBA0"}, "LinkStatus"), "Up");
  EXPECT_EQ(value({NIC0, "NICLogicalHBA0"}, "MACAddress"), "02-00-00-00-00-10");
  EXPECT_EQ(value({NIC0, "NICLogicalHBA0"}, "TxRate"), "500");
  EXPECT_EQ(value({NIC0, "NICLogicalHBA1"}, "VLANID"), "20");
  EXPECT_EQ(value({NIC0, "NICLogicalHBA1"}, "LinkStatus"), "Down");
  for (const char* property : {"MACAddress", "VLANID", "TxRate"}) {
    EXPECT_EQ(set({NIC0, "NICLogicalHBA0"}, property, property[0] == 'M' ? "02-00-00-00-00-01" : "10"), 1u);
    EXPECT_EQ(lastCode(), 261u) << property;
  }
  cna::setVfRecords("cna0", 0, {});
  ASSERT_EQ(refresh({NIC0}), 0u);
  EXPECT_TRUE(instances({NIC0}, "NICLogicalHBA").empty());
}

TEST_F(FunctionsTest, NicFunctionLinkAndMtuComeFromItsDriver) {
  startGeneration(kKestrune);
  struct Row {
    uint32_t media;
    std::string shown;
  };
  // A state neither connected nor disconnected keeps the shown value.
  for (const Row& row : {Row{0, "Up"}, Row{1, "Down"}, Row{7, "Down"}, Row{0, "Up"}, Row{9, "Up"}}) {
    cna::updateNicDriverState("cna0", 0, [&](json& s) { s["mediaState"] = row.media; });
    EXPECT_EQ(value({NIC0}, "LogicalLinkStatus"), row.shown) << row.media;
  }
  cna::updateNicDriverState("cna0", 0, [](json& s) { s["maxFrameSize"] = 9000; });
  EXPECT_EQ(value({NIC0}, "MTUSize"), "9000");
}

// ---- network boot --------------------------------------------------------------------------

TEST_F(FunctionsTest, BootStateFollowsTheExpansionRomBitOfTheFunction) {
  struct Row {
    uint16_t generation;
    uint32_t mask;
    std::string shown;
  };
  // Function 9: bit 1 (9 AND 7) on VK3, bit 9 on Kestrune.
  const std::vector<Row> rows = {
      {kVk3, 1u << 1, "Enabled"}, {kVk3, 1u << 9, "N/A"}, {kKestrune, 1u << 9, "Enabled"}, {kKestrune, 1u << 1, "N/A"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown + " " + std::to_string(row.generation));
    startGeneration(row.generation, {}, [](simhw::Lab& l) { nicOf(l, 0).pciFunction = 9; });
    setController("cna0", [&](json& s) {
      s["bootRomMask"] = row.mask;
      s["registers"]["bootConfig"] = "0102030104050607";
    });
    EXPECT_EQ(value({BOOT}, "NetworkBootState"), row.shown);
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(FunctionsTest, BootMethodByte) {
  startGeneration(kKestrune);
  for (const auto& [byte, method] : std::vector<std::pair<std::string, std::string>>{
           {"00", "PXE"}, {"01", "PXE"}, {"02", "iBFT"}, {"07", "iBFT"}}) {
    setController("cna0", [&](json& s) { s["registers"]["bootConfig"] = "010000" + byte + "00000000"; });
    EXPECT_EQ(value({BOOT}, "NetworkBootMethod"), method) << byte;
  }
  EXPECT_EQ(value({BOOT}, "AvailableNetworkBootMethods"), "PXE");
}

TEST_F(FunctionsTest, SetNetworkBootChangesTheStateAndMethodBytesOnly) {
  startGeneration(kVk3, {}, [](simhw::Lab&) {});
  setController("cna0", [](json& s) { s["registers"]["bootConfig"] = "01aabb02ccddeeff"; });
  EXPECT_EQ(act({BOOT}, "SetNetworkBoot", {"Disabled", "iBFT"}), 0u);
  EXPECT_EQ(cna::controllerState("cna0")["registers"]["bootConfig"], "00aabb00ccddeeff");
  EXPECT_EQ(stored({BOOT}, "NetworkBootState"), "Disabled");
  EXPECT_EQ(act({BOOT}, "SetNetworkBoot", {"Enabled", "iBFT"}), 1u);
  EXPECT_EQ(lastCode(), 273u);
  EXPECT_EQ(act({BOOT}, "SetNetworkBoot", {"Enabled"}), 1u);
  EXPECT_EQ(lastCode(), 274u);
  EXPECT_EQ(act({BOOT}, "SetNetworkBoot", {"Enabled", "PXE"}), 0u);
  EXPECT_EQ(cna::controllerState("cna0")["registers"]["bootConfig"], "01aabb01ccddeeff");

  // The expansion ROM leaves the function out: refused before any write.
  setController("cna0", [](json& s) { s["bootRomMask"] = 0; });
  simhw::clearRequestLog();
  EXPECT_EQ(act({BOOT}, "SetNetworkBoot", {"Enabled", "PXE"}), 1u);
  EXPECT_EQ(lastCode(), 272u);
  EXPECT_TRUE(commands(1, 67).empty());
}

TEST_F(FunctionsTest, ConfigureVlanTakesTheShownPriorityWhenNoneIsGiven) {
  startGeneration(kKestrune, [](json& m) { m["vlan"]["p0"] = {{"id", 7}, {"priority", 5}}; });
  EXPECT_EQ(value({BOOT}, "VLANPriority"), "5");
  simhw::clearRequestLog();
  EXPECT_EQ(act({BOOT}, "ConfigureVLAN", {"100"}), 0u);
  auto sent = commands(21, 4);
  ASSERT_EQ(sent.size(), 1u);
  std::vector<uint8_t> h = head(sent[0]);
  ASSERT_GE(h.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(h.begin(), h.begin() + 4), (std::vector<uint8_t>{0x02, 0, 0, 0x80}));
  EXPECT_EQ(h[12] | h[13] << 8, 100);
  EXPECT_EQ(h[14], 5);
  EXPECT_EQ(h[15], 0x80);
  EXPECT_EQ(value({BOOT}, "VLANId"), "100");
  EXPECT_EQ(act({BOOT}, "ConfigureVLAN", {"200", "3"}), 0u);
  EXPECT_EQ(value({BOOT}, "VLANPriority"), "3");
}

// ---- bandwidth soft cap ---------------------------------------------------------------------

TEST_F(FunctionsTest, SoftCapIsTheShareOfThePortSpeed) {
  struct Row {
    uint8_t speedCode;
    uint32_t min, max;
    std::string shownMin, shownMax;
    bool queried;
  };
  const std::vector<Row> rows = {
      {4, 25, 100, "25", "100", true},  // 10 Gb/s
      {3, 15, 100, "1.5", "10", true},  // 1 Gb/s
      {6, 15, 30, "37.5", "75", true},  // 25 Gb/s
      {0, 25, 100, "0", "0", false},    // link down
      {2, 25, 100, "0", "0", false},    // below 1 Gb/s
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.speedCode));
    startGeneration(kKestrune, [&](json& m) {
      m["running"] = hexList({cna::functionDescriptor(0x51, 0, 0, {}, row.min, row.max)});
    });
    setController("cna0", [&](json& s) { s["speedCode"]["p0"] = row.speedCode; });
    EXPECT_EQ(value({NIC0}, "MinBitsPerSecond"), row.shownMin);
    EXPECT_EQ(value({NIC0}, "MaxBitsPerSecond"), row.shownMax);
    EXPECT_EQ(!commands(1, 164).empty(), row.queried);
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

TEST_F(FunctionsTest, SoftCapTextsAndTheOlderGenerations) {
  char text[NODA_VALUE_SIZE];
  NODA_softcap_text(10, 25, text);
  EXPECT_STREQ(text, "25");
  NODA_softcap_text(1, 15, text);
  EXPECT_STREQ(text, "1.5");
  EXPECT_EQ(NODA_softcap_speed_gbps(8), 100u);
  EXPECT_EQ(NODA_softcap_speed_gbps(9), 0u);

  // A function number no descriptor carries leaves the value.
  startGeneration(kKestrune, [](json& m) { m["running"] = hexList({cna::functionDescriptor(0x51, 5, 0, {}, 25, 100)}); });
  EXPECT_EQ(read({NIC0}, "MinBitsPerSecond"), std::make_pair(std::string("0"), 0u));
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }

  startKorsit();
  EXPECT_EQ(value({NIC0}, "MinBitsPerSecond"), "N/A");
  EXPECT_EQ(read({NIC0}, "MaxBitsPerSecond").second, 1u);
  EXPECT_EQ(lastCode(), 259u);
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }

  startGeneration(kVk2, [](json&) {});
  setController("cna0", [](json& s) { s["nicMaxBps"] = 40; });
  EXPECT_EQ(value({NIC0}, "MaxBitsPerSecond"), "40");
  EXPECT_EQ(value({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iSCSIQoS"}, "MinBitsPerSecond"), "N/A");
  EXPECT_EQ(value({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iSCSIQoS"}, "MaxBitsPerSecond"), "N/A");
}

TEST_F(FunctionsTest, IscsiSoftCapReadsTheIscsiDescriptor) {
  startGeneration(kKestrune, [](json& m) { m["running"] = hexList({cna::functionDescriptor(0x52, 2, 0, {}, 30, 60)}); });
  EXPECT_EQ(value({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iSCSIQoS"}, "MinBitsPerSecond"), "30");
  EXPECT_EQ(value({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iSCSIQoS"}, "MaxBitsPerSecond"), "60");
}

// ---- VEPA and the highest PCI function number -----------------------------------------------------

TEST_F(FunctionsTest, VepaNeedsSriovAndWritesTheForwardingModeOfThePort) {
  startGeneration(kKestrune, [](json& m) { m["configured"] = hexList({changeable(0, 0), changeable(1, 0)}); });
  EXPECT_EQ(value({NIC0}, "VEPAState"), "Disabled");
  simhw::clearRequestLog();
  EXPECT_EQ(set({NIC0}, "VEPAState", "Enabled"), 1u);
  EXPECT_EQ(lastCode(), 297u);
  EXPECT_TRUE(commands(1, 152).empty());
  EXPECT_TRUE(commands(1, 153).empty());

  cna::updateProfileModel("cna0", [](json& m) { m["configured"] = hexList({changeable(0, 1), changeable(1, 1)}); });
  // Letter case ignored: the shown state is asked for again and kept.
  simhw::clearRequestLog();
  EXPECT_EQ(set({"Vandrel0", "NICPhysicalHBA1"}, "VEPAState", "disabled"), 0u);
  EXPECT_TRUE(commands(1, 153).empty());
  EXPECT_EQ(set({"Vandrel0", "NICPhysicalHBA1"}, "VEPAState", "Enabled"), 0u);
  const auto sent = commands(1, 153);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("switchMode", 0), 3);
  EXPECT_EQ(sent[0].fields.value("switchWord", 0u), 0x80000001u);
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA1"}, "VEPAState"), "Enabled");
  EXPECT_EQ(value({NIC0}, "VEPAState"), "Disabled");

  cna::injectStatus("", 1, 152, {{66, 0}});
  EXPECT_EQ(read({NIC0}, "VEPAState"), std::make_pair(std::string("N/A"), 1u));
}

TEST_F(FunctionsTest, OlderGenerationsHaveNoVepa) {
  startGeneration(kVk3);
  EXPECT_EQ(value({NIC0}, "VEPAState"), "N/A");
  EXPECT_EQ(set({NIC0}, "VEPAState", "Enabled"), 1u);
  EXPECT_EQ(lastCode(), 297u);
  EXPECT_EQ(value({CONFIGURED}, "MaxFunctionNumber"), "N/A");
}

TEST_F(FunctionsTest, AriSettingsAndSetMaxFunctionNumber) {
  startGeneration(kKestrune);
  setController("cna0", [](json& s) {
    s["ariIpl"] = 7;
    s["ariNext"] = 15;
    s["ariSettable"] = true;
  });
  // Decided on the value shown: refused before the first read.
  EXPECT_EQ(act({CONFIGURED}, "SetMaxFunctionNumber", {"15"}), 1u);
  EXPECT_EQ(lastCode(), 316u);
  EXPECT_EQ(value({CONFIGURED}, "MaxFunctionNumber"), "15");
  EXPECT_EQ(value({CONFIGURED}, "IPLMaxFunctionNumber"), "7");
  EXPECT_EQ(value({CONFIGURED}, "SettableMaxFunctionNumber"), "Yes");
  EXPECT_EQ(act({CONFIGURED}, "SetMaxFunctionNumber", {"8"}), 1u);
  EXPECT_EQ(lastStatus(), "Invalid Value.");
  EXPECT_EQ(lastCode(), 6u);
  simhw::clearRequestLog();
  EXPECT_EQ(act({CONFIGURED}, "SetMaxFunctionNumber", {}), 0u);
  EXPECT_EQ(lastCode(), 280u);
  auto sent = commands(1, 95);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("ariWord", 0u), 0x80000000u);
  EXPECT_EQ(value({CONFIGURED}, "MaxFunctionNumber"), "7");
  EXPECT_FALSE(instances({CONFIGURED}, "Port").empty());
  EXPECT_EQ(act({CONFIGURED}, "SetMaxFunctionNumber", {"15"}), 0u);
  cna::reboot("cna0");
  EXPECT_EQ(cna::controllerState("cna0").value("activeMaxPf", 0), 15);

  cna::injectStatus("", 1, 94, {{1, 30}});
  EXPECT_EQ(value({CONFIGURED}, "IPLMaxFunctionNumber"), "N/A");
  cna::injectStatus("", 1, 94, {{1, 0}});
  EXPECT_EQ(read({CONFIGURED}, "IPLMaxFunctionNumber").second, 1u);
  EXPECT_EQ(lastCode(), 314u);
}

// ---- NICCIM and CIM -------------------------------------------------------------------------

TEST_F(FunctionsTest, NicCimDescribesTheAdaptersNicFunctions) {
  startWith(kestruneLab("k5"), "k5");
  for (const char* property : {"ControllerType", "ProtocolSupported", "PortControllerName"})
    EXPECT_EQ(value({"Vandrel0", "NICCIM"}, property), "N/A") << property;
  EXPECT_EQ(value({"Vandrel0", "NICCIM"}, "MaxSupportedController"), "0");
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }

  startGeneration(kKestrune);
  EXPECT_EQ(value({"Vandrel0", "NICCIM"}, "ControllerType"), "Ethernet");
  EXPECT_EQ(value({"Vandrel0", "NICCIM"}, "ProtocolSupported"), "IEEE P802.3ae");
  EXPECT_EQ(value({"Vandrel0", "NICCIM"}, "MaxSupportedController"), "2");
  EXPECT_EQ(value({"Vandrel0", "NICCIM"}, "PortControllerName"),
            "Korvat Arkavellon at " + stored({NIC0, "PCI"}, "BusNumber") + ":" + stored({NIC0, "PCI"}, "DeviceNumber"));
  EXPECT_EQ(value({CIM}, "ProtocolIfType"), "Ethernet CSMA/CD");
  EXPECT_EQ(value({CIM}, "LinkTechnology"), "Ethernet");
  EXPECT_EQ(value({CIM}, "EnabledCapabilities"), "LoadBalancing,FailOver,WakeOnLAN");
}

TEST_F(FunctionsTest, CimShowsTheHostInterfaceOfTheFunctionsMac) {
  startGeneration(kKestrune, {}, [](simhw::Lab& l) {
    nicOf(l, 0).ip.address = "fe80::1:2";
    nicOf(l, 0).ip.mask = "64";
    nicOf(l, 1).ip.address = "192.168.5.7";
    nicOf(l, 1).ip.gateway = "192.168.5.1";
    nicOf(l, 1).ip.dhcp = true;
  });
  EXPECT_EQ(value({CIM}, "IPProtocolIfType"), "Ipv6");
  EXPECT_EQ(value({CIM}, "IPv4Address"), "0.0.0.0");
  EXPECT_EQ(value({CIM}, "IPv6Address"), "fe80::1:2");
  EXPECT_EQ(value({CIM}, "IPProtocolEndPointName"), "fe80::1:2");
  EXPECT_EQ(value({CIM}, "AddressOrigin"), "Static");

  const std::initializer_list<const char*> cim1 = {"Vandrel0", "NICPhysicalHBA1", "CIM"};
  EXPECT_EQ(value(cim1, "IPProtocolIfType"), "IPv4");
  EXPECT_EQ(value(cim1, "IPv4Address"), "192.168.5.7");
  EXPECT_EQ(value(cim1, "IPv6Address"), "0000:0000:0000:0000");
  EXPECT_EQ(value(cim1, "IPProtocolEndPointName"), "192.168.5.7");
  EXPECT_EQ(value(cim1, "SubnetMask"), "255.255.255.0");
  EXPECT_EQ(value(cim1, "GateWay"), "192.168.5.1");
  EXPECT_EQ(value(cim1, "AddressOrigin"), "DHCP");

  cna::updateNicDriverState("cna0", 0, [](json& s) { s["hostInterface"] = false; });
  EXPECT_EQ(value({CIM}, "AddressOrigin"), "N/A");
  EXPECT_EQ(value({CIM}, "IPProtocolIfType"), "N/A");
  EXPECT_EQ(value({CIM}, "IPProtocolEndPointName"), "0.0.0.0");
}

}  // namespace
}  // namespace nodatest
