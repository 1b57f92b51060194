// The name and code of the Windows release the host runs, for the server
// attributes and the "OS Version" section of adapter dumps.
#pragma once
#include <cstdint>

namespace core {

// OS codes: bits 16 and up hold 1, bits 8-11 the service pack's major
// number, bits 0-7 the release's number.
inline constexpr uint32_t kOsCodeUnsupported = 0x10000;
inline constexpr uint32_t kOsCodeServerNext = 0x100FE;
inline constexpr uint32_t kOsCodeClientNext = 0x100FF;

// Writes the release name (and " Service Pack %d") into the buffer, at most
// 'size' bytes with the terminating NUL; returns the OS code.
uint32_t GetOsNameString(char* buffer, uint32_t size);

}  // namespace core
