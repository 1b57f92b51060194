#include "base/FileNames.h"

namespace core {

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name.size() > kMaxPlainFileName) return false;
  if (name.find("..") != std::string_view::npos) return false;
  if (name.find_first_of("\\/:") != std::string_view::npos) return false;
  for (const unsigned char c : name)
    if (c < 0x20) return false;
  return true;
}

std::optional<std::string> PlainBaseName(std::string_view name) {
  const size_t separator = name.find_last_of("\\/");
  const std::string_view base = separator == std::string_view::npos ? name : name.substr(separator + 1);
  if (!IsPlainFileName(base)) return std::nullopt;
  return std::string(base);
}

}  // namespace core
