// File names the firmware and file operations take from callers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace api {

// The room of a converted name: 259 characters and the terminator.
inline constexpr size_t kNarrowNameBytes = 260;
// The longest path a download may build.
inline constexpr size_t kMaxFirmwarePath = 1023;

// A UTF-16 file name as the narrow name the ANSI forms take: its first 259
// characters, cut to 259 bytes at a character boundary. 0, or 4 for a null
// name or one that has no narrow form (an unpaired surrogate); 'out' is
// always terminated.
uint32_t NarrowFileName(const char16_t* name, char (&out)[kNarrowNameBytes]);

// The path of a firmware file the caller names relative to the repository
// folder: 0; 4 for a null name, a drive, a leading separator or a ".."
// part (the name would leave the folder); 31 when the path would be longer
// than 1,023 characters.
uint32_t RepositoryFilePath(const char* name, std::string& path);

}  // namespace api
