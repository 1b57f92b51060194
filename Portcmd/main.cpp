// Portcmd: the command-line program of the management suite.
#include "cli/Start.h"
#include "plat/root.h"

int main(int argc, char** argv) {
  plat::requireSetUpRoot();
  return portcmd::CliMain(argc, argv);
}
