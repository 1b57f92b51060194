// LUN masking and Brightway (optimized-access) LUN commands: a target's
// LUNs with their mask states, masking and unmasking LUNs, the unmask state
// of the port or a target, a LUN rescan, and the Brightway LUNs of an
// initiator and target. Each takes the initiator port first and the target
// WWPN after it, and works on this host or the h= host.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "cli/Usage.h"
#include "commands/ArgForms.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"

namespace portcmd::commands {

namespace {

constexpr int32_t kMoreData = 7;
constexpr int32_t kInsufficientBuffer = 191;
constexpr int32_t kNoConfigurationEntry = 22;
constexpr uint32_t kRawOptionBit = 0x80000000u;
constexpr uint8_t kUnmaskedHba = 0x4, kUnmaskedTarget = 0x2, kUnmaskedLun = 0x1;

void Usage(const CommandArgs& args) { PrintCommandHelp(0, args.entry->name, nullptr); }

int32_t Refuse(const CommandArgs& args, const char* message) {
  Out("%s", message);
  Usage(args);
  return 1;
}
constexpr const char* kIncorrectCount = "\nERROR: Incorrect number of parameters\n\n";
constexpr const char* kBadPortFormat = "\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n";
constexpr const char* kBadValue = "\nERROR: Bad Parameter Value\n\n";

constexpr const char* kNoListRoom = "\nERROR: Unable to allocate buffer\n\n";

const char* Level(uint8_t mask, uint8_t bit, const char* unmasked, const char* masked) {
  return (mask & bit) != 0 ? unmasked : masked;
}

void PrintRawLunList(const RM_LunList& list) {
  Out("\nNumber of Entries: %d.\n", static_cast<int>(list.count));
  Out("\nFlags: %d.\n", static_cast<int>(list.flags));
  for (uint32_t i = 0; i < list.count; ++i) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&list.entry[i]);
    Out("\n%04x: ", i);
    for (int b = 0; b < 12; ++b) Out("%02x ", bytes[b]);
    const uint8_t mask = list.entry[i].unmask;
    Out("Unmasked: %s%s%s", Level(mask, kUnmaskedHba, "HBA ", "... "), Level(mask, kUnmaskedTarget, "TAR ", "... "),
        Level(mask, kUnmaskedLun, "LUN ", "... "));
  }
}

void PrintLunTable(const RM_LunList& list, bool presentOnly) {
  std::vector<const RM_LunEntry*> shown;
  for (uint32_t i = 0; i < list.count; ++i)
    if (!presentOnly || (list.entry[i].state & 0x1) != 0) shown.push_back(&list.entry[i]);
  Out("\nNumber of LUNs: %d.\n", static_cast<int>(shown.size()));
  Out("\n      FCP_LUN        OS_LUN  HBA_Level  Target_Level  LUN_Level");
  Out("\n-------------------  ------  ---------  ------------  ---------\n");
  for (const RM_LunEntry* e : shown) {
    for (int g = 0; g < 4; ++g) Out("%02x%02x ", e->fcpLun[2 * g], e->fcpLun[2 * g + 1]);
    Out(" ");
    Out(" %04x ", e->osLun);
    Out("  %s", Level(e->unmask, kUnmaskedHba, " Unmasked", "   Masked"));
    Out("  %s", Level(e->unmask, kUnmaskedTarget, "    Unmasked", "      Masked"));
    Out("  %s", Level(e->unmask, kUnmaskedLun, " Unmasked", "   Masked"));
    Out("  \n");
  }
}

