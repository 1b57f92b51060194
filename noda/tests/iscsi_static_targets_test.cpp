// Targets and portals entered by hand: what an add writes and sends, the
// refusals before anything changes, and deletions around logged-in
// sessions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iscsi_fixture.h"

namespace {

using namespace nodatest;
using json = nlohmann::json;


class StaticTargetTest : public IscsiTest {
 protected:
  std::string initiatorName() { return get(child(lhba_, "InitiatoriSCSIName"), "InitiatoriSCSIName"); }
  // The portal line a static target gets with the default initiator options.
  std::string portalLine(const std::string& name, const std::string& address, const std::string& port) {
    return std::string(kPrefix) + "," + name + "," + address + "," + port + ",," + initiatorName() +
           ",Yes,Yes,None,None,None,,,,,Static,True";
  }
  std::vector<std::string> fileLines() {
    std::vector<std::string> out;
    std::string text = readData("savetgt.txt"), line;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      out.push_back(text.substr(at, end - at));
    return out;
  }
  // An open session of the simulated initiator to the target's portal,
  // mirrored into the tree.
  void openSession(NODA_Node* target, const std::string& address) {
    simhw::cna::addIscsiSession("cna0", 0,
                                {{"targetName", kDiskTarget},
                                 {"initiatorName", initiatorName()},
                                 {"destination", address},
                                 {"destinationPort", 3260}});
    ASSERT_EQ(NODA_refresh_group(target->tag), 0u);
  }
};

TEST_F(StaticTargetTest, AddTargetRecordsItsPortalAndRegistersAPersistentLogin) {
  startIscsi();
  ASSERT_EQ(runAction(lhba_, "AddTarget", {kDiskTarget, "10.0.0.9"}), 0u) << lastStatus();
  NODA_Node* target = NODA_find_target_by_name(lhba_, kDiskTarget);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(get(NODA_find_first_instance(target, "TargetPortal"), "TargetPortNumber"), "3260");
  const auto logins = commands(6, 27);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].fields.value("address", ""), "10.0.0.9");
  EXPECT_EQ(logins[0].fields.value("targetPort", 0), 3260);
  EXPECT_EQ(logins[0].fields.value("targetName", ""), kDiskTarget);
  // The portal line, then the persistent session's (ISID qualifier 0).
  std::string session = portalLine(kDiskTarget, "10.0.0.9", "3260");
  session.replace(session.find(",3260,,") + 6, 0, "0");
  EXPECT_EQ(fileLines(), (std::vector<std::string>{portalLine(kDiskTarget, "10.0.0.9", "3260"), session}));
}

// The engine takes a port in any base it accepts; the line, the duplicate
// test and the persistent login use the number it checked.
TEST_F(StaticTargetTest, APortInAnotherBaseIsTheNumberTheEngineChecked) {
  struct Row {
    const char* port;
    const char* recorded;
    int sent;
  } rows[] = {{"0xCBC", "3260", 3260}, {"0X0CBD", "3261", 3261}, {"3262", "3262", 3262}};
  startIscsi();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.port);
    const std::string name = std::string(kDiskTarget) + "-" + r.recorded;
    simhw::clearRequestLog();
    ASSERT_EQ(runAction(lhba_, "AddTarget", {name, "10.0.0.9", r.port}), 0u) << lastStatus();
    NODA_Node* target = NODA_find_target_by_name(lhba_, name.c_str());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(get(NODA_find_first_instance(target, "TargetPortal"), "TargetPortNumber"), r.recorded);
    EXPECT_NE(readData("savetgt.txt").find("," + name + ",10.0.0.9," + r.recorded + ",,"), std::string::npos);
    const auto logins = commands(6, 27);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].fields.value("targetPort", 0), r.sent);
    // The same portal in decimal is the one the target has.
    EXPECT_EQ(runAction(target, "AddTargetPortal", {"10.0.0.9", r.recorded}), 1u);
    uint32_t code = 0;
    lastStatus(&code);
    EXPECT_EQ(code, 214u);
  }
  NODA_Node* target = NODA_find_target_by_name(lhba_, (std::string(kDiskTarget) + "-3262").c_str());
  simhw::clearRequestLog();
  ASSERT_EQ(runAction(target, "AddTargetPortal", {"10.0.0.8", "0x1000"}), 0u) << lastStatus();
  EXPECT_EQ(get(NODA_find_instance_by_value(target, "TargetPortal", "TargetIPAddress", "10.0.0.8"), "TargetPortNumber"),
            "4096");
  ASSERT_EQ(commands(6, 27).size(), 1u);
  EXPECT_EQ(commands(6, 27)[0].fields.value("targetPort", 0), 4096);
}

