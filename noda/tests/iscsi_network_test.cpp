// The iSCSI port's network: the address and name checks, IPv4 and IPv6
// settings with the boot-session guard, routes, ARP and ping, the
// initiator name and alias, and the port's QoS, iSNS, BIOS and active-port
// accessors, through the engine against the simulated controller.
#include <string>
#include <vector>

#include "iscsi/noda_initiator_name.h"
#include "iscsi/noda_net_checks.h"
#include "iscsi_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;

// ---- checks ------------------------------------------------------------------------

struct Ipv4Case {
  const char* text;
  // One digit for each accepting kind: "014" means kinds 0, 1 and 4 take the text and kinds 2, 3
  // and 5 refuse it. An empty string means that none of the six does.
  const char* kinds;  // the kinds 0-5 that accept it
  // Left empty in rows that check the verdict alone; the octets are then not compared.
  std::vector<uint8_t> bytes;  // when accepted
};

// GoogleTest finds this by argument lookup and uses it to name a failing parameter. Without it the
// struct would be printed as raw bytes.
void PrintTo(const Ipv4Case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class Ipv4Check : public ::testing::TestWithParam<Ipv4Case> {};

// Runs one text through the six kinds, so a row pins the refusals as firmly as the acceptances: a
// kind missing from its digit string must return 0.
TEST_P(Ipv4Check, AcceptsExactlyItsKinds) {
  const Ipv4Case& c = GetParam();
  for (int kind = 0; kind <= 5; ++kind) {
    uint8_t bytes[4] = {0};
    // Turns the kind into its digit and looks for it in the row's string. For "0124" and kind 3
    // the search for '3' ends in npos, so a refusal is expected.
    const bool want = std::string(c.kinds).find(static_cast<char>('0' + kind)) != std::string::npos;
    EXPECT_EQ(NODA_validate_ipv4_address(c.text, bytes, kind), want ? 1 : 0) << c.text << " kind " << kind;
    if (want && !c.bytes.empty()) { EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), c.bytes) << c.text; }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Ipv4Check,
    ::testing::Values(Ipv4Case{"192.168.1.1", "01234", {192, 168, 1, 1}}, Ipv4Case{"127.0.0.1", "04", {}},
                      Ipv4Case{"0.0.0.0", "4", {0, 0, 0, 0}}, Ipv4Case{"1.2.3", "", {}}, Ipv4Case{"1.2.3.4.5", "", {}},
                      Ipv4Case{"1..2.3", "", {}}, Ipv4Case{"256.1.1.1", "", {}}, Ipv4Case{"1.2.3.4.", "", {}},
                      Ipv4Case{".1.2.3", "01234", {0, 1, 2, 3}}, Ipv4Case{"1.2.3.a", "", {}},
                      Ipv4Case{"192.168.001.010", "01234", {192, 168, 1, 10}},
                      Ipv4Case{"192.168.100.2001", "", {}}, Ipv4Case{"10.0.0.255", "014", {}},
                      Ipv4Case{"250.1.1.1", "01234", {}}, Ipv4Case{"230.1.1.1", "0124", {}},
                      Ipv4Case{"255.255.255.0", "045", {}}, Ipv4Case{"255.255.255.255", "045", {}},
                      Ipv4Case{"255.255.254.0", "045", {}}, Ipv4Case{"255.128.128.0", "045", {}},
                      Ipv4Case{"255.255.0.255", "04", {}}));

struct NameCase {
  std::string text;
  const char* accepted;  // the lower-case copy, or null when refused
};

// Prints the length and the first 32 characters, because the boundary rows run to 223 characters
// and more and differ in nothing but their length.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.text.size() << " characters \"" << c.text.substr(0, 32) << '"'; }

class NameCheck : public ::testing::TestWithParam<NameCase> {};

// Zero means accepted, with the lower-case copy in 'out'; 1 means refused, with the reason left in
// the last status.
TEST_P(NameCheck, FoldsOrRefusesWith30) {
  const NameCase& c = GetParam();
  char out[NODA_ISCSI_NAME_SIZE] = "";
  // Clears the status of the previous row, so the message compared below must come from this call.
  NODA_reset_last_status();
  const int result = NODA_validate_iscsi_name(c.text.c_str(), out);
  if (c.accepted) {
    EXPECT_EQ(result, 0) << c.text;
    EXPECT_EQ(std::string(out), c.accepted);
  } else {
    EXPECT_EQ(result, 1) << c.text;
    EXPECT_EQ(lastStatus(), "Invalid iSCSI name. Please use valid iSCSI name as per RFC 3722.");
  }
}

// 4 characters of prefix plus 219 make 223, the longest name accepted; the rows add one and two
// characters to step over the limit. The string has static storage, so the c_str() pointer kept in
// the row stays valid while the tests run.
const std::string k223 = "iqn." + std::string(219, 'a');

// An "iqn." prefix is not required, as "1234567" shows. A space, an underscore and a slash are
// refused, and so is the empty name.
INSTANTIATE_TEST_SUITE_P(
    Names, NameCheck,
    ::testing::Values(NameCase{"IQN.1990-07.COM.Korvat:Host1", "iqn.1990-07.com.korvat:host1"},
                      NameCase{"1234567", "1234567"}, NameCase{"iqn.a b", nullptr}, NameCase{"iqn.a_b", nullptr},
                      NameCase{"iqn.a/b", nullptr}, NameCase{"", nullptr}, NameCase{k223, k223.c_str()},
                      NameCase{k223 + "a", nullptr}, NameCase{k223 + "ab", nullptr}));

// ---- the engine against the simulated controller -------------------------------------------

std::vector<int32_t> entryNumbers(NODA_Node* table, const char* type) {
  std::vector<int32_t> out;
  // Collects the numbers in the order of the sibling list, so a comparison with {0, 1, 2} checks
  // the order of the entries as well as their numbers.
  for (NODA_Node* e = NODA_find_first_instance(table, type); e; e = NODA_next_instance(e))
    out.push_back(NODA_instance_number(e));
  return out;
}

