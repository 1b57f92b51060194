#include "Settings.h"

#include <cstdlib>
#include <string>

namespace zdl {

namespace {

constexpr size_t kMaxLine = 80;

void applyLine(std::string_view line, TraceSettings& settings) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = line.substr(0, eq);
  std::string value(line.substr(eq + 1));
  // The value ends at the end of the line, a tab or a blank.
  size_t end = value.find_first_of("\t \r\n");
  if (end != std::string::npos) value.resize(end);
  uint32_t number = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
  if (key == "DBG_PRINT") {
    settings.dbgPrint = number;
  } else if (key == "KD_PRINT") {
    settings.kdPrint = number;
  }
}

}  // namespace

TraceSettings parseSettings(std::string_view text) {
  TraceSettings settings;
  std::string line;
  for (char c : text) {
    line.push_back(c);
    if (c == '\n' || line.size() == kMaxLine) {
      applyLine(line, settings);
      line.clear();
    }
  }
  if (!line.empty()) applyLine(line, settings);
  return settings;
}

}  // namespace zdl
