// The installer action library's version block. Loading and unloading it
// needs nothing else here: COM has no state to start on this platform.
#include "plat/versionblock.h"

KVT_VERSION_BLOCK(kvt_version_block, "040904b0", "Solvanta Manager Installer Helper", "Solvanta Manager", "Korvat", "", "");
