// Setters and actions with the NODA calls they make, and the dumps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "cna/mal/MalValues.h"
#include "cna/mal/NodaAccess.h"
#include "mal_fixture.h"

namespace {

using namespace maltest;
using namespace mal;
using Calls = std::vector<std::string>;

class SettersTest : public MalTreeTest {
 protected:
  // An iSCSI function with its network groups and actions.
  void SetUp() override {
    MalTreeTest::SetUp();
    f_ = group(root(), "iSCSIPhysicalHBA");
    tcpip_ = group(group(f_, "Network"), "TCPIPConfiguration");
    props(tcpip_, {{"VLANEnabled", "true"}, {"VLANId", "7"}, {"Priority", ""}, {"DHCPEnabled", "True"},
                   {"InitiatorIPAddress", "0.0.0.0"}, {"InitiatorSubnetMask", "255.255.0.0"}, {"DefaultGateway", ""}});
    actions(tcpip_, {"VLANDisable", "ConfigureVLAN", "DHCPEnable", "DHCPDisable", "DeleteDefaultGateway",
                     "ConfigureIPAddress"});
    ipv6_ = group(tcpip_, "IPv6Configuration");
    props(ipv6_, {{"InitiatorLinkLocalAddress", "fe80::1"}, {"InitiatorRoutableAddress1", "2001::1"},
                  {"InitiatorRoutableAddress2", ""}, {"DefaultIPv6Gateway", ""}});
    actions(ipv6_, {"AutoAssignEnable", "AutoAssignDisable", "DeleteDefaultIpv6Gateway", "ConfigureIPv6Address"});
  }
  // A record that changes nothing.
  static MalTcpIpConfig unchanged() {
    MalTcpIpConfig c{};
    std::memset(c.DefaultGateway, 0xFF, 4);
    std::memset(c.DefaultIPv6Gateway.address, 0xFF, 16);
    c.VLANEnabled = 1;
    c.VLANId = c.Priority = c.DHCPEnabled = -1;
    return c;
  }
  NODA_Node* f_ = nullptr;
  NODA_Node* tcpip_ = nullptr;
  NODA_Node* ipv6_ = nullptr;
};

TEST_F(SettersTest, TcpIpConfigurationTable) {
  struct Row {
    const char* name;
    void (*edit)(MalTcpIpConfig&);
    std::vector<std::pair<std::string, std::vector<Answer>>> answers;
    uint32_t result;
    Calls calls;
  };
  const Row rows[] = {
      {"VLAN off while VLANEnabled reads lower-case true", [](MalTcpIpConfig& c) { c.VLANEnabled = 0; }, {}, 215, {}},
      {"priority -1 and an empty Priority", [](MalTcpIpConfig& c) { c.VLANId = 9; c.DHCPEnabled = 0; }, {}, 0,
       {"ConfigureVLAN(9,0)", "DHCPDisable()"}},
      {"mask only: the current address, 0.0.0.0 replaced",
       [](MalTcpIpConfig& c) { c.InitiatorSubnetMask[0] = 255; c.InitiatorSubnetMask[1] = 255; c.InitiatorSubnetMask[2] = 255; },
       {}, 0, {"ConfigureIPAddress(169.254.1.109,255.255.255.0)"}},
      {"gateway 255.255.255.255 alone", [](MalTcpIpConfig&) {}, {}, 215, {}},
      {"routable 2 only: three addresses",
       [](MalTcpIpConfig& c) { c.IPv6Enabled = 1; c.InitiatorRoutableAddress2.address[0] = 0x20; c.InitiatorRoutableAddress2.address[15] = 2; },
       {}, 0,
       {"AutoAssignDisable(-)", "ConfigureIPv6Address(0,fe80::1)", "ConfigureIPv6Address(1,2001::1)",
        "ConfigureIPv6Address(2,2000:0000:0000:0000:0000:0000:0000:0002)"}},
      {"DHCP without an address", [](MalTcpIpConfig& c) { c.DHCPEnabled = 1; }, {{"DHCPEnable", {{0, 33, ""}}}}, 121,
       {"DHCPEnable()"}},
      {"a refused gateway",
       [](MalTcpIpConfig& c) { c.DefaultGateway[0] = 10; c.DefaultGateway[1] = c.DefaultGateway[2] = 0; c.DefaultGateway[3] = 1; },
       {{"DefaultGateway", {{1, 50, ""}}}}, 21, {"set DefaultGateway=10.0.0.1"}},
      {"DHCP 5 after the VLAN step", [](MalTcpIpConfig& c) { c.VLANId = 3; c.DHCPEnabled = 5; }, {}, 21,
       {"ConfigureVLAN(3,0)"}},
      {"VLAN step then a failing re-enable of DHCP", [](MalTcpIpConfig& c) { c.VLANId = 3; },
       {{"DHCPEnable", {{1, 5, ""}, {1, 5, ""}}}}, 114,
       {"ConfigureVLAN(3,0)", "DHCPDisable()", "DHCPEnable()", "DHCPEnable()"}},
  };
  for (const Row& r : rows) {
    g_calls.clear();
    g_answers.clear();
    for (const auto& [name, answers] : r.answers) answer(name, answers);
    MalTcpIpConfig c = unchanged();
    r.edit(c);
    EXPECT_EQ(MAL_SetTcpIpConfig(tag(f_), &c), r.result) << r.name;
    EXPECT_EQ(g_calls, r.calls) << r.name;
  }
}

TEST_F(SettersTest, RestartDhcpReportsAFailingDisable) {
  answer("DHCPDisable", {{1, 5, ""}});
  EXPECT_EQ(MAL_RestartDhcp(tag(tcpip_)), 114u);
  EXPECT_EQ(g_calls, (Calls{"DHCPDisable()"}));
  g_calls.clear();
  answer("DHCPEnable", {{1, 5, ""}, {0, 33, ""}});
  EXPECT_EQ(MAL_RestartDhcp(tag(tcpip_)), 121u) << "the second try got no address";
}

TEST_F(SettersTest, ChapLoginOptionsAndNames) {
  NODA_Node* t = group(root(), "Target");
  NODA_Node* login = group(t, "TargetLoginOptions");
  props(login, {{"DataDigest", ""}, {"HeaderDigest", ""}, {"ImmediateData", ""}, {"InitialR2T", ""}});
  NODA_Node* auth = group(login, "Authentication");
  props(auth, {{"AuthenticationMethod", "One-Way CHAP"}, {"InitiatorCHAPName", "in"}, {"InitiatorSecret", "CurrentSecret1"},
               {"TargetCHAPName", "tn"}, {"TargetSecret", "CurrentTarget1"}});
  actions(auth, {"ConfigureCHAP", "DeleteCHAP"});

  MalAuthOptions o{};
  std::snprintf(o.AuthenticationMethod, sizeof o.AuthenticationMethod, "Mutual CHAP");
  std::snprintf(o.TargetSecret, sizeof o.TargetSecret, "%s", "12345678901");  // 11
  EXPECT_EQ(MAL_SetTargetAuthOptions(tag(t), &o), 21u);
  std::snprintf(o.TargetSecret, sizeof o.TargetSecret, "%s", "12345678901234567");  // 17
  EXPECT_EQ(MAL_SetTargetAuthOptions(tag(t), &o), 21u);
  EXPECT_TRUE(g_calls.empty()) << "nothing written";
  std::snprintf(o.TargetSecret, sizeof o.TargetSecret, "%s", "NewTargetKey1");
  EXPECT_EQ(MAL_SetTargetAuthOptions(tag(t), &o), 0u);
  EXPECT_EQ(g_calls, (Calls{"ConfigureCHAP(Mutual CHAP,in,CurrentSecret1,tn,NewTargetKey1)"}));

  g_calls.clear();
  std::snprintf(o.AuthenticationMethod, sizeof o.AuthenticationMethod, "none");
  EXPECT_EQ(MAL_SetTargetAuthOptions(tag(t), &o), 0u);
  EXPECT_EQ(g_calls, (Calls{"DeleteCHAP(-)"}));

  g_calls.clear();
  MalLoginOptions lo{};
  std::snprintf(lo.HeaderDigest, sizeof lo.HeaderDigest, "CRC32C");
  std::snprintf(lo.InitialR2T, sizeof lo.InitialR2T, "No");
  answer("InitialR2T", {{1, 6, ""}});
  EXPECT_EQ(MAL_SetTargetLoginOptions(tag(t), &lo), 0u) << "a refused InitialR2T is not reported";
  EXPECT_EQ(g_calls, (Calls{"set HeaderDigest=CRC32C", "set InitialR2T=No"}));
  int32_t value = -1;
  EXPECT_EQ(MAL_SetiSCSIPhysicalProperties(tag(f_), &value), 21u);
}

TEST_F(SettersTest, TargetsLoginsAndTables) {
  NODA_Node* l = group(root(), "LogicalHBA");
  actions(l, {"AddTarget"});
  MalTargetToAdd t{};
  std::snprintf(t.TargetName, sizeof t.TargetName, "iqn.t");
  t.address.ipv4[0] = 10;
  t.address.ipv4[3] = 7;
  EXPECT_EQ(MAL_AddTarget(tag(l), &t), 21u) << "port 0";
  t.PortNumber = 3260;
  EXPECT_EQ(MAL_AddTarget(tag(l), &t), 0u) << "no tag recorded";
  EXPECT_EQ(t.newTargetTag, 0);
  answer("AddTarget", {{0, 21, ""}});
  EXPECT_EQ(MAL_AddTarget(tag(l), &t), 120u);
  EXPECT_EQ(g_calls, (Calls{"AddTarget(iqn.t,10.0.0.7,3260,False)", "AddTarget(iqn.t,10.0.0.7,3260,False)"}));

  g_calls.clear();
  NODA_Node* target = group(root(), "Target");
  actions(target, {"Login"});
  MalLoginRequest r{};
  r.PortNumber = -1;
  r.ISIDQualifier = -1;
  EXPECT_EQ(MAL_TargetLogin(tag(target), &r), 0u);
  EXPECT_EQ(g_calls, (Calls{"Login(-,-,-,-,False)"})) << "0.0.0.0 is sent as absent";
  answer("Login", {{1, 25, ""}});
  EXPECT_EQ(MAL_TargetLogin(tag(target), &r), 206u);

  g_calls.clear();
  NODA_Node* routes = group(group(f_, "Network"), "Routes");  // no RouteTable under the real path
  (void)routes;
  NODA_Node* table = group(tcpip_, "RouteTable");
  actions(table, {"DeleteRouteTableEntry", "AddRouteTableEntry"});
  instance(table, "RouteTableEntry", 0);
  EXPECT_EQ(MAL_DeleteRouteTableEntry(tag(f_), tag(tcpip_)), 21u);
  MalRouteEntry e{{10, 2, 0, 0}, {255, 255, 255, 255}, {10, 0, 0, 1}, 0};
  EXPECT_EQ(MAL_AddRouteTableEntry(tag(f_), &e), 0u);
  EXPECT_EQ(g_calls, (Calls{"AddRouteTableEntry(10.2.0.0,255.255.255.255,10.0.0.1)"}));
}

TEST_F(SettersTest, PortFunctionAndControllerSettings) {
  NODA_Node* port = group(root(), "Port");
  prop(port, "PortState", "Disabled");
  actions(port, {"Beacon"});
  answer("Beacon", {{1, 236, ""}});
  MalPortSettings ps{1, 1};
  EXPECT_EQ(MAL_SetPortPhysicalProperties(tag(port), &ps), 147u);
  EXPECT_EQ(g_calls, (Calls{"set PortState=Enabled", "Beacon(60,0,Enabled)"}));

  NODA_Node* ctl = group(root(), "Ctl");
  NODA_Node* pers = group(ctl, "Personality");
  props(pers, {{"CurrentPersonality", "NIC"}, {"ConfiguredPersonality", "iSCSI"}, {"AvailablePersonalities", "a/b//c"}});
  actions(pers, {"SetPersonality"});
  MalPersonalityInfo info{};
  ASSERT_EQ(MAL_GetAdapterPersonalityInfo(tag(ctl), &info), 0u);
  EXPECT_EQ(info.count, 3u);
  EXPECT_EQ(std::string(info.available[2], 1), "c");
  answer("SetPersonality", {{1, 0, ""}, {1, 151, ""}});
  EXPECT_EQ(MAL_ChangeAdapterPersonality(tag(ctl), "FCoE"), 0u) << "code 0 counts as made";
  EXPECT_EQ(MAL_ChangeAdapterPersonality(tag(ctl), "FCoE"), 320u);
  answer("AvailablePersonalities", {{1, 176, ""}});
  EXPECT_EQ(MAL_GetAdapterPersonalityInfo(tag(ctl), &info), 311u);

  NODA_Node* links = group(ctl, "LinkReconfiguration");
  props(links, {{"ActiveLinkConfigID", "1"}, {"ConfiguredLinkConfigID", "2"}});
  for (int i = 0; i < 40; ++i)
    props(instance(links, "LinkConfig", i), {{"linkConfigID", std::to_string(i).c_str()}, {"LinkConfigDescription", "d"}});
  PortLinkReConfigInfo li{};
  ASSERT_EQ(MAL_GetLinkConfigInfo(tag(ctl), &li), 0u);
  EXPECT_EQ(li.count, 31u) << "32 read, id 0 not counted";
  EXPECT_EQ(li.configs[31].linkConfigID, 31u);
}

TEST_F(SettersTest, DcbSettings) {
  NODA_Node* port = group(root(), "Port");
  NODA_Node* dcbx = group(port, "DCBX");
  NODA_Node* vars = group(dcbx, "DCBXPortVars");
  props(vars, {{"OperatingVersion", "1"}, {"MaxVersion", "2"}, {"DCBXMode", "cee"}, {"DCBXState", "Auto"}});
  MalDcbxPortVars v{};
  ASSERT_EQ(MAL_GetDcbxPortVars(tag(port), &v), 0u);
  EXPECT_EQ(v.DCBXMode, 1);
  EXPECT_EQ(v.DCBXState, 2);

  NODA_Node* pgs = group(dcbx, "PriorityGroups");
  NODA_Node* admin = group(pgs, "AdministratorPGSetting");
  group(pgs, "OperationalPGSettings");
  for (int n = 0; n < 8; ++n) {
    NODA_Node* g = group(admin, ("PG" + std::to_string(n)).c_str());
    props(g, {{"PriorityMembership", n == 1 ? "1f" : "0"}, {"Bandwidth", "12"}});
    action(g, "ConfigurePGSettings");
  }
  MalPgProperties pg;
  std::memset(&pg, 0xFF, sizeof pg);
  ASSERT_EQ(MAL_SetPGSettings(tag(port), &pg), 0u);
  ASSERT_EQ(g_calls.size(), 8u);
  EXPECT_EQ(g_calls[0], "ConfigurePGSettings(0x0,12)");
  EXPECT_EQ(g_calls[1], "ConfigurePGSettings(0x1f,12)");

  g_calls.clear();
  NODA_Node* tlvs = group(group(dcbx, "ApplicationTLVGroups"), "AdministratorTLVSetting");
  action(tlvs, "DeleteApplicationTLV");
  for (int n : {0, 1, 3}) props(instance(tlvs, "ApplicationTLV", n), {{"OUI", "1"}});
  answer("DeleteApplicationTLV", {{1, 5, ""}, {1, 5, ""}, {1, 5, ""}, {1, 5, ""}, {1, 5, ""}, {1, 5, ""},
                                  {1, 5, ""}, {1, 5, ""}, {1, 5, ""}, {1, 5, ""}, {1, 5, ""}, {7, 7, ""},
                                  {1, 5, ""}, {0, 0, ""}, {0, 0, ""}});
  EXPECT_EQ(MAL_DeleteAllApplicationTLVs(tag(port)), 7u) << "instance 2 is absent, 3 refused";
  EXPECT_EQ(g_calls.size(), 15u);
  EXPECT_EQ(g_calls.front(), "DeleteApplicationTLV(14)");
}

TEST_F(SettersTest, PciDumpParsesEachSliceAndHoldsTheLockForItsStatus) {
  NODA_Node* pci = group(f_, "PCI");
  action(pci, "DumpiSCSIPCIConfigRegion");
  uint8_t expected[256];
  for (int i = 0; i < 256; ++i) expected[i] = static_cast<uint8_t>(i * 7);
  std::string first;
  for (int i = 0; i < 10; ++i) {
    char two[4];
    std::snprintf(two, sizeof two, "%02x ", expected[i]);
    first += two;
  }
  g_messages["DumpiSCSIPCIConfigRegion"] = {first};
  for (int slice = 1; slice < 4; ++slice) {
    std::string text;
    for (int i = 0; i < 64; ++i) {
      char two[5];
      std::snprintf(two, sizeof two, "%s%02x ", i > 0 && i % 16 == 0 ? "\n" : "", expected[slice * 64 + i]);
      text += two;
    }
    g_messages["DumpiSCSIPCIConfigRegion"].push_back(text);
  }
  // Another thread keeps resetting NODA's last status meanwhile.
  std::atomic<bool> stop{false};
  std::thread noise([&] {
    while (!stop) {
      int32_t found = 0;
      get_node_tag(0, "Nothing", &found, kNodaAny);
    }
  });
  uint8_t out[256];
  std::memset(out, 0xEE, sizeof out);
  const uint32_t result = MAL_DumpPCIConfigRegion(tag(f_), "DumpiSCSIPCIConfigRegion", out);
  stop = true;
  noise.join();
  ASSERT_EQ(result, 0u);
  EXPECT_EQ(std::memcmp(out, expected, 10), 0);
  EXPECT_EQ(out[10], 0xEE) << "beyond the ten tokens of slice 0";
  EXPECT_EQ(std::memcmp(out + 64, expected + 64, 192), 0);
  EXPECT_EQ(g_calls, (Calls{"DumpiSCSIPCIConfigRegion(0,64)", "DumpiSCSIPCIConfigRegion(64,64)",
                            "DumpiSCSIPCIConfigRegion(128,64)", "DumpiSCSIPCIConfigRegion(192,64)"}));
}

TEST_F(SettersTest, UpgradeFlashResults) {
  NODA_Node* ctl = group(root(), "Ctl");
  actions(ctl, {"UpgradeFlashROM"});
  answer("UpgradeFlashROM", {{0, 0, ""}, {1, 162, ""}});
  EXPECT_EQ(MAL_UpgradeFlash(tag(ctl), "image.ufi"), 0u);
  EXPECT_EQ(MAL_UpgradeFlash(tag(ctl), "image.ufi"), 162u);
  EXPECT_EQ(MAL_SetNodaDebugLevel(3), 114u) << "no NODADebugLevel under this ROOT";
}

// The maintenance actions: the event log is refreshed before it is
// cleared (a failed refresh clears nothing), FAT data and the iSCSI
// configuration are each one action, the debug level one property text.
TEST_F(SettersTest, MaintenanceActions) {
  NODA_Node* ctl = group(root(), "Ctl");
  actions(group(ctl, "EventLog"), {"RefreshEventLog", "ClearEventLog"});
  actions(group(ctl, "FATData"), {"ClearFATData"});
  NODA_Node* iscsi = group(ctl, "iSCSI");
  action(iscsi, "EraseConfiguration", {{"LogicalHBAInstanceNumber"}});
  prop(root(), "NODADebugLevel", "0");
  EXPECT_EQ(MAL_ClearEventLog(tag(ctl)), 0u);
  EXPECT_EQ(MAL_ClearFATData(tag(ctl)), 0u);
  EXPECT_EQ(MAL_RunEraseConfiguration(tag(iscsi)), 0u);
  EXPECT_EQ(MAL_SetNodaDebugLevel(3), 0u);
  EXPECT_EQ(g_calls, (Calls{"RefreshEventLog()", "ClearEventLog()", "ClearFATData()", "EraseConfiguration()",
                            "set NODADebugLevel=3"}));
  g_calls.clear();
  answer("RefreshEventLog", {{1, 0, ""}});
  EXPECT_EQ(MAL_ClearEventLog(tag(ctl)), 114u);
  EXPECT_EQ(g_calls, (Calls{"RefreshEventLog()"})) << "nothing cleared";
}

}  // namespace
