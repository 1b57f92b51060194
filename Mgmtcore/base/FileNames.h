// File names that callers from outside (a command line, a remote request)
// hand to the product: one check for every place that makes a path of such
// a name in a folder of its own (the repository, the dump folder).
#pragma once
#include <string_view>

namespace core {

// A name of a file in one folder: not empty, not "." or "..", no "..",
// no path separator or drive ('\\', '/', ':') and no control character.
bool IsPlainFileName(std::string_view name);

}  // namespace core
