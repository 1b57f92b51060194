// The readers of controllers, ports, functions, the initiator, targets,
// portals, sessions and LUNs, over small trees.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"
#include "engine/noda_locks.h"
#include "mal_fixture.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace maltest;
using namespace mal;

class ReadersTest : public MalTreeTest {
 protected:
  // 'count' numbered instances of 'type', each with 'fill' applied.
  template <typename Fill>
  void instances(NODA_Node* parent, const char* type, int count, Fill fill) {
    for (int i = 0; i < count; ++i) fill(instance(parent, type, i), i);
  }
};

TEST_F(ReadersTest, ControllerProperties) {
  NODA_Node* ctl = group(root(), "Vandrel");
  props(ctl, {{"Manufacturer", "Korvat"}, {"ModelNumber", "VK-T1"}, {"VandrelOnDieTemperature", "300"},
              {"ControllerStatus", "Dead "}});
  NODA_Node* fat = group(ctl, "FATData");
  prop(fat, "FATDataValid", "false");
  action(fat, "RetrieveFATData");
  MalVKProperties p{};
  ASSERT_EQ(MAL_GetVKProperties(tag(ctl), &p), 0u);
  EXPECT_STREQ(p.Manufacturer, "Korvat");
  EXPECT_STREQ(p.BIOSVersion, "Not Available");
  EXPECT_EQ(p.OnDieTemperature, 44) << "low 8 bits of 300";
  EXPECT_STREQ(p.NCSIVersion, "Not Available") << "no NCSI group";
  EXPECT_EQ(p.PersonalityManagementWord, 0u) << "no OEM group";
  EXPECT_EQ(p.FATDataValid, 0);
  EXPECT_EQ(MAL_IsControllerAlive(tag(ctl)), 1u) << "\"Dead \"";
  NODA_find_child(ctl, "ControllerStatus", NODA_KIND_PROPERTY);
  std::snprintf(NODA_property_data(NODA_find_child(ctl, "ControllerStatus", NODA_KIND_PROPERTY))->value, 256, "DEAD");
  EXPECT_EQ(MAL_IsControllerAlive(tag(ctl)), 0u);

  EXPECT_EQ(MAL_RetrieveFATData(tag(ctl), "dump.fat"), 600u);
  EXPECT_TRUE(g_calls.empty()) << "no action";
}

TEST_F(ReadersTest, PortLinkStateAndNicFallbacks) {
  NODA_Node* port = group(root(), "Port");
  props(port, {{"PhysicalLinkStatus", "Up"}, {"PortState", "Sleeping"}});
  char link[256] = "";
  int32_t state = 9;
  EXPECT_EQ(MAL_GetPortLinkState(tag(port), link, &state), 114u);
  EXPECT_EQ(state, 9);
  EXPECT_STREQ(link, "Up");

  NODA_Node* nic = group(root(), "NIC");
  props(nic, {{"MACAddress", "00-1f-2b-01-02-03"}, {"LogicalLinkStatus", "Up"}});
  answer("LogicalLinkStatus", {{1, 5, ""}, {1, 5, ""}});
  MalNicProperties n{};
  EXPECT_EQ(MAL_GetNicBasicProperties(tag(nic), &n), 0u);
  EXPECT_EQ(std::memcmp(n.PermanentMACAddress, n.MACAddress, 6), 0);
  EXPECT_EQ(n.PermanentMACAddress[5], 3);
  EXPECT_EQ(n.FactoryDefaultMACAddress[0], 0xFF);
  EXPECT_STREQ(n.LogicalLinkStatus, "n/a");
  char status[256] = "";
  EXPECT_EQ(MAL_GetNicLinkStatus(tag(nic), status), 114u);
  EXPECT_STREQ(status, "n/a");

  NODA_Node* vnic = group(nic, "vNIC");
  props(vnic, {{"vNICEnabled", "Disabled"}, {"vNICName", "v1"}, {"OuterVLANID", "5"}});
  MalVNicInfo v{};
  EXPECT_EQ(MAL_GetGroup_vNIC(tag(nic), &v), 0u);
  EXPECT_STREQ(v.vNICName, "");
  EXPECT_EQ(v.OuterVLANID, 0);
}

