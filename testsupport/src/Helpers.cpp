#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "plat/process.h"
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

uint16_t freeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t length = sizeof a;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0;
  ::close(fd);
  return ok ? ntohs(a.sin_port) : 0;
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
