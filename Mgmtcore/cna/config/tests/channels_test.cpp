// Channel management over a controller with two ports and their channels.
#include <gtest/gtest.h>

#include <cstdio>

#include "config_fixture.h"

namespace configtest {
namespace {

using namespace cnaconfig;

struct ChannelSpec {
  const char* type;
  const char* min;
  const char* max;
  const char* state = "Enabled";
  const char* lpvid = "10";
  const char* outer = "20";
};

class Channels : public ConfigTreeTest {
 protected:
  void SetUp() override {
    ConfigTreeTest::SetUp();
    features_ = {{kFeatureUmc, 1}, {kFeatureProfileChannels, 0}};
    cm_ = group(controller_, "ChannelManagement");
    props(cm_, {{"SupportedMCTypes", "UMC,vNIC1,NPAR"}, {"CurrentManagementType", "UMC"},
                {"ConfiguredManagementType", "UMC"}});
    action(cm_, "ConfigureChannelManagement", {{"State"}, {"Type"}});
    Speeds(port_, "10Gb");
    props(port_, {{"InterfaceType", "SFP_PLUS_TYPE"}, {"PortName", "0"}});
    second_ = instance(controller_, "PortDiscoveryAndConfiguration", 1);
    Speeds(second_, "10Gb");
  }
  void Speeds(NODA_Node* port, const char* configured) {
    props(port, {{"ANSpeedsSupported", "1Gb/10Gb"}, {"ForceSpeedsSupported", "1Gb/10Gb"},
                 {"ConfiguredSpeed", configured}, {"Mode", "force"}, {"DACCableLength", "0"}});
  }
  void Mode(const char* current, const char* configured) {
    NODA_set_child_value(cm_, "CurrentManagementType", "%s", current);
    NODA_set_child_value(cm_, "ConfiguredManagementType", "%s", configured);
  }
  void AddChannels(std::vector<ChannelSpec> specs) {
    NODA_Node* g = group(port_, "ChannelManagement");
    for (size_t i = 0; i < specs.size(); ++i) {
      const ChannelSpec& c = specs[i];
      NODA_Node* ch = instance(g, "Channel", static_cast<int>(i));
      const std::string fn = std::to_string(i);
      char mac[24];
      std::snprintf(mac, sizeof mac, "00-1F-2B-00-00-%02X", static_cast<unsigned>(i & 0xFF));
      props(ch, {{"Type", c.type}, {"MinBandwidth", c.min}, {"MaxBandwidth", c.max}, {"LogicalLinkState", c.state},
                 {"LPVID", c.lpvid}, {"OuterVLANID", c.outer}, {"FunctionNumber", fn.c_str()},
                 {"vNICName", i == 0 ? "" : "vnic"}, {"MACAddress", mac}});
      action(ch, "ConfigureQoS", {{"MinBandwidth"}, {"MaxBandwidth"}});
    }
  }
  NODA_Node* cm_ = nullptr;
  NODA_Node* second_ = nullptr;
};

TEST_F(Channels, AdapterInformation) {
  ChannelMgmtCnaInfo info;
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(CRM_GetChannelMgmtCNAInfo(kWwn, &info), 0u);
  EXPECT_EQ(info.currentType, kMcUmc);
  EXPECT_EQ(info.currentValid, 1u);
  EXPECT_EQ(info.configuredType, kMcUmc);
  EXPECT_EQ(info.supportedMask, 0x01u | 0x02u | 0x10u);
  EXPECT_EQ(info.reserved[11], 0);

  Mode("none", "JXFlexQBG");
  ASSERT_EQ(CRM_GetChannelMgmtCNAInfo(kWwn, &info), 0u);
  EXPECT_EQ(info.currentValid, 0u);
  EXPECT_EQ(info.configuredType, kMcJxFlexQbg);
  features_[kFeatureUmc] = 0;
  EXPECT_EQ(CRM_GetChannelMgmtCNAInfo(kWwn, &info), kStatusHardwareNotSupported);
}

// Without the profiles' feature a supported-types text "N/A" refuses every
// operation.
TEST_F(Channels, NoSupportedTypesRefusesEverything) {
  NODA_set_child_value(cm_, "SupportedMCTypes", "N/A");
  ChannelMgmtCnaInfo info{};
  ChannelMgmtPortInfo ports{};
  EXPECT_EQ(CRM_GetChannelMgmtCNAInfo(kWwn, &info), kStatusHardwareOrFirmwareNotSupported);
  info.configuredValid = 1;
  info.configuredType = kMcUmc;
  EXPECT_EQ(CRM_SetChannelMgmtCNAInfo(kWwn, &info), kStatusHardwareOrFirmwareNotSupported);
  EXPECT_EQ(CRM_GetChannelMgmtPortInfo(kWwn, &ports), kStatusHardwareOrFirmwareNotSupported);
  EXPECT_EQ(CRM_SetChannelMgmtPortInfo(kWwn, &ports), kStatusHardwareOrFirmwareNotSupported);
  EXPECT_EQ(g_calls, Calls{});
}

TEST_F(Channels, SettingTheAdaptersMode) {
  struct Case {
    const char* what;
    uint32_t valid;
    int32_t type;
    const char* secondPortSpeed;
    uint32_t status;
    Calls calls;
  } cases[] = {
      {"disable: no speed check", 0, kMcUmc, "1Gb", 0, {"ConfigureChannelManagement(Disabled)"}},
      {"enable", 1, kMcNpar, "10Gb", 0, {"ConfigureChannelManagement(Enabled,NPAR)"}},
      {"a 1Gb port", 1, kMcUmc, "1Gb", kStatusBelow10Gb, {}},
      {"a 1Gb port that also runs 10Gb", 1, kMcUmc, "1Gb/10Gb", 0, {"ConfigureChannelManagement(Enabled,UMC)"}},
      {"a 100Mb port", 1, kMcUmc, "100Mb", kStatusBelow10Gb, {}},
      {"unknown type", 1, kMcJxUmc, "10Gb", kStatusParameterInvalid, {}},
      {"valid 2", 2, kMcUmc, "10Gb", kStatusParameterInvalid, {}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    NODA_set_child_value(second_, "ConfiguredSpeed", "%s", c.secondPortSpeed);
    ChannelMgmtCnaInfo info{};
    info.configuredValid = c.valid;
    info.configuredType = c.type;
    EXPECT_EQ(CRM_SetChannelMgmtCNAInfo(kWwn, &info), c.status) << c.what;
    EXPECT_EQ(g_calls, c.calls) << c.what;
  }
}

// The Type text, upper-cased, is compared over its own length with NIC,
// NIC+ROCE, FCOE and ISCSI in that order: a Type that begins one of them
// takes the first such one.
TEST_F(Channels, TypeTextsAreComparedOverTheirLength) {
  const struct {
    const char* type;
    uint32_t protocol;
  } rows[] = {{"NIC", kChannelNic},   {"nic+roce", kChannelNicRoce}, {"FCoE", kChannelFcoe}, {"iscsi", kChannelIscsi},
              {"NI", kChannelNic},    {"NIC+", kChannelNicRoce},     {"FC", kChannelFcoe},   {"", kChannelNic},
              {"NICX", 0},            {"RDMA", 0}};
  std::vector<ChannelSpec> specs;
  for (const auto& r : rows) specs.push_back({r.type, "10", "100"});
  AddChannels(specs);
  ChannelMgmtPortInfo info{};
  ASSERT_EQ(CRM_GetChannelMgmtPortInfo(kWwn, &info), 0u);
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(info.channels[i].protocol, rows[i].protocol) << rows[i].type;
}

TEST_F(Channels, PortChannelsByMode) {
  AddChannels({{"NIC", "25", "100"}, {"iSCSI", "25", "100"}, {"nic+roce", "50", "100", "Disabled"}});
  struct Case {
    const char* mode;
    uint32_t mask;
    uint32_t lpvid, second;
  } cases[] = {{"UMC", 0x0C, 10, 0}, {"vNIC1", 0x20, 20, 10}, {"NPAR", 0x18, 10, 0}, {"UFP", 0, 20, 0}};
  for (const Case& c : cases) {
    Mode(c.mode, c.mode);
    ChannelMgmtPortInfo info{};
    ASSERT_EQ(CRM_GetChannelMgmtPortInfo(kWwn, &info), 0u) << c.mode;
    EXPECT_EQ(info.channels[0].settableMask, c.mask) << c.mode;
    EXPECT_EQ(info.channels[0].channelCount, 3u);
    EXPECT_EQ(info.channels[1].lpvid, c.lpvid) << c.mode;
    EXPECT_EQ(info.channels[1].secondLpvid, c.second) << c.mode;
  }
  ChannelMgmtPortInfo info{};
  ASSERT_EQ(CRM_GetChannelMgmtPortInfo(kWwn, &info), 0u);
  EXPECT_EQ(info.channels[0].protocol, kChannelNic);
  EXPECT_EQ(info.channels[1].protocol, kChannelIscsi);
  EXPECT_EQ(info.channels[2].protocol, kChannelNicRoce);
  EXPECT_EQ(info.channels[2].logicalLinkState, 0u);
  EXPECT_EQ(info.channels[2].minBandwidth, 50u);
  EXPECT_EQ(info.channels[2].functionNumber, 2u);
  EXPECT_STREQ(info.channels[0].name, "N/A");
  EXPECT_STREQ(info.channels[1].name, "vnic");

  NODA_set_child_value(port_, "InterfaceType", "SGMII_TYPE");
  EXPECT_EQ(CRM_GetChannelMgmtPortInfo(kWwn, &info), kStatusHardwareOrFirmwareNotSupported);
}

TEST_F(Channels, APortWithoutChannels) {
  group(port_, "ChannelManagement");
  ChannelMgmtPortInfo info{};
  EXPECT_EQ(CRM_GetChannelMgmtPortInfo(kWwn, &info), 1u);
}

// Minimums come down to 1 before any goes up.
TEST_F(Channels, BandwidthsLowerBeforeTheyRise) {
  AddChannels({{"NIC", "10", "100"}, {"NIC", "50", "100"}});
  ChannelMgmtPortInfo request{};
  request.channels[0].settableMask = kSettableBandwidth;
  request.channels[0].minBandwidth = 50;
  request.channels[0].maxBandwidth = 100;
  request.channels[1].minBandwidth = 10;
  request.channels[1].maxBandwidth = 100;
  g_calls.clear();
  ASSERT_EQ(CRM_SetChannelMgmtPortInfo(kWwn, &request), 0u);
  EXPECT_EQ(g_calls, (Calls{"ConfigureQoS(1,100)", "ConfigureQoS(1,100)", "ConfigureQoS(50,100)",
                            "ConfigureQoS(10,100)"}));
}

TEST_F(Channels, NparKeepsChannelsZeroAndThreeAndNeverDisables) {
  Mode("NPAR", "NPAR");
  AddChannels({{"NIC", "25", "100"}, {"NIC", "25", "100"}, {"NIC", "25", "100"}, {"NIC", "25", "100"}});
  ChannelMgmtPortInfo request{};
  request.channels[0].settableMask = kSettableProtocol | kSettableBandwidth;
  for (auto& c : request.channels) c.protocol = kChannelIscsi;
  g_calls.clear();
  ASSERT_EQ(CRM_SetChannelMgmtPortInfo(kWwn, &request), 0u);
  EXPECT_EQ(g_calls, (Calls{"set Type=iSCSI", "set Type=iSCSI", "ConfigureQoS(0,100)", "ConfigureQoS(0,100)",
                            "ConfigureQoS(0,100)", "ConfigureQoS(0,100)", "ConfigureQoS(0,0)", "ConfigureQoS(0,0)",
                            "ConfigureQoS(0,0)", "ConfigureQoS(0,0)"}));

  Mode("UMC", "UMC");
  request.channels[0].settableMask = kSettableBandwidth;
  g_calls.clear();
  ASSERT_EQ(CRM_SetChannelMgmtPortInfo(kWwn, &request), 0u);
  EXPECT_EQ(g_calls[4], "ConfigureQoS(0,0)");
  EXPECT_EQ(g_calls[5], "set LogicalLinkState=Disabled") << "outside NPAR a 0/0 channel is disabled";
}

TEST_F(Channels, VlanOfNicChannels) {
  AddChannels({{"NIC", "25", "100"}, {"FCoE", "25", "100"}, {"NIC", "0", "100"}});
  ChannelMgmtPortInfo request{};
  request.channels[0].settableMask = kSettableLpvid;
  for (auto& c : request.channels) c.lpvid = 30;
  g_calls.clear();
  ASSERT_EQ(CRM_SetChannelMgmtPortInfo(kWwn, &request), 0u);
  EXPECT_EQ(g_calls, (Calls{"set LPVID=30", "set LogicalLinkState=Disabled", "set LogicalLinkState=Enabled",
                            "set LogicalLinkState=Enabled", "set LPVID=30"}))
      << "UMC bounces a changed NIC channel, enables the FCoE one, leaves one without bandwidth";
}

// A port may report more channels than the record holds: the first 16 are
// read and set, nothing lands past the record or the request.
TEST_F(Channels, MoreChannelsThanTheRecordHolds) {
  AddChannels(std::vector<ChannelSpec>(18, ChannelSpec{"NIC", "5", "100"}));
  ChannelMgmtPortInfo info;
  std::memset(&info, 0, sizeof info);
  ASSERT_EQ(CRM_GetChannelMgmtPortInfo(kWwn, &info), 0u);
  EXPECT_EQ(info.channels[0].channelCount, kMaxChannels);
  EXPECT_EQ(info.channels[15].functionNumber, 0x15u) << "a hexadecimal text";
  EXPECT_EQ(info.channels[15].mac[5], 0x0F);

  ChannelMgmtPortInfo request{};
  request.channels[0].settableMask = kSettableBandwidth;
  for (auto& c : request.channels) c.minBandwidth = 5, c.maxBandwidth = 100;
  g_calls.clear();
  ASSERT_EQ(CRM_SetChannelMgmtPortInfo(kWwn, &request), 0u);
  // Each channel's minimum first comes down to 1, then goes to 5.
  EXPECT_EQ(g_calls.size(), 2 * kMaxChannels);
}

// Mode and supported-types texts fit 31 characters: a longer text is read
// as its first 31.
TEST_F(Channels, LongModeTextsAreCut) {
  struct Case {
    const char* supported;
    const char* configured;
    uint32_t mask;
    int32_t type;
  } cases[] = {
      {"NPAR,VNIC2,VNIC2,VNIC2,VNIC2,VN,UMC", "UMC", 0x10 | 0x04, kMcUmc},
      {"NPAR,VNIC2,VNIC2,VNIC2,UMC", "NPAR-and-a-long-tail-beyond-the-record", 0x10 | 0x04 | 0x01, kMcNpar},
  };
  for (const Case& c : cases) {
    NODA_set_child_value(cm_, "SupportedMCTypes", "%s", c.supported);
    Mode("UMC", c.configured);
    ChannelMgmtCnaInfo info{};
    ASSERT_EQ(CRM_GetChannelMgmtCNAInfo(kWwn, &info), 0u) << c.supported;
    EXPECT_EQ(info.supportedMask, c.mask) << c.supported;
    EXPECT_EQ(info.configuredType, c.type) << c.configured;
  }
}

}  // namespace
}  // namespace configtest