// Fixture for the engine tests. The helpers come in two groups: net() and model() work on the
// controller's side behind the engine's back, while the node helpers, setValue() and code() go
// through the engine. A typical test shapes the model, reads or acts through the engine, then
// compares the status, the request log and the model.
class NetworkTest : public IscsiTest {
 protected:
  void SetUp() override {
    IscsiTest::SetUp();
    NODA_set_log_level(NODA_LOG_DEBUG);
  }
  // The shape is applied after the engine has started, so a test has to read or refresh afterwards
  // to bring these settings into the tree.
  void begin(const std::function<void(json&)>& shape = nullptr, const simhw::Lab& lab = iscsiAdapterLab()) {
    startIscsi(lab);
    if (shape) net(shape);
  }
  // Edits the simulated port directly and sends no engine command. Values the engine has already
  // stored stay as they were until it queries the port again.
  static void net(const std::function<void(json&)>& fn, uint32_t port = 0) {
    simhw::cna::updateIscsiNetwork("cna0", port, fn);
  }
  // Returns a copy of the port's settings as they are now; changing the result does not change the
  // controller.
  static json model(uint32_t port = 0) { return simhw::cna::iscsiNetwork("cna0", port); }
  NODA_Node* tcpip() const { return node({"Vandrel0", "iSCSIPhysicalHBA0", "Network", "TCPIPConfiguration"}); }
  NODA_Node* ipv6() const { return child(tcpip(), "IPv6Configuration"); }
  NODA_Node* routes() const { return child(tcpip(), "RouteTable"); }
  NODA_Node* arps() const { return child(tcpip(), "ARPTable"); }
  // The number of the last status. It reflects the most recent engine call, so it has to be
  // checked before another action or set runs.
  static uint32_t code() {
    uint32_t c = 0;
    lastStatus(&c);
    return c;
  }
  // Sets a property by the tags of its group and itself. The length passed counts the terminating
  // null, hence the one added to the text's size.
  static uint32_t setValue(NODA_Node* group, const char* property, const std::string& text) {
    NODA_Node* p = child(group, property);
    return NODA_set_property_val(group->tag, p->tag, text.c_str(), static_cast<int32_t>(text.size()) + 1);
  }
  // Counts matching commands since the request log was last cleared, not since the last action.
  // Tests that expect an exact number clear the log first or count from the start of the test.
  static size_t sent(uint8_t subsystem, uint8_t opcode) { return commands(subsystem, opcode).size(); }
  // The addresses of a kind in the model.
  static std::vector<std::string> addresses(uint32_t kind, uint32_t port = 0) {
    // Kept in the model's order. In these tests kind 1 is an IPv4 address, 48 a routable IPv6
    // address and 80 a link-local one. A port without an address list gives an empty result.
    std::vector<std::string> out;
    for (const auto& a : model(port).value("addresses", json::array()))
      if (a.value("kind", 0u) == kind) out.push_back(a.value("address", ""));
    return out;
  }
  static json v4(const char* address, const char* mask = "255.255.255.0") {
    return {{"kind", 1}, {"address", address}, {"mask", mask}};
  }
  // A session of the first target whose firmware record carries 'options'.
  void bootSession(uint32_t options, uint32_t state, bool known = true) {
    // The ASSERTs in this helper end the helper, not the calling test, though the failure is still
    // recorded against it.
    NODA_Node* t = namedTarget("iqn.2026-01.lab:boot");
    ASSERT_NE(t, nullptr);
    // With 'known' false the session is created in the tree under a handle that was not added to
    // the controller, so its options cannot be looked up there.
    uint32_t handle = 0x7777;
    if (known)
      handle = simhw::cna::addIscsiSession("cna0", 0, {{"targetName", "iqn.2026-01.lab:boot"}, {"options", options},
                                                       {"state", state}});
    ASSERT_NE(session(t, handle), nullptr);
  }
};

// ---- IPv4 --------------------------------------------------------------------------------

TEST_F(NetworkTest, ReadsTheInterfaceAndItsVlanWord) {
  // The VLAN word keeps the priority in its top three bits and the id in the low twelve: 0x6064 >>
  // 13 is 3, and 0x6064 & 0xFFF is 0x064, which is 100.
  begin([](json& n) {
    n["addresses"] = {v4("192.168.10.5")};
    n["vlan"] = 0x6064;
  });
  EXPECT_EQ(read(tcpip(), "InitiatorIPAddress"), "192.168.10.5");
  EXPECT_EQ(stored({"Vandrel0", "iSCSIPhysicalHBA0", "Network", "TCPIPConfiguration"}, "InitiatorSubnetMask"),
            "255.255.255.0");
  EXPECT_EQ(read(tcpip(), "DHCPEnabled"), "False");
  EXPECT_EQ(get(tcpip(), "VLANEnabled"), "True");
  EXPECT_EQ(get(tcpip(), "VLANId"), "100");
  EXPECT_EQ(get(tcpip(), "Priority"), "3");
  // Checks the query behind the values: it names interface 1 and address kind 1. The IPv6 queries
  // further down use kind 16.
  const auto info = commands(2, 25);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info[0].fields.value("interfaceId", 0), 1);
  EXPECT_EQ(info[0].fields.value("kind", 0), 1);

  net([](json& n) {
    n["addresses"] = json::array();
    n["vlan"] = 0xFFFF;
    n["dhcp"] = true;
  });
  EXPECT_EQ(read(tcpip(), "InitiatorSubnetMask"), "0.0.0.0");
  EXPECT_EQ(get(tcpip(), "InitiatorIPAddress"), "0.0.0.0");
  EXPECT_EQ(get(tcpip(), "DHCPEnabled"), "True");
  EXPECT_EQ(get(tcpip(), "VLANEnabled"), "False");
  EXPECT_EQ(get(tcpip(), "VLANId"), "");
  EXPECT_EQ(get(tcpip(), "Priority"), "");
}

// With no interface id the read stops before the information query (2, 25), since it has no
// interface to ask about. The context stays unset, and a later action fails on that.
TEST_F(NetworkTest, NoInterfaceIs98WithoutAnInformationQuery) {
  begin([](json& n) { n["interfaceIds"] = json::array(); });
  uint32_t status = 0;
  read(tcpip(), "InitiatorIPAddress", &status);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(code(), 98u);
  EXPECT_EQ(sent(2, 25), 0u);
  EXPECT_EQ(runAction(tcpip(), "DHCPEnable"), 1u) << "no interface context";
}

TEST_F(NetworkTest, ConfigureIPAddressReplacesTheRecordOrSaysItMatches) {
  begin([](json& n) { n["addresses"] = {v4("192.168.10.5")}; });
  // The read comes first because the port's actions work on the interface it finds;
  // NoInterfaceIs98WithoutAnInformationQuery shows an action failing without one.
  ASSERT_EQ(read(tcpip(), "InitiatorIPAddress"), "192.168.10.5");
  simhw::clearRequestLog();
  // Asking for the settings already in place succeeds with status 56, and no address command (2,
  // 21) goes out.
  EXPECT_EQ(runAction(tcpip(), "ConfigureIPAddress", {"192.168.10.5", "255.255.255.0"}), 0u);
  EXPECT_EQ(code(), 56u);
  EXPECT_EQ(lastStatus(),
            "The IP address settings match the existing configuration. No changes have been made to the configuration.");
  EXPECT_EQ(sent(2, 21), 0u);
  EXPECT_EQ(mailboxRequests().size(), 2u) << "the DHCP read only";

  // The zero-padded text is parsed and then sent in plain form, as 192.168.1.10.
  EXPECT_EQ(runAction(tcpip(), "ConfigureIPAddress", {"192.168.001.010", "255.255.0.0"}), 0u);
  // Replacing takes two commands, in this order: action 2 removes the old record, action 1 adds
  // the new one with its mask. Between them the port has no IPv4 address, which is why a refused
  // add has to bring the old one back.
  const auto entries = commands(2, 21);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].fields.value("action", 0), 2);
  EXPECT_EQ(entries[0].fields.value("address", ""), "192.168.10.5");
  EXPECT_EQ(entries[1].fields.value("action", 0), 1);
  EXPECT_EQ(entries[1].fields.value("address", ""), "192.168.1.10");
  EXPECT_EQ(entries[1].fields.value("mask", ""), "255.255.0.0");
  EXPECT_EQ(entries[1].fields.value("recordLength", 0), 40);
  EXPECT_EQ(addresses(1), std::vector<std::string>{"192.168.1.10"});
  simhw::cna::reboot("cna0");
  EXPECT_EQ(read(tcpip(), "InitiatorIPAddress"), "192.168.1.10") << "a reboot keeps the interface";
}

