// Sessions: the id forms of the list, logout by a listed id, login
// requests, the boot session.
#include <gtest/gtest.h>

#include <cstring>

#include "iscsi_fixture.h"

namespace {

using namespace iscsi;
using namespace iscsitest;

// Sessions are listed, and the ids from the list are used to find, log out or boot from one of
// them. Session hangs instances described by a SessionSpec under a target; CRM_iSCSI_GetSessions
// gives each an id, either its TSIH or its ISID qualifier with the target address, and the other
// calls search by that id. Outcomes of Login and Logout are queued with answer(), and g_calls
// tells which session was acted on. Tests that need several trees call SetUp and TearDown
// themselves.
class IscsiSessions : public IscsiTreeTest {
 protected:
  // The ids the list gives for sessions of these TSIHs.
  std::vector<RM_iSCSI_SessionId> Listed(std::initializer_list<const char*> tsihs) {
    NODA_Node* t = Target(0, "iqn.target");
    int n = 0;
    for (const char* tsih : tsihs) {
      SessionSpec s;
      s.tsih = tsih;
      // The qualifiers a, b and c keep the sessions apart when their TSIHs do not; from the fourth
      // session on they would repeat.
      s.qualifier = n == 0 ? "a" : n == 1 ? "b" : "c";
      Session(t, n++, s);
    }
    List<RM_iSCSI_SessionId> list(8);
    EXPECT_EQ(CRM_iSCSI_GetSessions(wwn(), "iqn.target", list.head()), 0u);
    std::vector<RM_iSCSI_SessionId> out;
    for (uint32_t i = 0; i < list.head()->num_entries; ++i) out.push_back(list[i]);
    return out;
  }
};

TEST_F(IscsiSessions, DuplicateOrZeroTsihsTakeTheIsidForm) {
  // Type 1 is the ISID form. Two equal TSIHs move the whole list to it, even the session with the
  // unique 7, whereas a TSIH of 0 moves just its own session.
  const struct {
    std::initializer_list<const char*> tsihs;
    std::vector<uint8_t> types;
  } rows[] = {{{"5", "5", "7"}, {1, 1, 1}}, {{"5", "0", "7"}, {0, 1, 0}}, {{"5", "6"}, {0, 0}}};
  for (const auto& r : rows) {
    // Each row gets a new tree, since sessions left from the row before would change which TSIHs
    // are duplicates.
    SetUp();
    const auto ids = Listed(r.tsihs);
    ASSERT_EQ(ids.size(), r.types.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(ids[i].IdType, r.types[i]) << i;
      if (ids[i].IdType == kSessionByIsid) {
        // The qualifiers were given by position, so entry 0 has 0xA, entry 1 has 0xB and entry 2
        // has 0xC.
        EXPECT_EQ(ids[i].Id, 0xAu + i);
        // These four bytes are 192.168.10.20.
        EXPECT_EQ(std::memcmp(ids[i].TargetAddress.address, "\xC0\xA8\x0A\x14", 4), 0);
        EXPECT_EQ(ids[i].TargetAddress.port, 3260);
        EXPECT_EQ(ids[i].TargetAddress.flags & kAddressIPv6, 0);
      }
    }
    TearDown();
  }
}

TEST_F(IscsiSessions, ASmallListGivesTheCount) {
  NODA_Node* t = Target(0, "iqn.target");
  Session(t, 0, SessionSpec{});
  SessionSpec second;
  second.tsih = "6";
  Session(t, 1, second);
  // With room for no entry the call answers 7, but still reports the 2 sessions and the limit of
  // 64.
  List<RM_iSCSI_SessionId> list(0);
  EXPECT_EQ(CRM_iSCSI_GetSessions(wwn(), "iqn.target", list.head()), 7u);
  EXPECT_EQ(list.head()->num_entries, 2u);
  EXPECT_EQ(list.head()->max_entries, 64u);
}

// Two IPv6 sessions to one target with the same ISID qualifier: the id the
// list gives carries the session's own IPv6 address and logs out that one.
TEST_F(IscsiSessions, AnIPv6SessionIdLogsOutItsOwnSession) {
  NODA_Node* t = Target(0, "iqn.target");
  SessionSpec a;
  // A TSIH of 0 forces the ISID form, and b copies the qualifier, so the last byte of the address
  // is all that separates the two ids.
  a.tsih = "0";
  a.destination = "2001:0db8:0000:0000:0000:0000:0000:0001";
  SessionSpec b = a;
  b.destination = "2001:0db8:0000:0000:0000:0000:0000:0002";
  Session(t, 0, a);
  Session(t, 1, b);
  List<RM_iSCSI_SessionId> list(2);
  ASSERT_EQ(CRM_iSCSI_GetSessions(wwn(), "iqn.target", list.head()), 0u);
  ASSERT_EQ(list[1].IdType, kSessionByIsid);
  EXPECT_EQ(list[1].TargetAddress.flags & kAddressIPv6, kAddressIPv6);
  EXPECT_EQ(list[1].TargetAddress.address[15], 2);
  // The ids go back exactly as listed; Logout(0) and Logout(1) show that each reached its own
  // session.
  for (int n = 0; n < 2; ++n) {
    g_calls.clear();
    EXPECT_EQ(CRM_iSCSI_TargetLogout(wwn(), "iqn.target", &list[n]), 0u);
    EXPECT_EQ(g_calls, (Calls{"Logout(" + std::to_string(n) + ")"}));
  }
}

// An IPv4 session and an IPv6 one whose address begins with the same four
// bytes, same ISID qualifier: each listed id logs out its own session, in
// either order, since addresses match only within their family.
TEST_F(IscsiSessions, ASessionIdMatchesOnlyItsOwnAddressFamily) {
  const char* v4 = "192.168.10.20";
  // c0a8:0a14 is the bytes C0 A8 0A 14, the same as 192.168.10.20. Comparing four bytes without
  // the family would find the first session for both ids.
  const char* v6 = "c0a8:0a14:0000:0000:0000:0000:0000:0000";
  const struct {
    const char* first;
    const char* second;
  } rows[] = {{v4, v6}, {v6, v4}};
  for (const auto& r : rows) {
    SetUp();
    NODA_Node* t = Target(0, "iqn.target");
    SessionSpec a;
    a.tsih = "0";
    a.destination = r.first;
    SessionSpec b = a;
    b.destination = r.second;
    Session(t, 0, a);
    Session(t, 1, b);
    List<RM_iSCSI_SessionId> list(2);
    ASSERT_EQ(CRM_iSCSI_GetSessions(wwn(), "iqn.target", list.head()), 0u);
    for (int n = 0; n < 2; ++n) {
      g_calls.clear();
      EXPECT_EQ(CRM_iSCSI_TargetLogout(wwn(), "iqn.target", &list[n]), 0u) << r.first;
      EXPECT_EQ(g_calls, (Calls{"Logout(" + std::to_string(n) + ")"})) << r.first << " session " << n;
    }
    TearDown();
  }
}

TEST_F(IscsiSessions, LogoutStatuses) {
  NODA_Node* t = Target(0, "iqn.target");
  Session(t, 0, SessionSpec{});
  // A zeroed id has the TSIH form with the value 0, which finds no session.
  RM_iSCSI_SessionId id{};
  EXPECT_EQ(CRM_iSCSI_TargetLogout(wwn(), "iqn.target", &id), 108u) << "TSIH 0";
  id.Id = 5;
  // Code 126 from the Logout action has a status of its own; code 3 below gives 98.
  answer("Logout", {{1, 126}});
  EXPECT_EQ(CRM_iSCSI_TargetLogout(wwn(), "iqn.target", &id), 146u) << "the boot session";
  answer("Logout", {{1, 3}});
  EXPECT_EQ(CRM_iSCSI_TargetLogout(wwn(), "iqn.target", &id), 98u);
}

// A target that has a session, named with no session id: refused before
// any session is read.
TEST_F(IscsiSessions, NoSessionIdIsRefused) {
  NODA_Node* t = Target(0, "iqn.target");
  // The session is there so that the 186 answers the null id and not a target without sessions.
  Session(t, 0, SessionSpec{});
  RM_iSCSI_SessionInfo info{};
  EXPECT_EQ(CRM_iSCSI_GetSessionInfo(wwn(), "iqn.target", nullptr, &info), 186u);
  EXPECT_EQ(CRM_iSCSI_TargetLogout(wwn(), "iqn.target", nullptr), 186u);
  EXPECT_EQ(CRM_iSCSI_SetBootSession(wwn(), "iqn.target", nullptr, 1), 186u);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(IscsiSessions, LoginRequestsAndTheirStatuses) {
  Target(0, "iqn.target");
  // The name is given in capitals and still finds iqn.target, so target names match without regard
  // to case.
  EXPECT_EQ(CRM_iSCSI_TargetLogin(wwn(), "IQN.TARGET", 0, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(g_calls, (Calls{"Login(,,,,False)"})) << "no portal: no address and no port";
  const RM_IPAddress portal = IPv4(192, 168, 10, 30, 3260);
  // The first two options are ImmediateData and InitialR2T, the last two the digests: 1, 1, 0, 0
  // gives Yes, Yes, None, None. They are written before the Login action, which then runs with the
  // options in place.
  const RM_iSCSI_LoginOptions options{1, 1, 0, 0};
  g_calls.clear();
  EXPECT_EQ(CRM_iSCSI_TargetLogin(wwn(), "iqn.target", 0, &portal, &options, nullptr), 0u);
  EXPECT_EQ(g_calls, (Calls{"set DataDigest=None", "set HeaderDigest=None", "set ImmediateData=Yes",
                            "set InitialR2T=Yes", "Login(192.168.10.30,3260,,,False)"}));
  // Codes 25 and 26 share the status 206 and 287 has 201; code 3 gives 98, as it does for a
  // logout.
  const struct {
    uint32_t code;
    uint32_t status;
  } rows[] = {{25, 206}, {26, 206}, {287, 201}, {3, 98}};
  for (const auto& r : rows) {
    answer("Login", {{1, r.code}});
    EXPECT_EQ(CRM_iSCSI_TargetLogin(wwn(), "iqn.target", 0, nullptr, nullptr, nullptr), r.status) << r.code;
  }
  EXPECT_EQ(CRM_iSCSI_TargetLogin(wwn(), "iqn.other", 0, nullptr, nullptr, nullptr), 108u);
}

TEST_F(IscsiSessions, SessionInfo) {
  NODA_Node* t = Target(0, "iqn.target");
  SessionSpec s;
  s.boot = "True";
  Session(t, 0, s);
  RM_iSCSI_SessionId id{};
  // The zeroed id already has the TSIH form, and 5 is the TSIH that a SessionSpec has unless a
  // test changes it.
  id.Id = 5;
  RM_iSCSI_SessionInfo info{};
  ASSERT_EQ(CRM_iSCSI_GetSessionInfo(wwn(), "iqn.target", &id, &info), 0u);
  EXPECT_EQ(info.MaxBurstLength, 262144u);
  EXPECT_EQ(info.ImmediateData, 1);
  EXPECT_EQ(info.InitialR2T, 0);
  EXPECT_EQ(info.DefaultTime2Retain, 20);
  EXPECT_STREQ(info.Statistics.TargetAlias, "array");
  EXPECT_EQ(info.Statistics.Direction, 1u);
  EXPECT_EQ(info.Connection.Destination.port, 3260);
  EXPECT_EQ(info.Connection.Source.port, 40000);
  EXPECT_EQ(info.Connection.HeaderDigest, 1);
  EXPECT_EQ(info.Connection.TCPMSS, 1460u);
  EXPECT_EQ(info.Connection.State, 0u);
  EXPECT_EQ(info.ISID, 0x400001370000ull);
  EXPECT_EQ(info.ISIDQualifier, 1u);
  EXPECT_EQ(info.Status, 0u);
  EXPECT_EQ(info.TSIH, 5);
  EXPECT_STREQ(info.InitiatorName, "iqn.2026-01.com.korvat:initiator");
  // This comes from the "True" set in the spec above.
  EXPECT_EQ(info.Boot, 1);
  EXPECT_EQ(info.Persistent, 1);
}

TEST_F(IscsiSessions, TheBootSession) {
  // The first target has no sessions, so the search for a boot session has to go on to the second
  // one.
  Target(0, "iqn.plain");
  NODA_Node* t = Target(1, "iqn.boot");
  SessionSpec s;
  // "N/A" is treated differently by the two calls: setting the boot session answers 2, yet
  // HasBootSession counts the session.
  s.boot = "N/A";
  Session(t, 0, s);
  RM_iSCSI_SessionId id{};
  id.Id = 5;
  EXPECT_EQ(CRM_iSCSI_SetBootSession(wwn(), "iqn.boot", &id, 1), 2u);
  uint8_t has = 9;
  EXPECT_EQ(CRM_iSCSI_HasBootSession(wwn(), &has), 0u);
  EXPECT_EQ(has, 1) << "a session whose boot state does not apply counts";

  // The second half needs a tree whose session has the default boot state. The nodes are built
  // anew, so t is assigned again, while id stays usable because it holds plain values.
  TearDown();
  SetUp();
  Target(0, "iqn.plain");
  t = Target(1, "iqn.boot");
  Session(t, 0, SessionSpec{});
  EXPECT_EQ(CRM_iSCSI_HasBootSession(wwn(), &has), 0u);
  EXPECT_EQ(has, 0);
  // Other than 5 for the boot BIOS switch, the value 2 is not taken as yes here: it gives 21, and
  // the check of g_calls below shows that it wrote nothing.
  EXPECT_EQ(CRM_iSCSI_SetBootSession(wwn(), "iqn.boot", &id, 2), 21u);
  EXPECT_EQ(CRM_iSCSI_SetBootSession(wwn(), "iqn.boot", &id, 1), 0u);
  EXPECT_EQ(g_calls, (Calls{"set iSCSIBoot=true"}));
  // The recorded write also changed the tree, so the same query that gave 0 before now gives 1.
  EXPECT_EQ(CRM_iSCSI_HasBootSession(wwn(), &has), 0u);
  EXPECT_EQ(has, 1);
}

}  // namespace
