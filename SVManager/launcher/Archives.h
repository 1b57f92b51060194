// The archives a program links (each its own generated source, with the
// size and SHA-256 stamped when it was built).
#pragma once

#include "launcher/Launcher.h"

namespace svm {

// The front end's archive of the product.
extern const Archive kProductArchive;
// Archives of the tests: a main that records its arguments and waits, one
// without the front end's class, one whose main throws.
extern const Archive kRecordArchive;
extern const Archive kNoClassArchive;
extern const Archive kThrowsArchive;

}  // namespace svm
