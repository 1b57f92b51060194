// Appends numbered lines to RM.LOG, as a second process of the same host.
// Usage: base_log_writer <tag> <count>
#include <cstdlib>

#include "base/Trace.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int count = std::atoi(argv[2]);
  core::OpenRmLogFile();
  core::LogStream* log = core::RmLogFile;
  if (log == nullptr) return 3;
  for (int i = 0; i < count; ++i) core::LogLinePrintf(log, "writer %s line %d of %d end", argv[1], i, count);
  return 0;
}
