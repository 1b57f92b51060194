// The MAL_ operations by node group: network boot, VPD, VN-tag, firmware
// logging, the 10GBASE-T PHY, port speed, logical NICs, node paths,
// channels, FRU VPD and profiles, with the NODA calls they make.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cna/mal/MalOperations.h"
#include "mal_fixture.h"

namespace {

using namespace maltest;
using namespace mal;
using Calls = std::vector<std::string>;

class OperationsTest : public MalTreeTest {
 protected:
  template <typename Fill>
  void instances(NODA_Node* parent, const char* type, int count, Fill fill) {
    for (int i = 0; i < count; ++i) fill(instance(parent, type, i), i);
  }
  NODA_Node* nicWithBoot() {
    NODA_Node* nic = group(root(), "NICPhysicalHBA");
    NODA_Node* boot = group(nic, "NetworkBootConfiguration");
    actions(boot, {"SetNetworkBoot", "ConfigureVLAN"});
    prop(boot, "VolatileMACAddress");
    return nic;
  }
};

// ---- network boot, VPD, transmit throttle, VN-tag ------------------------

TEST_F(OperationsTest, NetworkBootActions) {
  const uint32_t nic = tag(nicWithBoot());
  EXPECT_EQ(MAL_SetNetbootParams(nic, nullptr, 0), 0u);
  EXPECT_EQ(MAL_SetNetbootParams(nic, nullptr, 1), 0u);
  EXPECT_EQ(MAL_SetNetbootParams(nic, "PXE", 1), 0u);
  EXPECT_EQ(MAL_SetNetbootVLAN(nic, 12, 3), 0u);
  // A failure whose last status reads 0 is still a failure.
  answer("SetNetworkBoot", {{1, 0, ""}});
  EXPECT_EQ(MAL_SetNetbootParams(nic, "PXE", 1), 114u);
  EXPECT_EQ(MAL_SetNetbootParams(nic, std::string(256, 'm').c_str(), 1), 4u);
  EXPECT_EQ(g_calls, (Calls{"SetNetworkBoot(Disabled,-)", "SetNetworkBoot(Enabled,-)", "SetNetworkBoot(Enabled,PXE)",
                            "ConfigureVLAN(12,3)", "SetNetworkBoot(Enabled,PXE)"}));

  const uint8_t ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t mac[6] = {0x00, 0x1F, 0x2B, 0x00, 0x00, 0x0A};
  EXPECT_EQ(MAL_SetPermanentMacAddress(nic, ones), 106u);
  EXPECT_EQ(MAL_SetVolatileMACAddress(nic, mac), 0u);
  EXPECT_EQ(g_calls.back(), "set VolatileMACAddress=00-1f-2b-00-00-0a");
}

TEST_F(OperationsTest, VpdPieces) {
  NODA_Node* f = group(root(), "NICPhysicalHBA");
  uint8_t bytes[1536] = {};
  uint32_t size = 1023;
  EXPECT_EQ(MAL_GetVPDData(tag(f), bytes, &size), 7u);  // before the missing group is looked up
  NODA_Node* vpd = group(f, "VPD");
  for (int i = 0; i < 9; ++i) prop(vpd, ("VPDData" + std::to_string(i)).c_str(), "");
  size = 1024;
  EXPECT_EQ(MAL_GetVPDData(tag(f), bytes, &size), 0u);
  EXPECT_EQ(size, 0u);
  NODA_set_child_value(vpd, "VPDData0", "%s", "ABC");
  NODA_set_child_value(vpd, "VPDData8", "%s", "1f");
  size = 1024;
  EXPECT_EQ(MAL_GetVPDData(tag(f), bytes, &size), 0u);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(bytes[0], 0xAB);
  EXPECT_EQ(bytes[1], 0x0C);
  EXPECT_EQ(bytes[2], 0x1F);
}

TEST_F(OperationsTest, ThrottleAndVnTag) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  props(port, {{"TxThrottle", "N/A"}, {"VNTagState", "enabled"}});
  int32_t throttle = 5;
  EXPECT_EQ(MAL_GetTxThrottle(tag(port), &throttle), 0u);
  EXPECT_EQ(throttle, 0);
  EXPECT_EQ(MAL_SetTxThrottle(tag(port), 40), 0u);
  EXPECT_EQ(stored(port, "TxThrottle"), "40");
  EXPECT_EQ(MAL_SetVNTagState(tag(port), 1), 0u);
  EXPECT_EQ(MAL_SetVNTagState(tag(port), 0), 247u);
  EXPECT_EQ(stored(port, "VNTagState"), "Disabled");
  NODA_Node* bare = group(root(), "Bare");
  int32_t state = 0;
  EXPECT_EQ(MAL_GetVNTagState(tag(bare), &state), 251u);
  // A busy adapter leaves the state unknown too, and nothing is written.
  answer("VNTagState", {{14, 14, "busy"}, {14, 14, "busy"}});
  EXPECT_EQ(MAL_GetVNTagState(tag(port), &state), 251u);
  EXPECT_EQ(MAL_SetVNTagState(tag(port), 1), 251u);
  EXPECT_EQ(stored(port, "VNTagState"), "Disabled");

