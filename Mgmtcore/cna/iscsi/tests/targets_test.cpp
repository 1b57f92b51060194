// Targets: the list and its window, one target's properties, adding a
// target (existing ones, login, boot marking, an add that names no tag),
// removing one, its portals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iscsi_fixture.h"

namespace {

using namespace iscsi;
using namespace iscsitest;

class IscsiTargets : public IscsiTreeTest {
 protected:
  void Targets(int n) {
    for (int i = 0; i < n; ++i) Target(i, ("iqn.target" + std::to_string(i)).c_str());
  }
};

TEST_F(IscsiTargets, TheWindowOfTheList) {
  Targets(10);
  const struct {
    int32_t start, count;
    uint32_t first, end;  // entries written
  } rows[] = {{5, 2, 5, 7}, {-1, 2, 0, 10}, {0, 20, 0, 10}, {10, 1, 10, 10}};
  for (const auto& r : rows) {
    List<RM_iSCSI_TargetEntry> list(10);
    for (uint32_t i = 0; i < 10; ++i) list[i].Name[0] = 'X';
    ASSERT_EQ(CRM_iSCSI_GetTargets(wwn(), 0, list.head(), r.start, r.count), 0u) << r.start;
    EXPECT_EQ(list.head()->num_entries, 10u);
    for (uint32_t i = 0; i < 10; ++i) {
      const bool written = i >= r.first && i < r.end;
      EXPECT_EQ(std::string(list[i].Name), written ? "iqn.target" + std::to_string(i) : "X") << r.start << " " << i;
    }
  }
  List<RM_iSCSI_TargetEntry> list(10);
  EXPECT_EQ(CRM_iSCSI_GetTargets(wwn(), 0, list.head(), 11, 1), 0u);
  EXPECT_EQ(list.head()->num_entries, 0u);
  List<RM_iSCSI_TargetEntry> small(3);
  EXPECT_EQ(CRM_iSCSI_GetTargets(wwn(), 0, small.head(), 0, 1), 7u);
  EXPECT_EQ(small.head()->num_entries, 10u);
  EXPECT_EQ(small.head()->max_entries, 128u);
}

TEST_F(IscsiTargets, SessionFlagsOfTheList) {
  NODA_Node* t = Target(0, "iqn.target0");
  SessionSpec closed;
  closed.status = "closed";
  Session(t, 0, closed);
  List<RM_iSCSI_TargetEntry> list(1);
  list[0].SessionFlags = 0x1F;
  ASSERT_EQ(CRM_iSCSI_GetTargets(wwn(), 1, list.head(), -1, -1), 0u);
  EXPECT_EQ(list[0].SessionFlags, kTargetHasSessions | kTargetSessionClosed | 0x1F);
  EXPECT_EQ(g_calls, (Calls{"RefreshAvailableTargets()"}));
}

TEST_F(IscsiTargets, ExtendedTimeout) {
  Target(0, "iqn.target0", "N/A");
  Target(1, "iqn.target1");
  Portal(Target(2, "iqn.target2"), 0, "192.168.10.20", "3260");
  RM_iSCSI_TargetProperties p{};
  p.ETO = 77;
  ASSERT_EQ(CRM_iSCSI_GetTargetProperties(wwn(), "iqn.target0", &p), 0u);
  EXPECT_EQ(p.ETOValid, 0);
  EXPECT_EQ(p.ETOMax, 0);
  EXPECT_EQ(p.ETO, 77);
  ASSERT_EQ(CRM_iSCSI_GetTargetProperties(wwn(), "iqn.target2", &p), 0u);
  EXPECT_EQ(p.ETOValid, 1);
  EXPECT_EQ(p.ETOMax, 3600);
  EXPECT_EQ(p.ETO, 30);
  EXPECT_EQ(p.PortalCount, 1);
  EXPECT_EQ(CRM_iSCSI_GetTargetProperties(wwn(), "IQN.TARGET2", &p), 108u) << "this search keeps letter case";

  for (int16_t eto : {int16_t{3601}, int16_t{-1}}) {
    p.ETO = eto;
    EXPECT_EQ(CRM_iSCSI_SetTargetProperties(wwn(), "iqn.target1", &p), 107u);
  }
  EXPECT_TRUE(g_calls.empty());
  p.ETO = 3600;
  EXPECT_EQ(CRM_iSCSI_SetTargetProperties(wwn(), "iqn.target1", &p), 0u);
  EXPECT_EQ(g_calls, (Calls{"set ETO=3600"}));
}

TEST_F(IscsiTargets, OptionsReadWithoutSecrets) {
  Target(0, "iqn.target0");
  RM_iSCSI_AuthOptions auth;
  std::memset(&auth, 0x5A, sizeof auth);
  RM_iSCSI_LoginOptions login{};
  ASSERT_EQ(CRM_iSCSI_GetTargetLoginAuthProperties(wwn(), "iqn.target0", &auth, &login), 0u);
  EXPECT_EQ(auth.AuthenticationMethod, 2);
  EXPECT_STREQ(auth.TargetCHAPName, "target-chap");
  EXPECT_STREQ(auth.InitiatorSecret, "");
  EXPECT_STREQ(auth.TargetSecret, "");
  EXPECT_EQ(auth.InitiatorSecretValid + auth.TargetSecretValid, 0);
  EXPECT_EQ(login.HeaderDigest, 1);
  EXPECT_EQ(login.ImmediateData, 1);
  EXPECT_EQ(login.InitialR2T, 0);
}

// A failed options write is traced "returned %d" on the set path and
// "returned: %d" on the add path.
TEST_F(IscsiTargets, AFailedOptionsWriteIsTracedByItsPath) {
  core::RmIniSettings.LOG_MODE = core::kLogIscsiQos;
  Portal(Target(0, "iqn.target0"), 0, "192.168.10.20", "3260");
  const RM_iSCSI_AuthOptions none{};  // no CHAP: DeleteCHAP
  answer("DeleteCHAP", {{1, 21}, {1, 21}});
  EXPECT_EQ(CRM_iSCSI_SetTargetLoginAuthProperties(wwn(), "iqn.target0", &none, nullptr), 114u);
  answer("AddTarget", {{1, 21}});
  const RM_IPAddress added = IPv4(192, 168, 10, 21, 3260);
  EXPECT_EQ(CRM_iSCSI_AddTarget(wwn(), 0, 0, "iqn.target0", &added, nullptr, &none), 114u);
  std::vector<std::string> failures;
  for (const std::string& e : logEntries())
    if (e.find("MAL_SetTargetAuthOptions") != std::string::npos) failures.push_back(e);
  EXPECT_EQ(failures, (std::vector<std::string>{
                          "CRM_iSCSI_SetTargetLoginAuthProperties(): MAL_SetTargetAuthOptions() returned 114",
                          "CRM_iSCSI_AddTarget(): MAL_SetTargetAuthOptions() returned: 114"}));
}

TEST_F(IscsiTargets, RemovingATargetWithSessions) {
  const struct {
    const char* status;
    uint32_t result;
    Calls calls;
  } rows[] = {{"open", 115, {}}, {"closed", 0, {"DeleteTarget(0)"}}};
  for (const auto& r : rows) {
    SetUp();
    SessionSpec s;
    s.status = r.status;
    Session(Target(0, "iqn.target0"), 0, s);
    EXPECT_EQ(CRM_iSCSI_RemoveTarget(wwn(), "IQN.Target0"), r.result) << r.status;
    EXPECT_EQ(g_calls, r.calls);
    TearDown();
  }
}

TEST_F(IscsiTargets, AddingATargetThatExists) {
  NODA_Node* t = Target(0, "iqn.target0");
  Portal(t, 0, "192.168.10.20", "3260");
  const RM_IPAddress known = IPv4(192, 168, 10, 20, 3260);
  const RM_IPAddress added = IPv4(192, 168, 10, 21, 3260);
  answer("AddTarget", {{1, 21}, {1, 21}});
  EXPECT_EQ(CRM_iSCSI_AddTarget(wwn(), 1, 0, "iqn.target0", &known, nullptr, nullptr), 120u);
  EXPECT_EQ(g_calls, (Calls{"AddTarget(iqn.target0,192.168.10.20,3260,False)"}));
  g_calls.clear();
  EXPECT_EQ(CRM_iSCSI_AddTarget(wwn(), 1, 0, "iqn.target0", &added, nullptr, nullptr), 0u);
  EXPECT_EQ(g_calls, (Calls{"AddTarget(iqn.target0,192.168.10.21,3260,False)", "AddTargetPortal(192.168.10.21,3260)",
                            "Login(192.168.10.21,3260,,,False)"}));
}

TEST_F(IscsiTargets, AFailingBootMarkingIsReported) {
  NODA_Node* t = Target(0, "iqn.target0");
  SessionSpec s;
  s.destination = "192.168.10.21";
  Session(t, 0, s);
  const RM_IPAddress portal = IPv4(192, 168, 10, 21, 3260);
  answer("AddTarget", {{1, 21}, {1, 21}});
  answer("iSCSIBoot", {{0, 0}, {1, 0}});  // the read, then the write fails
  EXPECT_EQ(CRM_iSCSI_AddTarget(wwn(), 0, 1, "iqn.target0", &portal, nullptr, nullptr), 114u);
  EXPECT_EQ(g_calls, (Calls{"AddTarget(iqn.target0,192.168.10.21,3260,True)", "AddTargetPortal(192.168.10.21,3260)",
                            "set iSCSIBoot=true"}));
}

// The boot marking picks the session connected to the portal's address in
// the portal's own family: an IPv4 session and an IPv6 one whose address
// begins with the same four bytes, in either order, for either portal.
TEST_F(IscsiTargets, TheBootMarkingPicksTheSessionOfThePortalsFamily) {
  const char* v4 = "192.168.10.21";
  const char* v6 = "c0a8:0a15:0000:0000:0000:0000:0000:0000";
  const struct {
    const char* tsih5;  // the first session's destination
    const char* tsih6;  // the second's
    bool ipv6Portal;
    uint32_t marked;  // the TSIH marked as boot
  } rows[] = {{v6, v4, false, 6}, {v4, v6, true, 6}, {v4, v6, false, 5}, {v6, v4, true, 5}};
  for (const auto& r : rows) {
    SetUp();
    NODA_Node* t = Target(0, "iqn.target0");
    SessionSpec a;
    a.destination = r.tsih5;
    SessionSpec b;
    b.tsih = "6";
    b.destination = r.tsih6;
    Session(t, 0, a);
    Session(t, 1, b);
    const RM_IPAddress portal = r.ipv6Portal ? IPv6({0xC0, 0xA8, 0x0A, 0x15}, 3260) : IPv4(192, 168, 10, 21, 3260);
    answer("AddTarget", {{1, 21}, {1, 21}});
    ASSERT_EQ(CRM_iSCSI_AddTarget(wwn(), 0, 1, "iqn.target0", &portal, nullptr, nullptr), 0u) << r.marked;
    for (uint32_t tsih : {5u, 6u}) {
      RM_iSCSI_SessionId id{};
      id.Id = tsih;
      RM_iSCSI_SessionInfo info{};
      ASSERT_EQ(CRM_iSCSI_GetSessionInfo(wwn(), "iqn.target0", &id, &info), 0u);
      EXPECT_EQ(info.Boot, tsih == r.marked ? 1 : 0) << "TSIH " << tsih << ", IPv6 portal " << r.ipv6Portal;
    }
    TearDown();
  }
}

// An add that reports no tag: the new target is found by name, and the
// options never reach another node.
TEST_F(IscsiTargets, AnAddThatNamesNoTag) {
  const RM_IPAddress portal = IPv4(192, 168, 10, 20, 3260);
  const RM_iSCSI_LoginOptions options{1, 0, 0, 0};
  answer("AddTarget", {{0, 0}});
  EXPECT_EQ(CRM_iSCSI_AddTarget(wwn(), 0, 0, "iqn.new", &portal, &options, nullptr), 108u);
  EXPECT_EQ(g_calls, (Calls{"AddTarget(iqn.new,192.168.10.20,3260,False)"}));

  Target(0, "iqn.new");  // as the action builds it
  g_calls.clear();
  answer("AddTarget", {{0, 0}});
  answer("Login", {{1, 3}});
  EXPECT_EQ(CRM_iSCSI_AddTarget(wwn(), 1, 0, "iqn.new", &portal, &options, nullptr), 98u);
  EXPECT_EQ(g_calls, (Calls{"AddTarget(iqn.new,192.168.10.20,3260,False)", "set DataDigest=None",
                            "set HeaderDigest=None", "set ImmediateData=No", "set InitialR2T=Yes", "Login(,,,,False)"}));
}

TEST_F(IscsiTargets, PortalsOfATarget) {
  NODA_Node* t = Target(0, "iqn.target0");
  Portal(t, 0, "192.168.10.20", "3260");
  Portal(t, 1, "192.168.10.21", "0");
  Portal(t, 2, "2001:0db8:0000:0000:0000:0000:0000:0009", "3261");
  List<RM_iSCSI_TargetPortal> list(1);
  EXPECT_EQ(CRM_iSCSI_GetTargetPortals(wwn(), "iqn.target0", list.head()), 7u);
  EXPECT_EQ(list.head()->num_entries, 2u);
  EXPECT_EQ(list.head()->max_entries, 64u);
  EXPECT_EQ(list[0].Address.port, 3260);
  List<RM_iSCSI_TargetPortal> room(4);
  ASSERT_EQ(CRM_iSCSI_GetTargetPortals(wwn(), "iqn.target0", room.head()), 0u);
  EXPECT_EQ(room[1].Address.flags & kAddressIPv6, kAddressIPv6);
  EXPECT_EQ(room[1].Address.address[15], 9);
  EXPECT_EQ(room[1].PortalGroupTag, 1);
  EXPECT_EQ(CRM_iSCSI_SetTargetPortalProperties(wwn(), nullptr, nullptr), 2u);
}

}  // namespace
