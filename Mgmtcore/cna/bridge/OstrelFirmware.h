// Firmware images of the FCoE bridge chip: the file check, the mapping of
// its results to management statuses, and the download to a local board.
#pragma once
#include <cstdint>

namespace bridge {

// Results of the firmware file check and the download besides the chip's
// own: 400 the file cannot be opened, 401-409 one failed validation each.
inline constexpr uint32_t kFileOpenError = 400;
inline constexpr uint32_t kFirstValidationError = 401;
inline constexpr uint32_t kLastValidationError = 409;

// A check or download result as the management front reports it: 0 and 251
// unchanged, 400 "Error Opening Resource" (200), 401-409 "Bad Checksum"
// (195), anything else 1.
uint32_t MapOstrelVerifyStatus(uint32_t result);

}  // namespace bridge