  EXPECT_EQ(MAL_VNTagConfigProvisionInfo(tag(port), 2, "p"), 251u);
  instances(port, "VNTagProfile", 2, [&](NODA_Node* p, int i) {
    prop(p, "FunctionNumber", i == 0 ? "4" : "5");
    action(p, "ConfigureProvisionInfo");
  });
  EXPECT_EQ(MAL_VNTagConfigProvisionInfo(tag(port), 2, "p"), 114u);
  EXPECT_EQ(MAL_VNTagConfigProvisionInfo(tag(port), 5, "profile-5"), 0u);
  answer("ConfigureProvisionInfo", {{1, 0, ""}});
  EXPECT_EQ(MAL_VNTagConfigProvisionInfo(tag(port), 4, "x"), 114u);
  EXPECT_EQ(g_calls.back(), "ConfigureProvisionInfo(x)");
}

// ---- firmware logging and core dumps ----------------------------------------

class LoggingTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    ctl_ = group(root(), "Vandrel");
    data_ = group(ctl_, "ExtFATData");
    props(data_, {{"MaxLogEntries", "100"}, {"LogEntrySize", "64"}, {"LoggingType", "ExtFAT"},
                  {"MaxLoggingFunctions", "8"}, {"MaxLoggingPorts", "4"}, {"SupportedModes", ""}});
    actions(data_, {"RetrieveARMLog", "EnableLoggingOnAllModules", "DisableLoggingOnAllModules",
                    "SetDefaultLoggingConfiguration"});
    action(ctl_, "RetrieveArkavellonCoreDump");
  }
  NODA_Node* module(int i, int modes) {
    NODA_Node* m = instance(data_, "ExtFATModule", i);
    prop(m, "ModuleString", "MOD");
    for (int j = 0; j < modes; ++j) {
      NODA_Node* g = group(m, ("ExtFATMode" + std::to_string(j)).c_str());
      props(g, {{"Mode", j == 0 ? "UART" : "RAM"}, {"PortMask", "1f"}, {"PCIFunctionMask", "0x1FF"},
                {"TraceLevel", "3"}});
    }
    return m;
  }
  void modes(const char* list) {
    NODA_set_child_value(data_, "SupportedModes", "%s", list);
  }
  NODA_Node* ctl_ = nullptr;
  NODA_Node* data_ = nullptr;
};

TEST_F(LoggingTest, ConfigurationModeCounts) {
  struct Row {
    const char* modes;
    int modeGroups;
    int32_t modeCount;
  };
  for (const Row& row : {Row{"", 0, 0}, Row{"UART,RAM", 2, 2}, Row{"a,b,c,d,e,f", 4, 4}}) {
    SCOPED_TRACE(row.modes);
    NODA_free_hierarchies();
    SetUp();
    modes(row.modes);
    module(0, row.modeGroups);
    auto c = std::make_unique<MalExtFatLogConfig>();
    std::memset(c.get(), 0, sizeof *c);
    ASSERT_EQ(MAL_GetExtFATLogConfig(tag(ctl_), c.get()), 0u);  // missing modes would give 114
    EXPECT_EQ(c->modeCount, row.modeCount);
    EXPECT_EQ(c->moduleCount, 1);
    EXPECT_EQ(c->MaxLogEntries, 100);
    EXPECT_STREQ(c->LoggingType, "ExtFAT");
    EXPECT_STREQ(c->modules[0].ModuleString, "MOD");
    if (row.modeCount > 0) {
      EXPECT_STREQ(c->modules[0].modes[0].Mode, "UART");
      EXPECT_EQ(c->modules[0].modes[0].PortMask, 0xFu);
      EXPECT_EQ(c->modules[0].modes[0].PCIFunctionMask, 0xFFu);
      EXPECT_EQ(c->modules[0].modes[0].TraceLevel, 3);
    }
  }
}

