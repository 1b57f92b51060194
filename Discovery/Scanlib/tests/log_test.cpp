// The discovery log: the mask, the header, the line form.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <string>

#include "ScanTest.h"
#include "plat/paths.h"
#include "plat/text.h"
#include "plat/version.h"
#include "scan/DiscoLog.h"
#include "scanlib/scanlib.h"
#include "testsupport/TempRoot.h"

namespace {

// Checks which messages reach the discovery log, how the file begins and how one line is built.
// The file tests set the mode first and then register a callback, which builds the engine, so the
// mode is in place when logging starts. The line tests call DiscoLogLine directly and need no
// file. The fake clock's fixed start makes the expected times plain text.
std::filesystem::path LogFile() { return plat::hostPath(std::string(plat::kDefaultInstallFolder) + "hbadisco.log"); }

class DiscoveryLog : public ::testing::Test {
 protected:
  void SetUp() override { scantest::InstallProduct(); }
  plat::FakeClock clock_;
  plat::ScopedClock scope_{clock_};
  scantest::ScriptedLibrary library_;
};

TEST_F(DiscoveryLog, ModeZeroWritesNoFile) {
  scantest::SetLogMode(0);
  HBADisc_RegisterCallBack(nullptr, 0, nullptr);  // builds the engine
  // Even a message of all classes is dropped, and not so much as the header is written.
  scan::DiscoLog(0xFFFFFFFF, nullptr, "a message");
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(DiscoveryLog, OnlyTheSelectedClassesAreWritten) {
  scantest::SetLogMode(0x200);
  HBADisc_RegisterCallBack(nullptr, 0, nullptr);
  ASSERT_EQ(scan::DiscoLogPath(), LogFile().string());
  // One shared bit is enough: 0x212 contains 0x200 and is written, while 0x02 has no bit in common
  // with the mode and is not.
  scan::DiscoLog(0x212, nullptr, "cycle summary");
  scan::DiscoLog(0x02, nullptr, "in-band detail");
  EXPECT_TRUE(scantest::Logged("cycle summary"));
  EXPECT_FALSE(scantest::Logged("in-band detail"));
}

TEST_F(DiscoveryLog, TheFileStartsWithItsHeader) {
  scantest::SetLogMode(0x200);
  HBADisc_RegisterCallBack(nullptr, 0, nullptr);
  // Taken from the build, so the expected header follows a new version number.
  const plat::FileVersion v = plat::buildVersion();
  const std::string expected =
      plat::format("\n[ 11/14/23 22:13:20: ZELVAPORT DISCOVERY VERSION %d.%d.%d.%d ]\n\n", v[0], v[1], v[2], v[3]) +
      "Host: KVTHOST, Memory: 16.00 GB, Processor: x64 (Arch: 9), Processor Rev: 0x5507, #Processors: 4\n\n";
  // Compares the whole file, so a further line written while the engine is built would fail here.
  EXPECT_EQ(kvttest::readFile(LogFile()), expected);
}

struct LineCase {
  const char* name;
  bool withWwn;
  std::string text;
  std::string line;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class LogLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLine, IsBuiltAs) {
  plat::FakeClock clock;
  plat::ScopedClock scope(clock);
  const HBA_WWN wwn = scantest::Wwn(0x1000001f2ba1b2c3);
  EXPECT_EQ(scan::DiscoLogLine(GetParam().withWwn ? &wwn : nullptr, GetParam().text.c_str()), GetParam().line);
}

// In the last row 500 of 600 characters remain. The time is not counted among them, and the end of
// line is added after the cut.
INSTANTIATE_TEST_SUITE_P(
    DiscoveryLog, LogLine,
    ::testing::Values(
        LineCase{"GetsAnEndOfLine", false, "text", "22:13:20: text\n"},
        LineCase{"KeepsItsOwnEndOfLine", false, "text\n", "22:13:20: text\n"},
        LineCase{"CarriesTheWwnAfterTheTime", true, "text", "22:13:20:  HBA 10:00:00:1f:2b:a1:b2:c3 -  text\n"},
        LineCase{"IsCutToTheBuffer", false, std::string(600, 'x'), "22:13:20: " + std::string(500, 'x') + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
