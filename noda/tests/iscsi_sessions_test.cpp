// The session record and the statistics of an initiator and a session,
// read through the engine from the simulated controller's session model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iscsi/noda_sessions.h"
#include "iscsi_fixture.h"

namespace {

using namespace nodatest;
using nlohmann::json;

class SessionTest : public IscsiTest {
 protected:
  void SetUp() override {
    IscsiTest::SetUp();
    startIscsi();
    target_ = create_Target(lhba_, nullptr, nullptr, nullptr);
    ASSERT_NE(target_, nullptr);
  }
  // A session of the model and its group in the tree.
  NODA_Node* modelSession(json s) {
    const uint32_t handle = simhw::cna::addIscsiSession("cna0", 0, std::move(s));
    return session(target_, handle);
  }
  NODA_Node* target_ = nullptr;
};

TEST_F(SessionTest, StateBitsGiveTheSessionStatus) {
  const std::pair<uint32_t, const char*> rows[] = {
      {0x21, "Open"},           {0x20, "Closed"},        {0x2, "Login in Progress"}, {0x100, "Login failed"},
      {0x800, "Logout failed"}, {0x1040, "In Recovery"}, {0x40, "In Recovery"},     {0x2000, "Deleted"},
      {0, "Unknown"}};
  for (const auto& [bits, text] : rows) {
    SCOPED_TRACE(bits);
    NODA_Node* s = modelSession({{"state", bits}});
    EXPECT_EQ(read(s, "SessionStatus"), text);
    ASSERT_EQ(NODA_delete_group_with_contexts(s), 0);
  }
}

TEST_F(SessionTest, RecordFillsTheSessionAndItsConnection) {
  NODA_Node* s = modelSession({{"isid", {0x40, 0x00, 0x01, 0x37}},
                               {"isidQualifier", 0x0102},
                               {"tsih", 7},
                               {"options", 0x1},
                               {"initiatorName", "iqn.1990-07.com.korvat:host"},
                               {"connectionFlags", 0x1},
                               {"sourcePort", 50000},
                               {"destinationPort", 3260},
                               {"cid", 3},
                               {"source", "192.168.0.5"},
                               {"destination", "fe80::1"}});
  EXPECT_EQ(read(s, "SessionTSIH"), "7");
  EXPECT_EQ(read(s, "ISIDQualifier"), "0102");
  EXPECT_EQ(stored({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0", "Session0"}, "ISID"), "400001370102");
  EXPECT_EQ(read(s, "SessionInitiatorName"), "iqn.1990-07.com.korvat:host");
  EXPECT_EQ(read(s, "Persistent"), "False");  // option 0x1 on LogicalHBA0
  NODA_Node* c = child(s, "Connection0");
  EXPECT_EQ(read(c, "Status"), "Logged-in");
  EXPECT_EQ(read(c, "iSCSIConnectionID"), "3");
  EXPECT_EQ(read(c, "SourcePortNumber"), "50000");
  EXPECT_EQ(read(c, "DestinationPortNumber"), "3260");
  EXPECT_EQ(read(c, "SourceIPAddress"), "192.168.0.5");
  EXPECT_EQ(read(c, "DestinationIPAddress"), "FE80:0000:0000:0000:0000:0000:0000:0001");
  EXPECT_EQ(read(c, "RedirectedDestinationPort"), "N/A");
  EXPECT_EQ(read(c, "RedirectedDestinationIPAddress"), "N/A");
  auto sent = commands(6, 14);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].fields.value("payloadLength", 0), 1164);
}

TEST_F(SessionTest, RecordCarriesTheNegotiatedChapValuesWithTheirLengths) {
  const uint32_t handle = simhw::cna::addIscsiSession(
      "cna0", 0, {{"chap", 1}, {"mutualChap", 1}, {"chapName", "ichap"}, {"chapSecret", "isecret12345"}, {"headerDigest", 1}});
  const NODA_Route r = NODA_route_of(lhba_);
  uint8_t* record = NODA_get_session_params(handle, r.device_index, r.domain, r.port);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record[585], 1);
  EXPECT_EQ(record[604], 1);
  EXPECT_EQ(record[608], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 612)), "ichap");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 868), 12), "isecret12345");
  EXPECT_EQ(record[1156] | record[1157] << 8, 5);
  EXPECT_EQ(record[1158] | record[1159] << 8, 12);
  NODA_free(record);
}

