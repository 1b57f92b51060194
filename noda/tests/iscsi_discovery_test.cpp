// Target discovery: SendTargets portals and their file, the discovery
// session and its list requests, iSNS servers in the discovery record,
// the adapter's own targets, the target refresh and what the start-up
// builds from all of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iscsi/noda_discovered.h"
#include "iscsi/noda_sendtargets.h"
#include "iscsi_fixture.h"

namespace {

using namespace nodatest;
using json = nlohmann::json;


// Builds a portal line as the file holds it, so that a test can change savestp.txt behind the
// engine's back and then refresh or restart.
std::string stpLine(const std::string& address, const std::string& port = "3260") {
  return std::string(kPrefix) + "," + address + "," + port + ",00-1f-2b-00-00-01,Yes,Yes,None,None,None,,,,\n";
}

// A portal of the simulated network with targets t<first>..t<first+n-1>.
json portal(const std::string& address, int targets, int first = 0, bool reachable = true) {
  json list = json::array();
  for (int i = first; i < first + targets; ++i) {
    json entry = json::object(), where = json::object();
    where["address"] = address;
    where["port"] = 3260;
    where["tag"] = 1;
    entry["name"] = "iqn.2001-05.com.example:t" + std::to_string(i);
    entry["portals"] = json::array({where});
    list.push_back(entry);
  }
  json p = json::object();
  p["address"] = address;
  p["port"] = 3260;
  p["reachable"] = reachable;
  p["targets"] = list;
  return p;
}

// The helpers look up "Discovery" and "iSNS" anew on each call, and the lists they return follow
// instance order. The tests therefore check order as well as content.
class TargetDiscoveryTest : public IscsiTest {
 protected:
  NODA_Node* discovery() { return child(lhba_, "Discovery"); }
  NODA_Node* isns() { return child(port_, "iSNS"); }
  void network(const std::vector<json>& portals, uint32_t page = 100000, std::vector<uint32_t> counts = {64, 64}) {
    // All three settings are replaced at once. 'page' is how many targets the first list answer
    // holds, and 'counts' are the two numbers whose sum decides whether the engine asks for more.
    simhw::cna::updateControllerState("cna0", [&](json& s) {
      s["sendTargetsPortals"] = portals;
      s["sendTargetsPage"] = page;
      s["targetCounts"] = counts;
    });
  }
  NODA_Node* addPortal(const std::string& address) {
    EXPECT_EQ(runAction(discovery(), "AddSendTargetPortal", {address, "3260"}), 0u) << lastStatus();
    NODA_Node* last = nullptr;
    // A new portal is appended, so the last instance is the one just added. If the add fails, the
    // failure is recorded and the walk still returns whichever portal is last, or null when there
    // is none.
    for (NODA_Node* p = NODA_find_first_instance(discovery(), "SendTargetPortal"); p; p = NODA_next_instance(p)) last = p;
    return last;
  }
  std::vector<std::string> targetNames() {
    std::vector<std::string> out;
    for (NODA_Node* t = NODA_find_first_instance(lhba_, "Target"); t; t = NODA_next_instance(t))
      out.push_back(get(t, "TargetISCSIName"));
    return out;
  }
  std::vector<std::string> portalAddresses() {
    std::vector<std::string> out;
    for (NODA_Node* p = NODA_find_first_instance(discovery(), "SendTargetPortal"); p; p = NODA_next_instance(p))
      out.push_back(get(p, "IPAddress"));
    return out;
  }
  static std::vector<uint8_t> record() { return simhw::cna::iscsiDiscoveryRecord("cna0", 0); }
  // A discovery record with 'servers' IPv4 servers (10.1.0.<i+1>:3205)
  // and the iSNS flag bits.
  static void setServers(int servers, uint16_t flags = 0x1) {
    // The record has the iSNS flags at 544, the server count at 772 and slots of 28 bytes from
    // 776. 776 + 4 * 28 = 888, so there is room for four servers and 'servers' must not exceed 4.
    std::vector<uint8_t> r(888, 0);
    std::memcpy(r.data() + 544, &flags, 2);
    const uint32_t count = static_cast<uint32_t>(servers);
    std::memcpy(r.data() + 772, &count, 4);
    for (int i = 0; i < servers; ++i) {
      // Server i has its slot at 776 + 28 * i. The address starts at byte 4 of the slot and the
      // port at byte 24, low byte first: 0x85, 0x0C is 0x0C85 = 3205. Byte 6 stays 0, the third
      // part of 10.1.0.x.
      uint8_t* slot = r.data() + 776 + 28 * i;
      slot[3] = 1;
      slot[4] = 10, slot[5] = 1, slot[7] = static_cast<uint8_t>(i + 1);
      slot[24] = 0x85, slot[25] = 0x0C;  // 3205
    }
    simhw::cna::setIscsiDiscoveryRecord("cna0", 0, r);
  }
  std::vector<std::string> serverAddresses() {
    std::vector<std::string> out;
    // Address and port are joined with a colon and no brackets, so for an IPv6 server the part
    // after the last colon is the port.
    for (NODA_Node* s = NODA_find_first_instance(isns(), "iSNSServer"); s; s = NODA_next_instance(s))
      out.push_back(get(s, "IPAddress") + ":" + get(s, "PortNumber"));
    return out;
  }
};

// --- SendTargets portals --------------------------------------------------------------

TEST_F(TargetDiscoveryTest, APortalHasOneLineAndComesBackWholeAfterARestart) {
  startIscsi();
  ASSERT_NE(addPortal("10.0.0.7"), nullptr);
  NODA_Node* v6 = addPortal("fe80::7");
  ASSERT_NE(v6, nullptr);
  // IPv6 addresses are stored written out in full and in capitals, in the node as well as in the
  // file.
  const std::string full = "FE80:0000:0000:0000:0000:0000:0000:0007";
  EXPECT_EQ(get(v6, "IPAddress"), full);
  const std::string text = readData("savestp.txt");
  EXPECT_EQ(text.substr(0, text.find('\n') + 1).substr(0, std::strlen(kPrefix) + 14), std::string(kPrefix) + ",10.0.0.7,3260");
  EXPECT_NE(text.find(std::string(kPrefix) + "," + full + ",3260,"), std::string::npos);
  EXPECT_NE(text.find(",Yes,Yes,None,None,None,,,,\n"), std::string::npos);

  // The same address and port a second time is refused with code 22, and the file must not gain a
  // line.
  EXPECT_EQ(runAction(discovery(), "AddSendTargetPortal", {"10.0.0.7", "3260"}), 1u);
  uint32_t code = 0;
  lastStatus(&code);
  EXPECT_EQ(code, 22u);
  EXPECT_EQ(readData("savestp.txt"), text);

  restartIscsi();
  // After the restart the portals come from the file, in the order of its lines.
  EXPECT_EQ(portalAddresses(), (std::vector<std::string>{"10.0.0.7", full}));

  EXPECT_EQ(runAction(discovery(), "DeleteSendTargetPortal", {"9"}), 1u);
  lastStatus(&code);
  EXPECT_EQ(code, 20u);
  // The parameter is the instance number. The delete takes away both the node and its line;
  // otherwise the portal would come back at the next refresh.
  EXPECT_EQ(runAction(discovery(), "DeleteSendTargetPortal", {"0"}), 0u);
  EXPECT_EQ(portalAddresses(), std::vector<std::string>{full});
  EXPECT_EQ(readData("savestp.txt").find("10.0.0.7"), std::string::npos);
}

TEST_F(TargetDiscoveryTest, AnUnwritableLineFailsTheAddWithNothingLeft) {
  startIscsi();
  {
    // The lock is held for this block alone. While it is held the line cannot be written, and the
    // add has to take back the portal node as well, or the tree would show a portal that the file
    // does not know.
    auto lock = holdLock("savestp.txt");
    EXPECT_EQ(runAction(discovery(), "AddSendTargetPortal", {"10.0.0.7", "3260"}), 1u);
  }
  EXPECT_TRUE(portalAddresses().empty());
}

TEST_F(TargetDiscoveryTest, TheDiscoveryRefreshFollowsTheFile) {
  startIscsi();
  ASSERT_NE(addPortal("10.0.0.1"), nullptr);
  ASSERT_NE(addPortal("10.0.0.2"), nullptr);
  writeData("savestp.txt", stpLine("10.0.0.1") + stpLine("10.0.0.3") + stpLine("10.0.0.2") +
                               "Vandrel0,iSCSIPhysicalHBA1,LogicalHBA0,10.0.0.4,3260,,Yes,Yes,None,None,None,,,,\n");
  NODA_Node* first = NODA_find_first_instance(discovery(), "SendTargetPortal");
  ASSERT_EQ(NODA_refresh_group(discovery()->tag), 0u);
  EXPECT_EQ(portalAddresses(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
  // The same pointer means that the node outlived the refresh, so nodes below it and handles to it
  // stay good.
  EXPECT_EQ(NODA_find_first_instance(discovery(), "SendTargetPortal"), first) << "kept, not made again";
  // A missing file counts as an empty one: the refresh succeeds and drops the portals.
  fs::remove(dataPath("savestp.txt"));
  ASSERT_EQ(NODA_refresh_group(discovery()->tag), 0u);
  EXPECT_TRUE(portalAddresses().empty());
}

// --- discovery -------------------------------------------------------------------------

TEST_F(TargetDiscoveryTest, ADiscoveryAsksForItsKeyAndAlwaysLogsOut) {
  startIscsi();
  network({portal("10.0.0.7", 2)});
  NODA_Node* p = addPortal("10.0.0.7");
  ASSERT_NE(p, nullptr);
  simhw::clearRequestLog();
  ASSERT_EQ(runAction(p, "DiscoverTargets"), 0u) << lastStatus();
  // The name is given in capitals, and the key sent below has it in lower case.
  ASSERT_EQ(runAction(p, "DiscoverTargets", {"IQN.2001-05.COM.EXAMPLE:T1"}), 0u) << lastStatus();
  const auto logins = commands(6, 23);
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].fields.value("targetName", ""), "iSCSI");
  EXPECT_EQ(logins[0].fields.value("flags", 0u), 0x11u);
  // Successive discovery logins take successive ISID qualifiers, so the second session does not
  // repeat the identity of the first.
  EXPECT_EQ(logins[1].fields.value("isidQualifier", 0), logins[0].fields.value("isidQualifier", 0) + 1);
  const auto lists = commands(6, 33);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].fields.value("key", ""), "SendTargets=All");
  EXPECT_EQ(lists[1].fields.value("key", ""), "SendTargets=iqn.2001-05.com.example:t1");
  EXPECT_EQ(commands(6, 24).size(), 2u);
  // The second discovery reported t1 again, and it is still listed once.
  EXPECT_EQ(targetNames(), (std::vector<std::string>{"iqn.2001-05.com.example:t0", "iqn.2001-05.com.example:t1"}));
  NODA_Node* t0 = NODA_find_first_instance(lhba_, "Target");
  EXPECT_EQ(get(t0, "TargetType"), "Discovered");

  // A failed list request still ends the discovery session.
  simhw::cna::injectStatus("", 6, 33, {{1, 0}});
  simhw::clearRequestLog();
  EXPECT_NE(runAction(p, "DiscoverTargets"), 0u);
  uint32_t code = 0;
  EXPECT_EQ(lastStatus(&code), "Unable to discover targets for the sendtargetportal.");
  EXPECT_EQ(commands(6, 24).size(), 1u);
  // Besides counting the logout request, this asks the simulated controller itself whether a
  // session is still open.
  EXPECT_TRUE(simhw::cna::iscsiInitiator("cna0", 0).value("discoverySessions", json::array()).empty());
}

