// Against the management agent of another host: an agent on 127.0.0.2 in a
// system root of its own (its own computer name and lab), and this
// process's program naming that host with h=. The remote host's
// attributes print as that host itself prints them; its port list is the
// one its agent gives.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/Agent.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;

// Its lab: one 8Gb board whose port has a WWN of its own.
class RemoteHost : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    StartOnePortAgent();
  }
};

// The default lab, under a host name of its own (so its names differ from
// this host's).
class RemoteDefaultLab : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    StartAgent("HOSTB");
  }
  simhw::Lab agentLab() {
    agentRoot_->activate();
    simhw::Lab lab = simhw::currentLab();
    plat::setSystemRoot(client_);
    return lab;
  }
};

// Its lab: an adapter that carries the older FCoE chip, whose chip knows
// 40 FCFs.
class RemoteChipHost : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    simhw::LabBuilder lab;
    lab.fcAdapter("ost", 0xFE05, 2);
    const uint8_t wwpn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0c, 0x00, 0x01};
    std::copy(std::begin(wwpn), std::end(wwpn), lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.begin());
    StartAgent("HOSTC", lab.build());
    agentRoot_->activate();
    simhw::updateBoardState(0, [](nlohmann::json& s) { s["chip"]["fcfCount"] = 40; });
    plat::setSystemRoot(client_);
  }
  static constexpr const char* kChipPort = "10:00:00:1f:2b:0c:00:01";
};

// The agent names its host's six ports (0x0182) and describes each (the
// program adds the library's closing empty line).
TEST_F(RemoteDefaultLab, ListHbasListsTheHostsPorts) {
  const RunResult r = runProgram({target(), "listhbas"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, DefaultLabListOfAgent("HOSTB", agentLab()) + "\n");
}

// A second host made as a user makes one (kvtroot setup --name HOSTB
// --serve ADDRESS, then its agent), with no file edited by hand: added to
// this host's host file by its address, and listed through h=.
TEST_F(RemoteDefaultLab, ASecondHostMadeByKvtrootIsAddedAndListedByItsAddress) {
  const std::string host = address_ + ":" + std::to_string(port_);
  const RunResult added = runProgram({"addhost", host});
  EXPECT_EQ(added.code, 0);
  EXPECT_EQ(added.out, "Added " + host + " (HOSTB) to host file\n\n");
  const RunResult listed = runProgram({"h=" + host, "listhbas"});
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out, DefaultLabListOfAgent("HOSTB", agentLab()) + "\n");
}

// Each attribute command prints over the agent exactly what the agent's
// host prints for itself (its program adds the library's closing empty
// line), its host name included.
TEST_F(RemoteHost, AttributeCommandsPrintTheHostsOwnAttributes) {
  struct Case {
    std::vector<std::string> command;
    std::string hostNameRow;  // empty: the command shows no host name
  };
  const Case cases[] = {
      {{"hbaattributes", kAgentPort0}, "\nHost Name                     : HOSTA\n"},
      {{"portattributes", kAgentPort0}, ""},
      {{"portstatistics", kAgentPort0}, ""},
      {{"serverattributes"}, "\nHost Name                   : HOSTA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0]);
    std::vector<std::string> args = {target()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const RunResult remote = run(args);
    EXPECT_EQ(remote.code, 0);
    if (!c.hostNameRow.empty()) {
      EXPECT_NE(remote.out.find(c.hostNameRow), std::string::npos) << remote.out;
    }
    const RunResult local = runProgram(c.command, "", agentRoot_->path());
    EXPECT_EQ(local.code, 0);
    EXPECT_EQ(remote.out + "\n", local.out);
  }
}

// Eight connections to the agent that send nothing lock no one out: the
// program's connection takes the slot of the oldest, at once.
TEST_F(RemoteHost, EightIdleConnectionsDoNotLockOutAClient) {
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in agent{};
    agent.sin_family = AF_INET;
    agent.sin_port = htons(port_);
    ASSERT_EQ(::inet_pton(AF_INET, kAgentAddress, &agent.sin_addr), 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&agent), sizeof agent), 0);
    idle.push_back(fd);
  }
  // Their connects completed first, so the agent takes them in first.
  const auto started = std::chrono::steady_clock::now();
  const RunResult r = run({target(), "hbaattributes", kAgentPort0});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("\nHost Name                     : HOSTA\n"), std::string::npos) << r.out;
  EXPECT_LT(took, std::chrono::seconds(15));
  for (int fd : idle) ::close(fd);
}

