#include "cli/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "cli/MgmtLib.h"
#include "cli/RunState.h"
#include "plat/paths.h"
#include "plat/regularfile.h"

namespace portcmd {

namespace fs = std::filesystem;

namespace {
// A regular file of that name (a link at the name is not followed).
bool Readable(const std::string& path) {
  const int fd = plat::openRegularFile(plat::hostPath(path), O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}
}  // namespace

int32_t GetFullFileName(const std::string& name, std::string* fullPath) {
  if (name.empty()) return kStatusFileNotFound;
  std::error_code ec;
  fs::path full = fs::absolute(plat::hostPath(name), ec);
  if (ec || full.string().size() >= 4096) return kStatusFileNotFound;
  *fullPath = full.lexically_normal().string();
  return 0;
}

int32_t GetExistingFileFullName(const std::string& name, std::string* fullPath) {
  std::string full;
  if (GetFullFileName(name, &full) != 0) return kStatusFileNotFound;
  std::error_code ec;
  if (!fs::exists(full, ec)) return kStatusFileNotFound;
  *fullPath = full;
  return 0;
}

int32_t ResolveDriverConfigFile(std::string* name) {
  std::string candidate;
  char install[256] = {};
  if (RMCALL(RM_GetAppInstallDirA)(install, sizeof install) == 0)
    candidate = std::string(install) + "Korvat Repository\\" + *name;
  size_t total = candidate.size() + name->size();
  if (total >= 512 || total < 2) {
    Out("\nERROR: File name string: length = %d; max length = 510 characters.\n", static_cast<int>(total));
    return 1;
  }
  if (!Readable(candidate)) {
    Out("\nERROR: File Open Error: %s\n", candidate.c_str());
    return kStatusDriverParamConfOpen;
  }
  *name = candidate;
  return 0;
}

}  // namespace portcmd
