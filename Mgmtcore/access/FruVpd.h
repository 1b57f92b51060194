// Two adapter-data reads by mailbox through the driver interface library:
// the FRU VPD of an adapter in 116-byte chunks (older mailbox form), and
// the READ_CONFIG reply of an SLI-4 adapter, whose first word carries the
// fabric-assigned WWPN switch.
#pragma once
#include <cstdint>

namespace kvtaccess {

inline constexpr uint8_t MBX_READ_FRU_VPD = 0x35;
inline constexpr uint8_t MBX_READ_CONFIG = 0x0B;

inline constexpr uint32_t kFruVpdMailboxChunk = 116;
inline constexpr uint32_t kFruVpdArea = 1536;
// The chunks end before offset + 116 reaches 1536: 13 of them, 1508 bytes.
inline constexpr uint32_t kFruVpdReadBytes = 1508;
inline constexpr uint32_t kReadConfigReply = 252;

// The whole FRU VPD into 'buffer' of *size bytes (read, not updated): 0; 4
// for a null buffer or size; 191 when the size is too small (chunks already
// copied stay); 251 when the library reports status 2; 1 otherwise.
int GetFRUVPD(uint32_t board, uint8_t* buffer, const uint32_t* size);
// READ_CONFIG of an SLI-4 board: 252 reply bytes into 'reply'. 1 for a
// board that is not SLI-4 (nothing sent), else the library's status.
int ReadConfig4(uint32_t board, uint8_t* reply);

}  // namespace kvtaccess
