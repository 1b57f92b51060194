// The tree's mirror of the adapter's sessions: Session and Connection
// groups made from the active sessions of the simulated controller, the
// negotiated values they show, and the Target, Session and LUN refreshes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iscsi/noda_session_list.h"
#include "iscsi/noda_targets.h"
#include "iscsi_fixture.h"

namespace {

using namespace nodatest;
using nlohmann::json;

constexpr const char* kSessionTarget = "iqn.2001-04.com.korvat:disk1";

class SessionListTest : public IscsiTest {
 protected:
  void SetUp() override {
    IscsiTest::SetUp();
    target_ = startWithTarget(kSessionTarget, 1);
    ASSERT_NE(target_, nullptr);
  }
  static uint32_t modelSession(json extra = json::object()) {
    json s = {{"targetName", kSessionTarget}, {"state", 1},          {"destination", "10.0.0.1"},
              {"destinationPort", 3260},   {"isidQualifier", 5}, {"initiatorName", "iqn.1990-07.com.korvat:host"}};
    s.update(extra);
    return simhw::cna::addIscsiSession("cna0", 0, s);
  }
  int mirror() {
    const NODA_Route r = NODA_route_of(lhba_);
    return get_all_sessions(lhba_, r.device_index, r.domain, r.port, nullptr, nullptr, nullptr);
  }
  uint32_t refreshTarget() { return NODA_refresh_group(target_->tag); }
  std::vector<int32_t> sessions() const {
    return instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "Session");
  }
  NODA_Node* session0() const { return child(target_, "Session0"); }
  static NODA_Node* group(NODA_Node* n, const char* name) { return NODA_find_child(n, name, NODA_KIND_GROUP); }
  NODA_Node* target_ = nullptr;
};

TEST_F(SessionListTest, ActiveSessionBecomesASessionWithItsConnection) {
  modelSession({{"options", 0x100}, {"headerDigest", 1}, {"tcpMss", 1448}});
  ASSERT_EQ(refreshTarget(), 0u);
  ASSERT_EQ(sessions(), std::vector<int32_t>{0});
  NODA_Node* s = session0();
  EXPECT_EQ(stored({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0", "Session0"}, "iSCSIBoot"), "True");
  EXPECT_EQ(read(s, "Persistent"), "True");
  EXPECT_EQ(read(s, "ISIDQualifier"), "0005");
  EXPECT_EQ(read(s, "SessionStatus"), "Open");
  NODA_Node* c = child(s, "Connection0");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(read(c, "DestinationIPAddress"), "10.0.0.1");
  EXPECT_EQ(read(c, "DestinationPortNumber"), "3260");
  NODA_Node* negotiated = group(c, "ConnectionNegotiatedLoginOptions");
  EXPECT_EQ(read(negotiated, "HeaderDigest"), "CRC32C");
  EXPECT_EQ(read(negotiated, "TCPMSS"), "1448");
  EXPECT_EQ(read(group(target_, "TargetLoginOptions"), "HeaderDigest"), "CRC32C");
  EXPECT_EQ(NODA_session_context(s)->portal_group_tag, 1u);
}

TEST_F(SessionListTest, SecondRefreshCreatesNothing) {
  modelSession();
  ASSERT_EQ(refreshTarget(), 0u);
  ASSERT_EQ(refreshTarget(), 0u);
  EXPECT_EQ(sessions(), std::vector<int32_t>{0});
  EXPECT_EQ(child(session0(), "Connection1"), nullptr);
}

TEST_F(SessionListTest, SessionToAnUnknownPortalFailsAndIsNotMirrored) {
  modelSession({{"destination", "10.9.9.9"}});
  EXPECT_EQ(mirror(), 1);
  EXPECT_TRUE(sessions().empty());
}

TEST_F(SessionListTest, SessionOfATargetNotInTheTreeGives19) {
  modelSession({{"targetName", "iqn.2001-04.com.korvat:other"}});
  EXPECT_EQ(mirror(), 1);
  uint32_t code = 0;
  lastStatus(&code);
  EXPECT_EQ(code, 19u);
}

TEST_F(SessionListTest, StateAndNegotiatedValuesAsShown) {
  struct Row {
    json session;
    const char* group;
    const char* property;
    const char* text;
  };
  const Row rows[] = {
      {{{"state", 0x22}}, "", "SessionStatus", "Closed"},
      {{{"sessionFlags", 0x01}}, "SessionNegotiatedLoginOptions", "FirstBurstLength", "Irrelevant"},
      {{{"sessionFlags", 0x03}, {"firstBurstLength", 8192}},
       "SessionNegotiatedLoginOptions",
       "FirstBurstLength",
       "8192"},
      {{{"sessionFlags", 0x02}}, "SessionNegotiatedLoginOptions", "InitialR2T", "No"},
      {{{"options", 0x1}}, "", "Persistent", "False"},
      {{{"options", 0x0}}, "", "iSCSIBoot", "False"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.property) + " " + row.text);
    simhw::cna::updateControllerState("cna0", [](json& s) { s.erase("iscsi"); });
    ASSERT_EQ(NODA_delete_group_instances(target_, "Session"), 0);
    modelSession(row.session);
    ASSERT_EQ(mirror(), 0);
    NODA_Node* s = session0();
    ASSERT_NE(s, nullptr);
    NODA_Node* holder = row.group[0] ? group(s, row.group) : s;
    const char* v = NODA_stored_value(NODA_find_child(holder, row.property, NODA_KIND_PROPERTY));
    EXPECT_STREQ(v, row.text);
  }
}

TEST_F(SessionListTest, TargetRefreshDropsSessionsTheAdapterNoLongerHas) {
  session(target_, 0x7777);  // not in the model
  EXPECT_EQ(refreshTarget(), 0u);
  EXPECT_TRUE(sessions().empty());
}

TEST_F(SessionListTest, SessionAndLunRefreshes) {
  modelSession();
  ASSERT_EQ(mirror(), 0);
  EXPECT_EQ(group_Session(session0()), 0);
  simhw::cna::addIscsiLun("cna0", kSessionTarget, {{"lun", std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0}}});
  ASSERT_EQ(refreshTarget(), 0u);
  NODA_Node* lun = child(target_, "LUN0");
  ASSERT_NE(lun, nullptr);
  EXPECT_EQ(group_LUN(lun), 0);
  simhw::cna::updateControllerState("cna0", [](json& s) { s.erase("iscsi"); });
  EXPECT_EQ(group_Session(session0()), 1);
  EXPECT_EQ(group_LUN(lun), 1);
}

}  // namespace
