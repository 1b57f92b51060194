// LUN priority and virtual-machine identifier commands: the Brightway
// (optimized-access) LUNs behind a target with their priority levels and
// values, setting one LUN's or every LUN's Brightway state and priority,
// the fabric's priority groups, and the mappings of virtual machines to
// priority groups.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/AdapterQueries.h"
#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "cli/Usage.h"
#include "commands/ArgForms.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

// The handlers return kBadArgument and kBadPort themselves; kNoConfigurationEntry, kLinkDown and
// kNoSwitchLevels are compared with what the management library returns, so their values must stay
// equal to the library's statuses.
constexpr int32_t kBadArgument = 4;
constexpr int32_t kBadPort = 5;
constexpr int32_t kNoConfigurationEntry = 22;
constexpr int32_t kLinkDown = 351;
constexpr int32_t kNoSwitchLevels = 376;
constexpr uint32_t kDriverParamRoom = 52;
// Sixteen bytes ahead of the ranges, then four two-byte pairs: 16 + 4 * 2 = 24. This size and
// kMostLevels must change together, or Levels::high and Levels::low would read past the record.
constexpr size_t kLevelRecordBytes = 24;
constexpr size_t kMostLevels = 4;  // the pairs a level record holds
constexpr uint32_t kHighestValue = 127;
constexpr uint32_t kSetBoth = 2;  // driver and configuration
// Doubles as a marker in the LUN number space, so ReadLun refuses 4294967295 typed as a number;
// the highest LUN it accepts is 4294967294.
constexpr uint32_t kAllLuns = 0xFFFFFFFFu;

constexpr const char* kBadPortFormat = "\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n";

void Usage(const CommandArgs& args) { PrintCommandHelp(0, args.entry->name, nullptr); }

// Passes the message as data to "%s", so a percent sign in it would print literally, and hands the
// status back so that a handler can print, show its help and return in one statement.
int32_t Refuse(const CommandArgs& args, const char* message, int32_t status) {
  Out("%s", message);
  Usage(args);
  return status;
}

// A decimal 0 or 1 with nothing after it.
std::optional<uint32_t> ReadZeroOrOne(const char* text) {
  // The second character is looked at only when the first is a digit, so an empty text ends at its
  // terminator. "1" gives 1; "01", "1 " and "" give nullopt.
  if ((text[0] == '0' || text[0] == '1') && text[1] == '\0') return static_cast<uint32_t>(text[0] - '0');
  return std::nullopt;
}

// ---- the Brightway argument steps ---------------------------------------------------

// The initiator of a Brightway command: the vport=<WWPN> argument after the
// port, or the port itself; 'next' indexes the target argument.
struct Initiator {
  HBA_WWN wwn{};
  bool vportGiven = false;
  int32_t next = 1;
};

// Looks only at the argument straight after the port, and tests the count before indexing it. Both
// handlers rely on this answer to know whether their later arguments have moved along by one.
bool HasVportOption(const CommandArgs& args) { return args.count > 1 && ParseNameValue(args.args[1]).has_value(); }

// The vport option read: nullopt after a refusal (its status in *refusal).
std::optional<Initiator> ReadInitiator(const CommandArgs& args, RM_HostAddr host, int32_t* refusal) {
  Initiator out;
  out.wwn = args.port;
  if (!HasVportOption(args)) return out;
  // Outside CIM mode a non-zero support kind ends the command with status 1, and no line is
  // printed here. The test comes after the early return above, so a command without the option
  // never makes this query.
  if (!Run().cimMode && GetVmSupportKind(host, args.port) != 0) {
    *refusal = 1;
    return std::nullopt;
  }
  // A malformed vport name gives status 1, while a malformed target gives kBadPort in the
  // handlers. The dereference holds because HasVportOption has already found a value in this same
  // argument.
  if (!ParsePortId(ParseNameValue(args.args[1])->value, &out.wwn)) {
    *refusal = Refuse(args, kBadPortFormat, 1);
    return std::nullopt;
  }
  out.vportGiven = true;
  out.next = 2;
  return out;
}

// 0 when the adapter prioritises LUNs; else the status after its lines.
int32_t CheckLunPriorityFeature(RM_HostAddr host, const HBA_WWN& port, const char* unsupported) {
  uint32_t value = 0;
  // There are two ways to fail: the query itself fails and its status is passed on, or it succeeds
  // with a value other than 1 and the caller's own wording is printed with kStatusNotSupported.
  // Both print here, so callers just return the status.
  if (const int32_t status = RMCALL(RM_GetHBAFeature)(host, port, kFeatureTidemark, &value); status != 0) {
    Out("\nERROR: unable to determine if LUN level prioritization is supported\n");
    PrintRmError(status);
    return status;
  }
  if (value == 1) return 0;
  Out("%s", unsupported);
  PrintRmError(kStatusNotSupported);
  return kStatusNotSupported;
}

