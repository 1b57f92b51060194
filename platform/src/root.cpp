#include "plat/root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plat/filelock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/regularfile.h"

namespace plat {

namespace fs = std::filesystem;

namespace {
std::mutex g_rootMu;
fs::path g_root;
bool g_rootSet = false;
std::atomic<uint64_t> g_generation{1};

fs::path defaultRoot() {
  if (const char* env = std::getenv(kSystemRootEnv); env && *env) return fs::path(env);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "korvat" / "root";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / "korvat" / "root";
  return fs::temp_directory_path() / "korvat-root";
}

constexpr const char kMarkText[] =
    "This folder is a system root prepared by kvtroot setup: the programs of the suite run on it.\n";
}  // namespace

fs::path systemRoot() {
  std::lock_guard<std::mutex> lock(g_rootMu);
  if (!g_rootSet) {
    g_root = fs::absolute(defaultRoot());
    g_rootSet = true;
  }
  return g_root;
}

void setSystemRoot(const fs::path& root) {
  std::lock_guard<std::mutex> lock(g_rootMu);
  g_root = fs::absolute(root);
  g_rootSet = true;
  std::error_code ec;
  fs::create_directories(g_root, ec);
  setenv(kSystemRootEnv, g_root.c_str(), 1);
  g_generation.fetch_add(1);
}

fs::path rootPath(const fs::path& relative) { return systemRoot() / relative; }

uint64_t systemRootGeneration() { return g_generation.load(); }

RootState rootState(const fs::path& root) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) return errno == EACCES ? RootState::Unreadable : RootState::Absent;
  if (!S_ISDIR(st.st_mode)) return RootState::NotSetUp;
  if (::access(root.c_str(), R_OK | X_OK) != 0) return RootState::Unreadable;
  // The mark's own name, not what a link there leads to: a link planted to
  // a file elsewhere (or to none) makes no root, and neither a folder nor a
  // pipe is a mark.
  if (::lstat((root / kRootMarkFile).c_str(), &st) != 0) return errno == EACCES ? RootState::Unreadable : RootState::NotSetUp;
  if (!S_ISREG(st.st_mode)) return RootState::MarkNotFile;
  // Every program reads the registry first: a hive the account may not read
  // (another account's root, its hives owner-only) would let it start and
  // fail later on settings it cannot see. A hive not written yet is empty.
  for (const reg::Hive hive : reg::kAllHives)
    if (::access(reg::hiveFileUnder(root, hive).c_str(), R_OK) != 0 && errno == EACCES) return RootState::Unreadable;
  return RootState::SetUp;
}

bool markRootSetUp(std::string* error) {
  const fs::path root = systemRoot();
  std::error_code ec;
  fs::create_directories(root, ec);
  const fs::path mark = root / kRootMarkFile;
  struct stat st {};
  if (::lstat(mark.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (error != nullptr) *error = mark.string() + ": " + kNotPlainFileText;
    return false;
  }
  // Written beside the name and put in its place: never through what
  // stands under the name (a second link of an outside file).
  const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool written = false;
  if (folder >= 0) {
    FileReplacement file(folder, kRootMarkFile, 0644);
    ::close(folder);
    written = file.opened() && writeAllToFd(file.fd(), kMarkText) && file.commit();
  }
  if (!written && error != nullptr) *error = mark.string() + ": " + std::strerror(errno);
  return written;
}

std::string rootRefusal(std::string_view program, const fs::path& root, RootState state) {
  const std::string who(program), folder = root.string();
  switch (state) {
    case RootState::SetUp:
      return {};
    case RootState::Absent:
      return who + ": there is no system root " + folder + ": run kvtroot setup to prepare it (" + kSystemRootEnv +
             " names the root)";
    case RootState::NotSetUp:
      return who + ": " + folder + " is not a system root set up by kvtroot setup: run kvtroot setup to prepare it (" +
             kSystemRootEnv + " names the root)";
    case RootState::Unreadable:
      return who + ": the system root " + folder + " cannot be read by this account: use a root of its own (" +
             kSystemRootEnv + "), prepared by kvtroot setup";
    case RootState::MarkNotFile:
      return who + ": the mark " + (root / kRootMarkFile).string() + " of the system root is " + kNotPlainFileText +
             ": remove it, then run kvtroot setup";
  }
  return {};
}

void requireSetUpRoot() {
  const fs::path root = systemRoot();
  const RootState state = rootState(root);
  if (state == RootState::SetUp) return;
  const std::string line = rootRefusal(executablePath().filename().string(), root, state);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(kRootRefusedExitCode);
}

}  // namespace plat
