// The root check every program makes at its start: a folder that is not a
// set-up root (missing, empty, holding other files, a file, or one the
// account cannot read) is refused with one line and a non-zero exit, and
// nothing is created there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plat/paths.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;

// Every name below a folder (the folder itself when it is a file).
std::vector<std::string> Contents(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return fs::exists(folder, ec) ? std::vector<std::string>{"(a file)"} : names;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    names.push_back(fs::relative(it->path(), folder).string());
  return names;
}

struct Checked {
  int code = -1;
  std::string err;  // what it wrote on stderr
};

// requireSetUpRoot in a child process on 'root', as 'account' when given
// (the machine's root account plays another account).
Checked CheckInChild(const fs::path& root, uid_t account) {
  const fs::path err = fs::temp_directory_path() / ("root-check-" + std::to_string(getpid()) + ".err");
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(90);
    // The child's root is 'root' (switching makes the folder: a missing one
    // is taken away again, so the check meets it as a program would).
    std::error_code ec;
    const bool existed = fs::exists(fs::symlink_status(root, ec));
    plat::setSystemRoot(root);
    if (!existed) fs::remove(root, ec);
    if (account != 0 && (setresgid(account, account, account) != 0 || setresuid(account, account, account) != 0)) _exit(91);
    plat::requireSetUpRoot();
    _exit(0);
  }
  Checked c;
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) c.code = WEXITSTATUS(status);
  c.err = kvttest::readFile(err);
  fs::remove(err);
  return c;
}

TEST(RootCheck, AFolderThatIsNoSetUpRootIsRefusedAndLeftAsItWas) {
  const fs::path base = plat::systemRoot() / "folders";
  fs::create_directories(base);
  const std::string program = plat::executablePath().filename().string();
  const std::string setUp = "run kvtroot setup to prepare it (KVT_SYSTEM_ROOT names the root)\n";
  // The machine's root account reads every folder: an ordinary account plays the one that may not.
  const uid_t ordinary = geteuid() == 0 ? 65534 : 0;
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> make;
    plat::RootState state;
    std::string line;  // after "<program>: "; empty: accepted
  };
  const Row rows[] = {
      {"missing", [](const fs::path&) {}, plat::RootState::Absent, "there is no system root <folder>: " + setUp},
      {"empty", [](const fs::path& f) { fs::create_directories(f); }, plat::RootState::NotSetUp,
       "<folder> is not a system root set up by kvtroot setup: " + setUp},
      {"other-files",
       [](const fs::path& f) {
         fs::create_directories(f / "registry");
         std::ofstream(f / "notes.txt") << "mine\n";
       },
       plat::RootState::NotSetUp, "<folder> is not a system root set up by kvtroot setup: " + setUp},
      {"a-file", [](const fs::path& f) { std::ofstream(f) << "not a folder\n"; }, plat::RootState::NotSetUp,
       "<folder> is not a system root set up by kvtroot setup: " + setUp},
      {"a-mark-folder", [](const fs::path& f) { fs::create_directories(f / plat::kRootMarkFile); },
       plat::RootState::NotSetUp, "<folder> is not a system root set up by kvtroot setup: " + setUp},
      {"unreadable",
       [&](const fs::path& f) {
         fs::create_directories(f);
         std::ofstream(f / plat::kRootMarkFile) << "set up\n";
         chmod(f.c_str(), ordinary != 0 ? 0700 : 0);
       },
       plat::RootState::Unreadable,
       "the system root <folder> cannot be read by this account: use a root of its own (KVT_SYSTEM_ROOT), prepared by "
       "kvtroot setup\n"},
      {"set-up",
       [](const fs::path& f) {
         fs::create_directories(f);
         std::ofstream(f / plat::kRootMarkFile) << "set up\n";
       },
       plat::RootState::SetUp, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path folder = base / r.name;
    r.make(folder);
    const std::vector<std::string> before = Contents(folder);
    const bool asOrdinary = r.state == plat::RootState::Unreadable && ordinary != 0;
    if (!asOrdinary) {
      EXPECT_EQ(plat::rootState(folder), r.state);
    }
    const Checked c = CheckInChild(folder, asOrdinary ? ordinary : 0);
    std::string line = r.line;
    if (const size_t at = line.find("<folder>"); at != std::string::npos) line.replace(at, 8, folder.string());
    EXPECT_EQ(c.code, line.empty() ? 0 : plat::kRootRefusedExitCode);
    EXPECT_EQ(c.err, line.empty() ? "" : program + ": " + line);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(Contents(folder), before) << "the check created something there";
  }
}

}  // namespace
