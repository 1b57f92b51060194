// Logout of a target's sessions, the removal of persistent logins and the
// session check before a deletion, against the simulated controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iscsi/noda_logout.h"
#include "iscsi/noda_session_list.h"
#include "iscsi/noda_targets.h"
#include "iscsi_fixture.h"

namespace {

using namespace nodatest;
using nlohmann::json;


// Prepares a target with sessions that exist both in the controller model and in the tree, then
// runs the Logout action or the session check on it. modelSession() has to come before logout(),
// because it builds both sides and then empties the request log. The tests then compare the
// commands sent with the session groups and persistent logins that are left.
class LogoutTest : public IscsiTest {
 protected:
  void SetUp() override {
    IscsiTest::SetUp();
    target_ = startWithTarget(kTargetName, 2);
    ASSERT_NE(target_, nullptr);
  }
  // A session of the model, with its persistent login, mirrored into the tree.
  void modelSession(json extra = json::object()) {
    // The defaults describe an open session to the first portal with ISID qualifier 0.
    json s = {{"targetName", kTargetName}, {"state", 1},          {"destination", "10.0.0.1"},
              {"destinationPort", 3260},   {"isidQualifier", 0}, {"initiatorName", "iqn.1990-07.com.korvat:host"}};
    // The caller's values go in before the persistent login is built, so a changed destination or
    // qualifier appears in both and the two still match.
    s.update(extra);
    simhw::cna::addIscsiSession("cna0", 0, s);
    simhw::cna::updateControllerState("cna0", [&](json& st) {
      st["iscsi"]["p0"]["persistentLogins"].push_back({{"targetName", kTargetName},
                                                       {"address", s["destination"]},
                                                       {"port", 3260},
                                                       {"isidQualifier", s["isidQualifier"]},
                                                       {"initiatorName", s["initiatorName"]}});
    });
    const NODA_Route r = NODA_route_of(lhba_);
    ASSERT_EQ(get_all_sessions(lhba_, r.device_index, r.domain, r.port, nullptr, nullptr, nullptr), 0);
    // Reading the sessions may itself send commands, so the log is emptied last and the tests
    // count their own requests.
    simhw::clearRequestLog();
  }
  uint32_t logout(const std::string& instance = "") { return runAction(target_, "Logout", {instance}); }
  std::vector<int32_t> sessions() const {
    return instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "Session");
  }
  static size_t persistentLogins() {
    return simhw::cna::iscsiInitiator("cna0", 0).value("persistentLogins", json::array()).size();
  }
  NODA_Node* target_ = nullptr;
};

TEST_F(LogoutTest, RefusalsBeforeAnyCommand) {
  uint32_t code = 0;
  // The refusals come in steps: with no session the code is 174, with a session but an instance
  // that does not exist it is 20, and with a session whose options are 0x100 it is 126.
  EXPECT_EQ(logout(), 1u);
  EXPECT_EQ(lastStatus(&code), "No active sessions are present to logout the target.");
  EXPECT_EQ(code, 174u);
  modelSession({{"options", 0x100}});
  EXPECT_EQ(logout("5"), 1u);
  // The assignment inside the check resets code, so the 20 expected next cannot be left over from
  // an earlier call.
  EXPECT_EQ(code = 0, 0u);
  lastStatus(&code);
  EXPECT_EQ(code, 20u);
  EXPECT_EQ(logout(), 1u);
  lastStatus(&code);
  EXPECT_EQ(code, 126u);
  EXPECT_TRUE(commands(6, 24).empty());
  EXPECT_EQ(sessions(), std::vector<int32_t>{0});
}

TEST_F(LogoutTest, RefusedThreeTimesKeepsTheSessionAndItsBootMark) {
  simhw::cna::setIscsiRegion("cna0", kRegion3, {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 'x'});
  modelSession({{"state", 0x20}, {"options", 0x100}});
  // One logout uses up the three prepared failures, as it sends the command three times. The
  // second logout below therefore meets the controller's normal answer.
  simhw::cna::injectStatus("", 6, 24, {{1, 0}, {1, 0}, {1, 0}});
  EXPECT_NE(logout(), 0u);
  EXPECT_EQ(commands(6, 24).size(), 3u);
  // None of the follow-up commands may go out while the session still stands; otherwise a refused
  // logout would lose its boot target or its persistent login.
  EXPECT_TRUE(commands(6, 53).empty());
  EXPECT_TRUE(commands(1, 172).empty());
  EXPECT_TRUE(commands(6, 28).empty());
  EXPECT_EQ(sessions(), std::vector<int32_t>{0});
  EXPECT_EQ(persistentLogins(), 1u);
  // Accepted now: the session goes, then its flash boot target.
  simhw::clearRequestLog();
  // The same session with the same options now goes at the first attempt, and the flash is written
  // once after it.
  EXPECT_EQ(logout(), 0u);
  EXPECT_EQ(commands(6, 24).size(), 1u);
  EXPECT_EQ(commands(1, 172).size(), 1u);
  EXPECT_TRUE(sessions().empty());
}

