// Process attach and detach of the shared library: the load scans the
// boards, the unload releases what the caller left open.
#include <cstdlib>

#include "Boards.h"
#include "plat/paths.h"

namespace {

void zdlProcessDetach() { zdl::processDetach(); }

__attribute__((constructor)) void zdlProcessAttach() {
  zdl::processAttach(plat::modulePath(reinterpret_cast<const void*>(&zdlProcessAttach)));
  // The detach is an exit handler registered after the attach: exit handlers
  // run in reverse order, so it runs before the platform's objects that the
  // attach brought up are destroyed (an ELF destructor would run after
  // them). An unload by dlclose runs it as well.
  std::atexit(zdlProcessDetach);
}

}  // namespace
