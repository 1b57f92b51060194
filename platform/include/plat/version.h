// File versions of the suite's own binaries. Every binary of the build
// carries one stamp; readFileVersion finds it in the file.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace plat {

using FileVersion = std::array<uint16_t, 4>;

// The stamp in a file; nullopt when the file is missing or carries none.
std::optional<FileVersion> readFileVersion(const std::filesystem::path& hostFile);
// "%d.%d.%d.%d"
std::string versionText(const FileVersion& v);
// The version this build stamps into its binaries.
FileVersion buildVersion();

}  // namespace plat
