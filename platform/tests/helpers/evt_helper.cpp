// Appends events from a process of its own: evt_helper SOURCE COUNT TAG.
// Each event carries the tag, its index and a long filler, so that a torn
// or interleaved record would show.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/eventlog.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: evt_helper SOURCE COUNT TAG\n");
    return 2;
  }
  plat::Handle source = plat::evt::registerEventSource(argv[1]);
  if (!source) return 3;
  int count = std::atoi(argv[2]);
  std::string filler(4000, argv[3][0]);
  for (int i = 0; i < count; ++i) {
    uint32_t raw = static_cast<uint32_t>(i);
    if (!plat::evt::reportEvent(source, plat::evt::kInformation, 0, 1000, {argv[3], std::to_string(i), filler}, &raw,
                                sizeof raw))
      return 4;
  }
  plat::evt::deregisterEventSource(source);
  return 0;
}
