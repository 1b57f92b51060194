// The command table: one row per command word, assembled from the arrays
// of the feature files (commands/) and sorted by name once at start.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "mgmtcore/rm_api.h"

namespace portcmd {

// Row flags.
enum : uint8_t {
  kPortArg = 0x1,       // P: the first argument is a port id, parsed and checked
  kChangesState = 0x2,  // S: changes adapter state; refused in read-only mode
  kLocalCommand = 0x4,  // L: cannot run against a remote host
};

struct CommandEntry;

// What a handler receives (owned by the dispatcher for the call).
struct CommandArgs {
  int32_t count = 0;       // arguments after the command word
  char** args = nullptr;   // those arguments (may be changed in place)
  HBA_WWN port{};          // parsed port id when the row has P and an argument was given
  const CommandEntry* entry = nullptr;
};

// Returns the command's status, which becomes the exit code.
using CommandHandler = int32_t (*)(CommandArgs&);

struct CommandEntry {
  const char* name;          // lower case
  uint32_t minAbbreviation;  // fewest characters that select the row
  uint32_t minArgs;
  int32_t maxArgs;           // -1: no limit
  uint8_t flags;
  CommandHandler handler;
  const char* help;          // null: the command summary is shown
  // Arguments that are passwords (bit n: the n-th after the command word):
  // the program takes them out of its command line before anything else.
  uint8_t secretArguments = 0;
};

inline constexpr int32_t kNoLimit = -1;

// The program's own answers of a command, beside the library's statuses
// (mgmtcore/rm_api.h).
inline constexpr int32_t kExitArgumentError = -1;  // an argument did not parse; its message is printed
inline constexpr int32_t kExitUsage = 1;           // the command's usage was printed

// Builds the sorted table from the feature arrays (SortCommandTable).
void SortCommandTable();
// The sorted rows.
std::span<const CommandEntry* const> CommandRows();

// The row a lower-case word selects: the name itself, or a prefix of it at
// least as long as the row's minimum abbreviation. Null when none.
const CommandEntry* FindCommand(std::string_view word);

}  // namespace portcmd
