// Channels and multichannel: discovery from the profile descriptors, the
// channel settings and QoS, the adapter's multichannel types, SaveProfile
// with the channel settings carried over, and flow control.
#include "iscsi/noda_iscsi_tree.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "portcfg/noda_channels.h"
#include "portcfg/noda_configured.h"
#include "portcfg_fixture.h"
#include "testsupport/TempRoot.h"

namespace nodatest {
namespace {

using nlohmann::json;
namespace cna = simhw::cna;

// Expands to two list elements, so {PORT0, "ChannelManagement"} is a path of three names from the
// adapter down.
#define PORT0 "Vandrel0", "PortDiscoveryAndConfiguration0"
#define PORT1 "Vandrel0", "PortDiscoveryAndConfiguration1"
#define CONFIGURED "Vandrel0", "ProfileManagement", "ConfiguredProfile"

using Descriptors = std::vector<std::vector<uint8_t>>;

// A port layout of NIC functions: PCIe function and NIC descriptor per
// function, then the port descriptors with multichannel type 'code'.
struct Fn {
  uint16_t pf;
  // The physical port the function belongs to; layout writes port descriptors for 0 and 1 unless
  // told otherwise.
  uint32_t link;
  // 0 makes a disabled function, which discovery leaves out of the channels.
  uint8_t state = 1;
  // Descriptor type: 0x51 is a NIC and 0x52 an iSCSI function; the tests add 0x54 for RoCE by
  // hand.
  uint8_t type = 0x51;
  uint32_t minBw = 10, maxBw = 100;
  // A template for virtual functions; discovery doesn't make a channel of it.
  bool vfTemplate = false;
};
// Function i occupies entries 2i and 2i + 1, its PCIe descriptor first, and the port descriptors
// follow at the end. Tests that insert or damage a descriptor count on these positions, so a
// change of order here must be carried over to them.
Descriptors layout(const std::vector<Fn>& fns, uint8_t code, uint32_t ports = 2) {
  Descriptors out;
  for (const Fn& f : fns) {
    const uint8_t fnType = f.type == 0x51 ? 1 : f.type == 0x52 ? 2 : 4;
    out.push_back(cna::pcieDescriptor(f.pf, f.state, fnType, f.type == 0x51 ? 0x9 : 0x6));
    // The last byte of the MAC address is the function number, so every function has an address of
    // its own.
    out.push_back(cna::functionDescriptor(f.type, f.pf, f.link, {0, 0x1f, 0x2b, 0, 0, static_cast<uint8_t>(f.pf)},
                                          f.minBw, f.maxBw, 0, f.vfTemplate));
  }
  for (uint32_t p = 0; p < ports; ++p) out.push_back(cna::portDescriptor(p, code, 8));
  return out;
}

class ChannelsTest : public PortcfgTest {
 protected:
  // Starts the library on adapter k5 with the same descriptors as running and configured profile.
  void startKestrune(const Descriptors& both, const std::function<void(json&)>& more = {}, bool nicCarriers = false) {
    startWith(nicCarriers ? kestruneNicLab() : kestruneLab(), "k5", [&](json& m) {
      m["running"] = hexList(both);
      m["configured"] = hexList(both);
      // Runs after the descriptors are in place, so a test can add to the model or replace parts
      // of it.
      if (more) more(m);
    });
  }
  // Lists a port's channels as "function type" texts in instance order, taken from the tree
  // without a new discovery. Tests refresh the group first; a port without the group gives an
  // empty list.
  static std::vector<std::string> channelTexts(std::initializer_list<const char*> port) {
    std::vector<std::string> out;
    NODA_Node* cm = NODA_find_child(node(port), "ChannelManagement", NODA_KIND_GROUP);
    for (NODA_Node* c = cm ? NODA_find_first_instance(cm, "Channel") : nullptr; c; c = NODA_next_instance(c))
      out.push_back(std::string(NODA_stored_value(NODA_find_child(c, "FunctionNumber", NODA_KIND_PROPERTY))) + " " +
                    NODA_stored_value(NODA_find_child(c, "Type", NODA_KIND_PROPERTY)));
    return out;
  }
};

// Of five functions, 1 is disabled and 2 is a template, so neither appears. Function 3 belongs to
// port 1, which leaves 0 and 4 for port 0.
TEST_F(ChannelsTest, DiscoveryTakesTheEnabledPhysicalFunctionsOfThePort) {
  Descriptors d = layout({{0, 0}, {1, 0, 0}, {2, 0, 1, 0x51, 10, 100, true}, {3, 1}, {4, 0, 1, 0x52}}, 2);
  // RoCE of function 3 right after its NIC descriptor (port 1).
  d.insert(d.begin() + 8, cna::functionDescriptor(0x54, 3, 0));
  startKestrune(d);
  ASSERT_EQ(refresh({PORT0, "ChannelManagement"}), 0u);
  ASSERT_EQ(refresh({PORT1, "ChannelManagement"}), 0u);
  // Channels are numbered in the order found, so function 4 becomes Channel1; skipped functions
  // leave no gap.
  EXPECT_EQ(channelTexts({PORT0}), (std::vector<std::string>{"0x0 NIC", "0x4 iSCSI"}));
  // The RoCE descriptor adds to the type of the function's channel instead of making a second one.
  EXPECT_EQ(channelTexts({PORT1}), (std::vector<std::string>{"0x3 NIC+RoCE"}));
  EXPECT_EQ(stored({PORT0, "ChannelManagement", "Channel0"}, "MACAddress"), "00-1f-2b-00-00-00");
  // LPVID doesn't apply to a storage channel, yet its bandwidth is shown like that of a NIC.
  EXPECT_EQ(stored({PORT0, "ChannelManagement", "Channel1"}, "LPVID"), "N/A");
  EXPECT_EQ(stored({PORT0, "ChannelManagement", "Channel1"}, "MaxBandWidth"), "100");
}

// Each descriptor's length leads to the next one, so a length of zero would keep the walk on the
// same spot for ever. What was found before it stays.
TEST_F(ChannelsTest, AZeroLengthDescriptorEndsTheWalk) {
  Descriptors d = layout({{0, 0}, {1, 0}}, 2);
  // Byte 1 is the descriptor's length, and entry 2 belongs to function 1, so function 0 has been
  // read by then.
  d[2][1] = 0;  // the second PCIe function descriptor
  startKestrune(d);
  ASSERT_EQ(refresh({PORT0, "ChannelManagement"}), 0u);
  EXPECT_EQ(channelTexts({PORT0}), (std::vector<std::string>{"0x0 NIC"}));
}

TEST_F(ChannelsTest, TheSeventeenthFunctionOfAPortFailsAndSixteenStay) {
  std::vector<Fn> fns;
  for (uint16_t pf = 0; pf < 17; ++pf) fns.push_back({pf, 0});
  startKestrune(layout(fns, 2));
  NODA_Node* port = node({PORT0});
  // Start-up has already discovered channels, so they are removed to let the direct call below
  // begin from none.
  ASSERT_EQ(NODA_delete_group_instances(NODA_find_child(port, "ChannelManagement", NODA_KIND_GROUP), "Channel"), 0);
  // Called directly to see its own return value: the port has room for sixteen channels and the
  // seventeenth function makes it fail.
  EXPECT_EQ(NODA_get_multi_channels_info(0, port), 1);
  EXPECT_EQ(channelTexts({PORT0}).size(), 16u);
  EXPECT_NE(logText().find("Failed to initialize Channel group.\n"), std::string::npos);
}

// Having no channels is a normal result on these adapters, so the refresh still reports 0.
TEST_F(ChannelsTest, KorsitPortsHaveNoChannels) {
  startWith(korsitLab(), "cna1");
  EXPECT_EQ(refresh({PORT0, "ChannelManagement"}), 0u);
  EXPECT_TRUE(channelTexts({PORT0}).empty());
}

// Channel settings, one row a case: the port's multichannel type code,
// the write and what it gives.
struct SettingRow {
  // Also the suffix of the generated test name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  uint8_t code;
  const char* property;  // a property set, or "QoS" with min and max
  // The value written, or the minimum bandwidth when the row is a QoS row.
  std::string value;
  std::string max;
  // Usually 0 or 1 with the reason in the last status, but "QosInUfp" expects the status code 285
  // itself as the result.
  uint32_t result;
  uint32_t status;
  // Whether a descriptor may reach the firmware; a refused write must send nothing.
  bool sends;
};

class ChannelSettings : public ChannelsTest, public ::testing::WithParamInterface<SettingRow> {};

TEST_P(ChannelSettings, ChecksThenWritesTheChannelDescriptor) {
  const SettingRow& row = GetParam();
  // Channel0 starts with both bandwidths at zero; the iSCSI function becomes Channel1 and isn't
  // written to.
  startKestrune(layout({{0, 0, 1, 0x51, 0, 0}, {2, 0, 1, 0x52}}, row.code));
  // Port discovery names the interface; with "Unknown" no type is current.
  ASSERT_EQ(NODA_set_child_value(node({PORT0}), "InterfaceType", "SFP+"), 0);
  ASSERT_EQ(refresh({PORT0, "ChannelManagement"}), 0u);
  // Start-up and refresh leave a status and requests behind, so both are cleared to judge the
  // write alone.
  NODA_set_last_status(0, "");
  simhw::clearRequestLog();
  // QoS is an action with two parameters, while the other rows set a single property.
  const uint32_t result = std::string(row.property) == "QoS"
                              ? act({PORT0, "ChannelManagement", "Channel0"}, "ConfigureQoS", {row.value, row.max})
                              : set({PORT0, "ChannelManagement", "Channel0"}, row.property, row.value);
  EXPECT_EQ(result, row.result);
  EXPECT_EQ(lastCode(), row.status);
  const auto sets = profileSets();
  EXPECT_EQ(sets.size(), row.sends ? 1u : 0u);
  // Refused before any write: the one command is the reset-parameters read
  // that RebootRequired's accessor makes for the channel mode.
  if (std::string(row.property) == "QoS" && row.status == 287) {
    for (const auto& r : mailboxRequests()) EXPECT_EQ(r.fields.value("command", ""), "reset parameters");
  }
}

// The same value can pass or fail by mode: LPVID 1 is accepted under code 4 (vNIC1) but refused
// under code 2 (UMC), and 100 is refused when the port has no multichannel. For QoS, equal
// bandwidths are the limit: 30/30 passes and 40/30 doesn't.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChannelSettings,
    ::testing::Values(SettingRow{"LpvidInUmc", 2, "LPVID", "100", "", 0, 0, true},
                      SettingRow{"LpvidOneInVnic1", 4, "LPVID", "1", "", 0, 0, true},
                      SettingRow{"LpvidOneInUmc", 2, "LPVID", "1", "", 1, 308, false},
                      SettingRow{"LpvidWithoutMultichannel", 1, "LPVID", "100", "", 1, 323, false},
                      SettingRow{"LpvidInUfp", 6, "LPVID", "100", "", 1, 0, false},
                      SettingRow{"QosEqual", 5, "QoS", "30", "30", 0, 0, true},
                      SettingRow{"QosMaxBelowMin", 5, "QoS", "40", "30", 1, 287, false},
                      SettingRow{"QosInUfp", 6, "QoS", "30", "40", 285, 285, false},
                      SettingRow{"LinkStateInNpar", 5, "LogicalLinkState", "Disabled", "", 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A channel whose minimum and maximum are both 0 may take an LPVID, but its logical link is then
// written as disabled in the same descriptor.
TEST_F(ChannelsTest, LpvidWithBothBandwidthsZeroDisablesTheLogicalLink) {
  startKestrune(layout({{0, 0, 1, 0x51, 0, 0}}, 2));
  ASSERT_EQ(refresh({PORT0, "ChannelManagement"}), 0u);
  simhw::clearRequestLog();
  ASSERT_EQ(set({PORT0, "ChannelManagement", "Channel0"}, "LPVID", "100"), 0u);
  const auto sets = profileSets();
  ASSERT_EQ(sets.size(), 1u);
  const auto& d = sets[0][0];
  EXPECT_EQ(d[0], 0x51);
  // The LPVID is two bytes, low byte first, at offsets 36 and 37.
  EXPECT_EQ(d[36] | d[37] << 8, 100);
  EXPECT_NE(le32(d, 44) & 0x200, 0u);               // logical link disabled
  EXPECT_EQ(le32(d, 0) & (1u << 26 | 1u << 23), 1u << 26 | 1u << 23);  // VLAN and link written
  EXPECT_NE(le32(d, 0) & (1u << 30), 0u);            // UMC runs: active now
  // The minimum bandwidth word goes out as all ones here, not as the channel's 0, so an LPVID
  // write can be told from a QoS write.
  EXPECT_EQ(le32(d, 48), 0xFFFFFFFFu);
  EXPECT_EQ(stored({PORT0, "ChannelManagement", "Channel0"}, "LPVID"), "100");
  EXPECT_EQ(value({PORT0, "ChannelManagement", "Channel0"}, "LPVID"), "100");
}

// The engine takes an integer in any C base; the value checked and sent
// is that number, the stored text the one written.
TEST_F(ChannelsTest, LpvidIsCheckedAndSentAsTheNumberTheEngineAccepted) {
  struct Case {
    const char* text;
    uint32_t result;
    int vlan;  // sent; -1 nothing sent
  };
  // "0x64" is 100 and "010" is octal, so 8 is sent. "0x1" is refused with 308 because its number
  // is 1, the value UMC doesn't take, however it is spelled.
  for (const Case& c : {Case{"0x64", 0, 100}, Case{"010", 0, 8}, Case{"0x1", 1, -1}}) {
    SCOPED_TRACE(c.text);
    // The bandwidths aren't zero, so this test stays clear of the link being disabled.
    startKestrune(layout({{0, 0, 1, 0x51, 10, 20}}, 2));
    ASSERT_EQ(refresh({PORT0, "ChannelManagement"}), 0u);
    simhw::clearRequestLog();
    EXPECT_EQ(set({PORT0, "ChannelManagement", "Channel0"}, "LPVID", c.text), c.result);
    const auto sets = profileSets();
    if (c.vlan < 0) {
      EXPECT_EQ(lastCode(), 308u);
      EXPECT_TRUE(sets.empty());
    } else {
      ASSERT_EQ(sets.size(), 1u);
      EXPECT_EQ(sets[0][0][36] | sets[0][0][37] << 8, c.vlan);
      // The text keeps its spelling, so a reader of this property must parse it with the same
      // bases.
      EXPECT_EQ(stored({PORT0, "ChannelManagement", "Channel0"}, "LPVID"), c.text);
    }
    // Closes the library until it reports an error or the node with tag 0 is gone, so the next
    // round starts on a new tree.
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

// The port is in UMC mode, so the refusal comes from the channel's type and not from the mode;
// status 286 differs from the 308 and 323 of the NIC rows.
TEST_F(ChannelsTest, LpvidOnAStorageChannelIsRefused) {
  startKestrune(layout({{2, 0, 1, 0x52}}, 2));
  ASSERT_EQ(refresh({PORT0, "ChannelManagement"}), 0u);
  EXPECT_EQ(set({PORT0, "ChannelManagement", "Channel0"}, "LPVID", "100"), 1u);
  EXPECT_EQ(lastCode(), 286u);
  EXPECT_EQ(value({PORT0, "ChannelManagement", "Channel0"}, "LPVID"), "N/A");
}

// ---- adapter-level multichannel (VK3) ----------------------------------------------------

class MultichannelTest : public ChannelsTest {
 protected:
  // Adapter v0 carries its multichannel type for the whole adapter, where the Kestrune tests set
  // it for each port.
  void startVk3(const std::function<void(json&)>& more = {}) { startWith(iscsiLab(0x0710), "v0", more); }
};

// The model changes between reads without a refresh, so the list must be built from the firmware's
// bits each time. No bits give "N/A", not an empty text.
TEST_F(MultichannelTest, CapabilityBitsGiveTheSupportedTypes) {
  startVk3();
  const std::vector<std::pair<uint32_t, std::string>> rows = {
      {0x21, "vNIC2"}, {0x19, "UMC,NPAR,vNIC1"}, {0, "N/A"}, {0x6C0, "UFP,JXUMC,JXFlex,JXFlexQBG"}};
  for (const auto& [bits, text] : rows) {
    cna::updateProfileModel("v0", [&](json& m) { m["mcCapabilities"] = bits; });
    EXPECT_EQ(value({"Vandrel0", "ChannelManagement"}, "SupportedMCTypes"), text) << bits;
  }
}

// Whole items must be compared: the list can hold "JXUMC", which contains the text "UMC" without
// offering that type.
TEST_F(MultichannelTest, ATypeMustBeAnItemOfTheSupportedList) {
  startVk3([](json& m) { m["mcCapabilities"] = 0x200; });
  simhw::clearRequestLog();
  EXPECT_EQ(act({"Vandrel0", "ChannelManagement"}, "ConfigureChannelManagement", {"Enabled", "UMC"}), 1u);
  EXPECT_EQ(lastCode(), 294u);
  // The check comes before any profile command, so the adapter's settings are untouched.
  EXPECT_TRUE(commands(1, 165).empty());
}

// "Disabled" overrides the type given with it. The return value is 0, and status 284 tells the
// caller that a reboot is waiting.
TEST_F(MultichannelTest, DisablingSendsNoneAndAWaitingRebootLeavesItsNotice) {
  startVk3();
  simhw::clearRequestLog();
  EXPECT_EQ(act({"Vandrel0", "ChannelManagement"}, "ConfigureChannelManagement", {"Disabled", "NPAR"}), 0u);
  EXPECT_EQ(lastCode(), 284u);
  const auto sets = profileSets();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0][0][0], 0x55);
  // Byte 5 holds the type code; 1 stands for no multichannel, although "NPAR" was passed.
  EXPECT_EQ(sets[0][0][5], 1);
  EXPECT_EQ(value({"Vandrel0", "ChannelManagement"}, "ConfiguredManagementType"), "N/A");
  EXPECT_EQ(act({"Vandrel0", "ChannelManagement"}, "ConfigureChannelManagement", {"Enabled", "NPAR"}), 0u);
  EXPECT_EQ(value({"Vandrel0", "ChannelManagement"}, "ConfiguredManagementType"), "NPAR");
  // The configured type changes at once, while the current one stays until the adapter has
  // restarted.
  EXPECT_EQ(value({"Vandrel0", "ChannelManagement"}, "CurrentManagementType"), "N/A");
}

// Here the type belongs to the port, so the adapter's action is refused with 289 and its current
// type reads "N/A".
TEST_F(MultichannelTest, KestruneRefusesTheActionAndShowsNoTypes) {
  startWith(kestruneLab(), "k5");
  EXPECT_EQ(act({"Vandrel0", "ChannelManagement"}, "ConfigureChannelManagement", {"Enabled", "NPAR"}), 1u);
  EXPECT_EQ(lastCode(), 289u);
  EXPECT_EQ(value({"Vandrel0", "ChannelManagement"}, "CurrentManagementType"), "N/A");
}

// ---- flow control -----------------------------------------------------------------------

TEST_F(ChannelsTest, FlowControlWritesCarryTheNparBitsAndThePort) {
  // The two words differ by 0x0300, the NPAR bits: 0x0B01 under code 5 and 0x0801 under code 2.
  // Bit 0 is the transmit setting, and the port number sits in the top byte, which gives 1 << 24
  // for port 1.
  for (const auto& [code, word] : std::vector<std::pair<uint8_t, uint32_t>>{{5, 0x0B01}, {2, 0x0801}}) {
    startKestrune(layout({{0, 0}, {1, 1}}, code), [](json& m) { m["mcCapabilities"] = 0x19; }, true);
    simhw::clearRequestLog();
    EXPECT_EQ(set({PORT1}, "TxFlowControl", "Enabled"), 0u);
    const auto writes = commands(1, 205);
    ASSERT_FALSE(writes.empty());
    // Other flow control commands may come first, so the last one is taken as the write.
    EXPECT_EQ(writes.back().fields.value("flowWord", 0u), word | 1u << 24) << int(code);
    EXPECT_EQ(value({PORT1}, "TxFlowControl"), "Enabled");
    // Turning on one direction must not change the other, although both travel in the same word.
    EXPECT_EQ(value({PORT1}, "RxFlowControl"), "Disabled");
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

// The two ports have opposite settings, so a mixed-up port or direction would show. Sets aren't
// supported on this generation and end with status 291.
TEST_F(ChannelsTest, Vk3ReadsTheOlderRecordAndRefusesSets) {
  startWith(iscsiLab(0x0710), "v0",
            [](json& m) { m["flowControl"] = {{"p0", {{"tx", 1}, {"rx", 0}}}, {"p1", {{"tx", 0}, {"rx", 1}}}}; });
  EXPECT_EQ(value({PORT0}, "TxFlowControl"), "Enabled");
  EXPECT_EQ(value({PORT0}, "RxFlowControl"), "Disabled");
  EXPECT_EQ(set({PORT0}, "TxFlowControl", "Disabled"), 1u);
  EXPECT_EQ(lastCode(), 291u);
}

// ---- SaveProfile ------------------------------------------------------------------------

class SaveProfileTest : public ChannelsTest {
 protected:
  // Gives the descriptor that ends a saved profile, the one with the ports' multichannel types. A
  // whole-profile save is known by the top bit of its first word and by holding more than one
  // descriptor; single-setting writes hold one.
  static std::vector<uint8_t> lastSaved() {
    for (const auto& r : commands(1, 165))
      if (r.fields.value("profileWord0", 0u) & 0x80000000u) {
        const auto sets = profileSets();
        for (const auto& s : sets)
          if (s.size() > 1) return s.back();
      }
    // An empty result makes the caller's size check fail before it indexes the bytes.
    return {};
  }
  // The rest of the same set: the function slots without the types descriptor at the end.
  static std::vector<std::vector<uint8_t>> savedFunctions() {
    for (const auto& s : profileSets())
      if (s.size() > 1) return std::vector<std::vector<uint8_t>>(s.begin(), s.end() - 1);
    return {};
  }
};

// Each port has its own byte from offset 52 on: port 0 sends 7 for vNIC2, port 1 sends 1 for None
// and port 2 sends 5 for NPAR.
TEST_F(SaveProfileTest, PortTypesGoIntoTheTypesDescriptor) {
  startKestrune(layout({{0, 0}, {1, 1}, {4, 2}}, 1, 3), [](json& m) { m["mcCapabilities"] = 0x28; });
  ASSERT_EQ(instances({CONFIGURED}, "Port").size(), 3u);
  ASSERT_EQ(set({CONFIGURED, "Port0"}, "MCType", "vNIC2"), 0u);
  ASSERT_EQ(set({CONFIGURED, "Port1"}, "MCType", "None"), 0u);
  ASSERT_EQ(set({CONFIGURED, "Port2"}, "MCType", "NPAR"), 0u);
  // Refused against the adapter's capability bits, and Port2 keeps the NPAR set just before, as
  // the saved byte shows.
  EXPECT_EQ(set({CONFIGURED, "Port2"}, "MCType", "UMC"), 1u);  // not offered
  EXPECT_EQ(lastCode(), 294u);
  simhw::clearRequestLog();
  EXPECT_EQ(act({"Vandrel0", "ProfileManagement"}, "SaveProfile"), 0u);
  // A successful save returns 0 and still leaves a status, 304, so a non-zero status alone doesn't
  // mean failure.
  EXPECT_EQ(lastCode(), 304u);
  const auto types = lastSaved();
  ASSERT_EQ(types.size(), 68u);
  EXPECT_EQ(types[0], 0x56);
  EXPECT_EQ(types[52], 7);
  EXPECT_EQ(types[53], 1);
  EXPECT_EQ(types[54], 5);
}

// Choosing profile 24 changes the function slots without a setting for each one: used functions
// get 1, 1 and 255 in bytes 12, 13 and 16, while a function set to "None" gets zeros there.
TEST_F(SaveProfileTest, ProfileTwentyFourTurnsOnSriovOfEveryUsedFunction) {
  startKestrune(layout({{0, 0}, {2, 0, 1, 0x52}, {1, 1}}, 1));
  ASSERT_EQ(set({CONFIGURED}, "ProfileId", "24"), 0u);
  // Function1 is the second function of Port0, which is PCIe function 2; instance numbers count
  // within the port.
  ASSERT_EQ(set({CONFIGURED, "Port0", "Function1"}, "Protocol", "None"), 0u);
  simhw::clearRequestLog();
  ASSERT_EQ(act({"Vandrel0", "ProfileManagement"}, "SaveProfile"), 0u);
  const auto fns = savedFunctions();
  ASSERT_EQ(fns.size(), 3u);
  // Slots in descriptor order: functions 0, 2, 1.
  EXPECT_EQ(std::vector<int>({fns[0][12], fns[0][13], fns[0][14], fns[0][16]}), std::vector<int>({1, 1, 1, 255}));
  EXPECT_EQ(std::vector<int>({fns[1][12], fns[1][13], fns[1][14], fns[1][16]}), std::vector<int>({0, 0, 1, 0}));
  EXPECT_EQ(std::vector<int>({fns[2][12], fns[2][13], fns[2][14], fns[2][16]}), std::vector<int>({1, 1, 1, 255}));
  // The profile number shares the word with the save flag in the top bit.
  EXPECT_EQ(commands(1, 165)[0].fields.value("profileWord0", 0u), 0x80000000u | 24);
}

// A failed save must not leave the user's edits looking as if they were in force: the tree is
// loaded again from the adapter, and "iSCSI" goes back to "NIC".
TEST_F(SaveProfileTest, ARefusedProfileReloadsTheConfiguredTree) {
  startKestrune(layout({{0, 0}, {1, 1}}, 1));
  ASSERT_EQ(set({CONFIGURED, "Port0", "Function0"}, "Protocol", "iSCSI"), 0u);
  // The fault is set after the edit and before the action, so it hits the save itself.
  cna::injectStatus("", 1, 165, {{1, 0}});
  EXPECT_EQ(act({"Vandrel0", "ProfileManagement"}, "SaveProfile"), 1u);
  EXPECT_EQ(lastCode(), 305u);
  EXPECT_EQ(value({CONFIGURED, "Port0", "Function0"}, "Protocol"), "NIC");
}

TEST_F(SaveProfileTest, ChannelSettingsCarryOverAndANewChannelGetsNoBandwidth) {
  // Port 0 runs NPAR with two channels; a third function waits disabled.
  startKestrune(layout({{0, 0, 1, 0x51, 20, 60}, {2, 0, 1, 0x51, 30, 70}, {4, 0, 0}, {1, 1}}, 5),
                [](json& m) { m["mcCapabilities"] = 0x19; }, true);
  ASSERT_EQ(refresh({PORT0, "ChannelManagement"}), 0u);
  // Function 4 is disabled, so the port has two channels now; the save enables it and the count
  // becomes three.
  ASSERT_EQ(channelTexts({PORT0}).size(), 2u);
  // Only Port1 is edited, which lets the test see what Port0 keeps without being touched.
  ASSERT_EQ(set({CONFIGURED, "Port1"}, "MCType", "UMC"), 0u);
  simhw::clearRequestLog();
  ASSERT_EQ(act({"Vandrel0", "ProfileManagement"}, "SaveProfile"), 0u);
  ASSERT_EQ(channelTexts({PORT0}).size(), 3u);
  // The QoS sets: port 0's saved bandwidths, then 0/0 for its new channel,
  // then port 1's channel as the start-up found it.
  std::vector<std::pair<uint32_t, uint32_t>> qos;
  // Picks the QoS writes: a single NIC descriptor without bit 23, the bit a link state write
  // carries. Offsets 48 and 52 hold the minimum and maximum bandwidth.
  for (const auto& s : profileSets())
    if (s.size() == 1 && s[0][0] == 0x51 && !(le32(s[0], 0) & (1u << 23)))
      qos.push_back({le32(s[0], 48), le32(s[0], 52)});
  // The order matters as well as the values, since settings are written back port by port and
  // channel by channel.
  EXPECT_EQ(qos, (std::vector<std::pair<uint32_t, uint32_t>>{{20, 60}, {30, 70}, {0, 0}, {10, 100}}));
  EXPECT_EQ(stored({PORT0, "ChannelManagement", "Channel2"}, "MaxBandWidth"), "0");
  // Every port's flow control is written with the last configured port's
  // type: port 1's UMC, so port 0 too goes without the NPAR bits.
  std::vector<uint32_t> words;
  // Keeps the words with bit 0x800, which the flow control writes carry, and drops the other
  // commands of this opcode.
  for (const auto& r : commands(1, 205))
    if (r.fields.value("flowWord", 0u) & 0x800) words.push_back(r.fields.value("flowWord", 0u));
  EXPECT_EQ(words, (std::vector<uint32_t>{0x0800, 0x0800 | 1u << 24}));
}

// The snapshot has rows for ports 0 to 3. Port 4 must be refused before anything is stored, with
// the count left at 0, while port 0 adds its one channel.
TEST_F(SaveProfileTest, APortBeyondTheSnapshotIsSkipped) {
  startKestrune(layout({{0, 0}}, 5));
  ASSERT_EQ(refresh({PORT0, "ChannelManagement"}), 0u);
  NODA_ChannelSnapshot snapshot = {};
  int32_t count = 0;
  NODA_Node* cm = NODA_find_child(node({PORT0}), "ChannelManagement", NODA_KIND_GROUP);
  EXPECT_EQ(NODA_save_mc_props(cm, snapshot, 4, &count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_NE(logText().find("port[4] has no snapshot row"), std::string::npos);
  EXPECT_EQ(NODA_save_mc_props(cm, snapshot, 0, &count), 0);
  EXPECT_EQ(count, 1);
}

// A set has to succeed in the profile file before the tree changes, so the two can't drift apart.
// Three failures are tried: no matching line, a value with the separator in it, and a lock held by
// another process.
TEST_F(SaveProfileTest, ASetTheFileCannotTakeChangesNothing) {
  startKestrune(layout({{0, 0}, {1, 1}}, 1));
  // Kept to restore the file after the first failure and to compare it after the last.
  const std::string before = readData("config_prof.txt");
  // No line of the function: nothing to change.
  writeData("config_prof.txt", "");
  EXPECT_EQ(set({CONFIGURED, "Port0", "Function0"}, "Protocol", "iSCSI"), 1u);
  EXPECT_EQ(stored({CONFIGURED, "Port0", "Function0"}, "Protocol"), "NIC");
  // The failed set must not add a line to the empty file either.
  EXPECT_EQ(readData("config_prof.txt"), "");
  writeData("config_prof.txt", before);
  // A field may not hold the separator.
  EXPECT_EQ(set({CONFIGURED, "Port0", "Function0"}, "Protocol", "a,b"), 1u);
  // Fields are separated by commas, so "a,b" would shift every field after it; it is refused with
  // 17.
  EXPECT_EQ(lastCode(), 17u);
  // The file is being rewritten elsewhere.
  const char* held = "Global\\noda38.cprof.held";
  const char* release = "Global\\noda38.cprof.release";
  // The events have names so that the helper process can open the same ones; they are manual-reset
  // and start unsignalled.
  plat::Handle heldEvent = plat::createEvent(held, true, false);
  plat::Handle releaseEvent = plat::createEvent(release, true, false);
  // The lock is taken in a second process, which signals the first event once it holds the lock
  // and keeps it until the second is set.
  const int pid = kvttest::startHelper("noda_data_helper", {"lock", dataPath("config_prof.txt.lock").string(), held, release});
  ASSERT_GT(pid, 0);
  // Without this wait the set could run before the helper has the lock, and succeed.
  ASSERT_EQ(plat::waitForSingleObject(heldEvent, 30000), plat::kWaitObject0);
  // The lock is held by a live process, so the set gives up with 1 and both tree and file keep the
  // old profile number.
  EXPECT_EQ(set({CONFIGURED}, "ProfileId", "7"), 1u);
  EXPECT_EQ(stored({CONFIGURED}, "ProfileId"), "2");
  plat::setEvent(releaseEvent);
  int exitCode = -1;
  // The helper must have ended before the next set, so that its lock is certainly released.
  ASSERT_TRUE(plat::waitProcess(pid, 30000, &exitCode));
  EXPECT_EQ(exitCode, 0);
  plat::closeHandle(heldEvent);
  plat::closeHandle(releaseEvent);
  EXPECT_EQ(readData("config_prof.txt"), before);
  // The same set now passes, which shows that the lock was the reason for the refusal and that the
  // failure left nothing behind.
  EXPECT_EQ(set({CONFIGURED}, "ProfileId", "7"), 0u);
  EXPECT_EQ(value({CONFIGURED}, "ProfileId"), "7");
}

}  // namespace
}  // namespace nodatest

namespace nodatest {
namespace {

// Needs nothing beyond its base; the name groups the tests that read values back from the adapter.
class CurrentProfileValues : public ChannelsTest {};

// One start-up with marks on one function or port at a time, so a value read from the wrong one
// would be noticed.
TEST_F(CurrentProfileValues, RoceMaximumFunctionsAndTheBootVlanComeFromTheAdapter) {
  Descriptors d = layout({{0, 0}, {1, 1}}, 1);
  // Position 2 is right after function 0's NIC descriptor, so RoCE belongs to function 0 and
  // function 1 must read "False".
  d.insert(d.begin() + 2, cna::functionDescriptor(0x54, 0, 0));
  d.back() = cna::portDescriptor(1, 1, 8, {0, 0, 0, 0, 3});  // storage count in the bits above
  startKestrune(d, [](json& m) { m["vlan"] = {{"p0", {{"id", 100}, {"priority", 3}}}}; }, true);
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA0"}, "IsRoCEEnabled"), "True");
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA1"}, "IsRoCEEnabled"), "False");
  // The 8 comes from the port descriptor, and the storage count added above for port 1 must not
  // leak into it.
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement"}, "MaxFunctionsPerPort"), "8");
  EXPECT_EQ(value({"Vandrel0", "NICPhysicalHBA0", "NetworkBootConfiguration"}, "VLANId"), "100");
  // Looked up as stored text: the priority is expected in place without a read of its own.
  EXPECT_EQ(stored({"Vandrel0", "NICPhysicalHBA0", "NetworkBootConfiguration"}, "VLANPriority"), "3");
}

// Properties read "N/A" here, and the two actions fail differently: SetFactoryDefaults returns 1
// without a status, SaveProfile returns 1 with status 303.
TEST_F(CurrentProfileValues, OlderGenerationsShowFixedValues) {
  startWith(iscsiLab(0x0710), "v0");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ConfiguredProfile"}, "ProfileId"), "N/A");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement"}, "MaxFunctionsPerPort"), "N/A");
  // Cleared so that the 0 checked after the action means that no status was set, not that an old
  // one was missed.
  NODA_set_last_status(0, "");
  EXPECT_EQ(act({"Vandrel0", "ProfileManagement"}, "SetFactoryDefaults"), 1u);
  EXPECT_EQ(lastCode(), 0u);
  EXPECT_EQ(act({"Vandrel0", "ProfileManagement"}, "SaveProfile"), 1u);
  EXPECT_EQ(lastCode(), 303u);
}

// In vNIC1 mode (4) the channel has an empty name and outer VLAN 0, values that can be set; under
// NPAR (5) both are "N/A". A caller can tell "not set" from "doesn't apply" by this.
TEST_F(CurrentProfileValues, VnicNameAndOuterVlanOnlyInTheVnicModes) {
  for (const auto& [code, name, outer] :
       std::vector<std::tuple<uint8_t, std::string, std::string>>{{4, "", "0"}, {5, "N/A", "N/A"}}) {
    Descriptors d = layout({{0, 0}}, code);
    d.insert(d.begin() + 2, cna::functionDescriptor(0x54, 0, 0));
    startKestrune(d);
    // The mode counts as current only once the interface is known, so this comes before the
    // refresh and the reads.
    ASSERT_EQ(NODA_set_child_value(node({PORT0}), "InterfaceType", "SFP+"), 0);
    ASSERT_EQ(refresh({PORT0, "ChannelManagement"}), 0u);
    ASSERT_EQ(channelTexts({PORT0}), std::vector<std::string>{"0x0 NIC+RoCE"});
    EXPECT_EQ(value({PORT0, "ChannelManagement", "Channel0"}, "vNICName"), name) << int(code);
    EXPECT_EQ(value({PORT0, "ChannelManagement", "Channel0"}, "OuterVLANID"), outer) << int(code);
    // Shut down fully between the modes, so the second round discovers its port from the
    // beginning.
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
  }
}

}  // namespace
}  // namespace nodatest
