// The MAL self-test command: its argument rules, the setter tests' records
// (what NODA is asked to write) and the address parsers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cna/maltest/MalTest.h"
#include "mal_fixture.h"

namespace {

using namespace maltest;
using namespace mal;

class MalTestCommand : public MalTreeTest {
 protected:
  // Runs a test with text 1 the node's tag and the given texts 2 to 6.
  uint32_t run(uint32_t test, NODA_Node* node, std::vector<const char*> texts = {}) {
    texts.resize(5, nullptr);
    const std::string tagText = node ? std::to_string(tag(node)) : "";
    return CRM_MalTest(0, test, node ? tagText.c_str() : nullptr, texts[0], texts[1], texts[2], texts[3], texts[4]);
  }
  static std::vector<std::string> calls() { return g_calls; }
  using Calls = std::vector<std::string>;
};

TEST_F(MalTestCommand, UnknownTestsAndTheReservedOne) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  prop(port, "PortState", "Enabled");
  EXPECT_EQ(run(999, port, {"PortState", "0"}), 4u);
  EXPECT_EQ(run(0, port), 4u);
  EXPECT_EQ(run(424, port), 1u);
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(MalTestCommand, PortStateAndBeaconByName) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  prop(port, "PortState", "Enabled");
  action(port, "Beacon", {{"Duration"}, {"Rate"}, {"State"}});
  EXPECT_EQ(run(31, port, {"portstate", "0"}), 0u);
  EXPECT_EQ(calls(), Calls{"set PortState=Disabled"});  // BeaconState stays -1: no beacon call
  g_calls.clear();
  EXPECT_EQ(run(31, port, {"BEACONSTATE", "1"}), 0u);
  EXPECT_EQ(calls(), Calls{"Beacon(60,0,Enabled)"});
  g_calls.clear();
  EXPECT_EQ(run(31, port, {"PortSpeed", "0"}), 215u);
  EXPECT_EQ(run(31, port), 215u);
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(MalTestCommand, MacAddressLeavesSriovVepaAndBitRate) {
  NODA_Node* nic = group(root(), "NICPhysicalHBA");
  props(nic, {{"MacAddress", "00-1f-2b-00-00-01"}, {"SRIOVState", "Enabled"}, {"VEPAState", "Enabled"},
              {"MaxBitsPerSecond", "10000"}});
  EXPECT_EQ(run(35, nic, {"macaddress", "00-1F-2B-00-00-09"}), 0u);
  EXPECT_EQ(calls(), Calls{"set MacAddress=00-1f-2b-00-00-09"});
  EXPECT_EQ(stored(nic, "SRIOVState"), "Enabled");
  EXPECT_EQ(stored(nic, "VEPAState"), "Enabled");
  g_calls.clear();
  EXPECT_EQ(run(35, nic, {"MacAddress", "00-1f-2b-00-00"}), 21u);
  EXPECT_EQ(run(35, nic, {"MacAddress", ""}), 0u);  // an empty MAC is no change
  EXPECT_EQ(run(35, nic, {"SRIOVState", "1"}), 215u);
  EXPECT_EQ(calls(), Calls{});
}

class TcpIpTest : public MalTestCommand {
 protected:
  void SetUp() override {
    MalTestCommand::SetUp();
    f_ = group(root(), "iSCSIPhysicalHBA");
    tcpip_ = group(group(f_, "Network"), "TCPIPConfiguration");
    props(tcpip_, {{"DHCPEnabled", "False"},
                   {"VLANEnabled", "True"},
                   {"Priority", "3"},
                   {"VLANId", "1"},
                   {"InitiatorIPAddress", "10.0.0.2"},
                   {"InitiatorSubnetMask", "255.255.255.0"},
                   {"DefaultGateway", "10.0.0.1"}});
    actions(tcpip_, {"VLANDisable", "DeleteDefaultGateway", "DHCPEnable", "DHCPDisable"});
    action(tcpip_, "ConfigureVLAN", {{"VLANId"}, {"Priority"}});
    action(tcpip_, "ConfigureIPAddress", {{"IPAddress"}, {"SubnetMask"}});
    prop(group(tcpip_, "IPv6Configuration"), "IPv6State", "N/A");
  }
  NODA_Node* f_ = nullptr;
  NODA_Node* tcpip_ = nullptr;
};

TEST_F(TcpIpTest, SettingTheVlanKeepsTheDefaultGateway) {
  EXPECT_EQ(run(37, f_, {"VLANId", "5"}), 0u);
  EXPECT_EQ(calls(), (Calls{"ConfigureVLAN(5,3)", "set DefaultGateway=10.0.0.1"}));
  EXPECT_EQ(stored(tcpip_, "DefaultGateway"), "10.0.0.1");
}

TEST_F(TcpIpTest, WithoutAGatewayNoneIsDeleted) {
  NODA_set_property_val(tcpip_->tag, NODA_find_child(tcpip_, "DefaultGateway", NODA_KIND_PROPERTY)->tag, "0.0.0.0", 7);
  g_calls.clear();
  EXPECT_EQ(run(37, f_, {"InitiatorIPAddress", "10.0.0.7"}), 0u);
  EXPECT_EQ(calls(), Calls{"ConfigureIPAddress(10.0.0.7,255.255.255.0)"});
}

TEST_F(TcpIpTest, SwitchingDhcpOnLeavesTheGatewayToDhcp) {
  EXPECT_EQ(run(37, f_, {"DHCPEnabled", "1"}), 0u);
  EXPECT_EQ(calls(), Calls{"DHCPEnable()"});
  g_calls.clear();
  EXPECT_EQ(run(37, f_, {"DHCPEnabled", "0"}), 0u);
  EXPECT_EQ(calls(), (Calls{"DHCPDisable()", "set DefaultGateway=10.0.0.1"}));
}

TEST_F(TcpIpTest, NamedGatewayAndMalformedAddresses) {
  EXPECT_EQ(run(37, f_, {"defaultgateway", "10.0.0.9"}), 0u);
  EXPECT_EQ(calls(), Calls{"set DefaultGateway=10.0.0.9"});
  g_calls.clear();
  EXPECT_EQ(run(37, f_, {"DefaultGateway", "10.0.0"}), 21u);
  EXPECT_EQ(run(37, f_, {"InitiatorSubnetMask", ""}), 21u);
  EXPECT_EQ(run(37, f_, {"Gateway", "10.0.0.9"}), 215u);
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(MalTestCommand, SettingANameKeepsTheAlias) {
  NODA_Node* logical = group(root(), "LogicalHBA");
  NODA_Node* names = group(logical, "InitiatoriSCSIName");
  props(names, {{"InitiatorAlias", "lab-alias"}, {"InitiatoriSCSIName", "iqn.2026-01.com.example:old"}});
  EXPECT_EQ(run(41, logical, {"InitiatoriSCSIName", "iqn.2026-01.com.example:new"}), 0u);
  EXPECT_EQ(calls(), (Calls{"set InitiatorAlias=lab-alias", "set InitiatoriSCSIName=iqn.2026-01.com.example:new"}));
  g_calls.clear();
  EXPECT_EQ(run(41, logical, {"MaxIosPerSecond", "100"}), 0u);
  EXPECT_EQ(calls(), Calls{"set InitiatorAlias=lab-alias"});
  g_calls.clear();
  EXPECT_EQ(run(41, logical, {"InitiatorAlias", ""}), 0u);  // clearing it on purpose
  EXPECT_EQ(calls(), Calls{"set InitiatorAlias="});
}

TEST_F(MalTestCommand, AuthenticationFields) {
  NODA_Node* portal = group(root(), "SendTargetPortal");
  NODA_Node* auth = group(group(portal, "SendTargetPortalLoginOptions"), "Authentication");
  props(auth, {{"AuthenticationMethod", "None"}, {"InitiatorCHAPName", ""}, {"InitiatorSecret", "", },
               {"TargetCHAPName", ""}, {"TargetSecret", ""}});
  action(auth, "DeleteCHAP", {{"Reserved"}});
  action(auth, "ConfigureCHAP", {{"Method"}, {"InitiatorCHAPName"}, {"InitiatorSecret"},
                                 {"TargetCHAPName"}, {"TargetSecret"}});
  EXPECT_EQ(run(52, portal, {"One-Way CHAP", "ini,secret012345,tgt"}), 4u);
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(run(52, portal, {"NONE", "ignored"}), 0u);
  EXPECT_EQ(calls(), Calls{"DeleteCHAP()"});  // NODA gives the absent parameter its empty default
  g_calls.clear();
  EXPECT_EQ(run(52, portal, {"One-Way CHAP", "ini,secret012345,tgt,"}), 0u);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].rfind("ConfigureCHAP(One-Way CHAP,ini,secret012345,tgt", 0), 0u);
}

