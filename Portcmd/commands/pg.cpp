// Priority groups of converged ports: getpginfo prints the active and
// configured PFC and protocol priorities and the PG table; setdcbpriority
// (setceepriority) sets the PFC priorities and every group's membership
// after checking the whole assignment; setcnapgbw (setpgbw) sets the eight
// group bandwidths.
#include <cstring>
#include <string>
#include <vector>

#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/Commands.h"
#include "commands/DcbPorts.h"
#include "commands/NumberArgs.h"
#include "mgmtcore/rm_cna.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

// Reads a port's converged settings as one binary block and prints them, or checks a typed
// assignment and writes it as arrays of 32-bit words. The reading path goes through ReadCee and
// picks values out at CeeParams offsets with W, first the operational sections and then the admin
// ones. Both setters begin with WritablePortOrReport and finish their checks before the first
// write, so refused input changes nothing on the adapter. Sets of priorities travel as masks with
// one bit for each of the eight priorities, and a negative parse result marks bad text.
constexpr uint32_t kChannelModeUfp = 4, kChannelModeNpar = 5;
// These are matched against the protocol word of an application entry. The FCoE, FIP and RoCE
// values are EtherTypes, while iSCSI and RoCEv2 are known by their port numbers, so both kinds
// share one field.
constexpr uint32_t kProtocolFcoe = 0x8906, kProtocolFip = 0x8914, kProtocolIscsi = 3260, kProtocolRoce = 0x8915,
                   kProtocolRocev2 = 4791;

const char* const kGetHelp =
    "GetPgInfo <WWPN|MAC>\n  WWPN: World Wide Port Name of FCoE function on port\n  MAC : MAC Address of function on "
    "port\n\n";
const char* const kSetPriorityHelp =
    "SetDcbPriority <WWPN|MAC> <PFC> <PG0> <PG1> <PG2> <PG3> <PG4> <PG5> <PG6> <PG7> [PG15]\n"
    "  PFC       : PFC priority\n"
    "  PG0 to PG7: Priority group membership (comma separated list of priorities)\n"
    "  PG15      : PG15 group membership (required on RoCE ports only)\n\n"
    "  Common Rules:\n"
    "  1. Priority values are 0-7.\n"
    "  2. Each priority belongs to one and only one priority group.\n"
    "  3. All priorities appear once in PG0-PG7 or PG15.\n"
    "  4. Use \"-\" for an empty priority group.\n"
    "  5. A PFC priority stands alone in its priority group.\n"
    "  6. A priority group with priorities should get a non-zero bandwidth (SetCnaPGBW).\n\n"
    "  FCoE & iSCSI Specific Rules:\n"
    "  1. At most two PFC priorities.\n"
    "  2. A PFC priority must match the FCoE, respectively iSCSI, priority when that protocol runs.\n\n"
    "  NIC-only Adapter Specific Rules:\n"
    "  1. One PFC priority.\n\n"
    "  RoCE Specific Rules:\n"
    "  1. The RoCE priority is the PFC priority and stands alone in its PG (PG0-PG7 or PG15).\n"
    "  2. All non-RoCE priorities are together in one other PG.\n";
const char* const kSetBandwidthHelp =
    "SetCnaPGBW <WWPN|MAC> <BW0> <BW1> <BW2> <BW3> <BW4> <BW5> <BW6> <BW7>\nor\n"
    "SetPGBW <WWPN|MAC> <BW0> <BW1> <BW2> <BW3> <BW4> <BW5> <BW6> <BW7>\n"
    "  WWPN      : World Wide Port Name of FCoE function on port\n  MAC       : MAC Address of function on port\n"
    "  BW0 to BW7: Bandwidth %% for priority group 0 to 7 (range: 0-100)\n\n  RULES:\n"
    "  1. Bandwidths BW0 to BW7 must add up to 100%%\n"
    "  2. Bandwidths should only be assigned to PGs with assigned priorities.\n";

// The offset counts bytes, not words. The result is signed so that a word with all bits set
// compares equal to -1, which ShowPgInfo relies on for the active PFC priority.
int32_t W(const uint8_t* r, uint32_t offset) { return static_cast<int32_t>(plat::LoadU32(r, offset)); }
std::string ListOrDash(int32_t bitmap) { return bitmap == 0 ? "-" : PriorityListText(bitmap); }

// The adapter's channel mode, when the library reads it.
bool ChannelMode(RM_HostAddr host, const HBA_WWN& port, uint32_t* mode) {
  // The library fills this as raw bytes, and the mode is read from its first word. The alignment
  // lets the buffer be used as 32-bit words.
  alignas(4) uint8_t record[32] = {};
  if (RMCALL(RM_GetChannelMgmtCNAInfo)(host, port, record) != 0) return false;
  *mode = plat::LoadU32(record, 0);
  return true;
}

