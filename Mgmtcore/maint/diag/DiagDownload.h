// The firmware download the agent runs as a diagnostic test for a remote
// caller. The download layer installs its local download here; until then
// the test reports 2 (not supported) in AddlErrInfo.
#pragma once
#include <cstdint>
#include <functional>

namespace diag {

struct DiagDownloadService {
  // The download's management status for the port WWN and file path.
  std::function<uint32_t(const uint8_t* wwn, const char* path)> download;
};
void InstallDiagDownload(const DiagDownloadService& service);
void ResetDiagDownload();
uint32_t RunDiagDownload(const uint8_t* wwn, const char* path);

}  // namespace diag
