#include "cli/CommandTable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "commands/Commands.h"

namespace portcmd {

namespace {

std::vector<const CommandEntry*>& Rows() {
  static std::vector<const CommandEntry*> rows;
  return rows;
}

// Compares the word with a row over max(length of the word, the row's
// minimum abbreviation) characters, as C strings (the word ends in a NUL).
int CompareCommand(std::string_view word, const CommandEntry& row) {
  const size_t n = std::max<size_t>(word.size(), row.minAbbreviation);
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(i < word.size() ? word[i] : '\0');
    const auto b = static_cast<unsigned char>(row.name[i]);
    if (a != b) return a < b ? -1 : 1;
    if (a == '\0') return 0;
  }
  return 0;
}

}  // namespace

void SortCommandTable() {
  std::vector<const CommandEntry*>& rows = Rows();
  if (!rows.empty()) return;
  for (std::span<const CommandEntry> group : commands::AllCommandGroups()) {
    for (const CommandEntry& row : group) rows.push_back(&row);
  }
  std::sort(rows.begin(), rows.end(),
            [](const CommandEntry* a, const CommandEntry* b) { return std::strcmp(a->name, b->name) < 0; });
}

std::span<const CommandEntry* const> CommandRows() {
  SortCommandTable();
  return Rows();
}

const CommandEntry* FindCommand(std::string_view text) {
  std::span<const CommandEntry* const> rows = CommandRows();
  // A word with a NUL inside ends there, as the C string it was.
  const std::string_view word = text.substr(0, text.find('\0'));
  size_t low = 0;
  size_t high = rows.size();
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    int order = CompareCommand(word, *rows[mid]);
    if (order == 0) return rows[mid];
    if (order < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return nullptr;
}

}  // namespace portcmd
