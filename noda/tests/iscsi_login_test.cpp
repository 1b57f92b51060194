// The Login action of a target through the engine against the simulated
// controller: portal, initiator name and ISID choice, the persistent
// login around the login request, the session made from the answer, and
// what a reboot of the adapter brings back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iscsi/noda_session_list.h"
#include "iscsi/noda_targets.h"
#include "iscsi_fixture.h"

namespace {

using namespace nodatest;
using nlohmann::json;


// Runs the Login action on one simulated target and checks the outcome in three places: the
// requests the controller logged, the session groups in the tree, and the controller model's own
// lists. Anything that shapes the answer, such as portals(n) or targetModel(), has to be in place
// before login() is called.
class LoginTest : public IscsiTest {
 protected:
  void SetUp() override {
    IscsiTest::SetUp();
    target_ = startWithTarget(kTargetName);
    ASSERT_NE(target_, nullptr);
  }
  void portals(int n) { addPortals(target_, n); }
  static void targetModel(json t) {
    // The name passed in is overwritten and the model's target list is replaced as a whole, so
    // afterwards the controller knows this one target.
    t["name"] = kTargetName;
    simhw::cna::updateControllerState("cna0", [&](json& s) { s["iscsiTargets"] = json::array({t}); });
  }
  uint32_t login(const std::vector<std::string>& params = {}) {
    // Emptying the log first means that commands() later counts what this login sent and not the
    // traffic of the setup.
    simhw::clearRequestLog();
    return runAction(target_, "Login", params);
  }
  std::vector<int32_t> sessions() const {
    return instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "Session");
  }
  static json model() { return simhw::cna::iscsiInitiator("cna0", 0); }
  NODA_Node* target_ = nullptr;
};

TEST_F(LoginTest, RefusedBeforeAnythingIsSent) {
  struct Row {
    int portals;
    int sessions;
    uint32_t code;
  };
  // The rows share one adapter and what a row adds stays, so their order matters. The first needs
  // a target without portals; the second adds a portal so that the login gets as far as the number
  // of sessions.
  const Row rows[] = {{0, 0, 29}, {1, 64, 118}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    portals(row.portals);
    // In the second row the handles run from 0x200 to 0x23F, which makes 64 session groups. They
    // are made up here and do not come from the controller model.
    for (int i = 0; i < row.sessions; ++i) session(target_, 0x200 + static_cast<uint32_t>(i));
    // The action's result is a plain 1 in both rows; the reason is told by the last status alone.
    EXPECT_EQ(login(), 1u);
    uint32_t code = 0;
    lastStatus(&code);
    EXPECT_EQ(code, row.code);
    EXPECT_TRUE(commands(6, 23).empty());
    EXPECT_TRUE(commands(6, 27).empty());
  }
}

TEST_F(LoginTest, WithoutParametersTheFirstPortalAndTheInitiatorsNameAndTheLowestFreeIsid) {
  portals(2);
  ASSERT_EQ(login(), 0u);
  const auto persistent = commands(6, 27);
  const auto sent = commands(6, 23);
  ASSERT_EQ(persistent.size(), 1u);
  ASSERT_EQ(sent.size(), 1u);
  // The persistent login has to reach the controller before the login request, and the sequence
  // numbers of the two log entries show it.
  EXPECT_LT(persistent[0].seq, sent[0].seq);
  const std::string initiator = read(child(lhba_, "InitiatoriSCSIName"), "InitiatoriSCSIName");
  EXPECT_EQ(sent[0].fields.value("address", ""), "10.0.0.1");
  EXPECT_EQ(sent[0].fields.value("initiatorName", ""), initiator);
  // The fallback of -1 keeps a missing field from passing as qualifier 0. For the same reason the
  // ETO below, expected to be -1, falls back to 0.
  EXPECT_EQ(sent[0].fields.value("isidQualifier", -1), 0);
  EXPECT_EQ(sent[0].fields.value("flags", 0u), 0x41u);
  EXPECT_EQ(sent[0].fields.value("eto", 0), -1);
  ASSERT_EQ(sessions(), std::vector<int32_t>{0});
  NODA_Node* s = child(target_, "Session0");
  EXPECT_NE(child(s, "Connection0"), nullptr);
  EXPECT_EQ(read(s, "Persistent"), "True");
  EXPECT_EQ(read(s, "SessionStatus"), "Open");
  EXPECT_EQ(model().value("persistentLogins", json::array()).size(), 1u);
}

TEST_F(LoginTest, EveryPortalIsTriedOnceAndEachRegistrationTakenBack) {
  portals(2);
  targetModel({{"unreachable", true}});
  EXPECT_EQ(login(), 1u);
  uint32_t code = 0;
  EXPECT_EQ(lastStatus(&code), "Login command failed. Please check noda2d.log file for more information.");
  EXPECT_EQ(code, 237u);
  const auto sent = commands(6, 23);
  // Two portals give two requests, in portal order. A second round over the portals would show
  // here as four.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].fields.value("address", ""), "10.0.0.1");
  EXPECT_EQ(sent[1].fields.value("address", ""), "10.0.0.2");
  EXPECT_EQ(commands(6, 27).size(), 2u);
  EXPECT_EQ(commands(6, 28).size(), 2u);
  // Two registrations and two removals cancel out, so a failed login leaves no persistent login in
  // the model.
  EXPECT_TRUE(model().value("persistentLogins", json::array()).empty());
  EXPECT_TRUE(sessions().empty());
}

