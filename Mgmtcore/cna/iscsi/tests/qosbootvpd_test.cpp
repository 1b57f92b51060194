// QoS dispatch by function kind, the iSCSI boot BIOS switch and the raw VPD
// of a converged function.
#include <gtest/gtest.h>

#include <map>

#include "cna/config/ConfigCommon.h"
#include "iscsi_fixture.h"

namespace iscsitest {
namespace {

using namespace iscsi;

class QosBootVpd : public IscsiTreeTest {
 protected:
  void SetUp() override {
    IscsiTreeTest::SetUp();
    cnaconfig::ConfigLookup lookup;
    lookup.feature = [this](const uint8_t* wwn, uint32_t tag, uint32_t* value) -> uint32_t {
      if (featureStatus_ != 0) return featureStatus_;
      const bool iscsi = std::memcmp(wwn, kIscsiWwn, 8) == 0;
      const bool nic = std::memcmp(wwn, kNicWwn, 8) == 0;
      *value = (tag == cnaconfig::kFeatureIscsi && iscsi) || (tag == cnaconfig::kFeatureNic && nic) ? 1 : 0;
      return 0;
    };
    lookup.functionTags = [this](const uint8_t*, uint32_t* c, uint32_t* p, uint32_t* l, uint32_t* i) -> uint32_t {
      if (tagStatus_ != 0) return tagStatus_;
      *c = 0;
      *p = tag(physical_);
      *l = tag(logical_);
      *i = 0;
      return 0;
    };
    cnaconfig::InstallConfigLookup(lookup);
  }
  void TearDown() override {
    cnaconfig::ResetConfigLookup();
    IscsiTreeTest::TearDown();
  }
  uint32_t featureStatus_ = 0;
  uint32_t tagStatus_ = 0;
};

TEST_F(QosBootVpd, QosGoesByTheFunctionsKind) {
  core::RM_QoS untouched{9, 9, 9, 9, 9, 9};
  core::RM_QoS qos = untouched;
  EXPECT_EQ(CRM_GetQoS(kIscsiWwn, &qos), 251u);
  EXPECT_EQ(std::memcmp(&qos, &untouched, sizeof qos), 0) << "the record is left as it came";
  const uint8_t none[8] = {0x10, 0, 0, 0x1F, 0x2B, 0, 0, 1};
  EXPECT_EQ(CRM_GetQoS(none, &qos), 106u);

  struct Case {
    const uint8_t* wwn;
    uint16_t version, type;
    uint32_t status;
  } cases[] = {
      {kIscsiWwn, 1, 2, 251}, {kIscsiWwn, 1, 1, 106}, {kNicWwn, 1, 2, 106},
      {kNicWwn, 2, 1, 117},   {none, 1, 1, 106},
  };
  for (const Case& c : cases) {
    const core::RM_QoS request{c.version, c.type, 0, 100, 0, 0};
    EXPECT_EQ(CRM_SetQoS(c.wwn, &request), c.status) << int(c.wwn[7]) << " type " << c.type;
  }
  EXPECT_EQ(g_calls, Calls{});
  featureStatus_ = 64;
  EXPECT_EQ(CRM_GetQoS(kNicWwn, &qos), 64u) << "a failed feature query is returned";
}

TEST_F(QosBootVpd, BootBiosWritesYesForAnyNonzeroValue) {
  prop(physical_, "iSCSIBIOSEnable", "no");
  EXPECT_EQ(CRM_iSCSI_SetBootBiosEnabled(kIscsiWwn, 5), 0u);
  EXPECT_EQ(CRM_iSCSI_SetBootBiosEnabled(kIscsiWwn, 0), 0u);
  EXPECT_EQ(g_calls, (Calls{"set iSCSIBIOSEnable=yes", "set iSCSIBIOSEnable=no"}));
  EXPECT_EQ(CRM_iSCSI_SetBootBiosEnabled(kNicWwn, 1), 106u);
}

TEST_F(QosBootVpd, VpdOfTheFunction) {
  NODA_Node* vpd = group(physical_, "VPD");
  for (int i = 0; i < 9; ++i) prop(vpd, ("VPDData" + std::to_string(i)).c_str(), i == 0 ? "4B56" : "");
  std::vector<uint8_t> buffer(1536, 0xEE);
  uint32_t length = 512;
  EXPECT_EQ(CRM_GetCNAVPD(kIscsiWwn, buffer.data(), &length), 7u);
  EXPECT_EQ(buffer[0], 0) << "the caller's bytes are cleared";
  EXPECT_EQ(buffer[511], 0);
  EXPECT_EQ(buffer[512], 0xEE);
  length = 1536;
  ASSERT_EQ(CRM_GetCNAVPD(kIscsiWwn, buffer.data(), &length), 0u);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(buffer[0], 0x4B);
  for (uint32_t lookup : {2u, 6u, 64u}) {
    tagStatus_ = lookup;
    length = 1536;
    EXPECT_EQ(CRM_GetCNAVPD(kIscsiWwn, buffer.data(), &length), lookup == 64 ? 64u : 106u) << lookup;
  }
}

}  // namespace
}  // namespace iscsitest
