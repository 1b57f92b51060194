// A program of the host that starts the library and a diagnostic that
// runs until it is cancelled on the port argv[1] names, and ends at once:
// through the library's exit (argv[2] "exit") or straight from main
// ("return"). Exit codes: 0 done, 2 bad arguments, 3 no start, 4 no test.
#include <cstdio>
#include <cstring>

#include "mgmtcore/rm_api.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HBA_WWN wwn{};
  unsigned b[8];
  if (std::sscanf(argv[1], "%x:%x:%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 8)
    return 2;
  for (int i = 0; i < 8; ++i) wwn.wwn[i] = static_cast<uint8_t>(b[i]);
  if (RM_InitLib() != 0) return 3;
  uint32_t id = 0;
  if (RM_DiagLoopBackTestV2(RM_HostAddr{}, wwn, 1, 1, 0, &id, 1, nullptr) != 0) return 4;
  if (std::strcmp(argv[2], "exit") == 0) RM_ExitLib();
  return 0;
}
