/*
 * Calls requireSetUpRoot before anything else, then lets PlugwatchMain handle the arguments and
 * supply the exit code.
 */
#include "plat/root.h"
#include "plat/versionblock.h"
#include "watch/ServiceModule.h"

KVT_VERSION_BLOCK(kvt_version_block, "040904b0", "Solvanta Manager Service Mngmt.", "Solvanta Manager", "Korvat", "",
                  "Plugwatch.exe");

int main(int argc, char** argv) {
  plat::requireSetUpRoot();
  return plugwatch::PlugwatchMain(argc, argv);
}
