#include "Store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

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

struct Cached {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  off_t size = -1;
  json value;
};
std::mutex gCacheMu;
std::map<std::string, Cached> gCache;

json parseFile(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return nullptr;
  std::stringstream ss;
  ss << in.rdbuf();
  json j = json::parse(ss.str(), nullptr, false);
  return j.is_discarded() ? json(nullptr) : j;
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

void writeFile(const fs::path& file, const json& value) {
  fs::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << value.dump(1) << "\n";
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
}

}  // namespace

json readJson(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return nullptr;
  const std::string key = file.string();
  // File times have the kernel tick's resolution: a file changed within the
  // last moments may change again without a visible difference, so it is
  // always read afresh.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const bool recent = now.tv_sec - st.st_mtim.tv_sec < 2;
  if (!recent) {
    std::lock_guard<std::mutex> lock(gCacheMu);
    auto it = gCache.find(key);
    if (it != gCache.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
        it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
        it->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
      return it->second.value;
  }
  json value = parseFile(file);
  std::lock_guard<std::mutex> lock(gCacheMu);
  gCache[key] = Cached{st.st_dev, st.st_ino, st.st_mtim, st.st_size, value};
  return value;
}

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