TEST_F(SessionTest, RedirectedConnectionAndARecordClaimingTwoConnections) {
  NODA_Node* s = modelSession({{"connectionFlags", 0x5},
                               {"connections", 2},
                               {"redirectedPort", 3261},
                               {"redirected", "10.1.1.1"},
                               {"initiatorName", std::string(230, 'n')}});
  NODA_Node* c = child(s, "Connection0");
  EXPECT_EQ(read(c, "RedirectedDestinationPort"), "3261");
  EXPECT_EQ(read(c, "RedirectedDestinationIPAddress"), "10.1.1.1");
  // The name field holds 224 characters without a terminator.
  EXPECT_EQ(read(s, "SessionInitiatorName"), std::string(224, 'n'));
}

TEST_F(SessionTest, ConnectionThatMatchesNoGroupFails) {
  const uint32_t handle = simhw::cna::addIscsiSession("cna0", 0, {{"connectionHandle", 0x77}});
  NODA_Node* s = session(target_, handle, 0x78);
  uint32_t status = 0;
  read(s, "SessionTSIH", &status);
  EXPECT_EQ(status, 1u);
  EXPECT_NE(logText().find("NODA_update_connection_props:Invalid connection node.\n"), std::string::npos);
}

TEST_F(SessionTest, UnknownHandleRecordsStatus85) {
  NODA_Node* s = session(target_, 0x4242);
  uint32_t code = 0;
  EXPECT_EQ(read(s, "SessionStatus"), "<status 1>");
  EXPECT_EQ(lastStatus(&code),
            "Failed to get a session. Application internal error occurred. Please check noda2d.log file for more "
            "information.");
  EXPECT_EQ(code, 85u);
}

TEST_F(SessionTest, SixtySessionsAskForAttributesInBatchesOf49) {
  std::vector<uint32_t> handles;
  for (int i = 0; i < 60; ++i) handles.push_back(simhw::cna::addIscsiSession("cna0", 0, {{"cmdPdus", i}}));
  simhw::cna::updateControllerState("cna0", [&](json& st) {
    json& last = st["iscsi"]["p0"]["sessions"][59];
    last["txOctets"] = 0x100000005ull;
    last["rxOctets"] = 12;
    last["alias"] = "disk-array";
    last["digestErrors"] = 2;
    last["timeoutErrors"] = 1;
  });
  NODA_Node* s = session(target_, handles[59]);
  NODA_Node* stats = child(s, "iSCSISessionStatistics");
  simhw::clearRequestLog();
  EXPECT_EQ(read(stats, "TxDataOctetsHigh"), "4294967301");
  auto sent = commands(6, 48);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].fields.value("handleCount", 0), 49);
  EXPECT_EQ(sent[1].fields.value("handleCount", 0), 11);
  EXPECT_EQ(stored({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0", "Session0", "iSCSISessionStatistics"},
                   "CmdPdus"),
            "59");
  EXPECT_EQ(read(stats, "RxDataOctetsHigh"), "12");
  EXPECT_EQ(read(stats, "SessionTargetAlias"), "disk-array");
  EXPECT_EQ(read(stats, "DigestErrors"), "2");
  EXPECT_EQ(read(stats, "CxnTimeoutErrors"), "1");
  EXPECT_EQ(read(stats, "SessionDirection"), "2");
}

// A target's alias is the one its first session reports; without a
// session it is empty, and a session that cannot report fails the read.
TEST_F(SessionTest, TargetAliasComesFromTheFirstSession) {
  EXPECT_EQ(read(target_, "TargetAlias"), "");
  modelSession({{"alias", "disk-array"}});
  simhw::clearRequestLog();
  EXPECT_EQ(read(target_, "TargetAlias"), "disk-array");
  EXPECT_EQ(commands(6, 48).size(), 1u) << "the firmware is asked";

  NODA_Node* closed = create_Target(lhba_, nullptr, nullptr, nullptr);
  ASSERT_NE(closed, nullptr);
  session(closed, simhw::cna::addIscsiSession("cna0", 0, {{"state", 0x20}, {"alias", "gone"}}));
  EXPECT_EQ(read(closed, "TargetAlias"), "<status 1>");
}

