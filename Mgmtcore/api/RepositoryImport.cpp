// RM_ImportHBAFileA/W: a file copied into the repository folder under the
// name the repository gives it (its base name with blanks as "_"), the
// caller's path turned into that name. Reaches no host: both management
// libraries carry it.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "api/LocalHelpers.h"
#include "api/Status.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "plat/filelock.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/text.h"

using namespace api;

namespace {

template <class Char>
bool SamePath(const Char* a, const Char* b) {
  if constexpr (sizeof(Char) == 1) {
    return plat::iequals(a, b);
  } else {
    return plat::iequals(plat::toUtf8(plat::u16view(a)), plat::toUtf8(plat::u16view(b)));
  }
}

// The file's contents into the repository file, a new file that takes the
// name once whole (a link there is replaced, never written through): 200
// when either does not open or the source cannot be read whole, 193 when no
// memory is left.
uint32_t CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return kStatusErrorOpeningResource;
  std::vector<char> contents;
  try {
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::bad_alloc&) {
    return kStatusBufferAllocation;
  }
  if (in.bad()) return kStatusErrorOpeningResource;
  plat::FileReplacement out(to, 0644);
  if (!out.opened() || !plat::writeAllToFd(out.fd(), std::string_view(contents.data(), contents.size())) ||
      !out.commit())
    return kStatusErrorOpeningResource;
  return kStatusOk;
}

}  // namespace

KVT_EXPORT RM_STATUS RM_ImportHBAFileA(char* path) {
  if (path == nullptr) return kStatusInvalidArgument;
  char repository[plat::kMaxPath];
  if (uint32_t s = MakeRepositoryFileName(path, repository, sizeof repository); s != kStatusOk) return s;
  if (!SamePath(path, repository)) {
    if (uint32_t s = CopyFile(plat::hostPath(std::string_view(path)), plat::hostPath(std::string_view(repository)));
        s != kStatusOk)
      return s;
  }
  std::memcpy(path, repository, std::strlen(repository) + 1);
  return kStatusOk;
}

KVT_EXPORT RM_STATUS RM_ImportHBAFileW(char16_t* path) {
  if (path == nullptr) return kStatusInvalidArgument;
  char16_t repository[plat::kMaxPath];
  if (uint32_t s = MakeRepositoryFileNameW(path, repository, plat::kMaxPath); s != kStatusOk) return s;
  if (!SamePath(path, repository)) {
    if (uint32_t s = CopyFile(plat::hostPath(plat::u16view(path)), plat::hostPath(plat::u16view(repository)));
        s != kStatusOk)
      return s;
  }
  std::memcpy(path, repository, (plat::u16len(repository) + 1) * sizeof(char16_t));
  return kStatusOk;
}
