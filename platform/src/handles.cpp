// Handles, in-process objects, threads and the waits over any of them.
//
// A handle is a number from the handle table, never a pointer we follow:
// a closed or made-up handle is found missing and fails with
// kInvalidHandle. Numbers are not reused, so a stale handle stays invalid.
#include "plat/handles.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "handles_internal.h"

namespace plat {

namespace hdetail {

LocalSync& localSync() {
  static auto* sync = new LocalSync;  // outlives every thread's exit hook
  return *sync;
}

// The callers in this file hold L.mu, so a waiter cannot slip from its check into sleep between
// the change and the notification. The counter serves waitNamed, which compares it with the value
// it saw before its last attempt.
void localChanged() {
  LocalSync& L = localSync();
  L.changes.fetch_add(1);
  L.cv.notify_all();
}

// Waiters on one named object sleep on that object, so the process-wide condition is notified only
// if mixed waiters exist. Taking L.mu first closes the gap between a waiter's look at the counter
// and its sleep; the caller must therefore not hold L.mu already.
void namedChanged(const NamedObject& changed) {
  LocalSync& L = localSync();
  L.changes.fetch_add(1);
  if (changed.hasMixedWaiters()) {
    std::lock_guard<std::mutex> lock(L.mu);
    L.cv.notify_all();
  }
}

namespace {

// Mutexes owned by this thread; they are abandoned when it ends.
struct OwnedMutexes {
  std::vector<std::shared_ptr<Object>> items;
  ~OwnedMutexes() { abandonAll(); }
  void abandonAll() {
    // The list is moved out before the loop, so nothing that alters items meanwhile can disturb
    // the iteration. A second call, as when the destructor follows runThread, finds it empty.
    auto mine = std::move(items);
    items.clear();
    Self me = self();
    for (auto& m : mine) m->abandonBy(me);
  }
};
thread_local OwnedMutexes t_owned;

}  // namespace

// The shared pointer keeps an owned mutex alive even after its last handle is closed, until it is
// released or abandoned.
void ownedAdd(std::shared_ptr<Object> mutex) { t_owned.items.push_back(std::move(mutex)); }

void ownedRemove(const Object* mutex) {
  auto& v = t_owned.items;
  auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == mutex; });
  if (it != v.end()) v.erase(it);
}

