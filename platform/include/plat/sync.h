// In-process locks.
#pragma once
#include <mutex>

namespace plat {

// A Windows critical section: recursive, owned by the entering thread.
class CriticalSection {
 public:
  void enter() { mu_.lock(); }
  bool tryEnter() { return mu_.try_lock(); }
  void leave() { mu_.unlock(); }
  // BasicLockable, for std::lock_guard / std::unique_lock.
  void lock() { enter(); }
  void unlock() { leave(); }
  bool try_lock() { return tryEnter(); }

 private:
  std::recursive_mutex mu_;
};

}  // namespace plat
