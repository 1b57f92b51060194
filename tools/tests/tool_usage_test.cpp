// The tools' own usage: a help request prints it on standard output and
// ends with 0; a call the tool cannot run prints it on standard error and
// ends with 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plat/process.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;

struct UsageRun {
  int code = -1;
  std::string out;  // standard output only
};

UsageRun RunForUsage(const fs::path& folder, const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {(kvttest::stageDir() / program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const fs::path out = folder / (program + ".out");
  std::error_code ec;
  fs::remove(out, ec);
  plat::SpawnOptions options;
  options.stdoutPath = out.string();
  UsageRun r;
  const int pid = plat::spawnProcess(argv, options);
  if (pid > 0 && !plat::waitProcess(pid, 60000, &r.code)) r.code = -2;
  r.out = kvttest::readFile(out);
  return r;
}

TEST(ToolUsage, AHelpRequestSucceedsAndAWrongCallFails) {
  kvttest::TempRoot root("usage");
  struct Row {
    const char* program;
    std::vector<std::string> args;
    int code;  // 0: the usage on standard output; 2: nothing there
  };
  const Row rows[] = {
      {"kvtroot", {"--help"}, 0},
      {"kvtroot", {"help"}, 0},
      {"kvtroot", {"-h"}, 0},
      {"kvtroot", {"setup", "--help"}, 0},
      {"kvtroot", {}, 2},
      {"kvtroot", {"setpu"}, 2},
      {"kvtroot", {"setup", "--labfile", "x"}, 2},
      {"cimsim", {"--help"}, 0},
      {"cimsim", {"help"}, 0},
      {"cimsim", {}, 2},
      {"cimsim", {"--base", "converged", "--http", "99999"}, 2},
      {"kvtimagegen", {"--help"}, 0},
      {"kvtimagegen", {"-h"}, 0},
      {"kvtimagegen", {}, 2},
      {"kvtimagegen", {"all", "120"}, 2},
  };
  for (const Row& row : rows) {
    std::string call = row.program;
    for (const std::string& a : row.args) call += " " + a;
    SCOPED_TRACE(call);
    const UsageRun r = RunForUsage(root.path(), row.program, row.args);
    EXPECT_EQ(r.code, row.code);
    if (row.code == 0)
      EXPECT_EQ(r.out.rfind(std::string("usage: ") + row.program + " ", 0), 0u) << r.out;
    else
      EXPECT_EQ(r.out, "");
  }
}

}  // namespace
