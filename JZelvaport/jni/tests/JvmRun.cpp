#include "JvmRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "JvmPaths.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"
#include "plat/filelock.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/Agent.h"
#include "testsupport/TempRoot.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace jnitest {

namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

constexpr const char* kAgentAddress = "127.0.0.2";
constexpr const char* kAgentName = "JNIAGENT";
constexpr const char* kCimAddress = "127.0.0.3";
constexpr const char* kCimName = "JNICIMHOST";
constexpr const char* kCimUser = "jnicim";

std::string Hex(const std::array<uint8_t, 8>& b) {
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", b[i]);
  return text;
}

// kvtroot of the staged tree in 'root'; empty, or what it printed on failure.
std::string Kvtroot(const std::filesystem::path& root, std::vector<std::string> args) {
  args.insert(args.begin(), (kvttest::stageDir() / "kvtroot").string());
  plat::SpawnOptions options;
  options.extraEnv[plat::kSystemRootEnv] = root.string();
  options.stdoutPath = (root / "kvtroot.out").string();
  options.stderrToStdout = true;
  const int pid = plat::spawnProcess(args, options);
  int code = -1;
  if (pid <= 0 || !plat::waitProcess(pid, 60000, &code) || code != 0)
    return "kvtroot failed: " + kvttest::readFile(root / "kvtroot.out");
  return "";
}

// The Fibre Channel ports of a root's lab: WWN and SCSI port, in order.
std::vector<std::pair<std::array<uint8_t, 8>, int>> FcPorts(const std::filesystem::path& root) {
  std::vector<std::pair<std::array<uint8_t, 8>, int>> ports;
  const simhw::Lab lab = simhw::loadLabFile((root / "simhw" / "lab.json").string());
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fc) ports.emplace_back(f.fc.wwpn, f.scsiPort);
  return ports;
}

}  // namespace

std::string SetUpRoot(const std::filesystem::path& root, const std::vector<std::string>& args) {
  return Kvtroot(root, args);
}

struct LabHosts::Agent {
  kvttest::TempRoot root{"jniagent"};
  std::unique_ptr<kvttest::AgentProcess> process;
};

LabHosts::LabHosts() {
  why_ = Start();
  ready_ = why_.empty();
}

std::string LabHosts::Start() {
  const std::filesystem::path client = plat::systemRoot();
  if (std::string why = Kvtroot(client, {"setup"}); !why.empty()) return why;
  const auto local = FcPorts(client);
  if (local.empty()) return "no Fibre Channel port in the lab";
  localWwn_ = Hex(local[0].first);
  localScsiPort_ = static_cast<uint32_t>(local[0].second);

  agent_ = new Agent;
  port_ = kvttest::freeTcpPort();
  agent_->root.activate();
  // The default lab under another computer name has names of its own.
  if (std::string why = Kvtroot(agent_->root.path(), {"setup", "--name", kAgentName}); !why.empty()) return why;
  kvttest::serveAgentOn(kAgentAddress, port_);
  const auto remote = FcPorts(agent_->root.path());
  if (remote.size() < 2) return "the agent's lab has fewer than two Fibre Channel ports";
  agentWwn_ = Hex(remote[0].first);
  agentDownWwn_ = Hex(remote[1].first);
  // That port's link never comes up.
  const auto down = static_cast<uint32_t>(remote[1].second);
  simhw::updateBoardState(down, [](nlohmann::json& state) { state["linkUpNever"] = true; });
  simhw::setLinkState(down, false);
  agent_->process = std::make_unique<kvttest::AgentProcess>(std::vector<std::string>{"-debug"}, agent_->root.path());
  plat::setSystemRoot(client);
  setenv(plat::kSystemRootEnv, client.c_str(), 1);
  if (!agent_->process->WaitUntilServing(port_)) return "the agent did not serve: " + agent_->process->Output();
  return "";
}

LabHosts::~LabHosts() {
  if (agent_ && agent_->process) agent_->process->Stop();
  delete agent_;
}

