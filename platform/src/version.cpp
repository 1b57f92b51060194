#include "plat/version.h"

#include <cstdio>
#include <string>

#include "markedtext.h"

extern "C" const char kvt_version_stamp[];

namespace plat {

namespace {
constexpr const char kMarker[] = "@@KVTFILEVERSION@@";
constexpr const char kEnd[] = "@@END@@";
constexpr size_t kLongestStamp = 32;

std::optional<FileVersion> parseVersion(const std::string& text) {
  unsigned a, b, c, d;
  char tail;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return std::nullopt;
  if (a > 0xFFFF || b > 0xFFFF || c > 0xFFFF || d > 0xFFFF) return std::nullopt;
  return FileVersion{static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c), static_cast<uint16_t>(d)};
}
}  // namespace

std::optional<FileVersion> readFileVersion(const std::filesystem::path& hostFile) {
  std::optional<FileVersion> found;
  detail::scanMarkedTexts(hostFile, kMarker, kEnd, kLongestStamp, [&](std::string_view text) {
    found = parseVersion(std::string(text));
    return !found;
  });
  return found;
}

std::string versionText(const FileVersion& v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
  return buf;
}

FileVersion buildVersion() {
  std::string stamp(kvt_version_stamp);
  std::string marker(kMarker);
  size_t start = marker.size();
  size_t end = stamp.find(kEnd, start);
  auto v = parseVersion(stamp.substr(start, end - start));
  return v ? *v : FileVersion{0, 0, 0, 0};
}

}  // namespace plat
