#include "plat/root.h"
#include "service/ServiceShell.h"

int main(int argc, char** argv) {
  plat::requireSetUpRoot();
  return agent::AgentMain(argc, argv);
}
