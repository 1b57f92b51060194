// A second process of the host: takes NODA's start lock ("init") or the
// adapter lock named by argv[1], tells the test through the named event
// argv[2], holds the lock until the named event argv[3] is set, then lets
// it go. Exit codes: 0 done, 2 bad arguments, 3 the lock could not be
// taken, 4 no release signal.
#include <string>

#include "engine/noda_locks.h"
#include "plat/handles.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string lock = argv[1];
  const bool init = lock == "init";
  if ((init ? NODA_init_lock_take() : NODA_adapter_lock_take(lock.c_str())) != 0) return 3;
  plat::Handle held = plat::openEvent(argv[2]);
  plat::Handle release = plat::openEvent(argv[3]);
  plat::setEvent(held);
  const bool released = plat::waitForSingleObject(release, 30000) == plat::kWaitObject0;
  if (init)
    NODA_init_lock_release();
  else
    NODA_adapter_lock_release(lock.c_str());
  plat::closeHandle(held);
  plat::closeHandle(release);
  return released ? 0 : 4;
}
