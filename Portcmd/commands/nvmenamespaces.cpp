// NVMe namespace management and the driver's subsystem table: create and
// delete namespaces, attach them to and detach them from controllers, and
// list, add or remove the subsystems an initiator port connects to.
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileNames.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/Usage.h"
#include "commands/ArgForms.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "commands/NvmeArgs.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

using namespace nvme;

constexpr int32_t kBadArgument = 4;
constexpr int32_t kInvalidNamespaceSettings = 825;
constexpr uint32_t kAllNamespaces = 0xFFFFFFFFu;
constexpr size_t kMaxControllers = 2047;
constexpr uint16_t kLowestQueueSize = 2, kHighestQueueSize = 4096;

const HBA_WWN kEveryTarget = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

int32_t BadValue(const char* message) {
  Out("%s", message);
  PrintRmError(kBadArgument);
  return kBadArgument;
}

// ---- nvme-create-ns --------------------------------------------------------------------

int32_t NvmeCreateNs(CommandArgs& args) {
  if (args.count < 3 || args.count > 10) return Refuse(args, kIncorrectCount, 4);
  const std::optional<HBA_WWN> target = ReadTargetName(args, args.args[1]);
  if (!target) return 4;
  const std::string nqn = ReadNqn(args.args[2]);
  std::vector<uint8_t> settings(kIdentifyBytes, 0);
  std::optional<uint16_t> controller;
  static constexpr const char* kNames[] = {"size=", "capacity=", "lbaf=", "mdt=", "dps=", "nmic=", "ctrlid="};
  for (int32_t i = 3; i < args.count; ++i) {
    char* text = args.args[i];
    LowerInPlace(text);
    const std::string_view arg = text;
    int which = -1;
    for (int n = 0; n < 7 && which < 0; ++n)
      if (arg.find(kNames[n]) != std::string_view::npos) which = n;
    if (which < 0) {
      Out("\nERROR: Invalid parameter: %s\n", text);
      PrintRmError(kBadArgument);
      return kBadArgument;
    }
    const std::string_view value = arg.substr(arg.find('=') + 1);
    switch (which) {
      case 0:
        plat::StoreU64(settings.data(), 0, ReadWideNumber(value, false));
        break;
      case 1:
        plat::StoreU64(settings.data(), 8, ReadWideNumber(value, false));
        break;
      case 2:
        settings[26] = static_cast<uint8_t>((settings[26] & 0xF0) | (ReadWideNumber(value, false) & 0xF));
        break;
      case 3:
        if (value != "0" && value != "1") return BadValue("\nERROR: Invalid MDT parameter value.\n");
        settings[26] = static_cast<uint8_t>(value == "1" ? settings[26] | 0x10 : settings[26] & ~0x10);
        break;
      case 4: {
        if (value.size() < 2 || value[0] != '0' || value[1] != 'x')
          return BadValue("\nERROR: Invalid parameter value. DPS value must be in hex format\n");
        static constexpr std::string_view kKeep[] = {"0x0", "0x1", "0x2", "0x3"};
        static constexpr std::string_view kFirst[] = {"0x9", "0xa", "0xb"};
        bool known = false;
        for (uint8_t t = 0; t < 4; ++t)
          if (value == kKeep[t]) {
            settings[29] = static_cast<uint8_t>((settings[29] & ~0x7) | t);
            known = true;
          }
        for (uint8_t t = 0; t < 3; ++t)
          if (value == kFirst[t]) {
            settings[29] = static_cast<uint8_t>((settings[29] & ~0x7) | (t + 1) | 0x8);
            known = true;
          }
        if (!known) {
          Out("\nERROR: Invalid parameter value. Use the nvme-id-ns command to see the supported\n");
          return BadValue("       DPS values\n");
        }
        break;
      }
      case 5:
        if (value != "0" && value != "1") return BadValue("\nERROR: Invalid NMIC parameter value.\n");
        settings[30] = static_cast<uint8_t>(value == "1" ? settings[30] | 0x1 : settings[30] & ~0x1);
        break;
      default: {
        int32_t status = 0;
        controller = ReadControllerId(value, &status);
        if (!controller) return status;
      }
    }
  }
  const RM_HostAddr host = GetHostHandle();
  uint32_t nsid = 0;
  // The settings go by address.
  const int32_t status = RMCALL(RM_CreateNamespace)(host, args.port, *target, nqn.c_str(), controller.value_or(0),
                                                    reinterpret_cast<uintptr_t>(settings.data()), &nsid,
                                                    controller ? 0 : 1);
  if (status != 0) {
    if (status == kInvalidNamespaceSettings) {
      Out("\nERROR: Failed to create namespace. This may be due to one of the following\n");
      Out("       conditions:\n");
      Out("         - specifying an invalid or unsupported LBA Format\n");
      Out("         - enabling an unsupported end-to-end data protection setting\n");
    } else {
      Out("\nERROR: Failed to create namespace\n");
    }
    PrintRmError(status);
    return status;
  }
  Out("\nSuccessfully created namespace 0x%08x\n", nsid);
  return 0;
}

