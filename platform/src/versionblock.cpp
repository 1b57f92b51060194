#include "plat/versionblock.h"

#include <fstream>
#include <iterator>

namespace plat {

namespace {
constexpr const char kMarker[] = "@@KVTVERSIONINFO@@";
constexpr const char kEnd[] = "@@END@@";
constexpr size_t kLongestBlock = 2048;

std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) out.push_back(text.substr(start, bar - start));
  out.push_back(text.substr(start));
  return out;
}
}  // namespace

std::vector<VersionStrings> readVersionBlocks(const std::filesystem::path& hostFile) {
  std::vector<VersionStrings> blocks;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(hostFile, ec)) return blocks;
  std::ifstream in(hostFile, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string marker(kMarker);
  for (size_t pos = data.find(marker); pos != std::string::npos; pos = data.find(marker, pos + 1)) {
    const size_t start = pos + marker.size();
    const size_t end = data.find(kEnd, start);
    if (end == std::string::npos || end - start > kLongestBlock) continue;
    const std::vector<std::string> f = fields(data.substr(start, end - start));
    if (f.size() != 5 || f[0].size() != 8) continue;
    blocks.push_back({f[0], f[1], f[2], f[3], f[4]});
  }
  return blocks;
}

std::string versionBlockText(const VersionStrings& s) {
  return std::string(kMarker) + s.translation + "|" + s.fileDescription + "|" + s.productName + "|" + s.companyName +
         "|" + s.internalName + kEnd;
}

}  // namespace plat
