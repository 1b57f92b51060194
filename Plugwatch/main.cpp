#include "plat/root.h"
#include "watch/ServiceModule.h"

int main(int argc, char** argv) {
  plat::requireSetUpRoot();
  return plugwatch::PlugwatchMain(argc, argv);
}