// ---- nvme-delete-ns ---------------------------------------------------------------------

int32_t NvmeDeleteNs(CommandArgs& args) {
  if (args.count < 4 || args.count > 5) return Refuse(args, kIncorrectCount, 4);
  const std::optional<HBA_WWN> target = ReadTargetName(args, args.args[1]);
  if (!target) return 4;
  const std::string nqn = ReadNqn(args.args[2]);
  uint32_t nsid = kAllNamespaces;
  std::string word = args.args[3];
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word != "all") {
    const std::optional<uint32_t> id = ReadNamespaceId(args.args[3]);
    if (!id) return kBadIdentifier;
    nsid = *id;
  }
  std::optional<uint16_t> controller;
  if (args.count == 5) {
    LowerInPlace(args.args[4]);
    const std::optional<NameValue> named = ParseNameValue(args.args[4]);
    if (!named || !NameIs(named->name, "ctrlid")) return Refuse(args, kBadParameterName, 1);
    int32_t status = 0;
    controller = ReadControllerId(named->type == ValueType::Integer ? "" : named->value, &status);
    if (!controller) return status;
  }
  const RM_HostAddr host = GetHostHandle();
  const int32_t status = RMCALL(RM_DeleteNamespace)(host, args.port, *target, nqn.c_str(), controller.value_or(0),
                                                    nsid, controller ? 0 : 1);
  if (status != 0) {
    Out("\nERROR: PORTCMD_NvmeDeleteNs: RM_DeleteNamespace call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  Out("\nSuccessfully deleted namespace 0x%08x\n", nsid);
  return 0;
}

// ---- nvme-attach-ns, nvme-detach-ns --------------------------------------------------------

// The controller list of "id[,id...]": nullopt after its refusal (21).
std::optional<std::vector<uint8_t>> ReadControllerList(std::string_view text) {
  std::vector<uint8_t> list(kIdentifyBytes, 0);
  uint16_t count = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    if (count == kMaxControllers) {
      Out("\nERROR: Maximum number of controllers exceeded\n");
      PrintRmError(kBadIdentifier);
      return std::nullopt;
    }
    int32_t status = 0;
    const std::optional<uint16_t> id = ReadControllerId(piece, &status);
    if (!id) return std::nullopt;
    plat::StoreU16(list.data(), 2 + 2 * size_t{count++}, *id);
    // The list ends at the text's end or at a comma with nothing after it.
    if (comma == std::string_view::npos || comma + 1 == text.size()) break;
    start = comma + 1;
  }
  plat::StoreU16(list.data(), 0, count);
  return list;
}

