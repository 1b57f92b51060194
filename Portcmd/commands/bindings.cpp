// Persistent binding and node information commands: the bindings of an FC
// port as configured or live, adding and removing one, removing all, and
// every target node the port sees with its SCSI address. Each takes the
// port first and works on this host or the h= host.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "commands/NumberArgs.h"

namespace portcmd::commands {

namespace {

constexpr int32_t kMoreData = 7, kInsufficientBuffer = 191, kBadFilter = 21;
constexpr uint32_t kEntryBytes = sizeof(RM_NodeInfoEntry);
constexpr uint32_t kNodeBound = 0x10;
constexpr uint32_t kBindDid = 1, kBindWwpn = 2, kBindWwnn = 4;
constexpr uint32_t kScopePermanent = 1;
constexpr const char* kIncorrectCount = "\nERROR: Incorrect number of parameters\n\n";

constexpr const char* kPersistentBindingUsage =
    "PersistentBinding <WWPN> <Source>\n  Source: {C L}\n    C: Configuration\n    L: Live\n\n";
constexpr const char* kSetBindingUsage =
    "SetPersistentBinding <WWPN><Scope><BindType><TargetId><ScsiBus><ScsiTarget>\n  WWPN:  Adapter WWPN\n"
    "  Scope: {P I B}\n    P:  Binding set Permanently (binding maintained across re-boots)\n"
    "    I:  Binding set Immediately\n    B:  Binding set Both Permanently (across reboots) and Immediately\n"
    "  BindType: {D P N}\n    D:  Enable binding by D_ID\n    P:  Enable binding by WWPN\n"
    "    N:  Enable binding by WWNN\n  TargetId: WWPN, WWNN, or D_ID of target (depending on BindType)\n"
    "  ScsiBus: Scsi bus number\n  ScsiTarget: Scsi target number\n\n";
constexpr const char* kRemoveBindingUsage =
    "RemovePersistentBinding <WWPN> <BindType> <Id> <ScsiBus> <ScsiTarget>\n  BindType: {D P N}\n"
    "    D:  Enable binding by D_ID\n    P:  Enable binding by WWPN\n    N:  Enable binding by WWNN\n"
    "  Id: WWPN, WWNN, or D_ID (depending on BindType)\n\n";
constexpr const char* kAllNodeInfoHelp =
    "AllNodeInfo <WWPN> [S|N]\n  WWPN      : Adapter WWPN\n  FilterType: {S|N} (Optional)\n"
    "    S: Display SCSI nodes only\n    N: Display NVMe nodes only\n\n"
    "Note: NVMe nodes cannot be retrieved from remote hosts. Specifying\n"
    "the N parameter in a remote operation will result in an error.\n\n";

void Usage(const char* usage) {
  Out("%s", kIncorrectCount);
  Out("%s\n", usage);
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::vector<uint8_t> NodeList(uint32_t count) {
  std::vector<uint8_t> list(8 + size_t{kEntryBytes} * count, 0);
  std::memcpy(list.data(), &count, 4);
  return list;
}
// The one-entry list of a set or remove; false after the command's line
// when memory runs out.
bool OneEntryList(std::vector<uint8_t>* list, const char* failureLine) {
  try {
    *list = NodeList(1);
    return true;
  } catch (const std::bad_alloc&) {
    Out("%s", failureLine);
    return false;
  }
}
RM_NodeInfoList* AsList(std::vector<uint8_t>& list) { return reinterpret_cast<RM_NodeInfoList*>(list.data()); }

// Room for one entry first, then for as many as the library needs; nothing
// when that room cannot be had.
template <class Read>
std::optional<int32_t> ReadNodeList(std::vector<uint8_t>& list, Read read) {
  return ReadReportedList(list, 8, kEntryBytes, 1, {kMoreData, kInsufficientBuffer},
                          [&](uint8_t* l) { return read(reinterpret_cast<RM_NodeInfoList*>(l)); });
}

uint32_t Entries(std::vector<uint8_t>& list) {
  const uint64_t held = (list.size() - 8) / kEntryBytes;
  return static_cast<uint32_t>(std::min<uint64_t>(AsList(list)->NumberOfEntries, held));
}

void Label(const char* label) { Out("%-15s: ", label); }

void PrintWwn(const HBA_WWN& w) {
  for (int i = 0; i < 7; ++i) Out("%02X:", w.wwn[i]);
  Out("%02X\n", w.wwn[7]);
}

// The layout every node listing shares.
void PrintNode(const RM_NodeInfoEntry& e) {
  Label("FCP ID");
  Out("%0X\n", e.FcpId.nFcpId);
  Label("SCSI Bus Number");
  Out("%d\n", static_cast<int>(e.ScsiId.nSCSIBusNumber));
  Label("SCSI Target Num");
  Out("%d\n", static_cast<int>(e.ScsiId.nSCSITargetNumber));
  Label("Node WWN");
  PrintWwn(e.FcpId.NodeWWN);
  Label("Port WWN");
  PrintWwn(e.FcpId.PortWWN);
  Label("OS Device Name");
  Out("%s\n", ShownField(e.ScsiId.cOSDeviceName).c_str());
}

const char* BindTypeText(uint32_t type) {
  switch (type) {
    case 1: return "D_ID\n";
    case 2: return "WWPN\n";
    case 4: return "WWNN\n";
    case 8: return "LUID\n";
    case 2048: return "TARGETS\n";
    default: return "UNKNOWN\n";
  }
}

const char* NodeTypeText(const RM_NodeInfoEntry& e) {
  if ((e.NodeState & kNodeBound) != 0) {
    constexpr const char* kBoundBy[] = {"D_ID\n", "WWNN\n", "WWPN\n", "UNKNOWN\n"};
    return kBoundBy[e.Type & 0x3];
  }
  constexpr std::pair<uint32_t, const char*> kStates[] = {
      {0x8, "UN-MAPPED\n"}, {0x4, "LINKDOWN\n"}, {0x2, "READY\n"}, {0x1, "EXIST\n"}};
  for (const auto& [bit, text] : kStates)
    if ((e.NodeState & bit) != 0) return text;
  return "UNKNOWN\n";
}

int32_t PORTCMD_GetPersistentBinding(CommandArgs& args) {
  if (args.count < 2) {
    Usage(kPersistentBindingUsage);
    return -1;
  }
  Out("\nPersistent Binding for %s\n\n", args.args[0]);
  const RM_HostAddr host = GetHostHandle();
  const char source = args.args[1][0];
  uint32_t kind = 0;
  if (Lower(source) == 'c') {
    kind = 0;
  } else if (Lower(source) == 'l') {
    kind = 1;
  } else {
    Out("\nERROR: PORTCMD_GetPersistentBinding: Invalid Source value %c\n", source);
    return 1;
  }
  std::vector<uint8_t> list;
  const std::optional<int32_t> read = ReadNodeList(list, [&](RM_NodeInfoList* l) {
    return static_cast<int32_t>(RMCALL(RM_GetPersistentBinding)(host, args.port, kind, l));
  });
  if (!read) {
    Out("\nERROR: PORTCMD_GetPersistentBinding: Unable to allocate buffer\n");
    return 1;
  }
  const int32_t status = *read;
  if (status != 0) {
    Out("\nERROR: PORTCMD_GetPersistentBinding: RM_GetPersistentBinding call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  const uint32_t count = Entries(list);
  if (count == 0) Out("\nPORTCMD_GetPersistentBinding: Persistent Binding configuration is not available\n");
  for (uint32_t i = 0; i < count; ++i) {
    const RM_NodeInfoEntry& e = AsList(list)->Entry[i];
    if (e.NodeState != 0) {
      PrintRmError(static_cast<int32_t>(e.NodeState));
      continue;
    }
    Out("\n\n");
    Label("Bind Type");
    Out("%s", BindTypeText(e.Type));
    PrintNode(e);
  }
  return 0;
}

int32_t PORTCMD_GetAllNodeInfo(CommandArgs& args) {
  uint8_t filter = 3;
  if (args.count >= 2) {
    std::string word(args.args[1]);
    for (char& c : word) c = Lower(c);
    if (word == "s") {
      filter = 1;
    } else if (word == "n") {
      filter = 2;
    } else {
      Out("%s", kIncorrectCount);
      Out("%s", kAllNodeInfoHelp);
      return kBadFilter;
    }
  }
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  const std::optional<int32_t> read = ReadNodeList(list, [&](RM_NodeInfoList* l) {
    return static_cast<int32_t>(RMCALL(RM_GetAllNodeInfoV2)(host, args.port, filter, l));
  });
  if (!read) {
    Out("\nERROR: PORTCMD_GetAllNodeInfo: Unable to allocate buffer\n");
    return 1;
  }
  const int32_t status = *read;
  if (status != 0) {
    Out("\nERROR: PORTCMD_GetAllNodeInfo: RM_GetAllNodeInfo call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  const uint32_t count = Entries(list);
  for (uint32_t i = 0; i < count; ++i) {
    const RM_NodeInfoEntry& e = AsList(list)->Entry[i];
    const bool nvme = e.nvmeDevice != 0;
    if ((filter == 1 && nvme) || (filter == 2 && !nvme)) continue;
    Out("\n\n");
    Label("Target Type");
    Out("%s\n", nvme ? "NVMe" : "SCSI");
    Label("Node Type");
    Out("%s", NodeTypeText(e));
    PrintNode(e);
  }
  return 0;
}

// The one-entry list of a binding by its type letter and target id; 1
// after printing the refusal.
int32_t BuildBinding(const char* invalidTypeLine, const char* bindType, const char* id, RM_NodeInfoEntry& e) {
  switch (Lower(bindType[0])) {
    case 'n':
    case 'p': {
      const bool node = Lower(bindType[0]) == 'n';
      HBA_WWN wwn{};
      if (!ParsePortId(id, &wwn)) {
        Out(node ? "\nERROR: Invalid format for World Wide Node Name\n\n"
                 : "\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n");
        Out("%s", kValidPortFormatsText);
        return 1;
      }
      (node ? e.FcpId.NodeWWN : e.FcpId.PortWWN) = wwn;
      e.Type = node ? kBindWwnn : kBindWwpn;
      return 0;
    }
    case 'd': {
      unsigned int did = 0;
      std::sscanf(id, "%6x", &did);
      e.FcpId.nFcpId = did;
      e.Type = kBindDid;
      return 0;
    }
    default:
      Out(invalidTypeLine, bindType);
      return 1;
  }
}

uint32_t Decimal(const char* text) { return LeadingUnsigned32(text); }

// A bus or target that is no whole number ("3x") would bind the one its
// digits begin with: 1 after its line, else 0.
int32_t RefuseNonNumbers(const char* handler, const char* bus, const char* target) {
  if (!WholeDecimal(bus)) {
    Out("\nERROR: PORTCMD_%s: Invalid bus value <%s>\n", handler, bus);
    return 1;
  }
  if (!WholeDecimal(target)) {
    Out("\nERROR: PORTCMD_%s: Invalid target value <%s>\n", handler, target);
    return 1;
  }
  return 0;
}

int32_t PORTCMD_SetPersistentBinding(CommandArgs& args) {
  if (args.count < 6) {
    Usage(kSetBindingUsage);
    return -1;
  }
  char** a = args.args;
  Out("\nSet Persistent Binding for %s %s %s %s %s %s\n\n", a[0], a[1], a[2], a[3], a[4], a[5]);
  const uint32_t bus = Decimal(a[4]), target = Decimal(a[5]);
  if (const int32_t refused = RefuseNonNumbers("SetPersistentBinding", a[4], a[5]); refused != 0) return refused;
  const RM_HostAddr host = GetHostHandle();
  uint32_t range[7] = {};
  if (const int32_t status = static_cast<int32_t>(RMCALL(RM_GetRangeValue)(host, args.port, range)); status != 0) {
    Out("\nERROR: PORTCMD_SetPersistentBinding: RM_GetRangeValue called failed <%d>\n", status);
    PrintRmError(status);
    return 1;
  }
  if (bus < range[0] || bus > range[1]) {
    Out("\nERROR: PORTCMD_SetPersistentBinding: Invalid bus value <%d>\n", static_cast<int>(bus));
    return 1;
  }
  if (target < range[2] || target > range[3]) {
    Out("\nERROR: PORTCMD_SetPersistentBinding: Invalid target value <%d>\n", static_cast<int>(target));
    return 1;
  }
  uint32_t scope = 0;
  switch (Lower(a[1][0])) {
    case 'p': scope = 1; break;
    case 'i': scope = 2; break;
    case 'b': scope = 3; break;
    default:
      Out("\nERROR: PORTCMD_SetPersistentBinding: Invalid Scope value <%s>\n", a[1]);
      return 1;
  }
  std::vector<uint8_t> list;
  if (!OneEntryList(&list, "\nERROR: PORTCMD_SetPersistentBinding: Unable to allocate buffer\n")) return 1;
  RM_NodeInfoEntry& e = AsList(list)->Entry[0];
  if (BuildBinding("\nERROR: PORTCMD_SetPersistentBinding: Invalid BindType <%s>\n", a[2], a[3], e) != 0) return 1;
  e.ScsiId.nSCSIBusNumber = bus;
  e.ScsiId.nSCSITargetNumber = target;
  e.ScsiId.nSCSIOSLun = 0;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_SetPersistentBinding)(host, args.port, scope, AsList(list)));
  if (status != 0) {
    Out("\nERROR: PORTCMD_SetPersistentBinding: RM_SetPersistentBinding call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  const uint32_t outcome = e.NodeState;
  if (outcome == kStatusNodeBindImmediateFailed || outcome == kStatusNodeBindReboot) {
    Out("Binding configured but not active.  Reboot required.\n");
    return 0;
  }
  if (outcome == kStatusLocalScsiIdBound) {
    Out("The persistent mapping settings you selected are already being used\n"
        "by another target. Please change the settings and try again.\n");
    return 0;
  }
  if (outcome != 0) {
    Out("\nERROR: PORTCMD_SetPersistentBinding: RM_SetPersistentBinding call failed: SubError: (%d)\n",
        static_cast<int>(outcome));
    PrintRmError(static_cast<int32_t>(outcome));
    return static_cast<int32_t>(outcome);
  }
  uint32_t support = 0;
  RMCALL(RM_GetBindingSupport)(host, args.port, 1, &support);
  if ((support & 0xFF) != e.Type) {
    Out("Binding configured but not active.\n\n");
    Out("Active BindType does not agree with the BindType specified\nin SetPersistentBinding.\n\n");
    Out("To activate new settings, use SetBindingSupport to change\nthe BindType, and reboot.\n");
  } else if (scope == kScopePermanent) {
    Out("Binding configured but not active. Reboot required.\n");
  }
  return 0;
}

int32_t PORTCMD_RemovePersistentBinding(CommandArgs& args) {
  if (args.count < 5) {
    Usage(kRemoveBindingUsage);
    return -1;
  }
  char** a = args.args;
  Out("\nRemove Persistent Binding for %s %s %s %s %s\n\n", a[0], a[1], a[2], a[3], a[4]);
  const uint32_t bus = Decimal(a[3]), target = Decimal(a[4]);
  if (const int32_t refused = RefuseNonNumbers("RemovePersistentBinding", a[3], a[4]); refused != 0) return refused;
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  if (!OneEntryList(&list, "\nERROR: PORTCMD_RemovePersistentBinding: Unable to allocate buffer\n")) return 1;
  RM_NodeInfoEntry& e = AsList(list)->Entry[0];
  if (BuildBinding("\nERROR: PORTCMD_RemovePersistentBinding: Invalid BindType <%s>\n", a[1], a[2], e) != 0) return 1;
  e.ScsiId.nSCSIBusNumber = bus;
  e.ScsiId.nSCSITargetNumber = target;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_RemovePersistentBinding)(host, args.port, AsList(list)));
  if (status != 0) {
    Out("\nERROR: PORTCMD_RemovePersistentBinding: RM_RemovePersistentBinding call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  if (e.NodeState != 0) {
    Out("\nERROR: PORTCMD_RemovePersistentBinding: RemoveBinding failed (%d)\n", static_cast<int>(e.NodeState));
    PrintRmError(static_cast<int32_t>(e.NodeState));
    return static_cast<int32_t>(e.NodeState);
  }
  return 0;
}

int32_t PORTCMD_RemoveAllPersistentBinding(CommandArgs& args) {
  if (args.count < 1) return -1;
  Out("\nRemove All Persistent Binding for %s\n\n", args.args[0]);
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_RemoveAllPersistentBindings)(GetHostHandle(), args.port));
  if (status != 0) {
    Out("\nERROR: PORTCMD_RemoveAllPersistentBinding: RM_RemoveAllPersistentBindings call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  Out("\nAll bindings will be removed at next reboot\n");
  return 0;
}

constexpr CommandEntry kBindingCommands[] = {
    {"allnodeinfo", 4, 1, kNoLimit, kPortArg, PORTCMD_GetAllNodeInfo, "AllNodeInfo <WWPN> [S|N]\n"},
    {"persistentbinding", 7, 1, kNoLimit, kPortArg, PORTCMD_GetPersistentBinding,
     "PersistentBinding <WWPN> <Source>\n"},
    {"removeallpersistentbinding", 7, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_RemoveAllPersistentBinding,
     "RemoveAllPersistentBinding <WWPN>\n"},
    {"removepersistentbinding", 7, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_RemovePersistentBinding,
     "RemovePersistentBinding <WWPN> <BindType> <Id> <ScsiBus> <ScsiTarget>\n"},
    {"setpersistentbinding", 6, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetPersistentBinding,
     "SetPersistentBinding <WWPN><Scope><BindType><TargetId><ScsiBus><ScsiTarget>\n"},
};

}  // namespace

std::span<const CommandEntry> BindingCommands() { return kBindingCommands; }

}  // namespace portcmd::commands
