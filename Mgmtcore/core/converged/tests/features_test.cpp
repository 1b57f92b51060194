// The converged feature answers that read the adapter's and port's NODA
// groups: channel management, DCB, QCN, profiles and link configurations,
// over small engine-built trees below hand-made adapter objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "manager_tree_fixture.h"

namespace {

using namespace coremodel;

// Each test builds NODA groups below the controller or its port group and then asks the manager
// for a feature by the NIC's WWN, so the answer is worked out from the tree and the hand-made
// objects together. SetUp leaves a generation 3 adapter whose port has one NIC function, of the
// second family. The tests then change either a tree value or an object field between two
// questions, which shows which of the two an answer depends on. A group has to be in the tree
// before the question that is meant to read it.
class NodaFeaturesTest : public coremodeltest::ManagerTreeTest {
 protected:
  void SetUp() override {
    ManagerTreeTest::SetUp();
    adapter_.generation = "3";
    port_.nicCount = 1;
    nic_.deviceId = 0x0710;  // second family
  }
  // The value starts at 99, which none of these tests expects, so an answer that was never written
  // shows up in the caller's comparison.
  uint32_t feature(uint32_t tag) {
    uint32_t value = 99;
    EXPECT_EQ(m_->GetFeature(nic_.wwn.data(), tag, &value), 0u);
    return value;
  }
  // Builds the group with its three texts and is called at most once in a test; later values are
  // written into the same group with NODA_set_child_value.
  void channelManagement(const char* current, const char* configured, const char* supported) {
    props(group(ctl_, "ChannelManagement"),
          {{"CurrentManagementType", current}, {"ConfiguredManagementType", configured}, {"SupportedMCTypes", supported}});
  }
  NODA_Node* dcbx() { return group(portGroup_, "DCBX"); }
  // The configured profile with one Port instance per protocols text, each
  // with a Function0 holding it and the SR-IOV state.
  void configuredProfile(std::initializer_list<const char*> protocols, const char* sriov = "N/A") {
    // The active profile gets a port with a management type but no Function instance, so protocols
    // and SR-IOV states stand in the configured profile alone.
    NODA_Node* pm = group(ctl_, "ProfileManagement");
    NODA_Node* active = instance(group(pm, "ActiveProfile"), "Port", 0);
    prop(active, "MCType", "UMC");
    NODA_Node* configured = group(pm, "ConfiguredProfile");
    int i = 0;
    for (const char* p : protocols) {
      // The position in the list is the instance number: {"NIC", "None"} puts NIC on Port 0 and
      // None on Port 1. The order matters, because feature 448 treats the first port differently.
      NODA_Node* port = instance(configured, "Port", i);
      if (i == 0) prop(port, "MCType", "UMC");
      props(instance(port, "Function", 0), {{"AvailableProtocols", p}, {"SRIOVState", sriov}});
      ++i;
    }
  }
  // Sets the adapter's flag and the NIC's device id together so that the two agree. Tests also
  // call it midway, to ask the same tree again as another family.
  void thirdFamily() {
    adapter_.thirdFamily = true;
    nic_.deviceId = 0x0720;
  }
};

TEST_F(NodaFeaturesTest, WithoutTheirGroupsTheAnswersTakeTheirFailureCase) {
  // Channel management counts as supported and unset when it cannot be
  // read; everything else is off.
  EXPECT_EQ(feature(431), 1u);
  EXPECT_EQ(feature(432), 0u);
  // 435 and 441 follow from the unset type: ChannelManagementTypes gets the same 1 for both from a
  // group whose types read N/A.
  EXPECT_EQ(feature(435), 1u);
  EXPECT_EQ(feature(441), 1u);
  for (uint32_t tag : {440u, 445u, 446u, 448u, 449u}) EXPECT_EQ(feature(tag), 0u) << tag;
}

// Tag 434 asks NODA for the adapter's NIC physical HBAs and their SR-IOV
// state; an FCoE function, which has no NODA tags of its own, answers 0.
TEST_F(NodaFeaturesTest, SriovNicFunctionOfTheAdapter) {
  EXPECT_EQ(feature(434), 0u) << "no NIC physical HBA listed";
  NODA_Node* listed = instance(ctl_, "NICPhysicalHBA", 0);
  prop(listed, "SRIOVState", "Disabled");
  EXPECT_EQ(feature(434), 0u);
  // Only the text changes, from Disabled to Enabled, so the listed instance alone is not enough
  // for a 1.
  NODA_set_child_value(listed, "SRIOVState", "%s", "Enabled");
  EXPECT_EQ(feature(434), 1u) << "listed by NODA, whatever the adapter built";

  const uint8_t name[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x01, 0x02, 0x04};
  FCoE fcoe(name, nullptr);
  fcoe.adapter = &adapter_;
  fcoe.port = &port_;
  // The name must be registered before the question, since GetFeature finds the function by its
  // WWN. The function shares the adapter that has just answered 1 for the NIC, so the 0 comes from
  // its kind.
  m_->AddFunctionName(fcoe.wwn, &fcoe);
  uint32_t value = 99;
  ASSERT_EQ(m_->GetFeature(fcoe.wwn.data(), 434, &value), 0u);
  EXPECT_EQ(value, 0u);
}

TEST_F(NodaFeaturesTest, ChannelManagementTypes) {
  struct Row {
    const char *current, *configured, *supported, *generation;
    uint32_t t431, t432, t435, t441;
  };
  // The second row differs from a missing group: an "n/a" list of supported types gives 0 for 431,
  // where no group at all gives 1. The third row changes the generation along with the types.
  const Row rows[] = {
      {"UMC", "UMC", "UMC,NPAR", "3", 1, 1, 0, 0},
      {"N/A", "N/A", "n/a", "3", 0, 0, 1, 1},
      {"NPAR", "N/A", "NPAR", "2", 0, 0, 1, 0},
  };
  NODA_Node* cm = nullptr;
  for (const Row& r : rows) {
    // The group is made for the first row only; later rows overwrite its values, so a single
    // ChannelManagement group stands below the controller.
    if (!cm) {
      channelManagement(r.current, r.configured, r.supported);
      cm = NODA_find_child(ctl_, "ChannelManagement", NODA_KIND_GROUP);
    }
    NODA_set_child_value(cm, "CurrentManagementType", "%s", r.current);
    NODA_set_child_value(cm, "ConfiguredManagementType", "%s", r.configured);
    NODA_set_child_value(cm, "SupportedMCTypes", "%s", r.supported);
    adapter_.generation = r.generation;
    EXPECT_EQ(feature(431), r.t431) << r.supported;
    EXPECT_EQ(feature(432), r.t432) << r.current;
    EXPECT_EQ(feature(435), r.t435) << r.configured;
    EXPECT_EQ(feature(441), r.t441) << r.current;
  }
  // The last row's values are still in the tree and gave 1 for 435, so the PHY type alone turns
  // the answer to 0.
  port_.phyType = 19;
  EXPECT_EQ(feature(435), 0u);
}

TEST_F(NodaFeaturesTest, DcbxQcnAndPriorityGroups) {
  // The node is kept because the QCN and PriorityGroups groups further down go below the same
  // parent.
  NODA_Node* d = dcbx();
  props(group(d, "DCBXPortVars"),
        {{"OperatingVersion", "1"}, {"MaxVersion", "1"}, {"DCBXMode", "CEE"}, {"DCBXState", "enabled"}});
  // A NIC-only port of the second family is eligible by its device id.
  EXPECT_EQ(feature(440), 1u);
  port_.autoNegSpeeds = "1Gb";
  EXPECT_EQ(feature(440), 0u) << "a port without 10Gb or 40Gb speeds";
  // The auto-negotiation text still says 1Gb, so a fast speed in the forced list is enough.
  port_.forcedSpeeds = "40Gb";
  EXPECT_EQ(feature(440), 1u);
  nic_.deviceId = 0x0700;
  EXPECT_EQ(feature(440), 0u) << "first family on a NIC-only port";
  // Only the port's count is raised and no iSCSI function exists, so eligibility is read from the
  // count.
  port_.iscsiCount = 1;
  EXPECT_EQ(feature(440), 1u);

  NODA_Node* qcn = group(d, "QCN");
  NODA_Node* admin = group(qcn, "AdministratorQCNSetting");
  props(admin, {{"CNPVBitMap", "0"}, {"Advertise", "yes"}, {"Enabled", "yes"}, {"Willing", "no"}});
  NODA_Node* oper = group(qcn, "OperationalQCNSettings");
  props(oper, {{"CNPVBitMap", "0"}, {"ReadyBitMap", "0"}, {"Error", "no"}, {"OperationalMode", "N/A"}, {"Synced", "no"}});
  props(group(qcn, "PeerQCNSetting"),
        {{"CNPVBitMap", "0"}, {"ReadyBitMap", "0"}, {"Error", "no"}, {"Advertise", "no"}, {"Enabled", "no"},
         {"Willing", "no"}});
  EXPECT_EQ(feature(445), 0u);
  // The administrator's setting already said Enabled while 445 was 0; the operational mode is what
  // raises it.
  NODA_set_child_value(oper, "OperationalMode", "%s", "enabled");
  EXPECT_EQ(feature(445), 1u);

  // The third family answers 441 by its operational priority groups.
  thirdFamily();
  EXPECT_EQ(feature(441), 0u);
  NODA_Node* pg = group(d, "PriorityGroups");
  NODA_Node* pgAdmin = group(pg, "AdministratorPGSetting");
  props(pgAdmin, {{"NumPGSupported", "8"}, {"Advertise", "yes"}, {"Enabled", "yes"}, {"Willing", "no"}});
  NODA_Node* pgOper = group(pg, "OperationalPGSettings");
  props(pgOper, {{"NumPGSupported", "8"}, {"OperationalMode", "yes"}, {"Error", "no"}, {"Synced", "yes"}});
  // Both settings get PG0 to PG7, matching the NumPGSupported of 8 given above.
  for (NODA_Node* setting : {pgAdmin, pgOper})
    for (int i = 0; i < 8; ++i) {
      const std::string n = "PG" + std::to_string(i);
      props(group(setting, n.c_str()), {{"Bandwidth", "12"}, {"PriorityMembership", "0"}});
    }
  EXPECT_EQ(feature(441), 1u);
}

TEST_F(NodaFeaturesTest, ProfilesAndLinkConfigurations) {
  // Port 1 holds "None", which gives 448 its 1. The next test has "None" on Port 0 and a protocol
  // list on Port 1, and gets 0.
  configuredProfile({"NIC", "None"});
  EXPECT_EQ(feature(448), 1u);
  EXPECT_EQ(feature(446), 0u) << "not third family";
  EXPECT_EQ(feature(449), 0u);
  thirdFamily();
  EXPECT_EQ(feature(435), 0u) << "SR-IOV state N/A";
  // The second token, jxFlexQbg, counts although more text follows the name.
  channelManagement("UMC", "UMC", "umc,jxFlexQbg");
  EXPECT_EQ(feature(446), 1u);
  EXPECT_EQ(feature(449), 0u) << "no link configurations";
  NODA_Node* links = group(ctl_, "LinkReconfiguration");
  // One LinkConfig instance is enough to move 449 from 0 to 1.
  props(instance(links, "LinkConfig", 0), {{"linkConfigID", "1"}});
  EXPECT_EQ(feature(449), 1u);
}

TEST_F(NodaFeaturesTest, OnlyLaterProfilePortsAndJxFlexTokensCount) {
  thirdFamily();
  // The state "Enabled" makes the difference for 435: a third family adapter with "N/A" answers 0
  // in the test above.
  configuredProfile({"None", "NIC,iSCSI"}, "Enabled");
  channelManagement("UMC", "UMC", "UMC,XJXFLEX");
  EXPECT_EQ(feature(448), 0u) << "the first port is not looked at";
  EXPECT_EQ(feature(446), 0u) << "a token must begin with the name";
  EXPECT_EQ(feature(435), 1u) << "third family with an SR-IOV state other than N/A";
}

}  // namespace