std::vector<std::string> LabHosts::Properties() const {
  return {"kvt.wwn=" + localWwn_, "kvt.agent.port=" + std::to_string(port_), "kvt.agent.wwn=" + agentWwn_,
          "kvt.agent.down=" + agentDownWwn_, std::string("kvt.agent.name=") + kAgentName,
          "kvt.agent.root=" + (agent_ ? agent_->root.path().string() : std::string())};
}

Run RunCases(Library library, ClassPath classPath, const std::vector<std::string>& caseClasses,
             const std::vector<std::string>& properties) {
  std::string command;
  if (library == Library::Fake) command += "LD_LIBRARY_PATH=" + Quote(kFakeDir) + " ";
  // The VM handles its own SIGSEGV (null checks, safepoints): the sanitizer
  // leaves it to the VM, and stops at its first report.
  if (*kSanitizerPreload != '\0')
    command += "LD_PRELOAD=" + Quote(kSanitizerPreload) +
               " ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:abort_on_error=1"
               " UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ";
  command += Quote(kJava) + " -Xcheck:jni -Xshare:auto -XX:TieredStopAtLevel=1";
  command += " -Djava.library.path=" + Quote(std::string(kStageCommon) + ":" + kHarnessDir);
  for (const std::string& p : properties) command += " " + Quote("-D" + p);
  command += " -cp " + Quote(classPath == ClassPath::Fixtures ? kFixturesJar : kClassSetupJar) + " Cases";
  for (const std::string& c : caseClasses) command += " " + c;
  command += " 2>&1";
  Run run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

void ExpectClean(const Run& run) {
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("FATAL"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("FAIL "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("AddressSanitizer"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("failed: 0"), std::string::npos) << run.output;
}

struct CimHost::Host {
  explicit Host(const nlohmann::json& fixture) : server(fixture, kCimAddress) {}
  cimsim::TestHost server;
  std::filesystem::path secret;
  std::vector<std::string> properties;
};

CimHost::CimHost() {
  const simhw::Lab lab = simhw::defaultLab(kCimName);
  const simhw::Adapter* adapter = nullptr;
  const simhw::Function* fc = nullptr;
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (fc == nullptr && f.kind == simhw::FunctionKind::Fc) adapter = &a, fc = &f;
  if (fc == nullptr) {
    why_ = "no Fibre Channel port in the CIM host's lab";
    return;
  }
  cimsim::HostProfile profile;
  profile.hostName = kCimName;
  profile.user = kCimUser;
  profile.password = kPassword;
  host_ = std::make_unique<Host>(cimsim::fixtureFromLab(lab, profile));
  host_->secret = plat::rootPath("jni-cim-secret");
  const int fd = plat::openOwnerOnly(host_->secret.c_str(), false);
  const bool written = fd >= 0 && plat::writeAllToFd(fd, kPassword);
  if (fd >= 0) close(fd);
  if (!written) {
    why_ = "cannot write " + host_->secret.string();
    return;
  }
  host_->properties = {std::string("kvt.cim.address=") + kCimAddress,
                       "kvt.cim.port=" + std::to_string(host_->server.httpPort),
                       std::string("kvt.cim.user=") + kCimUser,
                       "kvt.cim.namespace=" + profile.providerNamespace,
                       "kvt.cim.secret=" + host_->secret.string(),
                       std::string("kvt.cim.name=") + kCimName,
                       "kvt.cim.wwn=" + Hex(fc->fc.wwpn),
                       "kvt.cim.node=" + Hex(fc->fc.wwnn),
                       "kvt.cim.serial=" + adapter->serial};
}

CimHost::~CimHost() {
  if (host_ && !host_->secret.empty()) {
    std::error_code ec;
    std::filesystem::remove(host_->secret, ec);
  }
}

std::vector<std::string> CimHost::Properties() const { return host_ ? host_->properties : std::vector<std::string>{}; }

std::vector<std::string> CimHost::Operations() const {
  std::vector<std::string> operations;
  if (host_)
    for (const auto& request : host_->server.server.requests()) operations.push_back(request.value("operation", ""));
  return operations;
}

}  // namespace jnitest