TEST_F(LoggingTest, SeventyModulesReportSixtyFour) {
  for (int i = 0; i < 70; ++i) module(i, 0);
  auto c = std::make_unique<MalExtFatLogConfig>();
  std::memset(c.get(), 0, sizeof *c);
  ASSERT_EQ(MAL_GetExtFATLogConfig(tag(ctl_), c.get()), 0u);
  EXPECT_EQ(c->moduleCount, 64);
}

TEST_F(LoggingTest, ModuleConfigAndActions) {
  NODA_Node* m = module(0, 2);
  MalExtFatModule entry{};
  std::snprintf(entry.modes[0].Mode, sizeof entry.modes[0].Mode, "%s", "USB");
  EXPECT_EQ(MAL_SetExtFATModuleConfig(tag(m), &entry), 21u);
  EXPECT_TRUE(g_calls.empty());
  std::snprintf(entry.modes[0].Mode, sizeof entry.modes[0].Mode, "%s", "RAM");
  entry.modes[0].PortMask = 0x3;
  entry.modes[0].PCIFunctionMask = 0xFFFFFFFF;
  entry.modes[0].TraceLevel = -1;
  EXPECT_EQ(MAL_SetExtFATModuleConfig(tag(m), &entry), 0u);
  EXPECT_EQ(g_calls, (Calls{"set PortMask=0x3"}));
  g_calls.clear();

  answer("RetrieveARMLog", {{1, 205, "empty"}, {1, 7, "bad"}});
  EXPECT_EQ(MAL_RetrieveARMLog(tag(ctl_), "arm.log", "Live"), 108u);
  EXPECT_EQ(MAL_RetrieveARMLog(tag(ctl_), "arm.log", "Live"), 33u);
  const int32_t flags[4] = {1, 0, 0, 0};
  EXPECT_EQ(MAL_DisableLoggingOnAllModules(tag(ctl_), flags), 0u);
  EXPECT_EQ(MAL_EnableLoggingOnAllModules(tag(ctl_), 2, flags), 0u);
  EXPECT_EQ(MAL_SetDefaultLoggingConfiguration(tag(ctl_)), 0u);
  answer("RetrieveArkavellonCoreDump", {{1, 239, "reboot"}, {1, 0, ""}});
  EXPECT_EQ(MAL_RetrieveCoreDump(tag(ctl_), "core.bin", ""), 239u);
  // An action that fails without a status of its own wrote no dump.
  EXPECT_EQ(MAL_RetrieveCoreDump(tag(ctl_), "core.bin", "live"), 114u);
  EXPECT_EQ(MAL_RetrieveCoreDump(tag(ctl_), "core.bin", "live"), 0u);
  EXPECT_EQ(g_calls, (Calls{"RetrieveARMLog(arm.log,Live)", "RetrieveARMLog(arm.log,Live)",
                            "DisableLoggingOnAllModules(Yes,No,No,No)", "EnableLoggingOnAllModules(2,Yes,No,No,No)",
                            "SetDefaultLoggingConfiguration()", "RetrieveArkavellonCoreDump(core.bin,-)",
                            "RetrieveArkavellonCoreDump(core.bin,live)", "RetrieveArkavellonCoreDump(core.bin,live)"}));
}

// ---- 10GBASE-T ---------------------------------------------------------------

TEST_F(OperationsTest, BaseT10GWithoutThePhyGroup) {
  const uint32_t port = tag(group(root(), "PortDiscoveryAndConfiguration"));
  Mal10GBaseTAttributes a{};
  Mal10GBaseTStatistics s{};
  Mal10GBaseTTdrResults r{};
  uint32_t result = 0;
  const std::function<uint32_t()> ops[] = {
      [&] { return MAL_10GBaseT_GetAttributes(port, &a); }, [&] { return MAL_10GBaseT_GetStatistics(port, &s); },
      [&] { return MAL_10GBaseT_ClearCounters(port); },    [&] { return MAL_10GBaseT_GetSelfTestResult(port, &result); },
      [&] { return MAL_10GBaseT_GetTDRResults(port, &r); }, [&] { return MAL_10GBaseT_SetCableNVP(port, 70); },
      [&] { return MAL_10GBaseT_RunSelfTest(port); },      [&] { return MAL_10GBaseT_RunTDR(port); }};
  for (const auto& op : ops) EXPECT_EQ(op(), 114u);
}

