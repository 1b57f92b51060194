// The flash-file-system dump of the 16Gb and 32Gb FC lines and the Korsit
// converged functions: the firmware's dump object "/dbg/dump.bin", forced,
// read into the dump's ".bin" file and deleted from the adapter.
//
// ".bin" layout (little-endian): 0xF0, the origin text, 0x00 and 1-4
// bytes of padding; 8A 00 00 00; the image size (u32); the image; 82 00 00 00.
#pragma once
#include <cstdint>
#include <cstdio>

namespace dump {

inline constexpr const char* kFfsDumpObject = "/dbg/dump.bin";
// More than the flash file system of any of these adapters holds: a larger
// size reported for the object is refused (35) before a buffer is taken.
inline constexpr uint32_t kMaxFfsImage = 64u << 20;

// Who asked for the dump: the firmware on its own, or a user.
enum FfsOrigin : uint32_t { kFfsByFirmware = 0, kFfsByUser = 1 };

uint32_t Dump_IsFFSDumpAvailable(uint32_t board, bool* available);
// 0 when the driver confirms the forced dump; 37 otherwise.
uint32_t Dump_ForceFFSDump(uint32_t board);
uint32_t Dump_GetFFSDump(uint32_t board, FILE* bin, uint32_t origin);
uint32_t Dump_BuildFFSBinFile(const uint8_t* image, uint32_t size, FILE* bin, uint32_t origin);
uint32_t SLI_CFG_DeleteFFSDump(uint32_t board);

}  // namespace dump
