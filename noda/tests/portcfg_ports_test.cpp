// The port groups the start-up creates on a converged adapter: which ports
// exist, the PHY's interface type and speed lists, and the priority-group,
// application-TLV and channel instances read once from the firmware.
#include "maint_labs.h"
#include "portcfg/noda_port_discovery.h"
#include "portcfg/noda_profile_desc.h"
#include "portcfg_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;
namespace cna = simhw::cna;


// PORT0 expands to two path names with a comma between them, and PORT_TLVS to four, so both work
// only inside a braced path. {PORT_TLVS, "PeerTLVSetting"} is a path of five names.
#define PORT0 "Vandrel0", "PortDiscoveryAndConfiguration0"
#define PORT_TLVS PORT0, "DCBX", "ApplicationTLVGroups"

class PortsTest : public PortcfgTest {
 protected:
  // Starts the carrier lab of a generation with the controller's model
  // changed by 'firmware' first.
  void startGeneration(uint16_t iscsiId, const std::function<void(json&)>& firmware = {},
                       const std::function<void(simhw::Lab&)>& shape = {}) {
    // The order matters: 'shape' changes the lab before it is prepared, 'firmware' changes the
    // prepared state of cna0, and both must come before NODA_init, because the instances are read
    // only during the start. A failed ASSERT leaves this helper only, so the calling test still
    // runs on.
    simhw::Lab lab = carrierNicLab(iscsiId);
    if (shape) shape(lab);
    prepare(lab);
    if (firmware) cna::updateControllerState("cna0", firmware);
    ASSERT_EQ(NODA_init(), 0u);
  }
  static size_t instances(std::initializer_list<const char*> path, const char* type) {
    size_t n = 0;
    // A path that leads nowhere counts as 0, the same as a group without instances. An expected 0
    // therefore does not show that the group exists.
    NODA_Node* group = node(path);
    for (NODA_Node* i = group ? NODA_find_first_instance(group, type) : nullptr; i; i = NODA_next_instance(i)) ++n;
    return n;
  }
};

TEST_F(PortsTest, EachPortAFunctionReportsGetsItsGroup) {
  // The second port reports number 2 instead of 1. Its group is still
  // PortDiscoveryAndConfiguration1, so the suffix counts the groups and only PortNumber carries
  // the reported number.
  startGeneration(kKestrune, {}, [](simhw::Lab& lab) { lab.adapters[0].ports[1].number = 2; });
  EXPECT_EQ(stored({"Vandrel0", "PortDiscoveryAndConfiguration0"}, "PortNumber"), "0");
  EXPECT_EQ(stored({"Vandrel0", "PortDiscoveryAndConfiguration1"}, "PortNumber"), "2");
  EXPECT_EQ(node({"Vandrel0", "PortDiscoveryAndConfiguration2"}), nullptr);
}

struct PhyCase {
  const char* name;
  uint16_t generation;
  json firmware;
  const char* interfaceType, *automatic, *forced;
};

class PhyDetailsTest : public PortsTest, public ::testing::WithParamInterface<PhyCase> {};

TEST_P(PhyDetailsTest, InterfaceTypeAndSpeedLists) {
  const PhyCase& c = GetParam();
  // update() replaces just the keys a case names. The others keep the model's values, which is why
  // cases without speed keys can still expect "1Gb,10Gb".
  startGeneration(c.generation, [&](json& s) { s.update(c.firmware); });
  EXPECT_EQ(stored({PORT0}, "InterfaceType"), c.interfaceType);
  EXPECT_EQ(stored({PORT0}, "ANSpeedsSupported"), c.automatic);
  EXPECT_EQ(stored({PORT0}, "ForceSpeedsSupported"), c.forced);
}

