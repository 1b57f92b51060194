// A second process of the host: takes the global lock named by argv[1],
// tells the test through the named event argv[2], holds the lock until the
// named event argv[3] is set, then releases it. Exit codes: 0 done, 2 bad
// arguments, 3 the lock could not be opened or taken, 4 no release signal.
#include <string>

#include "mgmtcore/rm_api.h"
#include "plat/handles.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  RM_LockHandle lock = nullptr;
  if (RM_OpenGlobalLock(argv[1], &lock) != 0 || RM_GetGlobalLock(lock) != 0) return 3;
  plat::Handle held = plat::openEvent(argv[2]);
  plat::Handle release = plat::openEvent(argv[3]);
  plat::setEvent(held);
  const bool released = plat::waitForSingleObject(release, 30000) == plat::kWaitObject0;
  RM_ReleaseGlobalLock(lock);
  RM_CloseGlobalLock(lock);
  return released ? 0 : 4;
}