TEST_F(ReadersTest, InitiatorTcpIpArpIsnsAndTimeouts) {
  NODA_Node* f = group(root(), "iSCSIPhysicalHBA");
  props(f, {{"iSCSIBIOSEnable", "Yes"}, {"DefaultETO", "N/A"}, {"LDTO", "30"}, {"MaxCDBLength", "16"},
            {"PortNumber", "1"}});
  MaliSCSIPhysicalProperties phys{};
  ASSERT_EQ(MAL_GetiSCSIPhysicalBase(tag(f), &phys), 0u);
  EXPECT_EQ(phys.DefaultETO, -1);
  EXPECT_EQ(phys.LDTO, 30);

  NODA_Node* tcpip = group(group(f, "Network"), "TCPIPConfiguration");
  props(tcpip, {{"DHCPEnabled", "False"}, {"VLANEnabled", "False"}, {"Priority", "0"}, {"VLANId", "0"},
                {"InitiatorIPAddress", "10.0.0.5"}, {"InitiatorSubnetMask", "255.255.255.0"},
                {"DefaultGateway", "10.0.0.1"}});
  NODA_Node* v6 = group(tcpip, "IPv6Configuration");
  props(v6, {{"IPv6State", "N/A"}, {"InitiatorLinkLocalAddress", "fe80::1"}});
  MalTcpIpConfig c{};
  ASSERT_EQ(MAL_GetTcpIpConfig(tag(f), &c), 0u);
  EXPECT_EQ(c.IPv6Enabled, 0);
  EXPECT_EQ(c.IPv6AutoAssign, 0);
  EXPECT_EQ(MAL_IsZeroIPv6(c.InitiatorLinkLocalAddress.address), 1) << "no IPv6 address read";
  EXPECT_EQ(c.InitiatorIPAddress[3], 5);

  NODA_Node* arp = group(tcpip, "ARPTable");
  instances(arp, "ARPTableEntry", 70, [&](NODA_Node* e, int i) {
    props(e, {{"IPAddress", ("10.0.1." + std::to_string(i)).c_str()}, {"MACAddress", "00-1f-2b-00-00-01"}});
  });
  std::vector<MalArpEntry> entries(64);
  uint32_t count = 0;
  ASSERT_EQ(MAL_GetArpTable(tag(f), &count, entries.data()), 0u);
  EXPECT_EQ(count, 64u);
  EXPECT_EQ(entries[63].IPAddress[3], 63);

  NODA_Node* routes = group(tcpip, "RouteTable");
  instances(routes, "RouteTableEntry", 70, [&](NODA_Node* e, int) {
    props(e, {{"Destination", "10.2.0.0"}, {"Gateway", "10.0.0.1"}, {"SubnetMask", "255.255.0.0"}});
  });
  std::vector<MalRouteEntry> table(64);
  count = 0;
  ASSERT_EQ(MAL_GetRouteTable(tag(f), &count, table.data()), 0u);
  EXPECT_EQ(count, 64u);

  NODA_Node* isns = group(f, "iSNS");
  prop(isns, "iSNSEnabled", "Yes");
  const char* addresses[] = {"192.168.100.200", "FE80:0000:0000:0000:0000:0000:0000:0002", "10.0.0.9", "10.0.0.10", "10.0.0.11"};
  instances(isns, "iSNSServer", 5, [&](NODA_Node* e, int i) {
    props(e, {{"IPAddress", addresses[i]}, {"PortNumber", "3205"}});
  });
  MaliSNSProperties servers{};
  count = 0;
  ASSERT_EQ(MAL_GetiSNSProperties(tag(f), &count, &servers), 0u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(servers.servers[0].flags & kMalFlagIPv6, 0);
  EXPECT_EQ(servers.servers[0].ipv4[3], 200);
  EXPECT_EQ(servers.servers[1].flags & kMalFlagIPv6, kMalFlagIPv6);
}

TEST_F(ReadersTest, LogicalHbaWithoutQosStillReadsOptionsAndNames) {
  NODA_Node* l = group(root(), "LogicalHBA");
  prop(l, "Enabled", "Yes");
  NODA_Node* login = group(l, "InitiatorLoginOptions");
  props(login, {{"DataDigest", "CRC32C"}, {"HeaderDigest", "None"}, {"ImmediateData", "Yes"}, {"InitialR2T", "No"}});
  props(group(login, "Authentication"), {{"AuthenticationMethod", "None"},
                                         {"InitiatorCHAPName", ""},
                                         {"InitiatorSecret", ""},
                                         {"TargetCHAPName", ""},
                                         {"TargetSecret", ""}});
  NODA_Node* defaults = group(l, "InitiatorDefaultLoginOptions");
  for (const char* n : {"DataPDUInOrder", "DataSequenceInOrder", "DefaultTime2Retain", "DefaultTime2Wait",
                        "ErrorRecoveryLevel", "FirstBurstLength", "MaxConnections", "MaxOutstandingR2T",
                        "MaxRecvDataSegmentLength"})
    prop(defaults, n, "1");
  props(defaults, {{"MaxBurstLength", "262144"}, {"DataDigest", "None"}});
  props(group(l, "InitiatoriSCSIName"), {{"InitiatoriSCSIName", "iqn.2001-04.com.korvat:x"}, {"InitiatorAlias", ""}});
  MaliSCSILogicalProperties p{};
  p.qos.MaxIosPerSecond = 9;
  EXPECT_EQ(MAL_GetiSCSILogicalProperties(tag(l), &p), 114u) << "the default options' missing texts";
  EXPECT_STREQ(p.InitiatoriSCSIName, "iqn.2001-04.com.korvat:x");
  EXPECT_STREQ(p.loginOptions.DataDigest, "CRC32C");
  EXPECT_EQ(p.defaults.MaxBurstLength, 262144);
  EXPECT_EQ(p.qos.MaxIosPerSecond, 0) << "cleared";
  // A busy adapter is its answer: the QoS values are not taken for zero.
  props(group(l, "iSCSIQoS"), {{"MinBitsPerSecond", "0"}, {"MaxBitsPerSecond", "0"}, {"MaxBytesPerSecond", "7"},
                               {"MaxIosPerSecond", "9"}});
  answer("MaxIosPerSecond", {{NODA_STATUS_BUSY, NODA_STATUS_BUSY, ""}});
  EXPECT_EQ(MAL_GetiSCSILogicalProperties(tag(l), &p), 64u);
}

TEST_F(ReadersTest, PortalsSessionsAndLuns) {
  NODA_Node* t = group(root(), "Target");
  props(t, {{"TargetISCSIName", "iqn.t"}, {"ETO", "N/A"}});
  NODA_Node* v4 = instance(t, "TargetPortal", 0);
  props(v4, {{"TargetPortNumber", "3260"}, {"PortalGroupTag", "1"}, {"TargetIPAddress", "10.0.0.7"}});
  NODA_Node* v6 = instance(t, "TargetPortal", 1);
  props(v6, {{"TargetPortNumber", "3260"}, {"PortalGroupTag", "1"}, {"TargetIPAddress", "fe80::7"}});
  MalTargetPortal a{}, b{};
  ASSERT_EQ(MAL_GetGroup_TargetPortal(tag(v4), &a), 0u);
  EXPECT_EQ(a.address.ipv4[3], 7);
  EXPECT_STREQ(a.address.text, "");
  EXPECT_EQ(a.flags & kMalFlagIPv6, 0);
  ASSERT_EQ(MAL_GetGroup_TargetPortal(tag(v6), &b), 0u);
  EXPECT_STREQ(b.address.text, "fe80:0000:0000:0000:0000:0000:0000:0007");
  EXPECT_EQ(b.address.ipv6[15], 7);
  EXPECT_EQ(b.flags & kMalFlagIPv6, kMalFlagIPv6);
  MalTargetProperties names{};
  EXPECT_EQ(MAL_GetTargetNames(tag(t), &names), 0u);
  EXPECT_STREQ(names.TargetAlias, "");
  EXPECT_EQ(names.ETO, 268435455);

  NODA_Node* s = instance(t, "Session", 0);
  props(s, {{"iSCSIBoot", "No"}, {"SessionInitiatorName", "iqn.i"}, {"SessionStatus", "Open"}, {"SessionTSIH", "N/A"},
            {"ISIDQualifier", "1"}, {"ISID", "400001370000"}, {"Persistent", "No"}});
  MalSessionProperties sp{};
  sp.SessionTSIH = 5;
  EXPECT_EQ(MAL_GetSessionBasics(tag(s), &sp), 0u);
  EXPECT_EQ(sp.SessionTSIH, 0);
  EXPECT_EQ(sp.ISID, 0x400001370000ull);
  EXPECT_EQ(MAL_GetGroup_iSCSISessionStatistics(tag(s), &sp.statistics), 114u);

  NODA_Node* lun = instance(t, "LUN", 0);
  props(lun, {{"DeviceModelNumber", "M"}, {"DeviceVendorName", "V"}, {"LUNNumber", "0"}, {"LUNSerialNumber", "S"},
              {"BlockSize", "512"}, {"LUNType", "0"}});
  MalLunProperties lp{};
  EXPECT_EQ(MAL_GetLunProperties(tag(lun), &lp), 0u);
  EXPECT_STREQ(lp.LUNSize, "Not Available");

  NODA_Node* l = group(root(), "LogicalHBA");
  group(l, "Discovery");
  std::vector<MalSendTargetPortal> portals(128);
  uint32_t capacity = 63;
  EXPECT_EQ(MAL_GetSendTargetPortals(tag(l), &capacity, portals.data()), 29u);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ReadersTest, AnUnreadableFlagDoesNotStopTheFatRetrieval) {
  NODA_Node* ctl = group(root(), "Ctl");
  NODA_Node* fat = group(ctl, "FATData");
  action(fat, "RetrieveFATData");
  EXPECT_EQ(MAL_RetrieveFATData(tag(ctl), "base.fat"), 0u);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"RetrieveFATData(base.fat)"}));
}

