// The exported local download entries of the command-line program and the
// GUI bridge: a download to a port of this host only.
#include <cstring>
#include <string>

#include "api/Status.h"
#include "base/Trace.h"
#include "download/LocalDownload.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "plat/text.h"

namespace api {
namespace {

constexpr size_t kLongestWidePath = 1023;

void TraceName(const char* format, const char* name) {
  if (core::LogOn(core::kLogFirmware)) core::LogPrintf(core::RmLogFile.load(), format, name);
}

// A wide path with a narrow form of at most 1,023 bytes: true with 'out'.
// A path is never cut: a shorter one would name another file.
bool NarrowPath(const char16_t* path, std::string& out) {
  if (path == nullptr) return false;
  const std::u16string_view wide = plat::u16view(path);
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) return false;  // no narrow form
  }
  out = plat::toUtf8(wide);
  return out.size() <= kLongestWidePath;
}

}  // namespace
}  // namespace api

extern "C" {

KVT_EXPORT RM_STATUS RM_LocalDownloadFirmware(HBA_WWN wwn, const char* path) {
  api::TraceName("%s", "[RM_LocalDownloadFirmwareW] ");
  api::TraceName("Filename: '%s'\n", path != nullptr ? path : "");
  if (path == nullptr) return api::kStatusInvalidArgument;
  uint32_t isLocal = 0;
  if (RM_IsLocalHBA(wwn, &isLocal) != 0 || isLocal == 0) return api::kStatusNotKorvatPort;
  return maint::RMDL_DownloadFirmware(wwn.wwn, path);
}

KVT_EXPORT RM_STATUS RM_LocalDownloadFirmwareW(HBA_WWN wwn, const char16_t* path) {
  std::string narrow;
  if (!api::NarrowPath(path, narrow)) {
    api::TraceName("Filename not converted to single-byte: '%s'\n",
                   path != nullptr ? plat::toUtf8(plat::u16view(path)).c_str() : "");
    return api::kStatusInvalidArgument;
  }
  api::TraceName("Filename: '%s'\n", narrow.c_str());
  return RM_LocalDownloadFirmware(wwn, narrow.c_str());
}

}  // extern "C"
