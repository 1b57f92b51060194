// The server attribute list of the local host: computer name, repository
// folders, the library's version, the operating system, free drive letters
// and the number of local ports. It touches no adapter and takes no lock.
#pragma once
#include <cstdint>

namespace core {

// The repository folder's name inside the install folder.
inline constexpr const char* kRepositoryFolder = "Korvat Repository";

// 'host' is not read. 0, or 191 when an entry does not fit; every source
// that cannot be read gives an empty or zero value instead.
uint32_t buildServerAttributes(const void* host, uint8_t* entries, uint32_t* count, uint16_t* size,
                               uint16_t capacity);

}  // namespace core
