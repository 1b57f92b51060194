#include "api/FileNames.h"

#include <cstring>
#include <string_view>

#include "api/LibraryState.h"
#include "api/Status.h"
#include "plat/text.h"

namespace api {

uint32_t NarrowFileName(const char16_t* name, char (&out)[kNarrowNameBytes]) {
  std::memset(out, 0, sizeof out);
  if (name == nullptr) return kStatusInvalidArgument;
  std::u16string_view wide = plat::u16view(name);
  wide = wide.substr(0, kNarrowNameBytes - 1);
  // A high surrogate cut from its pair by the limit goes with it.
  if (!wide.empty() && wide.back() >= 0xD800 && wide.back() < 0xDC00 && plat::u16len(name) > wide.size())
    wide.remove_suffix(1);
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (c >= 0xDC00 && c < 0xE000) return kStatusInvalidArgument;
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] >= 0xE000) return kStatusInvalidArgument;
      ++i;
    }
  }
  std::string narrow = plat::toUtf8(wide);
  if (narrow.size() > kNarrowNameBytes - 1) {
    size_t cut = kNarrowNameBytes - 1;
    while (cut > 0 && (static_cast<unsigned char>(narrow[cut]) & 0xC0) == 0x80) --cut;
    narrow.resize(cut);
  }
  std::memcpy(out, narrow.data(), narrow.size());
  return kStatusOk;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A drive, a leading separator or a ".." part.
bool LeavesFolder(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') return true;
  if (!name.empty() && IsSeparator(name[0])) return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

uint32_t RepositoryFilePath(const char* name, std::string& path) {
  path.clear();
  if (name == nullptr) return kStatusInvalidArgument;
  const std::string_view text(name, strnlen(name, kMaxFirmwarePath + 1));
  if (LeavesFolder(text)) return kStatusInvalidArgument;
  const std::string folder = RepositoryFolder();
  if (folder.size() + text.size() > kMaxFirmwarePath) return kStatusPathLength;
  path = folder + std::string(text);
  return kStatusOk;
}

}  // namespace api
