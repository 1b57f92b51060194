// Child process of the process tests. The first argument picks what it does.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "plat/clock.h"
#include "plat/process.h"

namespace {

// Lists /proc/self/fd, which has one entry for each open descriptor, and leaves out 0 to 2, the
// standard streams. A result of -1 says the folder could not be opened, so it cannot pass for a
// count of 0.
int countInheritedDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    // The open folder has a descriptor of its own in the listing; if it were counted, a child that
    // inherited nothing would print 1.
    if (fd > 2 && fd != dirfd(dir)) ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  // Base 0 takes decimal and hex alike: the tests pass both "1157627904" and "0x45000000".
  if (mode == "exit32" && argc > 2) plat::exitProcessWithCode(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)));
  if (mode == "sleep" && argc > 2) {
    plat::sleepMs(std::strtoul(argv[2], nullptr, 10));
    return 0;
  }
  if (mode == "env" && argc > 2) {
    const char* v = std::getenv(argv[2]);
    std::cout << (v ? v : "<unset>") << std::endl;
    return 0;
  }
  if (mode == "args") {
    for (int i = 2; i < argc; ++i) std::cout << "[" << argv[i] << "]\n";
    return 0;
  }
  if (mode == "cat") {
    std::cout << std::cin.rdbuf();
    return 0;
  }
  if (mode == "fds") {
    std::cout << countInheritedDescriptors() << std::endl;
    return 0;
  }
  if (mode == "pgid") {
    std::cout << (getpgid(0) == getpid() ? "leader" : "member") << std::endl;
    return 0;
  }
  if (mode == "ctrl" && argc > 2) {
    // Prints each console event it receives; "handled" keeps running.
    bool handled = std::strcmp(argv[2], "handled") == 0;
    plat::setConsoleCtrlHandler([handled](uint32_t event) {
      std::printf("event %u\n", event);
      std::fflush(stdout);
      return handled;
    });
    // Printed only after the handler is installed, and flushed, because the parent sends its
    // signals as soon as it reads this line.
    std::printf("ready\n");
    std::fflush(stdout);
    // pause() returns after each handled signal, so the loop waits for the next one.
    for (;;) pause();
  }
  std::fprintf(stderr, "usage: proc_helper exit N | exit32 N | sleep MS | env NAME | args ... | cat | fds | pgid | ctrl handled|unhandled\n");
  return 2;
}
