#include "base/FileNames.h"

#include <cstdio>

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

std::string LoggableName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool escapeLike = c == '\\' && i + 1 < name.size() && name[i + 1] == 'x';
    if (c < 0x20 || c == 0x7F || escapeLike) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace core
