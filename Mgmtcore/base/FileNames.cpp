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

}  // namespace core
