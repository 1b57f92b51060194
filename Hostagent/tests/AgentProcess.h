// A Hostagent process of the staged build, run in a system root of its
// own, for the tests that need the real program: its console output goes
// to a file the test reads.
#pragma once
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "plat/process.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace agenttest {

class AgentProcess {
 public:
  AgentProcess(const std::vector<std::string>& args, const std::filesystem::path& root) {
    output_ = root / ("hostagent-" + std::to_string(++count_) + ".out");
    std::vector<std::string> argv{(kvttest::stageDir() / "Hostagent").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    plat::SpawnOptions options;
    options.extraEnv[plat::kSystemRootEnv] = root.string();
    options.stdoutPath = output_.string();
    options.stderrToStdout = true;
    pid_ = plat::spawnProcess(argv, options);
  }
  ~AgentProcess() {
    if (pid_ > 0 && plat::processAlive(pid_)) {
      plat::killProcess(pid_);
      plat::waitProcess(pid_, 5000, nullptr);
    }
  }
  AgentProcess(const AgentProcess&) = delete;
  AgentProcess& operator=(const AgentProcess&) = delete;

  int pid() const { return pid_; }
  std::string Output() const {
    std::ifstream in(output_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Real-time wait for a text in the output.
  bool WaitForOutput(const std::string& text, int ms = 20000) const {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Interrupt() const { ::kill(pid_, SIGINT); }
  // The exit code, or -1 when the process has not ended in time.
  int Wait(uint32_t ms = 20000) {
    int code = -1;
    if (!plat::waitProcess(pid_, ms, &code)) return -1;
    pid_ = 0;
    return code;
  }

 private:
  static inline int count_ = 0;
  int pid_ = 0;
  std::filesystem::path output_;
};

}  // namespace agenttest
