/*
 * Runs a step in a forked child and answers the low eight bits of its result, or nothing when the
 * child outlives the limit, dies by a signal or cannot be forked.
 */
#include "testsupport/Bounded.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kvttest {

std::optional<int> answerWithin(unsigned limitMs, const std::function<int()>& step) {
  // Emptied before the fork, or the child would inherit the buffered text and could print it a
  // second time.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) std::_Exit(step() & 0xFF);
  // The pid descriptor turns readable when the child ends: no polling.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, static_cast<int>(limitMs));
    while (r < 0 && errno == EINTR);
    ended = r > 0;
    ::close(pidfd);
  }
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace kvttest
