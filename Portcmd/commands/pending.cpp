// Rows of the commands whose handlers are not built yet: each prints its
// help and ends with status 2 (not supported). When a command is built, its
// row moves to the feature file of its area with its handler.
#include "commands/Commands.h"

#include "cli/Output.h"
#include "cli/Usage.h"

namespace portcmd::commands {

// One handler serves the whole table below, and it learns which command was typed through
// args.entry, the table row the caller must have stored there. It looks up the help by that row's
// name, prints the text for the not-supported status and returns the same status to the caller.
// The handler reads neither the arguments nor the row's flags, and it makes no management library
// call itself. PendingCommands then hands the table out as a span, in the same form as the tables
// of built commands.
int32_t PendingCommand(CommandArgs& args) {
  // A non-zero result means the command's own help could not be shown, so the general usage is
  // printed instead. The entry pointer is dereferenced without a check, so the handler needs a
  // caller that has already matched a row.
  if (PrintCommandHelp(args.entry->name) != 0) PrintUsage();
  // The error text follows the help, so the refusal is the last thing on the screen even after a
  // long help text.
  PrintRmError(kStatusNotSupported);
  return kStatusNotSupported;
}

namespace {

// The fields are filled by position, so a new or reordered member of CommandEntry has to be
// carried through every row here and in the feature files. The flags are combined with a bitwise
// or, and 0 means none. The last field may be nullptr, as in six of the virtual-machine rows, so
// code that reads the help from a row must cope with a missing text.
constexpr CommandEntry kPendingCommands[] = {
    // Host lists
    {"addhost", 7, 1, kNoLimit, 0, PendingCommand, "AddHost <hostname|IP_address>[:Port_Number]\n  HostName    : Name of host to add to hosts file\n  IP_address  : IP address (IPv4 or IPv6) of host to add to hosts file\n                Example IPv4: 10.192.80.102\n                Example IPv6: fe80::6445:80e9:9878:a527\n  Port_Number : Optional IP port number to access remote host\n                Example: 10.192.80.102:9876\n                Note: When specifying IPv6 address with Port_Number, it must be\n                      enclosed in []. Example: [fe80::6445:80e9:9878:a527]:9876\n\n  An attempt is made to contact host to confirm remote access before adding \n  host to host list. If attempt fails, host is not added.\n\n"},
    {"removehost", 7, 1, kNoLimit, 0, PendingCommand, "RemoveHost <hostname|IP_address>\n  HostName   : Name of host to remove from hosts file\n  IP_address : IP address (IPv4 or IPv6) of host to remove from hosts file\n\n"},
    // LUN priority and virtual-machine identifiers
    {"getlunbwayconfig", 8, 3, 4, kPortArg, PendingCommand, "GetLunBwayConfig <WWPN> [vport=<vPort WWPN>] <Target WWPN> <Option>\n"},
    {"setlunbwayconfig", 8, 4, 6, kPortArg, PendingCommand, "SetLunBwayConfig <WWPN> [vport=<vPort WWPN>] <Target WWPN> <LUN>\n"},
    {"getqfpapriority", 10, 1, 1, 0, PendingCommand, "GetQfpaPriority <WWPN>\n"},
    {"getvmidmapping", 10, 1, 1, 0, PendingCommand, "GetVmidMapping <WWPN>\n"},
    {"updatevmidmapping", 10, 2, 5, 0, PendingCommand, "UpdateVmidMapping <WWPN> updatetype=UpdateValue [vmuuid=UUID]\n"},
    // NVMe
    {"nvme-attach-ns", 11, 5, 5, kPortArg | kLocalCommand, PendingCommand, "nvme-attach-ns <WWPN> <target WWPN> <NQN> <NSID>\n"},
    {"nvme-create-ns", 11, 3, 10, kPortArg | kLocalCommand, PendingCommand, "nvme-create-ns <WWPN> <target WWPN> <NQN> [CtrlID=<ctrlid>][size=size]\n"},
    {"nvme-delete-ns", 11, 4, 5, kPortArg | kLocalCommand, PendingCommand, "nvme-delete-ns <WWPN> <Target WWPN> <NQN> <NSID> [CtrlID=<ctrlid>]\n"},
    {"nvme-detach-ns", 11, 5, 5, kPortArg | kLocalCommand, PendingCommand, "nvme-detach-ns <WWPN> <target WWPN> <NQN> <NSID>\n"},
    {"nvme-get-feature", 10, 4, kNoLimit, kPortArg | kLocalCommand, PendingCommand, "nvme-get-feature <WWPN> <target WWPN> <NQN> <FeatureID> [CtrlID=<ctrlid>]\n"},
    {"nvme-get-sstable", 12, 1, 2, kPortArg | kLocalCommand, PendingCommand, "nvme-get-sstable <WWPN> [target WWPN]\n"},
    {"nvme-id-ctrl", 9, 3, 5, kPortArg | kLocalCommand, PendingCommand, "nvme-id-ctrl <WWPN> <target WWPN> <NQN> [CtrlID=<ctrlid>][raw]\n"},
    {"nvme-id-ns", 9, 5, 7, kPortArg | kLocalCommand, PendingCommand, "nvme-id-ns <WWPN> <target WWPN> <NQN> <NSID> <Type> [CtrlID=<ctrlid>] [raw]\n"},
    {"nvme-list", 9, 1, kNoLimit, kPortArg | kLocalCommand, PendingCommand, "nvme-list <WWPN> [target WWPN]\n"},
    {"nvme-list-ctrl", 11, 3, 4, kPortArg | kLocalCommand, PendingCommand, "nvme-list-ctrl <WWPN> <target WWPN> <NQN> [NSID]\n"},
    {"nvme-list-ns", 11, 3, 5, kPortArg | kLocalCommand, PendingCommand, "nvme-list-ns <WWPN> <target WWPN> <NQN> [Option] [CtrlID=<ctrlid>]\n"},
    {"nvme-set-sstable", 12, 6, 7, kPortArg | kLocalCommand, PendingCommand, "nvme-set-sstable <WWPN> <target WWPN> <target WWNN> <NQN> <CtrlID> <Option>\n"},
    // Virtual ports
    {"createvport", 11, 1, kNoLimit, kPortArg | kChangesState, PendingCommand, "CreateVPort <physical WWPN> auto [vname]\n"},
    {"deletevport", 11, 1, kNoLimit, kPortArg | kChangesState, PendingCommand, "DeleteVPort <physical WWPN> <virtual WWPN>\n"},
    {"listvports", 10, 0, kNoLimit, kPortArg, PendingCommand, "ListVPorts [physical WWPN]\n"},
    {"vporttargets", 12, 1, kNoLimit, kPortArg, PendingCommand, "VPortTargets <physical WWPN> <virtual WWPN>\n"},
    // Virtual machines
    {"getvmhostinfo", 13, 1, kNoLimit, kPortArg, PendingCommand, nullptr},
    {"listvminformation", 17, 1, kNoLimit, kPortArg, PendingCommand, nullptr},
    {"getvminfo", 9, 1, kNoLimit, kPortArg, PendingCommand, nullptr},
    {"getvmfromvp", 11, 1, kNoLimit, kPortArg, PendingCommand, nullptr},
    {"getvpfromvm", 11, 1, kNoLimit, kPortArg, PendingCommand, nullptr},
    {"isvmsupported", 3, 1, kNoLimit, kPortArg, PendingCommand, nullptr},
    {"listvms", 7, 0, kNoLimit, kPortArg, PendingCommand, "Command no longer supported.\n\n"},
};

}  // namespace

// The span takes its length from the array, so adding or removing a row needs no count elsewhere.
// The table has static storage, which keeps the span valid after the return.
std::span<const CommandEntry> PendingCommands() { return kPendingCommands; }

}  // namespace portcmd::commands
