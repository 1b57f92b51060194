// The root check every program makes at its start: a folder that is not a
// set-up root (missing, empty, holding other files, a file, or one the
// account cannot read, its registry hive included), or whose mark is no plain file (a link another
// account planted, a folder, a pipe), is refused with one line and a
// non-zero exit, and nothing is created there; the mark is never written
// through such a name.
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
#include "testsupport/Accounts.h"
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

// What another account plants as the mark of a root of its own.
enum class MarkKind { LinkOutside, DanglingLink, Pipe, Folder };

// The file outside the planted roots a planted link names (the machine's
// root account's, owner-only) and what it holds, in the folder 'outside'
// (the test's own root, not the root planted).
fs::path OutsideFile(const fs::path& outside) { return outside / "outside-root.txt"; }
constexpr const char kOutsideText[] = "root's own\n";
fs::path DanglingTarget(const fs::path& outside) { return outside / "dangling-target"; }

// 'root' made a folder of the other account's, holding the planted mark.
void PlantMark(const fs::path& root, MarkKind kind, const fs::path& outside) {
  fs::create_directories(root);
  if (!fs::exists(OutsideFile(outside))) {
    std::ofstream(OutsideFile(outside)) << kOutsideText;
    fs::permissions(OutsideFile(outside), fs::perms::owner_read | fs::perms::owner_write);
  }
  ASSERT_TRUE(kvttest::giveToOtherAccount(root));
  const fs::path mark = root / plat::kRootMarkFile;
  using kvttest::Planted;
  switch (kind) {
    case MarkKind::LinkOutside:
      ASSERT_TRUE(kvttest::plantAsOtherAccount(mark, Planted::Link, OutsideFile(outside)));
      break;
    case MarkKind::DanglingLink:
      ASSERT_TRUE(kvttest::plantAsOtherAccount(mark, Planted::Link, DanglingTarget(outside)));
      break;
    case MarkKind::Pipe: ASSERT_TRUE(kvttest::plantAsOtherAccount(mark, Planted::Pipe)); break;
    case MarkKind::Folder: ASSERT_TRUE(kvttest::plantAsOtherAccount(mark, Planted::Folder)); break;
  }
}

TEST(RootCheck, AFolderThatIsNoSetUpRootIsRefusedAndLeftAsItWas) {
  const fs::path base = plat::systemRoot() / "folders";
  fs::create_directories(base);
  const std::string program = plat::executablePath().filename().string();
  const std::string setUp = "run kvtroot setup to prepare it (KVT_SYSTEM_ROOT names the root)\n";
  const std::string markNotFile =
      "the mark <folder>/kvtroot.setup of the system root is not a plain file (a link, a folder or a pipe): remove "
      "it, then run kvtroot setup\n";
  // The machine's root account reads every folder: an ordinary account plays the one that may not.
  const uid_t ordinary = geteuid() == 0 ? 65534 : 0;
  const fs::path outside = plat::systemRoot();
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> make;
    plat::RootState state;
    std::string line;  // after "<program>: "; empty: accepted
    bool asOrdinary = false;  // checked by the ordinary account (when this is the root account)
  };
  const std::string unreadable =
      "the system root <folder> cannot be read by this account: use a root of its own (KVT_SYSTEM_ROOT), prepared by "
      "kvtroot setup\n";
  // A root set up by another account, its hive file made with 'hiveMode'
  // and the registry folder with 'folderMode' (the usual set-up: 0600 and 0755).
  const auto otherAccountsRoot = [&](mode_t hiveMode, mode_t folderMode) {
    return [=](const fs::path& f) {
      fs::create_directories(f / "registry");
      std::ofstream(f / plat::kRootMarkFile) << "set up\n";
      const fs::path hive = f / "registry" / "HKLM.reg";
      std::ofstream(hive) << "[SOFTWARE\\Korvat\\SVManager]\n";
      // When this account is no root account it plays the other one itself:
      // what others may not use it takes from itself.
      chmod(hive.c_str(), ordinary != 0 || (hiveMode & 0004) ? hiveMode : 0);
      chmod((f / "registry").c_str(), ordinary != 0 || (folderMode & 0001) ? folderMode : 0);
    };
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
       plat::RootState::MarkNotFile, markNotFile},
      {"a-mark-linked-outside", [&](const fs::path& f) { PlantMark(f, MarkKind::LinkOutside, outside); },
       plat::RootState::MarkNotFile, markNotFile},
      {"a-dangling-mark", [&](const fs::path& f) { PlantMark(f, MarkKind::DanglingLink, outside); },
       plat::RootState::MarkNotFile, markNotFile},
      {"a-mark-pipe", [&](const fs::path& f) { PlantMark(f, MarkKind::Pipe, outside); }, plat::RootState::MarkNotFile,
       markNotFile},
      {"unreadable",
       [&](const fs::path& f) {
         fs::create_directories(f);
         std::ofstream(f / plat::kRootMarkFile) << "set up\n";
         chmod(f.c_str(), ordinary != 0 ? 0700 : 0);
       },
       plat::RootState::Unreadable, unreadable, true},
      {"another-accounts-hive", otherAccountsRoot(0600, 0755), plat::RootState::Unreadable, unreadable, true},
      {"another-accounts-registry-folder", otherAccountsRoot(0644, 0700), plat::RootState::Unreadable, unreadable,
       true},
      {"another-accounts-root-open-to-all", otherAccountsRoot(0644, 0755), plat::RootState::SetUp, "", true},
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
    const bool asOrdinary = r.asOrdinary && ordinary != 0;
    if (!asOrdinary) {
      EXPECT_EQ(plat::rootState(folder), r.state);
    }
    const Checked c = CheckInChild(folder, asOrdinary ? ordinary : 0);
    std::string line = r.line;
    for (size_t at = line.find("<folder>"); at != std::string::npos; at = line.find("<folder>"))
      line.replace(at, 8, folder.string());
    EXPECT_EQ(c.code, line.empty() ? 0 : plat::kRootRefusedExitCode);
    EXPECT_EQ(c.err, line.empty() ? "" : program + ": " + line);
    chmod(folder.c_str(), 0755);
    chmod((folder / "registry").c_str(), 0755);
    EXPECT_EQ(Contents(folder), before) << "the check created something there";
  }
}

// The mark is written under its own name only: a link, a pipe or a folder
// planted there stays as it was, nothing is written through it, and the
// call says why.
TEST(RootCheck, TheMarkIsNeverWrittenThroughALinkAPipeOrAFolder) {
  for (const MarkKind kind : {MarkKind::LinkOutside, MarkKind::DanglingLink, MarkKind::Pipe, MarkKind::Folder}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const fs::path outside = plat::systemRoot();
    kvttest::TempRoot root("planted");
    fs::remove(root.path() / plat::kRootMarkFile);
    PlantMark(root.path(), kind, outside);
    std::string error;
    EXPECT_FALSE(plat::markRootSetUp(&error));
    EXPECT_EQ(error, (root.path() / plat::kRootMarkFile).string() + ": not a plain file (a link, a folder or a pipe)");
    EXPECT_EQ(plat::rootState(root.path()), plat::RootState::MarkNotFile);
    EXPECT_EQ(kvttest::readFile(OutsideFile(outside)), kOutsideText);
    EXPECT_FALSE(fs::exists(DanglingTarget(outside)));
  }
}

}  // namespace
