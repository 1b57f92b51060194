// Firmware files of the converged adapters (UFI files): the file header in
// its two layouts (the first controller generation VK2; the later VK3 and
// Kestrune), the flash directory inside the file, the file length, and the
// rules by generation that decide whether a file suits an adapter. Header
// words are little-endian in the file. The converged-adapter layer writes
// a suitable file into the adapter (DownloadCNAImage).
#pragma once
#include <cstdint>

namespace maint {

inline constexpr uint32_t kUfiHeaderBytes = 96;      // first layout
inline constexpr uint32_t kUfiHeaderVk3Bytes = 128;  // later layout
inline constexpr uint32_t kUfiFlashDirBytes = 2256;
// Fields of both layouts.
inline constexpr uint32_t kUfiFileLengthOffset = 56;
inline constexpr uint32_t kUfiBuildVersionOffset = 72;
inline constexpr uint32_t kUfiBuildVersionBytes = 24;
// First layout.
inline constexpr uint32_t kUfiVendorIdOffset = 40;
inline constexpr uint32_t kUfiDeviceIdOffset = 44;
// Later layout: the highest adapter revision the file supports.
inline constexpr uint32_t kUfiAsicSupportOffset = 96;
// Flash directory: the 32-byte cookie (the literal's terminator is not part
// of it), then eight id blocks of 16 bytes from byte 48.
inline constexpr char kUfiFlashDirCookie[33] = "*** FK FLAS\0\0\0\0\0H DIRECTORY *** ";
inline constexpr uint32_t kUfiDirIdsOffset = 48;

struct CnaImageRequest {
  uint32_t tag = 0;  // the adapter's converged-adapter layer tag
  const char* path = nullptr;
  uint32_t deviceId = 0, vendorId = 0, subDeviceId = 0, subVendorId = 0, hwRevisionId = 0;
};

// The header (96 or 128 bytes) from byte 0: 0, 4 null argument, 199 not
// opened, 197 shorter than the header, 1 another count.
uint32_t ReadUFIHeader(const char* path, uint8_t* out, uint32_t length);
// The header of the first (96 bytes) or the later layout (128 bytes) with
// its numeric words in host order, dumped to the trace log: 0, 4 or the
// read's error.
uint32_t LoadUFIHeader(const char* path, uint8_t* out);
uint32_t LoadUFIHeaderVK3(const char* path, uint8_t* out);
// The flash directory, found in 32-byte steps from 'start', its numeric
// words in host order and dumped: 0, 4, 199 not opened, 200 no cookie, 1
// fewer than 2,256 bytes after it.
uint32_t ReadUFIHeaderVK3(const char* path, uint8_t* out, long start);
// The file's length, 0 when it cannot be opened.
uint64_t GetUFIFileSize(const char* path);
// The file's length against the header's fileLength: 0, 4, 200, the
// header read's error, 197 shorter, 196 longer.
uint32_t VerifyUFIFileSize(const char* path);
// The generation (2, 3 or 4) and the version text of a build version
// string: 0, 1 no generation, 4 null or empty.
uint32_t ParseUFIBuildVersion(const char* text, uint8_t* generation, char* version, uint32_t versionSize);
// The first layout's build version (at most 23 characters).
uint32_t GetUFIBuildVersion(const char* path, char* out, uint32_t outSize);
bool FlashDirHasVK2Device(const uint8_t* directory);

uint32_t VerifyCNAFirmwareVK2(const CnaImageRequest* request);
uint32_t VerifyCNAFirmwareVK3(const CnaImageRequest* request);
uint32_t VerifyCNAFirmwareKestrune(const CnaImageRequest* request);
// By the adapter's device id: the third family's check, the second's, else VK2.
uint32_t VerifyCNAImage(const CnaImageRequest* request);
// The converged-adapter layer's flash upgrade status as a management status.
uint32_t MapFlashUpgradeStatus(uint32_t status);
// Verifies (when asked) and flashes the file: a management status.
uint32_t DownloadCNAImage(const CnaImageRequest* request, bool verify);
// 194 for a path without ".ufi", ".UFI", ".grp" or ".GRP", else VerifyCNAImage.
uint32_t VerifyCNAFirmware(uint32_t deviceId, uint32_t vendorId, uint32_t subDeviceId, uint32_t subVendorId,
                           uint32_t hwRevisionId, const char* path);

}  // namespace maint