// The driver's Brightway switch (parameter EnableBway, absent: off): the
// read's status, 1 when the grown table cannot be had.
int32_t IsBwayEnabled(RM_HostAddr host, const HBA_WWN& port, bool* enabled) {
  // *enabled is written only when the read succeeds, so callers start it at false and look at the
  // returned status first. A missing parameter counts as off, not as an error.
  std::vector<RM_DriverParamEntry> table;
  const TableRead read = ReadDriverParamTable(host, port, false, kDriverParamRoom, table);
  // Status 193 becomes 1 whether or not the table was grown; read.grown decides only whether the
  // buffer message is printed before the caller adds its own lines.
  if (read.status == 193) {
    if (read.grown) Out("\nERROR: Unable to allocate buffer\n");
    return 1;
  }
  if (read.status != 0) return read.status;
  *enabled = std::any_of(table.begin(), table.end(), [](const RM_DriverParamEntry& e) {
    // The name field may be full with no terminator, hence the bounded length. Requiring exactly
    // 10 characters before comparing keeps a longer name that merely begins with EnableBway from
    // matching.
    return strnlen(e.Name, sizeof e.Name) == 10 && std::memcmp(e.Name, "EnableBway", 10) == 0 && e.CurrentValue == 1;
  });
  return 0;
}

// The switch's priority levels (RM_GetPriorityLevelList).
struct Levels {
  // Word 0 holds the default priority and word 4 the number of levels; the ranges start at byte 16
  // as (high, low) pairs. Level 3 ends at byte 17 + 2 * 3 = 23, the last of the record. Starting
  // from zeros makes count() read 0 if the library writes nothing.
  uint8_t record[kLevelRecordBytes] = {};
  int32_t status = 0;
  uint32_t defaultPriority() const { return plat::LoadU32(record, 0); }
  uint32_t count() const { return plat::LoadU32(record, 4); }
  // The reported count may exceed the four pairs the record has, so loops over the ranges use this
  // capped number; count() stays uncapped for the tests that pick level names.
  size_t held() const { return std::min<size_t>(count(), kMostLevels); }
  uint8_t high(size_t level) const { return record[16 + 2 * level]; }
  uint8_t low(size_t level) const { return record[17 + 2 * level]; }
  // The first level whose range holds 'value'.
  std::optional<size_t> holding(uint32_t value) const {
    // With a count of 0 the loop does not run and the result is nullopt, the same as for a value
    // between ranges. Callers that must tell the two apart test count() first.
    for (size_t level = 0; level < held(); ++level)
      if (value >= low(level) && value <= high(level)) return level;
    return std::nullopt;
  }
  // Levels are named from the lowest index up, and the names depend on how many there are: one is
  // Medium; two are Medium, High; three are Low, Medium, High. A fourth is also called High.
  // PriorityValue uses the same order for two or more levels, so change both together.
  const char* name(size_t level) const {
    if (level == 0) return count() >= 3 ? "Low" : "Medium";
    if (level == 1) return count() == 2 ? "High" : "Medium";
    return "High";
  }
};

// Keeps the status inside the result instead of failing, because the two commands treat a failed
// read differently: the listing goes on with a warning, while setting a priority may still accept
// a number.
Levels ReadLevels(RM_HostAddr host, const HBA_WWN& port) {
  Levels levels;
  levels.status = RMCALL(RM_GetPriorityLevelList)(host, port, levels.record);
  return levels;
}

// ---- getlunbwayconfig ---------------------------------------------------------------------

constexpr size_t kOasListHeader = 8;

// RM_GetOASLunListV2 with room for one entry, grown once on 7 or 191 (the
// room and count are the list's second word); nullopt when the room for the
// reported count cannot be had.
std::optional<int32_t> ReadBrightwayLuns(RM_HostAddr host, const HBA_WWN& port, const Initiator& initiator,
                                         const HBA_WWN& target, uint32_t option, std::vector<uint8_t>& list) {
  // Writes the capacity into the second word each time the list is resized, since the library
  // reads its room from there. The size and that word must agree, or the library could write
  // beyond the buffer.
  auto room = [&](uint32_t count) {
    if (!MakeZeroedRoom(list, kOasListHeader, count, sizeof(RM_OASLunEntryV2))) return false;
    plat::StoreU32(list.data(), 4, count);
    return true;
  };
  // Takes list.data() afresh on each call, because growing the vector may move its storage.
  auto ask = [&] {
    return static_cast<int32_t>(
        RMCALL(RM_GetOASLunListV2)(host, port, initiator.wwn, target, option, list.data()));
  };
  if (!room(1)) return std::nullopt;
  const int32_t status = ask();
  if (status != 7 && status != 191) return status;
  // The needed count is read out and passed by value before room() rebuilds the list that holds
  // it.
  if (!room(plat::LoadU32(list.data(), 4))) return std::nullopt;
  // The list is grown once only. If it has outgrown the new room by now, the second 7 or 191 goes
  // back to the caller as an ordinary failure.
  return ask();
}

