#include "plat/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/text.h"
#include "plat/types.h"
#include "procstat.h"

extern char** environ;

namespace plat {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Children of this process. Only pids we started are ever reaped here, so
// that other code's children (popen, system) keep their own wait.

std::mutex g_childMu;
std::set<int> g_children;
std::map<int, int> g_exitCodes;  // reaped children: pid -> exit code
// The file each child may leave its whole 32-bit exit code in (see
// exitProcessWithCode): pid -> host path.
std::map<int, std::string> g_exitCodeFiles;
uint64_t g_exitCodeFileCount = 0;

// With g_childMu held: a name for the next child's exit-code file, below
// the system root.
std::string nextExitCodeFileLocked() {
  const fs::path folder = rootPath("proc/exitcodes");
  std::error_code ec;
  fs::create_directories(folder, ec);
  return (folder / (std::to_string(::getpid()) + "-" + std::to_string(++g_exitCodeFileCount))).string();
}

// With g_childMu held, for a child that exited with 'code' (the kernel's 8
// bits): the code it wrote to its file when the file's low byte agrees,
// else 'code'. The file is gone afterwards.
int wholeExitCodeLocked(int pid, int code, bool exited) {
  auto it = g_exitCodeFiles.find(pid);
  if (it == g_exitCodeFiles.end()) return code;
  const std::string file = std::move(it->second);
  g_exitCodeFiles.erase(it);
  unsigned long whole = 0;
  bool read = false;
  // Only the child's own regular file: a pipe planted at the name is
  // never waited on.
  if (FILE* f = openRegularStream(file, "r")) {
    read = std::fscanf(f, "%lu", &whole) == 1;
    std::fclose(f);
    std::remove(file.c_str());
  }
  if (!exited || !read || static_cast<int>(whole & 0xFF) != code) return code;
  return static_cast<int>(static_cast<uint32_t>(whole));
}

int decodeWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// With g_childMu held: reap 'pid' when it is a child of ours that ended.
// Returns true when its exit code is known.
bool reapLocked(int pid, int* exitCode) {
  if (auto it = g_exitCodes.find(pid); it != g_exitCodes.end()) {
    if (exitCode) *exitCode = it->second;
    return true;
  }
  if (!g_children.count(pid)) return false;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid) {
    int code = wholeExitCodeLocked(pid, decodeWaitStatus(status), WIFEXITED(status));
    g_children.erase(pid);
    g_exitCodes[pid] = code;
    if (exitCode) *exitCode = code;
    return true;
  }
  if (r < 0 && errno == ECHILD) {
    // Reaped behind our back (SIGCHLD ignored): the code is lost.
    wholeExitCodeLocked(pid, -1, false);
    g_children.erase(pid);
    g_exitCodes[pid] = -1;
    if (exitCode) *exitCode = -1;
    return true;
  }
  return false;
}

bool osProcessAlive(int pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  detail::ProcStat stat;
  if (!detail::readProcStat(pid, &stat)) return false;
  return stat.state != 'Z' && stat.state != 'X';
}

// ---------------------------------------------------------------------------
// Program lookup.

bool isExecutableFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

bool endsWithExe(const std::string& s) {
  return s.size() > 4 && iequals(std::string_view(s).substr(s.size() - 4), ".exe");
}

// The file a program text names, trying the name without ".exe" as well.
std::optional<fs::path> existingProgram(const std::string& text) {
  std::error_code ec;
  fs::path p = hostPath(text);
  if (fs::exists(p, ec)) return p;
  if (endsWithExe(text)) {
    fs::path bare = hostPath(text.substr(0, text.size() - 4));
    if (fs::exists(bare, ec)) return bare;
  }
  return std::nullopt;
}