TEST_F(NetworkTest, CountsAreBoundedByWhatTheAnswersHold) {
  // Two addresses are present, but the count claims 100000. The engine has to stop at what the
  // answer really contains: the one routable address fills slot 1, and slot 2 stays all zero.
  begin([](json& n) {
    n["addresses"] = {v4("192.168.10.5"), {{"kind", 48}, {"address", "2001:db8::1"}}};
    n["claimedAddresses"] = 100000;
  });
  EXPECT_EQ(read(tcpip(), "InitiatorIPAddress"), "192.168.10.5");
  EXPECT_EQ(read(ipv6(), "InitiatorRoutableAddress1"), "2001:0DB8:0000:0000:0000:0000:0000:0001");
  EXPECT_EQ(read(ipv6(), "InitiatorRoutableAddress2"), "0000:0000:0000:0000:0000:0000:0000:0000");
  // Two routes and a count of 5,000: the 997 empty records past them read as
  // one all-zero route.
  simhw::cna::setIscsiRoutes("cna0", {{0, "10.1.0.0", "255.255.0.0", "192.168.10.1"},
                                      {0, "10.2.0.0", "255.255.0.0", "192.168.10.1"}});
  simhw::cna::updateControllerState("cna0", [](json& s) { s["network"]["claimedRoutes"] = 5000; });
  EXPECT_EQ(runAction(routes(), "RefreshRouteTableEntry"), 0u);
  EXPECT_EQ(entryNumbers(routes(), "RouteTableEntry"), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(get(child(routes(), "RouteTableEntry2"), "Gateway"), "0.0.0.0");
}

TEST_F(NetworkTest, ConfigureIPAddressRefusals) {
  struct Row {
    const char* name;
    std::function<void(json&)> shape;
    std::vector<std::string> params;
    uint32_t result, status;
    std::vector<std::string> left;  // IPv4 addresses after it
  };
  const std::vector<Row> rows = {
      {"a 16-character address", nullptr, {"192.168.100.2001", "255.255.255.0"}, 1, 17, {"192.168.10.5"}},
      {"a mask that is not one", nullptr, {"192.168.10.9", "255.0.255.0"}, 1, 17, {"192.168.10.5"}},
      {"DHCP on", [](json& n) { n["dhcp"] = true; }, {"192.168.10.9", "255.255.255.0"}, 1, 43, {"192.168.10.5"}},
      {"a refused add", [](json& n) { n["refusedAddresses"] = {"192.168.10.9"}; }, {"192.168.10.9", "255.255.255.0"},
       1, 122, {"192.168.10.5"}},
      {"a duplicate", [](json& n) { n["duplicates"] = {"192.168.10.9"}; }, {"192.168.10.9", "255.255.255.0"}, 0, 69,
       {}},
  };
  begin([](json& n) { n["addresses"] = {v4("192.168.10.5")}; });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    net([&](json& n) {
      // Empties the port's settings first, so the DHCP flag or refusal list of one row cannot
      // reach the next.
      n = json::object();
      n["addresses"] = {v4("192.168.10.5")};
      if (row.shape) row.shape(n);
    });
    read(tcpip(), "InitiatorIPAddress");
    simhw::clearRequestLog();
    EXPECT_EQ(runAction(tcpip(), "ConfigureIPAddress", row.params), row.result);
    EXPECT_EQ(code(), row.status);
    EXPECT_EQ(addresses(1), row.left);
    // The two early refusals must not touch the address records. The other rows do send address
    // commands, so they are left out of this check.
    if (row.status == 17 || row.status == 43) { EXPECT_EQ(sent(2, 21), 0u); }
  }
}

TEST_F(NetworkTest, TheBootSessionGuard) {
  struct Row {
    const char* name;
    uint32_t options, state;
    bool known;
    uint32_t result;
  };
  // What counts is option bit 0x100, not whether the session is open: the boot session blocks
  // changes even with state 0, and an open session without the bit does not. When the options
  // cannot be read, the guard lets the change through.
  const std::vector<Row> rows = {{"boot, closed", 0x100, 0, true, 1},
                                 {"not boot", 0, 1, true, 0},
                                 {"unreadable flag", 0x100, 1, false, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    begin([](json& n) { n["addresses"] = {v4("192.168.10.5")}; });
    bootSession(row.options, row.state, row.known);
    read(tcpip(), "InitiatorIPAddress");
    // The guard covers both ways of changing the IPv4 setup. Status 44 is checked after the second
    // action, and the absence of command (2, 18) shows that DHCPDisable stopped before sending.
    EXPECT_EQ(runAction(tcpip(), "ConfigureIPAddress", {"192.168.10.9", "255.255.255.0"}), row.result);
    EXPECT_EQ(runAction(tcpip(), "DHCPDisable"), row.result);
    if (row.result) {
      EXPECT_EQ(code(), 44u);
      EXPECT_EQ(addresses(1), std::vector<std::string>{"192.168.10.5"});
      EXPECT_EQ(sent(2, 18), 0u);
    }
    // Ends the lab by hand so the next row starts without the previous session. The SetUp that
    // follows the last row is matched by the TearDown that GoogleTest runs itself.
    TearDown();
    SetUp();
  }
}

TEST_F(NetworkTest, DhcpEnable) {
  begin([](json& n) {
    n["addresses"] = {v4("192.168.10.5")};
    n["gateways"] = {{"1", "192.168.10.1"}};
  });
  // Gateway and address are both read before the action; a failed enable is expected to leave the
  // two of them as they were.
  read(tcpip(), "DefaultGateway");
  read(tcpip(), "InitiatorIPAddress");
  // DHCP does not come on although the command is sent, and the action has to notice. It fails
  // with 135 and restores the address and the gateway.
  net([](json& n) { n["dhcpIneffective"] = true; });
  EXPECT_EQ(runAction(tcpip(), "DHCPEnable"), 1u);
  EXPECT_EQ(code(), 135u);
  EXPECT_EQ(lastStatus(), "Firmware failed to enable DHCP.");
  EXPECT_EQ(addresses(1), std::vector<std::string>{"192.168.10.5"}) << "the static settings come back";
  EXPECT_EQ(model()["gateways"]["1"], "192.168.10.1");
  const auto dhcp = commands(2, 17);
  ASSERT_EQ(dhcp.size(), 1u);
  EXPECT_EQ(dhcp[0].fields.value("kind", 0), 5);
  EXPECT_EQ(dhcp[0].fields["words"], json::array({1, 1}));

  net([](json& n) { n["dhcpIneffective"] = false; });
  // Once DHCP is really on, the static address is gone from the model. Enabling it a second time
  // still returns 0, with status 57 to tell that case apart.
  EXPECT_EQ(runAction(tcpip(), "DHCPEnable"), 0u);
  EXPECT_EQ(get(tcpip(), "DHCPEnabled"), "True");
  EXPECT_TRUE(addresses(1).empty());
  EXPECT_EQ(runAction(tcpip(), "DHCPEnable"), 0u);
  EXPECT_EQ(code(), 57u);
  // While DHCP is on, the default gateway can be neither deleted nor set by hand. The two refusals
  // have different statuses, 43 for the action and 49 for the property.
  EXPECT_EQ(runAction(tcpip(), "DeleteDefaultGateway"), 1u);
  EXPECT_EQ(code(), 43u);
  EXPECT_EQ(setValue(tcpip(), "DefaultGateway", "192.168.10.1"), 1u);
  EXPECT_EQ(code(), 49u);

  EXPECT_EQ(runAction(tcpip(), "DHCPDisable"), 0u);
  // The default is true, so a missing "dhcp" key would fail the check instead of passing for a
  // disabled one.
  EXPECT_EQ(model().value("dhcp", true), false);
  EXPECT_EQ(stored({"Vandrel0", "iSCSIPhysicalHBA0", "Network", "TCPIPConfiguration"}, "DHCPEnabled"), "False");
}

TEST_F(NetworkTest, DefaultGateway) {
  begin([](json& n) {
    n["addresses"] = {v4("192.168.10.5")};
    n["gateways"] = {{"1", "192.168.10.1"}};
  });
  EXPECT_EQ(read(tcpip(), "DefaultGateway"), "192.168.10.1");
  // The address check refuses this text before any gateway command (2, 23) is sent, so the gateway
  // in use is not disturbed.
  EXPECT_EQ(setValue(tcpip(), "DefaultGateway", "0.0.1.1"), 1u);
  EXPECT_EQ(code(), 17u);
  EXPECT_EQ(sent(2, 23), 0u);

  // The controller refuses the new gateway after the old one was removed. The set fails with 132,
  // and the old gateway must be back in the model.
  net([](json& n) { n["refusedGateways"] = {"192.168.10.254"}; });
  EXPECT_EQ(setValue(tcpip(), "DefaultGateway", "192.168.10.254"), 1u);
  EXPECT_EQ(code(), 132u);
  EXPECT_EQ(model()["gateways"]["1"], "192.168.10.1") << "the old gateway is put back";

  simhw::clearRequestLog();
  EXPECT_EQ(setValue(tcpip(), "DefaultGateway", "192.168.10.2"), 0u);
  // A gateway change is a removal followed by an add. The removal has a record length of 0 and the
  // add one of 24; the -1 defaults keep a missing field from passing for a length of 0.
  const auto sets = commands(2, 23);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].fields.value("action", 0), 2);
  EXPECT_EQ(sets[0].fields.value("recordLength", -1), 0);
  EXPECT_EQ(sets[1].fields.value("action", 0), 1);
  EXPECT_EQ(sets[1].fields.value("recordLength", -1), 24);
  EXPECT_EQ(read(tcpip(), "DefaultGateway"), "192.168.10.2");

  // The interface is read before the delete action, as for the other actions of this group.
  ASSERT_EQ(read(tcpip(), "InitiatorIPAddress"), "192.168.10.5");
  EXPECT_EQ(runAction(tcpip(), "DeleteDefaultGateway"), 0u);
  EXPECT_EQ(model()["gateways"].contains("1"), false);
  simhw::clearRequestLog();
  EXPECT_EQ(runAction(tcpip(), "DeleteDefaultGateway"), 0u) << "0.0.0.0: nothing to delete";
  EXPECT_EQ(sent(2, 23), 0u);
}

