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

// One word: the first help group whose name's first n characters it begins
// with (n the group's match length), 0; -1 when none. Two words, the first
// beginning with "bootp": the detail of the boot parameter whose name
// begins with the second word's first character, which then leaves the
// library and ends the program with 0 (ProgramExit); 0 when none matches.
// 4 without a word; -1 otherwise.
int32_t PrintHelpTopic(int32_t words, const char* first, const char* second);

}  // namespace portcmd
