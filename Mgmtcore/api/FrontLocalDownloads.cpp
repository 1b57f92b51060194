// The management library's local ends of the routed firmware downloads: the
// front has reduced the caller's file to a name in the repository folder
// (RM_DownloadFirmwareA, RM_OstrelDownloadA), so these take the name as it
// comes. The local-only library resolves any path itself instead
// (Localcore/LocalDownloads.cpp).
#include <string>

#include "api/FileNames.h"
#include "api/LocalGates.h"
#include "api/PortCore.h"
#include "api/Status.h"
#include "core/LocalAdapterTable.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

// The name is relative to the repository folder and may not leave it.
KVT_EXPORT RM_STATUS LRM_DownloadFirmware(HBA_WWN wwn, const char* fileName, int32_t /*flags*/) {
  TraceCall("LRM_DownloadFirmware:");
  std::string path;
  if (uint32_t status = RepositoryFilePath(fileName, path); status != kStatusOk) return status;
  return Core().downloadFirmware(wwn.wwn, path.c_str());
}

KVT_EXPORT RM_STATUS LRM_OstrelDownload(HBA_WWN wwn, const char* fileName, int32_t flags) {
  TraceCall("LRM_OstrelDownload:");
  return Core().ostrelDownload(core::GetBoardNumberFromWwn(wwn.wwn), fileName, flags);
}
