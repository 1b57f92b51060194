// CHAP secrets stay out of RM.LOG with every trace class on (the CHAP
// names are traced): reading and writing the initiator's and a target's
// CHAP settings, and a target login carrying them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iscsi_fixture.h"

namespace {

using namespace iscsi;
using namespace iscsitest;

// CHAP settings are read and written with all tracing on, and the log and the recorded calls are
// then searched for what may and may not appear. The fixture prepares an initiator and one target,
// and NewChap fills a record with names and secrets that the tests can recognise. One test looks
// for these texts in the log; the other varies the length of a secret and checks the status and
// whether ConfigureCHAP ran.
constexpr const char* kNewInitiatorName = "new-initiator-chap";
constexpr const char* kNewTargetName = "new-target-chap";
// Both new secrets have 14 characters, below the limit of 16, so the set calls accept them.
constexpr const char* kNewInitiatorSecret = "newinitsecret1";
constexpr const char* kNewTargetSecret = "newtargsecret1";

class IscsiSecrets : public IscsiTreeTest {
 protected:
  void SetUp() override {
    IscsiTreeTest::SetUp();
    prop(logical_, "Enabled", "yes");
    Initiator();
    Target(0, "iqn.target0");
    // All bits are set, so the search covers every trace class, whichever one a CHAP line belongs
    // to.
    core::RmIniSettings.LOG_MODE = 0xFFFFFFFFu;
  }
  // Fills both directions, initiator and target, and marks all four texts as valid. The method 2
  // is the value that goes with CHAP.
  static void NewChap(RM_iSCSI_AuthOptions* a) {
    a->AuthenticationMethod = 2;
    std::strcpy(a->InitiatorCHAPName, kNewInitiatorName);
    std::strcpy(a->TargetCHAPName, kNewTargetName);
    std::strcpy(a->InitiatorSecret, kNewInitiatorSecret);
    std::strcpy(a->TargetSecret, kNewTargetSecret);
    a->InitiatorCHAPNameValid = a->TargetCHAPNameValid = a->InitiatorSecretValid = a->TargetSecretValid = 1;
  }
};

TEST_F(IscsiSecrets, NoChapSecretReachesTheLog) {
  // The log may already hold text, so its length is noted here and the search later starts behind
  // it.
  const std::string before = logText();
  // Each row makes its calls and joins their statuses with a bitwise or, so 0 means that the read
  // and the write both succeeded.
  const struct {
    const char* what;
    uint32_t (*call)(const uint8_t* wwn);
  } rows[] = {
      {"initiator read and write",
       [](const uint8_t* w) {
         RM_iSCSI_InitiatorProperties p{};
         RM_iSCSI_DefaultLoginOptions d{};
         uint32_t s = CRM_iSCSI_GetInitiatorProperties(w, &p, &d);
         // The new values go in after the read and differ from what the tree holds, so the set has
         // something to write.
         NewChap(&p.AuthOptions);
         return s | CRM_iSCSI_SetInitiatorProperties(w, &p);
       }},
      {"target read and write",
       [](const uint8_t* w) {
         RM_iSCSI_AuthOptions a{};
         RM_iSCSI_LoginOptions l{};
         uint32_t s = CRM_iSCSI_GetTargetLoginAuthProperties(w, "iqn.target0", &a, &l);
         NewChap(&a);
         return s | CRM_iSCSI_SetTargetLoginAuthProperties(w, "iqn.target0", &a, &l);
       }},
      {"login",
       [](const uint8_t* w) {
         RM_iSCSI_AuthOptions a{};
         RM_iSCSI_LoginOptions l{};
         NewChap(&a);
         return CRM_iSCSI_TargetLogin(w, "iqn.target0", 0, nullptr, &l, &a);
       }},
  };
  for (const auto& r : rows) {
    g_calls.clear();
    EXPECT_EQ(r.call(wwn()), 0u) << r.what;
    // A call that wrote nothing could not leak a secret either, so the row counts only if
    // something was recorded.
    EXPECT_FALSE(g_calls.empty()) << r.what << ": nothing was written";
  }
  const std::string log = logText().substr(before.size());
  EXPECT_NE(log.find("iqn.target0"), std::string::npos) << "the trace is on";
  for (const char* text : {"initiatorsecret1", "targetsecret12", kNewInitiatorSecret, kNewTargetSecret})
    EXPECT_EQ(log.find(text), std::string::npos) << text << " in:\n" << log;
  // Finding the old and the new names shows that the CHAP settings did pass through the trace,
  // which gives the missing secrets their meaning.
  for (const char* name : {"initiator-chap", "target-chap", kNewInitiatorName, kNewTargetName})
    EXPECT_NE(log.find(name), std::string::npos) << name << ": CHAP names are traced";
}

// A secret longer than 16 characters is refused with 21 before any CHAP
// write, never cut to fit; 16 characters are taken.
TEST_F(IscsiSecrets, ALongerSecretIsRefusedNeverCut) {
  // The member pointer picks the one secret to vary; the other keeps its 14 valid characters, so
  // the status depends on the picked one. Length 17 gives 21 and length 16 gives 0.
  const struct {
    const char* what;
    char (RM_iSCSI_AuthOptions::*secret)[256];
    size_t length;
    uint32_t status;
  } rows[] = {{"initiator 17", &RM_iSCSI_AuthOptions::InitiatorSecret, 17, 21},
              {"target 17", &RM_iSCSI_AuthOptions::TargetSecret, 17, 21},
              {"initiator 16", &RM_iSCSI_AuthOptions::InitiatorSecret, 16, 0},
              {"target 16", &RM_iSCSI_AuthOptions::TargetSecret, 16, 0}};
  for (const auto& r : rows) {
    RM_iSCSI_AuthOptions a{};
    NewChap(&a);
    // Clearing the whole array first leaves zeros behind the run of 's', so the text has exactly
    // r.length characters.
    std::memset(a.*r.secret, 0, sizeof a.InitiatorSecret);
    std::memset(a.*r.secret, 's', r.length);
    RM_iSCSI_InitiatorProperties p{};
    RM_iSCSI_DefaultLoginOptions d{};
    // Starting from the values just read leaves the CHAP settings as the part that the set finds
    // changed.
    ASSERT_EQ(CRM_iSCSI_GetInitiatorProperties(wwn(), &p, &d), 0u);
    p.AuthOptions = a;
    const RM_iSCSI_LoginOptions login{};
    for (int target = 0; target < 2; ++target) {
      g_calls.clear();
      const uint32_t s = target ? CRM_iSCSI_SetTargetLoginAuthProperties(wwn(), "iqn.target0", &a, &login)
                                : CRM_iSCSI_SetInitiatorProperties(wwn(), &p);
      EXPECT_EQ(s, r.status) << r.what << (target ? " on the target" : " on the initiator");
      bool chapWritten = false;
      // rfind with position 0 tests for a prefix, so a ConfigureCHAP call counts whatever its
      // arguments. Other writes are not looked at.
      for (const std::string& c : g_calls) chapWritten |= c.rfind("ConfigureCHAP(", 0) == 0;
      EXPECT_EQ(chapWritten, r.status == 0) << r.what << (target ? " on the target" : " on the initiator");
    }
  }
}

}  // namespace
