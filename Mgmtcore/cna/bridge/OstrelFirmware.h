// Firmware images of the FCoE bridge chip: the file check, the mapping of
// its results to management statuses, and the download to a local board.
//
// An image file is a whole number of little-endian words: an image header
// (version at 8, file_length at 12, image_length at 16, checksum_offset at
// 28) and a 16-byte version trailer (padded, type, version, and the XOR of
// every word before the trailer).
#pragma once
#include <cstdint>
#include <vector>

namespace bridge {

// Results of the firmware file check and the download besides the chip's
// own: 400 the file cannot be opened, 401-409 one failed validation each,
// 35 no memory for the contents.
inline constexpr uint32_t kFileOpenError = 400;
inline constexpr uint32_t kFirstValidationError = 401;
inline constexpr uint32_t kLastValidationError = 409;
inline constexpr uint32_t kNoMemoryForFile = 35;

// A check or download result as the management front reports it: 0 and 251
// unchanged, 400 "Error Opening Resource" (200), 401-409 "Bad Checksum"
// (195), anything else 1.
uint32_t MapOstrelVerifyStatus(uint32_t result);

// Checks the image in 'image' (its whole file): 0 with the type, or 401-409.
// A file too short for its header and trailer fails without being read
// past its end.
uint32_t VerifyOstrelImage(const uint8_t* image, uint32_t size, uint32_t* type);

// Checks the file 'fileName' (a Windows path): *size is written once the
// size is known, *type on success.
uint32_t VerifyOstrelFirmwareFile(const char* fileName, uint32_t* type, uint32_t* size);

// Downloads the file to the board's chip: the file is read once, checked,
// and those same bytes are sent. 251 no chip or feature 21 off; the check's
// result; otherwise the chip's (a refused image is retried once from the
// golden image). 'flags' is not used.
uint32_t CRM_OstrelDownload(uint32_t board, const char* fileName, uint32_t flags);

}  // namespace bridge