TEST_F(OperationsTest, BaseT10GReadsAndActions) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  NODA_Node* phy = group(port, "BaseT10G");
  props(phy, {{"TimeSinceLinkHigh", "1"}, {"TimeSinceLinkLow", "2"}, {"AverageMSEPairA", "3"},
              {"AverageMSEPairB", "4"}, {"AverageMSEPairC", "5"}, {"AverageMSEPairD", "6"}, {"LDPCFrameHigh", "7"},
              {"LDPCFrameLow", "8"}, {"PHYCRC8High", "9"}, {"PHYCRC8Low", "10"}, {"Temperature", "N/A"},
              {"10GBaseTDiagStatus", "a0"}, {"PairASNR", "1f"}, {"PairBSNR", "2"}, {"PairCSNR", "3"},
              {"PairDSNR", "4"}, {"PhyLinkDownReason", "2"}, {"MDIPLLEventCounter", "11"},
              {"10GEMIEventCounter", "12"}, {"IsClearCountersSupported", "No"}, {"SelfTestResult", "0"}});
  actions(phy, {"ClearCounters", "SelfTest", "RunTDR"});
  Mal10GBaseTAttributes a{};
  EXPECT_EQ(MAL_10GBaseT_GetAttributes(tag(port), &a), 0u);  // no NVPValue: not reported
  EXPECT_EQ(a.PairSNR[0], 0x1Fu);
  EXPECT_EQ(a.DiagStatus, 0xA0u);
  EXPECT_EQ(a.Temperature, 0u);
  EXPECT_EQ(a.PHYCRC8Low, 10u);
  EXPECT_EQ(a.PhyLinkDownReason, 2u);
  Mal10GBaseTStatistics s{};
  EXPECT_EQ(MAL_10GBaseT_GetStatistics(tag(port), &s), 0u);  // no PHYFrameCounter
  EXPECT_EQ(s.PHYFrameCounter, 0u);
  EXPECT_EQ(s.MDIPLLEventCounter, 11u);
  EXPECT_EQ(s.EMIEventCounter10G, 12u);

  EXPECT_EQ(MAL_10GBaseT_ClearCounters(tag(port)), 14u);
  EXPECT_TRUE(g_calls.empty());
  NODA_set_child_value(phy, "IsClearCountersSupported", "%s", "n/a");
  EXPECT_EQ(MAL_10GBaseT_ClearCounters(tag(port)), 0u);
  answer("RunTDR", {{1, 9, "cable"}});
  EXPECT_EQ(MAL_10GBaseT_RunTDR(tag(port)), 114u);
  EXPECT_EQ(MAL_10GBaseT_RunSelfTest(tag(port)), 0u);
  EXPECT_EQ(g_calls, (Calls{"ClearCounters()", "RunTDR()", "SelfTest()"}));
}

// ---- port speed, logical NICs, portals, paths -------------------------------

TEST_F(OperationsTest, PortSpeedOutcomes) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  action(port, "SetPortSpeed");
  const std::pair<uint32_t, uint32_t> rows[] = {{6, 432},   {7, 432},   {223, 432}, {222, 433}, {224, 431},
                                                {225, 430}, {226, 248}, {229, 248}, {240, 0},   {260, 434},
                                                {99, 114}};
  for (const auto& [code, status] : rows) {
    answer("SetPortSpeed", {{1, code, ""}});
    EXPECT_EQ(MAL_SetPhyPortSpeedSettings(tag(port), "10Gb", 3, 3), status) << code;
  }
  g_calls.clear();
  EXPECT_EQ(MAL_SetPhyPortSpeedSettings(tag(port), nullptr, 2, -1), 0u);
  EXPECT_EQ(MAL_SetPhyPortSpeedSettings(tag(port), "1Gb", 4, 1), 4u);
  EXPECT_EQ(g_calls, (Calls{"SetPortSpeed(-,Auto-Negotiate,-)"}));

  props(port, {{"ANSpeedsSupported", "1Gb,10Gb"}, {"ForceSpeedsSupported", "10Gb"}, {"ConfiguredSpeed", "N/A"},
               {"Mode", "Auto-Negotiate"}, {"DACCableLength", "5"}});
  MalPortSpeedSettings s{};
  s.Mode = 9;
  s.DACCableLength = -7;
  EXPECT_EQ(MAL_GetPhyPortSpeedSettings(tag(port), &s), 251u);
  EXPECT_EQ(s.Mode, 9u);
  EXPECT_EQ(s.DACCableLength, -7);
  NODA_set_child_value(port, "ConfiguredSpeed", "%s", "10Gb");
  EXPECT_EQ(MAL_GetPhyPortSpeedSettings(tag(port), &s), 0u);
  EXPECT_EQ(s.Mode, 2u);
  EXPECT_EQ(s.DACCableLength, 5);
  EXPECT_STREQ(s.ANSpeedsSupported, "1Gb,10Gb");
}