namespace {

// ---------------------------------------------------------------------------
// In-process objects; their fields are guarded by localSync().mu.

class LocalEvent final : public Object {
 public:
  LocalEvent(bool manual, bool signalled) : Object(Kind::Event, false), manual(manual), signalled(signalled) {}
  // In these local classes reserve only asks and take commits. Both must run under the same hold
  // of localSync().mu, because take relies on the answer still being true.
  bool reserve(const Self&) override { return signalled; }
  Take take(const Self&) override {
    // An auto-reset event lets one wait through per signal, since the first take clears it; a
    // manual one stays signalled until resetEvent.
    if (!manual) signalled = false;
    return Take::Yes;
  }
  bool manual;
  bool signalled;
};

class LocalSemaphore final : public Object {
 public:
  LocalSemaphore(int32_t count, int32_t maximum) : Object(Kind::Semaphore, false), count(count), maximum(maximum) {}
  bool reserve(const Self&) override { return count > 0; }
  Take take(const Self&) override {
    count--;
    return Take::Yes;
  }
  int32_t count;
  int32_t maximum;
};

class LocalMutex final : public Object {
 public:
  LocalMutex() : Object(Kind::Mutex, false) {}
  bool reserve(const Self& me) override { return owner == 0 || owner == me.tid; }
  Take take(const Self& me) override {
    // Taking it again by the owner only deepens the recursion. The list of owned mutexes thus
    // holds one entry per mutex, which matches the single ownedRemove at the last release.
    if (owner == me.tid) {
      recursion++;
      return Take::Yes;
    }
    owner = me.tid;
    recursion = 1;
    ownedAdd(shared_from_this());
    // Only the first new owner is told of the abandonment; after that the mutex behaves normally
    // again.
    if (abandoned) {
      abandoned = false;
      return Take::Abandoned;
    }
    return Take::Yes;
  }
  void abandonBy(const Self& me) override {
    std::lock_guard<std::mutex> lock(localSync().mu);
    // The thread may no longer own the mutex by the time the lock is held, in which case its state
    // is left alone.
    if (owner != me.tid) return;
    owner = 0;
    recursion = 0;
    abandoned = true;
    localChanged();
  }
  int32_t owner = 0;  // thread id; 0 when free
  uint32_t recursion = 0;
  bool abandoned = false;
};

class LocalThread final : public Object {
 public:
  LocalThread() : Object(Kind::Thread, false) {}
  bool reserve(const Self&) override { return done; }
  // Taking changes nothing, so an ended thread satisfies every later wait as well.
  Take take(const Self&) override { return Take::Yes; }
  ThreadProc proc;
  bool started = false;  // false while suspended
  bool done = false;
  uint32_t exitCode = kStillActive;
  uint32_t tid = 0;
};

// ---------------------------------------------------------------------------
// The handle table

constexpr uintptr_t kHandleBase = 0x1000;

struct HandleTable {
  std::mutex mu;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t issued = 0;
};

HandleTable& handleTable() {
  static auto* table = new HandleTable;
  return *table;
}

Handle addHandle(std::shared_ptr<Object> obj) {
  HandleTable& t = handleTable();
  std::lock_guard<std::mutex> lock(t.mu);
  // The counter only grows: the first handle is 0x1004, the next 0x1008. Zero is never given out
  // this way, and a closed number does not come back.
  uintptr_t value = kHandleBase + 4 * ++t.issued;
  t.objects.emplace(value, std::move(obj));
  return reinterpret_cast<Handle>(value);
}

std::shared_ptr<Object> lookup(Handle h) {
  HandleTable& t = handleTable();
  {
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    // The caller gets its own reference, so the object outlives a closeHandle from another thread
    // while it is in use.
    if (it != t.objects.end()) return it->second;
  }
  setLastError(err::kInvalidHandle);
  return nullptr;
}

// A handle of the given kind; a handle of another kind is as bad as none.
std::shared_ptr<Object> lookup(Handle h, Kind kind) {
  auto obj = lookup(h);
  if (obj && obj->kind() != kind) {
    setLastError(err::kInvalidHandle);
    return nullptr;
  }
  return obj;
}

// Register a named object opened or created; keeps the lastError of the
// open (kSuccess or kAlreadyExists).
Handle addNamed(std::shared_ptr<NamedObject> obj) {
  if (!obj) return kNullHandle;
  Status status = lastError();
  Handle h = addHandle(std::move(obj));
  setLastError(status);
  return h;
}

Handle addLocal(std::shared_ptr<Object> obj) {
  Handle h = addHandle(std::move(obj));
  setLastError(err::kSuccess);
  return h;
}

// ---------------------------------------------------------------------------
// Waits

using Objects = std::vector<std::shared_ptr<Object>>;

// One attempt to satisfy the wait; the locks of all objects are held.
uint32_t tryTake(const Objects& objs, bool waitAll) {
  // kWaitTimeout here means "not yet": nothing was taken and the caller may sleep and try again.
  Self me = self();
  if (!waitAll) {
    for (size_t i = 0; i < objs.size(); i++) {
      if (!objs[i]->reserve(me)) continue;
      Take t = objs[i]->take(me);
      // The lowest ready index wins and is added to the base code. If objects 1 and 2 are both
      // ready, 1 is taken, 2 is left untouched and the result is kWaitObject0 + 1.
      return (t == Take::Abandoned ? kWaitAbandoned : kWaitObject0) + static_cast<uint32_t>(i);
    }
    return kWaitTimeout;
  }
  // Waiting for all goes in two steps, so that no object is taken unless every one can be. If the
  // third of three refuses, the first two are cancelled and the wait holds nothing while it
  // sleeps.
  size_t reserved = 0;
  while (reserved < objs.size() && objs[reserved]->reserve(me)) reserved++;
  if (reserved < objs.size()) {
    for (size_t i = 0; i < reserved; i++) objs[i]->cancel(me);
    return kWaitTimeout;
  }
  uint32_t result = kWaitObject0;
  for (size_t i = 0; i < objs.size(); i++) {
    // All objects are taken even after an abandoned mutex turns up; the result names the first
    // such mutex.
    if (objs[i]->take(me) == Take::Abandoned && result == kWaitObject0) {
      result = kWaitAbandoned + static_cast<uint32_t>(i);
    }
  }
  return result;
}

// Only in-process objects: the process-wide condition sees every change.
uint32_t waitLocal(const Objects& objs, bool waitAll, uint32_t timeoutMs) {
  LocalSync& L = localSync();
  std::unique_lock<std::mutex> lock(L.mu);
  uint32_t result = kWaitTimeout;
  // The attempt itself is the wait's condition and runs with L.mu held, so looking and taking are
  // one step. On a timeout, result still holds the kWaitTimeout of the last attempt.
  waitFor(L.cv, lock, timeoutMs, [&] {
    result = tryTake(objs, waitAll);
    return result != kWaitTimeout;
  });
  return result;
}

// Real time a waiter sleeps at most before it looks again: it notices
// ended holders and, on a fake clock, deadlines reached by advance().
constexpr uint64_t kSliceSingleUs = 25'000;
constexpr uint64_t kSliceMixedUs = 10'000;
constexpr uint64_t kSliceFakeUs = 2'000;
constexpr uint64_t kAutoAdvanceGraceUs = 200;  // as waitFor gives others before jumping

// At least one named object. A single named object is slept on through its
// sequence word (woken by any process); a set with several, or with
// in-process objects too, sleeps on the process-wide condition in slices.
uint32_t waitNamed(const Objects& objs, bool waitAll, uint32_t timeoutMs) {
  std::vector<NamedObject*> named;
  bool hasLocal = false;
  for (const auto& o : objs) {
    if (o->named()) {
      named.push_back(static_cast<NamedObject*>(o.get()));
    } else {
      hasLocal = true;
    }
  }
  // A fixed order by key keeps two waits that list the same objects in opposite order from each
  // holding the lock the other needs. Dropping repeated pointers avoids locking one object twice.
  std::sort(named.begin(), named.end(), [](NamedObject* a, NamedObject* b) { return a->key() < b->key(); });
  named.erase(std::unique(named.begin(), named.end()), named.end());
  // One named object listed twice still counts as single, because the duplicates are already gone.
  bool single = named.size() == 1 && !hasLocal;

  LocalSync& L = localSync();
  // Counted before the first attempt: a change after it then wakes the sleep.
  struct MixedWaiter {
    const std::vector<NamedObject*>& named;
    bool on;
    MixedWaiter(const std::vector<NamedObject*>& n, bool on) : named(n), on(on) {
      if (on)
        for (NamedObject* o : named) o->addMixedWaiter(1);
    }
    // The destructor withdraws the count on each way out of the wait; a count left behind would
    // make namedChanged notify for nobody.
    ~MixedWaiter() {
      if (on)
        for (NamedObject* o : named) o->addMixedWaiter(-1);
    }
  } mixed(named, !single);

  // Each attempt notes what it saw before it looked, so a sleep ends at
  // once when anything changed after that (a semaphore unit given back
  // without the state lock, too).
  uint32_t seenSequence = 0;
  uint64_t seenChanges = 0;
  auto attempt = [&] {
    // This shortcut skips the state lock. Index 0 is the right answer even when the semaphore is
    // listed more than once, as the lowest index wins.
    if (single && named[0]->kind() == Kind::Semaphore && named[0]->takeKeptUnit()) return static_cast<uint32_t>(kWaitObject0);
    for (NamedObject* n : named) n->lock();
    // The in-process lock is taken after all named ones, and only when in-process objects take
    // part. Any other code that needs both must keep this order to avoid a deadlock.
    std::unique_lock<std::mutex> localLock(L.mu, std::defer_lock);
    if (hasLocal) localLock.lock();
    // The value must be noted before tryTake. If it were read afterwards, a change between the
    // failed attempt and the reading would look old and the sleep would run its full length.
    if (single) {
      seenSequence = named[0]->sequence();
    } else {
      seenChanges = L.changes.load();
    }
    uint32_t r = tryTake(objs, waitAll);
    if (localLock.owns_lock()) localLock.unlock();
    for (auto it = named.rbegin(); it != named.rend(); ++it) (*it)->unlock();
    return r;
  };
  auto sleep = [&](uint64_t micros) {
    if (single) {
      named[0]->sleep(seenSequence, micros);
      return;
    }
    std::unique_lock<std::mutex> lock(L.mu);
    // The predicate ends the sleep at once if the counter moved since the last attempt, even when
    // the notification came before this thread began to wait.
    L.cv.wait_for(lock, std::chrono::microseconds(micros), [&] { return L.changes.load() != seenChanges; });
  };

  bool infinite = timeoutMs == kInfinite;
  uint32_t r = attempt();
  // A timeout of 0 makes one attempt and never sleeps.
  if (r != kWaitTimeout || timeoutMs == 0) return r;
  Clock& c = clock();
  // For an infinite wait this sum means nothing; each later use is guarded by !infinite.
  uint64_t deadline = c.tickMs() + timeoutMs;
  if (c.isFake()) {
    auto& fake = static_cast<FakeClock&>(c);
    if (!infinite && fake.mode() == FakeClock::Mode::AutoAdvance) {
      // Nobody else moves this clock: give the others a moment, then jump
      // to the deadline and look once more.
      sleep(kAutoAdvanceGraceUs);
      if ((r = attempt()) != kWaitTimeout) return r;
      uint64_t now = fake.tickMs();
      if (now < deadline) fake.advance(deadline - now);
      return attempt();
    }
    std::optional<FakeClock::BlockedWait> blocked;
    if (!infinite) blocked.emplace(fake, deadline);
    for (;;) {
      sleep(kSliceFakeUs);
      // The attempt comes before the deadline check, so an object that became ready just as the
      // clock reached the deadline is still taken.
      if ((r = attempt()) != kWaitTimeout) return r;
      if (!infinite && fake.tickMs() >= deadline) return kWaitTimeout;
    }
  }
  uint64_t slice = single ? kSliceSingleUs : kSliceMixedUs;
  for (;;) {
    uint64_t now = c.tickMs();
    if (!infinite && now >= deadline) return kWaitTimeout;
    // The last slice is shortened to end at the deadline. With 30 ms left on a single object the
    // thread sleeps up to 25 ms, then the remaining 5 ms, and makes an attempt after each sleep.
    uint64_t micros = infinite ? slice : std::min<uint64_t>(slice, (deadline - now) * 1000);
    sleep(micros);
    if ((r = attempt()) != kWaitTimeout) return r;
  }
}

uint32_t waitObjects(const Objects& objs, bool waitAll, uint32_t timeoutMs) {
  // One named object is enough to send the whole set to waitNamed: another process may change it,
  // and that process cannot notify this one's condition variable.
  bool anyNamed = std::any_of(objs.begin(), objs.end(), [](const auto& o) { return o->named(); });
  return anyNamed ? waitNamed(objs, waitAll, timeoutMs) : waitLocal(objs, waitAll, timeoutMs);
}

// ---------------------------------------------------------------------------
// Threads

void runThread(const std::shared_ptr<LocalThread>& t) {
  LocalSync& L = localSync();
  {
    std::unique_lock<std::mutex> lock(L.mu);
    // Storing the id releases createThread, which waits for it to become nonzero. A suspended
    // thread then stays in the wait below until resumeThread sets started.
    t->tid = currentThreadId();
    localChanged();
    L.cv.wait(lock, [&] { return t->started; });
  }
  uint32_t code;
  {
    ThreadProc proc = std::move(t->proc);
    code = proc();
  }  // what the procedure captured is gone before the thread counts as ended
  // Mutexes are abandoned before done is set, so whoever sees the thread ended finds them free
  // already. It also has to happen before L.mu is taken, because abandonBy of a LocalMutex locks
  // it itself.
  t_owned.abandonAll();
  std::lock_guard<std::mutex> lock(L.mu);
  t->exitCode = code;
  t->done = true;
  localChanged();
}

}  // namespace
}  // namespace hdetail

