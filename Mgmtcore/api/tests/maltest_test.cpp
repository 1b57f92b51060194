// RM_MalTest: the converged-adapter self-test runs on this host whatever
// host and WWN it is given.
#include <gtest/gtest.h>

#include "mgmtcore/rm_api.h"

namespace {

TEST(MalTest, RunsHereForAnyHostAndWwn) {
  const RM_HostAddr remote{};
  const HBA_WWN unknown{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x99, 0x99, 0x99}};
  EXPECT_EQ(RM_MalTest(remote, unknown, 999, "1", nullptr, nullptr, nullptr, nullptr, nullptr), 4u);
  EXPECT_EQ(LRM_MalTest(unknown, 424, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1u);
}

}  // namespace
