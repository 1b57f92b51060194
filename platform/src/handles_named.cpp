// Named objects shared by the processes of one system root.
//
// Each object is a small file under <root>/kobj/<namespace>/, mapped shared
// by every process that holds a handle to it. The files are of mode 0660 in
// folders of mode 2770: every account of the folder's group (the accounts
// that run the product) may open, wait on and release the objects; no other
// account can open them, let alone write them.
//
// Who holds what is never a record in the file. It is a lock that the
// kernel keeps on a byte of the file for the holding process's open file
// description (an open-file-description lock), and drops the moment that
// process ends, killed or not. So a unit or a mutex is held exactly while
// its holder lives, and bytes written into the file claim nothing:
//
//   byte 0          the state lock, held while a process updates the file
//   bytes 1-3       one per kind (event, semaphore, mutex), held shared by
//                   every process with handles: the object lives while one
//                   of them is held, and is of the kind of that byte
//   byte 16         the owner of a mutex
//   kSlotBase + i   semaphore unit slot i, held by the process that took a
//                   unit in it (units missing at creation are held by the
//                   creating process)
//
// The file keeps only what is no holding: the creation values, an event's
// signal, whether a mutex is taken (so that a taker that finds it taken
// but its owner's lock gone knows it was abandoned), the slots whose unit
// another process released on the holder's behalf, and the sequence word
// waiters sleep on (a futex on the shared mapping, so it wakes other
// processes too). Waiters sleep in short slices, so that they notice ended
// holders and fake-clock deadlines.
//
// A semaphore's count is its maximum less the slots held and not released
// on the holder's behalf. A thread mutex keeps the threads of one process
// apart, since they share the file description.
//
// A semaphore of one unit is given back and taken again around every
// adapter request, mostly by one process: that costs no kernel call. The
// process that gives the unit back keeps its slot locked and names it in
// the file's 'kept' word (compare and swap), and takes it again the same
// way while nobody claimed it. A taker of another process first claims a
// kept unit, under the state lock: it then counts as released on its
// keeper's behalf, and the keeper lets go of its slot at its next locked
// step. A keeper that ends drops its lock with the rest; the word it left
// names a slot nobody holds and is cleared by the next claim.
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <openssl/evp.h>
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
#include <optional>

#include "handles_internal.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/types.h"