TEST_F(NetworkTest, VlanWords) {
  begin();
  read(tcpip(), "InitiatorIPAddress");
  // One tag word is built from both parameters: priority 7 gives 7 << 13 = 0xE000, and adding 100
  // (0x64) gives 0xE064. A missing priority counts as 0, so "100" alone is sent as 100, and 4094
  // with priority 0 as 4094.
  const std::vector<std::pair<std::vector<std::string>, uint32_t>> rows = {
      {{"100", "7"}, 0xE064}, {{"100"}, 100}, {{"4094", "0"}, 4094}};
  for (const auto& [params, word] : rows) {
    simhw::clearRequestLog();
    EXPECT_EQ(runAction(tcpip(), "ConfigureVLAN", params), 0u);
    ASSERT_EQ(commands(2, 14).size(), 1u);
    EXPECT_EQ(commands(2, 14)[0].fields.value("tagWord", 0u), word);
  }
  EXPECT_EQ(get(tcpip(), "VLANId"), "4094");
  // Disabling writes 0xFFFF, the same word that ReadsTheInterfaceAndItsVlanWord reads back as no
  // VLAN.
  EXPECT_EQ(runAction(tcpip(), "VLANDisable"), 0u);
  EXPECT_EQ(model().value("vlan", 0u), 0xFFFFu);
  EXPECT_EQ(get(tcpip(), "VLANEnabled"), "False");
}

// ---- IPv6 --------------------------------------------------------------------------------

TEST_F(NetworkTest, WithoutIpv6TheValuesAreNaAndActionsRefused) {
  // Both device ids stand for adapters on which the engine offers no IPv6. The reads answer "N/A"
  // without asking the controller, which the empty request log confirms.
  for (uint16_t device : {0x0700, 0x0710}) {
    SCOPED_TRACE(device);
    begin(nullptr, iscsiAdapterLab(device));
    for (const char* p : {"IPv6State", "InitiatorLinkLocalAddress", "DefaultIPv6Gateway"})
      EXPECT_EQ(read(ipv6(), p), "N/A") << p;
    EXPECT_TRUE(mailboxRequests().empty());
    // Gives the actions their interface, so the 291 they return is about IPv6 and not about a
    // missing context.
    read(tcpip(), "InitiatorIPAddress");
    for (const auto& [action, params] : std::vector<std::pair<const char*, std::vector<std::string>>>{
             {"DeleteDefaultIPv6Gateway", {}},
             {"AutoAssignEnable", {"Auto"}},
             {"AutoAssignDisable", {}},
             {"ConfigureIPv6Address", {"1", "2001:db8::1"}}}) {
      EXPECT_EQ(runAction(ipv6(), action, params), 1u) << action;
      EXPECT_EQ(code(), 291u) << action;
    }
    // The IPv4 read above sent requests; clearing them lets the check below show that the refused
    // gateway set sent none.
    simhw::clearRequestLog();
    EXPECT_EQ(setValue(ipv6(), "DefaultIPv6Gateway", "fe80::2"), 1u) << "a gateway set that cannot happen fails";
    EXPECT_EQ(code(), 291u);
    EXPECT_TRUE(mailboxRequests().empty());
    TearDown();
    SetUp();
  }
}

TEST_F(NetworkTest, Ipv6State) {
  begin();
  // Bit 0x400 is tested before 0x200: 0x600 has both and reads as "AutoAssign", while 0x200 alone
  // is "DHCP". With neither bit the state is "Static", whether 0x100 is set or not.
  const std::vector<std::pair<uint32_t, const char*>> rows = {
      {0x600, "AutoAssign"}, {0x200, "DHCP"}, {0x100, "Static"}, {0x0, "Static"}};
  for (const auto& [bits, text] : rows) {
    net([&](json& n) { n["ipv6State"] = bits; });
    EXPECT_EQ(read(ipv6(), "IPv6State"), text) << bits;
  }
  ASSERT_FALSE(commands(2, 25).empty());
  EXPECT_EQ(commands(2, 25)[0].fields.value("version", 0), 1);
  EXPECT_EQ(commands(2, 25)[0].fields.value("kind", 0), 16);
  net([](json& n) { n["ipv6Unsupported"] = true; });
  // Starts at 1 so that the read has to report success itself. A port that says it does not
  // support IPv6 gives "N/A" as a valid value, not as a failed read.
  uint32_t status = 1;
  EXPECT_EQ(read(ipv6(), "IPv6State", &status), "N/A");
  EXPECT_EQ(status, 0u);
}

