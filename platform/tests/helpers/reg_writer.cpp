// Test helper: writes the DWORD values <prefix>0 .. <prefix><count-1> (value
// i) into HKLM\<key>, one registry write each, so a test can race it against
// writers of its own. Exit code 0 when every write succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/registry.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: reg_writer <key> <prefix> <count>\n");
    return 2;
  }
  int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    std::string name = argv[2] + std::to_string(i);
    if (plat::reg::setDword(plat::reg::Hive::LocalMachine, argv[1], name, static_cast<uint32_t>(i)) != 0) {
      std::fprintf(stderr, "reg_writer: write of %s failed\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