namespace plat::hdetail {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The calling thread

namespace {
// Children made by fork so far on this line of descent: a forked child's
// one thread has a new id (asked once, not on every wait).
std::atomic<uint32_t> g_forks{0};
void countFork() { g_forks.fetch_add(1); }
}  // namespace

Self self() {
  static const int registered = ::pthread_atfork(nullptr, nullptr, countFork);
  (void)registered;
  thread_local uint32_t forks = g_forks.load();
  thread_local int32_t tid = static_cast<int32_t>(::gettid());
  if (forks != g_forks.load()) {
    forks = g_forks.load();
    tid = static_cast<int32_t>(::gettid());
  }
  return Self{tid};
}

// ---------------------------------------------------------------------------
// File layout

namespace {

constexpr uint32_t kMagic = 0x4A424F4B;  // "KOBJ"
constexpr uint32_t kLayout = 3;
constexpr uint32_t kMaxReleased = 512;
constexpr size_t kFileSize = 8192;

constexpr off_t kStateByte = 0;
constexpr off_t kOwnerByte = 16;
constexpr uint64_t kSlotBase = uint64_t{1} << 20;
constexpr uint64_t kSlotSpan = uint64_t{1} << 40;  // far more slots than units can be taken

off_t presenceByte(Kind kind) { return static_cast<off_t>(kind); }
constexpr Kind kNamedKinds[] = {Kind::Event, Kind::Semaphore, Kind::Mutex};

constexpr mode_t kObjectMode = 0660;
constexpr mode_t kFolderMode = 02770;  // new files take the folder's group

}  // namespace

struct SharedState {
  uint32_t magic;
  uint32_t layout;
  uint32_t sequence;  // futex word: moves on every release, set and abandonment
  uint32_t sleepers;  // threads sleeping on 'sequence'
  int32_t maximum;    // semaphores
  uint32_t manualReset;
  uint32_t signalled;
  uint32_t mutexTaken;     // a mutex was taken and not released since
  uint32_t releasedCount;  // entries of 'released'
  uint32_t reserved;
  uint64_t generation;  // counts fresh starts (diagnostics)
  uint64_t kept;        // 1 + the slot of a unit given back and still locked; 0: none
  // Slots whose unit another process released on the holder's behalf: they
  // count no more, and when their holder ends nothing comes back.
  uint64_t released[kMaxReleased];
};
static_assert(sizeof(SharedState) <= kFileSize);

namespace {

std::atomic_ref<uint32_t> word(uint32_t& w) { return std::atomic_ref<uint32_t>(w); }
std::atomic_ref<uint64_t> word64(uint64_t& w) { return std::atomic_ref<uint64_t>(w); }

long futex(uint32_t* addr, int op, uint32_t value, const timespec* timeout) {
  return ::syscall(SYS_futex, addr, op, value, timeout, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Kernel locks

struct Range {
  uint64_t begin;
  uint64_t end;
};

bool setLock(int fd, short type, uint64_t start, uint64_t length, bool wait = false) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// A lock that another open file description holds on [start, start+length);
// false when there is none. Our own locks never show.
bool otherLock(int fd, uint64_t start, uint64_t length, Range* found = nullptr) {
  struct flock fl {};
  fl.l_type = F_WRLCK;  // conflicts with every lock, shared ones too
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return false;
  if (found) {
    found->begin = static_cast<uint64_t>(fl.l_start);
    found->end = fl.l_len == 0 ? UINT64_MAX : found->begin + static_cast<uint64_t>(fl.l_len);
  }
  return true;
}

// The slots [0, kSlotSpan) that other processes hold, as ranges in no order.
std::vector<Range> othersSlots(int fd) {
  constexpr size_t kMaxRanges = 4096;  // far beyond any real use; bounds a hostile file
  std::vector<Range> out;
  std::vector<Range> todo{{0, kSlotSpan}};
  while (!todo.empty() && out.size() < kMaxRanges) {
    Range r = todo.back();
    todo.pop_back();
    Range hit;
    if (r.begin >= r.end || !otherLock(fd, kSlotBase + r.begin, r.end - r.begin, &hit)) continue;
    uint64_t begin = std::max(hit.begin - std::min(hit.begin, kSlotBase), r.begin);
    uint64_t end = std::min(hit.end - kSlotBase, r.end);
    if (begin >= end) continue;
    out.push_back({begin, end});
    todo.push_back({r.begin, begin});
    todo.push_back({end, r.end});
  }
  return out;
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

void makeSharedDir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0770) == 0) {
    ::chmod(dir.c_str(), kFolderMode);
    return;
  }
  // A folder an earlier version left open to every account is closed.
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != kFolderMode) {
    ::chmod(dir.c_str(), kFolderMode);
  }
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
// SlotSet

uint64_t SlotSet::size() const {
  uint64_t n = 0;
  for (const auto& [begin, end] : ranges_) n += end - begin;
  return n;
}

uint64_t SlotSet::endOfRangeWith(uint64_t slot) const {
  auto it = ranges_.upper_bound(slot);
  if (it == ranges_.begin()) return 0;
  --it;
  return slot < it->second ? it->second : 0;
}

bool SlotSet::contains(uint64_t slot) const { return endOfRangeWith(slot) != 0; }

void SlotSet::add(uint64_t begin, uint64_t end) {
  if (begin >= end) return;
  auto it = ranges_.upper_bound(begin);
  if (it != ranges_.begin() && std::prev(it)->second >= begin) {
    --it;
    begin = it->first;
    end = std::max(end, it->second);
    it = ranges_.erase(it);
  }
  while (it != ranges_.end() && it->first <= end) {
    end = std::max(end, it->second);
    it = ranges_.erase(it);
  }
  ranges_.emplace(begin, end);
}

void SlotSet::remove(uint64_t slot) {
  auto it = ranges_.upper_bound(slot);
  if (it == ranges_.begin()) return;
  --it;
  auto [begin, end] = *it;
  if (slot >= end) return;
  ranges_.erase(it);
  if (begin < slot) ranges_.emplace(begin, slot);
  if (slot + 1 < end) ranges_.emplace(slot + 1, end);
}

std::vector<std::pair<uint64_t, uint64_t>> SlotSet::takeTop(uint64_t count) {
  std::vector<std::pair<uint64_t, uint64_t>> taken;
  while (count > 0 && !ranges_.empty()) {
    auto it = std::prev(ranges_.end());
    uint64_t n = std::min(count, it->second - it->first);
    uint64_t begin = it->second - n;
    taken.emplace_back(begin, it->second);
    if (begin == it->first) {
      ranges_.erase(it);
    } else {
      it->second = begin;
    }
    count -= n;
  }
  return taken;
}

// ---------------------------------------------------------------------------
// NamedObject

NamedObject::NamedObject(Kind kind, std::string key, int fd, SharedState* state)
    : Object(kind, true), key_(std::move(key)), fd_(fd), state_(state) {}

std::shared_ptr<NamedObject> NamedObject::open(std::string_view name, Kind kind, bool create, const NamedInit& init) {
  fs::path path = objectPath(name);
  std::string key = path.string();

  Cache& c = cache();
  std::unique_lock<std::mutex> cacheLock(c.mu);
  std::shared_ptr<NamedObject> obj;
  if (auto it = c.objects.find(key); it != c.objects.end()) obj = it->second.lock();
  if (obj) {
    // This process holds the object already: it lives, with its own values.
    if (obj->kind() != kind) {
      setLastError(err::kInvalidHandle);
      return nullptr;
    }
    setLastError(create ? err::kAlreadyExists : err::kSuccess);
    return obj;
  }
  if (create) {
    makeSharedDir(path.parent_path().parent_path());
    makeSharedDir(path.parent_path());
  }
  // The folder is shared by every account: an object is its own regular
  // file there, never a link (whose target the mode below would change) or
  // a pipe another account planted.
  int fd = openRegularFile(path, O_RDWR | (create ? O_CREAT : 0), kObjectMode);
  if (fd < 0) {
    setLastError(statusFromErrno(errno));
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (st.st_size < static_cast<off_t>(kFileSize) && ::ftruncate(fd, kFileSize) != 0)) {
    setLastError(statusFromErrno(errno));
    ::close(fd);
    return nullptr;
  }
  // The process umask must not widen or narrow the mode the sharing relies on.
  if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != kObjectMode) ::fchmod(fd, kObjectMode);
  void* map = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    setLastError(err::kNotEnoughMemory);
    ::close(fd);
    return nullptr;
  }
  obj = std::make_shared<NamedObject>(kind, key, fd, static_cast<SharedState*>(map));

