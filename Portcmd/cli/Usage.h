// The general usage and the help text of one command.
#pragma once
#include <cstdint>

namespace portcmd {

extern const char* const kUsageSyntaxText;
extern const char* const kCommandSummaryText;
extern const char* const kShellCommandsText;

// "\n"; the syntax text (outside the shell); the command summary; the shell
// commands (in the shell); the local-only and read-only notes.
void PrintUsage();

// "\n" and the help text of the row that 'word' selects: 0; -1 when no row
// selects it or the row has no help text of its own.
int32_t PrintCommandHelp(const char* word);

}  // namespace portcmd
