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

std::span<const CommandEntry> PendingCommands() { return kPendingCommands; }

}  // namespace portcmd::commands