TEST_F(NetworkTest, Ipv6Addresses) {
  begin([](json& n) {
    // The kind decides which property an address lands in: 80 is the link-local one, and the 48s
    // fill the routable slots in order. The stored text is the full upper-case form, so the "::"
    // in fe80::202:b3ff:fe1e:8329 becomes three zero groups and 202 becomes 0202.
    n["addresses"] = {v4("192.168.10.5"),
                      {{"kind", 80}, {"address", "fe80::202:b3ff:fe1e:8329"}},
                      {{"kind", 48}, {"address", "2001:db8::1"}},
                      {{"kind", 48}, {"address", "2001:db8::2"}}};
  });
  EXPECT_EQ(read(ipv6(), "InitiatorLinkLocalAddress"), "FE80:0000:0000:0000:0202:B3FF:FE1E:8329");
  EXPECT_EQ(read(ipv6(), "InitiatorRoutableAddress1"), "2001:0DB8:0000:0000:0000:0000:0000:0001");
  EXPECT_EQ(read(ipv6(), "InitiatorRoutableAddress2"), "2001:0DB8:0000:0000:0000:0000:0000:0002");
  // Index 3 is 2001:db8::2. Its slot must return to all zero instead of keeping the address from
  // the previous read.
  net([](json& n) { n["addresses"].erase(3); });
  EXPECT_EQ(read(ipv6(), "InitiatorRoutableAddress2"), "0000:0000:0000:0000:0000:0000:0000:0000");
  net([](json& n) { n["interfaceIds"] = json::array(); });
  uint32_t status = 0;
  read(ipv6(), "InitiatorLinkLocalAddress", &status);
  EXPECT_EQ(status, 1u) << "a failed query is a failed read";
  EXPECT_EQ(code(), 98u);
}

TEST_F(NetworkTest, DefaultIpv6Gateway) {
  begin([](json& n) { n["gateways"] = {{"16", "fe80::1"}}; });
  EXPECT_EQ(read(ipv6(), "DefaultIPv6Gateway"), "FE80:0000:0000:0000:0000:0000:0000:0001");
  // The unspecified address in two spellings, a group with a character that is not hexadecimal,
  // and a text with too few groups. They are refused with 17 before anything reaches the
  // controller.
  for (const char* bad : {"::", "0:0:0:0:0:0:0:0", "fe80::g1", "fe80:1"}) {
    simhw::clearRequestLog();
    EXPECT_EQ(setValue(ipv6(), "DefaultIPv6Gateway", bad), 1u) << bad;
    EXPECT_EQ(code(), 17u) << bad;
    EXPECT_TRUE(mailboxRequests().empty()) << bad;
  }
  // Two ways to fail with the same status 132: the new gateway is refused and the old one is
  // restored, or the old one cannot be removed at all. The set must not report success in either
  // case.
  net([](json& n) { n["refusedGateways"] = {"fe80::2"}; });
  EXPECT_EQ(setValue(ipv6(), "DefaultIPv6Gateway", "fe80::2"), 1u);
  EXPECT_EQ(code(), 132u);
  EXPECT_EQ(model()["gateways"]["16"], "fe80::1") << "the old gateway is put back";
  net([](json& n) { n["gatewayRemovalFails"] = true; });
  EXPECT_EQ(setValue(ipv6(), "DefaultIPv6Gateway", "fe80::3"), 1u) << "a gateway that cannot be removed is a failure";
  EXPECT_EQ(code(), 132u);
  net([](json& n) { n["gatewayRemovalFails"] = false; });
  EXPECT_EQ(setValue(ipv6(), "DefaultIPv6Gateway", "fe80::3"), 0u);
  EXPECT_EQ(model()["gateways"]["16"], "fe80::3");
  // The add is the last gateway command sent, so back() picks it out from the removals and the
  // earlier failed attempts.
  const auto sets = commands(2, 23);
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.back().fields.value("kind", 0), 16);
  EXPECT_EQ(sets.back().fields.value("recordLength", 0), 24);
}

TEST_F(NetworkTest, ConfigureIpv6Address) {
  begin([](json& n) { n["addresses"] = {{{"kind", 48}, {"address", "2001:db8::1"}}}; });
  read(tcpip(), "InitiatorIPAddress");
  // A duplicate IPv6 address makes the action fail with 69 and brings the old address back. The
  // IPv4 action answers the same status with result 0.
  net([](json& n) { n["duplicates"] = {"2001:db8::5"}; });
  EXPECT_EQ(runAction(ipv6(), "ConfigureIPv6Address", {"1", "2001:db8::5"}), 1u);
  EXPECT_EQ(code(), 69u);
  EXPECT_EQ(addresses(48), std::vector<std::string>{"2001:db8::1"}) << "the old address is put back";
  // Makes the next command (2, 18) fail. The action switches auto-assignment off before it adds a
  // routable address, so it ends with 123 and has to restore the address it took out.
  simhw::cna::injectStatus("", 2, 18, {{1, 0}});
  EXPECT_EQ(runAction(ipv6(), "ConfigureIPv6Address", {"1", "2001:db8::5"}), 1u);
  EXPECT_EQ(code(), 123u);
  EXPECT_EQ(addresses(48), std::vector<std::string>{"2001:db8::1"})
      << "the old address is put back when auto-assignment cannot be switched off";

  EXPECT_EQ(runAction(ipv6(), "ConfigureIPv6Address", {"1", "2001:db8::6"}), 0u);
  EXPECT_EQ(addresses(48), std::vector<std::string>{"2001:db8::6"});
  EXPECT_EQ(get(ipv6(), "InitiatorRoutableAddress1"), "2001:0DB8:0000:0000:0000:0000:0000:0006");
  // Counted from the start of the test: the duplicate attempt, the one with the injected failure
  // and the successful change sent one each.
  EXPECT_EQ(sent(2, 18), 3u) << "auto-assignment off before each routable add";

  // The all-zero address is accepted here and clears the slot, unlike in a gateway set, where it
  // is refused with 17.
  EXPECT_EQ(runAction(ipv6(), "ConfigureIPv6Address", {"1", "0:0:0:0:0:0:0:0"}), 0u);
  EXPECT_TRUE(addresses(48).empty());
  EXPECT_EQ(runAction(ipv6(), "ConfigureIPv6Address", {"1", "2001:db8::zz"}), 1u);
  EXPECT_EQ(code(), 17u);
}

// A full form is 39 characters: a longer text whose first 39 are an
// address must not configure that address.
TEST_F(NetworkTest, Ipv6TextsLongerThanAFullFormAreRefused) {
  begin([](json& n) {
    n["gateways"] = {{"16", "fe80::1"}};
    n["addresses"] = {{{"kind", 48}, {"address", "2001:db8::1"}}};
  });
  read(tcpip(), "InitiatorIPAddress");
  // Each tail breaks a full-length address in its own way: one more digit in the last group, two
  // characters that are not hexadecimal, and a ninth group.
  const std::string full = "2001:0DB8:0000:0000:0000:0000:0000:0006";
  for (const std::string& text : {full + "1", full + "zz", full + ":1"}) {
    simhw::clearRequestLog();
    EXPECT_EQ(setValue(ipv6(), "DefaultIPv6Gateway", text), 1u) << text;
    EXPECT_EQ(code(), 17u) << text;
    EXPECT_EQ(runAction(ipv6(), "ConfigureIPv6Address", {"1", text}), 1u) << text;
    EXPECT_EQ(code(), 17u) << text;
    EXPECT_TRUE(mailboxRequests().empty()) << text;
  }
  // After the three texts, both the gateway and the routable address are still the ones the test
  // began with.
  EXPECT_EQ(model()["gateways"]["16"], "fe80::1");
  EXPECT_EQ(addresses(48), std::vector<std::string>{"2001:db8::1"});
}

