// The two facts the platform reads from /proc/<pid>/stat.
#pragma once
#include <cstdint>

namespace plat::detail {

struct ProcStat {
  char state = 0;          // field 3: 'R', 'S', ..., 'Z' (zombie), 'X' (dead)
  uint64_t startTime = 0;  // field 22: clock ticks after boot; 0 when the line is short
};

// False when the process is gone (or its line cannot be read). Reads with
// plain system calls and no allocation, so it may run right after a fork.
bool readProcStat(int pid, ProcStat* out);

}  // namespace plat::detail