int32_t GetLunList(CommandArgs& args) {
  if (args.count != 3) return Refuse(args, kIncorrectCount);
  HBA_WWN target{};
  if (!ParsePortId(args.args[1], &target)) return Refuse(args, kBadPortFormat);
  // The whole text, at full width: "1x" or a number past 32 bits is no option.
  char* end = nullptr;
  const unsigned long long given = std::strtoull(args.args[2], &end, 16);
  const uint32_t option = static_cast<uint32_t>(given);
  if (end == args.args[2] || *end != '\0' || given > 0xFFFFFFFFull || (option & ~(kRawOptionBit | 1u)) != 0)
    return Refuse(args, "\nERROR: Invalid parameter\n\n");
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  const std::optional<int32_t> read = ReadReportedList(
      list, 8, sizeof(RM_LunEntry), 1, {kMoreData, kInsufficientBuffer},
      [&](uint8_t* l) { return static_cast<int32_t>(RMCALL(RM_GetLunList)(host, args.port, target, option & 1u, l)); });
  if (!read) {
    Out("%s", kNoListRoom);
    return 1;
  }
  const int32_t status = *read;
  if (status != 0) {
    Out("\nERROR: PORTCMD_GetLunList: RM_GetLunList call failed (%d)\n", status);
    PrintRmError(status);
    return 1;
  }
  Out("\nPORTCMD_GetLunList: Success\n");
  const auto& luns = *reinterpret_cast<const RM_LunList*>(list.data());
  if ((option & kRawOptionBit) != 0)
    PrintRawLunList(luns);
  else
    PrintLunTable(luns, option == 0);
  return 0;
}

// Mask operation letters: mask a LUN, clear the target's and the HBA's
// unmask, unmask a LUN, the target, the HBA.
constexpr uint32_t kMaskOperations[] = {RM_LUNMASK_OP_80000001, RM_LUNMASK_OP_80000002, RM_LUNMASK_OP_80000004,
                                        RM_LUNMASK_OP_1,        RM_LUNMASK_OP_2,        RM_LUNMASK_OP_4};

int32_t SetLunMask(CommandArgs& args) {
  if (args.count != 6) return Refuse(args, kIncorrectCount);
  HBA_WWN target{};
  if (!ParsePortId(args.args[1], &target)) return Refuse(args, kBadPortFormat);
  const DecimalArg option = ReadDecimalArg(args.args[2]), first = ReadDecimalArg(args.args[3]);
  const DecimalArg count = ReadDecimalArg(args.args[4]);
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(args.args[5][0])));
  if (!option.valid || !first.valid || !count.valid || option.value > 2 || count.value == 0 || letter < 'A' ||
      letter > 'F')
    return Refuse(args, kBadValue);
  const RM_HostAddr host = GetHostHandle();
  const int32_t status = static_cast<int32_t>(RMCALL(RM_SetLunMask)(
      host, args.port, target, option.value, first.value, count.value, kMaskOperations[letter - 'A']));
  if (status != 0) {
    Out("\nERROR: PORTCMD_SetLunMask: RM_SetLunMask call failed (%d)\n", status);
    PrintRmError(status);
  } else {
    Out("\nPORTCMD_SetLunMask: Success\n");
  }
  return status;
}

int32_t ReportUnmaskState(const char* failedLine, const char* successLine, int32_t status, uint32_t state) {
  if (status != 0) {
    Out(failedLine, status);
    PrintRmError(status);
  } else {
    Out("%s", successLine);
    Out("UnMaskState = %08x", state);
  }
  return status;
}

int32_t GetLunUnMaskByHba(CommandArgs& args) {
  if (args.count != 2) return Refuse(args, kIncorrectCount);
  const DecimalArg option = ReadDecimalArg(args.args[1]);
  if (!option.valid || option.value >= 2) return Refuse(args, kBadValue);
  const RM_HostAddr host = GetHostHandle();
  uint32_t state = 0;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_GetLunUnMaskByHba)(host, args.port, option.value, &state));
  return ReportUnmaskState("\nERROR: PORTCMD_GetLunUnMaskByHba: RM_GetLunUnMaskByHba call failed (%d)\n",
                           "\nPORTCMD_GetLunUnMaskByHba: Success\n", status, state);
}

int32_t GetLunUnMaskByTarget(CommandArgs& args) {
  if (args.count != 3) return Refuse(args, kIncorrectCount);
  HBA_WWN target{};
  if (!ParsePortId(args.args[1], &target)) return Refuse(args, kBadPortFormat);
  const DecimalArg option = ReadDecimalArg(args.args[2]);
  if (!option.valid || option.value >= 2) return Refuse(args, kBadValue);
  const RM_HostAddr host = GetHostHandle();
  uint32_t state = 0;
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_GetLunUnMaskByTarget)(host, args.port, target, option.value, &state));
  return ReportUnmaskState("\nERROR: PORTCMD_GetLunUnMaskByTarget: RM_GetLunUnMaskByTarget call failed (%d)\n",
                           "\nPORTCMD_GetLunUnMaskByTarget: Success\n", status, state);
}

