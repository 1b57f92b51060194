// Second process for the named-object tests.
//
//   handles_helper SESSION hold-sem NAME READY        take semaphore NAME (1 of 1), set event READY, stay
//   handles_helper SESSION hold-mutex NAME READY MODE take mutex NAME, set READY; MODE "exit" ends, "stay" stays
//   handles_helper SESSION open-event NAME            exit 0 when the event exists, 2 when missing, 1 else
//   handles_helper SESSION set-event NAME             exit 0 when the event was set
//   handles_helper SESSION open-sem NAME              exit 0 when the semaphore exists, 2 when missing, 1 else
//   handles_helper SESSION create-sem NAME            create semaphore NAME (1 of 1) and end holding it
//   handles_helper SESSION release-sem NAME           release one unit of semaphore NAME, exit 0 when done
//   handles_helper SESSION take-sem NAME              exit 0 when the unit of NAME (1 of 1) is free, 3 when taken
//   handles_helper SESSION forge-holders FILE FROM    write "held by process 1" records over FILE from byte FROM
//   handles_helper SESSION as-user UID NAME           as account UID, exit 0 when semaphore NAME opens, else its error
//
// SESSION becomes KVT_SESSION. "Staying" helpers wait to be killed.
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plat/handles.h"
#include "plat/types.h"

namespace {

int signalReady(const char* name) {
  plat::Handle ready = plat::openEvent(name);
  if (!ready || !plat::setEvent(ready)) {
    std::fprintf(stderr, "handles_helper: cannot set %s (%u)\n", name, plat::lastError());
    return 1;
  }
  return 0;
}

[[noreturn]] void stay() {
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: handles_helper SESSION COMMAND NAME ...\n");
    return 64;
  }
  setenv("KVT_SESSION", argv[1], 1);
  std::string cmd = argv[2];
  const char* name = argv[3];

  if (cmd == "hold-sem" && argc == 5) {
    plat::Handle sem = plat::createSemaphore(name, 1, 1);
    if (!sem || plat::waitForSingleObject(sem, plat::kInfinite) != plat::kWaitObject0) return 1;
    if (signalReady(argv[4]) != 0) return 1;
    stay();
  }
  if (cmd == "keep-sem" && argc == 5) {  // takes the unit and gives it back at once, then stays
    plat::Handle sem = plat::createSemaphore(name, 1, 1);
    if (!sem || plat::waitForSingleObject(sem, plat::kInfinite) != plat::kWaitObject0) return 1;
    if (!plat::releaseSemaphore(sem, 1) || signalReady(argv[4]) != 0) return 1;
    stay();
  }
  if (cmd == "hold-mutex" && argc == 6) {
    plat::Handle m = plat::createMutex(name, false);
    if (!m || plat::waitForSingleObject(m, plat::kInfinite) != plat::kWaitObject0) return 1;
    if (signalReady(argv[4]) != 0) return 1;
    if (std::string(argv[5]) == "exit") return 0;  // ends owning the mutex
    stay();
  }
  if (cmd == "open-event") {
    if (plat::openEvent(name)) return 0;
    return plat::lastError() == plat::err::kFileNotFound ? 2 : 1;
  }
  if (cmd == "open-sem") {
    if (plat::openSemaphore(name)) return 0;
    return plat::lastError() == plat::err::kFileNotFound ? 2 : 1;
  }
  if (cmd == "set-event") {
    plat::Handle ev = plat::openEvent(name);
    return ev && plat::setEvent(ev) ? 0 : 1;
  }
  if (cmd == "create-sem") {
    return plat::createSemaphore(name, 1, 1) ? 0 : 1;
  }
  if (cmd == "release-sem") {
    plat::Handle sem = plat::openSemaphore(name);
    return sem && plat::releaseSemaphore(sem, 1) ? 0 : 1;
  }
  if (cmd == "take-sem") {
    plat::Handle sem = plat::createSemaphore(name, 1, 1);
    if (!sem) return 1;
    return plat::waitForSingleObject(sem, 0) == plat::kWaitObject0 ? 0 : 3;
  }
  if (cmd == "forge-holders" && argc == 5) {
    // What a process that may write the file would claim: a holder record
    // (pid, units, start time) in every place a record could be.
    struct Record {
      int32_t pid = 1;
      uint32_t units = 1;
      uint64_t start = 1;
    } record;
    int fd = ::open(name, O_WRONLY);
    if (fd < 0) return 1;
    for (off_t at = std::atoi(argv[4]); at + static_cast<off_t>(sizeof record) <= 8192; at += sizeof record) {
      if (::pwrite(fd, &record, sizeof record, at) != static_cast<ssize_t>(sizeof record)) return 1;
    }
    return ::close(fd) == 0 ? 0 : 1;
  }
  if (cmd == "as-user" && argc == 5) {
    auto id = static_cast<uid_t>(std::atoi(name));
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) return 64;
    plat::Handle sem = plat::openSemaphore(argv[4]);
    return sem ? 0 : static_cast<int>(plat::lastError() & 0x3F);
  }
  std::fprintf(stderr, "handles_helper: bad command %s\n", cmd.c_str());
  return 64;
}