int32_t AttachOrDetach(CommandArgs& args, bool attach) {
  if (args.count != 5) return Refuse(args, kIncorrectCount, 1);
  const std::optional<HBA_WWN> target = ReadTargetName(args, args.args[1]);
  if (!target) return 1;
  const std::string nqn = ReadNqn(args.args[2]);
  const std::optional<uint32_t> nsid = ReadNamespaceId(args.args[3]);
  if (!nsid) return kBadIdentifier;
  LowerInPlace(args.args[4]);
  const std::optional<NameValue> named = ParseNameValue(args.args[4]);
  if (!named) return Refuse(args, kBadParameterName, 1);
  if (!NameIs(named->name, "ctrlid")) {
    PrintRmError(kBadArgument);
    PrintCommandHelp(0, args.entry->name, nullptr);
    return kBadArgument;
  }
  const std::optional<std::vector<uint8_t>> list =
      ReadControllerList(named->type == ValueType::Integer ? std::string_view{} : std::string_view{named->value});
  if (!list) return kBadIdentifier;
  const RM_HostAddr host = GetHostHandle();
  const auto address = reinterpret_cast<uintptr_t>(list->data());
  const int32_t status = attach ? RMCALL(RM_AttachNamespace)(host, args.port, *target, nqn.c_str(), address, *nsid)
                                : RMCALL(RM_DetachNamespace)(host, args.port, *target, nqn.c_str(), address, *nsid);
  if (status != 0) {
    Out(attach ? "\nERROR: PORTCMD_NvmeNsAttach: RM_AttachNamespace call failed (%d)\n"
               : "\nERROR: PORTCMD_NvmeNsDetach: RM_DetachNamespace call failed (%d)\n",
        status);
    PrintRmError(status);
    return status;
  }
  Out("%s", attach ? "\nPORTCMD_NvmeNsAttach: Success\n" : "\nPORTCMD_NvmeNsDetach: Success\n");
  return 0;
}

int32_t NvmeAttachNs(CommandArgs& args) { return AttachOrDetach(args, true); }
int32_t NvmeDetachNs(CommandArgs& args) { return AttachOrDetach(args, false); }

// ---- the subsystem table -----------------------------------------------------------------

void TableRow(const char* label) { Out("%-24s: ", label); }

int32_t NvmeGetSstable(CommandArgs& args) {
  if (args.count < 1 || args.count > 2) return Refuse(args, kIncorrectCount, 1);
  HBA_WWN target = kEveryTarget;
  if (args.count == 2) {
    const std::optional<HBA_WWN> given = ReadTargetName(args, args.args[1]);
    if (!given) return 4;
    target = *given;
  }
  const RM_HostAddr host = GetHostHandle();
  SubsystemList list;
  const std::optional<int32_t> read = ReadSubsystems(host, args.port, target, kConfigured, 0, 1, list);
  if (!read) {
    Out("%s", kNoBuffer);
    return kNoBufferRoom;
  }
  if (*read != 0) {
    if (*read == kNoSubsystemEntries) {
      Out("\nERROR: The Subsystem table does not contain any entries for the specified\n");
      Out("       initiator port.\n");
    } else {
      Out("\nPORTCMD_NvmeGetSubsystemTable: Failed to fetch NVMe subsytem table\n");
    }
    PrintRmError(*read);
    return *read;
  }
  PrintLowerWwn("\nNVMe Subsystem table for %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x\n", args.port.wwn);
  for (uint32_t i = 0; i < list.count(); ++i) {
    const uint8_t* e = list.entry(i);
    Out("\n\n");
    TableRow("NVMe Qualified Name");
    Out(" %s\n", core::LoggableName(EntryNqn(e)).c_str());
    TableRow("Port WWN");
    PrintLowerWwn(" %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x\n", EntryTarget(e));
    TableRow("Node WWN");
    PrintLowerWwn(" %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x\n", EntryTargetNode(e));
    TableRow("Controller ID");
    Out(" 0x%04x\n", EntryControllerId(e));
  }
  return 0;
}

