// Second process for the named-object tests.
//
//   handles_helper SESSION hold-sem NAME READY        take semaphore NAME (1 of 1), set event READY, stay
//   handles_helper SESSION hold-mutex NAME READY MODE take mutex NAME, set READY; MODE "exit" ends, "stay" stays
//   handles_helper SESSION open-event NAME            exit 0 when the event exists, 2 when missing, 1 else
//   handles_helper SESSION set-event NAME             exit 0 when the event was set
//   handles_helper SESSION create-sem NAME            create semaphore NAME (1 of 1) and end holding it
//
// SESSION becomes KVT_SESSION. "Staying" helpers wait to be killed.
#include <unistd.h>

#include <cstdio>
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
  if (cmd == "set-event") {
    plat::Handle ev = plat::openEvent(name);
    return ev && plat::setEvent(ev) ? 0 : 1;
  }
  if (cmd == "create-sem") {
    return plat::createSemaphore(name, 1, 1) ? 0 : 1;
  }
  std::fprintf(stderr, "handles_helper: bad command %s\n", cmd.c_str());
  return 64;
}
