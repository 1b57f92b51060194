// Process attach and detach of the shared library: the load scans the
// boards, the unload releases what the caller left open.
#include "Boards.h"
#include "plat/paths.h"

namespace {

__attribute__((constructor)) void zdlProcessAttach() {
  zdl::processAttach(plat::modulePath(reinterpret_cast<const void*>(&zdlProcessAttach)));
}

__attribute__((destructor)) void zdlProcessDetach() { zdl::processDetach(); }

}  // namespace
