// Named objects shared by the processes of one system root.
//
// Each object is a small state file under <root>/kobj/<namespace>/, mapped
// shared by every process that holds a handle to it. A byte lock on the file
// (an open-file-description lock, dropped by the kernel when a process
// dies) guards the state; a thread mutex keeps the threads of one process
// apart, since they share the file description. Waiters sleep on the state's
// sequence word (a futex on the shared mapping, so it wakes other processes
// too) in short slices, so that they notice ended holders and fake-clock
// deadlines.
//
// The state records which processes hold handles (the object ends with the
// last of them, or when all of them have died), which hold semaphore units
// (returned when the holder dies) and which thread owns the mutex (a dead
// owner abandons it). Processes are told apart by pid and start time.
#include <fcntl.h>
#include <linux/futex.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "handles_internal.h"
#include "procstat.h"
#include "plat/filelock.h"
#include "plat/root.h"
#include "plat/types.h"

namespace plat::hdetail {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Processes

namespace {

// Start time of a running process; 0 when it is gone or a zombie.
uint64_t readStartTime(int32_t pid) {
  detail::ProcStat stat;
  if (!detail::readProcStat(pid, &stat) || stat.state == 'Z' || stat.state == 'X') return 0;
  return stat.startTime;
}

// This process's pid and start time, looked up again after a fork.
std::atomic<int32_t> g_selfPid{0};
std::atomic<uint64_t> g_selfStart{0};

}  // namespace

Self self() {
  thread_local int32_t tid = static_cast<int32_t>(::gettid());
  auto pid = static_cast<int32_t>(::getpid());
  if (g_selfPid.load() != pid) {  // first use, or a forked child (one thread)
    g_selfStart.store(readStartTime(pid));
    g_selfPid.store(pid);
    tid = static_cast<int32_t>(::gettid());
  }
  return Self{pid, tid, g_selfStart.load()};
}

bool processRunning(int32_t pid, uint64_t start) {
  if (pid <= 0) return false;
  Self me = self();
  if (pid == me.pid) return start == me.start;
  if (me.start == 0) {
    // No /proc: fall back to asking the kernel whether the pid exists.
    return ::kill(pid, 0) == 0 || errno == EPERM;
  }
  uint64_t now = readStartTime(pid);
  return now != 0 && now == start;
}

// ---------------------------------------------------------------------------
// State file layout

namespace {

constexpr uint32_t kMagic = 0x4A424F4B;  // "KOBJ"
constexpr uint32_t kLayout = 1;
constexpr uint32_t kMaxHolders = 128;
constexpr size_t kFileSize = 8192;

}  // namespace

struct Holder {
  int32_t pid;
  uint32_t count;  // handle instances, or semaphore units
  uint64_t start;
};

struct SharedState {
  uint32_t magic;
  uint32_t layout;
  uint32_t sequence;  // futex word: moves on every release, set and abandonment
  uint32_t sleepers;  // threads sleeping on 'sequence'
  uint32_t type;      // Kind; 0 while no process holds a handle
  uint32_t manualReset;
  uint32_t signalled;
  int32_t count;
  int32_t maximum;
  int32_t ownerPid;  // 0: mutex free
  int32_t ownerTid;
  uint32_t recursion;
  uint32_t abandoned;  // the last owner ended without releasing
  uint32_t handleHolderCount;
  uint32_t unitHolderCount;
  uint32_t reserved;
  uint64_t ownerStart;
  uint64_t generation;  // counts fresh starts (diagnostics)
  Holder handleHolders[kMaxHolders];
  Holder unitHolders[kMaxHolders];
};
static_assert(sizeof(SharedState) <= kFileSize);

namespace {

std::atomic_ref<uint32_t> word(uint32_t& w) { return std::atomic_ref<uint32_t>(w); }

long futex(uint32_t* addr, int op, uint32_t value, const timespec* timeout) {
  return ::syscall(SYS_futex, addr, op, value, timeout, nullptr, 0);
}

// Another process (or a fault) may have left the counts of the tables out of
// range: never index past them.
void sanitize(SharedState& s) {
  s.handleHolderCount = std::min(s.handleHolderCount, kMaxHolders);
  s.unitHolderCount = std::min(s.unitHolderCount, kMaxHolders);
}

void removeAt(Holder* table, uint32_t& count, uint32_t index) {
  table[index] = table[count - 1];
  count--;
}

// The record of this very process: an ended process with the same pid is
// another holder.
Holder* findHolder(Holder* table, uint32_t count, const Self& me) {
  for (uint32_t i = 0; i < count; i++) {
    if (table[i].pid == me.pid && table[i].start == me.start) return &table[i];
  }
  return nullptr;
}

void purgeDeadHandleHolders(SharedState& s) {
  for (uint32_t i = 0; i < s.handleHolderCount;) {
    const Holder& h = s.handleHolders[i];
    if (h.count == 0 || !processRunning(h.pid, h.start)) {
      removeAt(s.handleHolders, s.handleHolderCount, i);
    } else {
      i++;
    }
  }
}

// ---------------------------------------------------------------------------
// Names

// File-name form of a name: letters, digits, '_' and '-' stay, so does '.'
// except in front; every other byte becomes %XX. '%' itself is always
// encoded, so the form is unique and keeps case. Long forms end in a digest.
std::string encodeName(std::string_view name) {
  if (name.empty()) return "~";
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < name.size(); i++) {
    auto c = static_cast<unsigned char>(name[i]);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                (c == '.' && i > 0);
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  constexpr size_t kMaxForm = 200;  // file names are limited to 255 bytes
  if (out.size() <= kMaxForm) return out;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  EVP_Digest(name.data(), name.size(), md, &mdLen, EVP_sha256(), nullptr);
  size_t cut = 120;
  while (cut > 0 && (out[cut - 1] == '%' || (cut > 1 && out[cut - 2] == '%'))) cut--;  // keep %XX whole
  std::string shortForm = out.substr(0, cut) + "~";
  for (unsigned int i = 0; i < mdLen; i++) {
    shortForm.push_back(hex[md[i] >> 4]);
    shortForm.push_back(hex[md[i] & 15]);
  }
  return shortForm;
}

constexpr std::string_view kGlobalPrefix = "Global\\";
constexpr std::string_view kLocalPrefix = "Local\\";

// The namespace folder and the name within it. Session 0's own namespace
// is the global one, as on Windows (services see "X" and "Global\X" as one).
fs::path objectPath(std::string_view name) {
  std::string space;
  if (name.starts_with(kGlobalPrefix)) {
    name.remove_prefix(kGlobalPrefix.size());
    space = "global";
  } else {
    if (name.starts_with(kLocalPrefix)) name.remove_prefix(kLocalPrefix.size());
    const char* env = std::getenv("KVT_SESSION");
    std::string session = env && *env ? env : "1";
    space = session == "0" ? "global" : "session-" + encodeName(session);
  }
  return rootPath("kobj") / space / encodeName(name);
}

// Every local user may open, wait on and release the objects (the access
// list the product gives them), so the folders and files are open to all.
void makeSharedDir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) ::chmod(dir.c_str(), 01777);
}