// The action answers the discovery's status and the logout's combined by
// bitwise OR; the file check traces each line of the logical HBA it reads.
TEST_F(TargetDiscoveryTest, ADiscoveryAnswersItsStatusAndTheLogoutsCombined) {
  startIscsi();
  network({portal("10.0.0.7", 2)});
  NODA_Node* p = addPortal("10.0.0.7");
  ASSERT_NE(p, nullptr);
  struct Case {
    std::vector<simhw::cna::FwStatus> list, logout;  // injected firmware statuses
    uint32_t result;
  };
  // 116 | 31 is 127 and not the sum 147, since the two numbers share the bits 16 and 4. The caller
  // cannot split such a result back into its two parts.
  const Case cases[] = {
      {{}, {{4, 0}}, 31},              // the logout's 31
      {{{1, 0}}, {}, 116},             // the list's 116
      {{{1, 0}}, {{4, 0}}, 116 | 31},  // both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    if (!c.list.empty()) simhw::cna::injectStatus("", 6, 33, c.list);
    if (!c.logout.empty()) simhw::cna::injectStatus("", 6, 24, c.logout);
    EXPECT_EQ(runAction(p, "DiscoverTargets"), c.result);
    // Clearing the faults keeps an injected status that was not used up from reaching the next
    // case.
    simhw::faults::clear();
  }
  // The level goes up after the failing cases, so the trace that is searched comes from a run
  // without faults.
  NODA_set_log_level(NODA_LOG_DEBUG);
  ASSERT_EQ(runAction(p, "DiscoverTargets"), 0u) << lastStatus();
  const std::string log = logText();
  // The text is compared to the letter, including the comma and three spaces in front and the
  // address and port that each appear twice.
  EXPECT_NE(log.find(",   NODA_sync_stp_with_file:ipaddress = 10.0.0.7,stp_loginoptions_prop[3] = 10.0.0.7,"
                     "port = 3260,stp_loginoptions_prop[4] = 3260\n"),
            std::string::npos);
}