int32_t ReadCee(RM_HostAddr host, const HBA_WWN& port, std::vector<uint8_t>* block) {
  // Sizes the block and clears it before the call, so the library has the full kSize bytes to
  // write into and no values from an earlier read survive.
  block->assign(CeeParams::kSize, 0);
  return RMCALL(RM_CNA_GetCEE_Params)(host, port, block->data());
}

// The protocol priorities of a TLV slot, with the labels of one section.
void PrintAppPriorities(const uint8_t* tlv, const char* const labels[4]) {
  for (uint32_t i = 0; i < CeeParams::kTlvCount; ++i) {
    const uint8_t* e = tlv + CeeParams::kTlvEntries + CeeParams::kTlvEntrySize * i;
    const int32_t selector = W(e, 0), protocol = W(e, 4), bitmap = W(e, 12);
    // The first entry with no protocol or no priorities ends the list, and later slots are not
    // looked at.
    if (protocol == 0 || bitmap == 0) break;
    const char* label = nullptr;
    // The iSCSI number counts only together with selector 1, whereas the others are matched by
    // protocol alone. FCoE and FIP share a label, so a port that lists both gets two FCoE lines.
    // An unknown protocol keeps a null label and is skipped without ending the loop.
    if (selector == 1 && protocol == static_cast<int32_t>(kProtocolIscsi)) label = labels[0];
    else if (protocol == static_cast<int32_t>(kProtocolFcoe) || protocol == static_cast<int32_t>(kProtocolFip)) label = labels[1];
    else if (protocol == static_cast<int32_t>(kProtocolRoce)) label = labels[2];
    else if (protocol == static_cast<int32_t>(kProtocolRocev2)) label = labels[3];
    if (label) Out("%s%s", label, PriorityListText(bitmap).c_str());
  }
}

void PrintPgTable(const uint8_t* pg, const char* header, bool pg15) {
  // The header is itself a format string with one %c, which receives the percent sign. A new
  // header passed in must keep exactly that one conversion.
  Out(header, '%');
  Out(" ----\t\t----------\t------------------\n");
  // Bandwidths and memberships are two parallel arrays of eight words, so group 3 is read 12 bytes
  // past the start of each. PG15 lies outside them, has no bandwidth and gets its own row below.
  for (uint32_t i = 0; i < 8; ++i)
    Out(" %d\t\t%d\t\t%s\n", i, W(pg, CeeParams::kPgBandwidth + 4 * i),
        ListOrDash(W(pg, CeeParams::kPgMembership + 4 * i)).c_str());
  if (pg15) Out(" 15\t\tn/a\t\t%s\n", ListOrDash(W(pg, CeeParams::kPg15)).c_str());
}

