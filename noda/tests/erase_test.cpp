// Erasing a controller's configuration, the factory profile and the
// controller's advanced mode.
#include <string>
#include <vector>

#include "device/noda_devstate.h"
#include "diag_fixture.h"
#include "iscsi_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;


// What the services the erase calls by name saw, in order.
std::vector<std::string> g_calls;

int recordAction(NODA_Node* object, NODA_Node* action, char* params) {
  (void)object;
  g_calls.push_back(std::string(action->name) + (params[0] ? "(" + std::string(params) + ")" : ""));
  return 0;
}
// The iSNSEnabled accessor and the login-option setters.
int recordSetter(NODA_Node* property, char* value, int mode) {
  if (mode != NODA_ACCESS_SET) {
    std::snprintf(value, NODA_VALUE_SIZE, "%s", NODA_stored_value(property));
    return 0;
  }
  g_calls.push_back(std::string(property->name) + "=" + value);
  return NODA_set_own_value(property, "%s", value);
}

class EraseTest : public DiagBase<IscsiTest> {
 protected:
  void SetUp() override {
    DiagBase<IscsiTest>::SetUp();
    g_calls.clear();
    // Recording doubles stand for the initiator's services, so the order
    // shows; an earlier start of this process bound the library's own.
    NODA_unregister_all();
    for (const char* name : {"do_DeleteSendTargetPortal", "do_DeleteCHAP"})
      ASSERT_EQ(NODA_register_handler(name, recordAction), 0) << name;
    for (const char* name : {"handle_initiator_loginoptions"})
      ASSERT_EQ(NODA_register_accessor(name, recordSetter), 0) << name;
  }
  static std::vector<simhw::LoggedRequest> erases() { return commands(1, 7); }
  // An initiator below the second iSCSI function (one per function).
  static NODA_Node* secondInitiator() {
    NODA_Node* function = node({"Vandrel0", "iSCSIPhysicalHBA1"});
    return function ? NODA_find_first_instance(function, "LogicalHBA") : nullptr;
  }
  static uint32_t area(const simhw::LoggedRequest& r) { return head(r).size() >= 8 ? head(r)[4] : 0xFFFF; }
};

