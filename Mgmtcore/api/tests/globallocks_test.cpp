// Global locks between two processes of one host.
#include <gtest/gtest.h>

#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "testsupport/TempRoot.h"

namespace {

TEST(GlobalLocks, SecondProcessWaitsFiveSecondsThenGetsTheReleasedLock) {
  plat::Handle held = plat::createEvent("api_test_lock_held", true, false);
  plat::Handle release = plat::createEvent("api_test_lock_release", true, false);
  const int pid = kvttest::startHelper("api_lock_holder", {"hbahost_lock", "api_test_lock_held", "api_test_lock_release"});
  ASSERT_GT(pid, 0);
  ASSERT_EQ(plat::waitForSingleObject(held, 30000), plat::kWaitObject0);

  RM_LockHandle lock = nullptr;
  ASSERT_EQ(RM_OpenGlobalLock("hbahost_lock", &lock), 0u);
  {
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    const uint64_t start = plat::tickCountMs();
    EXPECT_EQ(RM_GetGlobalLock(lock), 1u) << "the other process holds it";
    EXPECT_GE(plat::tickCountMs() - start, 5000u);
    EXPECT_LT(plat::tickCountMs() - start, 6000u);
  }
  plat::setEvent(release);
  int exitCode = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 30000, &exitCode));
  EXPECT_EQ(exitCode, 0);

  EXPECT_EQ(RM_GetGlobalLock(lock), 0u);
  EXPECT_EQ(RM_ReleaseGlobalLock(lock), 0u);
  EXPECT_EQ(RM_ReleaseGlobalLock(lock), 1u) << "a binary lock is released once";
  EXPECT_EQ(RM_CloseGlobalLock(lock), 0u);
  plat::closeHandle(held);
  plat::closeHandle(release);
}

TEST(GlobalLocks, OneProcessSerialisesItsOwnThreadsToo) {
  RM_LockHandle first = nullptr, second = nullptr;
  ASSERT_EQ(RM_OpenGlobalLock("hbacimhost_lock", &first), 0u);
  ASSERT_EQ(RM_OpenGlobalLock("hbacimhost_lock", &second), 0u);
  ASSERT_EQ(RM_GetGlobalLock(first), 0u);
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  EXPECT_EQ(RM_GetGlobalLock(second), 1u);
  EXPECT_EQ(RM_ReleaseGlobalLock(first), 0u);
  EXPECT_EQ(RM_GetGlobalLock(second), 0u);
  RM_ReleaseGlobalLock(second);
  RM_CloseGlobalLock(first);
  RM_CloseGlobalLock(second);
}

// Only a name makes a lock every process shares; without one there is no
// lock to hand out.
TEST(GlobalLocks, ALockNeedsAName) {
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(name == nullptr ? "null" : "empty");
    RM_LockHandle lock = nullptr;
    EXPECT_EQ(RM_OpenGlobalLock(name, &lock), 1u);
    EXPECT_EQ(lock, nullptr);
  }
}

}  // namespace