// A login the firmware accepts without opening the session fails with 1
// and no status of its own; the persistent login registered stays.
TEST_F(LoginTest, SessionThatIsNotOpenedGivesOneAndKeepsItsPersistentLogin) {
  portals(2);
  targetModel({{"notOpened", true}});
  // The line looked for at the end is an INFO line, so the log level has to admit it before the
  // login runs.
  NODA_set_log_level(NODA_LOG_INFO);
  // The last status is cleared here, and code starts at 7 below, so reading back an empty text and
  // 0 shows that the login set no status.
  NODA_set_last_status(0, "");
  EXPECT_EQ(login(), 1u);
  uint32_t code = 7;
  EXPECT_EQ(lastStatus(&code), "");
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(sessions().empty());
  EXPECT_EQ(commands(6, 23).size(), 1u) << "an accepted login is not tried again";
  EXPECT_EQ(model().value("persistentLogins", json::array()).size(), 1u);
  EXPECT_NE(logText().find("INFO:do_Login:Session status open failed.\n"), std::string::npos);
}

TEST_F(LoginTest, ClosedSessionsIsidOpensItAgain) {
  portals(1);
  simhw::cna::addIscsiSession("cna0", 0, {{"targetName", kTargetName}, {"state", 0x20}, {"destination", "10.0.0.1"},
                                         {"destinationPort", 3260}, {"isidQualifier", 7},
                                         {"initiatorName", "iqn.1990-07.com.korvat:host"}});
  const NODA_Route r = NODA_route_of(lhba_);
  // The closed session so far exists in the controller model alone. This call mirrors it into the
  // tree, so that the login meets a known session with ISID qualifier 7.
  ASSERT_EQ(get_all_sessions(lhba_, r.device_index, r.domain, r.port, nullptr, nullptr, nullptr), 0);
  // The fourth parameter is the ISID qualifier; the empty ones leave portal and initiator name to
  // the login's own choice.
  ASSERT_EQ(login({"", "", "", "7"}), 0u);
  EXPECT_TRUE(commands(6, 27).empty());
  ASSERT_EQ(commands(6, 23).size(), 1u);
  EXPECT_EQ(commands(6, 23)[0].fields.value("isidQualifier", 0), 7);
  // The reopened session keeps group 0; a second group would mean that it had been treated as a
  // new session.
  EXPECT_EQ(sessions(), std::vector<int32_t>{0});
  EXPECT_EQ(read(child(target_, "Session0"), "SessionStatus"), "Open");
}

TEST_F(LoginTest, SecretTheRequestCannotCarryEndsTheLoginWith8) {
  portals(1);
  NODA_Node* auth = child(child(target_, "TargetLoginOptions"), "Authentication");
  put(auth, "AuthenticationMethod", "One-Way CHAP");
  put(auth, "InitiatorCHAPName", "iname");
  // These 20 characters are more than the login request can carry. The login ends before the
  // persistent login too, so there is nothing to take back.
  put(auth, "InitiatorSecret", std::string(20, 's'));
  EXPECT_EQ(login(), 8u);
  EXPECT_TRUE(commands(6, 23).empty());
  EXPECT_TRUE(commands(6, 27).empty());
}

TEST_F(LoginTest, BootTargetOnGenerationFiveWritesTheTlv) {
  portals(1);
  simhw::cna::setIscsiRegion("cna0", kRegion3, {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 'x'});
  // The fifth parameter marks the target as a boot target. It leads to one flash write and to the
  // boot mark on the persistent login in the model.
  ASSERT_EQ(login({"", "", "", "", "True"}), 0u);
  EXPECT_EQ(commands(1, 172).size(), 1u);
  const auto tlvs = simhw::cna::decodeIscsiRegion(simhw::cna::iscsiRegion("cna0", kRegion3));
  // The size has to hold before tlvs[1] is read.
  ASSERT_GE(tlvs.size(), 2u);
  EXPECT_EQ(tlvs[1].type, 3);
  EXPECT_EQ(model()["persistentLogins"][0].value("boot", false), true);
}

TEST_F(LoginTest, AfterARebootTheSessionIsOpenAgain) {
  portals(1);
  ASSERT_EQ(login(), 0u);
  simhw::cna::reboot("cna0");
  // The reboot changes the controller model; the tree learns of it through this refresh.
  ASSERT_EQ(NODA_refresh_group(target_->tag), 0u);
  ASSERT_EQ(sessions().size(), 1u);
  NODA_Node* s = NODA_find_first_instance(target_, "Session");
  EXPECT_EQ(read(s, "SessionStatus"), "Open");
  // The handle is compared with the one the model holds after the reboot, as one remembered from
  // before need not be valid any more.
  EXPECT_EQ(NODA_session_context(s)->session_handle, model()["sessions"][0].value("handle", 0u));
}

}  // namespace