struct LongList {
  uint16_t device;
  std::vector<uint32_t> counts;
  size_t further;  // (6, 34) requests
  int wanted;      // the count they ask for
  size_t targets;
};

// The fixture is a plain one, so the parameter interface is added as a second base; TEST_P needs
// both.
class LongListTest : public TargetDiscoveryTest, public ::testing::WithParamInterface<LongList> {};

TEST_P(LongListTest, IsAskedForOnceMoreOnlyOnGenerationFiveAndOnlyForWhatIsMissing) {
  const LongList& r = GetParam();
  startIscsi(iscsiAdapterLab(r.device));
  // The portal offers 100 targets and the first answer carries 40 of them, so 60 are open in every
  // row. Whether they are fetched depends on the device and the counts.
  network({portal("10.0.0.7", 100)}, 40, r.counts);
  NODA_Node* p = addPortal("10.0.0.7");
  ASSERT_NE(p, nullptr);
  simhw::clearRequestLog();
  EXPECT_EQ(runAction(p, "DiscoverTargets"), 0u) << lastStatus();
  const auto further = commands(6, 34);
  ASSERT_EQ(further.size(), r.further);
  if (r.further) {
    // Entries are numbered from 0. The first answer held 0 to 39, so the further request starts at
    // 40.
    EXPECT_EQ(further[0].fields.value("first", 0), 40);
    EXPECT_EQ(further[0].fields.value("count", 0), r.wanted);
  }
  EXPECT_EQ(targetNames().size(), r.targets);
}

