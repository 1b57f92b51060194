// Child processes and a console control handler.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plat {

struct SpawnOptions {
  std::map<std::string, std::string> extraEnv;  // added to the inherited environment
  std::string stdoutPath;                         // host path; empty inherits
  std::string stdinPath;                          // host path; empty inherits
  bool newProcessGroup = false;
};

// Start argv[0] (host path, or a Windows path mapped by hostPath) with the
// given arguments. Returns the pid, or 0 with lastError set.
int spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});
// Split a Windows command line into arguments (quotes, backslash rules).
std::vector<std::string> splitCommandLine(const std::string& commandLine);

bool processAlive(int pid);
// Start time of a process (clock ticks since boot), 0 when it does not exist;
// with the pid it identifies a process even when pids are reused.
uint64_t processStartTime(int pid);
// Wait for a child to end; false on time-out (real time). *exitCode as
// given by the child.
bool waitProcess(int pid, uint32_t timeoutMs, int* exitCode);
bool killProcess(int pid, bool hard = true);

// Console control events (Ctrl-C is 0, Ctrl-Break 1), delivered on a thread
// of their own for SIGINT and SIGQUIT, as on Windows. The handler returns
// true when it handled the event; otherwise the process ends.
inline constexpr uint32_t kCtrlCEvent = 0;
inline constexpr uint32_t kCtrlBreakEvent = 1;
bool setConsoleCtrlHandler(std::function<bool(uint32_t)> handler);

}  // namespace plat
