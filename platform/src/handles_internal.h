// Internals of the waitable objects (handles.cpp, handles_named.cpp).
//
// Every object answers three calls for the wait code, made with the
// object's lock held: reserve (can the caller take it now? a named object
// may already take the kernel lock that taking needs), take (commit what
// reserve found) and cancel (give a reservation back, when a wait for all
// of several objects cannot take them all). In-process objects answer
// under the one process-wide mutex (localSync().mu); named objects under
// their own lock (a thread mutex plus a byte lock on their file, see
// handles_named.cpp). Lock order: named objects (by key), then localSync().mu.
#pragma once
#include <filesystem>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plat/handles.h"
#include "plat/types.h"

namespace plat::hdetail {

enum class Kind : uint32_t { Event = 1, Semaphore = 2, Mutex = 3, Thread = 4 };

// What taking an object gave: a mutex whose owner ended is handed over as
// abandoned.
enum class Take { Yes, Abandoned };

// The calling thread as owner of a mutex.
struct Self {
  int32_t tid;
};
Self self();

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object(Kind kind, bool named) : kind_(kind), named_(named) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Kind kind() const { return kind_; }
  bool named() const { return named_; }

  // Called with the object's lock held. take() and cancel() are only
  // called after reserve() said yes, before the lock is let go.
  virtual bool reserve(const Self& me) = 0;
  virtual Take take(const Self& me) = 0;
  virtual void cancel(const Self& me) {}
  // The thread 'me' ends: a mutex it still owns becomes abandoned. Takes
  // the object's lock itself.
  virtual void abandonBy(const Self& me) {}

 private:
  Kind kind_;
  bool named_;
};

// The process-wide lock and condition of the in-process objects. 'changes'
// moves on every change of any object this process can see (named objects
// included), so waits on mixed sets do not miss a change made here.
struct LocalSync {
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<uint64_t> changes{0};
};
LocalSync& localSync();
// An in-process object changed (mu held).
void localChanged();
class NamedObject;
// A named object changed in this process (no lock held).
void namedChanged(const NamedObject& changed);

// Mutexes the calling thread owns, abandoned when it ends.
void ownedAdd(std::shared_ptr<Object> mutex);
void ownedRemove(const Object* mutex);

struct NamedInit {
  bool manualReset = false;  // events
  bool signalled = false;    // events
  int32_t count = 0;         // semaphores
  int32_t maximum = 0;       // semaphores
  bool initialOwner = false; // mutexes
};

struct SharedState;

// Unit slots of a semaphore that this process holds locked, as ranges
// (units missing at creation are one range, however many).
class SlotSet {
 public:
  bool empty() const { return ranges_.empty(); }
  uint64_t size() const;
  bool contains(uint64_t slot) const;
  // The end of the range holding 'slot', or 0 when none does.
  uint64_t endOfRangeWith(uint64_t slot) const;
  void add(uint64_t begin, uint64_t end);
  void remove(uint64_t slot);
  // Take up to 'count' slots off the top; returns the ranges taken.
  std::vector<std::pair<uint64_t, uint64_t>> takeTop(uint64_t count);
  const std::map<uint64_t, uint64_t>& ranges() const { return ranges_; }
  void clear() { ranges_.clear(); }

 private:
  std::map<uint64_t, uint64_t> ranges_;  // begin -> end, apart and not touching
};

// A named object as this process sees it: one instance per object and
// process, shared by all of the process's handles to it. Its file
// description holds the process's kernel locks on the object.
class NamedObject final : public Object {
 public:
  // Create (create true) or open the object 'name' of 'kind'. Null with
  // lastError on failure; else lastError is kSuccess, or kAlreadyExists
  // when a create found the object.
  static std::shared_ptr<NamedObject> open(std::string_view name, Kind kind, bool create, const NamedInit& init);
  ~NamedObject() override;

  // The object's file path: the same in every process, so also the order
  // in which a wait takes several named locks.
  const std::string& key() const { return key_; }
  void lock();
  void unlock();

  bool reserve(const Self& me) override;
  Take take(const Self& me) override;
  void cancel(const Self& me) override;
  void abandonBy(const Self& me) override;

  // The sequence word (lock held); it moves on every change that may let
  // a waiter in.
  uint32_t sequence() const;
  // Sleep (lock not held) until the sequence is no longer 'seen' or
  // 'micros' passed.
  void sleep(uint32_t seen, uint64_t micros);

  // A semaphore unit this process gave back and still keeps (see
  // handles_named.cpp): taken again without the state lock while no other
  // process claimed it. Takes the thread lock only.
  bool takeKeptUnit();

  // Operations; each takes the lock and sets lastError on failure.
  bool setSignalled(bool signalled);
  bool releaseUnits(int32_t count, int32_t* previous);
  bool releaseOwnership(const Self& me);

  NamedObject(Kind kind, std::string key, int fd, SharedState* state);

  // Waits of this process that sleep on the process-wide condition with
  // this object in their set: only a change of such an object wakes them
  // (a semaphore taken and given back around every adapter request must
  // not wake every thread waiting on some other object and a local one).
  void addMixedWaiter(int delta) { mixedWaiters_.fetch_add(delta); }
  bool hasMixedWaiters() const { return mixedWaiters_.load() > 0; }

 private:
  // With the lock held: join the object (a fresh start when no other
  // process holds it); the status open() returns.
  Status attach(bool create, const NamedInit& init, bool* owned);
  void freshStart(const NamedInit& init);
  void changedLocked();  // bump the sequence (lock held)
  void wakeAfterChange(bool wake);
  // Semaphores, lock held.
  struct Units;
  Units units() const;
  void tidyReleased();
  void settleKeptUnits();
  bool keepUnit();
  bool releaseForHolders(uint64_t count);

  std::string key_;
  int fd_;
  SharedState* state_;
  std::mutex mu_;
  bool attached_ = false;
  // What this process holds, guarded by the lock.
  int32_t maximum_ = 1;       // semaphores: read once, at open
  bool manualReset_ = false;  // events
  SlotSet mine_;              // semaphore units taken
  uint64_t reservedSlot_ = 0;
  bool slotReserved_ = false;
  // The slot of the unit this process keeps after giving it back (its
  // kernel lock still held, the unit free to any taker).
  uint64_t keptSlot_ = 0;
  bool keeping_ = false;
  int32_t ownerTid_ = 0;  // mutexes: the owning thread of this process
  uint32_t recursion_ = 0;
  bool ownerReserved_ = false;
  std::atomic<int> mixedWaiters_{0};
};

// The file of a named object (its namespace folder and encoded name).
std::filesystem::path namedObjectPath(std::string_view name);

}  // namespace plat::hdetail