void PrintLevelLine(const Levels& levels) {
  // Counts above 3 are folded into the three-name line, so the default case is reached only for 0,
  // where plain numbers from 0 to 127 apply instead of levels.
  switch (std::min<uint32_t>(levels.count(), 3)) {
    case 3:
      Out("\nSupported Priority Levels: %s, %s, %s\n", "High", "Medium", "Low");
      break;
    case 2:
      Out("\nSupported Priority Levels: %s, %s\n", "High", "Medium");
      break;
    case 1:
      Out("\nSupported Priority Levels: %s\n", "Medium");
      break;
    default:
      Out("\nSupported Priority Levels: N/A\n");
      Out("\nSupported Priority Values: 0 - 127\n");
  }
}

// Gathered over all printed rows, so that each warning appears once below the table however many
// rows cause it.
struct RowWarnings {
  bool zeroValue = false;
  bool outOfRange = false;
};

void PrintBrightwayRow(const RM_OASLunEntryV2& e, const Levels& levels, RowWarnings& warnings) {
  // Prints the eight bytes as four groups, a space following each second byte: 00 01 00 00 00 00
  // 00 00 comes out as "0001 0000 0000 0000 ".
  for (int b = 0; b < 8; ++b) Out(b % 2 == 1 ? "%02x " : "%02x", e.fcpLun[b]);
  Out("   ");
  Out("%-4d", static_cast<int>(plat::LoadU32(e.osLun, 0)));
  Out("     ");
  const uint32_t stored = e.priority;
  const char* name = "N/A";
  // Where levels exist, the column shows the top of the matching range and not the stored byte:
  // with a range of 32 to 63, a stored 40 is shown as 63. With no levels, or no matching range,
  // the stored value is shown as it is.
  uint32_t shown = stored;
  bool outOfRange = false;
  if (levels.count() != 0) {
    if (const std::optional<size_t> level = levels.holding(stored)) {
      name = levels.name(*level);
      shown = levels.high(*level);
    } else {
      outOfRange = true;
    }
  }
  warnings.outOfRange = warnings.outOfRange || outOfRange;
  Out("%-11s", name);
  Out("%d", static_cast<int>(shown));
  // A stored 0 means that the driver's default applies, so the row itself is not marked out of
  // range; the default priority is checked against the ranges instead. The table-wide flag above
  // is still set when no range holds 0.
  if (stored != 0 && outOfRange) Out(" (Out of range)");
  if (stored == 0) {
    warnings.zeroValue = true;
    if (levels.count() != 0 && !levels.holding(levels.defaultPriority())) Out(" (BwayPriority out of range)");
  }
  Out("\n");
}

constexpr const char* kGetUnsupported = "\nERROR: LUN level prioritization not supported by the adapter or host.\n";

