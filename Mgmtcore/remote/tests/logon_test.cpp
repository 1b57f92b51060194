// The logon and group check of secure management over the logon stand-in.
#include "remote/secure/Logon.h"

#include <gtest/gtest.h>

#include <string>

#include "RemoteOpsTestSupport.h"
#include "base/Trace.h"
#include "remote/secure/SecureMgmt.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

using plat::sec::Scope;

class Logon : public ::testing::Test {
 protected:
  void SetUp() override {
    AddLocalUser("localadmin", "Admin-pw1", {"svmlocaladmin"});
    AddLocalUser("localuser", "User-pw1", {"svmlocaluser"});
    AddLocalUser("both", "Both-pw1", {"svmadmin", "svmlocaluser"});
    AddLocalUser("outsider", "Out-pw1", {"Users"});
    secure::SecureClient::process().clearCredentials();
  }
  void TearDown() override {
    core::CloseRmLogFile();
    core::RmIniSettings.LOG_MODE = 0;
  }
  void JoinCorp() {
    ASSERT_EQ(plat::sec::joinDomain("CORP"), 0u);
    ASSERT_EQ(plat::sec::addUser(Scope::Domain, "domadmin", "Dom-pw1"), 0u);
    ASSERT_EQ(plat::sec::addGroupMember(Scope::Domain, "SVMADMIN", "domadmin"), 0u);
  }
  kvttest::TempRoot root_{"logon"};
};

TEST_F(Logon, AuthenticateUserResults) {
  JoinCorp();
  struct Row {
    const char* user;
    std::string password;
    bool guest;
    uint32_t status;
    uint32_t group;
  } rows[] = {
      {"localadmin", "Admin-pw1", false, 0, 3},  // a workgroup-style local group only
      {"LOCALADMIN", "Admin-pw1", false, 0, 3},
      {"domadmin", "Dom-pw1", false, 0, 4},      // the global group written in capitals
      {"localuser", "User-pw1", false, 0, 1},
      {"both", "Both-pw1", false, 0, 1},         // the user group is tested first
      {"outsider", "Out-pw1", false, 183, 0},
      {"localadmin", "wrong", false, 206, 0},
      {"stranger", "Whatever1", true, 206, 0},   // logs on as the guest
      {"stranger", "Whatever1", false, 206, 0},
      {"", "x", false, 165, 0},
      {"localadmin", "", false, 165, 0},
      {"abcdefghijklmnopqrstuvwxyz012345", "x", false, 165, 0},  // 32 characters
      {"localadmin", std::string(64, 'p'), false, 165, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.user) + " guest=" + std::to_string(r.guest));
    ASSERT_EQ(plat::sec::setGuestEnabled(r.guest), 0u);
    uint32_t group = 77;
    EXPECT_EQ(AuthenticateUser(r.user, r.password.c_str(), &group), r.status);
    EXPECT_EQ(group, r.status == 0 ? r.group : 77u);
  }
}

// A computer in a workgroup has no domain to ask: the global-group query
// fails and the local groups answer (group 3 for "svmlocaladmin").
TEST_F(Logon, InAWorkgroupTheLocalGroupsAnswer) {
  OpenTraceLog(0xFFFFFFFF);
  uint32_t group = 0;
  EXPECT_EQ(AuthenticateUser("localadmin", "Admin-pw1", &group), 0u);
  EXPECT_EQ(group, 3u);
  core::CloseRmLogFile();
  const std::string log = TraceLogText();
  auto line = [&](const char* start) {
    const size_t at = log.find(start);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
  };
  const std::string global = line("Calling NetUserGetGroups: userName=localadmin");
  const std::string local = line("Calling NetUserGetLocalGroups: userName=localadmin");
  ASSERT_FALSE(global.empty());
  EXPECT_EQ(global.find("status=0"), std::string::npos) << global;
  EXPECT_NE(local.find("status=0"), std::string::npos) << local;
}

