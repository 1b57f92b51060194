// Replacing a file that holds secrets: whatever step fails or is cut short,
// the file is the old one whole or the new one whole, owner-only, and no
// temporary file is left behind by a step that failed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/filelock.h"
#include "plat/root.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files in the folder besides 'keep'.
std::vector<std::string> Others(const fs::path& folder, const fs::path& keep) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path() != keep) names.push_back(entry.path().filename().string());
  return names;
}

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = plat::systemRoot() / "replace";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "secret.dat";
    ASSERT_TRUE(plat::replaceOwnerOnlyFile(file_.string(), "old contents\n"));
  }
  void TearDown() override { plat::setReplaceFileTestHook({}); }

  fs::path folder_;
  fs::path file_;
};

// Two writers whose steps interleave (the second runs while the first is
// between its write and its rename): each writes a file of its own, so
// both succeed and the file ends whole as the last rename left it.
TEST_F(ReplaceFile, InterleavedWritersEachReplaceItWhole) {
  const std::string first(5000, 'a');
  const std::string second(3000, 'b');
  bool nested = false;
  bool secondOk = false;
  plat::setReplaceFileTestHook([&](const std::string&) {
    if (nested) return true;
    nested = true;
    secondOk = plat::replaceOwnerOnlyFile(file_.string(), second);
    return true;
  });
  EXPECT_TRUE(plat::replaceOwnerOnlyFile(file_.string(), first));
  EXPECT_TRUE(secondOk);
  EXPECT_EQ(ReadAll(file_), first);
  EXPECT_TRUE(Others(folder_, file_).empty());
}

// A temporary name someone prepared beforehand (a link to a file of theirs)
// is never written through.
TEST_F(ReplaceFile, APreparedTemporaryNameIsNotFollowed) {
  const fs::path elsewhere = plat::systemRoot() / "elsewhere.txt";
  std::ofstream(elsewhere) << "theirs";
  fs::create_symlink(elsewhere, file_.string() + ".tmp");
  EXPECT_TRUE(plat::replaceOwnerOnlyFile(file_.string(), "new contents\n"));
  EXPECT_EQ(ReadAll(elsewhere), "theirs");
  EXPECT_EQ(ReadAll(file_), "new contents\n");
  struct stat info {};
  ASSERT_EQ(lstat(file_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A disk that takes no more (the file size limit stands in for it): the
// old file stays whole, the call fails, no temporary file stays.
TEST_F(ReplaceFile, AFullDiskLeavesTheOldFileWhole) {
  const struct {
    const char* what;
    rlim_t room;  // bytes a file may hold
  } rows[] = {{"no room at all", 0}, {"room for part of it", 100}, {"one byte short", 4095}};
  const std::string contents(4096, 'n');
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    struct rlimit limit = saved;
    limit.rlim_cur = row.room;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool ok = plat::replaceOwnerOnlyFile(file_.string(), contents);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadAll(file_), "old contents\n");
    EXPECT_TRUE(Others(folder_, file_).empty());
  }
  std::signal(SIGXFSZ, previous);
}

// What a writer that died leaves (its temporary file, unlocked) goes with
// the next replacement once a minute old; the file of a writer still at
// work (locked), or one just made, stays.
TEST_F(ReplaceFile, TemporariesOfWritersThatDiedGoOnceOld) {
  const struct {
    const char* what;
    bool locked;
    int ageSeconds;
    bool stays;
  } rows[] = {{"abandoned an hour ago", false, 3600, false},
              {"abandoned just now", false, 0, true},
              {"a writer at work for an hour", true, 3600, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path temp = file_.string() + ".tmp.Ab12Cd";
    std::ofstream(temp) << "partial";
    fs::last_write_time(temp, fs::file_time_type::clock::now() - std::chrono::seconds(row.ageSeconds));
    int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (row.locked) {
      ASSERT_TRUE(plat::lockFileRange(fd, 0, 0, true));
    }
    EXPECT_TRUE(plat::replaceOwnerOnlyFile(file_.string(), "new contents\n"));
    EXPECT_EQ(fs::exists(temp), row.stays);
    EXPECT_EQ(ReadAll(file_), "new contents\n");
    ::close(fd);
    fs::remove(temp);
  }
}

}  // namespace