TEST_F(MalTestCommand, AddressesAreCheckedBeforeTheMalCall) {
  NODA_Node* f = group(root(), "iSCSIPhysicalHBA");
  action(group(group(f, "Network"), "TCPIPConfiguration"), "Ping", {{"IPAddress"}});
  for (const char* bad : {"1.2.3", "1.2.3.256", "", "1.2.3.4.5", "a.b.c.d"})
    EXPECT_EQ(run(371, f, {bad}), 21u) << bad;
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(run(371, f, {"10.0.0.1"}), 0u);
  EXPECT_EQ(calls(), Calls{"Ping(10.0.0.1)"});
}

TEST_F(MalTestCommand, PriorityGroupIndex) {
  NODA_Node* port = group(root(), "PortDiscoveryAndConfiguration");
  EXPECT_EQ(run(108, port, {"8", "1"}), 6u);
  EXPECT_EQ(run(109, port, {"0x8", "1"}), 6u);
  EXPECT_EQ(run(108, port, {"7", "1"}), 114u);  // no DCBX group: the MAL's own status
}

TEST_F(MalTestCommand, FilterTextsAreNumbers) {
  NODA_Node* f = group(root(), "iSCSIPhysicalHBA");
  NODA_Node* arp = group(group(group(f, "Network"), "TCPIPConfiguration"), "ARPTable");
  std::vector<NODA_Node*> entries;
  for (int i = 0; i < 3; ++i) {
    entries.push_back(instance(arp, "ARPTableEntry", i));
    const std::string ip = "10.0.0." + std::to_string(i + 1);
    props(entries.back(), {{"IPAddress", ip.c_str()}, {"MACAddress", "00-1f-2b-00-00-0a"}});
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(391, f, {"0x2"}), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Arp Table\n Entry=2 (Tag=" + std::to_string(tag(entries[2])) +
                ")\n  IpAddress  = 10.0.0.3\n  MacAddress = 00-1f-2b-00-00-0a\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(391, f, {"-1"}), 0u);
  const std::string all = testing::internal::GetCapturedStdout();
  for (int i = 0; i < 3; ++i) EXPECT_NE(all.find(" Entry=" + std::to_string(i) + " "), std::string::npos);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CRM_MalTest(0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Vandrels:\n No instances found\n");
}

struct AddressCase {
  const char* text;
  uint32_t status;
  std::vector<uint8_t> bytes;
};

TEST(MalTestAddresses, IPv4Texts) {
  const AddressCase cases[] = {
      {"10.0.0.1", 0, {10, 0, 0, 1}},
      {"255.255.255.255", 0, {255, 255, 255, 255}},
      {"001.2.3.4", 0, {1, 2, 3, 4}},
      {"1.2.3", 21, {}},           // three parts
      {"1.2.3.256", 21, {}},       // part above 255
      {"1.2.3.4.", 21, {}},        // four dots
      {"1..3.4", 21, {}},          // empty part
      {"1.2.3.4 ", 21, {}},        // not a digit
      {"1.2.3.1234567", 21, {}},   // 13 characters, part too large
      {"1.2.3.12345678", 21, {}},  // 16 characters
      {"", 21, {}},
  };
  for (const AddressCase& c : cases) {
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(ParseIpAddressText(out, c.text), c.status) << c.text;
    if (c.status == 0) EXPECT_EQ(std::vector<uint8_t>(out, out + 4), c.bytes) << c.text;
    else EXPECT_EQ(out[0], 0xEE) << c.text;  // untouched
  }
}

TEST(MalTestAddresses, MacTexts) {
  const AddressCase cases[] = {
      {"00-1f-2b-00-00-09", 0, {0x00, 0x1f, 0x2b, 0x00, 0x00, 0x09}},
      {"00-1F-2B-AB-cd-EF", 0, {0x00, 0x1f, 0x2b, 0xab, 0xcd, 0xef}},
      {"00:1f:2b:00:00:09", 21, {}},  // colons
      {"00-1f-2b-00-00", 21, {}},     // five parts
      {"0-1f-2b-00-00-009", 0, {0x00, 0x1f, 0x2b, 0x00, 0x00, 0x09}},  // parts of any width below 256
      {"0-1-2b-00-00-0100", 21, {}},  // part above 255
      {"00-1f-2b-00-00-0g", 21, {}},
      {"00--f-2b-00-00-09", 21, {}},
  };
  for (const AddressCase& c : cases) {
    uint8_t out[6] = {};
    EXPECT_EQ(ParseMacAddressText(out, c.text), c.status) << c.text;
    if (c.status == 0) { EXPECT_EQ(std::vector<uint8_t>(out, out + 6), c.bytes) << c.text; }
  }
}

}  // namespace
