// Send-target portals: the list, matching a portal by address and port,
// adding one and its discovery.
#include <gtest/gtest.h>

#include <algorithm>

#include "iscsi_fixture.h"

namespace {

using namespace iscsi;
using namespace iscsitest;

// Send-target portals are listed, looked up, changed and added on a simulated discovery node.
// SendTargetPortal puts instances under discovery_, the tests name them by an RM_IPAddress, and
// g_calls shows the writes and actions in the order they ran. An add runs AddSendTargetPortal,
// then writes login options if given, then DiscoverTargets, and a failure ends that chain at its
// step. Failures are queued with answer() ahead of the call that is to meet them.
class IscsiPortals : public IscsiTreeTest {
 protected:
  // Login options and the DiscoverTargets action hang on the portal's own node, so each instance
  // can be configured and discovered by itself; n is its instance number, as in
  // DeleteSendTargetPortal(0).
  NODA_Node* SendTargetPortal(int n, const char* address, const char* port) {
    NODA_Node* p = instance(discovery_, "SendTargetPortal", n);
    props(p, {{"IpAddress", address}, {"PortNumber", port}, {"PortMacAddress", "00-1f-2b-00-00-01"}});
    LoginOptions(p, "SendTargetPortalLoginOptions");
    action(p, "DiscoverTargets");
    return p;
  }
};

TEST_F(IscsiPortals, TheList) {
  SendTargetPortal(0, "192.168.10.20", "3260");
  SendTargetPortal(1, "192.168.10.21", "3260");
  SendTargetPortal(2, "2001:0db8:0000:0000:0000:0000:0000:0009", "3261");
  // A list with room for no entry still learns what it needs: the status is 7, num_entries the
  // count of portals and max_entries the limit of 128.
  List<RM_IPAddress> small(0);
  EXPECT_EQ(CRM_iSCSI_GetSendTargetPortals(wwn(), small.head()), 7u);
  EXPECT_EQ(small.head()->num_entries, 3u);
  EXPECT_EQ(small.head()->max_entries, 128u);
  List<RM_IPAddress> list(3);
  ASSERT_EQ(CRM_iSCSI_GetSendTargetPortals(wwn(), list.head()), 0u);
  EXPECT_EQ(list[1].address[3], 21);
  EXPECT_EQ(list[2].flags & kAddressIPv6, kAddressIPv6);
  EXPECT_EQ(list[2].port, 3261);
}

TEST_F(IscsiPortals, APortalIsItsAddressAndPort) {
  SendTargetPortal(0, "192.168.10.20", "3260");
  SendTargetPortal(1, "2001:0db8:0000:0000:0000:0000:0000:0009", "3260");
  RM_iSCSI_SendTargetPortal p{};
  // The address is that of portal 0 but the port is 3261 instead of 3260. The read compares both
  // and answers 108, while the set below finds portal 0 all the same.
  RM_IPAddress otherPort = IPv4(192, 168, 10, 20, 3261);
  EXPECT_EQ(CRM_iSCSI_GetSendTargetPortalProperties(wwn(), &otherPort, &p), 108u);
  // Ones in all four options give CRC32C for both digests and Yes for the other two. The
  // authentication options stay zero, which the set turns into DeleteCHAP().
  p.LoginOptions = {1, 1, 1, 1};
  EXPECT_EQ(CRM_iSCSI_SetSendTargetPortalProperties(wwn(), &otherPort, &p), 0u) << "the set matches the address";
  EXPECT_EQ(g_calls, (Calls{"set DataDigest=CRC32C", "set HeaderDigest=CRC32C", "set ImmediateData=Yes",
                            "set InitialR2T=Yes", "DeleteCHAP()"}));
  RM_IPAddress v6 = IPv6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, 3260);
  ASSERT_EQ(CRM_iSCSI_GetSendTargetPortalProperties(wwn(), &v6, &p), 0u);
  EXPECT_EQ(p.Address.address[15], 9);
  EXPECT_EQ(p.LoginOptions.HeaderDigest, 1);
  EXPECT_EQ(p.AuthOptions.AuthenticationMethod, 2);
  EXPECT_STREQ(p.AuthOptions.InitiatorSecret, "");
  // Byte 15 and the port still match, so the miss is due to byte 14 alone. Removing the same
  // unknown portal answers 1, not 108.
  v6.address[14] = 1;
  EXPECT_EQ(CRM_iSCSI_GetSendTargetPortalProperties(wwn(), &v6, &p), 108u) << "all 16 bytes count";
  EXPECT_EQ(CRM_iSCSI_RemoveSendTargetPortal(wwn(), &v6), 1u);
}

