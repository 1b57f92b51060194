// Process attach and detach of the shared library: the load scans the
// boards, the unload releases what the caller left open.
#include "Boards.h"
#include "plat/paths.h"

// The C++ run time's exit-handler registration, bound to this library.
extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);
extern "C" void* __dso_handle;

namespace {

void zdlProcessDetach(void*) { zdl::processDetach(); }

__attribute__((constructor)) void zdlProcessAttach() {
  zdl::processAttach(plat::modulePath(reinterpret_cast<const void*>(&zdlProcessAttach)));
  // The detach is an exit handler registered after the attach: exit handlers
  // run in reverse order, so it runs before the platform's objects that the
  // attach brought up are destroyed (an ELF destructor would run after
  // them). An unload by dlclose runs it as well. It is registered the way
  // the compiler registers static destructors (bound to this library), not
  // through atexit: a run time that wraps atexit (ThreadSanitizer's does)
  // may otherwise run it after those destructors.
  __cxa_atexit(zdlProcessDetach, nullptr, &__dso_handle);
}

}  // namespace
