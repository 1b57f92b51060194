// The CIM credentials defaults file: setcimcred replaces it, getcimcred
// shows it with the password hidden.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "commands/Commands.h"
#include "cli/CimCredentials.h"
#include "cli/RunState.h"
#include "cli/Secrets.h"

namespace portcmd::commands {

namespace {

int32_t PORTCMD_SetCimCred(CommandArgs& args) {
  if (args.count != 4) {
    PrintSetCimCredUsage();
    return 1;
  }
  // The password does not stay in the command line; "-" reads it from a
  // prompt that does not show it. An input that ended before its line
  // leaves the stored credentials as they are.
  std::optional<std::string> given = TakeGivenPassword(args.args[1]);
  if (!given) {
    Out("\nERROR: No password was read from standard input.\n");
    return 1;
  }
  std::string& password = *given;
  if (int32_t status = CheckCimDefaults(args.args[0], password, args.args[2], args.args[3]); status != 0) {
    WipeText(password);
    return status;
  }
  if (!CanStoreScrambledPassword(password)) {
    WipeText(password);
    Out("\nERROR: The password holds a character the credentials file cannot store.\n");
    return 1;
  }
  bool written = WriteCimDefaults(args.args[0], password, args.args[2], args.args[3]);
  WipeText(password);
  if (!written) {
    Out("\nCannot create the default CIM credentials file\n");
    return 1;
  }
  return 0;
}

int32_t PORTCMD_GetCimCred(CommandArgs&) {
  CimDefaultsFile defaults = OpenCimDefaults();
  if (defaults.state == CimDefaultsFile::State::Missing) {
    Out("\nNo default cim credentials set\n");
    return 1;
  }
  if (defaults.state != CimDefaultsFile::State::Open) {
    ReportUnusableCimDefaults(defaults);
    return 1;
  }
  FILE* file = defaults.file.get();
  Out("\nThe default CIM credentials are:\n\n");
  char line[255];
  bool lineStart = true;
  while (std::fgets(line, sizeof line, file)) {
    // The readers take a key in any letter case: so is it hidden.
    bool password = lineStart && strncasecmp(line, "password", 8) == 0;
    lineStart = std::strchr(line, '\n') != nullptr;
    if (password) {
      Out("password:****\n");
      // The rest of a long password line is not shown either.
      while (!lineStart && std::fgets(line, sizeof line, file)) lineStart = std::strchr(line, '\n') != nullptr;
      continue;
    }
    Out("%s", line);
  }
  explicit_bzero(line, sizeof line);
  return 0;
}

constexpr CommandEntry kCimCredentialCommands[] = {
    {"setcimcred", 5, 0, kNoLimit, 0, PORTCMD_SetCimCred, "SetCimCred <Username> <Password> <Namespace> <Portnumber>\n",
     0x2},
    {"getcimcred", 5, 0, kNoLimit, 0, PORTCMD_GetCimCred, "GetCimCred\n"},
};

}  // namespace

std::span<const CommandEntry> CimCredentialCommands() { return kCimCredentialCommands; }

}  // namespace portcmd::commands
