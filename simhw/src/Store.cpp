#include "Store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>

#include "plat/filelock.h"
#include "plat/root.h"

namespace simhw::store {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path dir() {
  fs::path d = plat::rootPath("simhw");
  std::error_code ec;
  fs::create_directories(d / "state", ec);
  return d;
}
fs::path labFile() { return dir() / "lab.json"; }
fs::path faultsFile() { return dir() / "faults.json"; }
fs::path requestLogFile() { return dir() / "requests.jsonl"; }
fs::path stateFile(const std::string& boardKey) { return dir() / "state" / (boardKey + ".json"); }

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

struct Cached {
  FileStamp stamp;
  bool settled = false;
  std::shared_ptr<const std::string> bytes;  // what 'value' was parsed from
  std::shared_ptr<const json> value;
};
std::mutex gCacheMu;
std::map<std::string, Cached> gCache;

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
ReadResult readFile(const fs::path& file, const std::string* expected, std::string& bytes, FileStamp& stamp) {
  constexpr int kTries = 3;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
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
  return j.is_discarded() ? nullValue() : std::make_shared<const json>(std::move(j));
}

json parseFile(const fs::path& file) {
  std::string bytes;
  FileStamp stamp;
  if (readFile(file, nullptr, bytes, stamp) != ReadResult::kRead) return nullptr;
  return *parse(bytes);
}

// A lock file beside the data file: the data file itself is replaced by
// rename, so it cannot carry the lock.
class FileLock {
 public:
  explicit FileLock(const fs::path& file) {
    fd_ = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) plat::lockFileRangeWait(fd_, 0, 1, true);
  }
  ~FileLock() {
    if (fd_ >= 0) {
      plat::unlockFileRange(fd_, 0, 1);
      ::close(fd_);
    }
  }

 private:
  int fd_ = -1;
};

// A file that could not be written whole (a full disk) leaves the old one
// in place rather than replacing it with a cut one.
void writeFile(const fs::path& file, const json& value) {
  fs::path tmp = file.string() + ".tmp";
  bool written;
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << value.dump(1) << "\n";
    out.close();
    written = !out.fail();
  }
  std::error_code ec;
  if (written)
    fs::rename(tmp, file, ec);
  else
    fs::remove(tmp, ec);
}

}  // namespace

std::shared_ptr<const json> readShared(const fs::path& file) {
  const std::string key = file.string();
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    std::lock_guard<std::mutex> lock(gCacheMu);
    gCache.erase(key);
    return nullValue();
  }
  // The last bytes read, to compare with: the entry itself may be replaced
  // by another thread meanwhile, these stay valid.
  std::shared_ptr<const json> lastValue;
  std::shared_ptr<const std::string> lastBytes;
  {
    std::lock_guard<std::mutex> lock(gCacheMu);
    auto it = gCache.find(key);
    if (it != gCache.end()) {
      if (it->second.settled && it->second.stamp == stampOf(st)) return it->second.value;
      lastValue = it->second.value;
      lastBytes = it->second.bytes;
    }
  }
  const int64_t readAt = wallNs();
  std::string bytes;
  FileStamp stamp;
  const ReadResult read = readFile(file, lastBytes.get(), bytes, stamp);
  if (read == ReadResult::kFailed) return nullValue();
  const bool settled = readAt - std::max(stamp.mtimeNs, stamp.ctimeNs) >= kSettleNs;
  Cached entry{stamp, settled, lastBytes, lastValue};
  if (read == ReadResult::kRead) {  // new bytes: parsed afresh
    entry.value = parse(bytes);
    entry.bytes = std::make_shared<const std::string>(std::move(bytes));
  }
  std::lock_guard<std::mutex> lock(gCacheMu);
  gCache[key] = entry;
  return entry.value;
}

json readJson(const fs::path& file) { return *readShared(file); }

bool updateJson(const fs::path& file, const std::function<bool(json&)>& fn) {
  FileLock lock(file);
  json value = parseFile(file);
  if (!fn(value)) return false;
  writeFile(file, value);
  return true;
}

void writeJson(const fs::path& file, const json& value) {
  FileLock lock(file);
  writeFile(file, value);
}

void appendLine(const fs::path& file, const std::string& line) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  plat::lockFileRangeWait(fd, 0, 1, true);
  std::string data = line + "\n";
  (void)!::write(fd, data.data(), data.size());
  plat::unlockFileRange(fd, 0, 1);
  ::close(fd);
}

}  // namespace simhw::store
