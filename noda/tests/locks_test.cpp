// The cross-process locks between two processes of one host in different
// sessions (the service's and a user's): a held adapter lock makes the
// other process's calls on that adapter busy after 3,000 ms and leaves the
// other adapters alone; a held start lock makes NODA_init busy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/noda_locks.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "plat/text.h"
#include "startup_fixture.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace nodatest;

// hold() waits on the first event as the helper's sign that it has the lock; letGo() sets the
// second to make it give the lock up.
constexpr const char* kHeld = "Global\\noda_test_lock_held";
constexpr const char* kRelease = "Global\\noda_test_lock_release";

class LockTest : public StartupTest {
 protected:
  void TearDown() override {
    // A pid still set means the test ended without letGo(). The helper has to be released before
    // the event handles close, or it would go on holding the lock.
    if (pid_ > 0) letGo();
    plat::closeHandle(held_);
    plat::closeHandle(release_);
    StartupTest::TearDown();
  }
  // A process of session 0 (the service's) takes 'lock' and holds it.
  void hold(const std::string& lock) {
    // Both events exist before the helper starts, so its signal cannot come before there is
    // something to wait on.
    held_ = plat::createEvent(kHeld, true, false);
    release_ = plat::createEvent(kRelease, true, false);
    // The helper inherits the variable at its start. It is removed right after, so that this
    // process does not count as session 0 itself.
    setenv("KVT_SESSION", "0", 1);
    pid_ = kvttest::startHelper("noda_lock_holder", {lock, kHeld, kRelease});
    unsetenv("KVT_SESSION");
    // A fatal assertion here ends hold() only; the test that called it goes on.
    ASSERT_GT(pid_, 0);
    ASSERT_EQ(plat::waitForSingleObject(held_, 30000), plat::kWaitObject0);
  }
  void letGo() {
    plat::setEvent(release_);
    int exitCode = -1;
    // If the wait fails, the assertion returns before pid_ is cleared, and TearDown tries once
    // more.
    ASSERT_TRUE(plat::waitProcess(pid_, 30000, &exitCode));
    EXPECT_EQ(exitCode, 0);
    pid_ = 0;
  }
  // Milliseconds the fake clock ran during 'call', and its result.
  template <typename F>
  static uint64_t timed(F call, uint32_t* result) {
    // Lock waits run on this clock, so 3,000 ms cost no real time. It is declared before the scope
    // that installs it and so outlives that scope.
    plat::FakeClock clock;
    plat::ScopedClock scoped(clock);
    const uint64_t start = plat::tickCountMs();
    *result = call();
    return plat::tickCountMs() - start;
  }
  // The property is read-only, so the call changes nothing and its result tells how far it got: 14
  // means stopped at the lock, 1 means past it.
  static uint32_t setSerial(const char* adapter) {
    NODA_Node* a = node({adapter});
    NODA_Node* p = NODA_find_child(a, "SerialNumber", NODA_KIND_PROPERTY);
    return NODA_set_property_val(a->tag, p->tag, "X", 2);
  }

  plat::Handle held_ = plat::kNullHandle;
  plat::Handle release_ = plat::kNullHandle;
  int pid_ = 0;
};