TEST_F(NetworkTest, AutoAssignEnable) {
  begin([](json& n) {
    n["gateways"] = {{"16", "fe80::1"}};
    n["addresses"] = {{{"kind", 48}, {"address", "2001:db8::1"}}, {{"kind", 48}, {"address", "2001:db8::2"}}};
    // A gateway that cannot be removed stops the action at its first change. The zero count below
    // shows that no address was removed (2, 21) and auto-assignment was not requested (2, 17), so
    // the static setup stays whole.
    n["gatewayRemovalFails"] = true;
  });
  read(tcpip(), "InitiatorIPAddress");
  simhw::clearRequestLog();
  EXPECT_EQ(runAction(ipv6(), "AutoAssignEnable", {"DHCP"}), 1u);
  EXPECT_EQ(code(), 132u);
  EXPECT_EQ(sent(2, 21) + sent(2, 17), 0u);

  net([](json& n) { n["gatewayRemovalFails"] = false; });
  // With the gateway out of the way, both routable addresses go as well. The controller then holds
  // 0x400, which reads as "AutoAssign" until the disable action returns it to "Static".
  EXPECT_EQ(runAction(ipv6(), "AutoAssignEnable", {"Auto"}), 0u);
  EXPECT_TRUE(addresses(48).empty());
  EXPECT_EQ(model().value("ipv6State", 0), 0x400);
  EXPECT_EQ(read(ipv6(), "IPv6State"), "AutoAssign");
  EXPECT_EQ(runAction(ipv6(), "AutoAssignDisable"), 0u);
  EXPECT_EQ(read(ipv6(), "IPv6State"), "Static");
}

// ---- routes, ARP and ping ------------------------------------------------------------------

using simhw::cna::IscsiRoute;

TEST_F(NetworkTest, RouteRefreshKeepsTheInstancesOfUnchangedRoutes) {
  begin();
  // 'other' belongs to function 1. The refresh of function 0 must leave it out, which is why four
  // routes give three entries.
  const IscsiRoute a{0, "10.1.0.0", "255.255.0.0", "192.168.10.1"}, b{0, "10.2.0.0", "255.255.0.0", "192.168.10.1"},
      c{0, "10.3.0.0", "255.255.0.0", "192.168.10.2"}, other{1, "10.9.0.0", "255.255.0.0", "192.168.10.9"};
  simhw::cna::setIscsiRoutes("cna0", {a, b, c, other});
  ASSERT_EQ(runAction(routes(), "RefreshRouteTableEntry"), 0u);
  EXPECT_EQ(entryNumbers(routes(), "RouteTableEntry"), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(get(child(routes(), "RouteTableEntry1"), "Destination"), "10.2.0.0");
  // The node of route c. It is compared by address below, to show that a refresh keeps the very
  // node of a route that is still there and does not rebuild it with equal values.
  NODA_Node* kept = child(routes(), "RouteTableEntry2");

  struct Row {
    const char* name;
    std::vector<IscsiRoute> routes;
    std::vector<int32_t> numbers;
  };
  // The rows build on each other, so their order matters. Removing b leaves a gap at 1, because c
  // keeps number 2. When b returns it takes the free number 1, although the controller now lists
  // it last. A second copy of b adds no entry.
  const std::vector<Row> rows = {
      {"unchanged", {a, b, c}, {0, 1, 2}},
      {"one removed", {a, c}, {0, 2}},
      {"one added", {a, c, b}, {0, 1, 2}},
      {"identical routes share one", {a, c, b, b}, {0, 1, 2}},
      {"all gone", {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    simhw::cna::setIscsiRoutes("cna0", row.routes);
    EXPECT_EQ(runAction(routes(), "RefreshRouteTableEntry"), 0u);
    EXPECT_EQ(entryNumbers(routes(), "RouteTableEntry"), row.numbers);
    if (!row.numbers.empty()) { EXPECT_EQ(child(routes(), "RouteTableEntry2"), kept); }
  }
}

TEST_F(NetworkTest, RouteActions) {
  begin();
  std::vector<IscsiRoute> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back({i % 2u, "10." + std::to_string(i) + ".0.0", "255.255.0.0", "192.168.10.1"});
  simhw::cna::setIscsiRoutes("cna0", {});
  // A successful add also refreshes the table, so the new route shows up as entry 0 without a
  // separate refresh.
  EXPECT_EQ(runAction(routes(), "AddRouteTableEntry", {"10.20.0.0", "255.255.0.0", "192.168.10.1"}), 0u);
  const auto added = commands(2, 11);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].fields.value("action", 0), 1);
  EXPECT_EQ(added[0].fields.value("destination", ""), "10.20.0.0");
  EXPECT_EQ(entryNumbers(routes(), "RouteTableEntry"), std::vector<int32_t>{0});

  EXPECT_EQ(runAction(routes(), "DeleteRouteTableEntry", {"0"}), 0u);
  EXPECT_TRUE(entryNumbers(routes(), "RouteTableEntry").empty());
  // The delete before this one removed entry 0 from the tree as well, so the same number is now
  // unknown and gives status 20.
  EXPECT_EQ(runAction(routes(), "DeleteRouteTableEntry", {"0"}), 1u);
  EXPECT_EQ(code(), 20u);

  // The 17th static route of the controller (the other function holds 8).
  simhw::cna::setIscsiRoutes("cna0", sixteen);
  simhw::clearRequestLog();
  // Function 0 holds no more than 8 routes here, yet the add is refused: the limit is reached by
  // the 16 routes of both functions together.
  EXPECT_EQ(runAction(routes(), "AddRouteTableEntry", {"10.30.0.0", "255.255.0.0", "192.168.10.1"}), 1u);
  EXPECT_EQ(code(), 245u);
  EXPECT_EQ(lastStatus(), "Failed to add route entries. Exceed maximum manual route entries.");
  EXPECT_EQ(sent(2, 10), 0u) << "no refresh after a refused add";

  // An entry whose texts no longer convert is refused before anything is sent.
  ASSERT_EQ(runAction(routes(), "RefreshRouteTableEntry"), 0u);
  // 300 does not fit an octet. The delete builds its command from the entry's stored texts, so it
  // must stop with 17 rather than send a route it could not convert.
  NODA_set_child_value(child(routes(), "RouteTableEntry0"), "Gateway", "192.168.10.300");
  simhw::clearRequestLog();
  EXPECT_EQ(runAction(routes(), "DeleteRouteTableEntry", {"0"}), 1u);
  EXPECT_EQ(code(), 17u);
  EXPECT_EQ(sent(2, 11), 0u);
}

TEST_F(NetworkTest, ArpTable) {
  begin([](json& n) { n["arp"] = {{{"address", "192.168.0.5"}, {"mac", "02:00:00:12:34:56"}}}; });
  ASSERT_EQ(runAction(arps(), "RefreshARPTableEntry"), 0u);
  EXPECT_EQ(get(child(arps(), "ARPTableEntry0"), "IPAddress"), "192.168.0.5");
  EXPECT_EQ(get(child(arps(), "ARPTableEntry0"), "MACAddress"), "02-00-00-12-34-56");

  // The count claims 65 entries. Unlike the inflated route count, this makes the refresh fail as a
  // whole, and the table keeps what it had. An answer that is really empty, as in the next step,
  // does clear it.
  net([](json& n) { n["arpClaimed"] = 65; });
  EXPECT_EQ(runAction(arps(), "RefreshARPTableEntry"), 1u);
  EXPECT_EQ(entryNumbers(arps(), "ARPTableEntry"), std::vector<int32_t>{0}) << "the old entries stay";
  net([](json& n) {
    n.erase("arpClaimed");
    n["arp"] = json::array();
  });
  EXPECT_EQ(runAction(arps(), "RefreshARPTableEntry"), 0u);
  EXPECT_TRUE(entryNumbers(arps(), "ARPTableEntry").empty());

  // This entry is on the controller but not in the tree yet; the refresh that follows an add
  // brings it in next to the added one.
  net([](json& n) { n["arp"] = {{{"address", "192.168.0.7"}, {"mac", "02:00:00:00:00:07"}}}; });
  // Dashes and colons, upper and lower case, give the same six bytes. The second add repeats the
  // pair and is sent, but the table still ends with two entries: the added one and the one found
  // on the controller.
  EXPECT_EQ(runAction(arps(), "AddARPTableEntry", {"192.168.0.6", "02-AA-bb-00-00-06"}), 0u);
  EXPECT_EQ(runAction(arps(), "AddARPTableEntry", {"192.168.0.6", "02:aa:BB:00:00:06"}), 0u);
  const auto sets = commands(2, 9);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].fields["mac"], sets[1].fields["mac"]);
  EXPECT_EQ(sets[0].fields["mac"], json::array({0x02, 0xAA, 0xBB, 0x00, 0x00, 0x06}));
  ASSERT_EQ(entryNumbers(arps(), "ARPTableEntry"), (std::vector<int32_t>{0, 1}));
  const NODA_GroupData* first = NODA_group_data(child(arps(), "ARPTableEntry0"));
  const NODA_GroupData* second = NODA_group_data(child(arps(), "ARPTableEntry1"));
  // The entry made by the action remembers the table, the action, its parameters and a nonzero
  // persistence order. The one that came from the refresh has no creating action and order 0.
  EXPECT_EQ(first->creating_object, arps());
  EXPECT_EQ(first->creating_action, child(arps(), "AddARPTableEntry"));
  EXPECT_STREQ(first->creation_params[0], "192.168.0.6");
  EXPECT_EQ(first->persistence_order != 0, true);
  EXPECT_EQ(second->creating_action, nullptr);
  EXPECT_EQ(second->persistence_order, 0);

  // Deletes the entry that was found on the controller. The added one keeps its number 0.
  EXPECT_EQ(runAction(arps(), "DeleteARPTableEntry", {"1"}), 0u);
  EXPECT_EQ(commands(2, 9).back().fields.value("action", 0), 2);
  EXPECT_EQ(entryNumbers(arps(), "ARPTableEntry"), std::vector<int32_t>{0});
  EXPECT_EQ(runAction(arps(), "AddARPTableEntry", {"192.168.0.6", "02-aa-bb-00-00-0_"}), 1u);
  EXPECT_EQ(code(), 17u);
}