TEST_F(SessionTest, SessionStatisticsFailures) {
  NODA_Node* s = modelSession({{"state", 0x20}});
  NODA_Node* stats = child(s, "iSCSISessionStatistics");
  uint32_t code = 0;
  // A closed session: the firmware's closed-session answer (the accessor
  // answers 1; the last status tells why).
  EXPECT_EQ(read(stats, "CmdPdus"), "<status 1>");
  EXPECT_EQ(lastStatus(&code), "Failed to get session related info, because session is in closed state.");
  EXPECT_EQ(code, 35u);
  // Another failure of the attributes.
  simhw::cna::injectStatus("", 6, 48, {{1, 0}});
  EXPECT_EQ(read(stats, "CmdPdus"), "<status 1>");
  lastStatus(&code);
  EXPECT_EQ(code, 92u);
  // The id list fails.
  simhw::cna::injectStatus("", 6, 29, {{0, 0}, {1, 0}});
  EXPECT_EQ(read(stats, "CmdPdus"), "<status 1>");
  lastStatus(&code);
  EXPECT_EQ(code, 84u);
  // A session the firmware does not list: 1 without a message.
  NODA_Node* gone = session(target_, 0x9999);
  NODA_reset_last_status();
  EXPECT_EQ(read(child(gone, "iSCSISessionStatistics"), "CmdPdus"), "<status 1>");
}

TEST_F(SessionTest, InitiatorStatistics) {
  simhw::cna::updateControllerState("cna0", [&](json& st) {
    json& i = st["iscsi"]["p0"];
    i["nodeAttributes"] = {{"nodeCount", 1}, {"roles", 0xFFFF}, {"portalCount", 0x12}, {"rowStatus", 1},
                           {"portalRole", 0x2}, {"portalProtocol", 0x6}, {"portalTag", 300}};
    i["initiatorStats"] = {{"sessionCount", 4}, {"failureCount", 2}, {"lastFailureType", 2},
                           {"remoteName", "iqn.2001-05.com.example:disk"}, {"digestErrors", 5},
                           {"timeouts", 6}, {"formatErrors", 7}};
    i["loginStats"] = {{"failures", 3}, {"lastFailureTime", 1234}, {"lastFailureType", 5},
                       {"lastTarget", "iqn.t"}, {"lastAddress", "192.168.0.9"},
                       {"counters", {1, 2, 3, 4, 5, 6, 7, 8}}};
  });
  NODA_Node* g = child(lhba_, "iSCSIStatistics");
  EXPECT_EQ(read(g, "NodeRoles"), "ffffffff");
  EXPECT_EQ(read(g, "PortalCount"), "12");
  EXPECT_EQ(read(g, "PortalTag"), "300");
  EXPECT_EQ(read(g, "PortalProtocol"), "6");
  EXPECT_EQ(read(g, "SessionCount"), "4");
  EXPECT_EQ(read(g, "LastSessionFailureType"), "ConnectionTimeoutErrors");
  EXPECT_EQ(read(g, "LastSessionRmtNodeName"), "iqn.2001-05.com.example:disk");
  EXPECT_EQ(read(g, "SessionConnectionTimeout"), "6");
  EXPECT_EQ(read(g, "LastFailureType"), "LoginAuthenticationFailure");
  EXPECT_EQ(read(g, "LastTgtFailureAddr"), "192.168.0.9");
  EXPECT_EQ(read(g, "LoginAcceptRsps"), "1");
  EXPECT_EQ(read(g, "LogoutOthers"), "8");

  // Types past the tables keep the previous texts.
  simhw::cna::updateControllerState("cna0", [&](json& st) {
    st["iscsi"]["p0"]["initiatorStats"]["lastFailureType"] = 4;
    st["iscsi"]["p0"]["loginStats"]["lastFailureType"] = 7;
  });
  EXPECT_EQ(read(g, "LastSessionFailureType"), "ConnectionTimeoutErrors");
  EXPECT_EQ(read(g, "LastFailureType"), "LoginAuthenticationFailure");

  const struct {
    uint8_t subsystem, opcode;
    const char* property;
    uint32_t code;
  } failures[] = {{2, 30, "NodeCount", 91}, {6, 46, "SessionCount", 95}, {6, 47, "LoginFailures", 96}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.property);
    simhw::cna::injectStatus("", f.subsystem, f.opcode, {{1, 0}});
    uint32_t code = 0;
    EXPECT_EQ(read(g, f.property), "<status 1>");
    lastStatus(&code);
    EXPECT_EQ(code, f.code);
  }
}

}  // namespace
