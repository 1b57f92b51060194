// A management library that only starts: every other function is missing.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint32_t RM_InitLib() { return 0; }
