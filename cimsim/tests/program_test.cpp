// The cimsim program's command line: a port it cannot serve on is refused
// with the usage text (exit 2) before anything listens, never wrapped into
// another port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/process.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace {

TEST(CimSimProgram, PortsItCannotServeOnAreRefused) {
  const std::string program = (kvttest::stageDir() / "cimsim").string();
  const std::string out = plat::rootPath("cimsim-out.txt").string();
  const std::vector<std::vector<std::string>> rows = {
      {"--http", "70000"}, {"--http", "65536"}, {"--http", "80x"}, {"--http", ""},
      {"--http", "+80"},   {"--http", "-2"},    {"--https", "99999", "--cert", "c.pem", "--key", "k.pem"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> argv = {program, "--base", "bare"};
    argv.insert(argv.end(), row.begin(), row.end());
    plat::SpawnOptions options;
    options.stdoutPath = out;
    options.stderrToStdout = true;
    std::filesystem::remove(out);
    const int pid = plat::spawnProcess(argv, options);
    ASSERT_GT(pid, 0);
    int code = -1;
    // A refused line ends at once; one that serves would run until killed.
    if (!plat::waitProcess(pid, 20000, &code)) {
      plat::killProcess(pid);
      plat::waitProcess(pid, 20000, &code);
      ADD_FAILURE() << row[0] << " " << row[1] << ": it served";
    }
    const std::string printed = kvttest::readFile(out);
    EXPECT_EQ(code, 2) << row[0] << " " << row[1] << ": " << printed;
    EXPECT_EQ(printed.find("serving"), std::string::npos) << row[0] << " " << row[1] << ": " << printed;
    EXPECT_NE(printed.find("usage: cimsim"), std::string::npos) << row[0] << " " << row[1] << ": " << printed;
  }
}

}  // namespace
