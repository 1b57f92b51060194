// A converged port's properties over a small engine-built tree: the
// 10GBASE-T values and the speed settings, as the manager's attribute
// values report them, and the VN-tag provisioning of a NIC function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/converged/CnaText.h"
#include "manager_tree_fixture.h"

namespace {

using namespace coremodel;
using Calls = std::vector<std::string>;
using maltest::g_calls;

class PortTest : public coremodeltest::ManagerTreeTest {
 protected:
  void portGroup(const char* interfaceType, const char* anSpeeds, const char* configured = "10Gb") {
    props(portGroup_, {{"PhysicalLinkStatus", "Up"},
                       {"PortName", "B"},
                       {"FCoEWWPN", "10:00:00:1f:2b:00:00:01"},
                       {"InterfaceType", interfaceType},
                       {"FCoELinkSpeed", "10Gb"},
                       {"PortState", "enabled"},
                       {"BeaconState", "disabled"},
                       {"PortNumber", "1"},
                       {"PHYType", "13"},
                       {"ANSpeedsSupported", anSpeeds},
                       {"ForceSpeedsSupported", "10Gb"},
                       {"ConfiguredSpeed", configured},
                       {"Mode", "force"},
                       {"DACCableLength", "5"}});
  }
  void baseT10G() {
    NODA_Node* phy = group(portGroup_, "BaseT10G");
    // Status word: length estimation 0x2A, line rates 5, bits 5 and 0.
    props(phy, {{"10GBaseTDiagStatus", "2A050021"}, {"TimeSinceLinkHigh", "1"},    {"TimeSinceLinkLow", "2"},
                {"AverageMSEPairA", "11"},          {"AverageMSEPairB", "12"},     {"AverageMSEPairC", "13"},
                {"AverageMSEPairD", "14"},          {"LDPCFrameHigh", "0"},        {"LDPCFrameLow", "7"},
                {"PHYCRC8High", "2"},               {"PHYCRC8Low", "0"},           {"Temperature", "45"},
                {"PairASNR", "1A"},                 {"PairBSNR", "1B"},            {"PairCSNR", "1C"},
                {"PairDSNR", "1D"},                 {"NVPValue", "66"},            {"PhyLinkDownReason", "3"},
                {"PHYFrameCounter", "9000000000"},  {"MDIPLLEventCounter", "4"}, {"10GEMIEventCounter", "8"}});
  }
  uint32_t value(uint32_t id) {
    uint32_t v = 0xDEAD;
    EXPECT_EQ(m_->GetAttributeValue(wwn(), id, &v), 0u) << std::hex << id;
    return v;
  }
};

TEST_F(PortTest, TenGBaseTValuesAndSpeedSettings) {
  portGroup("BASET_10GB_TYPE", "10Gb,1Gb,100Mb");
  baseT10G();
  ASSERT_EQ(port_.GetPortProps(), 0u);
  EXPECT_EQ(port_.portNameNumber, 66);
  EXPECT_EQ(port_.baseT10G, 1);
  EXPECT_EQ(port_.autoNegSpeeds, "10Gb,1Gb,100Mb,10Gb/1Gb/100Mb,10Gb/1Gb,1Gb/100Mb");
  EXPECT_EQ(port_.speedMode, 3u);

  const std::vector<std::pair<uint32_t, uint32_t>> rows = {
      {0x338, 1},  {0x348, 0},  {0x349, 1},  {0x339, 5},  {0x33A, 0x2A}, {0x33B, 45} /* raw temperature */,
      {0x347, 66}, {0x357, 3},  {0x33C, 0x1A}, {0x33F, 0x1D}, {0x341, 11}, {0x344, 14},
      {0x424, 4},  {0x426, 8},  {0x425, 0},  {0x428, 0},  {0x352, 3},  {0x362, 0x13}};
  for (const auto& [id, expected] : rows) EXPECT_EQ(value(id), expected) << std::hex << id;

  const std::vector<std::pair<uint32_t, uint64_t>> wide = {
      {0x340, (uint64_t{1} << 32) + 2}, {0x345, 7}, {0x346, uint64_t{2} << 32}, {0x427, 9000000000ull}};
  for (const auto& [id, expected] : wide) {
    uint64_t v = 0;
    EXPECT_EQ(m_->GetAttributeValue64(wwn(), id, &v), 0u) << std::hex << id;
    EXPECT_EQ(v, expected) << std::hex << id;
  }
  uint64_t v = 0;
  EXPECT_EQ(m_->GetAttributeValue64(wwn(), 0x401, &v), 1u);
  EXPECT_EQ(m_->GetAttributeValue64(wwn(), 0x340, nullptr), 1u);

  char text[256];
  ASSERT_EQ(m_->GetAttributeText(wwn(), 0x351, text, sizeof text), 0u);
  EXPECT_STREQ(text, "10Gb");
}

TEST_F(PortTest, APortWithoutThePhyKeepsItsOtherProperties) {
  portGroup("BASET_10GB_TYPE", "10Gb");
  EXPECT_EQ(port_.GetPortProps(), 114u) << "no BaseT10G group";
  EXPECT_EQ(port_.portNumber, 1);
  EXPECT_EQ(port_.autoNegSpeeds, "10Gb") << "a single speed is not expanded";
  EXPECT_EQ(port_.forcedSpeeds, "10Gb");
}

TEST_F(PortTest, SpeedSettingsOfAPortWithoutThemStayEmpty) {
  portGroup("SFP_PLUS_TYPE", "10Gb,1Gb", "n/a");
  ASSERT_EQ(port_.GetPortProps(), 0u);
  EXPECT_EQ(port_.baseT10G, 0);
  EXPECT_EQ(port_.autoNegSpeeds, "");
  EXPECT_EQ(port_.speedMode, 0u);
}

TEST(CnaPortSpeeds, AutoNegotiationSpeedsAreExpandedFastestFirst) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"10Gb,1Gb", "10Gb,1Gb,10Gb/1Gb"},
      {"1Gb,10Gb", "1Gb,10Gb,10Gb/1Gb"},
      {"10Gb", "10Gb"},
      {"10Gb,1Gb,100Mb,10Mb", "10Gb,1Gb,100Mb,10Mb,10Gb/1Gb/100Mb/10Mb,10Gb/1Gb/100Mb,10Gb/1Gb,1Gb/100Mb/10Mb,"
                              "1Gb/100Mb,100Mb/10Mb"},
      {"100MB,1GB", "100MB,1GB,1Gb/100Mb"},
      {"auto,n/a", "auto,n/a,"},  // no speed of either unit: an empty expansion
  };
  for (const auto& [in, out] : rows) {
    CnaPort p(0, nullptr);
    p.autoNegSpeeds = in;
    p.ExpandAutoNegSpeeds();
    EXPECT_EQ(p.autoNegSpeeds, out) << in;
  }
}

