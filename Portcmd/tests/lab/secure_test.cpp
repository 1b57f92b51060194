// Secure management end to end: this host's agent serves on the port of
// its settings, and the program, run by an administrator or by another
// user, with or without m=sec, reaches it or gives its answer. The key file
// is for administrators only: another user is never refused for it.
#include <map>
#include <memory>

#include "PortcmdLab.h"
#include "plat/root.h"
#include "plat/security.h"
#include "simhw/Host.h"
#include "testsupport/Agent.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

constexpr const char* kAdmin = "svmadmin1";
constexpr const char* kAdminPassword = "Admin-pw1";

class SecureHost : public PortcmdLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    port_ = kvttest::freeTcpPort();
    ASSERT_NE(port_, 0);
    setSetting("SecureMgmt", 1);
    setSetting("ProcRmReqs", 1);
    setSetting("IpPort", port_);
    namespace sec = plat::sec;
    ASSERT_EQ(sec::addUser(sec::Scope::Local, kAdmin, kAdminPassword), 0u);
    ASSERT_EQ(sec::addGroupMember(sec::Scope::Local, "svmadmin", kAdmin), 0u);
    agent_ = std::make_unique<kvttest::AgentProcess>(std::vector<std::string>{"-debug"}, plat::systemRoot());
    ASSERT_TRUE(agent_->WaitUntilServing(port_)) << agent_->Output();
  }
  void TearDown() override {
    if (agent_) agent_->Stop();
    agent_.reset();
    PortcmdLab::TearDown();
  }

  uint16_t port_ = 0;
  std::unique_ptr<kvttest::AgentProcess> agent_;
};

// The matrix of the start's secure-management check. The administrator's
// list follows the note: the ports the local agent names (0x0182), each
// described by the agent.
TEST_F(SecureHost, EachCallerGetsItsAnswer) {
  const std::map<std::string, std::string> notAdministrator = {{"KVT_NOT_ADMIN", "1"}};
  const std::vector<std::string> credentials = {"m=sec", std::string("u=") + kAdmin,
                                                std::string("p=") + kAdminPassword};
  auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
  };
  const std::string port = PortWwn(kFc0Port0);
  const std::string attributes = "\nHBA Attributes for " + port +
                                 "\n\nHost Name                     : KVTHOST\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool administrator;
    int code;
    std::string out;  // the whole output, or its beginning
    bool whole;
  };
  const Case cases[] = {
      {"administrator_without_credentials_manages_locally",
       {"listhbas"},
       true,
       0,
       "\nNOTE: Secure Management feature enabled.\n"
       "      User has local-only management privileges. Only local adapters are listed.\n" +
           DefaultLabListOfAgent("KVTHOST", simhw::currentLab()) + "\n",
       true},
      {"other_user_without_credentials_is_refused",
       {"listhbas"},
       false,
       181,
       "\nERROR: Secure Management feature enabled.\n"
       "       Re-enter the command with proper credentials.\n\n",
       true},
      {"other_user_with_credentials_reaches_the_agent", with(credentials, {"hbaattributes", port}), false, 0,
       attributes, false},
      {"administrator_with_credentials_reaches_the_agent", with(credentials, {"hbaattributes", port}), true, 0,
       attributes, false},
      {"wrong_password_is_refused",
       {"m=sec", std::string("u=") + kAdmin, "p=wrong-pw", "hbaattributes", port},
       false,
       206,
       "\nERROR: User authorization error.\n\nERROR: <206>: Authentication Failed\n\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = runProgram(c.args, "", {}, c.administrator ? std::map<std::string, std::string>{} : notAdministrator);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_EQ(c.whole ? r.out : r.out.substr(0, c.out.size()), c.out) << r.out;
  }
}

}  // namespace
}  // namespace portcmdtest
