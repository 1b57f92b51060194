// The side trace files: written whole, owner-only, and only ever into the
// file they made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/TraceLogFile.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TraceLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("kvt-tracelog-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// An open file stays the same file when its name changes. The second line must therefore follow
// the moved log, which fails if the name is opened again for each line.
TEST_F(TraceLogFileTest, LinesGoIntoTheFileItMadeEvenAfterItsNameIsSwapped) {
  const fs::path log = folder_ / "featuremgmt.log";
  const fs::path other = folder_ / "other.txt";
  std::ofstream(other) << "left alone\n";
  core::TraceLogFile file(log);
  ASSERT_TRUE(file.IsOpen());
  file.WriteLine("first");
  // Someone moves the log away and plants a link to another file at its name.
  fs::rename(log, folder_ / "moved.log");
  fs::create_symlink(other, log);
  file.WriteLine("second");
  EXPECT_EQ(Contents(folder_ / "moved.log"), "first\nsecond\n");
  EXPECT_EQ(Contents(other), "left alone\n");
  struct stat st {};
  // Checked under the new name, because stat on the old one would follow the link to other.txt.
  ASSERT_EQ(::stat((folder_ / "moved.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A link would lead the writes into another file. A pipe without a reader would block a plain open
// for writing, so the test would hang rather than fail.
TEST_F(TraceLogFileTest, ANameHoldingALinkOrAPipeIsNoLog) {
  const fs::path other = folder_ / "other.txt";
  std::ofstream(other) << "left alone\n";
  fs::create_symlink(other, folder_ / "linked.log");
  ASSERT_EQ(::mkfifo((folder_ / "piped.log").c_str(), 0600), 0);
  for (const char* name : {"linked.log", "piped.log"}) {
    core::TraceLogFile file(folder_ / name);
    EXPECT_FALSE(file.IsOpen()) << name;
    // Writing to a log that did not open must be harmless; the link's target is compared
    // afterwards.
    file.WriteLine("never written");
  }
  EXPECT_EQ(Contents(other), "left alone\n");
}

}  // namespace