int32_t RescanLuns(CommandArgs& args) {
  if (args.count != 2) return Refuse(args, kIncorrectCount);
  HBA_WWN target{};
  if (!ParsePortId(args.args[1], &target)) return Refuse(args, kBadPortFormat);
  if (!IsWwnText(args.args[0]) || !IsWwnText(args.args[1])) {
    Out("\nERROR: PORTCMD_RescanLuns: Command is only available for FC\n");
    return 4;
  }
  const RM_HostAddr host = GetHostHandle();
  const int32_t status = static_cast<int32_t>(RMCALL(RM_RescanLuns)(host, args.port, target));
  if (status != 0) {
    Out("\nERROR: PORTCMD_RescanLuns: RM_RescanLuns call failed (%d)\n", status);
    PrintRmError(status);
  } else {
    Out("\nPORTCMD_RescanLuns: Success\n");
  }
  return status;
}

// The initiator of a Brightway command: the vport=<WWPN> argument after
// the port, or the port itself. 'next' is the index of the target argument.
struct Initiator {
  HBA_WWN wwn{};
  int32_t next = 1;
};
// nullopt after a refusal (its status in *refusal).
std::optional<Initiator> ReadInitiator(CommandArgs& args, RM_HostAddr host, int32_t fullCount, int32_t* refusal) {
  Initiator out;
  out.wwn = args.port;
  const std::optional<NameValue> vport = args.count > 1 ? ParseNameValue(args.args[1]) : std::nullopt;
  if (!vport) return out;
  if (args.count < fullCount) {
    *refusal = Refuse(args, "\nERROR: Insufficient number of parameters\n");
    return std::nullopt;
  }
  if (!Run().cimMode && QueryServerKind(host, args.port) != 0) {
    *refusal = 1;
    return std::nullopt;
  }
  if (!ParsePortId(vport->value, &out.wwn)) {
    *refusal = Refuse(args, kBadPortFormat);
    return std::nullopt;
  }
  out.next = 2;
  return out;
}

int32_t GetBrightwayLunList(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  int32_t refusal = 1;
  const std::optional<Initiator> initiator = ReadInitiator(args, host, 4, &refusal);
  if (!initiator) return refusal;
  if (initiator->next + 1 >= args.count) return Refuse(args, kIncorrectCount);
  HBA_WWN target{};
  if (!ParsePortId(args.args[initiator->next], &target)) return Refuse(args, kBadPortFormat);
  const uint32_t option = ReadDecimalArg(args.args[initiator->next + 1]).value;
  std::vector<uint8_t> list;
  const std::optional<int32_t> read = ReadReportedList(list, 4, sizeof(RM_OASLunEntry), 1, {kMoreData, kInsufficientBuffer}, [&](uint8_t* l) {
    return static_cast<int32_t>(RMCALL(RM_GetOASLunList)(host, args.port, initiator->wwn, target, option, l));
  });
  if (!read) {
    Out("%s", kNoListRoom);
    return 1;
  }
  const int32_t status = *read;
  if (status != 0 && !(status == kNoConfigurationEntry && option != 0)) {
    PrintRmError(status);
    return 1;
  }
  Out("\n      FCP_LUN         OS_LUN    Brightway LUN");
  Out("\n-------------------  --------  -----------------\n");
  if (status == kNoConfigurationEntry) return status;
  const auto& luns = *reinterpret_cast<const RM_OASLunList*>(list.data());
  for (uint32_t i = 0; i < luns.count; ++i) {
    const RM_OASLunEntry& e = luns.entry[i];
    for (int b = 0; b < 8; ++b) Out(b % 2 == 1 ? "%02x " : "%02x", e.fcpLun[b]);
    uint32_t osLun = 0;
    std::memcpy(&osLun, e.osLun, 4);
    Out("   ");
    Out("%-4d", static_cast<int>(osLun));
    Out(" ");
    Out("%s", e.oasState != 0 ? "          Yes" : "          No");
    Out("\n");
  }
  return status;
}

