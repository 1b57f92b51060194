#include "Store.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <unordered_map>

#include "SharedLog.h"
#include "plat/filelock.h"
#include "plat/fswatch.h"
#include "plat/regularfile.h"
#include "plat/root.h"

namespace simhw::store {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A file's identity and change stamps as stat shows them.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

int64_t nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileStamp stampOf(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size, nanos(st.st_mtim), nanos(st.st_ctim)};
}

// File times have the kernel tick's resolution (coarser on some file
// systems): a change made soon after the last one may leave every stamp as
// it was. A cached value is trusted by its stamps only when its bytes were
// read this long after the file's last change; before that the bytes are
// read and compared on every read.
constexpr int64_t kSettleNs = 2'000'000'000;

// The wall clock, to compare with file times. Not a wait: a fake clock of
// a test must not move it, so it is not the platform clock.
int64_t wallNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return nanos(now);
}

const std::shared_ptr<const json>& nullValue() {
  static const auto value = std::make_shared<const json>(nullptr);
  return value;
}

// Read the rest of the file into 'out', or, with 'expected', only compare
// it with those bytes ('same' tells the result; 'out' is then left alone).
bool readAll(int fd, size_t sizeHint, std::string& out, const std::string* expected, bool& same) {
  char buf[65536];
  size_t done = 0;
  same = expected != nullptr;
  if (!expected) {
    out.clear();
    out.reserve(sizeHint);
  }
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    const size_t got = static_cast<size_t>(n);
    if (expected) {
      if (done + got > expected->size() || std::memcmp(expected->data() + done, buf, got) != 0) {
        same = false;
        return true;
      }
    } else {
      out.append(buf, got);
    }
    done += got;
  }
  if (expected) same = done == expected->size();
  return true;
}

// The whole file and its stamp, from one open file; with 'expected' (the
// bytes cached last time) first only compared with those. A read that
// overlapped a change in place is repeated; the last try is taken as it is
// (its stamp is recent, so it is read again next time).
enum class ReadResult { kFailed, kSame, kRead };
ReadResult readFile(const std::string& file, const std::string* expected, std::string& bytes, FileStamp& stamp) {
  constexpr int kTries = 3;
  // The host's files are regular files of its folder: a pipe, a device or a
  // link planted at a name reads as a file that is not there, at once.
  int fd = plat::openRegularFile(file, O_RDONLY);
  if (fd < 0) return ReadResult::kFailed;
  ReadResult result = ReadResult::kFailed;
  for (int attempt = 0; attempt < kTries && result == ReadResult::kFailed; ++attempt) {
    struct stat before {}, after {};
    if (::fstat(fd, &before) != 0) break;
    const bool compare = expected != nullptr && static_cast<off_t>(expected->size()) == before.st_size;
    bool same = false;
    if (::lseek(fd, 0, SEEK_SET) != 0 ||
        !readAll(fd, static_cast<size_t>(std::max<off_t>(before.st_size, 0)), bytes, compare ? expected : nullptr,
                 same))
      break;
    if (compare && !same) {  // changed: read it whole
      if (::lseek(fd, 0, SEEK_SET) != 0 ||
          !readAll(fd, static_cast<size_t>(before.st_size), bytes, nullptr, same))
        break;
    }
    if (::fstat(fd, &after) != 0) break;
    stamp = stampOf(after);
    if (stampOf(before) == stamp || attempt == kTries - 1)
      result = compare && same ? ReadResult::kSame : ReadResult::kRead;
  }
  ::close(fd);
  return result;
}

std::shared_ptr<const json> parse(const std::string& bytes) {
  json j = json::parse(bytes, nullptr, false);
  return std::make_shared<const json>(std::move(j));  // discarded when not JSON
}

// ---- what this process knows of the root's files ------------------------

// The changes a folder watch reports: a file replaced (rename), written and
// closed, created or removed. Writes of a file still open (a request log
// line) are not changes of a kept file and wake nobody.
constexpr uint32_t kWatchMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

// Bumped (under the lock) whenever what this process knows of a root's
// files may have changed: a change reported or written here, a watch set or
// lost, a file read afresh, another root. A value a thread remembers from
// the same version is still the file's (readShared's memo).
std::atomic<uint64_t> gVersion{1};

