// Writing and reading a file's bytes, with the faults of a disk that fills
// up or fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace plat {

// Fault injection for the callers' failure paths, DWORD values of
// HKLM\SOFTWARE\KvtPlatform\Files: while "ShortWriteBytes" is not 0, a
// write stops after that many bytes of the call, as on a full disk; while
// "ReadErrorAtByte" is not 0, a read that would pass that byte of the file
// ends there with a read error, as on a failing disk.
inline constexpr const char* kFileWriteSettingsKey = "SOFTWARE\\KvtPlatform\\Files";

// The fault settings as they are now. A caller that moves a file in many
// calls reads them once, at its start.
struct FileFaults {
  uint32_t shortWriteBytes = 0;
  uint32_t readErrorAtByte = 0;
};
FileFaults fileFaults();

// Writes 'size' bytes to the open file; the number of bytes written.
size_t writeFileBytes(FILE* file, const void* data, size_t size);
size_t writeFileBytes(FILE* file, const void* data, size_t size, const FileFaults& faults);

// Reads up to 'size' bytes from the open file; the number of bytes read.
// 'failed' tells a read error (the end of the file is none).
size_t readFileBytes(FILE* file, void* data, size_t size, const FileFaults& faults, bool& failed);

}  // namespace plat
