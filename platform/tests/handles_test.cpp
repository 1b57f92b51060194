/*
 * Exercises the events, semaphores, mutexes and threads of plat/handles.h, first inside one
 * process and then between processes. The Objects tests run twice, with and without names, so both
 * kinds of object must behave alike. Threads hand their results back as exit codes, which
 * joinThread collects; a second process is played by handles_helper, whose exit codes tell what it
 * saw. Tests that need a helper to hold something first go through startAndAwaitReady, because a
 * check made before the helper is ready would prove nothing. Waits with timeout 0 serve as probes
 * of an object's state, but a successful probe also takes the signal, unit or ownership.
 */
#include "plat/handles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plat/clock.h"
#include "plat/process.h"
#include "plat/root.h"
#include "plat/types.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace plat;

// ---------------------------------------------------------------------------
// Helpers

// Wait for a thread made by createThread and give its exit code.
uint32_t joinThread(Handle t) {
  // The exit code is final only once the thread has ended, so the wait comes first. The handle is
  // closed here, so joinThread consumes it.
  EXPECT_EQ(waitForSingleObject(t, kInfinite), kWaitObject0);
  uint32_t code = 0;
  EXPECT_TRUE(getExitCodeThread(t, &code));
  closeHandle(t);
  return code;
}

// A thread that waits on 'h' and ends with the wait's result.
Handle startWaiter(Handle h, uint32_t timeoutMs = kInfinite) {
  // The wait's result becomes the thread's exit code, so joinThread(startWaiter(h, 0)) gives
  // kWaitTimeout when h is not free. Handle and timeout are captured by value because the thread
  // outlives this call.
  Handle t = createThread([h, timeoutMs] { return waitForSingleObject(h, timeoutMs); });
  EXPECT_NE(t, kNullHandle);
  return t;
}

// The count of a semaphore, read by releasing one unit and taking it back.
int32_t semaphoreCount(Handle sem) {
  // A count of 1 goes to 2 and back to 1, and 'previous' reports the 1. The result is exact only
  // while no other thread waits on the semaphore, since a waiter could take the extra unit in
  // between. A full semaphore gives -1 and keeps its count.
  int32_t previous = -1;
  if (!releaseSemaphore(sem, 1, &previous)) return -1;  // full: kTooManyPosts
  EXPECT_EQ(waitForSingleObject(sem, 0), kWaitObject0);
  return previous;
}

