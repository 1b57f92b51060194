// iSNS servers, the ARP table and the route table of an iSCSI function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iscsi_fixture.h"

namespace {

using namespace iscsi;
using namespace iscsitest;

class IscsiTables : public IscsiTreeTest {
 protected:
  void SetUp() override {
    IscsiTreeTest::SetUp();
    isns_ = group(physical_, "iSNS");
    prop(isns_, "iSNSEnabled", "no");
    action(isns_, "ConfigureiSNSServer", {{"IPAddress"}, {"PortNumber"}});
    action(isns_, "DeleteiSNSServer", {{"Instance"}});
    action(isns_, "DiscoveryiSNSThruDHCP");
    NODA_Node* tcpip = group(group(physical_, "Network"), "TCPIPConfiguration");
    arp_ = group(tcpip, "ARPTable");
    action(arp_, "AddARPTableEntry", {{"IPAddress"}, {"MACAddress"}});
    action(arp_, "DeleteARPTableEntry", {{"Instance"}});
    action(arp_, "RefreshARPTableEntry");
    routes_ = group(tcpip, "RouteTable");
    action(routes_, "AddRouteTableEntry", {{"Destination"}, {"SubnetMask"}, {"Gateway"}});
    action(routes_, "DeleteRouteTableEntry", {{"Instance"}});
  }
  void Server(int n, const char* address, const char* port) {
    props(instance(isns_, "iSNSServer", n), {{"IPAddress", address}, {"PortNumber", port}});
  }
  NODA_Node* isns_ = nullptr;
  NODA_Node* arp_ = nullptr;
  NODA_Node* routes_ = nullptr;
};

TEST_F(IscsiTables, IsnsServers) {
  Server(0, "192.168.100.200", "3205");
  Server(1, "2001:0db8:0000:0000:0000:0000:0000:0005", "3205");
  List<RM_IPAddress> small(0);
  EXPECT_EQ(CRM_iSCSI_GetiSNSServers(wwn(), small.head()), 7u);
  EXPECT_EQ(small.head()->num_entries, 2u);
  EXPECT_EQ(small.head()->max_entries, 4u);
  List<RM_IPAddress> list(4);
  ASSERT_EQ(CRM_iSCSI_GetiSNSServers(wwn(), list.head()), 0u);
  EXPECT_EQ(list[0].flags & kAddressIPv6, 0) << "fifteen characters of IPv4";
  EXPECT_EQ(list[0].address[3], 200);
  EXPECT_EQ(list[1].flags & kAddressIPv6, kAddressIPv6);
  List<RM_IPAddress> other(0);
  EXPECT_EQ(CRM_iSCSI_GetiSNSServers(kNicWwn, other.head()), 106u);
  EXPECT_EQ(other.head()->max_entries, 4u) << "written even when the lookup fails";

  RM_IPAddress known = IPv4(192, 168, 100, 200, 9999);
  EXPECT_EQ(CRM_iSCSI_AddiSNSServer(wwn(), &known), 0u);
  EXPECT_TRUE(g_calls.empty()) << "the same address with another port is the same server";
  EXPECT_EQ(CRM_iSCSI_RemoveiSNSServer(wwn(), &known), 0u);
  EXPECT_EQ(g_calls, (Calls{"DeleteiSNSServer(0)"}));
  RM_IPAddress unknown = IPv4(192, 168, 100, 201, 3205);
  EXPECT_EQ(CRM_iSCSI_RemoveiSNSServer(wwn(), &unknown), 108u);
  g_calls.clear();
  EXPECT_EQ(CRM_iSCSI_AddiSNSServer(wwn(), &unknown), 0u);
  EXPECT_EQ(g_calls, (Calls{"ConfigureiSNSServer(192.168.100.201,3205)"}));
}

TEST_F(IscsiTables, IsnsState) {
  uint8_t enabled = 9;
  EXPECT_EQ(CRM_iSCSI_GetiSNSState(wwn(), &enabled), 0u);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(CRM_iSCSI_SetiSNSState(wwn(), 7), 0u);
  EXPECT_EQ(CRM_iSCSI_DiscoveriSNSServersViaDHCP(wwn()), 0u);
  EXPECT_EQ(g_calls, (Calls{"set iSNSEnabled=yes", "DiscoveryiSNSThruDHCP()"}));
}

TEST_F(IscsiTables, ArpEntries) {
  props(instance(arp_, "ARPTableEntry", 0), {{"IPAddress", "192.168.10.30"}, {"MACAddress", "00-1f-2b-00-00-30"}});
  List<RM_Ini_ARPEntry> list(1);
  ASSERT_EQ(CRM_Ini_GetARPTable(wwn(), list.head()), 0u);
  EXPECT_EQ(list.head()->max_entries, 64u);
  EXPECT_EQ(list[0].Address.address[3], 30);
  EXPECT_EQ(list[0].MACAddress[5], 0x30);
  RM_Ini_ARPEntry entry = list[0];
  entry.MACAddress[5] = 0x31;
  EXPECT_EQ(CRM_Ini_DeleteARPTableEntry(wwn(), &entry), 108u) << "the right address with another MAC";
  EXPECT_TRUE(g_calls.empty());
  entry.MACAddress[5] = 0x30;
  EXPECT_EQ(CRM_Ini_DeleteARPTableEntry(wwn(), &entry), 0u);
  EXPECT_EQ(g_calls, (Calls{"RefreshARPTableEntry()", "DeleteARPTableEntry(0)"}));
  g_calls.clear();
  EXPECT_EQ(CRM_Ini_AddARPTableEntry(wwn(), &entry), 0u);
  EXPECT_EQ(g_calls, (Calls{"RefreshARPTableEntry()", "AddARPTableEntry(192.168.10.30,00-1f-2b-00-00-30)"}));
}

TEST_F(IscsiTables, SixtyFourRoutes) {
  for (int n = 0; n < 64; ++n)
    props(instance(routes_, "RouteTableEntry", n), {{"Destination", ("10.0." + std::to_string(n) + ".0").c_str()},
                                                    {"SubnetMask", "255.255.255.0"},
                                                    {"Gateway", "192.168.10.1"}});
  List<RM_Ini_RouteEntry> small(63);
  EXPECT_EQ(CRM_Ini_GetRouteTable(wwn(), small.head()), 7u);
  EXPECT_EQ(small.head()->num_entries, 64u);
  List<RM_Ini_RouteEntry> list(64);
  ASSERT_EQ(CRM_Ini_GetRouteTable(wwn(), list.head()), 0u);
  EXPECT_EQ(list.head()->num_entries, 64u);
  EXPECT_EQ(list[63].Destination[2], 63);
  RM_Ini_RouteEntry route = list[10];
  EXPECT_EQ(CRM_Ini_DeleteRouteTableEntry(wwn(), &route), 0u);
  EXPECT_EQ(g_calls, (Calls{"DeleteRouteTableEntry(10)"}));
  route.Gateway[3] = 2;
  EXPECT_EQ(CRM_Ini_DeleteRouteTableEntry(wwn(), &route), 108u);
}

}  // namespace