TEST_F(LockTest, AdapterHeldByAnotherSessionIsBusyAndOtherAdaptersAreNot) {
  const simhw::Lab lab = simhw::defaultLab();
  start(lab);
  // The lab has at least four adapters, but only Vandrel0 and Vandrel1 have a lock. The next check
  // makes sure that lab entry 3 is Vandrel1 before its lock is taken.
  ASSERT_EQ(NODA_registered_lock_count(), 2);
  const std::string serial = lab.adapters[3].serial;  // cna1
  ASSERT_EQ(stored({"Vandrel1"}, "SerialNumber"), serial);
  hold(serial);

  uint32_t result = 0;
  uint64_t waited = timed([] { return setSerial("Vandrel1"); }, &result);
  EXPECT_EQ(result, 14u);
  EXPECT_GE(waited, 3000u);
  // The upper bound rules out a second attempt, which would bring the wait to 6,000 ms.
  EXPECT_LT(waited, 3100u);
  uint32_t code = 0;
  EXPECT_EQ(lastStatus(&code), "Failed to execute command because adapter is in busy state.");
  EXPECT_EQ(code, 14u);

  waited = timed([] { return setSerial("Vandrel0"); }, &result);
  EXPECT_EQ(result, 1u) << "the read-only check, past the other adapter's free lock";
  EXPECT_EQ(waited, 0u);

  // A name that differs only in letter case is the registered adapter.
  const std::string lowerCase = plat::toLowerAscii(serial);
  // An unregistered name is answered with 1 too, so it is the wait that shows the lower-case name
  // reached the held lock.
  waited = timed([&] { return static_cast<uint32_t>(NODA_adapter_lock_take(lowerCase.c_str())); }, &result);
  EXPECT_EQ(result, 1u);
  EXPECT_GE(waited, 3000u);

  letGo();
  EXPECT_EQ(setSerial("Vandrel1"), 1u);
  EXPECT_EQ(lastStatus(), "Read only property");
}

TEST_F(LockTest, StartWhileTheStartLockIsHeldIsBusyAndALaterOneBuildsTheTree) {
  // prepare() leaves NODA_init to the test, so the helper can take the start lock first.
  prepare(simhw::defaultLab());
  hold("init");
  uint32_t result = 0;
  uint64_t waited = timed([] { return NODA_init(); }, &result);
  EXPECT_EQ(result, 14u);
  EXPECT_GE(waited, 3000u);
  EXPECT_EQ(lastStatus(), "Failed to execute command because adapter is in busy state.");
  // The refused start has built no root node, and it must not keep the later one from building the
  // tree.
  EXPECT_EQ(NODA_node_by_tag(0), nullptr);
  letGo();
  ASSERT_EQ(NODA_init(), 0u);
  EXPECT_EQ(instances({}, "Vandrel"), (std::vector<int32_t>{0, 1}));
}

TEST_F(StartupTest, LockTableFollowsEachNewTree) {
  start(simhw::defaultLab());
  EXPECT_EQ(NODA_registered_lock_count(), 2);
  // One NODA_exit may leave the tree standing, so it is repeated until tag 0 has no node; a
  // failing exit ends the loop too.
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }
  simhw::Lab lab = korsitLab();
  // Without a usable serial number the adapter is still registered, under another name, so the
  // count is 1 and not 0.
  lab.adapters[0].serial = "N/A";
  start(lab);
  EXPECT_EQ(NODA_registered_lock_count(), 1) << "the bus number";
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }
  start(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).build());
  EXPECT_EQ(NODA_registered_lock_count(), 0) << "no names of a tree that is gone";
}

TEST(AdapterLockTable, EntriesByNameAndTheFirstEntryWhileNoneIsRegistered) {
  // The table belongs to the process, so it is emptied here and again at the end to keep other
  // tests from seeing these names.
  NODA_register_adapter_locks(0, nullptr);
  EXPECT_EQ(NODA_adapter_lock_take(nullptr), 1);
  ASSERT_EQ(NODA_adapter_lock_take("anything"), 0) << "nothing registered: the semaphore of that name";
  EXPECT_EQ(NODA_adapter_lock_release("anything"), 0);
  EXPECT_EQ(NODA_adapter_lock_release(""), 1);

  char names[2][NODA_VALUE_SIZE] = {"A1", "B2"};
  EXPECT_EQ(NODA_register_adapter_locks(2, names), 0);
  EXPECT_EQ(NODA_adapter_lock_take("C3"), 1) << "an adapter found after the start is busy";
  // Taken as "b2" and released as "B2": both spellings have to reach the same entry.
  ASSERT_EQ(NODA_adapter_lock_take("b2"), 0);
  EXPECT_EQ(NODA_adapter_lock_release("B2"), 0);
  EXPECT_EQ(NODA_adapter_lock_release("B2"), 1) << "released once";
  EXPECT_EQ(NODA_adapter_lock_release("C3"), 1);
  EXPECT_EQ(NODA_adapter_locks_close(), 0);
  NODA_register_adapter_locks(0, nullptr);
}

}  // namespace
