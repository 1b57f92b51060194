/*
 * Plants a link, pipe or folder where a step under test expects its file, then checks that the
 * step refuses it in time and that a file outside keeps its content and mode.
 */
#include "testsupport/PlantedFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/Bounded.h"
#include "testsupport/TempRoot.h"

namespace kvttest {

namespace fs = std::filesystem;

void ExpectPlantRefused(const fs::path& root, const fs::path& file, const Plant& plant, const fs::path& outside,
                        const std::function<bool()>& refused) {
  SCOPED_TRACE(plant.what);
  std::ofstream(outside) << "root's own\n";
  fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
  // The old file has to go first: symlink, mkfifo and mkdir all fail on a name that exists.
  fs::remove(file);
  fs::create_directories(file.parent_path());
  // The folders on the way are the other account's, as in a root of its own.
  for (fs::path folder = file.parent_path(); folder != root.parent_path(); folder = folder.parent_path())
    ASSERT_TRUE(giveToOtherAccount(folder));
  // /dev/zero has no end, so a step that reads through the link to it runs into the limit.
  ASSERT_TRUE(plantAsOtherAccount(file, plant.planted, plant.toOutside ? outside : fs::path("/dev/zero")));
  EXPECT_EQ(answerWithin(kPlantedFileLimitMs, [&] { return refused() ? 1 : 0; }), 1)
      << "the step did not end, or did not answer as for a file it cannot read";
  EXPECT_EQ(readFile(outside), "root's own\n");
  EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(outside);
}

}  // namespace kvttest