using namespace hdetail;

// ---------------------------------------------------------------------------
// Events

Handle createEvent(std::string_view name, bool manualReset, bool initialState) {
  if (name.empty()) return addLocal(std::make_shared<LocalEvent>(manualReset, initialState));
  NamedInit init;
  init.manualReset = manualReset;
  init.signalled = initialState;
  return addNamed(NamedObject::open(name, Kind::Event, true, init));
}

Handle openEvent(std::string_view name) {
  if (name.empty()) {
    setLastError(err::kInvalidParameter);
    return kNullHandle;
  }
  return addNamed(NamedObject::open(name, Kind::Event, false, {}));
}

static bool setEventState(Handle h, bool signalled) {
  auto obj = lookup(h, Kind::Event);
  if (!obj) return false;
  if (obj->named()) return static_cast<NamedObject&>(*obj).setSignalled(signalled);
  std::lock_guard<std::mutex> lock(localSync().mu);
  static_cast<LocalEvent&>(*obj).signalled = signalled;
  // Only signalling can satisfy a wait, so a reset wakes nobody.
  if (signalled) localChanged();
  return true;
}

bool setEvent(Handle h) { return setEventState(h, true); }
bool resetEvent(Handle h) { return setEventState(h, false); }

// ---------------------------------------------------------------------------
// Semaphores