struct Cache {
  std::mutex mu;
  std::map<std::string, std::weak_ptr<NamedObject>> objects;
};

Cache& cache() {
  static auto* c = new Cache;
  return *c;
}

}  // namespace

// ---------------------------------------------------------------------------
// NamedObject

NamedObject::NamedObject(Kind kind, std::string key, int fd, SharedState* state)
    : Object(kind, true), key_(std::move(key)), fd_(fd), state_(state) {}

std::shared_ptr<NamedObject> NamedObject::open(std::string_view name, Kind kind, bool create, const NamedInit& init) {
  fs::path path = objectPath(name);
  std::string key = path.string();
  Self me = self();

  Cache& c = cache();
  std::unique_lock<std::mutex> cacheLock(c.mu);
  std::shared_ptr<NamedObject> obj;
  if (auto it = c.objects.find(key); it != c.objects.end()) obj = it->second.lock();
  if (obj && obj->kind() != kind) {
    setLastError(err::kInvalidHandle);
    return nullptr;
  }
  if (!obj) {
    if (create) {
      makeSharedDir(path.parent_path().parent_path());
      makeSharedDir(path.parent_path());
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) {
      setLastError(statusFromErrno(errno));
      return nullptr;
    }
    if (create) ::fchmod(fd, 0666);  // fails harmlessly on another user's file
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_size < static_cast<off_t>(kFileSize) && ::ftruncate(fd, kFileSize) != 0)) {
      setLastError(statusFromErrno(errno));
      ::close(fd);
      return nullptr;
    }
    void* map = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      setLastError(err::kNotEnoughMemory);
      ::close(fd);
      return nullptr;
    }
    obj = std::make_shared<NamedObject>(kind, key, fd, static_cast<SharedState*>(map));
  }

  obj->lock();
  SharedState& s = *obj->state_;
  if (s.magic != kMagic || s.layout != kLayout) {
    std::memset(&s, 0, sizeof s);
    s.magic = kMagic;
    s.layout = kLayout;
  }
  sanitize(s);
  purgeDeadHandleHolders(s);
  bool exists = s.type != 0 && s.handleHolderCount > 0;
  Status status = err::kSuccess;
  bool owned = false;
  if (!exists && !create) {
    status = err::kFileNotFound;
  } else if (exists && s.type != static_cast<uint32_t>(kind)) {
    status = err::kInvalidHandle;
  } else if (!exists) {
    // A fresh start: nothing of an earlier life of the name remains.
    s.type = static_cast<uint32_t>(kind);
    s.manualReset = init.manualReset;
    s.signalled = init.signalled;
    s.count = init.count;
    s.maximum = init.maximum;
    s.ownerPid = 0;
    s.ownerTid = 0;
    s.ownerStart = 0;
    s.recursion = 0;
    s.abandoned = 0;
    s.unitHolderCount = 0;
    s.generation++;
    if (kind == Kind::Mutex && init.initialOwner) {
      s.ownerPid = me.pid;
      s.ownerTid = me.tid;
      s.ownerStart = me.start;
      s.recursion = 1;
      owned = true;
    }
    obj->changedLocked();
  } else if (create) {
    status = err::kAlreadyExists;
  }
  bool ok = status == err::kSuccess || status == err::kAlreadyExists;
  if (ok && !obj->registered_) {
    obj->registerHolder(me);
    if (!obj->registered_) {
      status = err::kNoSystemResources;
      ok = false;
      if (!exists) s.type = 0;
    }
  }
  obj->unlock();
  if (!ok) {
    cacheLock.unlock();  // the object's end must not run under the cache lock
    obj.reset();
    setLastError(status);
    return nullptr;
  }
  if (owned) ownedAdd(obj);
  // Forget names whose objects this process no longer holds.
  if (c.objects.size() > 64) std::erase_if(c.objects, [](const auto& kv) { return kv.second.expired(); });
  c.objects[key] = obj;
  setLastError(status);
  return obj;
}

