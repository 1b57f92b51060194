// CHAP names and secrets stay out of RM.LOG with every trace class on:
// reading and writing the initiator's and a target's CHAP settings, and a
// target login carrying them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iscsi_fixture.h"

namespace {

using namespace iscsi;
using namespace iscsitest;

constexpr const char* kNewInitiatorName = "new-initiator-chap";
constexpr const char* kNewTargetName = "new-target-chap";
constexpr const char* kNewInitiatorSecret = "newinitsecret1";
constexpr const char* kNewTargetSecret = "newtargsecret1";

class IscsiSecrets : public IscsiTreeTest {
 protected:
  void SetUp() override {
    IscsiTreeTest::SetUp();
    prop(logical_, "Enabled", "yes");
    Initiator();
    Target(0, "iqn.target0");
    core::RmIniSettings.LOG_MODE = 0xFFFFFFFFu;
  }
  static void NewChap(RM_iSCSI_AuthOptions* a) {
    a->AuthenticationMethod = 2;
    std::strcpy(a->InitiatorCHAPName, kNewInitiatorName);
    std::strcpy(a->TargetCHAPName, kNewTargetName);
    std::strcpy(a->InitiatorSecret, kNewInitiatorSecret);
    std::strcpy(a->TargetSecret, kNewTargetSecret);
    a->InitiatorCHAPNameValid = a->TargetCHAPNameValid = a->InitiatorSecretValid = a->TargetSecretValid = 1;
  }
};

TEST_F(IscsiSecrets, NoChapNameOrSecretReachesTheLog) {
  const std::string before = logText();
  const struct {
    const char* what;
    uint32_t (*call)(const uint8_t* wwn);
  } rows[] = {
      {"initiator read and write",
       [](const uint8_t* w) {
         RM_iSCSI_InitiatorProperties p{};
         RM_iSCSI_DefaultLoginOptions d{};
         uint32_t s = CRM_iSCSI_GetInitiatorProperties(w, &p, &d);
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
    EXPECT_FALSE(g_calls.empty()) << r.what << ": nothing was written";
  }
  const std::string log = logText().substr(before.size());
  EXPECT_NE(log.find("iqn.target0"), std::string::npos) << "the trace is on";
  for (const char* text : {"initiator-chap", "target-chap", "initiatorsecret1", "targetsecret12", kNewInitiatorName,
                           kNewTargetName, kNewInitiatorSecret, kNewTargetSecret})
    EXPECT_EQ(log.find(text), std::string::npos) << text << " in:\n" << log;
}

}  // namespace
