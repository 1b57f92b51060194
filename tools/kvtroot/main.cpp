#include <cstdio>
#include <cstring>
#include <string>

#include "kvtroot/Root.h"

namespace {
void usage() {
  std::printf(
      "usage: kvtroot setup [--lab FILE] [--name COMPUTERNAME] [--force]\n"
      "       kvtroot show\n"
      "       kvtroot events\n"
      "       kvtroot reg KEY\n"
      "The system root is $KVT_SYSTEM_ROOT (default ~/.local/share/korvat/root).\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  std::string cmd = argv[1];
  if (cmd == "setup") {
    kvtroot::SetupOptions o;
    for (int i = 2; i < argc; ++i) {
      if (!std::strcmp(argv[i], "--lab") && i + 1 < argc) o.labFile = argv[++i];
      else if (!std::strcmp(argv[i], "--name") && i + 1 < argc) o.computerName = argv[++i];
      else if (!std::strcmp(argv[i], "--force")) o.force = true;
      else {
        usage();
        return 2;
      }
    }
    return kvtroot::setup(o);
  }
  if (cmd == "show") return kvtroot::show();
  if (cmd == "events") return kvtroot::showEvents();
  if (cmd == "reg" && argc == 3) return kvtroot::showKey(argv[2]);
  usage();
  return 2;
}
