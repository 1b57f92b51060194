#include "plat/versionblock.h"

#include "markedtext.h"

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
  detail::scanMarkedTexts(hostFile, kMarker, kEnd, kLongestBlock, [&](std::string_view text) {
    const std::vector<std::string> f = fields(std::string(text));
    if (f.size() == 6 && f[0].size() == 8) blocks.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
    return true;
  });
  return blocks;
}

std::string versionBlockText(const VersionStrings& s) {
  return std::string(kMarker) + s.translation + "|" + s.fileDescription + "|" + s.productName + "|" + s.companyName +
         "|" + s.internalName + "|" + s.originalFilename + kEnd;
}

}  // namespace plat