// The FIP and FCF commands over the agent print what the host prints for
// itself (the FCF list of 40 comes in two reads, 32 then 40); a FIP change
// made over the agent is that host's.
TEST_F(RemoteChipHost, FipAndFcfCommandsPrintTheHostsOwnSettings) {
  for (const char* command : {"getfcfinfo", "getfipparams"}) {
    SCOPED_TRACE(command);
    const RunResult remote = run({target(), command, kChipPort});
    EXPECT_EQ(remote.code, 0) << remote.out;
    const RunResult local = runProgram({command, kChipPort}, "", agentRoot_->path());
    EXPECT_EQ(local.code, 0);
    EXPECT_EQ(remote.out + "\n", local.out);
  }
  EXPECT_NE(run({target(), "getfcfinfo", kChipPort}).out.find("\nNumber of FCFs: 40\n"), std::string::npos);
  RunResult r = run({target(), "setfipparam", kChipPort, "vlanid", "1234"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nSetFIPParam: Success\n");
  r = runProgram({"getfipparams", kChipPort}, "", agentRoot_->path());
  EXPECT_NE(r.out.find("vlanid          1234\n"), std::string::npos) << r.out;
}

// The DCB, priority-group and FCoE commands on the agent host's FCoE
// function print over the agent what that host prints for itself, before
// and after changes made over the agent; this host's function keeps its
// own settings.
TEST_F(RemoteDefaultLab, DcbCommandsReadAndChangeTheHostsOwnSettings) {
  agentRoot_->activate();
  const std::string port = PortWwn(kCna0Fcoe0);
  plat::setSystemRoot(client_);
  const std::string ownPort = PortWwn(kCna0Fcoe0);
  const std::vector<std::vector<std::string>> reads = {
      {"getdcbparams", port}, {"getpginfo", port}, {"getfipparams", port}, {"getfcfinfo", port}};
  auto readsMatchTheHost = [&](const char* when) {
    for (const std::vector<std::string>& command : reads) {
      SCOPED_TRACE(command[0] + " " + when);
      std::vector<std::string> args = {target()};
      args.insert(args.end(), command.begin(), command.end());
      const RunResult remote = run(args);
      EXPECT_EQ(remote.code, 0) << remote.out;
      const RunResult local = runProgram(command, "", agentRoot_->path());
      EXPECT_EQ(local.code, 0) << local.out;
      EXPECT_EQ(remote.out + "\n", local.out);
    }
  };
  const std::string ownBefore = run({"getdcbparams", ownPort}).out + run({"getpginfo", ownPort}).out;
  readsMatchTheHost("before");
  struct Change {
    std::vector<std::string> command;
    std::string shows;  // in the host's own getdcbparams, getpginfo or getfipparams
  };
  const Change changes[] = {
      {{"setdcbparam", port, "pfcenable", "0"}, "PFC Enabled\t\tpfcenable\t"},
      {{"setcnapgbw", port, "30", "70", "0", "0", "0", "0", "0", "0"}, " 0\t\t30\t\t"},
      {{"setdcbpriority", port, "3", "3", "0,1,2,4,5,6,7", "-", "-", "-", "-", "-", "-"}, " 1\t\t70\t\t0,1,2,4,5,6,7\n"},
      {{"setfipparam", port, "vlanid", "1234"}, "vlanid          1234\n"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.command[0]);
    std::vector<std::string> args = {target()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.code, 0) << r.out;
    std::string hostOwn;
    for (const char* read : {"getdcbparams", "getpginfo", "getfipparams"})
      hostOwn += runProgram({read, port}, "", agentRoot_->path()).out;
    EXPECT_NE(hostOwn.find(c.shows), std::string::npos) << hostOwn;
  }
  readsMatchTheHost("after");
  EXPECT_EQ(run({"getdcbparams", ownPort}).out + run({"getpginfo", ownPort}).out, ownBefore);
  // The defaults asked over the agent are the host's adapter defaults.
  auto hostDcb = [&] {
    return runProgram({"getdcbparams", port}, "", agentRoot_->path()).out +
           runProgram({"getpginfo", port}, "", agentRoot_->path()).out;
  };
  const std::string changed = hostDcb();
  const RunResult defaults = run({target(), "setdcbparam", port, "defaults"});
  EXPECT_EQ(defaults.code, 0) << defaults.out;
  EXPECT_EQ(defaults.out, "\nCNA DCB defaults are set successfully.\n");
  const std::string remoteDefaults = hostDcb();
  EXPECT_NE(remoteDefaults, changed);
  EXPECT_EQ(runProgram({"setdcbparam", port, "defaults"}, "", agentRoot_->path()).code, 0);
  EXPECT_EQ(hostDcb(), remoteDefaults);
}

// An agent's reply holds at most 15 FCFs of a converged function: a longer
// list is never cut; the agent answers it 191.
TEST_F(RemoteDefaultLab, ConvergedFcfListThroughTheAgentFitsItsReply) {
  agentRoot_->activate();
  const std::string port = PortWwn(kCna0Fcoe0);
  plat::setSystemRoot(client_);
  struct Case {
    uint32_t fcfs;
    int code;
    std::string outStart;
  };
  const Case cases[] = {
      {15, 0, "\nNumber of FCFs: 15\n"},
      {16, 191, "\nERROR: <191>: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fcfs);
    agentRoot_->activate();
    ASSERT_TRUE(simhw::updateBoardState(kCna0Fcoe0, [&](nlohmann::json& s) { s["fcfCount"] = c.fcfs; }));
    plat::setSystemRoot(client_);
    const RunResult r = run({target(), "getfcfinfo", port});
    EXPECT_EQ(r.code, c.code) << r.out.substr(0, 200);
    EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out.substr(0, 200);
  }
}

}  // namespace
}  // namespace portcmdtest