Handle createSemaphore(std::string_view name, int32_t initialCount, int32_t maximumCount) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    setLastError(err::kInvalidParameter);
    return kNullHandle;
  }
  if (name.empty()) return addLocal(std::make_shared<LocalSemaphore>(initialCount, maximumCount));
  NamedInit init;
  init.count = initialCount;
  init.maximum = maximumCount;
  return addNamed(NamedObject::open(name, Kind::Semaphore, true, init));
}

Handle openSemaphore(std::string_view name) {
  if (name.empty()) {
    setLastError(err::kInvalidParameter);
    return kNullHandle;
  }
  return addNamed(NamedObject::open(name, Kind::Semaphore, false, {}));
}

bool releaseSemaphore(Handle h, int32_t releaseCount, int32_t* previousCount) {
  auto obj = lookup(h, Kind::Semaphore);
  if (!obj) return false;
  if (releaseCount <= 0) {
    setLastError(err::kInvalidParameter);
    return false;
  }
  if (obj->named()) return static_cast<NamedObject&>(*obj).releaseUnits(releaseCount, previousCount);
  auto& sem = static_cast<LocalSemaphore&>(*obj);
  std::lock_guard<std::mutex> lock(localSync().mu);
  // The sum is made in 64 bits, as count 1 plus a release of 2147483647 would overflow 32. A
  // release is all or nothing: with count 3 and maximum 5, releasing 3 fails and adds none.
  if (int64_t{sem.count} + releaseCount > sem.maximum) {
    setLastError(err::kTooManyPosts);
    return false;
  }
  if (previousCount) *previousCount = sem.count;
  sem.count += releaseCount;
  localChanged();
  return true;
}

