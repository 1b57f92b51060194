#include "plat/folderwatch.h"

#include "plat/fswatch.h"

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

namespace plat::folderwatch {
namespace {

// Every way a file of the folder, or the folder itself, can change.
constexpr uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                       IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
// Names followed in one folder before all are forgotten (an agent that
// serves many dump files over its life).
constexpr size_t kNamesFollowed = 256;

struct Folder {
  int wd = -1;
  uint64_t lost = 0;                                 // the mark of every name since the watch last missed something
  std::map<std::string, uint64_t, std::less<>> names;  // the names asked about: the mark of each one's last change
};

struct LookState {
  int depth = 0;
  bool taken = false;
};
thread_local LookState tLook;

class Watch {
 public:
  static Watch& process() {
    static auto* w = new Watch;  // never destroyed: a look may run while the process ends
    return *w;
  }

  std::optional<uint64_t> mark(const std::string& folder, std::string_view name, Taken taken) {
    std::lock_guard<std::mutex> lock(mu_);
    if (taken == Taken::now || tLook.depth == 0 || !tLook.taken) {
      take();
      tLook.taken = tLook.depth > 0;
    }
    auto it = folders_.find(folder);
    if (it == folders_.end()) return std::nullopt;
    Folder& f = it->second;
    auto n = f.names.find(name);
    if (n == f.names.end()) {
      if (f.names.size() >= kNamesFollowed) {
        f.names.clear();
        f.lost = next();
      }
      n = f.names.emplace(std::string(name), next()).first;
    }
    return std::max(f.lost, n->second);
  }

  void watch(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mu_);
    if (folders_.count(folder)) return;
    if (fd_ < 0) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    const int wd = inotify_add_watch(fd_, folder.c_str(), kMask);
    if (wd < 0) return;  // not there (yet): its files are looked at each time
    Folder& f = folders_[folder];
    f.wd = wd;
    f.lost = next();
  }

 private:
  Watch() {
    pthread_atfork([] { process().mu_.lock(); }, [] { process().mu_.unlock(); },
                   [] { process().startAfreshAfterFork(); });
  }

  uint64_t next() { return ++marks_; }

  void take() {
    drainWatchEvents(fd_, [&](const inotify_event& ev) {
      if (ev.mask & IN_Q_OVERFLOW) {
        for (auto& [path, f] : folders_) f.lost = next();
        return;
      }
      for (auto it = folders_.begin(); it != folders_.end();) {
        Folder& f = it->second;
        if (f.wd != ev.wd) {
          ++it;
        } else if (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
          // The folder went away or moved: its path no longer names it.
          if (ev.mask & IN_MOVE_SELF) inotify_rm_watch(fd_, f.wd);
          it = folders_.erase(it);
        } else {
          if (ev.len > 0)
            if (auto n = f.names.find(std::string_view(ev.name)); n != f.names.end()) n->second = next();
          ++it;
        }
      }
    });
  }

  // A child made by fork shares the parent's reports: it watches afresh.
  void startAfreshAfterFork() {
    if (fd_ >= 0) ::close(fd_);  // this copy only: the parent's watch stays
    fd_ = -1;
    folders_.clear();
    mu_.unlock();
  }

  std::mutex mu_;
  int fd_ = -1;
  uint64_t marks_ = 0;
  std::map<std::string, Folder, std::less<>> folders_;
};

}  // namespace

std::optional<uint64_t> mark(const std::string& folder, std::string_view name, Taken taken) {
  return Watch::process().mark(folder, name, taken);
}

void watch(const std::string& folder) { Watch::process().watch(folder); }

Look::Look() {
  if (tLook.depth++ == 0) tLook.taken = false;
}

Look::~Look() { --tLook.depth; }

}  // namespace plat::folderwatch