TEST_F(Logon, LongestNamesAndStoredCredentials) {
  std::string user(31, 'n'), password(63, 'p');
  AddLocalUser(user, password, {"svmadmin"});
  uint32_t group = 0;
  ASSERT_EQ(AuthenticateUser(user.c_str(), password.c_str(), &group), 0u);
  EXPECT_EQ(group, 4u);
  std::string u, p;
  secure::SecureClient::process().credentials(&u, &p);
  EXPECT_EQ(u, user);
  EXPECT_EQ(p, password);
  // A refused logon keeps the last good pair; a group failure keeps the new pair.
  EXPECT_EQ(AuthenticateUser("localadmin", "wrong", &group), 206u);
  secure::SecureClient::process().credentials(&u, &p);
  EXPECT_EQ(u, user);
  EXPECT_EQ(AuthenticateUser("outsider", "Out-pw1", &group), 183u);
  secure::SecureClient::process().credentials(&u, &p);
  EXPECT_EQ(u, "outsider");
  EXPECT_EQ(secure::SecureClient::process().group(), 4u);
}

TEST_F(Logon, AWrongPasswordStopsBeforeTheGroupLookupAndIsNeverTraced) {
  OpenTraceLog(0xFFFFFFFF);
  uint32_t group = 0;
  EXPECT_EQ(AuthenticateUser("localadmin", "Wrong-pw9", &group), 206u);
  EXPECT_EQ(AuthenticateUser("localadmin", "Admin-pw1", &group), 0u);
  core::CloseRmLogFile();
  std::string log = TraceLogText();
  // Each SSPI call's line: its name before the call, the outcome after it.
  const size_t refused = log.find("  calling AcceptSecurityContext: Error: status=");
  ASSERT_NE(refused, std::string::npos) << log;
  EXPECT_EQ(log.substr(log.find(", LastError=", refused), 17), ", LastError=1326\n");
  EXPECT_NE(log.find("  calling AcquireCredentialsHandle:   OK\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  calling InitializeSecurityContext:   OK\n"), std::string::npos) << log;
  size_t failure = log.find("User credentials are not valid");
  ASSERT_NE(failure, std::string::npos);
  size_t firstGroup = log.find("getUserGroup_Windows");
  ASSERT_NE(firstGroup, std::string::npos);
  EXPECT_GT(firstGroup, failure) << "the group lookup ran only for the good password";
  EXPECT_EQ(log.find("Wrong-pw9"), std::string::npos);
  EXPECT_EQ(log.find("Admin-pw1"), std::string::npos);
}

TEST_F(Logon, ServiceFailuresGive172) {
  JoinCorp();
  uint32_t group = 0;
  ASSERT_EQ(plat::sec::setMissingEntryPoint("QuerySecurityContextToken"), 0u);
  EXPECT_EQ(AuthenticateUser("localadmin", "Admin-pw1", &group), 172u);
  ASSERT_EQ(plat::sec::setMissingEntryPoint("CompleteAuthToken"), 0u);
  EXPECT_EQ(AuthenticateUser("localadmin", "Admin-pw1", &group), 0u) << "that one may be missing";
  ASSERT_EQ(plat::sec::setMissingEntryPoint(""), 0u);
  ASSERT_EQ(plat::sec::setSecurityPackageFails(true), 0u);
  EXPECT_EQ(AuthenticateUser("localadmin", "Admin-pw1", &group), 172u);
  ASSERT_EQ(plat::sec::setSecurityPackageFails(false), 0u);
  ASSERT_EQ(plat::sec::setDomainReachable(false), 0u);
  EXPECT_EQ(AuthenticateUser("domadmin", "Dom-pw1", &group), 172u);
  ASSERT_EQ(plat::sec::setDomainReachable(true), 0u);
  // The global-group query fails: the local groups answer.
  ASSERT_EQ(plat::sec::addGroupMember(Scope::Local, "svmlocaladmin", "CORP\\domadmin"), 0u);
  ASSERT_EQ(plat::sec::setGlobalGroupQueryFails(true), 0u);
  EXPECT_EQ(AuthenticateUser("domadmin", "Dom-pw1", &group), 0u);
  EXPECT_EQ(group, 3u);
}

}  // namespace
}  // namespace remote::testing
