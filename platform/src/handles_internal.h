// Internals of the waitable objects (handles.cpp, handles_named.cpp).
//
// Every object answers two questions for the wait code: can the caller take
// it now (ready) and take it (take). In-process objects answer under the
// one process-wide mutex (localSync().mu); named objects under their own
// lock (a thread mutex plus a byte lock on their state file, see
// handles_named.cpp). Lock order: named objects (by key), then localSync().mu.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "plat/handles.h"

namespace plat::hdetail {

enum class Kind : uint32_t { Event = 1, Semaphore = 2, Mutex = 3, Thread = 4 };

// What taking an object gave: a mutex whose owner ended is handed over as
// abandoned.
enum class Take { Yes, Abandoned };

// The calling thread as owner of a mutex or holder of a semaphore unit. The
// process start time tells a live process from a later one with its pid.
struct Self {
  int32_t pid;
  int32_t tid;
  uint64_t start;
};
Self self();
// True while the process (pid, start) runs; zombies count as ended.
bool processRunning(int32_t pid, uint64_t start);

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object(Kind kind, bool named) : kind_(kind), named_(named) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Kind kind() const { return kind_; }
  bool named() const { return named_; }

  // Called with the object's lock held. ready() may reclaim what ended
  // processes held; take() is only called after ready() said yes.
  virtual bool ready(const Self& me) = 0;
  virtual Take take(const Self& me) = 0;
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
  std::atomic<int> mixedWaiters{0};  // waits sleeping on cv for a named object
};
LocalSync& localSync();
// An in-process object changed (mu held).
void localChanged();
// A named object changed in this process (no lock held).
void namedChanged();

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

// A named object as this process sees it: one instance per object and
// process, shared by all of the process's handles to it.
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

  bool ready(const Self& me) override;
  Take take(const Self& me) override;
  void abandonBy(const Self& me) override;

  // The sequence word (lock held); it moves on every change that may let
  // a waiter in.
  uint32_t sequence() const;
  // Sleep (lock not held) until the sequence is no longer 'seen' or
  // 'micros' passed.
  void sleep(uint32_t seen, uint64_t micros);

  // Operations; each takes the lock and sets lastError on failure.
  bool setSignalled(bool signalled);
  bool releaseUnits(int32_t count, int32_t* previous);
  bool releaseOwnership(const Self& me);

  NamedObject(Kind kind, std::string key, int fd, SharedState* state);

 private:
  void changedLocked();  // bump the sequence (lock held)
  void wakeAfterChange(bool wake);
  bool ownedBy(const Self& me) const;
  void reclaimUnits();
  void untrackUnits(const Self& me, int32_t count);
  void registerHolder(const Self& me);

  std::string key_;
  int fd_;
  SharedState* state_;
  std::mutex mu_;
  bool registered_ = false;
};

}  // namespace plat::hdetail
