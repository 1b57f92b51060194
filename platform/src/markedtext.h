// Texts a binary carries between a start and an end marker (the version
// stamp, the version blocks), found anywhere in a file of any size: the
// file is read in bounded pieces, never whole.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace plat::detail {

// Calls 'each' with the text between every 'marker' and the first 'end'
// after it, in file order, while it returns true; a marker whose end is
// missing or more than 'longest' bytes away is passed over. False when the
// file is no regular file or cannot be read.
bool scanMarkedTexts(const std::filesystem::path& hostFile, std::string_view marker, std::string_view end,
                     size_t longest, const std::function<bool(std::string_view)>& each);

}  // namespace plat::detail
