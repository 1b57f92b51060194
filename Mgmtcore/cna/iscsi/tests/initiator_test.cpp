// The initiator: its properties written back unchanged write nothing, each
// step writes only what changed, the names record, QoS and statistics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iscsi_fixture.h"

namespace {

using namespace iscsi;
using namespace iscsitest;

class IscsiInitiator : public IscsiTreeTest {
 protected:
  void SetUp() override {
    IscsiTreeTest::SetUp();
    prop(logical_, "Enabled", "yes");
    Initiator(method_);
    props(group(logical_, "iSCSIQoS"), {{"MinBitsPerSecond", "0"},
                                        {"MaxBitsPerSecond", "0"},
                                        {"MaxBytesPerSecond", "70000"},
                                        {"MaxIosPerSecond", "12"}});
  }
  const char* method_ = "Mutual CHAP";
  RM_iSCSI_InitiatorProperties Read() {
    RM_iSCSI_InitiatorProperties p{};
    RM_iSCSI_DefaultLoginOptions d{};
    EXPECT_EQ(CRM_iSCSI_GetInitiatorProperties(wwn(), &p, &d), 0u);
    return p;
  }
};

TEST_F(IscsiInitiator, Reading) {
  RM_iSCSI_InitiatorProperties p{};
  RM_iSCSI_DefaultLoginOptions d{};
  ASSERT_EQ(CRM_iSCSI_GetInitiatorProperties(wwn(), &p, &d), 0u);
  EXPECT_STREQ(p.InitiatorName, "iqn.2026-01.com.korvat:host1");
  EXPECT_STREQ(p.InitiatorAlias, "host1");
  EXPECT_STREQ(p.DefaultiSCSIName, "");
  EXPECT_EQ(p.LoginOptions.HeaderDigest, 1);
  EXPECT_EQ(p.AuthOptions.AuthenticationMethod, 2);
  EXPECT_STREQ(p.AuthOptions.InitiatorSecret, "");
  EXPECT_EQ(d.LoginOptions.InitialR2T, 1);
  EXPECT_EQ(d.MaxRecvDataSegmentLength, 8192u);
  EXPECT_EQ(d.DefaultTime2Retain, 20);
}

// The read and the set traces carry the CHAP names after the method; the
// secrets never.
TEST_F(IscsiInitiator, TheTracesCarryTheChapNames) {
  core::RmIniSettings.LOG_MODE = core::kLogIscsiQos;
  RM_iSCSI_InitiatorProperties p = Read();
  p.AuthOptions.InitiatorCHAPNameValid = 1;
  std::strcpy(p.AuthOptions.InitiatorCHAPName, "new-initiator-chap");
  ASSERT_EQ(CRM_iSCSI_SetInitiatorProperties(wwn(), &p), 0u);
  const std::vector<std::string> entries = logEntries();
  auto after = [&](const std::string& line, size_t from) {
    for (size_t i = from; i + 2 < entries.size(); ++i)
      if (entries[i] == line) return std::vector<std::string>(entries.begin() + i, entries.begin() + i + 3);
    return std::vector<std::string>{};
  };
  EXPECT_EQ(after("  AuthenticationMethod  = Mutual CHAP\n", 0),
            (std::vector<std::string>{"  AuthenticationMethod  = Mutual CHAP\n",
                                      "  InitiatorCHAPName     = initiator-chap\n",
                                      "  TargetCHAPName        = target-chap\n"}));
  EXPECT_EQ(after("  AuthenticationMethod  = 2\n", 0),
            (std::vector<std::string>{"  AuthenticationMethod  = 2\n", "  InitiatorCHAPName     = new-initiator-chap\n",
                                      "  TargetCHAPName        = target-chap\n"}));
  for (const std::string& e : entries) EXPECT_EQ(e.find("secret"), std::string::npos) << e;
}

TEST_F(IscsiInitiator, OnlyWhatChangedIsWritten) {
  RM_iSCSI_InitiatorProperties p = Read();
  EXPECT_EQ(CRM_iSCSI_SetInitiatorProperties(wwn(), &p), 0u);
  EXPECT_TRUE(g_calls.empty()) << "the values just read";

  std::strcpy(p.InitiatorAlias, "host2");
  EXPECT_EQ(CRM_iSCSI_SetInitiatorProperties(wwn(), &p), 0u);
  EXPECT_EQ(g_calls, (Calls{"set InitiatorAlias=host2", "set InitiatoriSCSIName=iqn.2026-01.com.korvat:host1"}));

  p = Read();
  p.AuthOptions.AuthenticationMethod = 0;
  g_calls.clear();
  EXPECT_EQ(CRM_iSCSI_SetInitiatorProperties(wwn(), &p), 0u);
  EXPECT_EQ(g_calls, (Calls{"DeleteCHAP()"}));
}

TEST_F(IscsiInitiator, AnyChapFieldCountsAsAChange) {
  const struct {
    size_t offset;
    uint8_t RM_iSCSI_AuthOptions::*valid;
    const char* text;
  } rows[] = {{offsetof(RM_iSCSI_AuthOptions, InitiatorCHAPName), &RM_iSCSI_AuthOptions::InitiatorCHAPNameValid, "x"},
              {offsetof(RM_iSCSI_AuthOptions, TargetCHAPName), &RM_iSCSI_AuthOptions::TargetCHAPNameValid, "x"},
              {offsetof(RM_iSCSI_AuthOptions, InitiatorSecret), &RM_iSCSI_AuthOptions::InitiatorSecretValid,
               "another-secret"},
              {offsetof(RM_iSCSI_AuthOptions, TargetSecret), &RM_iSCSI_AuthOptions::TargetSecretValid,
               "another-secret"}};
  for (const auto& r : rows) {
    RM_iSCSI_InitiatorProperties p = Read();
    p.AuthOptions.AuthenticationMethod = 1;
    std::strcpy(reinterpret_cast<char*>(&p.AuthOptions) + r.offset, r.text);
    p.AuthOptions.*r.valid = 1;
    g_calls.clear();
    EXPECT_EQ(CRM_iSCSI_SetInitiatorProperties(wwn(), &p), 0u) << r.offset;
    ASSERT_EQ(g_calls.size(), 1u) << r.offset;
    EXPECT_EQ(g_calls[0].rfind("ConfigureCHAP(One-Way CHAP,", 0), 0u) << g_calls[0];
  }
}

// Without CHAP the names are not looked at.
TEST_F(IscsiInitiator, NamesUnderNoChapAreNoChange) {
  TearDown();
  method_ = "None";
  SetUp();
  RM_iSCSI_InitiatorProperties p = Read();
  ASSERT_EQ(p.AuthOptions.AuthenticationMethod, 0);
  std::strcpy(p.AuthOptions.InitiatorCHAPName, "another-name");
  EXPECT_EQ(CRM_iSCSI_SetInitiatorProperties(wwn(), &p), 0u);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(IscsiInitiator, TheNameIsCheckedAfterTheOptions) {
  const struct {
    const char* name;
    uint8_t dataDigest;
    const char* write;
  } rows[] = {{"iqn with space", 1, "set DataDigest=CRC32C"}, {"iqn_underscore", 0, "set DataDigest=None"}};
  for (const auto& r : rows) {
    RM_iSCSI_InitiatorProperties p = Read();
    std::strcpy(p.InitiatorName, r.name);
    p.LoginOptions.DataDigest = r.dataDigest;
    g_calls.clear();
    EXPECT_EQ(CRM_iSCSI_SetInitiatorProperties(wwn(), &p), 1u) << r.name;
    EXPECT_EQ(g_calls, (Calls{r.write, "set HeaderDigest=CRC32C", "set ImmediateData=Yes", "set InitialR2T=No"}));
  }
}

// A default name of 223 bytes fits its own place in the names record.
TEST_F(IscsiInitiator, ALongDefaultNameLeavesTheOtherNames) {
  RM_iSCSI_InitiatorProperties p = Read();
  std::memset(p.DefaultiSCSIName, 'd', 223);
  EXPECT_EQ(CRM_iSCSI_SetInitiatorProperties(wwn(), &p), 0u);
  EXPECT_EQ(g_calls, (Calls{"set InitiatorAlias=host1", "set InitiatoriSCSIName=iqn.2026-01.com.korvat:host1"}));
}

TEST_F(IscsiInitiator, QualityOfService) {
  core::RM_QoS qos{};
  ASSERT_EQ(iscsi::CRM_iSCSI_GetQoS(wwn(), &qos), 0u);
  EXPECT_EQ(qos.Version, 1);
  EXPECT_EQ(qos.Type, 2);
  EXPECT_EQ(qos.MinBitsPerSecond, 0);
  EXPECT_EQ(qos.MaxBytesPerSecond, 70000 & 0xFFFF);
  EXPECT_EQ(qos.MaxIosPerSecond, 12);
  EXPECT_EQ(iscsi::CRM_iSCSI_GetQoS(kNicWwn, &qos), 106u);
}

TEST_F(IscsiInitiator, Statistics) {
  NODA_Node* st = group(logical_, "iSCSIStatistics");
  const char* numbers[] = {"LastFailureTime", "LoginAcceptRsps", "LoginAuthFailRsps", "LoginAuthFails",
                           "LoginFailures", "LoginNegoFails", "LoginOtherFailRsps", "LoginRedirectRsps",
                           "LogoutNormals", "LogoutOthers", "NodeCount", "NodeRoles", "PortalCount",
                           "PortalProtocol", "PortalRole", "PortalTag", "PortRowStatus",
                           "SessionConnectionTimeout", "SessionCount", "SessionDigestErrors",
                           "SessionFailureCount", "SessionFormatErrors"};
  int n = 1;
  for (const char* name : numbers) prop(st, name, std::to_string(n++).c_str());
  props(st, {{"LastFailureType", "type"}, {"LastSessionFailureType", "session"}, {"LastTgtFailureAddr", "addr"}});
  prop(st, "LastSessionRmtNodeName", std::string(300, 'r').c_str());
  prop(st, "LastTgtFailureName", "name");
  RM_iSCSI_PortStatistics s{};
  core::RmIniSettings.LOG_MODE = core::kLogIscsiQos;
  ASSERT_EQ(CRM_iSCSI_GetPortStatistics(wwn(), &s), 0u);
  // The trace takes numbers and texts together by name: the failure type
  // texts stand among the counters.
  const std::vector<std::string> entries = logEntries();
  ASSERT_GE(entries.size(), 28u);
  const std::vector<std::string> head(entries.end() - 28, entries.end() - 22);
  EXPECT_EQ(head, (std::vector<std::string>{"iSCSI Statistics\n", " LastFailureTime          = 1\n",
                                            " LastFailureType          = type\n",
                                            " LastSessionFailureType   = session\n",
                                            " LastSessionRmtNodeName   = " + std::string(223, 'r') + "\n",
                                            " LastTgtFailureAddr       = addr\n"}));
  EXPECT_EQ(entries.back(), " SessionFormatErrors      = 22\n");
  EXPECT_EQ(s.LastFailureTime, 1u);
  EXPECT_EQ(s.NodeRoles, 12u);
  EXPECT_EQ(s.SessionFormatErrors, 22u);
  EXPECT_STREQ(s.LastTgtFailureAddr, "addr");
  EXPECT_EQ(std::strlen(s.LastSessionRmtNodeName), 223u);
  EXPECT_STREQ(s.LastTgtFailureName, "name");
}

}  // namespace
