// Commands of the program itself: help (and ?) and the shell.
#include <cctype>

#include "commands/Commands.h"
#include "cli/RunState.h"
#include "cli/Shell.h"
#include "cli/Usage.h"

namespace portcmd::commands {

namespace {

// The general usage; the help of the command a word names; a help group;
// the detail of one boot parameter.
int32_t Help(CommandArgs& args) {
  if (args.count == 0) {
    if (Run().cimMode) {
      Out("\nHelp is available via the standard Help command (portcmd help).\n");
      Out("\nPlease refer Solvanta Manager Application user guide for\n");
      Out("the list of commands supported via CIM interface.\n");
    } else {
      PrintUsage();
    }
    return 0;
  }
  for (char* c = args.args[0]; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  const char* second = args.count > 1 ? args.args[1] : nullptr;
  if (PrintCommandHelp(args.count, args.args[0], second) == 0) return 0;
  if (PrintHelpTopic(args.count, args.args[0], second) != 0) PrintUsage();
  return 0;
}

constexpr CommandEntry kProgramCommands[] = {
    {"help", 4, 0, kNoLimit, 0, Help, nullptr},
    {"?", 1, 0, kNoLimit, 0, Help, nullptr},
    {"shell", 5, 0, kNoLimit, 0, CommandShell, nullptr},
};

}  // namespace

std::span<const CommandEntry> ProgramCommands() { return kProgramCommands; }

}  // namespace portcmd::commands