NamedObject::~NamedObject() {
  if (registered_) {
    lock();
    SharedState& s = *state_;
    sanitize(s);
    Self me = self();
    if (Holder* h = findHolder(s.handleHolders, s.handleHolderCount, me)) {
      if (h->count > 0) h->count--;
    }
    purgeDeadHandleHolders(s);
    if (s.handleHolderCount == 0) s.type = 0;  // the last handle is gone: the object ends
    unlock();
  }
  ::munmap(state_, kFileSize);
  ::close(fd_);
}

void NamedObject::registerHolder(const Self& me) {
  SharedState& s = *state_;
  if (Holder* h = findHolder(s.handleHolders, s.handleHolderCount, me)) {
    h->count++;
  } else if (s.handleHolderCount < kMaxHolders) {
    s.handleHolders[s.handleHolderCount++] = Holder{me.pid, 1, me.start};
  } else {
    return;
  }
  registered_ = true;
}

void NamedObject::lock() {
  mu_.lock();
  // Blocks only while another process updates the state (a few microseconds).
  lockFileRangeWait(fd_, 0, 1);
}

void NamedObject::unlock() {
  unlockFileRange(fd_, 0, 1);
  mu_.unlock();
}

void NamedObject::changedLocked() { word(state_->sequence).fetch_add(1); }

void NamedObject::wakeAfterChange(bool wake) {
  if (wake) futex(&state_->sequence, FUTEX_WAKE, INT_MAX, nullptr);
  namedChanged();
}

bool NamedObject::ownedBy(const Self& me) const {
  const SharedState& s = *state_;
  return s.ownerPid == me.pid && s.ownerTid == me.tid && s.ownerStart == me.start;
}

// Units held by processes that have ended come back, never past the maximum.
void NamedObject::reclaimUnits() {
  SharedState& s = *state_;
  sanitize(s);
  for (uint32_t i = 0; i < s.unitHolderCount;) {
    const Holder& h = s.unitHolders[i];
    if (h.count == 0 || !processRunning(h.pid, h.start)) {
      int64_t back = std::min<int64_t>(int64_t{s.maximum} - s.count, h.count);
      if (back > 0) s.count += static_cast<int32_t>(back);
      removeAt(s.unitHolders, s.unitHolderCount, i);
    } else {
      i++;
    }
  }
}

// 'count' units were released by this process: they come off its own record
// first; then no more units may stay recorded than are actually taken
// (another process may release units on a holder's behalf).
void NamedObject::untrackUnits(const Self& me, int32_t count) {
  SharedState& s = *state_;
  sanitize(s);
  if (Holder* h = findHolder(s.unitHolders, s.unitHolderCount, me)) {
    h->count -= std::min<uint32_t>(h->count, static_cast<uint32_t>(count));
  }
  int64_t taken = int64_t{s.maximum} - s.count;
  int64_t recorded = 0;
  for (uint32_t i = 0; i < s.unitHolderCount; i++) recorded += s.unitHolders[i].count;
  for (uint32_t i = 0; i < s.unitHolderCount && recorded > taken; i++) {
    auto cut = static_cast<uint32_t>(std::min<int64_t>(recorded - taken, s.unitHolders[i].count));
    s.unitHolders[i].count -= cut;
    recorded -= cut;
  }
  for (uint32_t i = 0; i < s.unitHolderCount;) {
    if (s.unitHolders[i].count == 0) {
      removeAt(s.unitHolders, s.unitHolderCount, i);
    } else {
      i++;
    }
  }
}