// A helper process (tests/handles_helper), killed and reaped at the end.
class HelperProcess {
 public:
  // The helper's arguments start with the session it runs in, followed by a command and that
  // command's own arguments.
  explicit HelperProcess(const std::vector<std::string>& args) : pid_(kvttest::startHelper("handles_helper", args)) {}
  ~HelperProcess() {
    // A pid_ of 0 means reap() has already run; signalling the old number then could hit an
    // unrelated process that was given it. After kill() alone pid_ is still set, so the zombie is
    // collected here.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }
  // SIGKILL, and wait until it has ended; it stays a zombie until reap().
  void kill() const {
    ::kill(pid_, SIGKILL);
    // WNOWAIT leaves the child waitable, so the later reap() can still collect it. Tests use the
    // time between the two to check that a zombie already counts as ended.
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  // Collects the child and gives its exit code; the -1 stays if no code is stored.
  int reap() {
    int code = -1;
    waitProcess(pid_, 20000, &code);
    pid_ = 0;
    return code;
  }

 private:
  int pid_ = 0;
};

// Runs a helper to its end and gives its exit code. Whatever the helper held is then held by an
// ended process.
int runHelper(const std::vector<std::string>& args) { return kvttest::runHelper("handles_helper", args); }

// The name is in the global namespace, so the helper finds the event whatever session it runs in.
constexpr const char* kReadyName = "Global\\handles-test ready";

// Start a helper that signals kReadyName, and wait (real time) until it did.
void startAndAwaitReady(std::unique_ptr<HelperProcess>& helper, const std::vector<std::string>& args) {
  // The event exists before the helper starts, so the helper cannot miss it, and manual reset
  // keeps an early signal until the wait below. The wait is timed, so call this before installing
  // an auto-advance FakeClock, which would end it at once.
  Handle ready = createEvent(kReadyName, true, false);
  ASSERT_NE(ready, kNullHandle);
  // The helper is handed back through the reference because the ASSERT macros need a function that
  // returns void.
  helper = std::make_unique<HelperProcess>(args);
  ASSERT_EQ(waitForSingleObject(ready, 20000), kWaitObject0) << "helper did not get ready";
  closeHandle(ready);
}

// ---------------------------------------------------------------------------
// Events, semaphores, mutexes and waits: the same behaviour unnamed and named

class Objects : public ::testing::TestWithParam<bool> {
 protected:
  // A name for the test's object 'tag'; empty (unnamed) for the unnamed run.
  // Named runs use blanks, '/' and '\' on purpose.
  std::string name(const std::string& tag) const { return GetParam() ? "Local\\obj " + tag + "/with\\slashes" : ""; }
};

// Bool() gives each TEST_P a run with false and one with true; the lambda turns these into the
// suffixes Unnamed and Named.
INSTANTIATE_TEST_SUITE_P(Handles, Objects, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(Objects, AutoResetEventKeepsOneSignalUntilConsumed) {
  Handle ev = createEvent(name("ev"), false, false);
  ASSERT_NE(ev, kNullHandle);
  // Success, and not kAlreadyExists, shows that a new object was made and no object of an earlier
  // test still holds the name.
  EXPECT_EQ(lastError(), err::kSuccess);
  EXPECT_EQ(waitForSingleObject(ev, 0), kWaitTimeout);
  ASSERT_TRUE(setEvent(ev));
  ASSERT_TRUE(setEvent(ev));  // a second set before the wait adds nothing
  EXPECT_EQ(waitForSingleObject(ev, 0), kWaitObject0);
  EXPECT_EQ(waitForSingleObject(ev, 0), kWaitTimeout);
  closeHandle(ev);
}

// Here a wait that succeeds takes nothing away: two waits in a row pass, and only resetEvent ends
// the signal.
TEST_P(Objects, ManualResetEventStaysSetUntilReset) {
  Handle ev = createEvent(name("ev"), true, true);
  ASSERT_NE(ev, kNullHandle);
  EXPECT_EQ(waitForSingleObject(ev, 0), kWaitObject0);
  EXPECT_EQ(waitForSingleObject(ev, 0), kWaitObject0);
  ASSERT_TRUE(resetEvent(ev));
  EXPECT_EQ(waitForSingleObject(ev, 0), kWaitTimeout);
  closeHandle(ev);
}

TEST_P(Objects, ManualResetEventReleasesEveryWaiter) {
  Handle ev = createEvent(name("ev"), true, false);
  ASSERT_NE(ev, kNullHandle);
  std::vector<Handle> waiters;
  for (int i = 0; i < 4; i++) waiters.push_back(startWaiter(ev));
  // This waits on the thread handles, not on the event: a timeout means that none of the four
  // threads has ended. A thread that reaches its wait only after setEvent still passes, because
  // the event stays set.
  EXPECT_EQ(waitForMultipleObjects(waiters.data(), 4, false, 50), kWaitTimeout);  // all asleep
  ASSERT_TRUE(setEvent(ev));
  for (Handle t : waiters) EXPECT_EQ(joinThread(t), kWaitObject0);
  closeHandle(ev);
}

TEST_P(Objects, AutoResetEventReleasesOneWaiterPerSignal) {
  Handle ev = createEvent(name("ev"), false, false);
  ASSERT_NE(ev, kNullHandle);
  Handle waiters[2] = {startWaiter(ev), startWaiter(ev)};
  ASSERT_TRUE(setEvent(ev));
  // The result is the index of the thread that ended, 0 or 1, so 1 - first is the other one. A
  // timeout or failure is no index, which the assertion rules out before the array is used.
  uint32_t first = waitForMultipleObjects(waiters, 2, false, 20000);
  ASSERT_LT(first, 2u);
  Handle other = waiters[1 - first];
  EXPECT_EQ(waitForSingleObject(other, 100), kWaitTimeout) << "one signal released two waiters";
  // The second signal must come before joinThread(other), whose wait has no time limit. The first
  // thread can be joined last because an ended thread stays signalled.
  ASSERT_TRUE(setEvent(ev));
  EXPECT_EQ(joinThread(other), kWaitObject0);
  EXPECT_EQ(joinThread(waiters[first]), kWaitObject0);
  closeHandle(ev);
}

// The count runs 2, 1, 0 through the waits, then 1 after a release of one and 3 after a release of
// two, which is the maximum.
TEST_P(Objects, SemaphoreCountsUpToItsMaximum) {
  Handle sem = createSemaphore(name("sem"), 2, 3);
  ASSERT_NE(sem, kNullHandle);
  EXPECT_EQ(waitForSingleObject(sem, 0), kWaitObject0);
  EXPECT_EQ(waitForSingleObject(sem, 0), kWaitObject0);
  EXPECT_EQ(waitForSingleObject(sem, 0), kWaitTimeout);

  int32_t previous = -1;
  ASSERT_TRUE(releaseSemaphore(sem, 1, &previous));
  EXPECT_EQ(previous, 0);
  // 1 + 3 passes the maximum: refused, count unchanged.
  previous = -1;
  // 'previous' was put back to -1 so that the check below can tell that a refused release does not
  // write it.
  EXPECT_FALSE(releaseSemaphore(sem, 3, &previous));
  EXPECT_EQ(lastError(), err::kTooManyPosts);
  EXPECT_EQ(previous, -1);
  ASSERT_TRUE(releaseSemaphore(sem, 2, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(releaseSemaphore(sem, 1));
  EXPECT_EQ(lastError(), err::kTooManyPosts);

  // The semaphore is full here, yet a release of zero units is reported as a bad parameter and not
  // as too many posts.
  EXPECT_FALSE(releaseSemaphore(sem, 0));
  EXPECT_EQ(lastError(), err::kInvalidParameter);
  closeHandle(sem);
}

// A refused release must neither add a unit nor lose the one that is there, so exactly one of the
// two waits below succeeds.
TEST_P(Objects, FreeSemaphoreOfMaximumOneRefusesARelease) {
  Handle sem = createSemaphore(name("sem"), 1, 1);
  ASSERT_NE(sem, kNullHandle);
  EXPECT_FALSE(releaseSemaphore(sem, 1));
  EXPECT_EQ(lastError(), err::kTooManyPosts);
  EXPECT_EQ(waitForSingleObject(sem, 0), kWaitObject0);  // still free, once
  EXPECT_EQ(waitForSingleObject(sem, 0), kWaitTimeout);
  closeHandle(sem);
}

// The releasing thread never waited on the semaphore, so a unit is not tied to a thread as a mutex
// is. The two threads may run in either order: a unit released early stays in the count until the
// waiter comes.
TEST_P(Objects, AnyThreadMayReleaseASemaphore) {
  Handle sem = createSemaphore(name("sem"), 0, 1);
  ASSERT_NE(sem, kNullHandle);
  Handle waiter = startWaiter(sem);
  Handle releaser = createThread([sem] { return releaseSemaphore(sem, 1) ? 0u : lastError(); });
  EXPECT_EQ(joinThread(releaser), 0u);
  EXPECT_EQ(joinThread(waiter), kWaitObject0);
  closeHandle(sem);
}

// Created owned, the mutex is held once; the wait makes it twice, and the two releases free it.
// The third release finds no owner and is refused.
TEST_P(Objects, MutexIsRecursiveAndOwnedByItsThread) {
  Handle m = createMutex(name("mutex"), true);
  ASSERT_NE(m, kNullHandle);
  EXPECT_EQ(waitForSingleObject(m, 0), kWaitObject0);  // recursion 2

  // The codes 1 and 2 tell which check failed in the other thread: the wait that had to time out,
  // or the release that had to be refused.
  Handle other = createThread([m] {
    if (waitForSingleObject(m, 0) != kWaitTimeout) return 1u;
    if (releaseMutex(m) || lastError() != err::kNotOwner) return 2u;
    return 0u;
  });
  EXPECT_EQ(joinThread(other), 0u);

  EXPECT_TRUE(releaseMutex(m));
  // The probe must run in another thread, since a wait by the owner would succeed and only add to
  // the recursion.
  EXPECT_EQ(joinThread(startWaiter(m, 0)), kWaitTimeout);  // still held once
  EXPECT_TRUE(releaseMutex(m));
  EXPECT_FALSE(releaseMutex(m));
  EXPECT_EQ(lastError(), err::kNotOwner);

  // The taker releases before it ends; otherwise it would leave the mutex abandoned.
  Handle taker = createThread([m] { return waitForSingleObject(m, 0) == kWaitObject0 && releaseMutex(m) ? 0u : 1u; });
  EXPECT_EQ(joinThread(taker), 0u);
  closeHandle(m);
}

TEST_P(Objects, MutexOfAnEndedThreadIsAbandoned) {
  Handle m = createMutex(name("mutex"), false);
  ASSERT_NE(m, kNullHandle);
  EXPECT_EQ(joinThread(startWaiter(m)), kWaitObject0);  // the thread ends owning it

  // The abandoned result is still a successful wait: ownership passes to this thread, and so the
  // release below works.
  EXPECT_EQ(waitForSingleObject(m, 0), kWaitAbandoned);  // and now we own it
  EXPECT_TRUE(releaseMutex(m));
  EXPECT_EQ(waitForSingleObject(m, 0), kWaitObject0);  // abandoned only once
  EXPECT_TRUE(releaseMutex(m));
  closeHandle(m);
}

// In auto-advance mode the wait moves the fake time itself: the tick count grows by exactly 5000
// without a real delay of that length.
TEST_P(Objects, TimedWaitOnAutoAdvanceClockJumpsToTheDeadline) {
  Handle ev = createEvent(name("ev"), false, false);
  ASSERT_NE(ev, kNullHandle);
  FakeClock fake;
  ScopedClock scoped(fake);
  uint64_t start = tickCountMs();
  EXPECT_EQ(waitForSingleObject(ev, 5000), kWaitTimeout);
  EXPECT_EQ(tickCountMs() - start, 5000u);
  closeHandle(ev);
}

TEST_P(Objects, TimedWaitOnManualClockEndsWhenTheClockPassesTheDeadline) {
  Handle ev = createEvent(name("ev"), false, false);
  ASSERT_NE(ev, kNullHandle);
  // In manual mode time moves only through advance(), so the test decides at which millisecond the
  // deadline is reached.
  FakeClock fake(FakeClock::Mode::Manual);
  ScopedClock scoped(fake);
  const uint64_t start = tickCountMs();
  Handle waiter = createThread([&] { return waitForSingleObject(ev, 1000); });
  // The clock moves only once the wait is listed as blocked until its end.
  const auto listed = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The deadline is listed as an absolute tick, start + 1000. Advancing before the wait is listed
  // would let it begin at a later tick and end later than expected. The loop is limited by
  // steady_clock because the fake clock stands still here.
  while (fake.waitDeadlines() != std::vector<uint64_t>{start + 1000} && std::chrono::steady_clock::now() < listed)
    std::this_thread::yield();
  ASSERT_EQ(fake.waitDeadlines(), std::vector<uint64_t>{start + 1000});
  // At start + 999 the wait has one millisecond left, so the thread must still be active; the next
  // advance of 1 reaches the deadline.
  fake.advance(999);
  uint32_t code = 0;
  ASSERT_TRUE(getExitCodeThread(waiter, &code));
  EXPECT_EQ(code, kStillActive) << "the wait ended before its deadline";
  fake.advance(1);
  EXPECT_EQ(joinThread(waiter), kWaitTimeout);
  EXPECT_TRUE(fake.waitDeadlines().empty()) << "an ended wait is no longer listed";
  closeHandle(waiter);
  closeHandle(ev);
}

TEST_P(Objects, WaitForMultipleObjects) {
  // Objects 0 and 1 are named in the named run, 2 never: the waits then
  // span named and in-process objects.
  Handle ev0 = createEvent(name("ev0"), false, false);
  Handle sem1 = createSemaphore(name("sem1"), 0, 5);
  Handle ev2 = createEvent("", false, false);
  ASSERT_TRUE(ev0 && sem1 && ev2);
  Handle set[3] = {ev0, sem1, ev2};

  EXPECT_EQ(waitForMultipleObjects(set, 3, false, 0), kWaitTimeout);
  // Any: the lowest signalled index wins and only it is taken.
  ASSERT_TRUE(setEvent(ev2));
  ASSERT_TRUE(releaseSemaphore(sem1, 1));
  // The semaphore at index 1 and the event at index 2 are both ready. The first call gives 1 and
  // takes the unit, the second gives 2 and takes the event, and the third finds nothing left.
  EXPECT_EQ(waitForMultipleObjects(set, 3, false, 0), kWaitObject0 + 1);
  EXPECT_EQ(waitForMultipleObjects(set, 3, false, 0), kWaitObject0 + 2);
  EXPECT_EQ(waitForMultipleObjects(set, 3, false, 0), kWaitTimeout);

  // All: nothing is taken until everything can be taken at once.
  ASSERT_TRUE(releaseSemaphore(sem1, 1));
  ASSERT_TRUE(setEvent(ev2));
  // Only ev0 is missing. The count read next is still 1, which shows that the failed wait did not
  // take the semaphore's unit on the way.
  EXPECT_EQ(waitForMultipleObjects(set, 3, true, 0), kWaitTimeout);
  EXPECT_EQ(semaphoreCount(sem1), 1);
  Handle waiter = createThread([&set] { return waitForMultipleObjects(set, 3, true, kInfinite); });
  // This signal completes the set. The checks after the join find all three objects consumed in
  // one step.
  ASSERT_TRUE(setEvent(ev0));
  EXPECT_EQ(joinThread(waiter), kWaitObject0);
  EXPECT_EQ(semaphoreCount(sem1), 0);
  EXPECT_EQ(waitForSingleObject(ev0, 0), kWaitTimeout);
  EXPECT_EQ(waitForSingleObject(ev2, 0), kWaitTimeout);

  // A set waited on through a blocking "any" wakes on each kind of object.
  for (Handle signalled : set) {
    // Each round starts with nothing signalled, because the wait of the round before consumed its
    // one signal. The thread's exit code is the wait's result and serves as the index into the
    // set.
    Handle any = createThread([&set] { return waitForMultipleObjects(set, 3, false, kInfinite); });
    signalled == sem1 ? releaseSemaphore(sem1, 1) : setEvent(signalled);
    EXPECT_EQ(set[joinThread(any)], signalled);
  }

  for (Handle h : set) closeHandle(h);
}

TEST_P(Objects, WaitForMultipleObjectsReportsAnAbandonedMutexByIndex) {
  Handle ev = createEvent(name("ev"), true, false);
  Handle m = createMutex(name("mutex"), false);
  ASSERT_TRUE(ev && m);
  EXPECT_EQ(joinThread(startWaiter(m)), kWaitObject0);  // ends owning it
  Handle set[2] = {ev, m};
  // The event is not set, so the mutex at index 1 is what ends the wait, and the index is added to
  // kWaitAbandoned instead of kWaitObject0.
  EXPECT_EQ(waitForMultipleObjects(set, 2, false, 0), kWaitAbandoned + 1);
  EXPECT_TRUE(releaseMutex(m));

  // The mutex is abandoned anew, since the wait above already used up the first report.
  EXPECT_EQ(joinThread(startWaiter(m)), kWaitObject0);
  ASSERT_TRUE(setEvent(ev));
  // In a wait for all, a plain success would give kWaitObject0; one abandoned mutex in the set
  // changes the result to its own index.
  EXPECT_EQ(waitForMultipleObjects(set, 2, true, 0), kWaitAbandoned + 1);
  EXPECT_TRUE(releaseMutex(m));  // all was taken, the mutex included
  closeHandle(ev);
  closeHandle(m);
}

// ---------------------------------------------------------------------------
// Bad arguments and bad handles

TEST(HandlesArguments, BadSemaphoreCountsAreRefused) {
  struct Row {
    int32_t initial, maximum;
  };
  // The rows are a maximum of zero, a negative initial count, an initial count above the maximum,
  // and a negative maximum.
  for (Row r : {Row{0, 0}, Row{-1, 1}, Row{2, 1}, Row{0, -5}}) {
    for (const char* name : {"", "bad counts"}) {
      SCOPED_TRACE(testing::Message() << r.initial << "/" << r.maximum << " '" << name << "'");
      EXPECT_EQ(createSemaphore(name, r.initial, r.maximum), kNullHandle);
      EXPECT_EQ(lastError(), err::kInvalidParameter);
    }
  }
}

TEST(HandlesArguments, BadWaitSetsAreRefused) {
  Handle ev = createEvent("", false, true);
  Handle two[2] = {ev, ev};
  // One handle more than the limit. Repeating a handle is allowed in a wait for any, so only the
  // length is wrong with this set.
  std::vector<Handle> many(kMaximumWaitObjects + 1, ev);
  EXPECT_EQ(waitForMultipleObjects(two, 0, false, 0), kWaitFailed);
  EXPECT_EQ(lastError(), err::kInvalidParameter);
  EXPECT_EQ(waitForMultipleObjects(nullptr, 1, false, 0), kWaitFailed);
  EXPECT_EQ(waitForMultipleObjects(many.data(), kMaximumWaitObjects + 1, false, 0), kWaitFailed);
  // The same two handles are refused in a wait for all but accepted in a wait for any, where the
  // first one gives index 0.
  EXPECT_EQ(waitForMultipleObjects(two, 2, true, 0), kWaitFailed);  // one object twice
  EXPECT_EQ(lastError(), err::kInvalidParameter);
  EXPECT_EQ(waitForMultipleObjects(two, 2, false, 0), kWaitObject0);  // fine for "any"
  closeHandle(ev);
}

TEST(HandlesArguments, BadHandlesFailWithInvalidHandle) {
  Handle closed = createEvent("", false, false);
  ASSERT_TRUE(closeHandle(closed));
  Handle closedNamed = createSemaphore("closed one", 1, 1);
  ASSERT_TRUE(closeHandle(closedNamed));
  const std::vector<std::pair<const char*, Handle>> bad = {
      {"null", kNullHandle},
      {"invalid value", kInvalidHandleValue},
      {"closed", closed},
      {"closed named", closedNamed},
      {"made up", reinterpret_cast<Handle>(uintptr_t{0x12345678})},
  };
  using Op = bool (*)(Handle);
  // Each entry reduces its call to false for failure, which is why the waits are compared with
  // kWaitFailed. The isValidHandle entry sets the error itself, so only its returned false is
  // under test.
  const std::vector<std::pair<const char*, Op>> ops = {
      {"setEvent", [](Handle h) { return setEvent(h); }},
      {"resetEvent", [](Handle h) { return resetEvent(h); }},
      {"releaseSemaphore", [](Handle h) { return releaseSemaphore(h, 1); }},
      {"releaseMutex", [](Handle h) { return releaseMutex(h); }},
      {"waitForSingleObject", [](Handle h) { return waitForSingleObject(h, 0) != kWaitFailed; }},
      {"waitForMultipleObjects", [](Handle h) { return waitForMultipleObjects(&h, 1, false, 0) != kWaitFailed; }},
      {"resumeThread", [](Handle h) { return resumeThread(h); }},
      {"getExitCodeThread", [](Handle h) { uint32_t c; return getExitCodeThread(h, &c); }},
      {"closeHandle", [](Handle h) { return closeHandle(h); }},
      {"isValidHandle", [](Handle h) { setLastError(err::kInvalidHandle); return isValidHandle(h); }},
  };
  for (const auto& [handleName, h] : bad) {
    for (const auto& [opName, op] : ops) {
      SCOPED_TRACE(std::string(opName) + " on " + handleName);
      // The error is cleared before each call, so a value left by the previous operation cannot
      // satisfy the check.
      setLastError(err::kSuccess);
      EXPECT_FALSE(op(h));
      EXPECT_EQ(lastError(), err::kInvalidHandle);
    }
  }
}

// These handles are open and valid, but of the wrong kind for the call. The error is the same as
// for a closed handle, and named and unnamed objects are both covered.
TEST(HandlesArguments, HandleOfAnotherKindIsInvalidForTheOperation) {
  Handle ev = createEvent("", false, false);
  Handle sem = createSemaphore("a named semaphore", 1, 1);
  setLastError(err::kSuccess);
  EXPECT_FALSE(setEvent(sem));
  EXPECT_EQ(lastError(), err::kInvalidHandle);
  setLastError(err::kSuccess);
  EXPECT_FALSE(releaseSemaphore(ev, 1));
  EXPECT_EQ(lastError(), err::kInvalidHandle);
  setLastError(err::kSuccess);
  EXPECT_FALSE(releaseMutex(sem));
  EXPECT_EQ(lastError(), err::kInvalidHandle);
  setLastError(err::kSuccess);
  EXPECT_FALSE(resumeThread(ev));
  EXPECT_EQ(lastError(), err::kInvalidHandle);
  closeHandle(ev);
  closeHandle(sem);
}

// ---------------------------------------------------------------------------
// Threads

TEST(HandlesThreads, ExitCodeIsStillActiveUntilTheThreadEnds) {
  // The codes include values with the top bit set, which must come back unchanged as unsigned
  // numbers.
  for (uint32_t exitCode : {0u, 1u, 0xC0000005u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(exitCode);
    uint32_t seenId = 0;
    uint32_t reportedId = 0;
    // Started suspended, the thread cannot end before the checks below, so kStillActive does not
    // depend on timing.
    Handle t = createThread(
        [&seenId, exitCode] {
          seenId = currentThreadId();
          return exitCode;
        },
        true, &reportedId);
    ASSERT_NE(t, kNullHandle);
    uint32_t code = 0;
    ASSERT_TRUE(getExitCodeThread(t, &code));
    EXPECT_EQ(code, kStillActive);
    EXPECT_EQ(waitForSingleObject(t, 0), kWaitTimeout);  // suspended: not ended
    ASSERT_TRUE(resumeThread(t));
    EXPECT_EQ(waitForSingleObject(t, kInfinite), kWaitObject0);
    // A wait does not use up the end of a thread, unlike the signal of an auto-reset event.
    EXPECT_EQ(waitForSingleObject(t, 0), kWaitObject0);  // stays signalled
    ASSERT_TRUE(getExitCodeThread(t, &code));
    EXPECT_EQ(code, exitCode);
    // The thread wrote seenId before it ended, so it may be read here after the wait. The id
    // reported at creation must be the one the thread sees itself.
    EXPECT_EQ(seenId, reportedId);
    EXPECT_NE(reportedId, currentThreadId());
    closeHandle(t);
  }
}

TEST(HandlesThreads, ThreadRunsAfterItsHandleIsClosed) {
  Handle done = createEvent("", true, false);
  // The thread starts suspended, so it is known not to have run before resumeThread. Its handle is
  // closed right after that, and the event then proves that it still did its work.
  Handle t = createThread([done] { return setEvent(done) ? 0u : 1u; }, true);
  ASSERT_TRUE(resumeThread(t));
  ASSERT_TRUE(closeHandle(t));
  EXPECT_EQ(waitForSingleObject(done, kInfinite), kWaitObject0);
  closeHandle(done);
}

// ---------------------------------------------------------------------------
// Named objects in one process

TEST(HandlesNamed, CreateOfAnExistingObjectKeepsItsState) {
  Handle sem = createSemaphore("Global\\existing sem", 1, 1);
  ASSERT_EQ(waitForSingleObject(sem, 0), kWaitObject0);
  // The counts 1 and 7 are ignored for an existing object. The waits and releases below show the
  // old state: count 0 and maximum 1, so one release fits and a second does not.
  Handle again = createSemaphore("Global\\existing sem", 1, 7);
  ASSERT_NE(again, kNullHandle);
  EXPECT_EQ(lastError(), err::kAlreadyExists);
  EXPECT_EQ(waitForSingleObject(again, 0), kWaitTimeout);  // count stays 0
  EXPECT_TRUE(releaseSemaphore(again, 1));
  EXPECT_FALSE(releaseSemaphore(again, 1));  // maximum stays 1
  EXPECT_EQ(lastError(), err::kTooManyPosts);

  Handle ev = createEvent("existing event", true, true);
  // This asks for an unset auto-reset event but gets the existing one. Two waits in a row succeed,
  // which needs it to be both set and manual.
  Handle ev2 = createEvent("existing event", false, false);
  EXPECT_EQ(lastError(), err::kAlreadyExists);
  EXPECT_EQ(waitForSingleObject(ev2, 0), kWaitObject0);  // still set, still manual
  EXPECT_EQ(waitForSingleObject(ev2, 0), kWaitObject0);

  Handle m = createMutex("existing mutex", false);
  // Asking for initial ownership has no effect on an existing mutex, so the release below is
  // refused with kNotOwner.
  Handle m2 = createMutex("existing mutex", true);  // not made owner
  EXPECT_EQ(lastError(), err::kAlreadyExists);
  EXPECT_FALSE(releaseMutex(m2));
  EXPECT_EQ(lastError(), err::kNotOwner);

  for (Handle h : {sem, again, ev, ev2, m, m2}) closeHandle(h);
}

// Events, semaphores and mutexes share one set of names. A clash of kinds gives kInvalidHandle,
// for create and open alike, and so differs from a missing name, which gives kFileNotFound.
TEST(HandlesNamed, NameHeldByAnotherKindIsRefused) {
  Handle ev = createEvent("taken name", false, false);
  ASSERT_NE(ev, kNullHandle);
  EXPECT_EQ(createSemaphore("taken name", 1, 1), kNullHandle);
  EXPECT_EQ(lastError(), err::kInvalidHandle);
  EXPECT_EQ(createMutex("taken name", false), kNullHandle);
  EXPECT_EQ(lastError(), err::kInvalidHandle);
  EXPECT_EQ(openSemaphore("taken name"), kNullHandle);
  EXPECT_EQ(lastError(), err::kInvalidHandle);
  EXPECT_EQ(openMutex("taken name"), kNullHandle);
  EXPECT_EQ(lastError(), err::kInvalidHandle);
  closeHandle(ev);
}

TEST(HandlesNamed, OpenOfAMissingNameFails) {
  EXPECT_EQ(openEvent("no such object"), kNullHandle);
  EXPECT_EQ(lastError(), err::kFileNotFound);
  EXPECT_EQ(openSemaphore("Global\\no such object"), kNullHandle);
  EXPECT_EQ(lastError(), err::kFileNotFound);
  EXPECT_EQ(openMutex("Local\\no such object"), kNullHandle);
  EXPECT_EQ(lastError(), err::kFileNotFound);
}

TEST(HandlesNamed, ObjectEndsWithItsLastHandle) {
  Handle sem = createSemaphore("short lived", 0, 1);
  Handle opened = openSemaphore("short lived");
  ASSERT_NE(opened, kNullHandle);
  EXPECT_EQ(lastError(), err::kSuccess);
  ASSERT_TRUE(closeHandle(sem));
  // The handle that created the object is closed, but the opened one still reaches the same
  // semaphore: its count goes from 0 to 1.
  EXPECT_TRUE(releaseSemaphore(opened, 1));  // one handle keeps it alive
  ASSERT_TRUE(closeHandle(opened));

  EXPECT_EQ(openSemaphore("short lived"), kNullHandle);
  EXPECT_EQ(lastError(), err::kFileNotFound);
  // The old object ended with count 1 and maximum 1. A count of 0 and an accepted release of 3 can
  // only come from a new one.
  Handle fresh = createSemaphore("short lived", 0, 3);
  EXPECT_EQ(lastError(), err::kSuccess);
  EXPECT_EQ(waitForSingleObject(fresh, 0), kWaitTimeout);  // the new counts
  EXPECT_TRUE(releaseSemaphore(fresh, 3));
  closeHandle(fresh);
}

TEST(HandlesNamed, NamesAreExactAndAnyBytesWork) {
  // 'same' names an earlier row that must be the same object.
  struct Row {
    std::string name;
    // An index into 'rows', or -1 when the row must make an object of its own.
    int same;
  };
  // The pairs are chosen to collide if names were folded, escaped carelessly or cut short: "a/b"
  // against "a%2Fb", or two names of 300 bytes that differ in the last one. The name with NUL
  // bytes is given with its length, since a plain C string would end at the first.
  const std::vector<Row> rows = {
      {"a", -1},
      {"A", -1},  // names are case-sensitive
      {"Local\\a", 0},
      {"Global\\a", -1},
      {"a b", -1},
      {"a/b", -1},
      {"a\\b", -1},
      {"a%2Fb", -1},
      {".", -1},
      {"..", -1},
      {"~", -1},
      {std::string("nul\0and\xff bytes", 15), -1},
      {std::string(300, 'x'), -1},
      {std::string(299, 'x') + "y", -1},
      {std::string(250, '/'), -1},
  };
  std::vector<Handle> handles;
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE("row " + std::to_string(i));
    // The row number is the initial count and so marks the object. Row 2 asks for 2 but must find
    // the object of row 0, whose count is 0.
    Handle h = createSemaphore(rows[i].name, static_cast<int32_t>(i), 100);
    ASSERT_NE(h, kNullHandle);
    EXPECT_EQ(lastError(), rows[i].same < 0 ? err::kSuccess : err::kAlreadyExists);
    handles.push_back(h);
  }
  // The second pass starts only when all objects exist, so it also finds a name that a later row
  // took over. The maximum of 100 leaves semaphoreCount room for its extra unit.
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE("row " + std::to_string(i));
    Handle h = openSemaphore(rows[i].name);
    ASSERT_NE(h, kNullHandle);
    int expected = rows[i].same < 0 ? static_cast<int>(i) : rows[i].same;
    EXPECT_EQ(semaphoreCount(h), expected);
    closeHandle(h);
  }
  for (Handle h : handles) closeHandle(h);
}

TEST(HandlesNamed, HandlesOfOneProcessWorkTogether) {
  Handle a = createSemaphore("Global\\shared in process", 0, 1);
  Handle b = openSemaphore("Global\\shared in process");
  ASSERT_TRUE(a && b);
  Handle waiter = startWaiter(a);
  EXPECT_TRUE(releaseSemaphore(b, 1));
  EXPECT_EQ(joinThread(waiter), kWaitObject0);

  // One thread owns a named mutex through one handle; another thread waits
  // on it through another handle and gets it once the owner releases.
  Handle m = createMutex("Global\\shared mutex", true);
  Handle m2 = openMutex("Global\\shared mutex");
  // The thread releases the mutex itself, because only the owner may and because ending as owner
  // would abandon it.
  Handle mutexWaiter = createThread([m2] { return waitForSingleObject(m2, kInfinite) == kWaitObject0 && releaseMutex(m2) ? 0u : 1u; });
  // The timeout shows that m2 reaches the mutex owned through m and not a second, free one.
  EXPECT_EQ(waitForSingleObject(mutexWaiter, 50), kWaitTimeout);
  EXPECT_TRUE(releaseMutex(m));
  EXPECT_EQ(joinThread(mutexWaiter), 0u);
  for (Handle h : {a, b, m, m2}) closeHandle(h);
}

// ---------------------------------------------------------------------------
// Named objects across processes

class HeldNamedSemaphore : public ::testing::Test {
 protected:
  static constexpr const char* kName = "Global\\KvtHbaSem_000";
  void SetUp() override {
    // When this returns, the helper holds the only unit, so each test starts with a count of 0.
    startAndAwaitReady(helper_, {"1", "hold-sem", kName, kReadyName});
    sem_ = createSemaphore(kName, 1, 1);
    ASSERT_NE(sem_, kNullHandle);
    // The semaphore must be the helper's. A new one would have a free unit, and the timeouts the
    // tests expect would not come.
    ASSERT_EQ(lastError(), err::kAlreadyExists);
  }
  void TearDown() override { closeHandle(sem_); }
  // Destroyed with the fixture, after TearDown, so a helper that is still running is killed even
  // when a test fails early.
  std::unique_ptr<HelperProcess> helper_;
  Handle sem_ = kNullHandle;
};

TEST_F(HeldNamedSemaphore, TimedWaitFailsAfterItsTimeoutOnAFakeClock) {
  FakeClock fake;
  // The fake clock is installed after SetUp, whose wait for the helper needs real time.
  ScopedClock scoped(fake);
  uint64_t start = tickCountMs();
  EXPECT_EQ(waitForSingleObject(sem_, 1500), kWaitTimeout);
  EXPECT_EQ(tickCountMs() - start, 1500u);
}

TEST_F(HeldNamedSemaphore, ShortRealTimeoutFailsInAboutThatTime) {
  uint64_t start = tickCountMs();
  EXPECT_EQ(waitForSingleObject(sem_, 120), kWaitTimeout);
  uint64_t took = tickCountMs() - start;
  // One millisecond less than the timeout is accepted, since the tick count is read in whole
  // milliseconds. The upper limit leaves room for a busy machine.
  EXPECT_GE(took, 119u);
  EXPECT_LT(took, 1000u);
}

TEST_F(HeldNamedSemaphore, KilledHolderLeavesTheUnitToTheNextWaiter) {
  Handle waiter = startWaiter(sem_);
  EXPECT_EQ(waitForSingleObject(waiter, 50), kWaitTimeout);
  helper_->kill();  // still a zombie: it must count as ended
  // Nobody released the semaphore: the holder's end alone has to wake a wait that is already
  // blocked.
  EXPECT_EQ(joinThread(waiter), kWaitObject0);
  helper_->reap();
  // The waiter thread has ended, but the unit it took can still be released from this thread.
  EXPECT_TRUE(releaseSemaphore(sem_, 1));
  EXPECT_FALSE(releaseSemaphore(sem_, 1));  // the unit came back once only
  EXPECT_EQ(lastError(), err::kTooManyPosts);
}

TEST_F(HeldNamedSemaphore, KilledHolderReleasesItsUnitAtOnce) {
  EXPECT_EQ(waitForSingleObject(sem_, 0), kWaitTimeout);
  helper_->kill();  // ended, not yet reaped
  // No wait is blocked this time, so a probe with timeout 0 must itself find that the holder has
  // ended.
  EXPECT_EQ(waitForSingleObject(sem_, 0), kWaitObject0) << "the unit outlived its holder";
  EXPECT_TRUE(releaseSemaphore(sem_, 1));
}

TEST_F(HeldNamedSemaphore, UnitReleasedForTheHolderIsNotReturnedAgainWhenItDies) {
  // The count goes from 0 to 1 here and back to 0 with the next wait. From then on the unit is
  // this process's, and the helper's death must not add another.
  ASSERT_TRUE(releaseSemaphore(sem_, 1));  // on the helper's behalf
  ASSERT_EQ(waitForSingleObject(sem_, 0), kWaitObject0);
  helper_->kill();
  helper_->reap();
  EXPECT_EQ(waitForSingleObject(sem_, 0), kWaitTimeout) << "a second unit appeared";
  EXPECT_TRUE(releaseSemaphore(sem_, 1));
  EXPECT_FALSE(releaseSemaphore(sem_, 1));
}

TEST(HandlesAcrossProcesses, MutexOfAnEndedProcessIsAbandoned) {
  // With "exit" the helper ends by itself while owning the mutex; with "stay" it keeps the mutex
  // until it is killed.
  for (const char* mode : {"exit", "stay"}) {
    SCOPED_TRACE(mode);
    // Our handle keeps the mutex alive when the helper ends.
    Handle m = createMutex("Global\\abandoned by a process", false);
    ASSERT_NE(m, kNullHandle);
    std::unique_ptr<HelperProcess> helper;
    startAndAwaitReady(helper, {"1", "hold-mutex", "Global\\abandoned by a process", kReadyName, mode});
    if (std::string(mode) == "stay") {
      // Checked for "stay" only: in the other mode the helper may already have ended, and this
      // wait would then take the abandoned mutex.
      EXPECT_EQ(waitForSingleObject(m, 0), kWaitTimeout);
      helper->kill();
    }
    helper->reap();
    EXPECT_EQ(waitForSingleObject(m, 5000), kWaitAbandoned);
    EXPECT_TRUE(releaseMutex(m));
    EXPECT_EQ(waitForSingleObject(m, 0), kWaitObject0);
    EXPECT_TRUE(releaseMutex(m));
    closeHandle(m);
  }
}

TEST(HandlesAcrossProcesses, EachReleaseByAnotherProcessGivesOneUnit) {
  // The unit missing at creation is this process's; another process gives
  // it back on its behalf, again and again.
  Handle sem = createSemaphore("Global\\signalled from afar", 0, 1);
  ASSERT_NE(sem, kNullHandle);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    EXPECT_EQ(waitForSingleObject(sem, 0), kWaitTimeout);
    // Exit code 0 means the release was accepted. The second helper gives 1, because the count
    // already stands at the maximum of 1.
    ASSERT_EQ(runHelper({"1", "release-sem", "Global\\signalled from afar"}), 0);
    EXPECT_EQ(runHelper({"1", "release-sem", "Global\\signalled from afar"}), 1) << "a second unit";
    EXPECT_EQ(waitForSingleObject(sem, 0), kWaitObject0);
  }
  closeHandle(sem);
}

// A unit given back is taken again without the state lock by the process
// that gave it, until another process claims it: the unit must still go to
// one taker at a time, from either side, and not outlive a process that
// ended while keeping it.
TEST(HandlesAcrossProcesses, AUnitGivenBackGoesToOneTakerAtATime) {
  constexpr const char* kGiven = "Global\\given back";
  Handle sem = createSemaphore(kGiven, 1, 1);
  ASSERT_NE(sem, kNullHandle);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    // In the second round this also shows that the unit came back from the killed holder of the
    // first.
    ASSERT_EQ(waitForSingleObject(sem, 0), kWaitObject0);
    ASSERT_TRUE(releaseSemaphore(sem, 1));
    std::unique_ptr<HelperProcess> holder;
    startAndAwaitReady(holder, {"1", "hold-sem", kGiven, kReadyName});  // claims the unit we gave back
    EXPECT_EQ(waitForSingleObject(sem, 0), kWaitTimeout) << "the giver took the claimed unit again";
    holder->kill();
    holder->reap();
  }

  // Another process gave the unit back and stays: this one claims it, once.
  std::unique_ptr<HelperProcess> keeper;
  startAndAwaitReady(keeper, {"1", "keep-sem", kGiven, kReadyName});
  ASSERT_EQ(waitForSingleObject(sem, 0), kWaitObject0);
  EXPECT_EQ(waitForSingleObject(sem, 0), kWaitTimeout) << "a second unit";
  // The helper's exit code 3 stands for a unit it could not get, and 0 for one it took.
  EXPECT_EQ(runHelper({"1", "take-sem", kGiven}), 3) << "the unit went to two takers";
  ASSERT_TRUE(releaseSemaphore(sem, 1));
  // This helper ends after taking the unit, which thereby becomes free again for the steps below.
  EXPECT_EQ(runHelper({"1", "take-sem", kGiven}), 0);

  // A keeper that ends leaves one unit, not two.
  keeper->kill();
  keeper->reap();
  // One unit is taken here, and the helper finding none shows that the keeper's end did not add a
  // second.
  ASSERT_EQ(waitForSingleObject(sem, 0), kWaitObject0);
  EXPECT_EQ(runHelper({"1", "take-sem", kGiven}), 3);
  EXPECT_TRUE(releaseSemaphore(sem, 1));
  EXPECT_FALSE(releaseSemaphore(sem, 1));
  EXPECT_EQ(lastError(), err::kTooManyPosts);
  closeHandle(sem);
}

TEST(HandlesAcrossProcesses, ForgedHolderRecordsHoldNothing) {
  // Another process that can write the object's file claims "held by
  // process 1" in every record place: after the fixed header, or over the
  // whole file. Neither a new process nor this one is kept from the unit,
  // and the unit stays one.
  for (int from : {16, 0}) {
    SCOPED_TRACE(from);
    // Each offset gets a semaphore of its own, so what the first round wrote cannot affect the
    // second.
    const std::string name = "forged_" + std::to_string(from);
    Handle sem = createSemaphore("Global\\" + name, 1, 1);
    ASSERT_NE(sem, kNullHandle);
    // A name in the global namespace is kept as a file in kobj/global below the root; a plain name
    // like this one appears there unchanged.
    const std::string file = (rootPath("kobj") / "global" / name).string();
    ASSERT_EQ(runHelper({"1", "forge-holders", file, std::to_string(from)}), 0);
    // The helper takes the unit and ends, which frees it for the wait below. The same command then
    // gives 3 while this process holds the unit.
    EXPECT_EQ(runHelper({"1", "take-sem", "Global\\" + name}), 0);
    EXPECT_EQ(waitForSingleObject(sem, 0), kWaitObject0);
    EXPECT_EQ(runHelper({"1", "take-sem", "Global\\" + name}), 3);
    EXPECT_TRUE(releaseSemaphore(sem, 1));
    EXPECT_FALSE(releaseSemaphore(sem, 1));
    closeHandle(sem);
  }
}

TEST(HandlesAcrossProcesses, ObjectFilesAreOpenToTheirGroupOnly) {
  Handle sem = createSemaphore("Global\\KvtHbaSem_000", 1, 1);
  ASSERT_NE(sem, kNullHandle);
  struct stat st {};
  ASSERT_EQ(::stat((rootPath("kobj") / "global" / "KvtHbaSem_000").c_str(), &st), 0);
  // The mask removes the file type but keeps the special bits, so a setuid or sticky bit would
  // fail the check too.
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  for (const char* folder : {"kobj", "kobj/global"}) {
    ASSERT_EQ(::stat(rootPath(folder).c_str(), &st), 0);
    // The leading 2 is the setgid bit: on Linux, files made in such a folder take the folder's
    // group, so members of that group can share them.
    EXPECT_EQ(st.st_mode & 07777, 02770u) << folder;
  }
  // Only root can switch to another account, so other users skip this part. The root folder is
  // opened first, so that the refusal comes from the object folders and not from the path above
  // them.
  if (::geteuid() == 0) {
    // An account outside the group, with the root itself open to it.
    ::chmod(systemRoot().c_str(), 0755);
    EXPECT_EQ(runHelper({"1", "as-user", "65534", "Global\\KvtHbaSem_000"}), static_cast<int>(err::kAccessDenied));
  }
  closeHandle(sem);
}

TEST(HandlesAcrossProcesses, NamespacesFollowTheSession) {
  // The session is set before the events are made, so the plain name "Y" belongs to session 1.
  setenv("KVT_SESSION", "1", 1);
  Handle global = createEvent("Global\\X", false, false);
  Handle local = createEvent("Y", false, false);
  ASSERT_TRUE(global && local);
  struct Row {
    const char* session;
    const char* name;
    int exitCode;  // 0 found, 2 missing
  };
  // "X" without a prefix is found from session 0 but not from session 1, which looks in its own
  // namespace. "Y" is found from session 1 only, with or without "Local\".
  const Row rows[] = {
      {"0", "Global\\X", 0},  // services see the global namespace
      {"2", "Global\\X", 0},
      {"0", "X", 0},  // session 0's own namespace is the global one
      {"1", "X", 2},
      {"0", "Y", 2},
      {"2", "Y", 2},
      {"1", "Y", 0},
      {"1", "Local\\Y", 0},
      {"1", "y", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("session ") + r.session + " name " + r.name);
    EXPECT_EQ(runHelper({r.session, "open-event", r.name}), r.exitCode);
  }
  // A signal crosses the processes.
  EXPECT_EQ(runHelper({"0", "set-event", "Global\\X"}), 0);
  // The event is auto-reset and was not set in this process, so this one success is the helper's
  // signal.
  EXPECT_EQ(waitForSingleObject(global, 0), kWaitObject0);
  closeHandle(global);
  closeHandle(local);
}

TEST(HandlesAcrossProcesses, ObjectEndsWithItsLastProcess) {
  // The helper ends holding its only handle (and a unit): the name is free.
  EXPECT_EQ(runHelper({"1", "create-sem", "Global\\left behind"}), 0);
  // No process has the semaphore open any more, so the name is missing rather than left with a
  // lost unit.
  EXPECT_EQ(openSemaphore("Global\\left behind"), kNullHandle);
  EXPECT_EQ(lastError(), err::kFileNotFound);

  // Killed while holding: the same, even before it is reaped.
  std::unique_ptr<HelperProcess> helper;
  startAndAwaitReady(helper, {"1", "hold-sem", "Global\\left behind", kReadyName});
  helper->kill();
  // kill() has waited for the helper's end but not reaped it, so the name must be free while its
  // last user is still a zombie.
  EXPECT_EQ(openSemaphore("Global\\left behind"), kNullHandle);
  EXPECT_EQ(lastError(), err::kFileNotFound);
  Handle fresh = createSemaphore("Global\\left behind", 0, 1);
  // Success and a count of 0 show a new object; the killed helper's semaphore would have given
  // kAlreadyExists.
  EXPECT_EQ(lastError(), err::kSuccess);
  EXPECT_EQ(waitForSingleObject(fresh, 0), kWaitTimeout);
  closeHandle(fresh);
}

}  // namespace
