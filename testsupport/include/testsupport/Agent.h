// Agents and other programs of the staged build, for the tests that need
// the real program:
// the settings that make a root an agent host on an address of its own,
// and the agent process, whose console output goes to a file the test
// reads. A port to serve on: kvttest::freeTcpPort (TempRoot.h).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvttest {

// In the current root: the agent takes remote requests on 'port', and the
// root is a host of its own on 'address' (its agent listens there and its
// clients speak from there).
void serveAgentOn(const std::string& address, uint16_t port);

// A staged program ('name' in the stage folder) run in the given system
// root, its console output (standard error too) in a file of that root;
// killed at the end of the object's life when it is still running.
class StagedProcess {
 public:
  StagedProcess(const std::string& name, const std::vector<std::string>& args, const std::filesystem::path& root);
  ~StagedProcess();
  StagedProcess(const StagedProcess&) = delete;
  StagedProcess& operator=(const StagedProcess&) = delete;

  int pid() const { return pid_; }
  std::string Output() const;
  // Real-time wait for a text in the output.
  bool WaitForOutput(const std::string& text, int ms = 20000) const;
  void Interrupt() const;
  // Asks a still-running program to end (Ctrl-C) and waits for it.
  void Stop(uint32_t ms = 10000);
  // The exit code, or -1 when the process has not ended in time.
  int Wait(uint32_t ms = 20000);

 private:
  int pid_ = 0;
  std::filesystem::path output_;
};

// A Hostagent process run in the given system root.
class AgentProcess : public StagedProcess {
 public:
  AgentProcess(const std::vector<std::string>& args, const std::filesystem::path& root)
      : StagedProcess("Hostagent", args, root) {}
  // Real-time wait for the line the agent prints once its server is up.
  bool WaitUntilServing(uint16_t port, int ms = 20000) const;
};

}  // namespace kvttest