TEST_F(OperationsTest, LogicalNics) {
  NODA_Node* nic = group(root(), "NICPhysicalHBA");
  instances(nic, "NICLogicalHBA", 3, [&](NODA_Node* l, int i) {
    props(l, {{"MACAddress", ("00-1f-2b-00-00-0" + std::to_string(i)).c_str()}, {"LinkStatus", "Up"},
              {"VLANID", "20"}, {"TxRate", "n"}});
  });
  uint8_t macs[3 * 6] = {};
  uint32_t count = 2;
  EXPECT_EQ(MAL_GetNicLogicalHbaMacs(tag(nic), &count, macs), 7u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(MAL_GetNicLogicalHbaMacs(tag(nic), &count, macs), 0u);
  EXPECT_EQ(macs[17], 2);
  const uint8_t second[6] = {0x00, 0x1F, 0x2B, 0x00, 0x00, 0x01};
  const uint8_t none[6] = {0x00, 0x1F, 0x2B, 0x00, 0x00, 0x09};
  uint32_t found = 0;
  EXPECT_EQ(MAL_FindNicLogicalHbaByMac(tag(nic), none, &found), 260u);
  EXPECT_EQ(MAL_FindNicLogicalHbaByMac(tag(nic), second, &found), 0u);
  EXPECT_EQ(found, tag(NODA_find_child(nic, "NICLogicalHBA1", NODA_KIND_GROUP)));
  MalLogicalNicLink link{};
  link.flag1 = 1;
  EXPECT_EQ(MAL_GetNicLogicalHbaLinkInfo(tag(nic), second, &link), 0u);
  EXPECT_STREQ(link.LinkStatus, "Up");
  EXPECT_EQ(link.VLANID, 20);
  EXPECT_EQ(link.flag1, 0);
}

TEST_F(OperationsTest, PortalsBootAndErase) {
  NODA_Node* target = group(root(), "Target");
  actions(target, {"AddTargetPortal", "EraseNICConfiguration"});
  MalTargetPortal p{};
  p.flags = kMalFlagIPv6;
  p.address.ipv6[0] = 0x20;
  p.address.ipv6[1] = 0x01;
  p.address.ipv6[15] = 0x01;
  EXPECT_EQ(MAL_AddTargetPortToTarget(tag(target), &p), 21u);  // port 0
  p.TargetPortNumber = 3260;
  EXPECT_EQ(MAL_AddTargetPortToTarget(tag(target), &p), 0u);
  answer("AddTargetPortal", {{1, 214, "exists"}});
  EXPECT_EQ(MAL_AddTargetPortToTarget(tag(target), &p), 120u);
  answer("EraseNICConfiguration", {{55, 0, ""}, {3, 0, ""}, {14, 14, "busy"}});
  EXPECT_EQ(MAL_EraseConfiguration(tag(target), "EraseNICConfiguration", 0), 247u);
  EXPECT_EQ(MAL_EraseConfiguration(tag(target), "EraseNICConfiguration", 0xFF), 114u);
  EXPECT_EQ(MAL_EraseConfiguration(tag(target), "EraseNICConfiguration", 0), 114u) << "busy";
  EXPECT_EQ(g_calls, (Calls{"AddTargetPortal(2001:0000:0000:0000:0000:0000:0000:0001,3260)",
                            "AddTargetPortal(2001:0000:0000:0000:0000:0000:0000:0001,3260)",
                            "EraseNICConfiguration()", "EraseNICConfiguration(-)", "EraseNICConfiguration()"}));
  NODA_Node* session = group(root(), "Session");
  prop(session, "iSCSIBoot", "false");
  EXPECT_EQ(MAL_SetSessioniSCSIBoot(tag(session), 2), 21u);
  EXPECT_EQ(MAL_SetSessioniSCSIBoot(tag(session), 1), 0u);
  EXPECT_EQ(stored(session, "iSCSIBoot"), "true");
}

TEST_F(OperationsTest, NodePaths) {
  NODA_Node* ctl = instance(root(), "Vandrel", 0);
  NODA_Node* port = group(ctl, "Port");
  prop(port, "State", "Enabled");
  prop(port, "TargetSecret", "TopSecret1234", NODA_NODE_SECRET);
  action(port, "Configure", {{"Mode", NODA_PARAM_REQUIRED}, {"Speed", 0}});

  int32_t t = -1;
  int32_t parent = -1;
  char shortPath[] = "/x";
  EXPECT_EQ(MAL_ResolveNodaPath(shortPath, &t, &parent), 4u);
  char doubled[] = "//Vandrel0\\Port";
  EXPECT_EQ(MAL_ResolveNodaPath(doubled, &t, &parent), 0u);
  EXPECT_EQ(t, static_cast<int32_t>(tag(port)));
  EXPECT_EQ(parent, static_cast<int32_t>(tag(ctl)));
  char missing[] = "/Vandrel0/Nope";
  EXPECT_EQ(MAL_ResolveNodaPath(missing, &t, &parent), 27u);
  EXPECT_EQ(t, 0);

  char value[8] = {};
  uint32_t size = 5;
  int32_t code = -1;
  char state[] = "/Vandrel0/Port/State";
  EXPECT_EQ(MAL_GetNodaPropValFromPath(state, value, &size, &code), 7u);
  EXPECT_EQ(size, 7u);
  size = sizeof value;
  char state2[] = "/Vandrel0/Port/State";
  EXPECT_EQ(MAL_GetNodaPropValFromPath(state2, value, &size, &code), 0u);
  EXPECT_STREQ(value, "Enabled");
  char secret[] = "/Vandrel0/Port/TargetSecret";
  size = sizeof value;
  EXPECT_EQ(MAL_GetNodaPropValFromPath(secret, value, &size, &code), 0u);
  EXPECT_STREQ(value, "");
  char set[] = "/Vandrel0/Port/State";
  EXPECT_EQ(MAL_SetNodaPropValFromPath(set, "Disabled", 9, &code), 0u);
  EXPECT_EQ(stored(port, "State"), "Disabled");

  int32_t status = -1;
  const char* bare[] = {"Mode"};
  char act[] = "/Vandrel0/Port/Configure";
  EXPECT_EQ(MAL_DoNodaActionFromPath(act, 1, bare, &status), 4u);
  const char* onlySpeed[] = {"speed=10"};
  char act2[] = "/Vandrel0/Port/Configure";
  EXPECT_EQ(MAL_DoNodaActionFromPath(act2, 1, onlySpeed, &status), 4u);  // Mode is required
  const char* both[] = {"SPEED=10=x", "mode=Force", "Other=1"};
  char act3[] = "/Vandrel0/Port/Configure";
  EXPECT_EQ(MAL_DoNodaActionFromPath(act3, 3, both, &status), 4u);  // three texts, two parameters
  char act4[] = "/Vandrel0/Port/Configure";
  EXPECT_EQ(MAL_DoNodaActionFromPath(act4, 2, both, &status), 0u);
  answer("Configure", {{17, 17, ""}});
  const char* mode[] = {"Mode=Default"};
  char act5[] = "/Vandrel0/Port/Configure";
  EXPECT_EQ(MAL_DoNodaActionFromPath(act5, 1, mode, &status), 114u);
  EXPECT_EQ(status, 17);
  const std::string longMode = "Mode=" + std::string(300, 'm');
  const char* tooLong[] = {longMode.c_str()};
  char act6[] = "/Vandrel0/Port/Configure";
  EXPECT_EQ(MAL_DoNodaActionFromPath(act6, 1, tooLong, &status), 0u) << "a long value is cut, not refused";
  // NODA gives the absent optional Speed its empty default.
  EXPECT_EQ(g_calls, (Calls{"set State=Disabled", "Configure(Force,10,-,-,-,-)", "Configure(Default,,-,-,-,-)",
                            "Configure(" + std::string(255, 'm') + ",,-,-,-,-)"}));
}

// ---- channels, FRU VPD, profiles ----------------------------------------------

TEST_F(OperationsTest, ChannelManagement) {
  NODA_Node* ctl = group(root(), "Vandrel");
  NODA_Node* cm = group(ctl, "ChannelManagement");
  props(cm, {{"SupportedMCTypes", "UMC,NPAR"}, {"CurrentManagementType", "UMC"}, {"ConfiguredManagementType", "N/A"}});
  action(cm, "ConfigureChannelManagement");
  MalChannelMgmtInfo info{};
  EXPECT_EQ(MAL_GetChannelMgmtCnaInfo(tag(ctl), &info), 0u);
  EXPECT_STREQ(info.SupportedMCTypes, "UMC,NPAR");
  EXPECT_EQ(MAL_SetChannelMgmtCnaInfo(tag(ctl), &info), 0u);  // configured N/A
  std::snprintf(info.ConfiguredManagementType, 32, "%s", "umc");
  EXPECT_EQ(MAL_SetChannelMgmtCnaInfo(tag(ctl), &info), 21u);
  std::snprintf(info.ConfiguredManagementType, 32, "%s", "NPAR");
  EXPECT_EQ(MAL_SetChannelMgmtCnaInfo(tag(ctl), &info), 0u);
  EXPECT_EQ(g_calls, (Calls{"ConfigureChannelManagement(Disabled,-)", "ConfigureChannelManagement(Enabled,NPAR)"}));

  NODA_Node* port = group(ctl, "PortDiscoveryAndConfiguration");
  NODA_Node* channels = group(port, "ChannelManagement");
  MalChannelProperties records[kMalMaxChannels] = {};
  uint32_t count = 9;
  EXPECT_EQ(MAL_GetChannels(tag(port), &count, records), 1u);
  instances(channels, "Channel", 20, [&](NODA_Node* c, int i) {
    props(c, {{"Type", "NIC"}, {"FunctionNumber", "1a"}, {"LogicalLinkState", "Enabled"},
              {"MACAddress", "00-1f-2b-00-01-00"}, {"LPVID", std::to_string(i).c_str()}, {"OuterVLANID", "3"},
              {"vNICName", "vnic"}, {"MinBandwidth", "10"}, {"MaxBandwidth", "100"}});
  });
  EXPECT_EQ(MAL_GetChannels(tag(port), &count, records), 0u);
  EXPECT_EQ(count, 16u);
  EXPECT_EQ(records[15].LPVID, 15);
  EXPECT_EQ(records[0].FunctionNumber, 0x1Au);
  EXPECT_EQ(records[0].LogicalLinkState, 1);
  EXPECT_EQ(records[0].MACAddress[4], 1);
  EXPECT_STREQ(records[0].vNICName, "vnic");
}

TEST_F(OperationsTest, FruVpd) {
  NODA_Node* ctl = group(root(), "Vandrel");
  uint8_t bytes[2048] = {};
  uint32_t size = 1536;
  EXPECT_EQ(MAL_GetFRUVPD(tag(ctl), bytes, &size), 251u);
  NODA_Node* fru = group(ctl, "FRUVPD");
  for (int i = 0; i < 11; ++i) prop(fru, ("FRUVPDData" + std::to_string(i)).c_str(), "0a");
  size = 1535;
  EXPECT_EQ(MAL_GetFRUVPD(tag(ctl), bytes, &size), 7u);
  size = 2048;
  EXPECT_EQ(MAL_GetFRUVPD(tag(ctl), bytes, &size), 4u);
  size = 1536;
  EXPECT_EQ(MAL_GetFRUVPD(tag(ctl), bytes, &size), 0u);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(bytes[10], 0x0A);
}

class ProfilesTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    ctl_ = group(root(), "Vandrel");
    pm_ = group(ctl_, "ProfileManagement");
    prop(pm_, "RebootRequired", "yes");
    actions(pm_, {"SetProfileId", "SetPortProtocols", "SetFactoryDefaults", "SaveProfile"});
    for (const char* name : {"ActiveProfile", "ConfiguredProfile"}) {
      NODA_Node* p = group(pm_, name);
      prop(p, "ProfileId", "7");
      NODA_Node* port = instance(p, "Port", 0);
      props(port, {{"MaxRoCEPFCount", "2"}, {"MCType", "UMC"}});
      instances(port, "Function", 2, [&](NODA_Node* f, int i) {
        props(f, {{"Protocol", i == 0 ? "NIC" : "NIC+RoCE"}, {"FunctionNumber", "10"},
                  {"MACAddress", "00-1f-2b-00-00-01"}});
      });
    }
    action(NODA_find_child(pm_, "ConfiguredProfile", NODA_KIND_GROUP), "SetMaxFunctionNumber");
  }
  void profiles(int n) {
    instances(pm_, "Profile", n, [&](NODA_Node* p, int i) {
      props(p, {{"ProfileDescription", "two ports"}, {"ProfileId", std::to_string(i).c_str()}});
      NODA_Node* proto = instance(p, "Protocol", 0);
      props(proto, {{"ProtocolName", "iSCSI"}, {"FunctionCount", "2"}});
    });
  }
  NODA_Node* ctl_ = nullptr;
  NODA_Node* pm_ = nullptr;
};