  obj->lock();
  bool owned = false;
  Status status = obj->attach(create, init, &owned);
  obj->unlock();
  if (status != err::kSuccess && status != err::kAlreadyExists) {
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

Status NamedObject::attach(bool create, const NamedInit& init, bool* owned) {
  SharedState& s = *state_;
  // The kind whose presence another process holds, if any.
  std::optional<Kind> present;
  for (Kind k : kNamedKinds) {
    if (otherLock(fd_, presenceByte(k), 1)) {
      present = k;
      break;
    }
  }
  if (!present && !create) return err::kFileNotFound;
  if (present && *present != kind()) return err::kInvalidHandle;
  if (!setLock(fd_, F_RDLCK, presenceByte(kind()), 1)) return err::kNoSystemResources;
  attached_ = true;
  if (!present) {
    freshStart(init);
    if (kind() == Kind::Semaphore && init.count < init.maximum) {
      // The units missing at creation are held by their creator.
      if (!setLock(fd_, F_WRLCK, kSlotBase, static_cast<uint64_t>(init.maximum - init.count))) return err::kNoSystemResources;
      mine_.add(0, static_cast<uint64_t>(init.maximum - init.count));
    }
    if (kind() == Kind::Mutex && init.initialOwner) {
      if (!setLock(fd_, F_WRLCK, kOwnerByte, 1)) return err::kNoSystemResources;
      s.mutexTaken = 1;
      ownerTid_ = self().tid;
      recursion_ = 1;
      *owned = true;
    }
    changedLocked();
    return err::kSuccess;
  }
  if (s.magic != kMagic || s.layout != kLayout) {
    // Overwritten while it lives: its values are gone, take the caller's.
    uint64_t generation = s.generation;
    freshStart(create ? init : NamedInit{.maximum = 1});
    s.generation = generation;
  }
  maximum_ = std::max(s.maximum, 1);
  manualReset_ = s.manualReset != 0;
  s.releasedCount = std::min(s.releasedCount, kMaxReleased);
  return create ? err::kAlreadyExists : err::kSuccess;
}

// Nobody else holds the name: nothing of an earlier life remains.
void NamedObject::freshStart(const NamedInit& init) {
  SharedState& s = *state_;
  uint64_t generation = s.magic == kMagic ? s.generation : 0;
  uint32_t sequence = word(s.sequence).load();
  std::memset(&s, 0, sizeof s);
  s.magic = kMagic;
  s.layout = kLayout;
  s.sequence = sequence;
  s.generation = generation + 1;
  s.maximum = std::max(init.maximum, 1);
  s.manualReset = init.manualReset;
  s.signalled = init.signalled;
  maximum_ = s.maximum;
  manualReset_ = init.manualReset;
}

NamedObject::~NamedObject() {
  if (attached_) {
    // What this process still holds comes back now, and waiters look again.
    lock();
    if (keeping_) {
      uint64_t mine = keptSlot_ + 1;
      word64(state_->kept).compare_exchange_strong(mine, 0);  // the slot's lock goes with the file below
      keeping_ = false;
    }
    bool held = !mine_.empty() || ownerTid_ != 0;
    if (!mine_.empty()) setLock(fd_, F_UNLCK, kSlotBase, kSlotSpan);
    if (ownerTid_ != 0) setLock(fd_, F_UNLCK, kOwnerByte, 1);
    mine_.clear();
    ownerTid_ = 0;
    if (held) changedLocked();
    bool wake = held && word(state_->sleepers).load() > 0;
    unlock();
    if (held) wakeAfterChange(wake);
  }
  ::munmap(state_, kFileSize);
  ::close(fd_);  // drops every lock this process held on the object
}

void NamedObject::lock() {
  mu_.lock();
  // Blocks only while another process updates the state (a few microseconds).
  setLock(fd_, F_WRLCK, kStateByte, 1, true);
}

void NamedObject::unlock() {
  setLock(fd_, F_UNLCK, kStateByte, 1);
  mu_.unlock();
}

void NamedObject::changedLocked() { word(state_->sequence).fetch_add(1); }

void NamedObject::wakeAfterChange(bool wake) {
  if (wake) futex(&state_->sequence, FUTEX_WAKE, INT_MAX, nullptr);
  namedChanged(*this);
}

// ---------------------------------------------------------------------------
// Semaphore units

// The held slots (ours and other processes'), merged, and how many of them
// still count.
struct NamedObject::Units {
  std::vector<Range> held;  // sorted, apart
  uint64_t counting = 0;
  bool releasedFor(const SharedState& s, uint64_t slot) const {
    return std::find(s.released, s.released + s.releasedCount, slot) != s.released + s.releasedCount;
  }
};

NamedObject::Units NamedObject::units() const {
  const SharedState& s = *state_;
  Units u;
  std::vector<Range> all = othersSlots(fd_);
  for (const auto& [begin, end] : mine_.ranges()) all.push_back({begin, end});
  std::sort(all.begin(), all.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  for (const Range& r : all) {
    if (!u.held.empty() && r.begin <= u.held.back().end) {
      u.held.back().end = std::max(u.held.back().end, r.end);
    } else {
      u.held.push_back(r);
    }
  }
  for (const Range& r : u.held) u.counting += r.end - r.begin;
  // tidyReleased() left one entry per held slot.
  for (uint32_t i = 0; i < s.releasedCount; i++) {
    uint64_t slot = s.released[i];
    bool held = std::any_of(u.held.begin(), u.held.end(), [&](const Range& r) { return slot >= r.begin && slot < r.end; });
    if (held && u.counting > 0) u.counting--;
  }
  return u;
}

// Entries of the released list are kept only for slots another process
// still holds: ours are let go (they count for nothing), those of ended
// holders are dropped, and so are repeats and slots out of range.
void NamedObject::tidyReleased() {
  settleKeptUnits();
  SharedState& s = *state_;
  uint32_t n = std::min(s.releasedCount, kMaxReleased);
  std::sort(s.released, s.released + n);
  n = static_cast<uint32_t>(std::unique(s.released, s.released + n) - s.released);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint64_t slot = s.released[i];
    if (slot >= kSlotSpan) continue;
    if (mine_.contains(slot)) {
      mine_.remove(slot);
      setLock(fd_, F_UNLCK, kSlotBase + slot, 1);
      continue;
    }
    if (!otherLock(fd_, kSlotBase + slot, 1)) continue;
    s.released[kept++] = slot;
  }
  s.releasedCount = kept;
}

// Before anything counts (lock held): a unit this process kept goes back
// for good, and one another process kept is claimed, so that it counts as
// released on its keeper's behalf.
void NamedObject::settleKeptUnits() {
  SharedState& s = *state_;
  auto kept = word64(s.kept);
  if (keeping_) {
    uint64_t mine = keptSlot_ + 1;
    kept.compare_exchange_strong(mine, 0);  // fails when another process claimed it
    setLock(fd_, F_UNLCK, kSlotBase + keptSlot_, 1);
    keeping_ = false;
  }
  uint64_t other = kept.load();
  if (other == 0 || !kept.compare_exchange_strong(other, 0)) return;  // none, or its keeper took it again
  const uint64_t slot = other - 1;
  // A keeper that ended holds nothing any more.
  if (slot < kSlotSpan && s.releasedCount < kMaxReleased && otherLock(fd_, kSlotBase + slot, 1))
    s.released[s.releasedCount++] = slot;
}

// Give one unit of a one-unit semaphore back without the state lock (see
// the top of this file). False when this process holds no unit, when a
// unit is kept already, or when units were released on their holders'
// behalf (that needs the locked count).
bool NamedObject::keepUnit() {
  std::unique_lock<std::mutex> guard(mu_);
  if (kind() != Kind::Semaphore || maximum_ != 1 || keeping_ || mine_.empty() ||
      word(state_->releasedCount).load() != 0)
    return false;
  const uint64_t slot = std::prev(mine_.ranges().end())->second - 1;
  uint64_t none = 0;
  if (!word64(state_->kept).compare_exchange_strong(none, slot + 1)) return false;
  mine_.remove(slot);
  keptSlot_ = slot;
  keeping_ = true;
  changedLocked();
  const bool wake = word(state_->sleepers).load() > 0;
  guard.unlock();
  wakeAfterChange(wake);
  return true;
}

bool NamedObject::takeKeptUnit() {
  std::lock_guard<std::mutex> guard(mu_);
  if (!keeping_) return false;
  uint64_t mine = keptSlot_ + 1;
  if (!word64(state_->kept).compare_exchange_strong(mine, 0)) return false;  // claimed: the locked way
  mine_.add(keptSlot_, keptSlot_ + 1);
  keeping_ = false;
  return true;
}

// 'count' units given back that this process does not hold: they come off
// the units of other holders (lock held, after tidyReleased()).
bool NamedObject::releaseForHolders(uint64_t count) {
  SharedState& s = *state_;
  if (count == 0) return true;  // nothing to look up
  if (count > kMaxReleased - s.releasedCount) return false;
  Units u = units();
  for (auto it = u.held.rbegin(); it != u.held.rend() && count > 0; ++it) {
    for (uint64_t slot = it->end; slot-- > it->begin && count > 0;) {
      if (u.releasedFor(s, slot)) continue;
      s.released[s.releasedCount++] = slot;
      count--;
    }
  }
  return count == 0;
}

// ---------------------------------------------------------------------------
// Taking

bool NamedObject::reserve(const Self& me) {
  SharedState& s = *state_;
  switch (kind()) {
    case Kind::Event:
      return s.signalled != 0;
    case Kind::Semaphore: {
      tidyReleased();
      if (units().counting >= static_cast<uint64_t>(maximum_)) return false;
      // The lowest slot nobody holds.
      uint64_t slot = 0;
      for (int tries = 0; tries < 4096 && slot < kSlotSpan; tries++) {
        if (uint64_t end = mine_.endOfRangeWith(slot)) {
          slot = end;
          continue;
        }
        if (setLock(fd_, F_WRLCK, kSlotBase + slot, 1)) {
          reservedSlot_ = slot;
          slotReserved_ = true;
          return true;
        }
        Range other;
        if (otherLock(fd_, kSlotBase + slot, 1, &other)) slot = other.end - kSlotBase;
      }
      return false;
    }
    case Kind::Mutex:
      if (ownerTid_ == me.tid) return true;  // again, by its owner
      if (ownerTid_ != 0 || !setLock(fd_, F_WRLCK, kOwnerByte, 1)) return false;
      ownerReserved_ = true;
      return true;
    case Kind::Thread:
      break;
  }
  return false;
}

Take NamedObject::take(const Self& me) {
  SharedState& s = *state_;
  switch (kind()) {
    case Kind::Event:
      if (!manualReset_) s.signalled = 0;
      break;
    case Kind::Semaphore:
      mine_.add(reservedSlot_, reservedSlot_ + 1);
      slotReserved_ = false;
      break;
    case Kind::Mutex: {
      if (ownerTid_ == me.tid) {
        recursion_++;
        break;
      }
      ownerReserved_ = false;
      ownerTid_ = me.tid;
      recursion_ = 1;
      ownedAdd(shared_from_this());
      // Taken, yet nobody held the owner's lock: its owner ended holding it.
      bool abandoned = s.mutexTaken != 0;
      s.mutexTaken = 1;
      if (abandoned) return Take::Abandoned;
      break;
    }
    case Kind::Thread:
      break;
  }
  return Take::Yes;
}

void NamedObject::cancel(const Self&) {
  if (slotReserved_) setLock(fd_, F_UNLCK, kSlotBase + reservedSlot_, 1);
  if (ownerReserved_) setLock(fd_, F_UNLCK, kOwnerByte, 1);
  slotReserved_ = false;
  ownerReserved_ = false;
}

void NamedObject::abandonBy(const Self& me) {
  lock();
  bool changed = ownerTid_ == me.tid;
  if (changed) {
    // 'mutexTaken' stays set: the next taker learns it was abandoned.
    ownerTid_ = 0;
    recursion_ = 0;
    setLock(fd_, F_UNLCK, kOwnerByte, 1);
    changedLocked();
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

// ---------------------------------------------------------------------------
// Operations

bool NamedObject::setSignalled(bool signalled) {
  lock();
  state_->signalled = signalled ? 1 : 0;
  if (signalled) changedLocked();
  bool wake = signalled && word(state_->sleepers).load() > 0;
  unlock();
  if (signalled) wakeAfterChange(wake);
  return true;
}

// Units come off this process's own first; the rest off other holders'.
bool NamedObject::releaseUnits(int32_t count, int32_t* previous) {
  if (count == 1 && previous == nullptr && keepUnit()) return true;
  lock();
  tidyReleased();
  // Units this process holds all count (tidyReleased() let go of those
  // released on its behalf): giving back no more than those cannot pass
  // the maximum, so the other holders need no look unless the caller asks
  // for the count.
  const bool ownOnly = previous == nullptr && static_cast<uint64_t>(count) <= mine_.size();
  auto current = ownOnly ? 0
                         : static_cast<int64_t>(maximum_) -
                               static_cast<int64_t>(std::min<uint64_t>(units().counting, maximum_));
  if (current + count > maximum_) {
    unlock();
    setLastError(err::kTooManyPosts);
    return false;
  }
  uint64_t own = std::min<uint64_t>(mine_.size(), static_cast<uint64_t>(count));
  uint64_t others = static_cast<uint64_t>(count) - own;
  if (others > kMaxReleased - state_->releasedCount) {
    unlock();
    setLastError(err::kNoSystemResources);
    return false;
  }
  for (const auto& [begin, end] : mine_.takeTop(own)) setLock(fd_, F_UNLCK, kSlotBase + begin, end - begin);
  releaseForHolders(others);
  if (previous) *previous = static_cast<int32_t>(current);
  changedLocked();
  bool wake = word(state_->sleepers).load() > 0;
  unlock();
  wakeAfterChange(wake);
  return true;
}

bool NamedObject::releaseOwnership(const Self& me) {
  lock();
  if (ownerTid_ != me.tid) {
    unlock();
    setLastError(err::kNotOwner);
    return false;
  }
  bool freed = --recursion_ == 0;
  if (freed) {
    ownerTid_ = 0;
    state_->mutexTaken = 0;
    setLock(fd_, F_UNLCK, kOwnerByte, 1);
    changedLocked();
  }
  bool wake = freed && word(state_->sleepers).load() > 0;
  unlock();
  if (freed) {
    ownedRemove(this);
    wakeAfterChange(wake);
  }
  return true;
}

fs::path namedObjectPath(std::string_view name) { return objectPath(name); }

}  // namespace plat::hdetail
