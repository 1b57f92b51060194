// The network side of an iSCSI function: reading it with the link facts,
// change requests that send only what differs, ping.
#include <gtest/gtest.h>

#include <cstring>

#include "iscsi_fixture.h"

namespace {

using namespace iscsi;
using namespace iscsitest;

// A function's network settings are read, changed and pinged against a simulated node tree. Build
// adds the Network branch under physical_, Read fetches it into a record with
// CRM_Ini_GetNetworkProperties, and a test alters fields of that record before handing it to
// CRM_Ini_SetNetworkProperties. The set compares the record with the tree, so g_calls shows which
// differences became actions. Build has to run before Read. Tests that write more than once clear
// g_calls in between, since it keeps growing.
class IscsiNetwork : public IscsiTreeTest {
 protected:
  // The defaults describe a function with a static IPv4 address, no VLAN and no IPv6: an ipv6State
  // of "N/A" reads back as IPv6Supported 0, while "AutoAssign" reads back as supported with
  // auto-assign on.
  void Build(const char* ipv6State = "N/A", const char* dhcp = "False", const char* vlan = "False",
             const char* maxSpeed = "10Gb") {
    NODA_Node* network = group(physical_, "Network");
    props(group(network, "NICConfiguration"), {{"LogicalLinkStatus", "Up"},
                                               {"PortMaxSpeed", maxSpeed},
                                               {"PortSpeed", "1Gb"},
                                               {"ActivePort", "1"},
                                               {"MaxMTUSize", "9000"},
                                               {"MACAddress", "00-1f-2b-00-04-07"}});
    tcpip_ = group(network, "TCPIPConfiguration");
    props(tcpip_, {{"DHCPEnabled", dhcp},
                   {"VLANEnabled", vlan},
                   {"Priority", "3"},
                   {"VLANId", "100"},
                   {"InitiatorIPAddress", "192.168.10.2"},
                   {"InitiatorSubnetMask", "255.255.255.0"},
                   {"DefaultGateway", "192.168.10.1"}});
    // The parameter names fix the order in which g_calls shows the arguments, so ConfigureVLAN
    // below is recorded as (VLANId,Priority), for example ConfigureVLAN(200,3).
    action(tcpip_, "Ping", {{"IPAddress"}});
    actions(tcpip_, {"DHCPEnable", "DHCPDisable", "VLANDisable", "DeleteDefaultGateway"});
    action(tcpip_, "ConfigureVLAN", {{"VLANId"}, {"Priority"}});
    action(tcpip_, "ConfigureIPAddress", {{"IPAddress"}, {"SubnetMask"}});
    NODA_Node* v6 = group(tcpip_, "IPv6Configuration");
    props(v6, {{"IPv6State", ipv6State},
               {"InitiatorLinkLocalAddress", "fe80:0000:0000:0000:0000:0000:0000:0001"},
               {"InitiatorRoutableAddress1", "2001:0db8:0000:0000:0000:0000:0000:0002"},
               {"InitiatorRoutableAddress2", "0000:0000:0000:0000:0000:0000:0000:0000"},
               {"DefaultIPv6Gateway", "2001:0db8:0000:0000:0000:0000:0000:0001"}});
    action(v6, "AutoAssignEnable", {{"Mode"}});
    action(v6, "AutoAssignDisable", {{"Mode"}});
    action(v6, "ConfigureIPv6Address", {{"Slot"}, {"Address"}});
  }
  RM_Ini_NetworkProperties Read() {
    RM_Ini_NetworkProperties p{};
    EXPECT_EQ(CRM_Ini_GetNetworkProperties(wwn(), &p), 0u);
    return p;
  }
  NODA_Node* tcpip_ = nullptr;
};

TEST_F(IscsiNetwork, Reading) {
  Build("AutoAssign");
  const RM_Ini_NetworkProperties p = Read();
  EXPECT_EQ(p.MACAddress[5], 0x07);
  EXPECT_EQ(p.MTU, 9000);
  // The speed texts become codes: "1Gb" gives 3 here, and the "10Gb" of PortMaxSpeed gives 4.
  EXPECT_EQ(p.PortSpeed, 3);
  EXPECT_EQ(p.PortMaxSpeed, 4) << "the maximum speed shows the same texts as the speed";
  EXPECT_EQ(p.LinkStatus, 1);
  EXPECT_EQ(p.ActivePort, 1);
  EXPECT_EQ(p.IPAddress.address[3], 2);
  EXPECT_EQ(p.SubnetMask.address[2], 255);
  EXPECT_EQ(p.DefaultGateway.address[3], 1);
  EXPECT_EQ(p.VLANId, 100);
  EXPECT_EQ(p.Priority, 3);
  EXPECT_EQ(p.DHCPEnabled, 0);
  EXPECT_EQ(p.IPv6Supported, 1);
  // The single text "AutoAssign" sets both this field and IPv6Supported.
  EXPECT_EQ(p.IPv6AutoAssign, 1);
  EXPECT_EQ(p.IPv6Routable1.address[15], 2);
  EXPECT_EQ(p.IPv6Routable1.flags & kAddressIPv6, kAddressIPv6);
}

TEST_F(IscsiNetwork, WithoutIPv6TheIPv6FieldsStayAsTheyWere) {
  Build();
  RM_Ini_NetworkProperties p;
  // A fill of 0x5A tells a field the read left alone from one it set to 0, which a zeroed record
  // could not show.
  std::memset(&p, 0x5A, sizeof p);
  ASSERT_EQ(CRM_Ini_GetNetworkProperties(wwn(), &p), 0u);
  EXPECT_EQ(p.IPv6Supported, 0);
  EXPECT_EQ(p.IPv6AutoAssign, 0x5A);
  EXPECT_EQ(p.IPv6DefaultGateway.address[0], 0x5A);
  // The IPv6 fields now differ from the tree on purpose, while the IPv4 and VLAN fields still hold
  // what was read, so a recorded call could come only from the IPv6 input.
  p.IPv6AutoAssign = 1;
  std::memset(p.IPv6Routable2.address, 0x11, 16);
  EXPECT_EQ(CRM_Ini_SetNetworkProperties(wwn(), &p), 0u);
  EXPECT_TRUE(g_calls.empty()) << "IPv6 input is ignored";
}

TEST_F(IscsiNetwork, TheValuesJustReadWriteNothing) {
  // With the VLAN on, the id 100 and priority 3 take part in the comparison too, so an unchanged
  // VLAN must not be configured again.
  Build("AutoAssign", "False", "True");
  RM_Ini_NetworkProperties p = Read();
  EXPECT_EQ(CRM_Ini_SetNetworkProperties(wwn(), &p), 0u);
  EXPECT_TRUE(g_calls.empty());
  // Just the four IPv4 bytes change; the flags and port of the gateway stay as read.
  std::memset(p.DefaultGateway.address, 0xFF, 4);
  EXPECT_EQ(CRM_Ini_SetNetworkProperties(wwn(), &p), 0u);
  EXPECT_TRUE(g_calls.empty()) << "a gateway of 255.255.255.255 keeps the gateway";
}

TEST_F(IscsiNetwork, SwitchingDhcpOnSendsOnlyThat) {
  Build();
  RM_Ini_NetworkProperties p = Read();
  p.DHCPEnabled = 1;
  // The new host byte 99 and gateway byte 254 would need ConfigureIPAddress and a gateway write on
  // a static function; with DHCP being switched on they are dropped without an error.
  p.IPAddress.address[3] = 99;
  p.DefaultGateway.address[3] = 254;
  EXPECT_EQ(CRM_Ini_SetNetworkProperties(wwn(), &p), 0u);
  EXPECT_EQ(g_calls, (Calls{"DHCPEnable()"}));
}

TEST_F(IscsiNetwork, RangeChecksComeBeforeAnyWrite) {
  Build();
  // An all-zero address is refused with 445 on a static function but accepted when DHCP is
  // switched on. VLAN id 4095 and priority 8 give 21, while 4094 and 7, the highest values taken,
  // give 0. Build leaves the VLAN off here, so the two ranges are checked even then.
  const struct {
    uint8_t dhcp;
    uint8_t lastAddressByte;
    uint16_t vlanId;
    uint8_t priority;
    uint32_t status;
  } rows[] = {{0, 0, 100, 3, 445}, {1, 0, 100, 3, 0}, {0, 2, 4095, 3, 21}, {0, 2, 100, 8, 21}, {0, 2, 4094, 7, 0}};
  for (const auto& r : rows) {
    RM_Ini_NetworkProperties p = Read();
    p.DHCPEnabled = r.dhcp;
    // A lastAddressByte of 0 clears the whole address, not just its last byte; the 2 in the other
    // rows keeps the address as read.
    if (r.lastAddressByte == 0) std::memset(p.IPAddress.address, 0, 4);
    p.VLANId = r.vlanId;
    p.Priority = r.priority;
    // An accepted row leaves its calls behind, so the list is emptied before the next row is
    // judged.
    g_calls.clear();
    EXPECT_EQ(CRM_Ini_SetNetworkProperties(wwn(), &p), r.status) << r.vlanId << " " << int(r.priority);
    if (r.status != 0) { EXPECT_TRUE(g_calls.empty()); }
  }
}

TEST_F(IscsiNetwork, VlanChanges) {
  Build("N/A", "False", "True");
  RM_Ini_NetworkProperties p = Read();
  // One field differs, but the action takes id and priority together, so the unchanged priority 3
  // is sent along with 200.
  p.VLANId = 200;
  EXPECT_EQ(CRM_Ini_SetNetworkProperties(wwn(), &p), 0u);
  EXPECT_EQ(g_calls, (Calls{"ConfigureVLAN(200,3)"}));
  // A fresh record takes the tree's present values, which leaves the VLAN switch as the one
  // difference.
  p = Read();
  p.VLANEnabled = 0;
  g_calls.clear();
  EXPECT_EQ(CRM_Ini_SetNetworkProperties(wwn(), &p), 0u);
  EXPECT_EQ(g_calls, (Calls{"VLANDisable()"}));
}

TEST_F(IscsiNetwork, Ping) {
  Build();
  RM_IPAddress target = IPv4(192, 168, 10, 20, 0);
  // The 9 is neither of the two results, so the checks show that the call stores 1 on success and
  // 0 on failure.
  uint8_t reachable = 9;
  EXPECT_EQ(CRM_Ping(wwn(), &target, &reachable), 0u);
  EXPECT_EQ(reachable, 1);
  EXPECT_EQ(g_calls, (Calls{"Ping(192.168.10.20)"}));
  // The queued answer makes the next Ping action fail; the caller gets 114 as well as a cleared
  // reachable.
  answer("Ping", {{1, 3}});
  EXPECT_EQ(CRM_Ping(wwn(), &target, &reachable), 114u);
  EXPECT_EQ(reachable, 0);
  target = IPv4(0, 0, 0, 0, 0);
  EXPECT_EQ(CRM_Ping(wwn(), &target, &reachable), 4u);
}

}  // namespace
