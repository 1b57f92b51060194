#include "plat/folderwatch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
namespace fw = plat::folderwatch;

// A watched folder of a fresh root holding the files "a" and "b".
class FolderWatch : public ::testing::Test {
 public:
  void SetUp() override {
    fs::create_directories(dir_);
    write("a", "first");
    write("b", "first");
    fw::watch(folder_);
  }
  void write(const char* name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << text;
  }
  std::optional<uint64_t> mark(const char* name, fw::Taken taken = fw::Taken::scope) const {
    return fw::mark(folder_, name, taken);
  }

  kvttest::TempRoot root_{"folderwatch"};
  fs::path dir_ = fs::path(plat::systemRoot()) / "watched";
  std::string folder_ = dir_.native();
};

// Each way a file can change moves its mark, and only its own: a look at
// an unchanged file is saved however much its neighbours change.
TEST_F(FolderWatch, AMarkMovesWithTheChangesOfItsNameAlone) {
  struct Case {
    const char* what;
    std::function<void(FolderWatch&)> change;
    bool moves;
  };
  const Case cases[] = {
      {"rewritten in place", [](FolderWatch& t) { t.write("a", "second"); }, true},
      {"another file renamed over it",
       [](FolderWatch& t) {
         t.write("a.tmp", "third");
         fs::rename(t.dir_ / "a.tmp", t.dir_ / "a");
       },
       true},
      {"renamed away", [](FolderWatch& t) { fs::rename(t.dir_ / "a", t.dir_ / "c"); }, true},
      {"removed", [](FolderWatch& t) { fs::remove(t.dir_ / "a"); }, true},
      {"truncated", [](FolderWatch& t) { fs::resize_file(t.dir_ / "a", 1); }, true},
      {"its mode changed", [](FolderWatch& t) { fs::permissions(t.dir_ / "a", fs::perms::owner_read); }, true},
      {"another file rewritten", [](FolderWatch& t) { t.write("b", "second"); }, false},
      {"a file of a longer name", [](FolderWatch& t) { t.write("ab", "x"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::permissions(dir_ / "a", fs::perms::owner_read | fs::perms::owner_write, ec);
    write("a", "first");
    const std::optional<uint64_t> before = mark("a");
    ASSERT_TRUE(before);
    ASSERT_EQ(mark("a"), before) << "no change, no move";
    c.change(*this);
    EXPECT_EQ(mark("a") != before, c.moves);
  }
}

// Inside a look the reports are taken at its first question only; a writer
// that asks for them now gets them, and so does the next look.
TEST_F(FolderWatch, ALookTakesTheReportsOnce) {
  std::optional<uint64_t> seen;
  {
    fw::Look look;
    seen = mark("a");
    write("a", "second");
    EXPECT_EQ(mark("a"), seen);
    EXPECT_NE(mark("a", fw::Taken::now), seen);
    seen = mark("a");
    write("a", "third");
  }
  EXPECT_NE(mark("a"), seen);
}

// A folder moved away or removed no longer gives marks; watched again, its
// marks differ from every mark given before.
TEST_F(FolderWatch, AFolderThatWentAwayIsWatchedAfresh) {
  struct Case {
    const char* what;
    std::function<void(FolderWatch&)> goAway;
  };
  const Case cases[] = {
      {"moved away", [](FolderWatch& t) { fs::rename(t.dir_, t.dir_.string() + ".old"); }},
      {"removed", [](FolderWatch& t) { fs::remove_all(t.dir_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<uint64_t> before = mark("a");
    ASSERT_TRUE(before);
    c.goAway(*this);
    fs::create_directories(dir_);
    write("a", "anew");
    EXPECT_FALSE(mark("a")) << "the path names another folder now";
    fw::watch(folder_);
    const std::optional<uint64_t> again = mark("a");
    ASSERT_TRUE(again);
    EXPECT_NE(again, before);
    fs::remove_all(dir_.string() + ".old");
  }
}

// A child made by fork must not take the parent's reports away from it.
TEST_F(FolderWatch, AForkedChildLeavesTheParentItsReports) {
  const std::optional<uint64_t> before = mark("a");
  write("a", "second");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)mark("a");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_NE(mark("a"), before);
}

}  // namespace