int32_t SetBrightwayLunState(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  int32_t refusal = 1;
  const std::optional<Initiator> initiator = ReadInitiator(args, host, 6, &refusal);
  if (!initiator) return refusal;
  if (initiator->next + 3 >= args.count) return Refuse(args, kIncorrectCount);
  HBA_WWN target{};
  if (!ParsePortId(args.args[initiator->next], &target)) return Refuse(args, kBadPortFormat);
  const DecimalArg lunArg = ReadDecimalArg(args.args[initiator->next + 1]);
  const DecimalArg stateArg = ReadDecimalArg(args.args[initiator->next + 2]);
  const DecimalArg optionArg = ReadDecimalArg(args.args[initiator->next + 3]);
  // A text that is no whole number would change the LUN its digits begin with.
  if (!lunArg.valid || !stateArg.valid || !optionArg.valid) return Refuse(args, kBadValue);
  const uint32_t lun = lunArg.value;
  const uint32_t state = stateArg.value;
  uint32_t option = optionArg.value;
  if (option > 2 || state > 1) return Refuse(args, kBadValue);
  // A port that configures Brightway LUNs by their own command keeps both
  // halves in step: the change goes to the driver and the configuration.
  uint32_t feature = 0;
  const bool queried = RMCALL(RM_GetHBAFeature)(host, args.port, kFeatureTidemark, &feature) == 0;
  if (!queried) feature = 0;
  int32_t status;
  if (feature != 1) {
    status = static_cast<int32_t>(RMCALL(RM_SetOASLunState)(host, args.port, initiator->wwn, target, lun, state, option));
  } else {
    option = 2;
    RM_OASLunInfo change{1, 0, {0, 0}, static_cast<int32_t>(lun), state};
    status = static_cast<int32_t>(RMCALL(RM_SetOASLunInfo)(host, args.port, initiator->wwn, target, option, &change));
  }
  if (status != 0) {
    PrintRmError(status);
  } else {
    Out("\nPORTCMD_SetBrightwayLunState : Success");
    if (option == 1) Out("\n\nReboot required for the changes to take effect");
  }
  if (feature != 0) {
    Out("\n\nWarning: This command has been deprecated. The SetLunBwayConfig command\n");
    Out("should now be used to configure Brightway. The setting will be saved\n");
    Out("to both the driver and configuration to match the behavior of the\n");
    Out("SetLunBwayConfig command\n");
  }
  return status;
}

constexpr const char* kBrightwayListHelp = "GetBrightwayLunList <WWPN> [vport=<vPort WWPN>] <Target WWPN> <Option>\n";
constexpr const char* kBrightwayStateHelp =
    "SetBrightwayLunState <WWPN> [vport=<vPort WWPN>] <Target WWPN> <Lun> <State> <Option>\n";

constexpr CommandEntry kLunMaskingCommands[] = {
    {"getbrightwaylunlist", 5, 3, 4, kPortArg, GetBrightwayLunList, kBrightwayListHelp},
    {"getlunlist", 7, 3, kNoLimit, kPortArg, GetLunList, "GetLunList <WWPN> <Target WWPN> <Option>\n"},
    {"getlununmaskbyhba", 15, 2, kNoLimit, kPortArg, GetLunUnMaskByHba, "GetLunUnMaskByHba <WWPN> <Option>\n"},
    {"getlununmaskbytarget", 15, 3, kNoLimit, kPortArg, GetLunUnMaskByTarget,
     "GetLunUnMaskByTarget <WWPN> <Target WWPN> <Option>\n"},
    {"getoaslunlist", 7, 3, 4, kPortArg, GetBrightwayLunList, kBrightwayListHelp},
    {"rescanluns", 4, 1, kNoLimit, kPortArg, RescanLuns, "RescanLuns <Hba WWPN> <Target WWPN>\n"},
    {"setbrightwaylunstate", 5, 5, 6, kPortArg | kChangesState, SetBrightwayLunState, kBrightwayStateHelp},
    {"setlunmask", 7, 6, 6, kPortArg | kChangesState, SetLunMask,
     "SetLunMask <WWPN> <Target WWPN> <Option> <Lun> <LunCount> <MaskOp>\n"},
    {"setoaslunstate", 10, 5, 6, kPortArg | kChangesState, SetBrightwayLunState, kBrightwayStateHelp},
};

}  // namespace

std::span<const CommandEntry> LunMaskingCommands() { return kLunMaskingCommands; }

}  // namespace portcmd::commands
