#include "procstat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat::detail {

bool readProcStat(int pid, ProcStat* out) {
  char path[48];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  // The command name (field 2) may hold blanks and parentheses: the fields
  // after it start behind the last ')'.
  char* p = std::strrchr(buf, ')');
  if (!p) return false;
  ProcStat stat;
  int field = 2;
  for (char* q = p + 1; *q;) {
    while (*q == ' ' || *q == '\n') q++;
    if (!*q) break;
    field++;
    if (field == 3) stat.state = *q;
    if (field == 22) {
      stat.startTime = std::strtoull(q, nullptr, 10);
      break;
    }
    while (*q && *q != ' ' && *q != '\n') q++;
  }
  if (stat.state == 0) return false;
  *out = stat;
  return true;
}

}  // namespace plat::detail
