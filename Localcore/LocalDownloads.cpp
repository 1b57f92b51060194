// The two firmware downloads of the local-only library: a caller names any
// path, and the download takes the repository file of the same base name
// and extension (blanks as "_"), as RM_ImportHBAFileA placed it there. The
// drive and folder of the path are dropped; a repository path longer than
// 255 characters is refused (31) before anything is opened.
#include <cstdint>

#include "api/LocalGates.h"
#include "api/LocalHelpers.h"
#include "api/PortCore.h"
#include "api/Status.h"
#include "cna/bridge/OstrelFirmware.h"
#include "core/LocalAdapterTable.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

namespace {

constexpr size_t kRepositoryPathBytes = 256;

}  // namespace

KVT_EXPORT RM_STATUS LRM_DownloadFirmware(HBA_WWN wwn, const char* fileName, int32_t /*flags*/) {
  TraceCall("LRM_DownloadFirmware:");
  char path[kRepositoryPathBytes];
  if (uint32_t status = MakeRepositoryFileName(fileName, path, sizeof path); status != kStatusOk) return status;
  return Core().downloadFirmware(wwn.wwn, path);
}

// A WWN of no local board is refused before the file is looked at; the
// chip's own results reach the caller as the front reports them (0, 251,
// 200 for a file that cannot be opened, 195 for a bad image, else 1).
KVT_EXPORT RM_STATUS LRM_OstrelDownload(HBA_WWN wwn, const char* fileName, int32_t flags) {
  TraceCall("LRM_OstrelDownload:");
  char path[kRepositoryPathBytes];
  if (uint32_t status = MakeRepositoryFileName(fileName, path, sizeof path); status != kStatusOk) return status;
  const int32_t board = core::GetBoardNumberFromWwn(wwn.wwn);
  if (board < 0) return kStatusNotKorvatPort;
  return bridge::MapOstrelVerifyStatus(Core().ostrelDownload(board, path, flags));
}