int32_t NvmeSetSstable(CommandArgs& args) {
  if (args.count < 6 || args.count > 7) return Refuse(args, kIncorrectCount, 1);
  const std::optional<HBA_WWN> target = ReadTargetName(args, args.args[1]);
  if (!target) return 1;
  const std::optional<HBA_WWN> targetNode = ReadTargetName(args, args.args[2]);
  if (!targetNode) return 1;
  const std::string nqn = ReadNqn(args.args[3]);
  int32_t status = 0;
  const std::optional<uint16_t> controller = ReadControllerId(args.args[4], &status);
  if (!controller) return status;
  // Values are checked as typed: 257 is no action, 65538 no size.
  const uint64_t action = ReadWideNumber(args.args[5], false);
  if (action != 1 && action != 2) {
    Out("\nERROR: Invalid action parameter value\n");
    PrintRmError(kBadIdentifier);
    return kBadIdentifier;
  }
  const bool adding = action == 1;
  uint16_t queueSize = 0;
  if (adding) {
    if (args.count < 7)
      return Refuse(args, "\nERROR: SQSize parameter must be specified when adding a subsystem\n\n", 1);
    const uint64_t size = ReadWideNumber(args.args[6], false);
    if (size < kLowestQueueSize || size > kHighestQueueSize) {
      Out("\nERROR: Invalid SQSize parameter value. Specify a value within the range 2 - 4096\n");
      PrintRmError(kBadIdentifier);
      return kBadIdentifier;
    }
    queueSize = static_cast<uint16_t>(size);
  }
  std::vector<uint8_t> list(kNvmeListHeader + kSubsystemEntryBytes, 0);
  plat::StoreU32(list.data(), 0, 1);
  plat::StoreU32(list.data(), 4, 1);
  uint8_t* e = list.data() + kNvmeListHeader;
  std::memcpy(e, nqn.data(), nqn.size());
  std::memcpy(e + 256, target->wwn, 8);
  std::memcpy(e + 264, targetNode->wwn, 8);
  plat::StoreU16(e, 272, *controller);
  plat::StoreU16(e, 274, queueSize);
  const RM_HostAddr host = GetHostHandle();
  const int32_t called =
      RMCALL(RM_SetNvmeSubystemTable)(host, args.port, static_cast<uint8_t>(action), list.data());
  int32_t entryStatus = static_cast<int32_t>(plat::LoadU32(e, 276));
  if (called != 0 && entryStatus == 0) entryStatus = called;
  if (entryStatus != 0) {
    Out("\nERROR: Failed to %s subsystem to management table\n", adding ? "add" : "remove");
    PrintRmError(entryStatus);
    return 1;
  }
  PrintLowerWwn("\nNVMe Subsystem table successfully updated for %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x\n",
                args.port.wwn);
  return 0;
}

constexpr const char* kCreateHelp =
    "nvme-create-ns <WWPN> <target WWPN> <NQN> [CtrlID=<ctrlid>][size=size]\n               [capacity=capacity] "
    "[flbas=FLBAS] [dps=DPS] [nmic=NMIC]\n\n  WWPN         : World Wide Port Name of any FC function on the adapter\n "
    " Target WWPN  : WWPN of an FC port on an NVMe capable device\n  NQN          : The NVMf target qualified name\n "
    " CtrlID       : Optional parameter to select the controller that processes\n                 the request. "
    "Controller Identifier must be in Hex format\n  size         : The namespace size in logical blocks (decimal "
    "value)\n               : Optional paremeter.\n  Capacity     : The namespace capacity (maximum number of "
    "logical blocks\n                 that may be allocated. Decimal value). Optional Parameter\n  LBAF         : "
    "LBA Format to be used for the namespaces. Use nvme-id-ns\n                 to retrieve the supported LBA "
    "formats. Optional parameter\n  MDT          : Optional parameter to select the Metadata Transfer mechanism\n "
    "                Use nvme-id-ns command to see the supported Metadata capabilities\n                 0 = "
    "transfer metadata as a separate contiguous buffer of data\n                 1 = transfer metadata at the end of "
    "data LBA\n  DPS          : End-to-end data protection type settings. Use nvme-id-ns\n                 command "
    "to retrieve supported namespace capabilities\n                 and values. Optinal parameter\n                "
    "        Possible values:\n                        0x0 = Protection information is not enabled\n               "
    "         0x1 = Protection information is enabled and \n                              transferred as the last "
    "eight bytes of \n                              metadata, Type 1\n                        0x2 = Protection "
    "information is enabled and \n                              transferred as the last eight bytes of\n         "
    "                     metadata, Type 2\n                        0x3 = Protection information is enabled and \n "
    "                             transferred as the last eight bytes of\n                              metadata, "
    "Type 3\n                        0x9 = Protection information is enabled and \n                              "
    "transferred as the first eight bytes of\n                              metadata, Type 1\n                    "
    "    0xA = Protection information is enabled and \n                              transferred as the first eight "
    "bytes of\n                              metadata, Type 2\n                        0xB = Protection information "
    "is enabled and \n                              transferred as the first eight bytes of\n                      "
    "        metadata, Type 3\n  NMIC         : The namespace multipath and sharing capabilities. Optional\n       "
    "          parameter\n                 0 = mulitpath disabled. Namespace is private \n                     to "
    "one controller.\n                 1 = multipath enabled.  Two or more controllers\n                     may "
    "have access to the namespace.\n";