// A second process holds the adapter's NODA lock.
class BusyAdapterTest : public ReadersTest {
 protected:
  void SetUp() override {
    ReadersTest::SetUp();
    ctl_ = instance(root(), "Vandrel", 0);
    prop(ctl_, "SerialNumber", kSerial);
    char names[1][NODA_VALUE_SIZE] = {};
    std::snprintf(names[0], sizeof names[0], "%s", kSerial);
    NODA_register_adapter_locks(1, names);
  }
  void TearDown() override {
    if (pid_ > 0) {
      plat::setEvent(release_);
      int exitCode = -1;
      plat::waitProcess(pid_, 30000, &exitCode);
    }
    plat::closeHandle(held_);
    plat::closeHandle(release_);
    NODA_register_adapter_locks(0, nullptr);
    ReadersTest::TearDown();
  }
  void hold() {
    held_ = plat::createEvent("Global\\mal_test_lock_held", true, false);
    release_ = plat::createEvent("Global\\mal_test_lock_release", true, false);
    pid_ = kvttest::startHelper("noda_lock_holder", {kSerial, "Global\\mal_test_lock_held", "Global\\mal_test_lock_release"});
    ASSERT_GT(pid_, 0);
    ASSERT_EQ(plat::waitForSingleObject(held_, 30000), plat::kWaitObject0);
  }
  static constexpr const char* kSerial = "MALTEST0001";
  NODA_Node* ctl_ = nullptr;
  plat::Handle held_ = plat::kNullHandle;
  plat::Handle release_ = plat::kNullHandle;
  int pid_ = 0;
};