// Each speed list is a bit mask: 0x0C has bits 2 and 3 set and gives "1Gb,10Gb", 0x02 gives
// "100Mb". A mask of 0 reads "0", while "N/A" stands for lists that were not supplied, through a
// wrong marker or an older generation. Interface 13 has a text of its own and 14 falls through to
// "N/A".
INSTANTIATE_TEST_SUITE_P(
    Ports, PhyDetailsTest,
    ::testing::Values(
        PhyCase{"oneAndTenGigabitAutoOnly", kKestrune, {{"phyAnSpeeds", 0x0C}, {"phyFixedSpeeds", 0}},
                "XFP_10GB_TYPE", "1Gb,10Gb", "0"},
        PhyCase{"everySpeed", kVk3, {{"phyInterface", 6}, {"phyAnSpeeds", 0x3F}, {"phyFixedSpeeds", 0x02}},
                "BASET_10GB_TYPE", "10Mb,100Mb,1Gb,10Gb,20Gb,40Gb", "100Mb"},
        PhyCase{"speedsWithoutMarker", kKestrune, {{"phyMarker", 0x1234}}, "XFP_10GB_TYPE", "N/A", "N/A"},
        PhyCase{"interfaceDisabled", kKestrune, {{"phyInterface", 13}}, "Not Supported", "1Gb,10Gb", "1Gb,10Gb"},
        PhyCase{"interfaceUnknown", kKestrune, {{"phyInterface", 14}}, "N/A", "1Gb,10Gb", "1Gb,10Gb"},
        PhyCase{"olderFirmwareHasNoSpeedLists", kVk2, {{"phyInterface", 3}}, "SFP_PLUS_10GB_TYPE", "N/A", "N/A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortsTest, EveryPortGetsEightPriorityGroupsPerSetting) {
  startGeneration(kKestrune);
  for (const char* setting : {"AdministratorPGSetting", "PeerPGSetting", "OperationalPGSettings"})
    EXPECT_EQ(instances({PORT0, "DCBX", "PriorityGroups", setting}, "PG"), 8u) << setting;
}

TEST_F(PortsTest, ApplicationTlvsOfEachSettingFromItsParameterSet) {
  // The administrator and operational sets differ in length and priorities, so a mix-up of the two
  // would show. Priorities become bits: {0, 3} is 1 + 8 = 0x09, {3} is 0x08. The first entry names
  // no OUI and still expects 0x1b21.
  startGeneration(kKestrune, [](json& s) {
    s["dcbx"]["p0"]["admin"]["tlvs"] = {{{"selector", 0}, {"protocol", 0x8906}, {"priorities", {0, 3}}},
                                        {{"selector", 1}, {"protocol", 3260}, {"oui", 0x1F2B}, {"priorities", {4}}}};
    s["dcbx"]["p0"]["operational"]["tlvs"] = {{{"selector", 0}, {"protocol", 0x8906}, {"priorities", {3}}}};
  });
  ASSERT_EQ(instances({PORT_TLVS, "AdministratorTLVSetting"}, "ApplicationTLV"), 2u);
  EXPECT_EQ(stored({PORT_TLVS, "AdministratorTLVSetting", "ApplicationTLV0"}, "PriorityBitMap"), "0x09");
  EXPECT_EQ(stored({PORT_TLVS, "AdministratorTLVSetting", "ApplicationTLV0"}, "ProtocolID"), "0x8906");
  EXPECT_EQ(stored({PORT_TLVS, "AdministratorTLVSetting", "ApplicationTLV0"}, "ProtocolSelector"), "0");
  EXPECT_EQ(stored({PORT_TLVS, "AdministratorTLVSetting", "ApplicationTLV0"}, "OUI"), "0x1b21");
  EXPECT_EQ(stored({PORT_TLVS, "AdministratorTLVSetting", "ApplicationTLV1"}, "ProtocolSelector"), "1");
  EXPECT_EQ(stored({PORT_TLVS, "AdministratorTLVSetting", "ApplicationTLV1"}, "OUI"), "0x1f2b");
  EXPECT_EQ(stored({PORT_TLVS, "OperationalTLVSettings", "ApplicationTLV0"}, "PriorityBitMap"), "0x08");
  EXPECT_EQ(instances({PORT_TLVS, "PeerTLVSetting"}, "ApplicationTLV"), 0u);
  // Administrator, operational, peer: one read of each set per port.
  std::vector<uint32_t> sets;
  // A request without a parameterSet is recorded as 9, which matches none of the expected sets.
  // The vector comparison checks the order of the reads as well as their number.
  for (const auto& r : commands(16, 1))
    if (r.fields.value("port", 0u) == 0) sets.push_back(r.fields.value("parameterSet", 9u));
  EXPECT_EQ(sets, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(PortsTest, AFailedPeerReadEndsThePortsSetUpBeforeItsChannels) {
  const auto tlvs = [](json& s, const char* port) {
    s["dcbx"][port]["admin"]["tlvs"] = {{{"protocol", 0x8906}, {"priorities", {3}}}};
    s["dcbx"][port]["operational"]["tlvs"] = {{{"protocol", 0x8906}, {"priorities", {3}}}};
  };
  // Both ports get the same TLVs and only p0 fails its peer read, so the channels found on the
  // second port show that the failure stays with one port. The start itself must still return 0,
  // which startGeneration asserts.
  startGeneration(kKestrune, [&](json& s) {
    tlvs(s, "p0");
    tlvs(s, "p1");
    s["dcbx"]["p0"]["peerFails"] = true;
  });
  EXPECT_EQ(instances({PORT_TLVS, "AdministratorTLVSetting"}, "ApplicationTLV"), 1u);
  EXPECT_EQ(instances({PORT_TLVS, "OperationalTLVSettings"}, "ApplicationTLV"), 1u);
  EXPECT_EQ(instances({PORT0, "ChannelManagement"}, "Channel"), 0u);
  EXPECT_GT(instances({"Vandrel0", "PortDiscoveryAndConfiguration1", "ChannelManagement"}, "Channel"), 0u);
}

// ---- port state -------------------------------------------------------------------

static uint32_t requestWord(const simhw::LoggedRequest& r) {
  // The word is the first four bytes of the request, little-endian. A shorter request gives
  // 0xDEAD, which no test expects, so a missing word cannot pass for the 0 that disables port 0.
  const auto head = r.fields.value("requestHead", std::vector<uint8_t>{});
  return head.size() >= 4 ? NODA_le32(head.data()) : 0xDEADu;
}

TEST_F(PortsTest, PortStateSendsOnlyAChange) {
  startGeneration(kKestrune);
  EXPECT_EQ(value({PORT0}, "PortState"), "Enabled");
  simhw::clearRequestLog();
  // The port is already enabled and the value differs only in case, so the set succeeds without
  // sending command 62.
  EXPECT_EQ(set({PORT0}, "PortState", "enabled"), 0u);
  EXPECT_TRUE(commands(1, 62).empty());
  EXPECT_EQ(set({PORT0}, "PortState", "Disabled"), 0u);
  ASSERT_EQ(commands(1, 62).size(), 1u);
  EXPECT_EQ(requestWord(commands(1, 62)[0]), 0u);
  EXPECT_EQ(value({PORT0}, "PortState"), "Disabled");
  EXPECT_EQ(value({"Vandrel0", "PortDiscoveryAndConfiguration1"}, "PortState"), "Enabled");
}

TEST_F(PortsTest, KorsitAddressesThePortInsideTheWord) {
  prepare(korsitLab("cna1"));
  ASSERT_EQ(NODA_init(), 0u);
  simhw::clearRequestLog();
  EXPECT_EQ(set({"Vandrel0", "PortDiscoveryAndConfiguration1"}, "PortState", "disabled"), 0u);
  ASSERT_EQ(commands(1, 62).size(), 1u);
  // Port 1 sits in the upper half of the word and the state, 0 for disabled, in the lower half: 1
  // << 16 is 0x00010000.
  EXPECT_EQ(requestWord(commands(1, 62)[0]), 1u << 16);
  // No value has been read since the log was cleared, so this command 71 comes from the set
  // itself, which reads the state before it writes.
  EXPECT_EQ(requestWord(commands(1, 71)[0]), 1u << 16);
  EXPECT_EQ(value({"Vandrel0", "PortDiscoveryAndConfiguration1"}, "PortState"), "Disabled");
}

TEST_F(PortsTest, AFailedPortStateReadGives72) {
  startGeneration(kKestrune);
  // The failure is injected after the start, so it meets the read that value() makes on demand.
  cna::injectStatus("", 1, 71, {{1, 0}});
  uint32_t status = 0;
  value({PORT0}, "PortState", &status);
  EXPECT_NE(status, 0u);
  EXPECT_EQ(lastCode(), 72u);
}

TEST(SpeedListText, BitsInOrder) {
  char text[64];
  NODA_speed_list_text(0x0000, text, sizeof text);
  EXPECT_STREQ(text, "0");
  // 0x0021 has bits 0 and 5 set, the first and the last named speed. In 0xFFC0 only bits 6 to 15
  // are set, which have no name, so the text is the same as for an empty mask.
  NODA_speed_list_text(0x0021, text, sizeof text);
  EXPECT_STREQ(text, "10Mb,40Gb");
  NODA_speed_list_text(0xFFC0, text, sizeof text);
  EXPECT_STREQ(text, "0");
}

}  // namespace
}  // namespace nodatest
