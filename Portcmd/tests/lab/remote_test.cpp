// Against the management agent of another host: an agent on 127.0.0.2 in a
// system root of its own (its own computer name and lab), and this
// process's program, in the default lab's root, naming that host with h=.
// The remote host's attributes print as that host itself prints them.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "PortcmdLab.h"
#include "plat/process.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "simhw/Lab.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;

constexpr const char* kAgentAddress = "127.0.0.2";
constexpr const char* kAgentHostName = "HOSTA";
constexpr const char* kAgentPort0 = "10:00:00:1f:2b:0a:00:01";

// A port free on every address, so that agents of tests running side by
// side never meet on one.
uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t length = sizeof a;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0;
  ::close(fd);
  return ok ? ntohs(a.sin_port) : 0;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RemoteHost : public PortcmdLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    const fs::path client = plat::systemRoot();
    agentRoot_ = std::make_unique<kvttest::TempRoot>("hosta");
    // Its lab: one 8Gb board whose port has a WWN of its own.
    simhw::LabBuilder lab;
    lab.fcAdapter("fc-hosta", 0xF100, 1);
    const uint8_t wwpn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01};
    std::copy(std::begin(wwpn), std::end(wwpn), lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.begin());
    const fs::path labFile = agentRoot_->path() / "hosta-lab.json";
    std::ofstream(labFile) << simhw::toJson(lab.build()).dump(2);
    ASSERT_EQ(prepareRoot(agentRoot_->path(), {"--name", kAgentHostName, "--lab", labFile.string()}), 0);
    // The agent serves on its host's own address.
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "ProcRmReqs", 1);
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "IpPort", port_);
    reg::setMultiString(reg::Hive::LocalMachine, plat::kHostFactsKey, "HostAddresses", {kAgentAddress});
    reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "BindToHostAddress", 1);
    plat::setSystemRoot(client);

    agentOutput_ = agentRoot_->path() / "hostagent.out";
    plat::SpawnOptions options;
    options.extraEnv[plat::kSystemRootEnv] = agentRoot_->path().string();
    options.stdoutPath = agentOutput_.string();
    options.stderrToStdout = true;
    agent_ = plat::spawnProcess({(kvttest::stageDir() / "Hostagent").string(), "-debug"}, options);
    ASSERT_GT(agent_, 0);
    ASSERT_TRUE(serving()) << ReadFile(agentOutput_);
  }

  void TearDown() override {
    if (agent_ > 0 && plat::processAlive(agent_)) {
      ::kill(agent_, SIGINT);
      if (!plat::waitProcess(agent_, 10000, nullptr)) plat::killProcess(agent_);
    }
    PortcmdLab::TearDown();
  }

  // The agent's start-up line, waited for in real time.
  bool serving() const {
    const std::string line = "OOB started on port " + std::to_string(port_) + ", status=00000000";
    for (int waited = 0; waited < 20000; waited += 20) {
      if (ReadFile(agentOutput_).find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string target() const { return std::string("h=") + kAgentAddress + ":" + std::to_string(port_); }

  uint16_t port_ = 0;
  std::unique_ptr<kvttest::TempRoot> agentRoot_;
  fs::path agentOutput_;
  int agent_ = 0;
};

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

}  // namespace
}  // namespace portcmdtest