TEST_F(NetworkTest, Ping) {
  begin([](json& n) { n["reachable"] = {"192.168.10.1", "2001:db8::1"}; });
  struct Row {
    const char* address;
    uint32_t result, status;
    int type;  // sent address type, 0 nothing sent
  };
  // 127.0.0.1 is the engine's refusal (6); 0.0.1.1 passes it but not the port's check.
  const std::vector<Row> rows = {{"192.168.10.1", 0, 0, 1}, {"2001:db8::1", 0, 0, 16}, {"192.168.10.2", 1, 53, 1},
                                 {"127.0.0.1", 1, 6, 0},    {"0.0.1.1", 1, 17, 0}};
  for (const auto& row : rows) {
    simhw::clearRequestLog();
    EXPECT_EQ(runAction(tcpip(), "Ping", {row.address}), row.result) << row.address;
    EXPECT_EQ(code(), row.status) << row.address;
    const auto pings = commands(2, 6);
    // An ASSERT, since the next line indexes the list; a type of 0 also demands that no ping was
    // sent.
    ASSERT_EQ(pings.size(), row.type ? 1u : 0u) << row.address;
    if (row.type) { EXPECT_EQ(pings[0].fields.value("addressType", 0), row.type); }
  }
}

// ---- initiator name and alias ---------------------------------------------------------------

TEST_F(NetworkTest, InitiatorNameAndAliasReachEveryPort) {
  // Two adapters with two functions each give four initiators. The name and alias belong to the
  // host as a whole, so a set on any of them has to reach the four ports.
  simhw::LabBuilder b;
  b.convergedAdapter("cna0", 2, false);
  b.convergedAdapter("cna1", 2, false);
  begin(nullptr, b.build());
  std::vector<NODA_Node*> initiators;
  for (const char* adapter : {"Vandrel0", "Vandrel1"})
    for (const char* function : {"iSCSIPhysicalHBA0", "iSCSIPhysicalHBA1"}) {
      NODA_Node* f = node({adapter, function});
      ASSERT_NE(f, nullptr) << adapter << function;
      NODA_Node* l = NODA_find_first_instance(f, "LogicalHBA");
      // The initiator group sits below a LogicalHBA, so a function that has none yet gets one
      // here.
      if (!l) l = create_LogicalHBA(f, nullptr, nullptr, nullptr);
      ASSERT_NE(l, nullptr);
      initiators.push_back(child(l, "InitiatoriSCSIName"));
    }
  std::vector<std::string> names;
  // Kept to prove that setting the alias leaves the names alone, even if the ports do not start
  // with the same name.
  for (NODA_Node* g : initiators) names.push_back(read(g, "InitiatoriSCSIName"));
  simhw::clearRequestLog();
  // Set on the second adapter's first function, yet four writes are expected, one for each port of
  // both adapters.
  EXPECT_EQ(setValue(initiators[2], "InitiatorAlias", "lab-host"), 0u);
  EXPECT_EQ(commands(6, 7).size(), 4u);
  for (size_t i = 0; i < initiators.size(); ++i) {
    EXPECT_EQ(read(initiators[i], "InitiatorAlias"), "lab-host") << i;
    EXPECT_EQ(get(initiators[i], "InitiatoriSCSIName"), names[i]) << i;
  }

  simhw::clearRequestLog();
  EXPECT_EQ(setValue(initiators[1], "InitiatoriSCSIName", "IQN.2026-01.Lab:Host"), 0u);
  const auto writes = commands(6, 7);
  ASSERT_EQ(writes.size(), 4u);
  // A write carries name and alias together, so a change of one has to send the current value of
  // the other. The name goes out in lower case, and the alias set earlier must still be there.
  for (const auto& w : writes) {
    EXPECT_EQ(w.fields.value("name", ""), "iqn.2026-01.lab:host");
    EXPECT_EQ(w.fields.value("alias", ""), "lab-host");
    EXPECT_EQ(w.fields.value("domain", -1), 0);
  }
  EXPECT_EQ(read(initiators[3], "InitiatoriSCSIName"), "iqn.2026-01.lab:host");

  simhw::clearRequestLog();
  // The underscore fails the name check with 30 before the first port is written, so no port can
  // end up with a name the others lack.
  EXPECT_EQ(setValue(initiators[0], "InitiatoriSCSIName", "iqn.2026-01.lab:a_b"), 1u);
  EXPECT_EQ(code(), 30u);
  EXPECT_TRUE(mailboxRequests().empty());
}

