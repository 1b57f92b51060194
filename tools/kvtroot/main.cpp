#include <cstdio>
#include <cstring>
#include <string>

#include "kvtroot/Root.h"

namespace {
void usage() {
  std::printf(
      "usage: kvtroot setup [--lab FILE | --generated ADAPTERS:PORTS:fc|cna:TARGETS:LUNS] [--name COMPUTERNAME] [--force]\n"
      "       kvtroot show\n"
      "       kvtroot events\n"
      "       kvtroot reg KEY\n"
      "       kvtroot user add|passwd NAME [--domain] [--disabled] [--group GROUP]...   (password on stdin)\n"
      "       kvtroot user remove|enable|disable NAME [--domain]\n"
      "       kvtroot group add|remove GROUP MEMBER [--domain]\n"
      "       kvtroot accounts [guest on|off | workgroup NAME | join DOMAIN | leave | reachable on|off]\n"
      "       kvtroot securekeys [--new]\n"
      "The system root is $KVT_SYSTEM_ROOT (default ~/.local/share/korvat/root).\n");
}
}  // namespace

namespace kvtroot {
int usageError() {
  usage();
  return 2;
}
}  // namespace kvtroot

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
      else if (!std::strcmp(argv[i], "--generated") && i + 1 < argc) o.generated = argv[++i];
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
  if (cmd == "user") return kvtroot::userCommand(argc, argv);
  if (cmd == "group") return kvtroot::groupCommand(argc, argv);
  if (cmd == "accounts") return kvtroot::accountsCommand(argc, argv);
  if (cmd == "securekeys") return kvtroot::secureKeysCommand(argc, argv);
  usage();
  return 2;
}