TEST_F(ProfilesTest, ListProfiles) {
  profiles(2);
  auto list = std::make_unique<MalProfileList>();
  std::memset(list.get(), 0, sizeof *list);
  ASSERT_EQ(MAL_ListProfiles(tag(ctl_), list.get()), 0u);
  EXPECT_EQ(list->valid, 1u);
  EXPECT_EQ(list->rebootRequired, 0u);  // "yes" is not "Yes"
  EXPECT_EQ(list->profileCount, 2u);
  EXPECT_EQ(list->profiles[1].ProfileId, 1u);
  EXPECT_STREQ(list->profiles[1].ProfileDescription, "two ports");
  EXPECT_EQ(list->profiles[1].protocols[0].Protocol, kMalProtocolIscsi);
  EXPECT_EQ(list->profiles[1].protocols[0].FunctionCount, 2u);
  EXPECT_EQ(list->active.ProfileId, 7u);
  EXPECT_EQ(list->active.ports[0].MaxRoCEPFCount, 2u);
  EXPECT_EQ(list->configured.ports[0].MaxRoCEPFCount, 0u);
  EXPECT_EQ(list->active.ports[0].functionCount, 2u);
  EXPECT_EQ(list->active.ports[0].functions[1].Protocol, kMalProtocolNicRoce);

  MalPortFunction f{};
  NODA_Node* fn = NODA_find_child(
      NODA_find_child(NODA_find_child(pm_, "ActiveProfile", NODA_KIND_GROUP), "Port0", NODA_KIND_GROUP), "Function0",
      NODA_KIND_GROUP);
  EXPECT_EQ(MAL_GetPMPortFunctionProperties(tag(fn), &f), 0u);
  EXPECT_EQ(f.Protocol, kMalProtocolNic);
  EXPECT_EQ(f.FunctionNumber, 0x10u);
}