// The count asked for is the sum of the two counts less the 40 received: 50 + 50 - 40 = 60, and 20
// + 20 - 40 = 0 sends nothing. 65536 + 40 - 40 is one above 0xFFFF and is cut to that. In the last
// row the sum is 2^32 + 40; in 32 bits it would wrap to 40 and look complete, so the row fails
// unless the addition is wider.
INSTANTIATE_TEST_SUITE_P(Generations, LongListTest,
                         ::testing::Values(LongList{0x0722, {50, 50}, 1, 60, 100}, LongList{0x0722, {20, 20}, 0, 0, 40},
                                           LongList{0x0220, {50, 50}, 0, 0, 40},
                                           // More missing than a request can name: as many as it can.
                                           LongList{0x0722, {65536, 40}, 1, 0xFFFF, 100},
                                           LongList{0x0722, {0xFFFFFFFF, 41}, 1, 0xFFFF, 100}));

TEST_F(TargetDiscoveryTest, ASecretTheLoginCannotCarryEndsTheDiscoveryBeforeAnythingIsSent) {
  startIscsi();
  network({portal("10.0.0.7", 1)});
  // The line is written by hand because the add action is given just address and port here, and
  // the refresh then makes the portal with its CHAP settings. The secret has 20 characters.
  writeData("savestp.txt", std::string(kPrefix) + ",10.0.0.7,3260,,Yes,Yes,None,None,One-Way CHAP,,,tchap," +
                               std::string(20, 's') + "\n");
  ASSERT_EQ(NODA_refresh_group(discovery()->tag), 0u);
  NODA_Node* p = NODA_find_first_instance(discovery(), "SendTargetPortal");
  ASSERT_NE(p, nullptr);
  simhw::clearRequestLog();
  // Status 8 comes back before any login request, so there is no session to log out of either.
  EXPECT_EQ(runAction(p, "DiscoverTargets"), 8u);
  EXPECT_TRUE(commands(6, 23).empty());
}

