// kvtimagegen as a lab's script runs it (the staged program): the size of a
// big image is a whole number of MiB from 1 to 1024; any other argument is
// refused with the usage line and no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plat/process.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;

int Imagegen(const fs::path& folder, std::vector<std::string> args) {
  args.insert(args.begin(), (kvttest::stageDir() / "kvtimagegen").string());
  plat::SpawnOptions options;
  options.stdoutPath = (folder / "kvtimagegen.out").string();
  options.stderrToStdout = true;
  int code = -1;
  const int pid = plat::spawnProcess(args, options);
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(pid > 0 && plat::waitProcess(pid, 60000, &code));
  return code;
}

TEST(Kvtimagegen, BigImageSizesOutsideTheRangeAreRefused) {
  kvttest::TempRoot root("imagegen");
  const fs::path file = root.path() / "big.all";
  for (const char* size : {"0", "1025", "17592186044416", "-1", "x", "2x", ""}) {
    EXPECT_EQ(Imagegen(root.path(), {"big", size, file.string()}), 2) << '"' << size << '"';
    EXPECT_FALSE(fs::exists(file)) << '"' << size << '"';
  }
  ASSERT_EQ(Imagegen(root.path(), {"big", "1", file.string()}), 0);
  // One area of 1 MiB of content, its own word and the file's seal word.
  EXPECT_EQ(fs::file_size(file), (1u << 20) + 128 + 4 + 4);
}

}  // namespace
