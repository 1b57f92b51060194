// WWN management and VPD against the management agent of another host:
// what the commands print over the agent is what that host prints for
// itself, and a change reaches that host's adapter only.
#include <gtest/gtest.h>

#include "AgentOfAnotherHost.h"
#include "simhw/RequestLog.h"
#include "testsupport/SecretSearch.h"

namespace portcmdtest {
namespace {

class RemoteIdentity : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    simhw::LabBuilder lab;
    lab.fcAdapter("fc-hosta", 0xE200, 1);
    const uint8_t wwpn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01};
    simhw::Function& fc = lab.function(0, simhw::FunctionKind::Fc);
    std::copy(std::begin(wwpn), std::end(wwpn), fc.fc.wwpn.begin());
    fc.driverInfo.features |= kDriverDhchap;
    StartAgent(kAgentHostName, lab.build());
  }
};

TEST_F(RemoteIdentity, ReadsPrintWhatTheHostPrintsForItself) {
  const std::vector<std::vector<std::string>> commands = {
      {"readwwn", kAgentPort0, "2"}, {"readwwn", kAgentPort0, "1"}, {"readwwn", kAgentPort0, "3"},
      {"getwwncap", kAgentPort0},    {"getvpd", kAgentPort0}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command.back());
    std::vector<std::string> args = {target()};
    args.insert(args.end(), command.begin(), command.end());
    const RunResult remote = run(args);
    const RunResult local = runProgram(command, "", agentRoot_->path());
    EXPECT_EQ(remote.code, local.code);
    EXPECT_EQ(remote.out + "\n", local.out);
    if (command[0] == "readwwn" && command[2] == "3") {
      EXPECT_EQ(remote.out, "\nReading current WWNs...\n\n\nCurrent WWNs: Non-Volatile\n\n"
                            "WWPN: 10:00:00:1f:2b:0a:00:01\nWWNN: 20:00:00:1f:2b:00:00:00\n");
    }
  }
}

// Refusals the program makes itself send nothing to the agent.
TEST_F(RemoteIdentity, ArgumentErrorsAreRefusedBeforeAnythingIsSent) {
  const std::vector<std::vector<std::string>> commands = {
      {"readwwn", kAgentPort0, "5"},
      {"changewwn", kAgentPort0, "10:00:00:1f:2b:0a:00:a1", "20:00:00:1f:2b:0a:00:a1", "2"},
      {"restorewwn", kAgentPort0, "3"},
      {"changewwn", kAgentPort0, "10:00:00:1f:2b:0a:00:a1", "10:00:00:1f:2b:0a:00:a1", "1"}};
  // The names that host's board keeps (its agent's own threads change
  // other parts of the board state).
  const auto agentBoard = [&] {
    plat::setSystemRoot(agentRoot_->path());
    const nlohmann::json board = simhw::readBoardState(0);
    plat::setSystemRoot(client_);
    nlohmann::json names = nlohmann::json::object();
    for (const auto& [key, value] : board.items())
      if (key.find("wwpn") != std::string::npos || key.find("Wwpn") != std::string::npos ||
          key.find("wwnn") != std::string::npos || key.find("Wwnn") != std::string::npos)
        names[key] = value;
    return names;
  };
  const auto before = agentBoard();
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command.back());
    std::vector<std::string> args = {target()};
    args.insert(args.end(), command.begin(), command.end());
    EXPECT_EQ(run(args).code, -1);
  }
  // That host's names are as they were.
  const nlohmann::json after = agentBoard();
  EXPECT_EQ(after, before) << after.dump();
}

// The agent offers no remote authentication configuration: the
// configuration query reaches it and ends with its 86.
TEST_F(RemoteIdentity, AuthenticationConfigurationOfAnotherHostEndsWith86) {
  const RunResult r = run({target(), "getauthconfig", kAgentPort0, kSwitch});
  EXPECT_EQ(r.code, 86);
  EXPECT_EQ(r.out, "\nERROR: unable to retrieve authentication configuration; status = 56.\n");
}

// The agent refuses the authentication configuration and state queries
// (86); the list, the requests carrying a password and the start are this
// host's only (122, nothing sent). No password reaches that host's driver,
// console or files, nor a file of this host.
constexpr const char* kDhchapPassword = "Rk5nQuillwortDace";
constexpr const char* kDhchapRemotePassword = "Hy2cBrambleFinch";
const kvttest::Secret kPasswords[] = {{"the local password", kDhchapPassword},
                                      {"the remote password", kDhchapRemotePassword}};

