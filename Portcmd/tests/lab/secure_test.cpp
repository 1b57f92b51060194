// Secure management end to end: this host's agent serves on the port of
// its settings, and the program, run by an administrator or by another
// user, with or without m=sec, reaches it or gives its answer. The key file
// is for administrators only: another user is never refused for it.
#include <map>
#include <memory>

#include "AgentOfAnotherHost.h"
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

// Secure management on this host and on another one with the same lab (so
// the same port names): an operation goes to the host h= names, a host
// that does not answer fails the command, and the other host's refusal of
// the credentials reaches the user.
class SecureTwoHosts : public AgentOfAnotherHost {
 protected:
  static void AddAdministrator(const char* password) {
    namespace sec = plat::sec;
    ASSERT_EQ(sec::addUser(sec::Scope::Local, kAdmin, password), 0u);
    ASSERT_EQ(sec::addGroupMember(sec::Scope::Local, "svmadmin", kAdmin), 0u);
  }
  void SetUp() override {
    PortcmdLab::SetUp();
    setSetting("SecureMgmt", 1);
    AddAdministrator(kAdminPassword);
  }
  // The other host's agent with this host's lab, but for one port name of
  // its own (kOwnPort); its administrator's password is 'password'.
  void StartSecureAgent(const char* password) {
    simhw::Lab lab = simhw::currentLab();
    lab.adapters[1].ports[1].functions[0].fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x07};
    StartAgent(kAgentHostName, lab, kAgentAddress, [&] {
      setSetting("SecureMgmt", 1);
      AddAdministrator(password);
    });
  }
  static constexpr const char* kOwnPort = "10:00:00:1f:2b:0a:00:07";
  // The credentials after the h= option, where the start reads them.
  RunResult runAs(std::vector<std::string> args, const char* password = kAdminPassword) {
    const auto at = !args.empty() && args[0].rfind("h=", 0) == 0 ? args.begin() + 1 : args.begin();
    args.insert(at, {"m=sec", std::string("u=") + kAdmin, std::string("p=") + password});
    return run(args);
  }
};

// A port name both hosts have is refused for the named host (this host's
// adapter would answer); the named host's own port is answered by it.
TEST_F(SecureTwoHosts, TheOperationGoesToTheNamedHost) {
  StartSecureAgent(kAdminPassword);
  const std::string shared = PortWwn(kFc0Port0);
  RunResult r = runAs({target(), "hbaattributes", shared});
  EXPECT_EQ(r.code, 4) << r.out;
  EXPECT_EQ(r.out, "\nAdapter is local so IP address is unnecessary. Retry without 'h=' option.\n\n");
  r = runAs({target(), "hbaattributes", kOwnPort});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.rfind(std::string("\nHBA Attributes for ") + kOwnPort + "\n\nHost Name                     : " +
                            kAgentHostName + "\n",
                        0),
            0u)
      << r.out;
  r = runAs({target(), "listhbas"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(std::string("Port WWN       : ") + kOwnPort + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Host Name      : " + std::string(kAgentHostName) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Port " + shared + " of host '" + kAgentAddress + "' is also a port of this host: not listed.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Host Name      : KVTHOST\n"), std::string::npos) << r.out;
}

TEST_F(SecureTwoHosts, AHostThatDoesNotAnswerFailsTheCommand) {
  // No agent on this host: the implied local agent is not found.
  setSetting("IpPort", kvttest::freeTcpPort());
  const RunResult r = runAs({"listhbas"});
  EXPECT_EQ(r.code, 301) << r.out;
  EXPECT_NE(r.out.find(" not found (or HBA management agent not running on host).\n"), std::string::npos) << r.out;
}

// The other host refuses the logon (a reject with vendor byte 206); the
// retention count's operation answers any reply but an accept with 1.
TEST_F(SecureTwoHosts, TheOtherHostsRefusalFailsTheCommand) {
  StartSecureAgent("Other-pw2");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const RunResult r = runAs({target(), "setretentioncount", "5"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("\nERROR: <1>: Error\n"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace portcmdtest
