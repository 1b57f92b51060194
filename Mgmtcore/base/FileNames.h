// File names that callers from outside (a command line, a remote request)
// hand to the product: one check for every place that makes a path of such
// a name in a folder of its own (the repository, the dump folder).
#pragma once
#include <cstddef>
#include <string_view>

namespace core {

// The longest name a folder entry may have.
inline constexpr size_t kMaxPlainFileName = 255;

// A name of a file in one folder: not empty, not "." or "..", no "..",
// no path separator or drive ('\\', '/', ':'), no control character, at
// most 255 characters.
bool IsPlainFileName(std::string_view name);

}  // namespace core
