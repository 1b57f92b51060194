// Shared by the platform tests that write a root's files behind the
// process's back.
#pragma once
#include "plat/root.h"

namespace plattest {

// Forget this process's parsed hives, so the next call reads the files again
// as another process would.
inline void rereadFromDisk() { plat::setSystemRoot(plat::systemRoot()); }

}  // namespace plattest
