// The management-mode settings tool.
#include <string>
#include <vector>

#include "mode/ModesetDlg.h"
#include "plat/root.h"
#include "plat/versionblock.h"

KVT_VERSION_BLOCK(kvt_version_block, "040904b0", "MM", "Solvanta Manager", "Korvat", "modeset", "");

int main(int argc, char** argv) {
  plat::requireSetUpRoot();
  return modeset::ModesetMain(std::vector<std::string>(argv + 1, argv + argc));
}