int32_t ShowPgInfo(RM_HostAddr host, CommandArgs& args) {
  if (!IsDcbSupported(host, args.port) || !IsPgSupported(host, args.port)) {
    Out("\nERROR: Priority groups not supported on this adapter or current adapter configuration.\n");
    return kStatusNotSupported;
  }
  uint32_t mode = 0;
  // Under NPAR the configured half is left out. If the mode cannot be read, the test is false and
  // both halves are shown.
  const bool hideConfigured = ChannelMode(host, args.port, &mode) && mode == kChannelModeNpar;
  PortProtocols protocols;
  if (const int32_t s = PortTypeOrReport(host, args.port, &protocols); s != 0) return s;
  const bool pg15 = IsPg15Supported(host, args.port);
  const bool pfc = IsPfcSupported(host, args.port);
  std::vector<uint8_t> block;
  if (const int32_t s = ReadCee(host, args.port, &block); s != 0) {
    // When DCB is not available, the status text says enough, so the general message is reserved
    // for other failures.
    if (s != kStatusDcbNotAvailable) Out("\nERROR: Unable to get PG info.\n");
    PrintRmError(s);
    return s;
  }
  const uint8_t* c = block.data();
  Out("\n\n Active Settings\n");
  Out(" ---------------\n");
  if (pfc) {
    Out(" PFC State\t\t: %s\n", W(c + CeeParams::kOperPfc, CeeParams::kPfcEnabled) ? "Enabled" : "Disabled");
    // Here -1 means that no active value exists, which differs from an empty mask. The configured
    // value further down has no such case.
    const int32_t active = W(c + CeeParams::kOperPfc, CeeParams::kPfcBitmap);
    Out(" PFC Priority\t\t: %s", active == -1 ? "n/a" : PriorityListText(active).c_str());
  }
  if (!protocols.nicOnly) {
    // The order must match the indexes used in PrintAppPriorities: iSCSI, FCoE, RoCE, RoCEv2. Each
    // label begins with a newline because the line printed before it has not been ended.
    const char* labels[4] = {"\n iSCSI Priority\t\t: ", "\n FCoE Priority\t\t: ", "\n RoCE Priority\t\t: ",
                             "\n RoCEv2 Priority\t\t: "};
    PrintAppPriorities(c + CeeParams::kOperTlv, labels);
  }
  PrintPgTable(c + CeeParams::kOperPg, "\n\n PGID\t\tBandwidth%c\tPriority-Membership\n", pg15);
  if (!hideConfigured) {
    const uint8_t* admin = c + CeeParams::kAdminPg;
    Out("\n\n Configured Settings\n");
    Out(" -------------------\n");
    if (pfc) {
      Out(" PFC State\t\t\t: %s\n", W(c + CeeParams::kAdminPfc, CeeParams::kPfcEnabled) ? "Enabled" : "Disabled");
      Out(" PFC Priority\t\t\t: %s", PriorityListText(W(c + CeeParams::kAdminPfc, CeeParams::kPfcBitmap)).c_str());
    }
    if (!protocols.nicOnly) {
      const char* labels[4] = {"\n iSCSI Priority\t\t\t: ", "\n FCoE Priority\t\t\t: ", "\n RoCE Priority\t\t\t: ",
                               "\n RoCEv2 Priority\t\t: "};
      PrintAppPriorities(c + CeeParams::kAdminTlv, labels);
    }
    Out("\n Max Configurable PGs\t\t: %d\n", W(admin, CeeParams::kPgMaxGroups));
    PrintPgTable(admin, "\n PGID\t\tBandwidth%c\tPriority-Membership\n", pg15);
  }
  return 0;
}

int32_t PORTCMD_GetPgInfo(CommandArgs& args) { return ShowPgInfo(GetHostHandle(), args); }

// Groups are read-only on NPAR and UFP adapters.
bool PgWritable(RM_HostAddr host, const HBA_WWN& port) {
  uint32_t mode = 0;
  // A mode that cannot be read does not count as read-only, so the two support checks decide alone
  // in that case. UFP blocks writing here, yet ShowPgInfo still prints its configured settings.
  const bool readOnly = ChannelMode(host, port, &mode) && (mode == kChannelModeNpar || mode == kChannelModeUfp);
  return IsDcbSupported(host, port) && IsPgSupported(host, port) && !readOnly;
}

// Both set commands: 0 and the port's protocols, or the status after the
// message (2 when the groups cannot be written here).
int32_t WritablePortOrReport(RM_HostAddr host, const HBA_WWN& port, PortProtocols* protocols) {
  if (!PgWritable(host, port)) {
    Out("\nERROR: Priority groups not supported or read only on this adapter or current adapter configuration.\n");
    return kStatusNotSupported;
  }
  return PortTypeOrReport(host, port, protocols);
}