TEST(CnaPortSpeeds, QosLinkSpeedTexts) {
  const std::vector<std::pair<uint16_t, const char*>> rows = {
      {0x00FA, "2.5 Gbit/sec"}, {0xFFFF, "No Limit"}, {1000, "10 Gbit/sec"}, {50, "500 Mbit/sec"}, {0, "0 Mbit/sec"}};
  for (const auto& [speed, text] : rows) EXPECT_EQ(QosLinkSpeedText(speed), text) << speed;
}

TEST_F(PortTest, DacCableLengthByMedia) {
  port_.dacCableLength = 5;
  // Direct-attach media have a length, other known media -1, an unknown
  // text leaves the caller's value.
  const std::vector<std::pair<const char*, uint32_t>> rows = {
      {"SFP_PLUS_10GB_TYPE", 5}, {"QSFP_TYPE", 5}, {"BASET_10GB_TYPE", 0xFFFFFFFFu}, {"FIBRE", 0xDEAD}};
  for (const auto& [media, expected] : rows) {
    port_.interfaceType = media;
    EXPECT_EQ(value(0x353), expected) << media;
  }
}

TEST_F(PortTest, FcoeQosSpeedWithoutItsBoardIsNotAvailable) {
  const uint8_t wwpn[8] = {0x10, 0, 0, 0x1f, 0x2b, 0, 0, 9};
  FCoE fcoe(wwpn, nullptr);
  fcoe.adapter = &adapter_;
  fcoe.port = &port_;
  m_->AddFunctionName(fcoe.wwn, &fcoe);
  char text[255];
  EXPECT_EQ(m_->GetPortSpeed(fcoe.wwn.data(), text, 0x330, sizeof text), 0u);
  EXPECT_STREQ(text, "Not Available");
}

TEST_F(PortTest, VnTagProvisioningOfSecondGenerationNics) {
  NODA_Node* profile = instance(portGroup_, "VNTagProfile", 0);
  prop(profile, "FunctionNumber", "9");
  action(profile, "ConfigureProvisionInfo");
  nic_.deviceAndFunction = 9;
  core::VNTagConfigInfo info{};
  info.SourceKind = 1;
  std::memset(info.Provision, 'p', sizeof info.Provision);  // not terminated in its field

  adapter_.generation = "3";
  EXPECT_EQ(m_->SetVNTagConfigInfo(wwn(), &info), 251u);
  adapter_.generation = "2";
  EXPECT_EQ(m_->SetVNTagConfigInfo(wwn(), &info), 4u) << "512 characters do not fit one parameter";
  std::strcpy(info.Provision, "vntag.cfg");
  EXPECT_EQ(m_->SetVNTagConfigInfo(wwn(), &info), 0u);
  EXPECT_EQ(g_calls, (Calls{"ConfigureProvisionInfo(vntag.cfg)"}));
  nic_.deviceAndFunction = 3;
  EXPECT_EQ(m_->SetVNTagConfigInfo(wwn(), &info), 114u) << "no profile of function 3";
  const uint8_t unknown[8] = {1};
  EXPECT_EQ(m_->SetVNTagConfigInfo(unknown, &info), 251u);
}

}  // namespace
