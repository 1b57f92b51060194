// Writing a file's bytes, with the fault of a disk that fills up.
#pragma once
#include <cstddef>
#include <cstdio>

namespace plat {

// Fault injection for the callers' failure paths: while the DWORD value
// "ShortWriteBytes" of HKLM\SOFTWARE\KvtPlatform\Files is not 0, a write
// stops after that many bytes of the call, as on a full disk.
inline constexpr const char* kFileWriteSettingsKey = "SOFTWARE\\KvtPlatform\\Files";

// Writes 'size' bytes to the open file; the number of bytes written.
size_t writeFileBytes(FILE* file, const void* data, size_t size);

}  // namespace plat