TEST_F(TargetDiscoveryTest, TheRefreshCountsThePortalsThatFailed) {
  startIscsi();
  // The unreachable portal sits in the middle, so finding t2 shows that the refresh goes on after
  // a failure and does not stop at the first one.
  network({portal("10.0.0.1", 1, 0), portal("10.0.0.2", 1, 1, false), portal("10.0.0.3", 1, 2)});
  for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) ASSERT_NE(addPortal(a), nullptr);
  EXPECT_EQ(runAction(discovery(), "RefreshAvailableTargets"), 1u);
  uint32_t code = 0;
  EXPECT_EQ(lastStatus(&code), "1 out of 3 SendTargetsPortals are failed to discover targets.");
  EXPECT_EQ(code, 79u);
  EXPECT_EQ(targetNames(), (std::vector<std::string>{"iqn.2001-05.com.example:t0", "iqn.2001-05.com.example:t2"}));

  put(lhba_, "Enabled", "False");
  simhw::clearRequestLog();
  // The first entry spells out the pair type, and the other two take theirs from it; without it
  // the loop's list has no type. All three actions get the same parameters, which do not matter
  // because the disabled HBA refuses them first with code 46.
  for (auto [group, action] : {std::pair<NODA_Node*, const char*>{discovery(), "RefreshAvailableTargets"},
                               {discovery(), "AddSendTargetPortal"},
                               {NODA_find_first_instance(discovery(), "SendTargetPortal"), "DiscoverTargets"}}) {
    EXPECT_EQ(runAction(group, action, {"10.0.0.9", "3260"}), 1u) << action;
    lastStatus(&code);
    EXPECT_EQ(code, 46u) << action;
  }
  EXPECT_TRUE(mailboxRequests().empty());
}

// --- the adapter's targets ----------------------------------------------------------------

TEST_F(TargetDiscoveryTest, TheAdaptersTargetsAreMirroredOnce) {
  startIscsi();
  simhw::cna::updateControllerState("cna0", [](json& s) {
    // One firmware target with two portals on different ports, the second without a tag. It has to
    // become one target with two portal instances, and one line in the file for each portal.
    s["iscsi"]["p0"]["firmwareTargets"] = json::parse(R"([{"id": 7, "kind": 1, "name": "iqn.2001-05.com.example:found",
        "portals": [{"address": "10.0.0.5", "port": 3260, "tag": 2}, {"address": "10.0.0.6", "port": 3261}]}])");
  });
  // The record is filled beforehand so that the checks below can tell an update from a record
  // written from scratch.
  setServers(2);
  NODA_Node* action = child(discovery(), "RefreshAvailableTargets");
  ASSERT_NE(action, nullptr);
  // The caller supplies this work buffer, and both calls below use the same one.
  std::vector<char> work(NODA_PARAMS_SIZE, 0);
  const int32_t device = NODA_get_vk_port_number(lhba_);
  ASSERT_EQ(get_all_targets(lhba_, device, 0, 0, 1, nullptr, nullptr, work.data()), 0) << lastStatus();
  NODA_Node* t = NODA_find_target_by_name(lhba_, "iqn.2001-05.com.example:found");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(get(t, "TargetType"), "Discovered");
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "TargetPortal"),
            (std::vector<int32_t>{0, 1}));
  const std::string file = readData("savetgt.txt");
  EXPECT_NE(file.find(",iqn.2001-05.com.example:found,10.0.0.5,3260,,"), std::string::npos);
  EXPECT_NE(file.find(",iqn.2001-05.com.example:found,10.0.0.6,3261,,"), std::string::npos);
  // The record's servers and flags stay; only the entity name is written.
  const auto r = record();
  uint32_t servers = 0;
  std::memcpy(&servers, r.data() + 772, 4);
  EXPECT_EQ(servers, 2u);
  EXPECT_EQ(r[544] & 0x1, 0x1);
  // The entity name starts at offset 548 and ends at its zero byte, which is where the string made
  // from the pointer stops. It is the initiator name of the logical HBA.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 548)),
            get(child(lhba_, "InitiatoriSCSIName"), "InitiatoriSCSIName"));

  simhw::clearRequestLog();
  ASSERT_EQ(get_all_targets(lhba_, device, 0, 0, 1, nullptr, nullptr, work.data()), 0);
  // A second pass finds the target already known: the file is byte for byte the same and no second
  // target appears.
  EXPECT_EQ(readData("savetgt.txt"), file);
  EXPECT_EQ(targetNames().size(), 1u);
}

