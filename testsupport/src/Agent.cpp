/*
 * Starts staged programs on a given system root, collects what they print in a file under that
 * root, and follows them through that file and their pid. Wait sets the pid to 0 once the program
 * has ended, after which Stop and the destructor leave it alone.
 */
#include "testsupport/Agent.h"

#include <signal.h>

#include <cctype>
#include <chrono>
#include <thread>

#include "plat/host.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace kvttest {

void serveAgentOn(const std::string& address, uint16_t port) {
  namespace reg = plat::reg;
  reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "ProcRmReqs", 1);
  reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "IpPort", port);
  reg::setMultiString(reg::Hive::LocalMachine, plat::kHostFactsKey, "HostAddresses", {address});
  reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "BindToHostAddress", 1);
}

namespace {
int g_programs = 0;  // numbers the output files of one test process
}  // namespace

StagedProcess::StagedProcess(const std::string& name, const std::vector<std::string>& args,
                             const std::filesystem::path& root) {
  std::string file = name;
  for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // One count serves all programs: starting Foo and then Bar gives foo-1.out and bar-2.out.
  output_ = root / (file + "-" + std::to_string(++g_programs) + ".out");
  std::vector<std::string> argv{(stageDir() / name).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::SpawnOptions options;
  options.extraEnv[plat::kSystemRootEnv] = root.string();
  options.stdoutPath = output_.string();
  options.stderrToStdout = true;
  pid_ = plat::spawnProcess(argv, options);
}

StagedProcess::~StagedProcess() {
  if (pid_ > 0 && plat::processAlive(pid_)) {
    plat::killProcess(pid_);
    plat::waitProcess(pid_, 5000, nullptr);
  }
}

std::string StagedProcess::Output() const { return readFile(output_); }

// A bounded poll: the program is another process, whose output file gives
// no event to wait on.
bool StagedProcess::WaitForOutput(const std::string& text, int ms) const {
  // Only the sleeps count towards ms, so the time spent reading the output comes on top of it.
  for (int waited = 0; waited < ms; waited += 5) {
    if (Output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool AgentProcess::WaitUntilServing(uint16_t port, int ms) const {
  // The status is part of the text, so a start reported with another status does not count as
  // serving.
  return WaitForOutput("OOB started on port " + std::to_string(port) + ", status=00000000", ms);
}

void StagedProcess::Interrupt() const { ::kill(pid_, SIGINT); }

void StagedProcess::Stop(uint32_t ms) {
  if (pid_ > 0 && plat::processAlive(pid_)) {
    Interrupt();
    Wait(ms);
  }
}

int StagedProcess::Wait(uint32_t ms) {
  int code = -1;
  // On a timeout pid_ is kept, so that the destructor can still kill the program.
  if (!plat::waitProcess(pid_, ms, &code)) return -1;
  pid_ = 0;
  return code;
}

}  // namespace kvttest
