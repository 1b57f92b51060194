// The entry of every firmware download to a port of this host, and of the
// local adapter reset: the board is found by its port WWN, the work is
// serialised against other processes by the adapter semaphores and inside
// the process by the board's download flag, the file goes to the
// dispatcher, the adapter is reset as the outcome asks, and the outcome is
// reported to the system event log.
//
// Results are management statuses (64 busy, 189 a download already runs
// on the board, 203 signature check failed, 247 reboot required, ...).
#pragma once
#include <cstdint>

namespace maint {

// Event ids of the download entries.
inline constexpr uint32_t kEventFirmwareDownloaded = 0x40000A01;
inline constexpr uint32_t kEventBootCodeDownloaded = 0x40000A05;
inline constexpr uint32_t kEventFirmwareDownloadFailed = 0xC0000A02;
inline constexpr uint32_t kEventBootCodeDownloadFailed = 0xC0000A06;

inline constexpr uint32_t kSemaphoreTries = 90;
inline constexpr uint32_t kDownloadBoards = 512;

struct DownloadRequest {
  const char* path = nullptr;
  uint32_t board = 0;
};

uint32_t RMDL_DownloadFirmware(const uint8_t* wwn, const char* path);
uint32_t RMDL_Download(const DownloadRequest* request);
uint32_t RMDL_ResetHBA(const uint8_t* wwn, uint32_t controlWord);
void TraceObjectHba(const uint8_t* wwn);

// The status texts of the event entries come from the management API's
// table, above this layer: its start hands the lookup in (until then the
// entries carry an empty text).
using StatusTextLookup = uint32_t (*)(int32_t code, char* text, uint32_t size);
void InstallDownloadStatusTexts(StatusTextLookup lookup);

}  // namespace maint
