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
  std::string stdoutPath;                         // host path, opened for append; empty inherits
  std::string stdinPath;                          // host path; empty inherits
  bool stderrToStdout = false;                    // with stdoutPath: stderr goes to the same file
  bool newProcessGroup = false;
  std::string workingDirectory{};                 // Windows or host path; empty inherits
};

// Start argv[0] (host path, or a Windows path mapped by hostPath) with the
// given arguments. Returns the pid, or 0 with lastError set (kFileNotFound
// when the program does not exist, kAccessDenied when it cannot be run).
//
// A program name without any folder is looked for, as Windows does, in the
// folder of the running program, then the current folder, then PATH. A
// Windows name ending in ".exe" also finds the staged program without the
// extension. The child inherits no descriptor but 0, 1 and 2, no blocked or
// ignored signal, and none of the service manager's KVT_SCM_* variables
// (a process started by a service is not itself the service).
int spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});
// Split a Windows command line into arguments (quotes, backslash rules).
// The first word is the program name: it ends at the first blank, or at the
// closing quote when it begins with one, and backslashes in it are kept as
// they are. In later words 2n backslashes before a quote give n backslashes
// and the quote opens or closes a quoted part; 2n+1 give n and a literal
// quote; "" inside a quoted part gives one literal quote.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

// A dead process, and a child that ended but was not waited for, is not
// alive (the child is reaped here; waitProcess still reports its exit code).
bool processAlive(int pid);
// Start time of a process (clock ticks since boot), 0 when it does not exist;
// with the pid it identifies a process even when pids are reused.
uint64_t processStartTime(int pid);
// Wait for a process to end; false on time-out (real time: other processes
// run in real time whatever clock this one has), kInfinite waits without
// limit. *exitCode as given by the child: its exit status (all 32 bits of
// it when the child ended through exitProcessWithCode), or 128 plus the
// signal that ended it. A process that is not a child of this one has no
// exit code to read: -1.
bool waitProcess(int pid, uint32_t timeoutMs, int* exitCode);
// The same wait with its time-out on the installed clock (plat/clock.h),
// for a wait that belongs to this process's own timing (a request that
// waits a second for a child): on a fake clock the time-out passes in a
// few real milliseconds while the child runs on in real time.
bool waitProcessOnClock(int pid, uint32_t timeoutMs, int* exitCode);
// GetExitCodeProcess for a child started by spawnProcess: 259
// (kStillActiveExitCode) while it runs, then its exit code as waitProcess
// gives it. False (kInvalidParameter) for a pid that is no child of ours.
inline constexpr uint32_t kStillActiveExitCode = 259;
bool getExitCodeProcess(int pid, uint32_t* exitCode);

// Ends this process with a 32-bit exit code, as a Windows program can. The
// kernel gives the parent only the low 8 bits; a parent that started this
// process with spawnProcess reads the whole code through waitProcess and
// getExitCodeProcess. It travels in a file below the parent's system root
// that spawnProcess names in the child's environment (kExitCodeFileEnv);
// the parent takes it only when its low byte is the status the kernel gave.
inline constexpr const char* kExitCodeFileEnv = "KVT_EXIT_CODE_FILE";
[[noreturn]] void exitProcessWithCode(uint32_t code);
// hard: SIGKILL, else SIGTERM. Refuses pids below 1 (kInvalidParameter).
bool killProcess(int pid, bool hard = true);

// Console control events (Ctrl-C is 0, Ctrl-Break 1), delivered on a thread
// of their own for SIGINT and SIGQUIT, as on Windows. The handler returns
// true when it handled the event; otherwise the process ends.
//
// Handlers are called newest first until one returns true; when none does
// (or none is installed) the process ends as Windows ends it: Ctrl-C by
// SIGINT itself, Ctrl-Break with exit status 131. An empty handler removes
// every installed handler.
inline constexpr uint32_t kCtrlCEvent = 0;
inline constexpr uint32_t kCtrlBreakEvent = 1;
bool setConsoleCtrlHandler(std::function<bool(uint32_t)> handler);

}  // namespace plat