TEST_F(ProfilesTest, MultichannelTypesOfTheProfiles) {
  MalChannelMgmtInfo info{};
  EXPECT_EQ(MAL_GetProfileMultichannelTypes(tag(ctl_), &info), 114u);  // no ChannelManagement yet
  EXPECT_STREQ(info.ConfiguredManagementType, "UMC");
  prop(group(ctl_, "ChannelManagement"), "SupportedMCTypes", "UMC,UFP,NPAR");
  EXPECT_EQ(MAL_GetProfileMultichannelTypes(tag(ctl_), &info), 0u);
  EXPECT_STREQ(info.CurrentManagementType, "UMC");
  EXPECT_STREQ(info.SupportedMCTypes, "UMC,UFP,NPAR");
}

TEST_F(ProfilesTest, TooManyProfiles) {
  profiles(33);
  auto list = std::make_unique<MalProfileList>();
  std::memset(list.get(), 0, sizeof *list);
  EXPECT_EQ(MAL_ListProfiles(tag(ctl_), list.get()), 191u);
  EXPECT_EQ(list->reserved[0], 4u);
  EXPECT_EQ(list->reserved[1], 4u);
  EXPECT_EQ(list->profileCount, 0u);
  EXPECT_EQ(list->valid, 0u);
}

TEST_F(ProfilesTest, ProfileActions) {
  auto config = std::make_unique<MalPortConfig>();
  std::memset(config.get(), 0, sizeof *config);
  config->ProfileId = 5;
  config->portCount = 7;
  EXPECT_EQ(MAL_SetPortProtocols(tag(ctl_), config.get()), 4u);
  EXPECT_TRUE(g_calls.empty());
  config->portCount = 2;
  config->ports[0].functionCount = 3;
  config->ports[0].functions[0].Protocol = kMalProtocolNic;
  config->ports[0].functions[1].Protocol = kMalProtocolNicRoce;
  config->ports[0].functions[2].Protocol = kMalProtocolFcoe;
  EXPECT_EQ(MAL_SetPortProtocols(tag(ctl_), config.get()), 0u);
  EXPECT_EQ(MAL_SetMaxFunctionNumber(tag(ctl_), 0xFFFFFFFF), 0u);
  EXPECT_EQ(MAL_SetMaxFunctionNumber(tag(ctl_), 8), 0u);
  EXPECT_EQ(MAL_SaveProfile(tag(ctl_)), 0u);
  EXPECT_EQ(g_calls, (Calls{"SetProfileId(5)", "SetPortProtocols(NIC,,FCoE)", "SetMaxFunctionNumber(-)",
                            "SetMaxFunctionNumber(8)", "SaveProfile()"}));
}

TEST_F(ProfilesTest, FirmwareCommandAndFactoryReset) {
  actions(ctl_, {"RetrieveFwCliData", "ResetFactoryDefaults"});
  EXPECT_EQ(MAL_RetrieveFwCliData(tag(ctl_), "", "out.txt"), 4u);
  answer("RetrieveFwCliData", {{17, 17, ""}});
  EXPECT_EQ(MAL_RetrieveFwCliData(tag(ctl_), "show ver", "out.txt"), 17u);
  answer("ResetFactoryDefaults", {{1, 239, ""}});
  EXPECT_EQ(MAL_ResetFactoryDefaults(tag(ctl_)), 239u);
  EXPECT_EQ(g_calls, (Calls{"RetrieveFwCliData(out.txt,show ver)", "ResetFactoryDefaults(-)"}));
}

}  // namespace