int32_t PORTCMD_SetDcbPriority(CommandArgs& args) {
  auto usage = [] { Out("%s", kSetPriorityHelp); };
  // Ten arguments are the port, the PFC list and PG0 to PG7; an eleventh is PG15. This test needs
  // no adapter, and it also guarantees that the indexes up to 9 used below exist.
  if (args.count < 10) {
    Out("\nERROR: Incorrect number of parameters\n\n");
    usage();
    return 4;
  }
  const RM_HostAddr host = GetHostHandle();
  PortProtocols protocols;
  if (const int32_t s = WritablePortOrReport(host, args.port, &protocols); s != 0) return s;
  const bool pfc = IsPfcSupported(host, args.port);
  const bool pg15 = IsPg15Supported(host, args.port);
  const char* countError = nullptr;
  // Whether PG15 is required or forbidden depends on the port, so this waits until the port has
  // been queried. Once it passes, the count is exactly 11 with PG15 and exactly 10 without, which
  // makes reading args.args[10] valid in the PG15 branch.
  if (pg15 && args.count < 11) countError = "Priority Group 15 must be specified on this port.";
  else if (args.count > 11) countError = "Too many arguments (PGs) specified.";
  else if (!pg15 && args.count == 11) countError = "PG15 cannot be specified on this port or current port configuration.";
  if (countError) {
    Out("\nERROR: %s\n\n", countError);
    if (args.count > 11) usage();
    return 4;
  }
  int groupsUsed = 0;
  for (int i = 0; i < 8; ++i)
    if (std::strcmp(args.args[2 + i], "-") != 0) ++groupsUsed;
  std::vector<uint8_t> block;
  if (const int32_t s = ReadCee(host, args.port, &block); s != 0) {
    if (s == kStatusDcbNotAvailable) {
      PrintRmError(s);
    } else {
      Out("\nERROR: Unable to get existing PG settings.\n");
    }
    return s;
  }
  const uint8_t* admin = block.data() + CeeParams::kAdminPg;
  const int32_t maxGroups = W(admin, CeeParams::kPgMaxGroups);
  // The limit comes from the adapter's configured section and counts the groups not typed as "-".
  // Ports with PG15 are exempt from it.
  if (!pg15 && groupsUsed > maxGroups) {
    Out("\nERROR: Only %d priority groups can be configured on this port.\n", maxGroups);
    return 1;
  }
  int32_t pfcBitmap = 0;
  // Without PFC support the second argument is still required by the count but is not parsed, and
  // the mask stays 0.
  if (pfc) {
    pfcBitmap = ParsePriorityList(args.args[1]);
    if (pfcBitmap < 0) {
      Out("\nERROR: Invalid PFC priority. Valid range is 0 to 7");
      return 4;
    }
    const int count = CountPriorities(static_cast<uint32_t>(pfcBitmap));
    if (protocols.nicOnly && count > 1) {
      Out("\nERROR: Only one PFC priority can be configured on this port.\n");
      return 4;
    }
    if (count > 2) {
      Out("\nERROR: Only two PFC priorities can be configured on this port.\n");
      return 4;
    }
  }
  // Slots 0 to 7 hold PG0 to PG7 and slot 8 holds PG15. Slot 8 stays 0 on ports without PG15, so
  // it can be copied into the record unconditionally.
  int32_t groups[9] = {};
  int32_t all = 0;
  bool bandwidthWarning = false;
  for (int i = 0; i < 8; ++i) {
    groups[i] = ParsePriorityList(args.args[2 + i]);
    if (groups[i] < 0) {
      Out("\nERROR: Invalid priority for PG%d (must be 0-7).\n", i);
      return 4;
    }
    // This compares the new membership with the bandwidth configured now. A group that gains
    // priorities but has 0 bandwidth leads to a warning after success, not a refusal, because
    // bandwidths are set by a separate command.
    if (groups[i] != 0 && W(admin, CeeParams::kPgBandwidth + 4 * i) == 0) bandwidthWarning = true;
    all |= groups[i];
  }
  if (pg15) {
    const char* text = args.args[10];
    // The length test rejects lists such as "3,4" before parsing, leaving a single character for
    // ParsePriorityList to judge.
    if (std::strlen(text) != 1) {
      Out("\nERROR: Only a single priority can be specified for PG15.\n");
      return 4;
    }
    groups[8] = ParsePriorityList(text);
    if (groups[8] < 0) {
      Out("\nERROR: Invalid priority for PG15 (must be 0-7).\n");
      return 4;
    }
    all |= groups[8];
  }
  // Joining the masks proves that no priority is left out: 0x0F and 0xF0 give 0xFF, while 0x0F and
  // 0x70 give 0x7F and are refused. A priority given twice does not show here, which is why the
  // pairwise comparison below is needed as well.
  if (all != 0xFF) {
    Out("\nERROR: All priorities 0-7 must be assigned to a priority group (PG0-PG7).\n");
    return 4;
  }
  if (pfc) {
    for (int i = 0; i < (pg15 ? 9 : 8); ++i) {
      const int32_t g = groups[i];
      // Refuses a group that mixes PFC and other priorities. With a PFC mask of 0x08, a group of
      // 0x0C has 0x08 inside the mask and 0x04 outside it, so both tests hold and it is rejected;
      // 0x08 or 0x04 alone passes.
      if ((g & pfcBitmap) != 0 && (g & ~pfcBitmap) != 0) {
        if (i == 8)
          Out("\nERROR: PG15's priorities must be either a single PFC priority or non-PFC priorities.\n");
        else
          Out("\nERROR: PG%d's priorities must be either a single PFC priority or non-PFC priorities.\n", i);
        return 4;
      }
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (pg15 && (groups[i] & groups[8]) != 0) {
      Out("\nERROR: Priority groups %d and 15 have duplicate priorities.\n", i);
      return 4;
    }
    // Starting at i + 1 compares each pair of groups once and reports the lower number first. PG15
    // is compared separately above because its slot is not part of this range.
    for (int j = i + 1; j < 8; ++j) {
      if ((groups[i] & groups[j]) != 0) {
        Out("\nERROR: Priority groups %d and %d have duplicate priorities.\n", i, j);
        return 4;
      }
    }
  }
  // Eight memberships, PG15, three zero words. The two writes stand on
  // their own: a failing PFC write leaves the groups written.
  int32_t record[12] = {};
  for (int i = 0; i < 9; ++i) record[i] = groups[i];
  int32_t status = RMCALL(RM_CNA_SetPGPriorityBitmapsExt)(host, args.port, record);
  // The PFC mask is sent after the groups have been accepted, and not at all on ports without PFC.
  // If this second write fails, its own message comes first and the common failure exit follows.
  if (status == 0 && pfc) {
    int32_t change[15] = {};
    change[0] = pfcBitmap;
    change[2] = change[3] = change[4] = -1;
    status = RMCALL(RM_CNA_SetPFC)(host, args.port, change);
    if (status != 0) Out("\nERROR: Unable to set port's PFC priority.\n");
  }
  if (status != 0) {
    Out("ERROR: Unable to set port's priority group priorities.\n");
    PrintRmError(status);
    return status;
  }
  Out("\nSuccessfully set port's PFC and priority group priorities.\n");
  Out("These settings will only be used when not provided by the switch.\n");
  Out("If necessary, update any protocol priorities to align with new PFC and PG settings.\n");
  if (bandwidthWarning) Out("\nWarning: Update PG bandwidths for PGs assigned priorities, but 0 bandwidth.\n");
  return 0;
}

int32_t PORTCMD_SetCnaPGBW(CommandArgs& args) {
  // Nine arguments are the port and one bandwidth for each of the eight groups, so an unused group
  // must be given as 0.
  if (args.count != 9) {
    Out("\nERROR: Incorrect number of parameters\n\n");
    Out("%s\n", kSetBandwidthHelp);
    return 1;
  }
  const RM_HostAddr host = GetHostHandle();
  PortProtocols protocols;
  if (const int32_t s = WritablePortOrReport(host, args.port, &protocols); s != 0) return s;
  int32_t bandwidths[8] = {};
  uint64_t sum = 0;
  for (int i = 0; i < 8; ++i) {
    const std::optional<int64_t> read = WholeDecimal(args.args[1 + i]);
    if (!read || *read < 0) {
      Out("\nERROR: Bad bandwidth value specified for PG%d", i);
      return 4;
    }
    const uint64_t n = static_cast<uint64_t>(*read);
    // Checking each value before adding it keeps the sum at 800 at most and makes the narrowing
    // cast exact. The total alone would not do, since the library receives the values one by one.
    if (n > 100) {
      Out("\nERROR: Bandwidth for PG%d must be between 0 to 100.", i);
      return 4;
    }
    bandwidths[i] = static_cast<int32_t>(n);
    sum += n;
  }
  if (sum != 100) {
    Out("\nERROR: Bad bandwidth values specified. All bandwidths must add up to 100%%\n");
    return 4;
  }
  bool warning = false;
  int32_t members[12] = {};
  // The membership is read just to decide on the warning. If the read fails, the bandwidths are
  // still written and no warning appears.
  if (RMCALL(RM_CNA_GetPGPriorityBitmaps)(host, args.port, members, 1) == 0)
    for (int i = 0; i < 8; ++i) warning |= bandwidths[i] != 0 && members[i] == 0;
  const int32_t status = RMCALL(RM_CNA_SetPGBandwidth)(host, args.port, bandwidths);
  if (status != 0) {
    Out("\nERROR: Setting of PG bandwidths failed\n");
    PrintRmError(status);
    return status;
  }
  Out("\nSuccessfully set priority group bandwidths.\n");
  Out("These bandwidths will only be used when not provided by the switch.\n");
  if (warning) Out("\nWarning: Update priorities for the PGs assigned bandwidth, but no priorities.\n");
  return 0;
}

// The two names of each setter share a handler and a help text, so a change to either setter
// affects both spellings.
constexpr CommandEntry kPgCommands[] = {
    {"getpginfo", 9, 1, kNoLimit, kPortArg, PORTCMD_GetPgInfo, kGetHelp},
    {"setceepriority", 9, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetDcbPriority, kSetPriorityHelp},
    {"setcnapgbw", 10, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetCnaPGBW, kSetBandwidthHelp},
    {"setdcbpriority", 9, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetDcbPriority, kSetPriorityHelp},
    {"setpgbw", 7, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetCnaPGBW, kSetBandwidthHelp},
};

}  // namespace

std::span<const CommandEntry> PgCommands() { return kPgCommands; }

}  // namespace portcmd::commands