namespace {

void bump() { gVersion.fetch_add(1, std::memory_order_release); }

// What this process last knew of one file, for its reads and its updates
// alike: the bytes it last read or wrote there and their parse. A read
// hands the value out while the watch or the stamps vouch for it; else it,
// and an update under the file's lock, compare the file with the bytes and
// parse only bytes that differ.
struct Cached {
  // Set while the value is known to be the file's: the epoch of the
  // folder's watch it was read under (0: read without a watch).
  uint64_t watchEpoch = 0;
  uint64_t changes = 0;  // events that named the file so far
  // Without a watch: the stamps the value was read with.
  FileStamp stamp;
  bool settled = false;
  std::shared_ptr<const std::string> bytes;  // what 'value' was parsed from
  std::shared_ptr<const json> value;
};

struct Watch {
  fs::path folder;
  std::string prefix;  // the folder's path and a slash
  int wd = -1;
  uint64_t epoch = 0;  // a new number each time the watch is set
};

// The files of one root as this process last saw them.
struct RootState {
  uint64_t generation = 0;
  fs::path dir;
  std::string lab, faults, log;
  Watch top, state;
  int notifyFd = -1;
  uint64_t nextEpoch = 1;
  SharedLog requestLog;  // written through a shared mapping
  std::unordered_map<std::string, Cached> files;