constexpr const char* kDeleteHelp =
    "nvme-delete-ns <WWPN> <Target WWPN> <NQN> <NSID> [CtrlID=<ctrlid>]\n\n  WWPN         : Worldwide Port Name of "
    "the FC port\n  Target WWPN  : WWPN of an FC port on an NVMe capable device\n  NQN          : The NVMf target "
    "qualified name\n  NSID         : The namespace identifier to delete (must be a hex value)\n                 or "
    "use 'all' to delete all namespaces accessible to the specified controller.\n  CtrlID       : Optional "
    "parameter to select the controller that processes\n                 the request. Controller Identifier must "
    "be in Hex format\n\n";
constexpr const char* kAttachHelp =
    "nvme-attach-ns <WWPN> <target WWPN> <NQN> <NSID>\n               <CtrlID=ctrlid1[,ctrlid2,ctrlidn]>\n\n  WWPN  "
    "       : World Wide Port Name of any FC function on the adapter\n  Target WWPN  : WWPN of an FC port on an NVMe "
    "capable device\n  NQN          : The NVMf target qualified name\n  NSID         : Namespace identifier for the "
    "namespace to be attached. Must\n                 be a hex value.\n  CtrlID       : Comma separated list of "
    "controller IDs to which the namespace\n                 is to be attached\n\n";
constexpr const char* kDetachHelp =
    "nvme-detach-ns <WWPN> <target WWPN> <NQN> <NSID>\n               <CtrlID=ctrlid1[,ctrlid2,ctrlidn]>\n\n  WWPN  "
    "       : World Wide Port Name of any FC function on the adapter\n  Target WWPN  : WWPN of an FC port on an NVMe "
    "capable device\n  NQN          : The NVMf target qualified name\n  NSID         : Namespace identifier for the "
    "namespace to be detached. Must\n                 be a hex value.\n  CtrlID       : Comma separated list of "
    "controller IDs from which the namespace\n                 is to be detached\n\n";
constexpr const char* kGetTableHelp =
    "nvme-get-sstable <WWPN> [target WWPN]\n\n  WWPN            : World Wide Port Name of any FC function on the "
    "adapter\n  Target WWPN     : WWPN of an FC port on an NVMe capable device (Optional)\n\n";
constexpr const char* kSetTableHelp =
    "nvme-set-sstable <WWPN> <target WWPN> <target WWNN> <NQN> <CtrlID> <Option>\n                 [SQSize]\n\n  "
    "WWPN            : World Wide Port Name of any FC function on the adapter\n  Target WWPN     : WWPN of an FC "
    "port on an NVMe capable device\n  Target WWNN     : WWNN of an FC port on an NVMe capable device\n  NQN        "
    "     : The NVMf target qualified name\n  CtrlID          : Controller identifier (must be a hex value)\n  "
    "Option          : This parameter specifies which action to perform\n                    1 = add subsystem to "
    "management table\n                    2 = remove subsystem from management table\n  SQSize          : Size of "
    "the admin submission queue for the specified\n                    controller. Valid size range is 2 - 4096. "
    "This parameter\n                    is only required when Option = 1.\n\n";

// The rows that change a subsystem or its table are refused in read-only
// mode like any other state change.
constexpr uint8_t kReadFlags = kPortArg | kLocalCommand;
constexpr uint8_t kChangeFlags = kPortArg | kLocalCommand | kChangesState;

constexpr CommandEntry kNvmeNamespaceCommands[] = {
    {"nvme-attach-ns", 11, 5, 5, kChangeFlags, NvmeAttachNs, kAttachHelp},
    {"nvme-create-ns", 11, 3, 10, kChangeFlags, NvmeCreateNs, kCreateHelp},
    {"nvme-delete-ns", 11, 4, 5, kChangeFlags, NvmeDeleteNs, kDeleteHelp},
    {"nvme-detach-ns", 11, 5, 5, kChangeFlags, NvmeDetachNs, kDetachHelp},
    {"nvme-get-sstable", 12, 1, 2, kReadFlags, NvmeGetSstable, kGetTableHelp},
    {"nvme-set-sstable", 12, 6, 7, kChangeFlags, NvmeSetSstable, kSetTableHelp},
};

}  // namespace

std::span<const CommandEntry> NvmeNamespaceCommands() { return kNvmeNamespaceCommands; }

}  // namespace portcmd::commands
