// The shared steps of the iSCSI operations: the function lookup, finding
// targets and sessions, and the text conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iscsi_fixture.h"

namespace {

using namespace iscsi;
using namespace iscsitest;

TEST(IscsiConversions, LunNumbers) {
  const struct {
    const char* text;
    uint32_t number;
  } rows[] = {{"0000000000000500", 5}, {"0000000000003452", 0x1234}, {"000000000000500", 0},
              {"00000000000000000", 0}, {"0000000000000000", 0}};
  for (const auto& r : rows) EXPECT_EQ(LunNumberFromText(r.text), r.number) << r.text;
}

TEST(IscsiConversions, LoginOptionTexts) {
  mal::MalLoginOptions text{};
  std::strcpy(text.InitialR2T, "yes");
  std::strcpy(text.ImmediateData, "No");
  std::strcpy(text.HeaderDigest, "crc32c");
  std::strcpy(text.DataDigest, "None");
  RM_iSCSI_LoginOptions o{};
  LoginOptionsFromText(text, &o);
  EXPECT_EQ(o.InitialR2T, 1);
  EXPECT_EQ(o.ImmediateData, 0);
  EXPECT_EQ(o.HeaderDigest, 1);
  EXPECT_EQ(o.DataDigest, 0);
  const RM_iSCSI_LoginOptions back{1, 2, 1, 0};
  LoginOptionsToText(back, &text);
  EXPECT_STREQ(text.InitialR2T, "Yes");
  EXPECT_STREQ(text.ImmediateData, "No");
  EXPECT_STREQ(text.HeaderDigest, "CRC32C");
  EXPECT_STREQ(text.DataDigest, "None");
}

TEST(IscsiConversions, AuthenticationTexts) {
  RM_iSCSI_AuthOptions in{};
  in.AuthenticationMethod = 7;
  std::strcpy(in.InitiatorCHAPName, "initiator");
  in.InitiatorCHAPNameValid = 2;
  std::strcpy(in.TargetCHAPName, "target");
  in.TargetCHAPNameValid = 1;
  std::strcpy(in.TargetSecret, "twelvechars!");
  in.TargetSecretValid = 1;
  mal::MalAuthOptions text{};
  ASSERT_EQ(AuthOptionsToText(in, &text), 0u);
  EXPECT_STREQ(text.AuthenticationMethod, "None");
  EXPECT_STREQ(text.InitiatorCHAPName, "") << "a valid flag other than 1 leaves the name out";
  EXPECT_STREQ(text.TargetCHAPName, "target");
  EXPECT_STREQ(text.TargetSecret, "twelvechars!");

  std::strcpy(in.InitiatorSecret, "seventeen-chars!!");
  in.InitiatorSecretValid = 1;
  EXPECT_EQ(AuthOptionsToText(in, &text), 21u) << "a long secret is refused, never cut";
  EXPECT_STREQ(text.TargetSecret, "");

  mal::MalAuthOptions stored{};
  std::strcpy(stored.AuthenticationMethod, "one-way chap");
  std::strcpy(stored.InitiatorCHAPName, "name");
  std::strcpy(stored.InitiatorSecret, "secretsecret");
  std::strcpy(stored.TargetSecret, "secretsecret");
  RM_iSCSI_AuthOptions out;
  std::memset(&out, 0x5A, sizeof out);
  AuthOptionsFromText(stored, &out);
  EXPECT_EQ(out.AuthenticationMethod, 1);
  EXPECT_STREQ(out.InitiatorCHAPName, "name");
  EXPECT_EQ(out.InitiatorCHAPNameValid, 1);
  EXPECT_STREQ(out.InitiatorSecret, "");
  EXPECT_STREQ(out.TargetSecret, "");
  EXPECT_EQ(out.InitiatorSecretValid, 0);
  EXPECT_EQ(out.TargetSecretValid, 0);
}

TEST(IscsiConversions, StatesAndNames) {
  EXPECT_EQ(SessionStatusFromText("login failed"), 3u);
  EXPECT_EQ(SessionStatusFromText("OPEN and then some more text beyond"), 6u);
  EXPECT_EQ(ConnectionStateFromText("connection closed"), 1u);
  EXPECT_EQ(ConnectionStateFromText("other"), 2u);
  EXPECT_EQ(iSCSI_validate_InitName(nullptr), 186u);
  EXPECT_EQ(iSCSI_validate_InitName(""), 0u);
  EXPECT_EQ(iSCSI_validate_InitName("iqn.2026-01.com.korvat:host-1"), 0u);
  EXPECT_EQ(iSCSI_validate_InitName("iqn with space"), 1u);
  EXPECT_EQ(iSCSI_validate_InitName("iqn_underscore"), 1u);
}

class IscsiAddressing : public IscsiTreeTest {};

TEST_F(IscsiAddressing, AnotherFunctionsWwnTouchesNoNode) {
  Target(0, "iqn.target");
  List<RM_iSCSI_TargetEntry> targets(4);
  EXPECT_EQ(CRM_iSCSI_GetTargets(kNicWwn, 1, targets.head(), -1, -1), 106u);
  EXPECT_EQ(targets.head()->max_entries, 128u) << "written before the lookup";
  RM_IPAddress target = IPv4(192, 168, 10, 20, 0);
  uint8_t reachable = 9;
  EXPECT_EQ(CRM_Ping(kNicWwn, &target, &reachable), 106u);
  EXPECT_EQ(reachable, 9);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(IscsiAddressing, TargetNamesAndSessionIds) {
  Target(0, "iqn.first");
  NODA_Node* t = Target(1, "IQN.Second");
  Session(t, 0, SessionSpec{});
  uint32_t tag = 0;
  mal::MalTargetProperties record{};
  ASSERT_EQ(iSCSI_getTargetTag(this->tag(logical_), "iqn.second", &tag, &record), 0u);
  EXPECT_EQ(tag, this->tag(t));
  EXPECT_EQ(iSCSI_getTargetTag(this->tag(logical_), "iqn.third", &tag, &record), 108u);

  RM_iSCSI_SessionId id{};
  mal::MalSessionProperties session{};
  uint32_t sessionTag = 0;
  EXPECT_EQ(iSCSI_getSessionTag(this->tag(logical_), 0xFFFF, &id, &sessionTag, &session), 108u)
      << "TSIH 0 is refused before the tree is read";
  id.Id = 5;
  EXPECT_EQ(iSCSI_getSessionTag(this->tag(logical_), this->tag(t), &id, &sessionTag, &session), 0u);
  id.Id = 6;
  EXPECT_EQ(iSCSI_getSessionTag(this->tag(logical_), this->tag(t), &id, &sessionTag, &session), 108u);
}

}  // namespace