TEST_F(IscsiPortals, AddingAPortalRunsDiscovery) {
  SendTargetPortal(0, "192.168.10.20", "3260");  // as the action builds it
  const RM_IPAddress portal = IPv4(192, 168, 10, 20, 3260);
  EXPECT_EQ(CRM_iSCSI_AddSendTargetPortal(wwn(), &portal, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(g_calls, (Calls{"AddSendTargetPortal(192.168.10.20,3260)", "DiscoverTargets()"}));
}

// An add whose later step fails (its options, its discovery) leaves the
// portal in place and answers the step's status; the add and the set path
// trace a failed options step with one and with two blanks.
TEST_F(IscsiPortals, AFailedAddKeepsThePortal) {
  // The traces compared at the end appear only if their class is switched on before the calls.
  core::RmIniSettings.LOG_MODE = core::kLogIscsiQos;
  SendTargetPortal(0, "192.168.10.20", "3260");
  const RM_IPAddress portal = IPv4(192, 168, 10, 20, 3260);
  // The failed discovery is traced with its own 114, but the add answers 116 to its caller.
  answer("DiscoverTargets", {{1, 3}});
  EXPECT_EQ(CRM_iSCSI_AddSendTargetPortal(wwn(), &portal, 0, nullptr, nullptr), 116u);
  EXPECT_EQ(g_calls, (Calls{"AddSendTargetPortal(192.168.10.20,3260)", "DiscoverTargets()"}));
  g_calls.clear();
  answer("HeaderDigest", {{1, 21}});
  // The options are passed this time, so the header digest write runs and takes the queued failure
  // before discovery is reached.
  const RM_iSCSI_LoginOptions login{};
  EXPECT_EQ(CRM_iSCSI_AddSendTargetPortal(wwn(), &portal, 0, &login, nullptr), 114u) << "the options' failure";
  // No delete is recorded, so a caller that gets an error from the add still has the portal and
  // must remove it itself if it is unwanted.
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "DeleteSendTargetPortal(0)"), 0);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "DiscoverTargets()"), 0);
  // A queued answer serves one call and the add has used the last one up, so the set needs its
  // own.
  answer("HeaderDigest", {{1, 21}});
  RM_iSCSI_SendTargetPortal in{};
  EXPECT_EQ(CRM_iSCSI_SetSendTargetPortalProperties(wwn(), &portal, &in), 114u);
  std::vector<std::string> failures;
  // Filtering on "() returned" keeps the failure lines and drops the rest of the trace.
  for (const std::string& e : logEntries())
    if (e.find("() returned") != std::string::npos) failures.push_back(e);
  // The texts are compared whole: the first ends in a line break, the other two do not.
  EXPECT_EQ(failures, (std::vector<std::string>{
                          "CRM_iSCSI_AddSendTargetPortal(): MAL_DiscoverTargets() returned 114\n",
                          "CRM_iSCSI_AddSendTargetPortal(): MAL_SetSendTargetPortalLoginOptions() returned: 114",
                          "CRM_iSCSI_SetSendTargetPortalProperties(): MAL_SetSendTargetPortalLoginOptions() "
                          "returned:  114",
                      }));
}

}  // namespace
