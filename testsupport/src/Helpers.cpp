#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "plat/process.h"
#include "plat/regularfile.h"
#include "testsupport/DriverBoards.h"
#include "testsupport/TempRoot.h"

namespace kvttest {

namespace fs = std::filesystem;

static fs::path envDir(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  if (v && *v) return fs::path(v);
  return fs::path(fallback);
}

fs::path testBinDir() { return envDir("KVT_TEST_BIN", KVT_BUILD_TEST_BIN); }
fs::path stageDir() { return envDir("KVT_STAGE", KVT_BUILD_STAGE); }
fs::path helperPath(const std::string& name) { return testBinDir() / name; }

void ForgetDriverLibraryBoards() {
  void* zdl = dlopen("libzdl.so", RTLD_NOW | RTLD_NOLOAD);
  if (zdl == nullptr) return;
  using FreeDiagEnv = uint32_t (*)();
  if (auto free = reinterpret_cast<FreeDiagEnv>(dlsym(zdl, "ZDL_FreeDiagEnv"))) free();
  dlclose(zdl);
}

namespace {

// Whether nothing holds 'port' on the wildcard of 'family' (a listener, a
// connection, one in TIME_WAIT): a bind without SO_REUSEADDR fails on any.
bool portBindable(int family, uint16_t port) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return family == AF_INET6;  // a host without IPv6 has no IPv6 holder
  bool ok = false;
  if (family == AF_INET) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  } else {
    const int only6 = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only6, sizeof only6);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ::close(fd);
  return ok;
}

// The lowest port of the kernel's ephemeral range, from which it draws the
// source ports of outgoing connections and the answers to a bind to port 0.
unsigned ephemeralLow() {
  unsigned low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
  return low;
}

// Test processes reserve a port by a lock on a file named after it, in a
// folder of the account's own: "kvttest-ports-<uid>" in its temporary
// folder, made 0700 and opened without following a link, so another
// account can neither plant files there nor lead the reservations
// elsewhere. A name there that is no regular file (a pipe) is never waited
// on: its port is passed over. The lock ends with the process, or when the
// process has handed out so many more that the server it was for is long
// gone.
class PortReservations {
 public:
  ~PortReservations() {
    if (folder_ >= 0) ::close(folder_);
  }
  bool reserve(uint16_t port) {
    if (!opened_) openFolder();
    if (folder_ < 0) return hold(-1);  // nowhere of its own to reserve: the bind check alone decides
    const int fd = plat::openRegularFileAt(folder_, std::to_string(port), O_RDONLY | O_CREAT, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    return hold(fd);
  }
  void release() {
    closeHeld(held_.back());
    held_.pop_back();
  }

 private:
  bool hold(int fd) {
    held_.push_back(fd);
    if (held_.size() > kKept) {
      closeHeld(held_.front());
      held_.pop_front();
    }
    return true;
  }
  static void closeHeld(int fd) {
    if (fd >= 0) ::close(fd);
  }
  // The account's own reservation folder, or none (-1) when the name holds
  // another account's folder, a link or anything but a folder.
  void openFolder() {
    opened_ = true;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return;
    const fs::path folder = temp / ("kvttest-ports-" + std::to_string(::geteuid()));
    ::mkdir(folder.c_str(), 0700);
    const int fd = plat::openFolderNoLinks(folder);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
      if (fd >= 0) ::close(fd);
      return;
    }
    folder_ = fd;
  }
  bool opened_ = false;
  int folder_ = -1;
  static constexpr size_t kKept = 256;
  std::deque<int> held_;  // -1 for a port handed out unreserved
};

}  // namespace

// Drawn below the ephemeral range: there no connection of a test running
// beside this one can take the port as its source between this answer and
// the server's bind, nor can another test's bind to port 0 be given it.
uint16_t freeTcpPort() {
  static std::mutex mutex;
  static PortReservations reservations;
  static std::mt19937 draw(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::lock_guard<std::mutex> lock(mutex);
  constexpr unsigned kLowest = 10000;
  const unsigned high = std::min(ephemeralLow(), 65536u);
  if (high <= kLowest) return 0;
  const unsigned span = high - kLowest;
  const unsigned start = draw() % span;
  for (unsigned step = 0; step < span; ++step) {
    const auto port = static_cast<uint16_t>(kLowest + (start + step) % span);
    if (!reservations.reserve(port)) continue;
    if (portBindable(AF_INET, port) && portBindable(AF_INET6, port)) return port;
    reservations.release();
  }
  return 0;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int startHelper(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> argv{helperPath(name).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  int pid = plat::spawnProcess(argv);
  if (pid <= 0) throw std::runtime_error("cannot start helper " + name);
  return pid;
}

int runHelper(const std::string& name, const std::vector<std::string>& args, unsigned timeoutMs) {
  int pid = startHelper(name, args);
  int code = -1;
  if (!plat::waitProcess(pid, timeoutMs, &code)) {
    plat::killProcess(pid);
    plat::waitProcess(pid, 5000, &code);
    return -1;
  }
  return code;
}

// A bounded poll: the marker comes from another process, which gives no
// event to wait on.
bool waitForFile(const fs::path& path, unsigned timeoutMs) {
  std::error_code ec;
  for (unsigned waited = 0; waited < timeoutMs; waited += 5) {
    if (fs::exists(path, ec)) return true;
    usleep(5000);
  }
  return fs::exists(path, ec);
}

}  // namespace kvttest