  explicit RootState(uint64_t gen) : generation(gen) {
    dir = plat::rootPath("simhw");
    lab = (dir / "lab.json").native();
    faults = (dir / "faults.json").native();
    log = (dir / "requests.jsonl").native();
    top.folder = dir;
    state.folder = dir / "state";
    top.prefix = top.folder.native() + "/";
    state.prefix = state.folder.native() + "/";
    // KVT_SIMHW_WATCH=0 reads by the files' stamps only (for a file system
    // that reports no changes, and to test that way).
    const char* watch = std::getenv("KVT_SIMHW_WATCH");
    if (!watch || std::strcmp(watch, "0") != 0) notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  ~RootState() {
    if (notifyFd >= 0) ::close(notifyFd);
  }
  RootState(const RootState&) = delete;
  RootState& operator=(const RootState&) = delete;

  Watch* watchOf(const std::string& file) {
    for (Watch* w : {&top, &state})
      if (file.size() > w->prefix.size() && file.compare(0, w->prefix.size(), w->prefix) == 0 &&
          file.find('/', w->prefix.size()) == std::string::npos)
        return w;
    return nullptr;
  }
  // Epoch of the live watch over 'file'; 0 when no watch covers it.
  uint64_t liveEpoch(const std::string& file) {
    const Watch* w = watchOf(file);
    return w && w->wd >= 0 ? w->epoch : 0;
  }
  // A change of 'file' this process knows of without being told.
  void changed(const std::string& file) {
    bump();
    auto it = files.find(file);
    if (it != files.end()) {
      it->second.watchEpoch = 0;
      ++it->second.changes;
    }
  }

  void arm(Watch& w) {
    if (notifyFd < 0 || w.wd >= 0) return;
    const int wd = inotify_add_watch(notifyFd, w.folder.c_str(), kWatchMask);
    if (wd < 0) return;  // not there yet: its files are read by their stamps
    w.wd = wd;
    w.epoch = nextEpoch++;
    bump();
  }
  void changed(const Watch& w, const char* name) { changed(w.prefix + name); }
  // Take the changes reported since the last look and set missing watches.
  void poll() {
    plat::drainWatchEvents(notifyFd, [&](const inotify_event& ev) {
      if (ev.mask & IN_Q_OVERFLOW) {  // changes were lost: trust nothing read before
        bump();
        for (Watch* w : {&top, &state})
          if (w->wd >= 0) w->epoch = nextEpoch++;
        return;
      }
      Watch* w = ev.wd == top.wd ? &top : ev.wd == state.wd ? &state : nullptr;
      if (!w) return;
      if (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        // The folder went away or moved: its path no longer names it.
        if (ev.mask & IN_MOVE_SELF) inotify_rm_watch(notifyFd, w->wd);
        w->wd = -1;
        bump();
        return;
      }
      if (ev.len == 0) return;
      changed(*w, ev.name);
      if (w == &top && (ev.mask & (IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) &&
          (std::strcmp(ev.name, "requests.jsonl") == 0 || std::strcmp(ev.name, "requests.jsonl.end") == 0))
        requestLog.close();  // another file has the log's name now
    });
    arm(top);
    arm(state);
  }
};

std::mutex gMu;
std::unique_ptr<RootState> gRoot;  // the current root's; guarded by gMu
std::atomic<int> gPid{0};          // processId()

// A child made by fork shares the parent's watch: it must not take the
// parent's change reports, so it starts afresh.
void lockForFork() { gMu.lock(); }
void unlockAfterFork() { gMu.unlock(); }
void startAfreshAfterFork() {
  gRoot.reset();
  bump();
  gPid.store(0);
  gMu.unlock();
}

RootState& rootState() {  // under gMu
  static const int registered = pthread_atfork(lockForFork, unlockAfterFork, startAfreshAfterFork);
  (void)registered;
  const uint64_t generation = plat::systemRootGeneration();
  if (!gRoot || gRoot->generation != generation) {
    gRoot.reset();
    gRoot = std::make_unique<RootState>(generation);
    bump();
  }
  return *gRoot;
}

// The folders of 'file', when they are missing.
void makeParent(const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
}

// The host's files are its owner's only, as the product's own stores are:
// a board state keeps what the adapter keeps, secrets among them.
int openCreating(const fs::path& file, int flags) {
  int fd = plat::openRegularFile(file, flags | O_CREAT, 0600);
  if (fd < 0 && errno == ENOENT) {
    makeParent(file);
    fd = plat::openRegularFile(file, flags | O_CREAT, 0600);
  }
  return fd;
}

// A lock file beside the data file: the data file itself is replaced by
// rename, so it cannot carry the lock.
class FileLock {
 public:
  explicit FileLock(const fs::path& file) {
    fd_ = openCreating(file.string() + ".lock", O_RDWR);
    if (fd_ >= 0) plat::lockFileRangeWait(fd_, 0, 1, true);
  }
  ~FileLock() {
    if (fd_ >= 0) {
      plat::unlockFileRange(fd_, 0, 1);
      ::close(fd_);
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// Puts 'tmp' in place of 'file' at once: a reader opens the old file or the
// new one, never a part of either. A rename over a file makes ext4 write the
// new file's data out there and then (its guard for writers that skip
// fsync): under a busy disk that costs milliseconds, and a download writes
// the board state several times. An exchange of the two names is as atomic
// and writes nothing out; the old file, left under the temporary name, is
// removed. A new file, or a file system that cannot exchange, takes the rename.
void replaceWith(const fs::path& tmp, const fs::path& file) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(tmp.c_str());
    return;
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
}

// A file that could not be written whole (a full disk) leaves the old one
// in place rather than replacing it with a cut one.
// Returns the text written, empty when the file could not be written.
std::string writeFile(const fs::path& file, const json& value) {
  const fs::path tmp = file.string() + ".tmp";
  std::string text = value.dump(1) + "\n";
  const int fd = openCreating(tmp, O_WRONLY | O_TRUNC);
  if (fd < 0) return {};
  ::fchmod(fd, 0600);  // a temporary file an older writer left keeps its mode otherwise
  bool written = true;
  for (size_t done = 0; done < text.size() && written;) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  written = ::close(fd) == 0 && written;
  std::error_code ec;
  if (written) {
    replaceWith(tmp, file);
    return text;
  }
  fs::remove(tmp, ec);
  return {};
}

}  // namespace

// Changes of other processes are taken at the first read of a request;
// the reads after it within the request see the same host.
constinit thread_local ThreadRequest tRequest;

namespace {

void pollOnce(RootState& root) {  // under gMu
  if (tRequest.depth > 0 && tRequest.polled) return;
  root.poll();
  tRequest.polled = tRequest.depth > 0;
}

// What this process writes it reads again next time, without waiting for
// the watch to report it.
void wroteHere(const std::string& file) {
  std::lock_guard<std::mutex> lock(gMu);
  rootState().changed(file);
}

}  // namespace

void beginRequest() {
  if (tRequest.depth++ == 0) {
    tRequest.polled = false;
    ++tRequest.serial;
  }
}
void endRequest() { --tRequest.depth; }

ReadStamp readStamp() {
  if (tRequest.depth == 0 || !tRequest.polled) return {};
  return {tRequest.serial, gVersion.load(std::memory_order_acquire)};
}

int processId() {
  int pid = gPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = static_cast<int>(::getpid());
    gPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

namespace {
// A value of the current root's files, read under the lock.
template <typename Fn>
auto ofRoot(Fn&& fn) {
  std::lock_guard<std::mutex> lock(gMu);
  return fn(rootState());
}
}  // namespace

namespace {
// The file names of the current root as this thread knows them: a request
// names several, and asking the root's state for them takes its lock.
struct Names {
  uint64_t generation = 0;  // of the system root they belong to (0: none yet)
  std::string lab, faults, log, statePrefix;
  // Board state files by board key: a request names its board's file each
  // time it reads the state. Kept until the root changes.
  std::unordered_map<std::string, std::string> stateFiles;
};
// The main thread's thread-local objects are destroyed before the exit
// handlers run, and a library's unload still reaches its adapters from one
// of them: such late calls get names of their own, kept to the end.
thread_local bool tNamesGone = false;
struct NamesCache {
  Names names;
  ~NamesCache() { tNamesGone = true; }
};
Names& threadNames() {
  thread_local NamesCache cache;
  thread_local Names* late = nullptr;
  if (!tNamesGone) return cache.names;
  if (!late) late = new Names();
  return *late;
}

Names& names() {
  Names& known = threadNames();
  const uint64_t generation = plat::systemRootGeneration();
  if (known.generation != generation) {
    ofRoot([&](RootState& r) {
      known.lab = r.lab;
      known.faults = r.faults;
      known.log = r.log;
      known.statePrefix = r.state.prefix;
    });
    known.stateFiles.clear();
    known.generation = generation;
  }
  return known;
}
}  // namespace

fs::path dir() { return ofRoot([](RootState& r) { return r.dir; }); }
const std::string& labFile() { return names().lab; }
const std::string& faultsFile() { return names().faults; }
const std::string& requestLogFile() { return names().log; }
const std::string& stateFile(const std::string& boardKey) {
  Names& known = names();
  auto it = known.stateFiles.find(boardKey);
  if (it != known.stateFiles.end()) return it->second;
  // Never dropped before the root changes: a caller may still hold a name
  // while it asks for another (a lab has a bounded set of keys).
  return known.stateFiles.emplace(boardKey, known.statePrefix + boardKey + ".json").first->second;
}

void makeFolders() {
  std::error_code ec;
  fs::create_directories(dir() / "state", ec);
  std::lock_guard<std::mutex> lock(gMu);
  rootState().poll();
}

namespace {
// The values this thread read last under a live watch, with the version
// they were read at: within one request (after its look at the changes)
// a value whose version is still current is handed out without the lock.
struct Memo {
  std::string file;
  uint64_t version = 0;
  std::shared_ptr<const json> value;
};
constexpr size_t kMemos = 8;  // more than the files one request reads
thread_local std::array<Memo, kMemos> tMemos;
thread_local size_t tNextMemo = 0;

const Memo* memoOf(const std::string& file) {
  const uint64_t version = gVersion.load(std::memory_order_acquire);
  for (const Memo& m : tMemos)
    if (m.version == version && m.file == file) return &m;
  return nullptr;
}
void remember(const std::string& file, uint64_t version, const std::shared_ptr<const json>& value) {
  for (Memo& m : tMemos)
    if (m.file == file) {
      m.version = version;
      m.value = value;
      return;
    }
  Memo& m = tMemos[tNextMemo++ % kMemos];
  m.file = file;
  m.version = version;
  m.value = value;
}
}  // namespace

std::shared_ptr<const json> readShared(const std::string& file) {
  const std::string& key = file;
  if (tRequest.depth > 0 && tRequest.polled)
    if (const Memo* m = memoOf(file)) return m->value;
  // What was read last time, to compare with: the entry itself may be
  // replaced by another thread meanwhile, these stay valid.
  std::shared_ptr<const json> lastValue;
  std::shared_ptr<const std::string> lastBytes;
  uint64_t epoch = 0, changes = 0;
  FileStamp lastStamp;
  bool lastSettled = false;
  {
    std::lock_guard<std::mutex> lock(gMu);
    RootState& root = rootState();
    pollOnce(root);
    epoch = root.liveEpoch(key);
    // The entry exists from now on, so that a change reported while the
    // file is read below is counted against it.
    const Cached& c = root.files[key];
    if (epoch != 0 && c.watchEpoch == epoch && c.value) {  // nothing changed it since
      remember(file, gVersion.load(std::memory_order_relaxed), c.value);
      return c.value;
    }
    lastValue = c.value;
    lastBytes = c.bytes;
    lastStamp = c.stamp;
    lastSettled = c.settled;
    changes = c.changes;
  }
  Cached entry;
  entry.changes = changes;
  entry.value = lastValue;
  entry.bytes = lastBytes;
  bool missing = false;
  if (epoch == 0) {
    // No watch: the stamps tell whether the file may have changed.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
      missing = true;
    } else if (lastSettled && lastValue && lastStamp == stampOf(st)) {
      return lastValue;
    }
  }
  if (!missing) {
    const int64_t readAt = wallNs();
    std::string bytes;
    FileStamp stamp;
    const ReadResult read = readFile(file, lastBytes.get(), bytes, stamp);
    if (read == ReadResult::kFailed) {
      missing = true;
    } else {
      entry.stamp = stamp;
      entry.settled = readAt - std::max(stamp.mtimeNs, stamp.ctimeNs) >= kSettleNs;
      if (read == ReadResult::kRead) {  // new bytes: parsed afresh
        entry.value = parse(bytes);
        entry.bytes = std::make_shared<const std::string>(std::move(bytes));
      }
    }
  }
  if (missing) {
    entry.value = nullValue();
    entry.bytes.reset();
  }
  std::lock_guard<std::mutex> lock(gMu);
  RootState& root = rootState();
  root.poll();
  Cached& slot = root.files[key];
  // A change reported while the file was being read leaves it to be read
  // again; so does a watch set or lost meanwhile.
  const bool unchanged = slot.changes == changes && root.liveEpoch(key) == epoch;
  entry.watchEpoch = unchanged ? epoch : 0;
  entry.changes = slot.changes;
  slot = entry;
  bump();
  if (entry.watchEpoch != 0) remember(file, gVersion.load(std::memory_order_relaxed), entry.value);
  return entry.value;
}

json readJson(const std::string& file) { return *readShared(file); }

namespace {
// A file's bytes and their parse, as an update compares with them.
struct Known {
  std::shared_ptr<const std::string> bytes;
  std::shared_ptr<const json> value;
};

Known known(std::string bytes) {
  std::shared_ptr<const json> value = parse(bytes);
  return Known{std::make_shared<const std::string>(std::move(bytes)), std::move(value)};
}

Known lastKnown(const std::string& file) {
  std::lock_guard<std::mutex> lock(gMu);
  RootState& root = rootState();
  auto it = root.files.find(file);
  return it == root.files.end() ? Known{} : Known{it->second.bytes, it->second.value};
}

// Bytes an update read or wrote become the file's entry, for the next read
// or update to compare with; a read does not hand them out unread (neither
// watch nor stamps vouch for them). An entry a live watch vouches for stays
// as it is: the file's change is then reported but not yet taken, and the
// reads of a request go on seeing what they saw.
void keepUpdated(RootState& root, const std::string& file, Known bytes) {  // under gMu
  Cached& c = root.files[file];
  if (c.watchEpoch != 0) return;
  c.bytes = std::move(bytes.bytes);
  c.value = std::move(bytes.value);
  c.settled = false;
}
}  // namespace

bool updateJson(const std::string& file, const std::function<bool(json&)>& fn) {
  FileLock lock(file);
  // Most updates (a mailbox command on a controller's state) only read: a
  // file that still holds the bytes last read or written here is copied
  // from their value instead of parsed again.
  const Known last = lastKnown(file);
  std::string bytes;
  FileStamp stamp;
  json value;   // null when the file cannot be read
  Known fresh;  // bytes read or written here that the entry does not hold
  switch (readFile(file, last.bytes.get(), bytes, stamp)) {
    case ReadResult::kSame:
      value = *last.value;
      break;
    case ReadResult::kRead:
      fresh = known(std::move(bytes));
      value = *fresh.value;
      break;
    case ReadResult::kFailed:
      break;
  }
  const bool write = fn(value);
  if (write) {
    // Kept as the text's own parse (not the value written), so that a later
    // update sees exactly what parsing the file gives (a signed number reads
    // back unsigned, for one).
    std::string text = writeFile(file, value);
    if (!text.empty()) fresh = known(std::move(text));
  }
  if (!write && !fresh.bytes) return false;
  std::lock_guard<std::mutex> guard(gMu);
  RootState& root = rootState();
  // What this process writes it reads again next time, without waiting for
  // the watch to report it.
  if (write) root.changed(file);
  if (fresh.bytes) keepUpdated(root, file, std::move(fresh));
  return write;
}

void writeJson(const std::string& file, const json& value) {
  FileLock lock(file);
  writeFile(file, value);
  wroteHere(file);
}

void appendRequestLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(gMu);
  RootState& root = rootState();
  pollOnce(root);
  // Unwatched: a log removed or replaced since is opened again.
  if (root.top.wd < 0 && !root.requestLog.stillNamed()) root.requestLog.close();
  root.requestLog.append(root.log, line);
}

}  // namespace simhw::store
