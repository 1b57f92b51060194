// Every program of the staged tree on a folder that was never set up (a
// mistyped KVT_SYSTEM_ROOT, a forgotten kvtroot setup): one line naming the
// folder and kvtroot setup, a non-zero exit, and nothing created there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plat/root.h"
#include "testsupport/Accounts.h"
#include "testsupport/TempRoot.h"
#include "KvtrootRun.h"

namespace {

namespace fs = std::filesystem;

// Every name below a folder, or nothing when there is no folder.
std::vector<std::string> NamesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    names.push_back(fs::relative(it->path(), folder).string());
  return names;
}

struct Program {
  const char* path;  // below the staged tree
  std::vector<std::string> args;
};
const Program kPrograms[] = {
    {"Portcmd", {"listhbas"}},        {"Hostagent", {"-debug"}}, {"Plugwatch", {}},
    {"Modeset", {"-zelvaport"}},      {"SVManager", {}},         {"lunmountx", {"/mount"}},
    {"Common/NODA2Service", {}},      {"kvtroot", {"show"}},     {"kvtroot", {"reg", "HKLM\\SOFTWARE"}},
    {"cimsim", {"--base", "fc", "--http", "0"}},
};

TEST(ProgramsOnNoRoot, EachRefusesAFolderThatWasNeverSetUpAndCreatesNothing) {
  const auto& programs = kPrograms;
  const fs::path outputs = plat::systemRoot();
  const fs::path missing = outputs / "typo" / "root";
  const fs::path empty = outputs / "empty";
  const fs::path others = outputs / "others";
  fs::create_directories(empty);
  fs::create_directories(others);
  std::ofstream(others / "notes.txt") << "not a host\n";
  const std::string setUp = ": run kvtroot setup to prepare it (KVT_SYSTEM_ROOT names the root)\n";
  struct Folder {
    fs::path path;
    std::string line;  // after the program's name
  };
  const Folder folders[] = {
      {missing, ": there is no system root " + missing.string() + setUp},
      {empty, ": " + empty.string() + " is not a system root set up by kvtroot setup" + setUp},
      {others, ": " + others.string() + " is not a system root set up by kvtroot setup" + setUp},
  };
  for (const Folder& folder : folders) {
    const std::vector<std::string> before = NamesBelow(folder.path);
    for (const Program& p : programs) {
      SCOPED_TRACE(folder.path.string() + " " + p.path);
      const kvtroottest::KvtrootRun run = kvtroottest::RunStaged(p.path, folder.path, p.args, outputs);
      EXPECT_EQ(run.code, plat::kRootRefusedExitCode);
      EXPECT_EQ(run.out, fs::path(p.path).filename().string() + folder.line);
      EXPECT_EQ(NamesBelow(folder.path), before);
      EXPECT_FALSE(fs::exists(missing.parent_path()));
    }
  }
}

// A run of a staged program as the other account (its output kept in
// 'outputs', a folder that account may write).
kvtroottest::KvtrootRun RunAsOtherAccount(const Program& p, const fs::path& root, const fs::path& outputs) {
  const fs::path result = outputs / "as-other-account.result";
  kvtroottest::KvtrootRun run;
  if (!kvttest::asOtherAccount([&] {
        const kvtroottest::KvtrootRun r = kvtroottest::RunStaged(p.path, root, p.args, outputs);
        std::ofstream(result, std::ios::trunc) << r.code << '\n' << r.out;
        return true;
      }))
    return run;
  std::istringstream in(kvttest::readFile(result));
  in >> run.code;
  in.ignore(1);
  run.out.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(result);
  return run;
}

// A root set up the usual way by one account (the folder open to all, its
// registry hive owner-only), used by another: every program refuses it at
// its start with the one line, instead of going on without its settings,
// and creates nothing there; kvtroot setup refuses it too.
TEST(ProgramsOnNoRoot, EachRefusesAnotherAccountsRootWhoseRegistryItCannotRead) {
  const fs::path outputs = plat::systemRoot() / "outputs";
  fs::create_directories(outputs);
  fs::permissions(outputs, fs::perms::all);
  const fs::path root = plat::systemRoot() / "another";
  ASSERT_EQ(kvtroottest::RunStaged("kvtroot", root, {"setup"}, outputs).code, 0);
  const fs::path hive = root / "registry" / "HKLM.reg";
  ASSERT_EQ(fs::status(hive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Without the machine's root account this account plays the other one:
  // the hive is then closed to itself.
  if (!kvttest::otherAccountAvailable()) fs::permissions(hive, fs::perms::none);
  const std::string line = ": the system root " + root.string() +
                           " cannot be read by this account: use a root of its own (KVT_SYSTEM_ROOT), prepared by "
                           "kvtroot setup\n";
  std::vector<Program> programs(std::begin(kPrograms), std::end(kPrograms));
  programs.push_back({"kvtroot", {"setup"}});
  const std::vector<std::string> before = NamesBelow(root);
  for (const Program& p : programs) {
    SCOPED_TRACE(p.path);
    const kvtroottest::KvtrootRun run = RunAsOtherAccount(p, root, outputs);
    EXPECT_EQ(run.code, plat::kRootRefusedExitCode);
    EXPECT_EQ(run.out, fs::path(p.path).filename().string() + line);
    EXPECT_EQ(NamesBelow(root), before);
  }
  fs::permissions(hive, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