// ---------------------------------------------------------------------------
// Mutexes

Handle createMutex(std::string_view name, bool initialOwner) {
  if (name.empty()) {
    auto m = std::make_shared<LocalMutex>();
    if (initialOwner) {
      // No lock is needed here, because no other thread can reach the mutex before addLocal hands
      // out its handle.
      m->owner = self().tid;
      m->recursion = 1;
      ownedAdd(m);
    }
    return addLocal(std::move(m));
  }
  NamedInit init;
  init.initialOwner = initialOwner;
  return addNamed(NamedObject::open(name, Kind::Mutex, true, init));
}

Handle openMutex(std::string_view name) {
  if (name.empty()) {
    setLastError(err::kInvalidParameter);
    return kNullHandle;
  }
  return addNamed(NamedObject::open(name, Kind::Mutex, false, {}));
}

bool releaseMutex(Handle h) {
  auto obj = lookup(h, Kind::Mutex);
  if (!obj) return false;
  Self me = self();
  if (obj->named()) return static_cast<NamedObject&>(*obj).releaseOwnership(me);
  auto& m = static_cast<LocalMutex&>(*obj);
  std::lock_guard<std::mutex> lock(localSync().mu);
  if (m.owner != me.tid) {
    setLastError(err::kNotOwner);
    return false;
  }
  // Each successful take needs its own release; only the last one frees the mutex and wakes
  // waiters. obj still holds a reference, so m stays valid after ownedRemove drops the one in the
  // list.
  if (--m.recursion == 0) {
    m.owner = 0;
    ownedRemove(&m);
    localChanged();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Waits and handles

uint32_t waitForSingleObject(Handle h, uint32_t timeoutMs) {
  auto obj = lookup(h);
  if (!obj) return kWaitFailed;
  return waitObjects({obj}, false, timeoutMs);
}

uint32_t waitForMultipleObjects(const Handle* handles, uint32_t count, bool waitAll, uint32_t timeoutMs) {
  if (!handles || count == 0 || count > kMaximumWaitObjects) {
    setLastError(err::kInvalidParameter);
    return kWaitFailed;
  }
  Objects objs;
  objs.reserve(count);
  for (uint32_t i = 0; i < count; i++) {
    auto obj = lookup(handles[i]);
    // A single bad handle fails the whole call before any object has been taken; lookup has set
    // the error.
    if (!obj) return kWaitFailed;
    objs.push_back(std::move(obj));
  }
  if (waitAll) {
    // Taking one object twice at once has no meaning.
    std::vector<const Object*> seen;
    for (const auto& o : objs) seen.push_back(o.get());
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
      setLastError(err::kInvalidParameter);
      return kWaitFailed;
    }
  }
  return waitObjects(objs, waitAll, timeoutMs);
}

bool closeHandle(Handle h) {
  std::shared_ptr<Object> obj;
  {
    HandleTable& t = handleTable();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it != t.objects.end()) {
      // The reference is only moved out under the table lock. A wait already in progress holds its
      // own reference and goes on undisturbed.
      obj = std::move(it->second);
      t.objects.erase(it);
    }
  }
  if (!obj) {
    setLastError(err::kInvalidHandle);
    return false;
  }
  obj.reset();  // a named object's end updates its file: not under the table lock
  return true;
}