// --- iSNS ----------------------------------------------------------------------------------

TEST_F(TargetDiscoveryTest, ConfiguredServersAreShownOldAndNew) {
  startIscsi();
  NODA_set_log_level(NODA_LOG_INFO);
  // Without a second parameter the port becomes 3205.
  ASSERT_EQ(runAction(isns(), "ConfigureiSNSServer", {"10.1.0.1"}), 0u) << lastStatus();
  EXPECT_EQ(serverAddresses(), std::vector<std::string>{"10.1.0.1:3205"});
  const std::string log = logText();
  EXPECT_NE(log.find("INFO:srv_count  is:0\n"), std::string::npos);
  EXPECT_NE(log.find("INFO:initiator_name is :iqn.2024-01.com.korvat:cna0-p0\n"), std::string::npos);
  ASSERT_EQ(runAction(isns(), "ConfigureiSNSServer", {"fe80::1:2", "3300"}), 0u);
  EXPECT_EQ(serverAddresses(),
            (std::vector<std::string>{"10.1.0.1:3205", "FE80:0000:0000:0000:0000:0000:0001:0002:3300"}));
  const auto r = record();
  // The server configured last is in the first slot, though it is the last one in the tree. Offset
  // 779 is byte 3 of that slot (776 + 3), and the address follows at 780, highest byte first.
  EXPECT_EQ(r[779], 16);
  const std::vector<uint8_t> bytes(r.begin() + 780, r.begin() + 796);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2}));
  // The mask picks two bits that exclude each other here: 0x10 for servers set by hand and 0x40
  // for servers asked for over DHCP, as DhcpIsAskedForEveryLogicalHba expects.
  EXPECT_EQ(r[544] & 0x50, 0x10) << "servers by hand";

  // An unreachable server is reported and stored all the same.
  simhw::cna::updateIscsiNetwork("cna0", 0, [](json& n) { n["unreachableIsns"] = {"10.1.0.9"}; });
  // The action answers 0 while the last status holds code 32, so a caller that looks at the result
  // alone does not see that the server was unreachable.
  EXPECT_EQ(runAction(isns(), "ConfigureiSNSServer", {"10.1.0.9"}), 0u);
  uint32_t code = 0;
  lastStatus(&code);
  EXPECT_EQ(code, 32u);
  EXPECT_EQ(serverAddresses().back(), "10.1.0.9:3205");
  // No server in the firmware: no instance.
  setServers(0);
  ASSERT_EQ(NODA_refresh_group(isns()->tag), 0u);
  EXPECT_TRUE(serverAddresses().empty());
}

TEST_F(TargetDiscoveryTest, GenerationThreeTakesOneServer) {
  startIscsi(iscsiAdapterLab(0x0220));
  ASSERT_EQ(runAction(isns(), "ConfigureiSNSServer", {"10.1.0.1"}), 0u);
  simhw::clearRequestLog();
  // This device accepts the first server and refuses another with code 81. The refusal comes
  // before the write (2, 29), so the record stays as it was.
  EXPECT_EQ(runAction(isns(), "ConfigureiSNSServer", {"10.1.0.2"}), 1u);
  uint32_t code = 0;
  lastStatus(&code);
  EXPECT_EQ(code, 81u);
  EXPECT_TRUE(commands(2, 29).empty());
}