TEST_F(RemoteIdentity, AuthenticationQueriesEndWith86AndNoPasswordIsSent) {
  const std::string local = std::string(kDhchapPassword) + "\n";
  struct Row {
    std::vector<std::string> args;
    std::string input;
    int code;
  };
  const std::vector<Row> rows = {
      {{"getauthconfig", kAgentPort0, kSwitch}, "", 86},
      {{"getauthstatus", kAgentPort0, kSwitch}, "", 86},
      {{"authconfiglist", kAgentPort0}, "", 122},
      {{"setauthconfig", kAgentPort0, kSwitch, "1", "-", "default"}, local, 122},
      {{"setauthconfig", kAgentPort0, kSwitch, "1", kDhchapPassword, "timeout", "30"}, "", 86},
      {{"setpassword", kAgentPort0, kSwitch, "1", "3", "0", "1", "-"}, local, 122},
      {{"setpassword", kAgentPort0, kSwitch, "2", "3", "0", "1", kDhchapRemotePassword}, "", 122},
      {{"deleteauthconfig", kAgentPort0, kSwitch, "1", kDhchapPassword}, "", 122},
      {{"initiateauth", kAgentPort0, kSwitch}, "", 122},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    std::vector<std::string> args = {target()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const RunResult r = run(args, row.input);
    EXPECT_EQ(r.code, row.code) << r.out;
    for (const kvttest::Secret& secret : kPasswords) EXPECT_EQ(kvttest::FindSecret(r.out, secret), "") << r.out;
  }
  agent_->Interrupt();
  EXPECT_EQ(agent_->Wait(20000), 0) << agent_->Output();
  for (const kvttest::Secret& secret : kPasswords)
    EXPECT_EQ(kvttest::FindSecret(agent_->Output(), secret), "") << agent_->Output();
  plat::setSystemRoot(agentRoot_->path());
  std::vector<simhw::LoggedRequest> driverRequests;
  for (uint32_t code = 0x80000330; code <= 0x80000334; ++code)
    for (const simhw::LoggedRequest& r : simhw::requestsWithCode(code)) driverRequests.push_back(r);
  plat::setSystemRoot(client_);
  EXPECT_TRUE(driverRequests.empty()) << driverRequests.front().name;
  for (const fs::path& root : {client_, agentRoot_->path()})
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file() || it->is_symlink()) continue;
      const std::string bytes = kvttest::readFile(it->path());
      for (const kvttest::Secret& secret : kPasswords) EXPECT_EQ(kvttest::FindSecret(bytes, secret), "") << it->path();
    }
}

// Volatile names in effect on that host (the 16Gb board takes them at
// once; its agent, started again, knows the port by them): a
// fabric-assigned port name is refused with the four lines of WWN
// management before any firmware parameter is written.
TEST_F(RemoteIdentity, FabricAssignedNameWaitsWhileVolatileNamesAreActive) {
  constexpr const char* kVolatilePort = "10:00:00:1f:2b:0a:00:a1";
  RunResult r = run({target(), "changewwn", kAgentPort0, kVolatilePort, "20:00:00:1f:2b:0a:00:a1", "0"});
  ASSERT_EQ(r.code, 0) << r.out;
  agent_->Stop();
  agent_ = std::make_unique<kvttest::AgentProcess>(std::vector<std::string>{"-debug"}, agentRoot_->path());
  ASSERT_TRUE(agent_->WaitUntilServing(port_)) << agent_->Output();
  r = run({target(), "readwwn", kVolatilePort, "3"});
  EXPECT_EQ(r.out, "\nReading current WWNs...\n\n\nCurrent WWNs: Volatile\n\n"
                   "WWPN: 10:00:00:1f:2b:0a:00:a1\nWWNN: 20:00:00:1f:2b:0a:00:a1\n");
  r = run({target(), "setfwparam", kVolatilePort, "fa-pwwn", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, std::string("\nSet FW Parameter fa-pwwn=1 for ") + kVolatilePort + "\n\n" +
                       "\nERROR: FA-PWWN configuration is not allowed at this time. If current WWPN is\n"
                       "fabric-assigned, reset the port and execute the command again. Otherwise, use\n"
                       "the ChangeWWN command to restore the non-volatile WWNs. FA-PWWN configuration\n"
                       "is not allowed while volatile WWNs are active.\n\n");
  plat::setSystemRoot(agentRoot_->path());
  const nlohmann::json board = simhw::readBoardState(0);
  plat::setSystemRoot(client_);
  EXPECT_FALSE(board.contains("faPwwn")) << board.dump();
}

}  // namespace
}  // namespace portcmdtest