TEST_F(BusyAdapterTest, ChannelsAndTheEventLogRefreshAnswerBusyBeforeAnyRead) {
  NODA_Node* port = instance(ctl_, "PortDiscoveryAndConfiguration", 0);
  instance(group(port, "ChannelManagement"), "Channel", 0);
  NODA_Node* log = group(ctl_, "EventLog");
  actions(log, {"RefreshEventLog"});
  props(instance(log, "EventLogEntry", 5), {{"Severity", "Info"}, {"Description", "d"}, {"SequenceNumber", "5"}});
  hold();
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  std::vector<int32_t> tags(1024, -1);
  uint32_t count = 1024;
  EXPECT_EQ(MAL_EnumerateChannels(tag(port), &count, tags.data()), 64u);
  EXPECT_EQ(count, 1024u);
  EXPECT_EQ(tags[0], -1) << "no instance read";
  MalEventLogEntry entry{};
  EXPECT_EQ(MAL_GetEventLog(tag(ctl_), 0, &entry), 64u);
  EXPECT_TRUE(g_calls.empty()) << "the refresh never ran";
  EXPECT_STREQ(entry.Severity, "");
  EXPECT_EQ(MAL_GetEventLog(tag(ctl_), 5, &entry), 64u) << "index 5 reads at once, and the read is busy";
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