// Resolve argv[0] to a host path; on failure sets lastError.
std::optional<fs::path> resolveProgram(const std::string& name) {
  if (name.empty()) {
    setLastError(err::kInvalidParameter);
    return std::nullopt;
  }
  std::optional<fs::path> found;
  if (name.find_first_of("/\\:") == std::string::npos) {
    // A bare name: the program's own folder, the current folder, then PATH.
    std::vector<fs::path> folders{executablePath().parent_path()};
    std::error_code ec;
    folders.push_back(fs::current_path(ec));
    if (const char* path = std::getenv("PATH")) {
      std::string_view rest(path);
      while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) folders.emplace_back(std::string(dir));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
      }
    }
    for (const fs::path& dir : folders) {
      auto candidate = existingProgram((dir / name).string());
      if (candidate && isExecutableFile(*candidate)) {
        found = candidate;
        break;
      }
      if (candidate && !found) found = candidate;  // exists but not runnable
    }
  } else {
    found = existingProgram(name);
  }
  if (!found) {
    setLastError(err::kFileNotFound);
    return std::nullopt;
  }
  if (!isExecutableFile(*found)) {
    setLastError(err::kAccessDenied);
    return std::nullopt;
  }
  return found;
}

bool isServiceShellVariable(std::string_view name) { return name.rfind("KVT_SCM_", 0) == 0; }

// The child's environment: ours without the service shell's variables,
// with 'extra' added or replacing.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    if (isServiceShellVariable(name) || extra.count(std::string(name))) continue;
    env.emplace_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

int openForChild(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Put 'fd' on 'target' for exec (in the child). dup2 onto itself would keep
// the close-on-exec flag.
void redirect(int fd, int target) {
  if (fd == target)
    ::fcntl(fd, F_SETFD, 0);
  else
    ::dup2(fd, target);
}

// Mark every descriptor from 3 up close-on-exec (in the child, between fork
// and exec: async-signal-safe calls only).
void closeInheritedDescriptors(int keepFd, int maxFd) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0) return;
#endif
  for (int fd = 3; fd < maxFd; ++fd)
    if (fd != keepFd) ::close(fd);
}

// ---------------------------------------------------------------------------
// Console control events: a signal handler writes the signal number into a
// pipe, and a thread of its own calls the handlers, as Windows calls them on
// a new thread.

std::mutex g_ctrlMu;
std::vector<std::function<bool(uint32_t)>> g_ctrlHandlers;  // oldest first
int g_ctrlPipe[2] = {-1, -1};

void onCtrlSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = ::write(g_ctrlPipe[1], &b, 1);
  errno = saved;
}

void endProcessFor(int sig) {
  std::fflush(nullptr);
  if (sig == SIGINT) {
    // Die of SIGINT itself, so that a shell waiting for us sees an interrupt.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::kill(::getpid(), SIGINT);
  }
  ::_exit(128 + sig);
}

void ctrlThread() {
  for (;;) {
    unsigned char b = 0;
    ssize_t n = ::read(g_ctrlPipe[0], &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    int sig = b;
    uint32_t event = sig == SIGINT ? kCtrlCEvent : kCtrlBreakEvent;
    std::vector<std::function<bool(uint32_t)>> handlers;
    {
      std::lock_guard<std::mutex> lock(g_ctrlMu);
      handlers = g_ctrlHandlers;
    }
    bool handled = false;
    for (auto it = handlers.rbegin(); it != handlers.rend() && !handled; ++it) handled = (*it)(event);
    if (!handled) endProcessFor(sig);
  }
}

bool startCtrlDelivery() {
  if (::pipe2(g_ctrlPipe, O_CLOEXEC) != 0) {
    setLastError(statusFromErrno(errno));
    return false;
  }
  ::fcntl(g_ctrlPipe[1], F_SETFL, O_NONBLOCK);  // a flood of signals must not block the handler
  std::thread(ctrlThread).detach();
  struct sigaction sa {};
  sa.sa_handler = onCtrlSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGQUIT, &sa, nullptr);
  return true;
}

}  // namespace

int spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty()) {
    setLastError(err::kInvalidParameter);
    return 0;
  }
  auto program = resolveProgram(argv[0]);
  if (!program) return 0;

  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are allowed.
  std::map<std::string, std::string> extraEnv = options.extraEnv;
  {
    std::lock_guard<std::mutex> lock(g_childMu);
    extraEnv[kExitCodeFileEnv] = nextExitCodeFileLocked();
  }
  const std::string exitCodeFile = extraEnv[kExitCodeFileEnv];
  std::vector<std::string> env = childEnvironment(extraEnv);
  std::vector<char*> argvPtrs, envPtrs;
  for (const std::string& a : argv) argvPtrs.push_back(const_cast<char*>(a.c_str()));
  argvPtrs.push_back(nullptr);
  for (const std::string& e : env) envPtrs.push_back(const_cast<char*>(e.c_str()));
  envPtrs.push_back(nullptr);
  std::string programPath = program->string();
  const std::string workingDirectory = options.workingDirectory.empty() ? std::string() : hostPath(options.workingDirectory).string();

  int inFd = -1, outFd = -1;
  auto closeRedirects = [&] {
    if (inFd >= 0) ::close(inFd);
    if (outFd >= 0) ::close(outFd);
  };
  if (!options.stdinPath.empty() && (inFd = openForChild(options.stdinPath, O_RDONLY)) < 0) {
    setLastError(statusFromErrno(errno));
    return 0;
  }
  if (!options.stdoutPath.empty() &&
      (outFd = openForChild(options.stdoutPath, O_WRONLY | O_CREAT | O_APPEND)) < 0) {
    setLastError(statusFromErrno(errno));
    closeRedirects();
    return 0;
  }
  // The child reports a failed exec through this pipe; it closes on success.
  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    setLastError(statusFromErrno(errno));
    closeRedirects();
    return 0;
  }
  struct rlimit rl {};
  int maxFd = (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < 65536) ? static_cast<int>(rl.rlim_cur) : 65536;

  // No signal may run our handlers in the child before exec.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::unique_lock<std::mutex> childLock(g_childMu);
  pid_t pid = ::fork();
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.newProcessGroup) ::setpgid(0, 0);
    if (inFd >= 0) redirect(inFd, 0);
    if (outFd >= 0) {
      redirect(outFd, 1);
      if (options.stderrToStdout) redirect(outFd, 2);
    }
    closeInheritedDescriptors(errPipe[1], maxFd);
    if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) {
      int e = errno;
      [[maybe_unused]] ssize_t n = ::write(errPipe[1], &e, sizeof e);
      ::_exit(127);
    }
    ::execve(programPath.c_str(), argvPtrs.data(), envPtrs.data());
    int e = errno;
    [[maybe_unused]] ssize_t n = ::write(errPipe[1], &e, sizeof e);
    ::_exit(127);
  }
  int forkErrno = errno;
  if (pid > 0) {
    g_exitCodes.erase(pid);  // a reused pid: the old code is not this child's
    g_children.insert(pid);
    g_exitCodeFiles[pid] = exitCodeFile;
  }
  childLock.unlock();
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(errPipe[1]);
  closeRedirects();
  if (pid < 0) {
    ::close(errPipe[0]);
    setLastError(statusFromErrno(forkErrno));
    return 0;
  }
  int execErrno = 0;
  ssize_t n;
  do {
    n = ::read(errPipe[0], &execErrno, sizeof execErrno);
  } while (n < 0 && errno == EINTR);
  ::close(errPipe[0]);
  if (n > 0) {
    int ignored;
    waitProcess(pid, kInfinite, &ignored);
    setLastError(statusFromErrno(execErrno));
    return 0;
  }
  return pid;
}

