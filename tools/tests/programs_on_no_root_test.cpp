// Every program of the staged tree on a folder that was never set up (a
// mistyped KVT_SYSTEM_ROOT, a forgotten kvtroot setup): one line naming the
// folder and kvtroot setup, a non-zero exit, and nothing created there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/root.h"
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

TEST(ProgramsOnNoRoot, EachRefusesAFolderThatWasNeverSetUpAndCreatesNothing) {
  struct Program {
    const char* path;  // below the staged tree
    std::vector<std::string> args;
  };
  const Program programs[] = {
      {"Portcmd", {"listhbas"}},        {"Hostagent", {"-debug"}}, {"Plugwatch", {}},
      {"Modeset", {"-zelvaport"}},      {"SVManager", {}},         {"lunmountx", {"/mount"}},
      {"Common/NODA2Service", {}},      {"kvtroot", {"show"}},     {"kvtroot", {"reg", "HKLM\\SOFTWARE"}},
      {"cimsim", {"--base", "fc", "--http", "0"}},
  };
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

}  // namespace
