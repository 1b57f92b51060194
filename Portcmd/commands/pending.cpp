// Rows of the commands whose handlers are not built yet: each prints its
// help and ends with status 2 (not supported). When a command is built, its
// row moves to the feature file of its area with its handler.
#include "commands/Commands.h"

#include "cli/Output.h"
#include "cli/Usage.h"

namespace portcmd::commands {

int32_t PendingCommand(CommandArgs& args) {
  if (PrintCommandHelp(args.entry->name) != 0) PrintUsage();
  PrintRmError(kStatusNotSupported);
  return kStatusNotSupported;
}

namespace {

constexpr CommandEntry kPendingCommands[] = {
    // Host lists
    {"addhost", 7, 1, kNoLimit, 0, PendingCommand, "AddHost <hostname|IP_address>[:Port_Number]\n  HostName    : Name of host to add to hosts file\n  IP_address  : IP address (IPv4 or IPv6) of host to add to hosts file\n                Example IPv4: 10.192.80.102\n                Example IPv6: fe80::6445:80e9:9878:a527\n  Port_Number : Optional IP port number to access remote host\n                Example: 10.192.80.102:9876\n                Note: When specifying IPv6 address with Port_Number, it must be\n                      enclosed in []. Example: [fe80::6445:80e9:9878:a527]:9876\n\n  An attempt is made to contact host to confirm remote access before adding \n  host to host list. If attempt fails, host is not added.\n\n"},
    {"removehost", 7, 1, kNoLimit, 0, PendingCommand, "RemoveHost <hostname|IP_address>\n  HostName   : Name of host to remove from hosts file\n  IP_address : IP address (IPv4 or IPv6) of host to remove from hosts file\n\n"},
};

}  // namespace

std::span<const CommandEntry> PendingCommands() { return kPendingCommands; }

}  // namespace portcmd::commands