TEST_F(NetworkTest, ALogicalHbaReadsItsOwnNameParameters) {
  begin();
  simhw::cna::updateControllerState("cna0", [](json& s) {
    s["initiatorNames"]["p0"]["d1"] = {{"name", "iqn.2026-01.lab:second"}, {"alias", "second"}, {"flags", 0}};
  });
  // The tree holds one LogicalHBA per function: the read of domain 1 stands
  // in for the accessor of a LogicalHBA1.
  const NODA_Route r = NODA_route_of(lhba_);
  // Asks for domain 1 explicitly but stores the answer under lhba_, which is where the next check
  // finds the alias.
  ASSERT_EQ(get_name_params(r.device_index, 1, r.port, lhba_), 0);
  EXPECT_EQ(stored({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "InitiatoriSCSIName"}, "InitiatorAlias"), "second");
  EXPECT_EQ(commands(6, 6).back().fields.value("domain", -1), 1);
  // A normal read of the same group goes back to domain 0, and the name from domain 1 must not
  // remain.
  EXPECT_NE(read(child(lhba_, "InitiatoriSCSIName"), "InitiatoriSCSIName"), "iqn.2026-01.lab:second");
  EXPECT_EQ(commands(6, 6).back().fields.value("domain", -1), 0);
}

TEST_F(NetworkTest, ANameSetWithoutAdapterFailsAndSendsNothing) {
  start(simhw::LabBuilder().build());
  int32_t tags[8], count = 0;
  // The set needs some property to be called with, and without an adapter there is no initiator
  // group. Any property directly below the root will do; if none is found, the ASSERT after it
  // ends the test before the call.
  ASSERT_EQ(NODA_collect_child_tags(NODA_node_by_tag(0), 2, tags, 8, &count), 0);
  NODA_Node* property = count ? NODA_node_by_tag(tags[0]) : nullptr;
  ASSERT_NE(property, nullptr);
  simhw::clearRequestLog();
  EXPECT_EQ(NODA_set_initatorIQN_alias(property, "x"), 1);
  EXPECT_TRUE(mailboxRequests().empty());
}

// ---- QoS, iSNS, BIOS and active port ---------------------------------------------------------

TEST_F(NetworkTest, QosLimits) {
  begin();
  NODA_Node* qos = child(lhba_, "iSCSIQoS");
  // The controller's throughput is in units 1024 times smaller than the property's. Reading
  // divides and drops the rest, so 1500 shows as "1"; writing multiplies, so "10" is sent as
  // 10240.
  simhw::cna::updateControllerState("cna0", [](json& s) { s["iscsiQos"]["p0"]["d0"] = {{"iops", 200}, {"throughput", 1500}}; });
  EXPECT_EQ(read(qos, "MaxBytesPerSecond"), "1");
  EXPECT_EQ(get(qos, "MaxIosPerSecond"), "200");
  simhw::clearRequestLog();
  EXPECT_EQ(setValue(qos, "MaxBytesPerSecond", "10"), 0u);
  const auto sets = commands(1, 28);
  ASSERT_EQ(sets.size(), 1u);
  // The mask tells the controller which limit the command changes: 0x40 for throughput and 0x04
  // for I/Os. That is how setting one leaves the other as it was.
  EXPECT_EQ(sets[0].fields.value("mask", 0u), 0x40u);
  EXPECT_EQ(sets[0].fields.value("throughput", 0u), 10240u);
  EXPECT_EQ(stored({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "iSCSIQoS"}, "MaxBytesPerSecond"), "10");
  EXPECT_EQ(read(qos, "MaxIosPerSecond"), "200") << "the I/O limit is left";
  EXPECT_EQ(setValue(qos, "MaxIosPerSecond", "50"), 0u);
  EXPECT_EQ(commands(1, 28).back().fields.value("mask", 0u), 0x04u);
  EXPECT_EQ(read(qos, "MaxBytesPerSecond"), "10");
  EXPECT_EQ(get(qos, "MaxIosPerSecond"), "50");
  // The number the engine's check took, in its base.
  EXPECT_EQ(setValue(qos, "MaxIosPerSecond", "0x10"), 0u);
  EXPECT_EQ(commands(1, 28).back().fields.value("iops", 0u), 16u);
}

std::vector<uint8_t> discoveryRecord(uint16_t flags) {
  // Builds an 888-byte record with the flags at 544, the name at 548, the server count at 776 and
  // the first server slot at 780. The 28 slot bytes run from 1 to 28, so a write that shifts or
  // clears them shows up in a comparison.
  std::vector<uint8_t> r(888, 0);
  // The flag word is stored low byte first: 0x0051 puts 0x51 at 544 and 0 at 545.
  r[544] = static_cast<uint8_t>(flags);
  r[545] = static_cast<uint8_t>(flags >> 8);
  const std::string name = "iqn.2026-01.lab:host";
  std::copy(name.begin(), name.end(), r.begin() + 548);
  r[776] = 2;  // server count, then the first server slot
  for (int i = 0; i < 28; ++i) r[780 + i] = static_cast<uint8_t>(i + 1);
  return r;
}

TEST_F(NetworkTest, IsnsEnabledChangesOnlyItsBit) {
  begin();
  NODA_Node* isns = node({"Vandrel0", "iSCSIPhysicalHBA0", "iSNS"});
  const std::vector<uint8_t> record = discoveryRecord(0x50);  // static servers and DHCP
  simhw::cna::setIscsiDiscoveryRecord("cna0", 0, record);
  EXPECT_EQ(read(isns, "iSNSEnabled"), "No");
  // The second "Yes" finds the bit already set and sends no write.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(setValue(isns, "iSNSEnabled", "Yes"), 0u);
  EXPECT_EQ(commands(2, 29).size(), 1u) << "Yes twice writes once";
  std::vector<uint8_t> expected = discoveryRecord(0x51);
  // Compares the whole record, so the name, the servers and the other flag bits must survive: 0x50
  // becomes 0x51 and nothing else moves.
  EXPECT_EQ(simhw::cna::iscsiDiscoveryRecord("cna0", 0), expected);
  EXPECT_EQ(get(isns, "iSNSEnabled"), "Yes");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(setValue(isns, "iSNSEnabled", "No"), 0u);
  // One write from the "Yes" loop plus two from the "No" loop.
  EXPECT_EQ(commands(2, 29).size(), 3u) << "No writes every time";
  EXPECT_EQ(simhw::cna::iscsiDiscoveryRecord("cna0", 0), record);
}

TEST_F(NetworkTest, BiosAndActivePort) {
  begin();
  // The first byte decides the property: 01 reads as "Yes". Setting "No" must change that byte to
  // 00 and write the other seven back as they were.
  simhw::cna::updateControllerState("cna0", [](json& s) { s["registers"]["bootConfig"] = "0102030405060708"; });
  EXPECT_EQ(read(port_, "iSCSIBIOSEnable"), "Yes");
  EXPECT_EQ(setValue(port_, "iSCSIBIOSEnable", "No"), 0u);
  EXPECT_EQ(simhw::cna::controllerState("cna0")["registers"]["bootConfig"], "0002030405060708");
  EXPECT_EQ(read(port_, "iSCSIBIOSEnable"), "No");

  NODA_Node* nic = node({"Vandrel0", "iSCSIPhysicalHBA0", "Network", "NICConfiguration"});
  EXPECT_EQ(read(nic, "ActivePort"), "0");
  EXPECT_EQ(read(node({"Vandrel0", "iSCSIPhysicalHBA1", "Network", "NICConfiguration"}), "ActivePort"), "1");
  // 15 is the value for no active port and is shown as "None", not as a number. The functions read
  // above give their own port numbers, 0 and 1.
  net([](json& n) { n["activePort"] = 15; });
  EXPECT_EQ(read(nic, "ActivePort"), "None");
}

}  // namespace
}  // namespace nodatest
