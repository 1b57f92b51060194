// The host files' readers hold one line at most, whatever a line of the
// file holds: a line of megabytes read between two host lines leaves the
// heap as flat as the two lines alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostfiles/HostFiles.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/HeapPeak.h"

namespace {

using hostfiles::HostFile;

constexpr size_t kJunkBytes = size_t{8} << 20;
constexpr size_t kFlatBytes = size_t{64} << 10;

class ReaderMemory : public ::testing::TestWithParam<HostFile> {
 protected:
  void SetUp() override {
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                         plat::kDefaultInstallFolder);
    const std::filesystem::path folder = plat::hostPath(plat::kDefaultInstallFolder);
    std::filesystem::create_directories(folder);
    // Written a piece at a time: the test holds no copy of the junk either.
    std::ofstream out(folder / hostfiles::FileName(GetParam()), std::ios::binary);
    out << "10.1.1.1,5988,u,,n,a\n";
    const std::string piece(4096, 'A');
    for (size_t n = 0; n < kJunkBytes; n += piece.size()) out << piece;
    out << "\n10.1.1.2,5988,u,,n,b\n";
  }
};

TEST_P(ReaderMemory, AHugeLineIsPassedOverWithoutBeingHeld) {
  kvttest::heap::StartPeak();
  std::vector<std::string> each;
  hostfiles::ReadEachLine(GetParam(), [&](std::string_view line) { each.emplace_back(line); });
  const size_t eachPeak = kvttest::heap::StopPeak();
  kvttest::heap::StartPeak();
  const hostfiles::FileLines read = hostfiles::ReadLines(GetParam());
  const size_t linesPeak = kvttest::heap::StopPeak();
  const std::vector<std::string> expected = {"10.1.1.1,5988,u,,n,a", "10.1.1.2,5988,u,,n,b"};
  EXPECT_EQ(each, expected);
  EXPECT_EQ(std::vector<std::string>(read.lines.begin(), read.lines.end()), expected);
  EXPECT_LT(eachPeak, kFlatBytes);
  EXPECT_LT(linesPeak, kFlatBytes);
}

INSTANTIATE_TEST_SUITE_P(BothFiles, ReaderMemory, ::testing::Values(HostFile::HostList, HostFile::CimHosts));

}  // namespace