bool isValidHandle(Handle h) {
  HandleTable& t = handleTable();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.objects.count(reinterpret_cast<uintptr_t>(h)) != 0;
}

// ---------------------------------------------------------------------------
// Threads

Handle createThread(ThreadProc proc, bool suspended, uint32_t* threadId) {
  if (!proc) {
    setLastError(err::kInvalidParameter);
    return kNullHandle;
  }
  auto t = std::make_shared<LocalThread>();
  t->proc = std::move(proc);
  t->started = !suspended;
  try {
    // The thread is detached and its lambda shares the LocalThread, so closing the handle neither
    // stops the thread nor frees the state it still uses.
    std::thread([t] { runThread(t); }).detach();
  } catch (const std::system_error&) {
    setLastError(err::kNotEnoughMemory);
    return kNullHandle;
  }
  {
    // The thread reports its id before it runs (or waits to be resumed).
    LocalSync& L = localSync();
    std::unique_lock<std::mutex> lock(L.mu);
    // This wait also covers a suspended thread, which stores its id before it waits to be resumed.
    // It ends before the handle exists, so the id is set for every caller.
    L.cv.wait(lock, [&] { return t->tid != 0; });
    if (threadId) *threadId = t->tid;
  }
  return addLocal(std::move(t));
}

bool resumeThread(Handle thread) {
  auto obj = lookup(thread, Kind::Thread);
  if (!obj) return false;
  std::lock_guard<std::mutex> lock(localSync().mu);
  auto& t = static_cast<LocalThread&>(*obj);
  // There is no suspend count: resuming a thread that already runs changes nothing and still
  // succeeds.
  if (!t.started) {
    t.started = true;
    localChanged();
  }
  return true;
}

bool getExitCodeThread(Handle thread, uint32_t* code) {
  auto obj = lookup(thread, Kind::Thread);
  if (!obj) return false;
  if (!code) {
    setLastError(err::kInvalidParameter);
    return false;
  }
  std::lock_guard<std::mutex> lock(localSync().mu);
  auto& t = static_cast<LocalThread&>(*obj);
  *code = t.done ? t.exitCode : kStillActive;
  return true;
}

uint32_t currentThreadId() { return static_cast<uint32_t>(self().tid); }
uint32_t currentProcessId() { return static_cast<uint32_t>(::getpid()); }

}  // namespace plat
