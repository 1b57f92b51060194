// The CIM credentials defaults file: setcimcred replaces it, getcimcred
// shows it with the password hidden.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/Commands.h"
#include "cli/CimCredentials.h"
#include "cli/RunState.h"
#include "cli/Secrets.h"

namespace portcmd::commands {

namespace {

constexpr size_t kMaxCredentialText = 39;
constexpr size_t kMaxPortText = 31;

int32_t SetCimCred(CommandArgs& args) {
  if (args.count != 4) {
    Out("\nERROR: Must supply all the credential in the format SetCimCred <username> <password> <namespace> "
        "<portnumber>\n");
    return 1;
  }
  std::string user = std::string(args.args[0]).substr(0, kMaxCredentialText);
  std::string password = std::string(args.args[1]).substr(0, kMaxCredentialText);
  std::string nameSpace = std::string(args.args[2]).substr(0, kMaxCredentialText);
  std::string port = std::string(args.args[3]).substr(0, kMaxPortText);
  // The password does not stay in the command line.
  explicit_bzero(args.args[1], std::strlen(args.args[1]));
  if (!CanStoreScrambledPassword(password)) {
    WipeText(password);
    Out("\nERROR: The password holds a character the credentials file cannot store.\n");
    return 1;
  }
  bool written = WriteCimDefaults(user, password, nameSpace, port);
  WipeText(password);
  if (!written) {
    Out("\nCannot create the default CIM credentials file\n");
    return 1;
  }
  return 0;
}

int32_t GetCimCred(CommandArgs&) {
  std::optional<std::string> path = InstallFolderFile(kCimDefaultsFile);
  FILE* file = path ? std::fopen(path->c_str(), "r") : nullptr;
  if (!file) {
    Out("\nNo default cim credentials set\n");
    return 1;
  }
  Out("\nThe default CIM credentials are:\n\n");
  char line[255];
  bool lineStart = true;
  while (std::fgets(line, sizeof line, file)) {
    bool password = lineStart && std::strncmp(line, "password", 8) == 0;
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
  std::fclose(file);
  return 0;
}

constexpr CommandEntry kCimCredentialCommands[] = {
    {"setcimcred", 5, 0, kNoLimit, 0, SetCimCred, "SetCimCred <Username> <Password> <Namespace> <Portnumber>\n"},
    {"getcimcred", 5, 0, kNoLimit, 0, GetCimCred, "GetCimCred\n"},
};

}  // namespace

std::span<const CommandEntry> CimCredentialCommands() { return kCimCredentialCommands; }

}  // namespace portcmd::commands