TEST_F(StaticTargetTest, RefusedTargetsChangeNothing) {
  startIscsi();
  ASSERT_EQ(runAction(lhba_, "AddTarget", {kDiskTarget, "10.0.0.9"}), 0u);
  const std::string before = readData("savetgt.txt");
  simhw::clearRequestLog();
  struct Row {
    const char* name;
    uint32_t code;
  } rows[] = {{"IQN.2001-05.COM.EXAMPLE:DISK1", 21}, {"iqn.2001-05.com.example:a,b", 30}, {"iqn.2001 05", 30}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    uint32_t code = 0;
    EXPECT_EQ(runAction(lhba_, "AddTarget", {r.name, "10.0.0.8"}), 1u);
    lastStatus(&code);
    EXPECT_EQ(code, r.code);
  }
  EXPECT_EQ(readData("savetgt.txt"), before);
  EXPECT_TRUE(commands(6, 27).empty());
  EXPECT_EQ(NODA_find_instance_by_value(lhba_, "Target", "TargetISCSIName", "iqn.2001-05.com.example:a,b"), nullptr);
}

TEST_F(StaticTargetTest, OlderControllersTakeAtMost128TargetsAndNoIpv6) {
  startIscsi(iscsiAdapterLab(0x0220));
  EXPECT_EQ(runAction(lhba_, "AddTarget", {kDiskTarget, "fe80::1"}), 1u);
  uint32_t code = 0;
  EXPECT_EQ(lastStatus(&code), "IPv6 configuration is not supported on given adapter.");
  for (int i = 0; i < 128; ++i) ASSERT_NE(namedTarget(("iqn.2001-05.com.example:t" + std::to_string(i)).c_str()), nullptr);
  EXPECT_EQ(runAction(lhba_, "AddTarget", {kDiskTarget, "10.0.0.9"}), 1u);
  EXPECT_EQ(lastStatus(&code), "The Target count exceeded the configured maximum limit.");
  EXPECT_EQ(code, 175u);
  EXPECT_FALSE(fs::exists(dataPath("savetgt.txt")));
}

TEST_F(StaticTargetTest, AnUnlockableTargetFileFailsAddTargetAndLeavesNothing) {
  startIscsi();
  {
    auto lock = holdLock("savetgt.txt");
    EXPECT_EQ(runAction(lhba_, "AddTarget", {kDiskTarget, "10.0.0.9"}), 1u);
  }
  EXPECT_EQ(NODA_find_target_by_name(lhba_, kDiskTarget), nullptr);
  EXPECT_TRUE(commands(6, 27).empty());
}

TEST_F(StaticTargetTest, APortalIsAddedOnceAndDeletedOnlyWithoutALoggedInSessionToIt) {
  startIscsi();
  ASSERT_EQ(runAction(lhba_, "AddTarget", {kDiskTarget, "10.0.0.9"}), 0u);
  NODA_Node* target = NODA_find_target_by_name(lhba_, kDiskTarget);
  ASSERT_EQ(runAction(target, "AddTargetPortal", {"10.0.0.8"}), 0u) << lastStatus();
  EXPECT_EQ(commands(6, 27).size(), 2u);
  EXPECT_EQ(runAction(target, "AddTargetPortal", {"10.0.0.8", "3260"}), 1u);
  uint32_t code = 0;
  lastStatus(&code);
  EXPECT_EQ(code, 214u);
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "TargetPortal"),
            (std::vector<int32_t>{0, 1}));

  openSession(target, "10.0.0.9");
  EXPECT_EQ(runAction(target, "DeleteTargetPortal", {"0"}), 1u);
  lastStatus(&code);
  EXPECT_EQ(code, 34u);
  EXPECT_EQ(runAction(lhba_, "DeleteTarget", {"0"}), 1u);
  lastStatus(&code);
  EXPECT_EQ(code, 34u);
  EXPECT_EQ(runAction(target, "DeleteTargetPortal", {"7"}), 1u);
  lastStatus(&code);
  EXPECT_EQ(code, 20u);

  // The session goes to 10.0.0.9 only: the other portal may go, with its lines.
  EXPECT_EQ(runAction(target, "DeleteTargetPortal", {"1"}), 0u) << lastStatus();
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "TargetPortal"),
            std::vector<int32_t>{0});
  for (const auto& line : fileLines()) EXPECT_EQ(line.find("10.0.0.8"), std::string::npos) << line;
}

TEST_F(StaticTargetTest, DeleteTargetRemovesItsLinesAndInstances) {
  startIscsi();
  ASSERT_EQ(runAction(lhba_, "AddTarget", {kDiskTarget, "10.0.0.9", "3261"}), 0u);
  ASSERT_EQ(runAction(lhba_, "AddTarget", {"iqn.2001-05.com.example:disk2", "10.0.0.9"}), 0u);
  EXPECT_EQ(runAction(lhba_, "DeleteTarget", {"0"}), 0u) << lastStatus();
  EXPECT_EQ(NODA_find_target_by_name(lhba_, kDiskTarget), nullptr);
  for (const auto& line : fileLines()) EXPECT_EQ(line.find(kDiskTarget), std::string::npos) << line;
  EXPECT_EQ(fileLines().size(), 2u) << "the other target's lines stay";
}

}  // namespace