std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0, n = line.size();
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < n && isBlank(line[i])) ++i;
  if (i >= n) return args;

  // The program name: no backslash rules, quotes only group.
  std::string program;
  bool quoted = false;
  for (; i < n; ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && isBlank(c)) break;
    program.push_back(c);
  }
  args.push_back(std::move(program));

  for (;;) {
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) break;
    std::string arg;
    quoted = false;
    while (i < n) {
      char c = line[i];
      if (c == '\\') {
        size_t run = 0;
        while (i < n && line[i] == '\\') {
          ++run;
          ++i;
        }
        if (i < n && line[i] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2) {
            arg.push_back('"');
            ++i;
          }
          // An even run leaves the quote to the next round.
        } else {
          arg.append(run, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && isBlank(c)) break;
      arg.push_back(c);
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

bool processAlive(int pid) {
  if (pid <= 0) return false;
  {
    std::lock_guard<std::mutex> lock(g_childMu);
    if (reapLocked(pid, nullptr)) return false;
  }
  if (osProcessAlive(pid)) return true;
  // A child of ours that ended between the two looks is a zombie now: reap
  // it, so that no zombie outlives the answer "ended".
  std::lock_guard<std::mutex> lock(g_childMu);
  reapLocked(pid, nullptr);
  return false;
}

uint64_t processStartTime(int pid) {
  if (pid <= 0) return 0;
  detail::ProcStat stat;
  return detail::readProcStat(pid, &stat) ? stat.startTime : 0;
}

bool waitProcess(int pid, uint32_t timeoutMs, int* exitCode) {
  if (pid <= 0) {
    setLastError(err::kInvalidParameter);
    return false;
  }
  int code = -1;
  auto finished = [&]() -> bool {
    {
      std::lock_guard<std::mutex> lock(g_childMu);
      if (reapLocked(pid, &code)) return true;
      if (g_children.count(pid)) return false;  // our child, still running
    }
    code = -1;
    return !osProcessAlive(pid);
  };
  auto done = [&] {
    if (exitCode) *exitCode = code;
    return true;
  };
  if (finished()) return done();

  using Steady = std::chrono::steady_clock;
  const bool infinite = timeoutMs == kInfinite;
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  auto remainingMs = [&]() -> int {
    if (infinite) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left > 0 ? static_cast<int>(std::min<int64_t>(left, 1 << 30)) : 0;
  };

  // A pid file descriptor becomes readable when the process ends, child or not.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    int wait = remainingMs();
    if (pidfd >= 0) {
      struct pollfd p {pidfd, POLLIN, 0};
      int r = ::poll(&p, 1, wait);
      if (r > 0) {
        // The process the descriptor names has ended (even if its pid is
        // already someone else's): a child is reapable now.
        ::close(pidfd);
        if (!finished()) code = -1;
        return done();
      }
      if (r < 0 && errno != EINTR) {
        ::close(pidfd);
        pidfd = -1;
      }
    } else {
      // No pid descriptors: look again in short real-time steps.
      std::this_thread::sleep_for(std::chrono::milliseconds(wait < 0 ? 5 : std::min(wait, 5)));
    }
    if (finished()) {
      if (pidfd >= 0) ::close(pidfd);
      return done();
    }
    if (!infinite && remainingMs() == 0) break;
  }
  if (pidfd >= 0) ::close(pidfd);
  setLastError(err::kWaitTimeout);
  return false;
}

bool waitProcessOnClock(int pid, uint32_t timeoutMs, int* exitCode) {
  if (timeoutMs == kInfinite) return waitProcess(pid, kInfinite, exitCode);
  const Deadline deadline(timeoutMs);
  for (;;) {
    const uint32_t slice = deadline.passed() ? 0 : static_cast<uint32_t>(deadline.sliceMs());
    if (waitProcess(pid, slice, exitCode)) return true;
    if (lastError() != err::kWaitTimeout || deadline.passed()) return false;
    deadline.idle();
  }
}

void exitProcessWithCode(uint32_t code) {
  if (const char* file = std::getenv(kExitCodeFileEnv); file && *file) {
    writeRegularFile(file, std::to_string(code) + "\n");
  }
  std::fflush(nullptr);
  std::exit(static_cast<int>(code & 0xFF));
}

bool getExitCodeProcess(int pid, uint32_t* exitCode) {
  std::lock_guard<std::mutex> lock(g_childMu);
  int code = -1;
  if (reapLocked(pid, &code)) {
    if (exitCode) *exitCode = static_cast<uint32_t>(code);
    return true;
  }
  if (!g_children.count(pid)) {
    setLastError(err::kInvalidParameter);
    return false;
  }
  if (exitCode) *exitCode = kStillActiveExitCode;
  return true;
}

bool killProcess(int pid, bool hard) {
  if (pid <= 0) {
    setLastError(err::kInvalidParameter);
    return false;
  }
  if (::kill(pid, hard ? SIGKILL : SIGTERM) != 0) {
    setLastError(errno == ESRCH ? err::kInvalidParameter : statusFromErrno(errno));
    return false;
  }
  return true;
}

bool setConsoleCtrlHandler(std::function<bool(uint32_t)> handler) {
  static std::once_flag started;
  static bool ok = false;
  std::call_once(started, [] { ok = startCtrlDelivery(); });
  if (!ok) return false;
  std::lock_guard<std::mutex> lock(g_ctrlMu);
  if (handler)
    g_ctrlHandlers.push_back(std::move(handler));
  else
    g_ctrlHandlers.clear();
  return true;
}

}  // namespace plat