TEST_F(LogoutTest, PersistentLoginIsDeletedWithBit31InTheIsidWord) {
  modelSession();
  EXPECT_EQ(logout(), 0u);
  const auto sent = commands(6, 28);
  ASSERT_EQ(sent.size(), 1u);
  // With ISID qualifier 0 the word is bit 31 alone, 0x80000000. The session check further down
  // sends 0x80000007 for qualifier 7.
  EXPECT_EQ(sent[0].fields.value("isidWord", 0u), 0x80000000u);
  EXPECT_EQ(sent[0].fields.value("targetName", ""), kTargetName);
  EXPECT_EQ(sent[0].fields.value("address", ""), "10.0.0.1");
  EXPECT_EQ(sent[0].fields.value("targetPort", 0), 3260);
  EXPECT_EQ(persistentLogins(), 0u);
  EXPECT_TRUE(sessions().empty());
  EXPECT_TRUE(simhw::cna::iscsiInitiator("cna0", 0).value("sessions", json::array()).empty());
}

TEST_F(LogoutTest, NotPersistentSendsNoPersistentCommand) {
  // The model still holds a persistent login here, since modelSession() adds one whatever the
  // options are. That no removal is sent thus follows from the session's options and not from an
  // empty list.
  modelSession({{"options", 0x1}});
  EXPECT_EQ(logout("0"), 0u);
  EXPECT_EQ(commands(6, 24).size(), 1u);
  EXPECT_TRUE(commands(6, 28).empty());
}

TEST_F(LogoutTest, SessionCheckLooksAtThePortalAndCleansOnlyWhenAsked) {
  modelSession({{"destination", "10.0.0.2"}});                    // open, to the second portal
  modelSession({{"state", 0x20}, {"isidQualifier", 7}});         // closed, to the first
  NODA_Node* first = NODA_find_group_instance(target_, "TargetPortal", "0");
  NODA_Node* action = NODA_find_child(target_, "Logout", NODA_KIND_ACTION);
  const NODA_Route r = NODA_route_of(target_);
  int loggedIn = 0;
  EXPECT_EQ(NODA_check_session_status(target_, kTargetName, r.device_index, &loggedIn, action, first, 1, 0), 0);
  EXPECT_EQ(loggedIn, 0);
  EXPECT_TRUE(commands(6, 28).empty());
  // Same call with the last argument 1: now the persistent login of the closed session is removed.
  EXPECT_EQ(NODA_check_session_status(target_, kTargetName, r.device_index, &loggedIn, action, first, 1, 1), 0);
  const auto sent = commands(6, 28);
  ASSERT_EQ(sent.size(), 1u);
  // Bit 31 together with qualifier 7 shows that the closed session was cleaned and not the open
  // one, whose qualifier is 0.
  EXPECT_EQ(sent[0].fields.value("isidWord", 0u), 0x80000007u);
  loggedIn = 0;
  // Without a portal the session to the second portal counts as well, so the target is reported as
  // logged in.
  EXPECT_EQ(NODA_check_session_status(target_, kTargetName, r.device_index, &loggedIn, action, nullptr, 0, 0), 0);
  EXPECT_EQ(loggedIn, 1);
}

// An adapter whose generation cannot be told ends both before any
// command, traced in the logout's own form.
TEST_F(LogoutTest, AnUnknownGenerationEndsTheLogoutAndTheSessionCheck) {
  // The session is there first, so the refusals below cannot come from an empty session list.
  modelSession();
  NODA_Node* pci = child(child(node({"Vandrel0"}), "iSCSIPhysicalHBA0"), "PCI");
  ASSERT_NE(pci, nullptr);
  put(pci, "DeviceID", "");
  EXPECT_EQ(logout("0"), 1u);
  int loggedIn = 0;
  const NODA_Route r = NODA_route_of(target_);
  EXPECT_EQ(NODA_check_session_status(target_, kTargetName, r.device_index, &loggedIn,
                                      NODA_find_child(target_, "Logout", NODA_KIND_ACTION), nullptr, 0, 0),
            1);
  EXPECT_TRUE(commands(6, 24).empty());
  const std::string log = logText();
  // Both log lines have the same form and differ in the function name at the front, so the check
  // runs under its own name.
  EXPECT_NE(log.find("do_Logout: Failed to get be_type\n"), std::string::npos);
  EXPECT_NE(log.find("NODA_check_session_status: Failed to get be_type\n"), std::string::npos);
}

}  // namespace