TEST_F(EraseTest, AnOpenSessionOnTheSecondInitiatorStopsItAfterTheFirstIsErased) {
  startIscsi(carrierNicLab());
  NODA_Node* second = secondInitiator();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(create_SendTargetPortal(child(lhba_, "Discovery"), nullptr, nullptr, nullptr), nullptr);
  ASSERT_NE(create_Target(lhba_, nullptr, nullptr, nullptr), nullptr);
  put(child(lhba_, "InitiatorLoginOptions"), "HeaderDigest", "CRC32C");
  NODA_Node* target = create_Target(second, nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);
  const uint32_t handle = simhw::cna::addIscsiSession("cna0", 1, {{"targetName", "iqn.2026-01.lab:t1"}});
  ASSERT_NE(session(target, handle), nullptr);
  simhw::clearRequestLog();

  EXPECT_NE(run({"Vandrel0"}, "EraseAllConfiguration"), 0u);
  EXPECT_EQ(lastCode(), 41u);
  EXPECT_EQ(lastStatus(),
            "Active session(s) present. Please log out of all sessions before clearing configuration. For systems "
            "booting from an iSCSI target, configuration can only be cleared using the iSCSIPrep Utility.");
  std::vector<uint32_t> areas;
  for (const auto& r : erases()) areas.push_back(area(r));
  // The second function sends no erase; the ports and NIC functions still run.
  EXPECT_EQ(areas, (std::vector<uint32_t>{6, 15, 15, 14, 14}));
  EXPECT_EQ(head(erases()[0])[0], 3);
  EXPECT_EQ(erases()[0].fields.value("domain", -1), 0);
  const std::vector<std::string> expected = {"DeleteSendTargetPortal(0)", "InitialR2T=Yes", "ImmediateData=Yes",
                                             "HeaderDigest=None", "DataDigest=None", "DeleteCHAP"};
  EXPECT_EQ(g_calls, expected);
  // iSNS off on the first function only; the route tables of both read.
  EXPECT_EQ(commands(2, 29).size(), 1u);
  EXPECT_EQ(commands(2, 10).size(), 2u);
  EXPECT_TRUE(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0"}, "Target").empty());
  EXPECT_EQ(get(child(lhba_, "InitiatorLoginOptions"), "HeaderDigest"), "None");
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA1", "LogicalHBA0"}, "Target").size(), 1u);
}

TEST_F(EraseTest, TheFunctionsRoutesGatewayAndIsnsGoFromTheFirmware) {
  startIscsi(carrierNicLab());
  simhw::cna::setIscsiRoutes("cna0", {{0, "10.1.0.0", "255.255.0.0", "192.168.10.1"},
                                      {0, "10.2.0.0", "255.255.0.0", "192.168.10.1"},
                                      {1, "10.3.0.0", "255.255.0.0", "192.168.20.1"}});
  simhw::cna::updateIscsiNetwork("cna0", 0, [](json& n) {
    n["addresses"] = {{{"kind", 1}, {"address", "192.168.10.5"}, {"mask", "255.255.255.0"}}};
    n["gateways"] = {{"1", "192.168.10.1"}};
  });
  std::vector<uint8_t> discovery(888, 0);
  discovery[544] = 0x51;
  simhw::cna::setIscsiDiscoveryRecord("cna0", 0, discovery);

  EXPECT_EQ(run({"Vandrel0", "iSCSIPhysicalHBA0"}, "EraseConfiguration"), 0u);
  const json routes = simhw::cna::controllerState("cna0")["network"]["routes"];
  ASSERT_EQ(routes.size(), 1u) << "the other function's route stays";
  EXPECT_EQ(routes[0].value("destination", ""), "10.3.0.0");
  EXPECT_FALSE(simhw::cna::iscsiNetwork("cna0", 0)["gateways"].contains("1"));
  EXPECT_EQ(simhw::cna::iscsiDiscoveryRecord("cna0", 0)[544], 0x50) << "only the iSNS bit is cleared";
}

TEST_F(EraseTest, EraseAllRunsEveryStepAndGivesTheFirstFailure) {
  startIscsi(carrierNicLab());
  ASSERT_NE(secondInitiator(), nullptr);
  // What the first function's erase alone gives when the firmware fails it.
  simhw::cna::injectStatus("", 1, 7, {{1, 0}});
  const uint32_t alone = run({"Vandrel0", "iSCSIPhysicalHBA0"}, "EraseConfiguration");
  const uint32_t aloneCode = lastCode();
  ASSERT_NE(alone, 0u);
  simhw::clearRequestLog();

  simhw::cna::injectStatus("", 1, 7, {{1, 0}});
  EXPECT_EQ(run({"Vandrel0"}, "EraseAllConfiguration"), alone);
  EXPECT_EQ(lastCode(), aloneCode) << "the later successes do not hide the failure";
  std::vector<uint32_t> areas;
  for (const auto& r : erases()) areas.push_back(area(r));
  // Two iSCSI functions, two ports, two NIC functions.
  EXPECT_EQ(areas, (std::vector<uint32_t>{6, 6, 15, 15, 14, 14}));
  // Kestrune: the plain factory profile with a zero request.
  const auto profile = commands(1, 169);
  ASSERT_EQ(profile.size(), 1u);
  EXPECT_EQ(profile[0].fields.value("version", -1), 0);
  EXPECT_EQ(head(profile[0]), std::vector<uint8_t>(8, 0));

  // Every step succeeding: 184.
  simhw::clearRequestLog();
  EXPECT_EQ(run({"Vandrel0"}, "EraseAllConfiguration"), 0u);
  EXPECT_EQ(lastCode(), 184u);
}

TEST_F(EraseTest, ARebootAnswerIsSuccessForTheNicAndFailureForThePort) {
  startIscsi(carrierNicLab());
  simhw::cna::injectStatus("", 1, 7, {{44, 0}});
  EXPECT_EQ(run({"Vandrel0", "NICPhysicalHBA0"}, "EraseNICConfiguration"), 0u);
  EXPECT_EQ(lastCode(), 239u);
  ASSERT_EQ(erases().size(), 1u);
  EXPECT_EQ(area(erases()[0]), 14u);
  EXPECT_EQ(erases()[0].fields.value("envelope", ""), "ndis");

  simhw::cna::injectStatus("", 1, 7, {{44, 0}});
  EXPECT_EQ(run({"Vandrel0", "PortDiscoveryAndConfiguration0"}, "ErasePortandDiscoveryConfiguration"), 55u);
  EXPECT_EQ(lastCode(), 187u);
  EXPECT_EQ(run({"Vandrel0", "PortDiscoveryAndConfiguration0"}, "ErasePortandDiscoveryConfiguration"), 0u);
  EXPECT_EQ(lastCode(), 184u);

  noda_glob.virtual_function = 1;
  EXPECT_EQ(run({"Vandrel0", "NICPhysicalHBA0"}, "EraseNICConfiguration"), 1u);
  EXPECT_EQ(lastCode(), 256u);
  noda_glob.virtual_function = 0;
}

TEST_F(DiagTest, RefreshNicConfigRereadsTheNicValuesAndThePermanentMac) {
  startWith(carrierNicLab(), [](json& m) {
    m["maxMtu"] = 1500;
    m["maxSpeedCode"] = 4;
  });
  NODA_Node* nic = node({"Vandrel0", "iSCSIPhysicalHBA0", "Network", "NICConfiguration"});
  ASSERT_NE(nic, nullptr);
  NODA_set_child_value(nic, "MaxMTUSize", "1");
  NODA_set_child_value(nic, "PermanentMACAddress", "00:00:00:00:00:00");
  ASSERT_EQ(run({"Vandrel0", "iSCSIPhysicalHBA0", "Network", "NICConfiguration"}, "RefreshNICConfig"), 0u);
  EXPECT_EQ(commands(2, 7).size(), 1u);
  EXPECT_EQ(commands(1, 1).size(), 1u);
  EXPECT_EQ(stored({"Vandrel0", "iSCSIPhysicalHBA0", "Network", "NICConfiguration"}, "MaxMTUSize"), "1500");
  EXPECT_NE(stored({"Vandrel0", "iSCSIPhysicalHBA0", "Network", "NICConfiguration"}, "PermanentMACAddress"),
            "00:00:00:00:00:00");
}

struct ProfileCase {
  uint16_t device;
  const char* profile;  // null: absent
  uint32_t result;
  uint32_t code;
  std::vector<uint8_t> sent;  // empty: nothing sent
};

class FactoryProfileTest : public DiagTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(FactoryProfileTest, ResetFactoryDefaults) {
  const ProfileCase& c = GetParam();
  startWith(carrierNicLab(c.device));
  EXPECT_EQ(run({"Vandrel0"}, "ResetFactoryDefaults", {c.profile}), c.result);
  EXPECT_EQ(lastCode(), c.code);
  const auto sent = commands(1, 169);
  if (c.sent.empty()) {
    EXPECT_TRUE(sent.empty());
    return;
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("version", -1), 1);
  EXPECT_EQ(head(sent[0]), c.sent);
}

INSTANTIATE_TEST_SUITE_P(Profiles, FactoryProfileTest,
                         ::testing::Values(ProfileCase{0x0722, nullptr, 0, 239, {0, 1, 0, 0, 0, 0, 0, 0}},
                                           ProfileCase{0x0722, "3", 0, 239, {3, 0, 0, 0, 0, 0, 0, 0}},
                                           ProfileCase{0x0722, "255", 0, 239, {255, 0, 0, 0, 0, 0, 0, 0}},
                                           // One byte on the wire: 256 would reset profile 0.
                                           ProfileCase{0x0722, "256", 7, 7, {}},
                                           ProfileCase{0x0710, nullptr, 1, 338, {}},
                                           ProfileCase{0x0700, "3", 1, 338, {}}));

TEST_F(DiagTest, ResetFactoryDefaultsRebootAndFailureAnswers) {
  startWith(carrierNicLab());
  simhw::cna::injectStatus("", 1, 169, {{30, 0}, {1, 0}});
  EXPECT_EQ(run({"Vandrel0"}, "ResetFactoryDefaults", {"2"}), 0u);
  EXPECT_EQ(lastCode(), 239u);
  EXPECT_EQ(run({"Vandrel0"}, "ResetFactoryDefaults", {"2"}), 1u);
  EXPECT_EQ(lastCode(), 339u);
  uint32_t code = 0;
  lastStatus(&code);
  EXPECT_EQ(lastStatus(), "Failed to reset factory defaults on this adapter.");
}

TEST_F(DiagTest, ResetFactoryDefaultsOutOfRangeNamesTheOneByteRange) {
  startWith(carrierNicLab());
  EXPECT_EQ(run({"Vandrel0"}, "ResetFactoryDefaults", {"256"}), 7u);
  EXPECT_EQ(lastStatus(), "ProfileId: Value out of range. Valid range is from 0 to 255.");
}

TEST_F(DiagTest, AdvancedModeOnlyOnVk3) {
  startWith(carrierNicLab());
  EXPECT_EQ(value({"Vandrel0"}, "AdvancedMode"), "N/A");
  EXPECT_EQ(set({"Vandrel0"}, "AdvancedMode", "Enabled"), 1u);
  EXPECT_EQ(lastCode(), 311u);
  EXPECT_TRUE(commands(1, 66).empty());
}

TEST_F(DiagTest, AdvancedModeOnVk3WritesBackTheBytesRead) {
  startWith(carrierNicLab(0x0710), [](json& m) { m["registers"]["bootConfig"] = "0a0b000c0d0e0f10"; });
  EXPECT_EQ(value({"Vandrel0"}, "AdvancedMode"), "Disabled");
  ASSERT_EQ(set({"Vandrel0"}, "AdvancedMode", "enabled"), 0u);
  EXPECT_EQ(lastCode(), 312u);
  EXPECT_EQ(model()["registers"]["bootConfig"], "0a0b010c0d0e0f10");
  EXPECT_EQ(value({"Vandrel0"}, "AdvancedMode"), "Enabled");
  simhw::cna::injectStatus("", 1, 67, {{1, 0}});
  EXPECT_EQ(set({"Vandrel0"}, "AdvancedMode", "Disabled"), 1u);
  EXPECT_EQ(lastCode(), 142u);
}

}  // namespace
}  // namespace nodatest