bool NamedObject::ready(const Self& me) {
  SharedState& s = *state_;
  switch (kind()) {
    case Kind::Event:
      return s.signalled != 0;
    case Kind::Semaphore:
      if (s.count > 0) return true;
      reclaimUnits();
      return s.count > 0;
    case Kind::Mutex:
      if (s.ownerPid == 0 || ownedBy(me)) return true;
      if (!processRunning(s.ownerPid, s.ownerStart)) {
        s.ownerPid = 0;
        s.ownerTid = 0;
        s.ownerStart = 0;
        s.recursion = 0;
        s.abandoned = 1;
        return true;
      }
      return false;
    case Kind::Thread:
      break;
  }
  return false;
}

Take NamedObject::take(const Self& me) {
  SharedState& s = *state_;
  switch (kind()) {
    case Kind::Event:
      if (!s.manualReset) s.signalled = 0;
      break;
    case Kind::Semaphore:
      s.count--;
      sanitize(s);
      if (Holder* h = findHolder(s.unitHolders, s.unitHolderCount, me)) {
        h->count++;
      } else if (s.unitHolderCount < kMaxHolders) {
        s.unitHolders[s.unitHolderCount++] = Holder{me.pid, 1, me.start};
      }
      break;
    case Kind::Mutex:
      if (ownedBy(me)) {
        s.recursion++;
        break;
      }
      s.ownerPid = me.pid;
      s.ownerTid = me.tid;
      s.ownerStart = me.start;
      s.recursion = 1;
      ownedAdd(shared_from_this());
      if (s.abandoned) {
        s.abandoned = 0;
        return Take::Abandoned;
      }
      break;
    case Kind::Thread:
      break;
  }
  return Take::Yes;
}

void NamedObject::abandonBy(const Self& me) {
  lock();
  bool changed = false;
  if (ownedBy(me)) {
    SharedState& s = *state_;
    s.ownerPid = 0;
    s.ownerTid = 0;
    s.ownerStart = 0;
    s.recursion = 0;
    s.abandoned = 1;
    changedLocked();
    changed = true;
  }
  bool wake = changed && word(state_->sleepers).load() > 0;
  unlock();
  if (changed) wakeAfterChange(wake);
}

uint32_t NamedObject::sequence() const { return word(state_->sequence).load(); }

// The sleeper count goes up before the futex compares the sequence, and a
// releaser moves the sequence before it reads the count: either the
// releaser sees this sleeper and wakes it, or the futex sees the new
// sequence and returns at once.
void NamedObject::sleep(uint32_t seen, uint64_t micros) {
  word(state_->sleepers).fetch_add(1);
  timespec ts{static_cast<time_t>(micros / 1000000), static_cast<long>((micros % 1000000) * 1000)};
  futex(&state_->sequence, FUTEX_WAIT, seen, &ts);
  // A sleeper that dies leaves the count high: that only costs wake calls.
  auto sleepers = word(state_->sleepers);
  uint32_t n = sleepers.load();
  while (n > 0 && !sleepers.compare_exchange_weak(n, n - 1)) {
  }
}

bool NamedObject::setSignalled(bool signalled) {
  lock();
  state_->signalled = signalled ? 1 : 0;
  if (signalled) changedLocked();
  bool wake = signalled && word(state_->sleepers).load() > 0;
  unlock();
  if (signalled) wakeAfterChange(wake);
  return true;
}

bool NamedObject::releaseUnits(int32_t count, int32_t* previous) {
  lock();
  SharedState& s = *state_;
  if (int64_t{s.count} + count > s.maximum) {
    unlock();
    setLastError(err::kTooManyPosts);
    return false;
  }
  if (previous) *previous = s.count;
  s.count += count;
  untrackUnits(self(), count);
  changedLocked();
  bool wake = word(s.sleepers).load() > 0;
  unlock();
  wakeAfterChange(wake);
  return true;
}

bool NamedObject::releaseOwnership(const Self& me) {
  lock();
  SharedState& s = *state_;
  if (!ownedBy(me)) {
    unlock();
    setLastError(err::kNotOwner);
    return false;
  }
  bool freed = --s.recursion == 0;
  if (freed) {
    s.ownerPid = 0;
    s.ownerTid = 0;
    s.ownerStart = 0;
    changedLocked();
  }
  bool wake = freed && word(s.sleepers).load() > 0;
  unlock();
  if (freed) {
    ownedRemove(this);
    wakeAfterChange(wake);
  }
  return true;
}

}  // namespace plat::hdetail
