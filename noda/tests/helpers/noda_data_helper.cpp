// A second process of the host for the data-file tests.
//   lock <file> <held event> <release event>: holds the first byte of
//     <file> (a data file's lock file) until the release event is set.
//   unprotect <text> <secret>: exit 0 when <text> unprotects to <secret>.
// Exit codes: 0 done, 1 not the secret, 2 bad arguments, 3 the lock could
// not be taken, 4 no release signal.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "plat/filelock.h"
#include "plat/handles.h"
#include "plat/secret.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "unprotect" && argc == 4) {
    const auto clear = plat::secret::unprotect(argv[2]);
    return clear && *clear == argv[3] ? 0 : 1;
  }
  if (mode != "lock" || argc != 5) return 2;
  const int fd = ::open(argv[2], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || !plat::lockFileRange(fd, 0, 1)) return 3;
  plat::Handle held = plat::openEvent(argv[3]);
  plat::Handle release = plat::openEvent(argv[4]);
  plat::setEvent(held);
  const bool released = plat::waitForSingleObject(release, 30000) == plat::kWaitObject0;
  plat::unlockFileRange(fd, 0, 1);
  ::close(fd);
  plat::closeHandle(held);
  plat::closeHandle(release);
  return released ? 0 : 4;
}
