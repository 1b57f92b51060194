// Shell mode: commands read from standard input, one line each, run with
// the target and modes of the command line that started the shell. The
// built-ins setport (a default port for the commands) and timer (their run
// time) exist only here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandTable.h"

namespace portcmd {

// Handler of the shell command; returns 0 when the shell ends (exit, quit
// or end of input).
int32_t CommandShell(CommandArgs& args);

// Splits a shell line in place into its arguments. False (the message
// printed) for a quoting error or too many arguments.
bool SplitShellLine(char* line, std::vector<char*>* arguments);

// Runs one shell line (changed in place).
void ShellExecuteLine(char* line);

}  // namespace portcmd