TEST_F(TargetDiscoveryTest, ADeleteRemovesItsSlotAndKeepsTheOthers) {
  startIscsi();
  setServers(3);
  // This address is already in the record. Configuring it again must not push out the other two,
  // which the write further down still carries.
  ASSERT_EQ(runAction(isns(), "ConfigureiSNSServer", {"10.1.0.1"}), 0u);
  ASSERT_EQ(NODA_refresh_group(isns()->tag), 0u);
  simhw::clearRequestLog();
  // The instances are 0 to 2, so 3 is the first number that does not exist. It is refused with
  // code 20 without asking the firmware.
  EXPECT_EQ(runAction(isns(), "DeleteiSNSServer", {"3"}), 1u);
  uint32_t code = 0;
  lastStatus(&code);
  EXPECT_EQ(code, 20u);
  EXPECT_TRUE(mailboxRequests().empty());

  EXPECT_EQ(runAction(isns(), "DeleteiSNSServer", {"0"}), 0u) << lastStatus();
  const auto writes = commands(2, 29);
  ASSERT_EQ(writes.size(), 1u);
  // One write carries all the servers that stay, so they move up and leave no gap where the
  // deleted slot was.
  EXPECT_EQ(writes[0].fields["servers"],
            json::parse(R"([{"address":"10.1.0.2","port":3205},{"address":"10.1.0.3","port":3205}])"));
  EXPECT_EQ(record()[544] & 0x1, 0x1) << "the other flags stay";
  EXPECT_EQ(serverAddresses(), (std::vector<std::string>{"10.1.0.2:3205", "10.1.0.3:3205"}));
}

TEST_F(TargetDiscoveryTest, DhcpIsAskedForEveryLogicalHba) {
  startIscsi();
  simhw::clearRequestLog();
  EXPECT_EQ(runAction(isns(), "DiscoveryiSNSThruDHCP"), 0u) << lastStatus();
  const auto writes = commands(2, 29);
  ASSERT_EQ(writes.size(), 1u) << "one logical HBA a function";
  // The fallback of -1 makes a missing field fail the check, since the expected domain is 0.
  EXPECT_EQ(writes[0].fields.value("domain", -1), 0);
  EXPECT_EQ(writes[0].fields.value("flags", 0) & 0x50, 0x40);
}

// --- start-up ---------------------------------------------------------------------------------

TEST_F(TargetDiscoveryTest, TheStartUpEnablesTheInitiatorAndGivesAReportedTargetItsLine) {
  startIscsi();
  EXPECT_EQ(read(lhba_, "Enabled"), "True");
  // The firmware reports name and portal but no login options. Those exist in the file line alone,
  // so the checks on InitialR2T and HeaderDigest show that the line was matched to the reported
  // target.
  simhw::cna::updateControllerState("cna0", [](json& s) {
    s["iscsi"]["p0"]["firmwareTargets"] = json::parse(R"([{"id": 1, "kind": 0, "name": "iqn.2001-05.com.example:kept",
        "portals": [{"address": "10.0.0.9", "port": 3260}]}])");
  });
  writeData("savetgt.txt", std::string(kPrefix) +
                               ",iqn.2001-05.com.example:kept,10.0.0.9,3260,,iqn.x,No,Yes,CRC32C,None,None,,,,,Static,"
                               "True\n");
  writeData("savestp.txt", stpLine("10.0.0.7"));
  // A reboot keeps the marker, so the files stay.
  simhw::cna::reboot("cna0");
  restartIscsi();
  // The target is known from two sources, the firmware and the file, and must appear as one
  // instance with one portal.
  EXPECT_EQ(targetNames(), std::vector<std::string>{"iqn.2001-05.com.example:kept"});
  NODA_Node* target = NODA_find_first_instance(lhba_, "Target");
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "TargetPortal"),
            std::vector<int32_t>{0});
  NODA_Node* options = child(target, "TargetLoginOptions");
  // "No" and "CRC32C" are the values from the written line, so the start-up has to read the file's
  // options for a target that the firmware reported.
  EXPECT_EQ(get(options, "InitialR2T"), "No");
  EXPECT_EQ(get(options, "HeaderDigest"), "CRC32C");
  EXPECT_EQ(portalAddresses(), std::vector<std::string>{"10.0.0.7"});
}

}  // namespace
