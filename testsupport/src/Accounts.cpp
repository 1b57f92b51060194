/*
 * Runs a step, or plants a file, under a second account when the process is root. Without root the
 * step runs as the caller itself and giving a path away does nothing but report success, so
 * callers need no branch of their own.
 */
#include "testsupport/Accounts.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

namespace kvttest {

bool otherAccountAvailable() { return ::geteuid() == 0; }

bool asOtherAccount(const std::function<bool()>& step) {
  if (!otherAccountAvailable()) return step();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // Groups and gid go before the uid: once root's uid is given up, the process may no longer
    // change them.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherAccount, kOtherAccount, kOtherAccount) != 0 ||
        ::setresuid(kOtherAccount, kOtherAccount, kOtherAccount) != 0)
      ::_exit(2);
    ::_exit(step() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool giveToOtherAccount(const std::filesystem::path& path) {
  if (!otherAccountAvailable()) return true;
  return ::lchown(path.c_str(), kOtherAccount, kOtherAccount) == 0;
}

bool plantAsOtherAccount(const std::filesystem::path& at, Planted what, const std::filesystem::path& target) {
  return asOtherAccount([&] {
    switch (what) {
      case Planted::Link: return ::symlink(target.c_str(), at.c_str()) == 0;
      case Planted::Pipe: return ::mkfifo(at.c_str(), 0666) == 0;
      case Planted::Folder: return ::mkdir(at.c_str(), 0755) == 0;
    }
    return false;
  });
}

}  // namespace kvttest
