// kvtroot over a root whose registry hive has a line that cannot be read:
// set-up writes its defaults around it, never over it, and every command
// that reads the registry names the file and the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/eventlog.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"
#include "KvtrootRun.h"

namespace {

namespace fs = std::filesystem;
using plat::reg::Hive;

using kvtroottest::KvtrootRun;

KvtrootRun kvtroot(const std::vector<std::string>& args) {
  return kvtroottest::RunStaged("kvtroot", plat::systemRoot(), args);
}

// The number of the line of 'file' that is 'text'; 0 when none is.
unsigned lineOf(const fs::path& file, const std::string& text) {
  std::ifstream in(file);
  std::string line;
  for (unsigned n = 1; std::getline(in, line); ++n)
    if (line == text) return n;
  return 0;
}

// Forget this process's parsed hives, so the next call reads the files again.
void rereadFromDisk() { plat::setSystemRoot(plat::systemRoot()); }

TEST(KvtrootRegistry, SetupLeavesAValueItCannotReadAndNamesItsLine) {
  kvttest::TempRoot root("kvtroot");
  const fs::path hive = plat::reg::hiveFile(Hive::LocalMachine);
  const std::string damaged = "\"SecureMgmt\"=dword:0000001g";
  fs::create_directories(hive.parent_path());
  std::ofstream(hive) << "[SOFTWARE\\Korvat\\SVManager]\n"
                         "\"LocalModeOnly\"=dword:00000001\n"
                      << damaged << "\n";

  const KvtrootRun setup = kvtroot({"setup"});
  EXPECT_EQ(setup.code, 1) << setup.out;
  const unsigned line = lineOf(hive, damaged);
  ASSERT_NE(line, 0u) << "the damaged line is gone";
  const std::string told = "kvtroot: " + hive.string() + ": line " + std::to_string(line) +
                           ": the value \"SecureMgmt\" of [SOFTWARE\\Korvat\\SVManager] could not be read; the line is kept as it was\n";
  EXPECT_NE(setup.out.find(told), std::string::npos) << setup.out;
  EXPECT_NE(setup.out.find("kvtroot: the value \"SecureMgmt\" of [SOFTWARE\\Korvat\\SVManager] may stand on a line that could not be "
                           "read; it is left as it is: mend the line and run kvtroot setup again\n"),
            std::string::npos)
      << setup.out;

  rereadFromDisk();
  EXPECT_FALSE(plat::reg::getDword(Hive::LocalMachine, plat::kProductKey, "SecureMgmt")) << "set-up wrote a default over it";
  EXPECT_EQ(plat::reg::getDword(Hive::LocalMachine, plat::kProductKey, "LocalModeOnly"), 1u);
  EXPECT_EQ(plat::reg::getDword(Hive::LocalMachine, plat::kProductKey, "Appro"), 0u);
  EXPECT_TRUE(plat::reg::getString(Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue));

  for (const std::vector<std::string>& args : {std::vector<std::string>{"show"}, {"reg", plat::kProductKey}}) {
    SCOPED_TRACE(args[0]);
    const KvtrootRun run = kvtroot(args);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out.find(told), 0u) << run.out;
  }

  // Mended by hand: set-up runs clean and keeps the mended value.
  std::string text = kvttest::readFile(hive);
  text.replace(text.find(damaged), damaged.size(), "\"SecureMgmt\"=dword:00000001");
  std::ofstream(hive, std::ios::trunc) << text;
  const KvtrootRun again = kvtroot({"setup"});
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_EQ(again.out.find("kvtroot: "), std::string::npos) << again.out;
  rereadFromDisk();
  EXPECT_EQ(plat::reg::getDword(Hive::LocalMachine, plat::kProductKey, "SecureMgmt"), 1u);
}

}  // namespace
