// What a downloaded file was, for the download's event-log entries
// (firmware, boot code or both), the image-header type checks of the
// flash-object adapters, and the byte-order helpers of the UFI readers.
#pragma once
#include <cstdint>
#include <cstdio>

namespace maint {

// File kind codes (".all" 1, ".dwc" 2, ".bwc" 3, ".fwc" 4, ".prg" 5,
// ".ufi" 10, ".grp" 14; each in lower or upper case only; 0 else): the
// dispatcher's from the path's last four characters, the download log's
// from the first four of the file name's extension.
uint32_t FileKindFromName(const char* path);
uint32_t FileKindFromExtension(const char* path);

// Sets the firmware flag and the boot-code flag from the file: 0 when they
// are settled; 1 for a file that is not ".all"/".prg", a failed boot code
// search or a program that is not boot code; 0xFFFA0000 not opened;
// 0xFFF90001 first word unreadable.
uint32_t LegacyDownloadLog(const char* path, uint32_t* fileKind, uint8_t* firmware, uint8_t* bootCode);
// The boot code search of a combined file (kind 1 only, else 1).
uint32_t ALLImageBootCodeCheck(uint32_t fileKind, std::FILE* file, int imageFormat, uint8_t* bootCode);
// A boot BIOS program in the programs from the DWC area at 'areaOffset' on;
// the walk is not bounded by the area (end of file, a size of 0xFFFFFFFF or
// a boot BIOS program end it; a size of 0 gives 0xFFF90002).
uint32_t FindBootBiosInDWC(long areaOffset, std::FILE* file, uint8_t* bootCode);

// 0 when the first 140 bytes carry the type-one (or type-three) image
// header; 245 another header; 197 shorter than 140 bytes; 199 not opened.
uint32_t CheckImageHeaderTypeOne(const char* path);
uint32_t CheckImageHeaderTypeThree(const char* path);

int isBigEndian();
void ReverseBytes(uint8_t* bytes, uint32_t length);

}  // namespace maint