int32_t GetLunBwayConfig(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  // With the vport option four arguments are needed: port, vport, target and option. Testing this
  // before ReadInitiator refuses a short command before the virtual-machine support query is made.
  if (HasVportOption(args) && args.count < 4)
    return Refuse(args, "\nERROR: Insufficient number of parameters\n", kBadArgument);
  int32_t refusal = 1;
  const std::optional<Initiator> initiator = ReadInitiator(args, host, &refusal);
  if (!initiator) return refusal;
  // Guards both reads below, at next and next + 1, for the form with the vport option and the form
  // without it.
  if (initiator->next + 1 >= args.count)
    return Refuse(args, "\nERROR: Insufficient number of parameters\n", kBadArgument);
  HBA_WWN target{};
  if (!ParsePortId(args.args[initiator->next], &target)) {
    Out("%s%s", kBadPortFormat, kValidPortFormatsText);
    return kBadPort;
  }
  const std::optional<uint32_t> option = ReadZeroOrOne(args.args[initiator->next + 1]);
  if (!option) return Refuse(args, "\nERROR: Invalid option value specified\n\n", kBadArgument);
  if (const int32_t status = CheckLunPriorityFeature(host, args.port, kGetUnsupported); status != 0) return status;

  bool enabled = false;
  if (const int32_t status = IsBwayEnabled(host, args.port, &enabled); status != 0) {
    Out("\nERROR: PORTCMD_GetLunBwayConfig: RM_GetDriverParams call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  if (!enabled) {
    Out("\nERROR: Brightway is currently disabled. Use the SetDriverParam command to\n");
    Out("       set the EnableBway driver parameter\n");
    PrintRmError(1);
    return 1;
  }
  // A failed level read does not stop the listing. The LUNs are still fetched and printed, and the
  // reason is given below the table; kNoSwitchLevels is left out of the warnings, being a plain
  // answer that the switch has no levels.
  const Levels levels = ReadLevels(host, args.port);
  const bool linkDown = levels.status == kLinkDown;
  const bool levelsUnavailable = levels.status != 0 && !linkDown && levels.status != kNoSwitchLevels;

  std::vector<uint8_t> list;
  const std::optional<int32_t> read = ReadBrightwayLuns(host, args.port, *initiator, target, *option, list);
  if (!read) {
    Out("\nERROR: Unable to allocate buffer\n\n");
    return 1;
  }
  const int32_t status = *read;
  // Status 22 on a read from the configuration (option 1) means nothing is stored there yet, so it
  // yields an empty table. With option 0 the same status is an error like the rest.
  const bool noConfiguration = status == kNoConfigurationEntry && *option == 1;
  // Other failures print the library's status but return 1, so the exit status does not carry the
  // library's code.
  if (status != 0 && !noConfiguration) {
    PrintRmError(status);
    return 1;
  }
  PrintLevelLine(levels);
  Out("\n                              Priority   Priority");
  Out("\n      FCP_LUN        OS_LUN   Level      Value   ");
  Out("\n------------------- -------- ---------- ----------\n");
  RowWarnings warnings;
  if (!noConfiguration) {
    // Caps the reported count by what the buffer can really hold, since the library may report
    // more entries than it had room to write. With room for 10 entries and a reported 12, ten are
    // read.
    const uint32_t held = static_cast<uint32_t>((list.size() - kOasListHeader) / sizeof(RM_OASLunEntryV2));
    const uint32_t count = std::min(plat::LoadU32(list.data(), 4), held);
    for (uint32_t i = 0; i < count; ++i) {
      // Copied out because the list is a plain byte buffer, and an entry inside it need not be
      // aligned for its struct.
      RM_OASLunEntryV2 e;
      std::memcpy(&e, list.data() + kOasListHeader + i * sizeof e, sizeof e);
      // Entries whose state is 0 are skipped entirely, so they raise no warnings either.
      if (e.oasState != 0) PrintBrightwayRow(e, levels, warnings);
    }
  }
  if (warnings.zeroValue) {
    Out("\nWarning: A priority value of 0 indicates the LUN will use the current priority\n");
    Out("value specified by the BwayPriority driver parameter (%d)\n", static_cast<int>(levels.defaultPriority()));
  }
  if (warnings.outOfRange) {
    Out("\nWarning: Out of range priority value(s) detected. Use the SetLunBwayConfig\n");
    Out("command to set a supported priority level or value within the supported range\n");
  }
  if (linkDown) {
    Out("\nWarning: The Link is down. Unable to retrieve priority range levels from\n");
    Out("the switch\n");
  }
  if (levelsUnavailable) Out("\nWarning: Unable to retrieve priority range levels from the switch\n");
  // Either 0, or 22 when the configuration held no entry: the empty table was printed, yet the
  // caller still sees that status.
  return status;
}

// ---- setlunbwayconfig ---------------------------------------------------------------------

constexpr const char* kSetUnsupported = "\nERROR: LUN level prioritization not supported by host or adapter.\n";

// A priority argument: a number (decimal digits, or "0x" and hex digits),
// or a level name.
struct Priority {
  // Tells which of the two fields below is meaningful: number when true, level when false.
  bool numeric = false;
  // Kept at 64 bits so that the range test sees the real value; cut to one byte first, 300 would
  // become 44 and pass as valid.
  uint64_t number = 0;  // as typed, before it is cut to the one-byte field
  std::string level;    // lower case
};

Priority ReadPriority(const char* text) {
  Priority p;
  const std::string_view t = text;
  // Needs at least one digit after the prefix, so "0x" alone is not taken as hex.
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
                   std::all_of(t.begin() + 2, t.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  const bool decimal = IsDecimalText(t);
  if (hex || decimal) {
    p.numeric = true;
    const int base = hex ? 16 : 10;
    // Saturates: a number too long for any field is out of range.
    for (char c : t.substr(hex ? 2 : 0)) {
      const uint64_t digit = static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
      // The division tests for overflow before the multiplication can wrap. Once at UINT64_MAX the
      // number stays there, because the test holds for each further digit. "0x7f" goes 7, then 7 *
      // 16 + 15 = 127.
      p.number = p.number > (UINT64_MAX - digit) / static_cast<uint64_t>(base) ? UINT64_MAX : p.number * base + digit;
    }
    return p;
  }
  for (char c : t) p.level.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return p;
}

// The value a priority sends: nullopt after a refusal (its status in *refusal).
std::optional<uint8_t> PriorityValue(RM_HostAddr host, const HBA_WWN& port, const Priority& priority,
                                     int32_t* refusal) {
  // The switch decides which form is allowed: a name when it reports levels, a number when it
  // reports none. The levels are read anew for each command, so the answer follows the switch's
  // present state.
  const Levels levels = ReadLevels(host, port);
  // Only a name depends on the ranges, so a failed read refuses names alone. A number goes on and
  // is judged by the count in the record.
  if (levels.status != 0 && !priority.numeric) {
    Out("\nERROR: Unable to retrieve priority range levels from the switch. Execute the\n");
    Out("       command again and specify a priority value within this range: 0-127\n");
    PrintRmError(levels.status);
    *refusal = levels.status;
    return std::nullopt;
  }
  *refusal = kBadArgument;
  if (levels.count() != 0) {
    if (priority.numeric) {
      Out("\nERROR: Priority levels are supported by the switch. Execute the command\n");
      Out("       again with a valid priority level. Use the GetLunBwayConfig\n");
      Out("       command to display list of supported priority levels\n\n");
      PrintRmError(kBadArgument);
      return std::nullopt;
    }
    const bool three = levels.count() >= 3;
    size_t level = 0;
    if (priority.level == "low") {
      // Two levels are called Medium and High, so there is no Low to choose. With three or more,
      // Low is index 0.
      if (levels.count() == 2) {
        Out("\nERROR: Invalid priority level specified. Use the GetLunBwayConfig\n");
        Out("       command to display supported priority levels\n\n");
        PrintRmError(kBadArgument);
        return std::nullopt;
      }
      level = 0;
    } else if (priority.level == "medium") {
      // Medium is index 1 of three but index 0 of two, since Low is the level that drops out; High
      // moves down in the same way.
      level = three ? 1 : 0;
    } else if (priority.level == "high") {
      level = three ? 2 : 1;
    } else {
      Out("\nERROR: An invalid priority level was specified. Use the GetLunBwayConfig");
      Out("\n       command to display valid priority levels\n");
      return std::nullopt;
    }
    // Sends the top of the chosen range, the same number PrintBrightwayRow shows for that level.
    // For medium on a switch whose second range is 64 to 95, that is 95.
    return levels.high(std::min(level, kMostLevels - 1));
  }
  if (!priority.numeric) {
    Out("\nERROR: Priority levels are not supported by the switch. Execute the command\n");
    Out("       again and specify a priority value within this range: %d-%d\n\n", 0, 127);
    PrintRmError(kBadArgument);
    return std::nullopt;
  }
  // Must come before the cast below, which would otherwise wrap large numbers into the valid
  // range. Numbers that saturated in ReadPriority are caught here too.
  if (priority.number > kHighestValue) {
    Out("\nERROR: The specified priority value is out of range. Specify a value within");
    Out("\n       this range: %d-%d\n", 0, 127);
    PrintRmError(kBadArgument);
    return std::nullopt;
  }
  return static_cast<uint8_t>(priority.number);
}

// The LUN argument: every LUN, or a decimal number; nullopt for any other text.
std::optional<uint32_t> ReadLun(char* text) {
  // Lowers the case in the caller's own argument, not in a copy, so that "All" as written in the
  // help text is recognised.
  for (char* c = text; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  if (std::strncmp(text, "all", 3) == 0) return kAllLuns;
  const std::string_view t = text;
  // Ten digits are enough for a 32-bit number, and the limit keeps std::stoull from throwing on
  // overflow: 9999999999 still fits in 64 bits and is then refused by the comparison below.
  if (!IsDecimalText(t) || t.size() > 10) return std::nullopt;
  const uint64_t value = std::stoull(std::string(t));
  if (value >= kAllLuns) return std::nullopt;
  return static_cast<uint32_t>(value);
}

int32_t SetLunBwayConfig(CommandArgs& args) {
  const bool vportGiven = HasVportOption(args);
  // The order is port, optional vport, target, LUN, state, optional priority, so the LUN is
  // argument 2, or 3 after a vport.
  const int32_t lunAt = vportGiven ? 3 : 2;
  // A LUN that is no number configures nothing: refused before any call.
  std::optional<uint32_t> lun;
  // lun stays empty only when there are too few arguments to reach it. The count test after
  // ReadInitiator then returns, so *lun further down has a value.
  if (lunAt < args.count) {
    lun = ReadLun(args.args[lunAt]);
    if (!lun) return Refuse(args, "\nERROR: Invalid value specified for LUN parameter\n\n", kBadArgument);
  }
  const RM_HostAddr host = GetHostHandle();
  if (const int32_t status = CheckLunPriorityFeature(host, args.port, kSetUnsupported); status != 0) return status;
  int32_t refusal = 1;
  const std::optional<Initiator> initiator = ReadInitiator(args, host, &refusal);
  if (!initiator) return refusal;
  if (initiator->next + 2 >= args.count)
    return Refuse(args, "\nERROR: Insufficient number of parameters\n", kBadArgument);
  HBA_WWN target{};
  if (!ParsePortId(args.args[initiator->next], &target)) return Refuse(args, kBadPortFormat, kBadPort);
  const std::optional<uint32_t> state = ReadZeroOrOne(args.args[initiator->next + 2]);
  if (!state) return Refuse(args, "\nERROR: Invalid value specified for State parameter\n\n", kBadArgument);

  // The number of arguments without a priority, and so also the index of the priority when there
  // is one.
  const int32_t fixedCount = vportGiven ? 5 : 4;
  // A priority belongs only to enabling a single LUN. In the other cases an extra argument is
  // refused rather than ignored, and 0 is sent as the value.
  const bool withPriority = *state == 1 && *lun != kAllLuns;
  if (!withPriority && args.count > fixedCount) {
    Out("\nERROR: Invalid parameter list. Priority must be ommited when disabling");
    Out("\n       Brightway or when changing configuration for all LUNs.\n\n");
    PrintRmError(kBadArgument);
    return kBadArgument;
  }
  if (withPriority && args.count < fixedCount + 1)
    return Refuse(args, "\nERROR: Insufficient number of parameters\n", kBadArgument);

  bool enabled = false;
  if (const int32_t status = IsBwayEnabled(host, args.port, &enabled); status != 0) {
    Out("\nERROR: PORTCMD_SetLunBwayConfig: RM_GetDriverParams call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  // Stops here while the driver switch is off, before any priority is worked out or any setting
  // sent.
  if (!enabled) {
    Out("\nERROR: The Brightway feature is currently disabled on this port. Brightway\n");
    Out("       LUN configuration requires this feature to be enabled. Use the\n");
    Out("       SetDriverParam command to set the EnableBway driver parameter\n");
    PrintRmError(1);
    return 1;
  }
  uint8_t value = 0;
  if (withPriority) {
    const std::optional<uint8_t> chosen =
        PriorityValue(host, args.port, ReadPriority(args.args[fixedCount]), &refusal);
    if (!chosen) return refusal;
    value = *chosen;
  }
  // The all-LUNs marker becomes -1 in the signed LUN field. The state travels in the same record,
  // so one call serves both enabling and disabling.
  RM_OASLunInfo setting{1, value, {0, 0}, static_cast<int32_t>(*lun), *state};
  int32_t status =
      RMCALL(RM_SetOASLunInfo)(host, args.port, initiator->wwn, target, kSetBoth, &setting);
  if (status == 0) {
    Out("\nBrightway configuration successfully changed on the specified LUN(s)\n");
    return 0;
  }
  // Status 5 is replaced before it is printed and returned, so the message and the exit status
  // agree on 27.
  if (status == 5) status = 27;
  Out("\nERROR: Failed to change Brightway configuration on the specified LUN(s).\n");
  PrintRmError(status);
  return status;
}

// ---- the VM-identifier tables ----------------------------------------------------------

// The port argument these rows parse themselves: false after the
// invalid-format lines.
bool ParseTablePort(const char* text, HBA_WWN* port) {
  if (ParsePortId(text, port)) return true;
  Out("%s%s", kBadPortFormat, kValidPortFormatsText);
  return false;
}

// A table whose room and count are its byte 1: asked with room for
// 'first', then once more with room for the count it reports with 7.
template <class Ask>
std::optional<int32_t> ReadByteCountedTable(std::vector<uint8_t>& table, size_t header, size_t entry, uint8_t first,
                                            Ask&& ask) {
  // Failure to get the first room returns 1 as if it were a library status; nullopt stands only
  // for failure to get the larger room, which the callers turn into kNoTableRoom.
  if (!MakeZeroedRoom(table, header, first, entry)) return 1;
  // Byte 1 works both ways: it tells the library how many entries fit, and on return holds how
  // many there are. It is therefore copied out below before the table is rebuilt, then written
  // back.
  table[1] = first;
  const int32_t status = ask(table.data());
  if (status != 7) return status;
  const uint8_t count = table[1];
  if (!MakeZeroedRoom(table, header, count, entry)) return std::nullopt;
  table[1] = count;
  // There is no third try; another 7 is returned as a failure.
  return ask(table.data());
}

uint8_t HeldEntries(const std::vector<uint8_t>& table, size_t header, size_t entry) {
  // Caps the count by the entries the buffer has room for. The count is one byte, so the result is
  // at most 255 and the cast loses nothing. The table must be at least as long as its header, or
  // the subtraction would wrap.
  return static_cast<uint8_t>(std::min<size_t>(table[1], (table.size() - header) / entry));
}

// These sizes are the byte layout shared with the library. The first request for priority groups
// is 4 + 4 * 12 = 52 bytes, and for VM mappings 8 + 5 * 304 = 1528.
constexpr size_t kQfpaHeader = 4, kQfpaEntry = 12;
constexpr size_t kVmidHeader = 8, kVmidEntry = 304;
constexpr int32_t kNoTableRoom = 35;

int32_t GetQfpaPriority(CommandArgs& args) {
  HBA_WWN port{};
  if (!ParseTablePort(args.args[0], &port)) return kBadPort;
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> table;
  const std::optional<int32_t> read = ReadByteCountedTable(table, kQfpaHeader, kQfpaEntry, 4, [&](uint8_t* t) {
    return static_cast<int32_t>(RMCALL(RM_GetQFPAPriorityList)(host, port, t));
  });
  if (!read) return kNoTableRoom;
  if (*read != 0) {
    PrintRmError(*read);
    return *read;
  }
  const uint8_t count = HeldEntries(table, kQfpaHeader, kQfpaEntry);
  Out("\n\nnumber of QFPA entries : %d\n\n", count);
  // The one-byte index cannot run on forever: count is at most 255, and the loop ends when i
  // reaches it.
  for (uint8_t i = 0; i < count; ++i) {
    const uint8_t* e = table.data() + kQfpaHeader + i * kQfpaEntry;
    // Byte 4 is the group's character; bytes 0 and 1 are the two ends of its priority range.
    Out("GroupId:%c  range: 0x%x - 0x%x \n", e[4], e[0], e[1]);
  }
  return 0;
}

// Both outcomes end in a newline, and the caller adds another, so a blank line follows each
// mapping. A time that cannot be converted leaves the field empty instead of failing the listing.
std::string CalendarText(uint64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[64] = {};
  if (localtime_r(&t, &local) == nullptr || std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local) == 0)
    return "\n";
  return text;
}

int32_t GetVmidMapping(CommandArgs& args) {
  HBA_WWN port{};
  if (!ParseTablePort(args.args[0], &port)) return kBadPort;
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> table;
  const std::optional<int32_t> read = ReadByteCountedTable(table, kVmidHeader, kVmidEntry, 5, [&](uint8_t* t) {
    return static_cast<int32_t>(RMCALL(RM_GetVMIDMapping)(host, port, t));
  });
  if (!read) return kNoTableRoom;
  if (*read != 0) {
    PrintRmError(*read);
    return *read;
  }
  const uint8_t count = HeldEntries(table, kVmidHeader, kVmidEntry);
  if (count != 0)
    Out("\nVM\tUUID\t\t\t\t\tCS_CTL\tgroupId\tdelIfInact\ttimestamp\n\n");
  else
    Out("\nNo VMID mappings exists\n");
  for (uint8_t i = 0; i < count; ++i) {
    const uint8_t* e = table.data() + kVmidHeader + i * kVmidEntry;
    // The entry has 256 bytes in front, then the 16 identifier bytes (256 to 271), the 8-byte
    // timestamp at 272, and single bytes from 280: CS_CTL, the delete-if-inactive flag and the
    // group character.
    const uint8_t* u = e + 256;
    Out("VM %d : %02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", i, u[0], u[1], u[2], u[3],
        u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    Out("\t%d\t%c\t%d\t\t%s\n", e[280], e[282], e[281], CalendarText(plat::LoadU64(e, 272)).c_str());
  }
  return 0;
}

// Listed in the order of UpdateKey, since the position of a match is the index into values. The
// names are lower case because the arguments are lowered before the search.
constexpr const char* kUpdateKeys[] = {"updatetype=", "vmuuid=", "group=", "delinactive="};
enum UpdateKey { kUpdateType, kVmUuid, kGroup, kDelInactive };

int32_t UpdateVmidMapping(CommandArgs& args) {
  if (args.count < 2) return Refuse(args, "\nERROR: Missing argument.\n", kBadArgument);
  HBA_WWN port{};
  if (!ParseTablePort(args.args[0], &port)) return kBadPort;
  // Done after the port is parsed, and in place, so the values are lowered along with the names:
  // group=A reaches the library as 'a', which is why the group test below accepts only small
  // letters and '0'.
  for (int32_t i = 0; i < args.count; ++i)
    for (char* c = args.args[i]; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  // The value of each parameter kind: the text after its name.
  std::optional<std::string> values[4];
  for (int32_t i = 1; i < args.count; ++i) {
    const std::string_view text = args.args[i];
    bool known = false;
    for (int k = 0; k < 4 && !known; ++k) {
      const size_t at = text.find(kUpdateKeys[k]);
      if (at == std::string_view::npos) continue;
      // The text is copied, and a parameter given twice keeps its last value.
      values[k] = std::string(text.substr(at + std::strlen(kUpdateKeys[k])));
      known = true;
    }
    if (!known) {
      Out("\nERROR: Invalid parameter: %s\n", args.args[i]);
      return kBadArgument;
    }
  }
  // Refuses "group=" and the like without a message. The reads of character [0] below depend on
  // this check, as they take it that a given value has at least one character.
  for (const auto& value : values)
    if (value && value->empty()) return kBadArgument;
  if (!values[kUpdateType]) return kBadArgument;
  const char type = (*values[kUpdateType])[0];
  if (type < '0' || type > '3') {
    Out("\nERROR: updateFlag parameter should be a numeric value: 0 = delete, 1 = add, 2 = modify, 3 = deleta "
        "all.\n");
    return kBadArgument;
  }
  // Deleting all mappings is the one update that names no machine.
  if (type != '3' && !values[kVmUuid]) {
    Out("\nERROR: vmname parameter is required for the specified updatetype\n");
    return kBadArgument;
  }
  const bool grouped = type == '1' || type == '2';
  if (grouped && (!values[kGroup] || !values[kDelInactive])) {
    Out("\nERROR: groupId and delInactive parameters are required for the specified updatetype\n");
    return kBadArgument;
  }
  char group = 0;
  uint8_t deleteInactive = 0;
  // Checked whenever it is given, even for the delete types, which do not send it. "best effort"
  // stands for group '0'; otherwise the first character is taken as the group.
  if (values[kGroup]) {
    group = *values[kGroup] == "best effort" ? '0' : (*values[kGroup])[0];
    if (group != '0' && (group < 'a' || group > 'z')) {
      Out("\nERROR: invalid value for groupId parameter. Use GetQfpaPriority command to see valid groupIds.\n");
      return kBadArgument;
    }
  }
  if (values[kDelInactive]) {
    const char flag = (*values[kDelInactive])[0];
    if (flag != '0' && flag != '1') {
      Out("\nERROR: invalid value for delInactive parameter. Valid values are 0 or 1.\n");
      return kBadArgument;
    }
    deleteInactive = static_cast<uint8_t>(flag - '0');
  }
  // Built only after every argument has passed, as a zeroed table with exactly one entry; fields
  // that the update type does not use go out as 0.
  std::vector<uint8_t> table(kVmidHeader + kVmidEntry, 0);
  table[1] = 1;
  uint8_t* e = table.data() + kVmidHeader;
  // At most 255 characters are copied, so byte 255 stays 0 and the text ends before the identifier
  // bytes at 256.
  if (values[kVmUuid]) std::memcpy(e, values[kVmUuid]->data(), std::min<size_t>(values[kVmUuid]->size(), 255));
  e[283] = static_cast<uint8_t>(type - '0');
  if (grouped) {
    e[282] = static_cast<uint8_t>(group);
    e[280] = 5;  // CS_CTL
    e[281] = deleteInactive;
  }
  const RM_HostAddr host = GetHostHandle();
  if (const int32_t status = RMCALL(RM_UpdateVMIDMapping)(host, port, table.data()); status != 0) {
    PrintRmError(status);
    return status;
  }
  // The library may have changed the table, so the count is read again. The buffer has room for
  // (312 - 8) / 304 = 1 entry, so at most one line is printed whatever count comes back.
  const uint8_t count = HeldEntries(table, kVmidHeader, kVmidEntry);
  for (uint8_t i = 0; i < count; ++i) {
    const uint8_t* entry = table.data() + kVmidHeader + i * kVmidEntry;
    Out("VM %d   GroupId:%c  delete if inactive: %d\n", i, entry[282], entry[281]);
  }
  return 0;
}

constexpr const char* kGetConfigHelp =
    "GetLunBwayConfig <WWPN> [vport=<vPort WWPN>] <Target WWPN> <Option>\n\n  WWPN        : World Wide Port Name of "
    "any FC function on the adapter.\n  vPort WWPN  : The WWPN of an optional vPort.\n  Target WWPN : WWPN of the "
    "target connected to the LUNs.\n  Option      : {0, 1}\n    0: Get Information from Driver\n    1: Get "
    "Information from Configuration\n\n";
constexpr const char* kSetConfigHelp =
    "SetLunBwayConfig <WWPN> [vport=<vPort WWPN>] <Target WWPN> <LUN>\n                    <State> "
    "<PriorityLevel|PriorityValue>\n\n  WWPN          : World Wide Port Name of any FC function on the adapter.\n  "
    "vPort WWPN    : The WWPN of an optional vPort.\n  Target WWPN   : WWPN of the target connected to the LUNs.\n  "
    "LUN           : LUN number(OS LUN from GetBrightwayLunList) to set.\n                  Use All to disable "
    "Brightway for all LUNs\n  State         : 0=disable Brightway, 1=enable Brightway.\n  PriorityLevel : high, "
    "medium, or low (use GetLunBwayConfig for list\n                  of supported levels). Must be omitted if "
    "State=0\n  PriorityValue : A value within the range of 0-127 (only allowed if\n                  priority "
    "levels are not supported by the switch). Must\n                  be omitted if State=0\n\n";
constexpr const char* kQfpaHelp =
    "GetQfpaPriority <WWPN>\n\n  WWPN : World Wide Port Name of any FC function on the adapter.\n\n";
constexpr const char* kVmidHelp =
    "GetVmidMapping <WWPN>\n\n  WWPN : World Wide Port Name of any FC function on the adapter.\n\n";
constexpr const char* kUpdateHelp =
    " UpdateVmidMapping <WWPN> updatetype=UpdateValue [vmuuid=UUID]\n                    [group=GroupId] "
    "[delinactive=State]>\n\n  WWPN         : World Wide Port Name of any FC function on the adapter.\n  "
    "UpdateValue  : Indicates the type of update to be performed. Must be\n                 (0 = delete, 1 = add, 2 "
    "= modify, 3 = delete all)\n  UUID         : Virtual machine UUID. Not required if updtateValue = 3.\n  "
    "GroupId      : group ID value (e.g A, B, C,etc). Use GetQfpaPriority command\n                 to get list of "
    "supported GroupIDs. Only required for add\n                 and modify options(updateValue = 1 or 2).\n  "
    "State        : 0 = false, 1 = true. Only required for add and modify options\n\n";

// Handlers whose row has kPortArg use args.port, while the others parse args[0] themselves through
// ParseTablePort; a row's flags and its handler must agree on this. The second and third numbers
// match the fewest and most arguments the handler takes, such as 4 to 6 for setlunbwayconfig with
// its optional vport and priority.
constexpr CommandEntry kLunPriorityCommands[] = {
    {"getlunbwayconfig", 8, 3, 4, kPortArg, GetLunBwayConfig, kGetConfigHelp},
    {"getqfpapriority", 10, 1, 1, 0, GetQfpaPriority, kQfpaHelp},
    {"getvmidmapping", 10, 1, 1, 0, GetVmidMapping, kVmidHelp},
    {"setlunbwayconfig", 8, 4, 6, kPortArg | kChangesState, SetLunBwayConfig, kSetConfigHelp},
    {"updatevmidmapping", 10, 2, 5, kChangesState, UpdateVmidMapping, kUpdateHelp},
};

}  // namespace

// The span points into a constant array that lives as long as the program, so callers may keep it.
std::span<const CommandEntry> LunPriorityCommands() { return kLunPriorityCommands; }

}  // namespace portcmd::commands
