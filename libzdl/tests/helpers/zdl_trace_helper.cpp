// A second process for the trace tests.
//   hold-lock <marker>          take the log lock, create <marker>, hold it until killed
//   init <library file> <marker> load the library frame as a process attach does,
//                                trace one line, create <marker>, live until killed
#include <fstream>
#include <string>

#include "Boards.h"
#include "LogLock.h"
#include "Trace.h"
#include "plat/clock.h"

namespace {

void touch(const std::string& path) { std::ofstream(path) << "ready\n"; }

[[noreturn]] void liveUntilKilled() {
  for (;;) plat::sleepMs(1000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  if (mode == "hold-lock") {
    if (!zdl::LogLock::instance().acquire(5000)) return 3;
    touch(argv[2]);
    liveUntilKilled();
  }
  if (mode == "init" && argc >= 4) {
    if (zdl::LibZdlInit(argv[2]) != 1) return 3;
    zdl::ZdlTrace("helper line\n");
    touch(argv[3]);
    liveUntilKilled();
  }
  return 2;
}
