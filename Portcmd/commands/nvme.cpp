// NVMe listing and identify commands: the discovered and configured NVMe
// subsystems an initiator port reaches, a subsystem's controllers and
// namespaces, and a controller's or namespace's Identify data. This host's
// ports only (the rows are local-only).
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileNames.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextLines.h"
#include "commands/ArgForms.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "commands/NumberArgs.h"
#include "commands/NvmeArgs.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

using namespace nvme;

// Turns five command lines into library queries and prints the answers. A handler checks its
// argument count first, then reads the target name, the qualified name and whatever options it
// takes, and gets the host handle before it queries the library. The listing handlers walk counted
// lists of fixed-size entries, while the identify handlers and the subsystem rows of nvme-list
// decode a buffer of kIdentifyBytes by byte offset. Handlers share no changing state; each returns
// its status or refusal code, and the table at the end ties them to their command names.
constexpr uint32_t kAllNamespaces = 0xFFFFFFFFu;
// Bytes from one list entry to the next, not the width of the id inside: a controller entry is
// read as 16 bits of its 4 bytes, a namespace entry as 32 bits of its 8.
constexpr size_t kControllerEntry = 4, kNamespaceEntry = 8;

// Stands in for the target when nvme-list is given none, so the same listing code serves one
// target or all of them.
const HBA_WWN kEveryTarget = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

const char* KindName(uint8_t kind) { return kind == kDiscovered ? "Discovered" : "Configured"; }

// ---- nvme-list ----------------------------------------------------------------------

// Room for this many subsystems at the first call: a port's subsystems
// answer in one call, and the list is asked again (with room for the count
// it reports) only when there are more. Room for one would make every port
// with two or more subsystems list them all twice, a node list and a
// request per target port each time.
constexpr uint32_t kFirstListRoom = 128;

// A row's "%-24s: " label.
void Row(TextLines& text, std::string_view label) {
  // Labels are padded to one width so the colons line up; a longer label would need this width
  // raised for the whole block.
  text.Label(label, 24);
  text.Text(": ");
}

// " %.*s\n" of a text field of the identify data.
void TextRow(TextLines& text, std::string_view label, const std::vector<uint8_t>& data, size_t at, size_t width) {
  Row(text, label);
  text.Char(' ');
  // Nothing here checks the range: the caller must pass an offset and width that lie inside the
  // buffer. The furthest row in use ends at byte 72 (64 + 8).
  text.Field(data.data() + at, width);
  text.EndLine();
}

// A 16-byte capacity, most significant byte first, in lower-case digits.
void CapacityRow(TextLines& text, std::string_view label, const std::vector<uint8_t>& identify, size_t at) {
  Row(text, label);
  // Bit 3 of the word at byte 256 is the controller's namespace management bit, the same one
  // PrintControllerAttributes shows as a feature.
  const bool managed = (plat::LoadU16(identify.data(), 256) & 0x8) != 0;
  const bool nonzero = std::any_of(identify.begin() + at, identify.begin() + at + 16, [](uint8_t b) { return b != 0; });
  // A zero capacity is ambiguous. With namespace management it is a real answer (no space left,
  // for instance) and is printed as digits; without it the controller simply did not report the
  // field.
  if (!managed && !nonzero) {
    text.Text(" Not Available");
  } else {
    text.Text(" 0x");
    // The field is stored least significant byte first, so it is walked from byte 15 down to byte
    // 0. Bytes 00 10 followed by fourteen zeros come out as 32 digits ending in 1000.
    for (int i = 15; i >= 0; --i) text.HexDigits(identify[at + i], 2, false);
    text.Text(" (Bytes)");
  }
  text.EndLine();
}

// One kind of the port's subsystems, each with its controller's identity.
// Each subsystem's rows are laid out by hand and written at once: a
// listing is hundreds of rows.
int32_t ListSubsystems(RM_HostAddr host, const HBA_WWN& port, const HBA_WWN& target, uint8_t kind) {
  // One identify buffer is made before the loop and reused for each subsystem, so running out of
  // memory is found before a heading is printed.
  SubsystemList list;
  std::vector<uint8_t> identify;
  const std::optional<int32_t> read = ReadSubsystems(host, port, target, kind, 1, kFirstListRoom, list);
  if (!read || !MakeZeroedRoom(identify, 0, 1, kIdentifyBytes)) {
    Out("%s", kNoBuffer);
    return kNoBufferRoom;
  }
  const int32_t status = *read;
  // The two kinds report an empty result with different codes, and only the code that belongs to
  // this kind may be shown as "None".
  const int32_t none = kind == kDiscovered ? kTargetNotFound : kNoSubsystemEntries;
  // The heading is printed for a filled or an empty listing. Another error prints nothing here,
  // because NvmeList prints the status line for it.
  if (status == 0 || status == none) {
    const uint8_t* w = port.wwn;
    Out("\n\n%s NVMe Subsystems for %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x\n", KindName(kind), w[0], w[1], w[2],
        w[3], w[4], w[5], w[6], w[7]);
  }
  if (status != 0) {
    if (status == none) Out("\nNone\n");
    // The empty code is passed up as it is, not turned into 0, since NvmeList needs it to choose
    // what to report.
    return status;
  }
  // Success with no entries is a second way to be empty and gets the same line.
  if (list.count() == 0) Out("\nNone\n");
  TextLines text;
  for (uint32_t i = 0; i < list.count(); ++i) {
    const uint8_t* e = list.entry(i);
    const std::string nqn = EntryNqn(e);
    const uint16_t controller = EntryControllerId(e);
    // The text is reused from row to row, so it must be emptied first or the previous subsystem
    // would be printed again.
    text.Clear();
    text.EndLine();
    Row(text, "NVMe Qualified Name");
    text.Char(' ');
    // The loggable form is for the screen only. The library call below takes the name exactly as
    // the entry gave it, or the subsystem might not be matched.
    text.Text(core::LoggableName(nqn));
    text.EndLine();
    Row(text, "Port WWN");
    text.Char(' ');
    text.HexBytes(EntryTarget(e), 8, ':', false);
    text.EndLine();
    Row(text, "Controller ID");
    text.Char(' ');
    text.Hex(controller, 4, false);
    text.EndLine();
    // The entry holds the target name as raw bytes inside the list, so its 8 bytes are copied into
    // the structure the call takes.
    HBA_WWN entryTarget{};
    std::memcpy(entryTarget.wwn, EntryTarget(e), 8);
    // The closing 0 means the controller id passed here is to be used, not a default one; compare
    // useDefault() below.
    const int32_t got = RMCALL(RM_GetNvmeControllerAttributes)(host, port, entryTarget, nqn.c_str(), controller,
                                                               identify.data(),
                                                               static_cast<uint32_t>(kIdentifyBytes), 0);
    if (got != 0) {
      // The rows gathered so far go out before the error, so the message follows the name, port
      // and controller it is about.
      text.Print();
      Out("\nPORTCMD_NvmeList: Failed to fetch attributes for %s subsystem %s\n", KindName(kind),
          core::LoggableName(nqn).c_str());
      PrintRmError(got);
      // One unreadable subsystem does not end the listing. Its failure is printed, the next one is
      // tried, and the function still returns 0.
      continue;
    }
    // Offsets follow the NVMe Identify Controller layout: serial number in bytes 4 to 23, model in
    // 24 to 63, firmware in 64 to 71. The rows are printed in another order than they are stored.
    TextRow(text, "Model Number", identify, 24, 40);
    TextRow(text, "Serial Number", identify, 4, 20);
    TextRow(text, "Firmware Version", identify, 64, 8);
    // The two capacities are neighbouring 16-byte fields: 280 + 16 = 296.
    CapacityRow(text, "Total Capacity", identify, 280);
    CapacityRow(text, "Unallocated Capacity", identify, 296);
    text.Print();
  }
  return 0;
}

// Prints the discovered subsystems and then the configured ones, optionally for a single target.
int32_t NvmeList(CommandArgs& args) {
  if (args.count < 1 || args.count > 2) return Refuse(args, kIncorrectCount, 1);
  HBA_WWN target = kEveryTarget;
  if (args.count == 2) {
    const std::optional<HBA_WWN> given = ReadTargetName(args, args.args[1]);
    if (!given) return 4;
    target = *given;
  }
  const RM_HostAddr host = GetHostHandle();
  const int32_t discovered = ListSubsystems(host, args.port, target, kDiscovered);
  // A port with no discovered target can still have configured subsystems, so kTargetNotFound lets
  // the command go on. Other failures end it before the second listing.
  if (discovered != 0 && discovered != kTargetNotFound) {
    PrintRmError(discovered);
    return discovered;
  }
  // From here a nonzero discovered status can only be kTargetNotFound. If the configured list is
  // then empty too, the line printed names the missing target instead of the missing entries.
  const int32_t configured = ListSubsystems(host, args.port, target, kConfigured);
  // An exit that is not 0 says why, as every command's does: the listing
  // alone prints no status line.
  if (configured != 0)
    PrintRmError(discovered != 0 && configured == kNoSubsystemEntries ? kTargetNotFound : configured);
  return configured;
}

// ---- nvme-list-ctrl -----------------------------------------------------------------

int32_t NvmeListCtrl(CommandArgs& args) {
  if (args.count < 3 || args.count > 4) return Refuse(args, kIncorrectCount, 1);
  const std::optional<HBA_WWN> target = ReadTargetName(args, args.args[1]);
  if (!target) return 1;
  const std::string nqn = ReadNqn(args.args[2]);
  // 0 stands for "no namespace given": it is passed to the library as it is and later picks the
  // heading without a namespace.
  uint32_t nsid = 0;
  if (args.count == 4) {
    const std::optional<uint32_t> id = ReadNamespaceId(args.args[3]);
    if (!id) return kBadIdentifier;
    nsid = *id;
  }
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  // The callback only fills the buffer it is handed and returns the call's status; making the room
  // is left to ReadNvmeList. An empty result means there was no memory, which is different from a
  // failed call.
  const std::optional<int32_t> read = ReadNvmeList(list, kControllerEntry, 1, [&](uint8_t* l) {
    return static_cast<int32_t>(RMCALL(RM_GetNvmeControllerList)(host, args.port, *target, nqn.c_str(), nsid, l));
  });
  if (!read) {
    Out("%s", kNoBuffer);
    return 1;
  }
  const int32_t status = *read;
  if (status != 0) {
    Out("\nERROR: PORTCMD_NvmeListCtrl: RM_GetNvmeControllerList call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  if (nsid != 0)
    Out("\nControllers attached to namespace 0x%08x for subsystem %s\n\n", nsid, nqn.c_str());
  else
    Out("\nControllers for subsystem %s\n\n", nqn.c_str());
  const uint32_t count = NvmeListCount(list, kControllerEntry);
  Out("Number of Controllers: %d\n\n", static_cast<int>(count));
  // Entry i starts at the list header plus i times 4, so the third id is read 8 bytes after the
  // header.
  for (uint32_t i = 0; i < count; ++i)
    Out("Controller ID: 0x%04x\n", plat::LoadU16(list.data(), kNvmeListHeader + i * kControllerEntry));
  return 0;
}

// ---- nvme-list-ns -------------------------------------------------------------------

int32_t NvmeListNs(CommandArgs& args) {
  if (args.count < 3 || args.count > 5) return Refuse(args, kIncorrectCount, 4);
  const std::optional<HBA_WWN> target = ReadTargetName(args, args.args[1]);
  if (!target) return 4;
  const std::string nqn = ReadNqn(args.args[2]);
  std::optional<uint32_t> option;
  std::optional<uint16_t> controller;
  // The two optional arguments may come in either order. If one is repeated, the last one counts.
  for (int32_t i = 3; i < args.count; ++i) {
    char* text = args.args[i];
    // Lowered in place, in the argument itself, because the names below are compared in lower
    // case: "CtrlID" must match "ctrlid".
    LowerInPlace(text);
    // The first character decides the kind of argument. A leading 0 or 1 means the list option, so
    // "10" is refused as a qualifier and is not tried as a name and value.
    if (text[0] == '0' || text[0] == '1') {
      // A decimal of the whole text: "01" is 1 and "00" is 0.
      const std::optional<int64_t> value = WholeDecimal(text);
      if (!value || *value < 0 || *value > 1) {
        Out("\nERROR: Invalid namespace qualifier\n");
        PrintRmError(kBadIdentifier);
        return kBadIdentifier;
      }
      option = static_cast<uint32_t>(*value);
      continue;
    }
    const std::optional<NameValue> named = ParseNameValue(text);
    if (!named) return Refuse(args, "\nERROR: Bad Parameter Name or Value\n\n", 1);
    if (!NameIs(named->name, "ctrlid")) return Refuse(args, kBadParameterName, 1);
    int32_t status = 0;
    // The reader reports through status why it refused, and that code becomes the exit of the
    // command.
    controller = ReadControllerId(named->type == ValueType::Integer ? "" : named->value, &status);
    if (!controller) return status;
  }
  const RM_HostAddr host = GetHostHandle();
  // The list call needs a real controller id even for allocated namespaces, so one is looked up
  // when none was named. The id found also appears in the active list's heading.
  if (!controller) {
    uint16_t found = 0;
    if (const int32_t status = LookupNvmeControllerId(host, args.port, *target, nqn, &found); status != 0) {
      PrintRmError(status);
      return status;
    }
    controller = found;
  }
  // With no option both lists are read, allocated (1) first and active (0) second. With an option
  // the loop runs once for that list.
  std::vector<uint32_t> lists = option ? std::vector<uint32_t>{*option} : std::vector<uint32_t>{1, 0};
  int32_t status = 0;
  for (const uint32_t selector : lists) {
    std::vector<uint8_t> list;
    const std::optional<int32_t> read = ReadNvmeList(list, kNamespaceEntry, 1, [&](uint8_t* l) {
      return static_cast<int32_t>(RMCALL(RM_GetNvmeNamespaceList)(host, args.port, *target, nqn.c_str(), *controller,
                                                                  selector, l, 0));
    });
    if (!read) {
      Out("%s", kNoBuffer);
      return 1;
    }
    status = *read;
    if (status != 0) {
      Out("\nERROR: PORTCMD_NvmeListNs: RM_GetNvmeNamespaceList call failed (%d)\n", status);
      PrintRmError(status);
      // A failed list does not stop the other one from being tried, whereas lack of memory above
      // ends the command at once.
      continue;
    }
    if (selector == 1)
      Out("\n\nAllocated Namespaces\n\n");
    else
      Out("\n\nActive Namespaces (attached to controller 0x%04X)\n\n", *controller);
    // The count comes from the list itself, and the ids are read 8 bytes apart.
    const uint32_t count = NvmeListCount(list, kNamespaceEntry);
    Out("Number of Namespaces: %d\n\n", static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
      Out("Namespace ID: 0x%08x\n", plat::LoadU32(list.data(), kNvmeListHeader + i * kNamespaceEntry));
  }
  return status;
}

// ---- the identify commands ------------------------------------------------------------

// The optional arguments of the identify commands: raw, CtrlID=<id>.
struct IdentifyOptions {
  bool raw = false;
  // Kept optional because 0 is a possible controller id and could not mark a missing argument.
  std::optional<uint16_t> controller;
  // Goes with controller.value_or(0) in the calls: 1 tells the library that the 0 is a filler and
  // a default controller is wanted, 0 that the id was really given.
  uint8_t useDefault() const { return controller ? 0 : 1; }
};

// nullopt after a refusal (its status in *refusal).
std::optional<IdentifyOptions> ReadIdentifyOptions(const CommandArgs& args, int32_t from, int32_t* refusal) {
  IdentifyOptions options;
  // The caller gives the index of its first optional argument, 3 for nvme-id-ctrl and 5 for
  // nvme-id-ns. The order is free and a repeated CtrlID replaces the earlier one.
  for (int32_t i = from; i < args.count; ++i) {
    char* text = args.args[i];
    LowerInPlace(text);
    if (IsRawArgument(text)) {
      options.raw = true;
      continue;
    }
    const std::optional<NameValue> named = ParseNameValue(text);
    if (!named || !NameIs(named->name, "ctrlid")) {
      *refusal = Refuse(args, kBadParameterName, 1);
      return std::nullopt;
    }
    options.controller = ReadControllerId(named->type == ValueType::Integer ? "" : named->value, refusal);
    if (!options.controller) return std::nullopt;
  }
  return options;
}

const char* Supported(bool bit) { return bit ? "Supported" : "Not Supported"; }

// One byte holds two powers of two, the smallest entry size in the low four bits and the largest
// in the high four. 0x64 prints Min 16 and Max 64 Bytes; the largest exponent, 15, gives 32768 and
// still fits an int.
void PrintQueueSize(uint8_t sizes) {
  Out("Min %d Bytes, Max %d Bytes\n", 1 << (sizes & 0xF), 1 << (sizes >> 4));
}

// Expects a full Identify Controller buffer, as the highest byte read is 529. Multi-byte numbers
// go through the plat loaders, so the buffer needs no alignment.
void PrintControllerAttributes(const std::vector<uint8_t>& d) {
  auto label = [](const char* text) { Out("%-38s: ", text); };
  auto u16 = [&](size_t at) { return static_cast<int>(plat::LoadU16(d.data(), at)); };
  label("IEEE OUI Identifier");
  Out("%02x%02x%02x\n", d[73], d[74], d[75]);
  label("Maximum Data Transfer Size");
  // In the NVMe layout this is an exponent, in units of the controller's smallest page size, and
  // it is printed as stored.
  Out("%d\n", d[77]);
  label("NVMe Version Supported");
  // The version is one 32-bit field: major in its upper half, minor in byte 81, a third part in
  // byte 80. With 1, 2 and 1 it prints "1.2.1"; when the third part is 0 it is left out, as in
  // "1.3".
  Out("%d.%d", u16(82), d[81]);
  if (d[80] != 0)
    Out(".%d\n", d[80]);
  else
    Out("\n");
  label("Number of Power States Supported");
  Out("%d\n", d[263]);
  label("Warning Temperature Threshold");
  // This threshold and the next are in kelvins and are not converted: 343 means 70 degrees
  // Celsius.
  Out("%d\n", u16(266));
  label("Critical Temperature Threshold");
  Out("%d\n", u16(268));
  label("Maximum Number of Namespaces");
  Out("%d\n", static_cast<int>(plat::LoadU32(d.data(), 516)));
  label("Submission Queue Size");
  PrintQueueSize(d[512]);
  label("Completion Queue Size");
  PrintQueueSize(d[513]);
  label("Maximum Commands Supported at One Time");
  Out("%d\n", u16(514));
  label("Atomic Write Unit Normal");
  Out("%d\n", u16(526));
  label("Atomic Write Unit Power Fail");
  Out("%d\n", u16(528));
  Out("\nController Features\n");
  Out(" %-37s: %s\n", "Namespace Management", Supported((u16(256) & 0x8) != 0));
  // This is the bit nvme-get-feature tests before it asks for anything but current values.
  Out(" %-37s: %s\n", "Non-zero feature Select option", Supported((u16(520) & 0x10) != 0));
}

int32_t NvmeIdCtrl(CommandArgs& args) {
  if (args.count < 3 || args.count > 5) return Refuse(args, kIncorrectCount, 1);
  const std::optional<HBA_WWN> target = ReadTargetName(args, args.args[1]);
  if (!target) return 1;
  const std::string nqn = ReadNqn(args.args[2]);
  // Holds 1 until a refusal writes its own status over it.
  int32_t refusal = 1;
  const std::optional<IdentifyOptions> options = ReadIdentifyOptions(args, 3, &refusal);
  if (!options) return refusal;
  std::vector<uint8_t> data;
  if (!MakeZeroedRoom(data, 0, 1, kIdentifyBytes)) {
    Out("%s", kNoBuffer);
    return 1;
  }
  const RM_HostAddr host = GetHostHandle();
  // The id and the default flag must be passed as a pair taken from the same options.
  const int32_t status = RMCALL(RM_GetNvmeControllerAttributes)(
      host, args.port, *target, nqn.c_str(), options->controller.value_or(0), data.data(),
      static_cast<uint32_t>(kIdentifyBytes), options->useDefault());
  if (status != 0) {
    Out("\nERROR: PORTCMD_NvmeIdCtrl: RM_GetNvmeControllerAttributes call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  // The id in the heading comes from the answer at byte 78, not from the command line, so the
  // controller is named even when the library chose it.
  Out("\n%s for Controller 0x%04x\n\n", options->raw ? "Raw Data" : "Attributes", plat::LoadU16(data.data(), 78));
  if (options->raw) {
    Out("Standard Data:\n");
    // The 4096 bytes are dumped in two parts, 3072 standard and 1024 vendor-specific. The last
    // argument is where the part starts in the whole structure.
    PrintByteDumpAt(data.data(), 3072, 0);
    Out("\n\nVendor-specific Data:\n");
    PrintByteDumpAt(data.data() + 3072, 1024, 3072);
  } else {
    PrintControllerAttributes(data);
  }
  return 0;
}

// Used for the answer to namespace id 0xFFFFFFFF, where only what holds for all namespaces has
// meaning; sizes and usage are left out.
void PrintCommonCapabilities(const std::vector<uint8_t>& d) {
  struct Bit {
    const char* heading;  // before the row, when not null
    const char* label;
    size_t byte;
    int bit;
  };
  // The order of the rows is the order of the output. A heading belongs to the row that carries
  // it, so a row added at the top of a group must take the heading over.
  static constexpr Bit kBits[] = {
      {"\nMetadata Capabilities\n", "Extended LBA Metadata Transfer", 27, 0},
      {nullptr, "Separate Buffer Metadata Transfer", 27, 1},
      {"\nEnd-To-End Data Protection Capabilities\n", "First Eight Bytes", 28, 3},
      {nullptr, "Last Eight Bytes", 28, 4},
      {"\nNamespace Multi-path I/O and Sharing Capabilities\n", "Namespace Sharing", 30, 0},
      {"\nReservation Capabilities\n", "Persist Through Power Lost", 31, 0},
      {nullptr, "Write Exclusive", 31, 1},
      {nullptr, "Exclusive Access", 31, 2},
      {nullptr, "Write Exclusive - Registrants Only", 31, 3},
      {nullptr, "Exclusive Access - Registrants Only", 31, 4},
      {nullptr, "Write Exclusive - All Registrants", 31, 5},
      {nullptr, "Exclusive Access - All Registrants", 31, 6},
      {nullptr, "Ignore Existing Key", 31, 7},
  };
  for (const Bit& b : kBits) {
    if (b.heading) Out("%s", b.heading);
    // The shift binds tighter than the mask: byte 28 holding 0x08 shifted by 3 gives 1,
    // "Supported", and shifted by 4 gives 0.
    Out(" %-36s: %s\n", b.label, Supported((d[b.byte] >> b.bit & 1) != 0));
  }
  Out("\nSupported LBA Formats\n");
  // Byte 25 counts from zero, hence the "<=": a value of 0 still lists LBA Format 0, and 2 lists
  // formats 0, 1 and 2.
  for (int i = 0; i <= d[25]; ++i) Out(" LBA Format %d\n", i);
}

void PrintNamespaceAttributes(const std::vector<uint8_t>& d) {
  auto label = [](const char* text) { Out("%-34s: ", text); };
  label("IEEE Extended Unique Identifier");
  Out("%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", d[120], d[121], d[122], d[123], d[124], d[125], d[126], d[127]);
  // Three 8-byte counts stand side by side at bytes 0, 8 and 16, in logical blocks and not in
  // bytes.
  for (const auto& [text, at] : {std::pair{"Size", 0}, std::pair{"Capacity", 8}, std::pair{"Usage", 16}}) {
    label(text);
    Out("%lld (Logical Blocks)\n", static_cast<long long>(plat::LoadU64(d.data(), at)));
  }
  // The low four bits of byte 26 are the index of the format in use, so it is 0 to 15.
  const uint32_t format = d[26] & 0xF;
  // Formats are 4-byte words from byte 128 on, with the block size as an exponent in bits 16 to
  // 23. Format 1 is read at byte 132, and a word of 0x000C0000 gives 12, or 4096 bytes.
  const uint32_t dataSize = plat::LoadU32(d.data(), 128 + 4 * format) >> 16 & 0xFF;
  label("Logical Block Size");
  // An exponent below 9 would be a block smaller than 512 bytes and counts as not reported. From
  // 63 on the shift would leave the range of a signed 64-bit number, so 0 is printed instead.
  if (dataSize < 9)
    Out("Not Available\n");
  else
    Out("%lld Bytes\n", dataSize < 63 ? 1LL << dataSize : 0LL);
  label("Multi-Path Access");
  Out("%s\n", (d[30] & 1) != 0 ? "Yes" : "No");
  label("LBA Format");
  Out("%d\n", static_cast<int>(format));
  label("Number of Supported LBA Formats");
  Out("%d\n", d[25]);
  label("End-to-End Data Protection");
  // The low three bits are the protection type in use, with 0 for none. What the namespace could
  // use is a separate matter, printed from byte 28 further down.
  if ((d[29] & 0x7) != 0)
    Out("Enabled - Type %d\n", d[29] & 0x7);
  else
    Out("Disabled\n");
  label("Reservations");
  // A nonzero byte means at least one reservation type is there; PrintCommonCapabilities breaks
  // the same byte down bit by bit.
  Out("%s\n", d[31] != 0 ? "Supported" : "Not Supported");
  Out("\nNamespace Features\n");
  Out(" %-33s: %s\n", "Thin Provisioning", Supported((d[24] & 0x1) != 0));
  Out(" %-33s: %s\n", "Unwritten Logical Block Error", Supported((d[24] & 0x4) != 0));
  Out(" %-33s: %s\n", "NAWUN, NAWUPF, NAWCWU", Supported((d[24] & 0x2) != 0));
  Out("\nEnd-to-End Protection Capabilities\n");
  Out(" %-33s: %s\n", "Protection Information Type 1", Supported((d[28] & 0x1) != 0));
  Out(" %-33s: %s\n", "Protection Information Type 2", Supported((d[28] & 0x2) != 0));
  Out(" %-33s: %s\n", "Protection Information Type 3", Supported((d[28] & 0x4) != 0));
}

// The namespace type: 0 (only from the text "0") or 1 (leading digits).
std::optional<uint32_t> ReadNamespaceType(const char* text) {
  const uint64_t value = ReadWideNumber(text, false);
  // The exact comparison keeps other text that reads as zero, such as "00", from being taken for
  // type 0.
  if (value == 1 || (value == 0 && std::strcmp(text, "0") == 0)) return static_cast<uint32_t>(value);
  return std::nullopt;
}

int32_t NvmeIdNs(CommandArgs& args) {
  if (args.count < 5 || args.count > 7) return Refuse(args, kIncorrectCount, 1);
  const std::optional<HBA_WWN> target = ReadTargetName(args, args.args[1]);
  if (!target) return 1;
  const RM_HostAddr host = GetHostHandle();
  uint32_t supported = 0;
  // Only a query that succeeds and answers something other than 1 stops the command. If the query
  // itself fails, the identify call below is left to report the trouble.
  if (RMCALL(RM_GetHBAFeature)(host, args.port, kFeatureNvme, &supported) == 0 && supported != 1) {
    Out("\nERROR: NVMe is not supported on the specified port\n");
    PrintRmError(kStatusNotSupported);
    return kStatusNotSupported;
  }
  const std::string nqn = ReadNqn(args.args[2]);
  const std::optional<uint32_t> nsid = ReadNamespaceId(args.args[3]);
  if (!nsid) return kBadIdentifier;
  const std::optional<uint32_t> type = ReadNamespaceType(args.args[4]);
  if (!type) {
    Out("\nERROR: Invalid namespace identifier type\n");
    PrintRmError(kBadIdentifier);
    return kBadIdentifier;
  }
  // Allocated namespaces are asked for one at a time, so the all-namespaces id goes with type 0
  // only. The pair is refused here, before a request is made.
  if (*nsid == kAllNamespaces && *type == 1) {
    Out("\nERROR: Invalid namespace identifier type. Type 0 must be used when retrieving\n");
    Out("       common capabilities across all namespaces (NSID = 0xFFFFFFFF)\n");
    PrintRmError(kBadIdentifier);
    return kBadIdentifier;
  }
  int32_t refusal = 1;
  const std::optional<IdentifyOptions> options = ReadIdentifyOptions(args, 5, &refusal);
  if (!options) return refusal;
  std::vector<uint8_t> data;
  if (!MakeZeroedRoom(data, 0, 1, kIdentifyBytes)) {
    Out("%s", kNoBuffer);
    return 1;
  }
  const int32_t status = RMCALL(RM_GetNvmeNamespaceAttributes)(
      host, args.port, *target, nqn.c_str(), options->controller.value_or(0), *nsid, *type, data.data(),
      static_cast<uint32_t>(kIdentifyBytes), options->useDefault());
  if (status != 0) {
    Out("\nERROR: PORTCMD_NvmeIdNs: RM_GetNvmeNamespaceAttributes call failed\n");
    PrintRmError(status);
    return status;
  }
  if (*nsid == kAllNamespaces)
    Out("\nCapabilities common across all namespaces\n\n");
  else
    Out("\n%s for Namespace 0x%08x\n\n", options->raw ? "Raw Data" : "Attributes", *nsid);
  // Raw is tested first and so wins over both decoders, also for the all-namespaces id.
  if (options->raw) {
    Out("Standandard data bytes:\n");
    PrintByteDumpAt(data.data(), 384, 0);
    Out("\n\nVendor-specific data bytes:\n");
    // The rest of the structure: 4096 - 384 = 3712 bytes, numbered from 384.
    PrintByteDumpAt(data.data() + 384, 4096 - 384, 384);
  } else if (*nsid == kAllNamespaces) {
    PrintCommonCapabilities(data);
  } else {
    PrintNamespaceAttributes(data);
  }
  return 0;
}

constexpr const char* kListHelp =
    "nvme-list <WWPN> [target WWPN]\n\n  WWPN            : World Wide Port Name of any FC function on the adapter\n  "
    "Target WWPN     : WWPN of an FC port on an NVMe capable device (Optional)\n\n";
constexpr const char* kListCtrlHelp =
    "nvme-list-ctrl <WWPN> <target WWPN> <NQN> [NSID]\n\n  WWPN            : World Wide Port Name of any FC "
    "function on the adapter\n  Target WWPN     : WWPN of an FC port on an NVMe capable device\n  NQN             : "
    "The NVMf target qualified name\n  NSID            : Namespace identifier (must be a hex value). Optional "
    "parameter\n                    indicating that only controllers attached to the specified\n                    "
    "namespace are to be returned.\n\n";
constexpr const char* kListNsHelp =
    "nvme-list-ns <WWPN> <target WWPN> <NQN> [Option] [CtrlID=<ctrlid>]\n\n  WWPN            : World Wide Port Name of "
    "any FC function on the adapter\n  Target WWPN     : WWPN of an FC port on an NVMe capable device\n  NQN          "
    "   : The NVMf target qualified name\n  Option          : 0 = get list of active namespaces\n                    1 "
    "= get list of allocated namespaces\n  CtrlID          : Optional parameter to select the controller that "
    "processes\n                    the request. Controller Identifier must be in Hex format.\n\n";
constexpr const char* kIdCtrlHelp =
    "nvme-id-ctrl <WWPN> <target WWPN> <NQN> [CtrlID=<ctrlid>][raw]\n\n  WWPN            : World Wide Port Name of "
    "any FC function on the adapter\n  Target WWPN     : WWPN of an FC port on an NVMe capable device\n  NQN          "
    "   : The NVMf target qualified name\n  CtrlID          : Optional parameter to select the controller that "
    "processes\n                    the request. Controller Identifier must be in Hex format.\n  Raw             : "
    "Optional parameter to specify output data in raw (hex)\n                    format\n\n";
constexpr const char* kIdNsHelp =
    "nvme-id-ns <WWPN> <target WWPN> <NQN> <NSID> <Type> [CtrlID=<ctrlid>] [raw] \n\n  WWPN            : World "
    "Wide Port Name of any FC function on the adapter\n  Target WWPN     : WWPN of an FC port on an NVMe capable "
    "device\n  NQN             : The NVMf target qualified name\n  NSID            : Namespace identifier (must be a "
    "hex value). Use value\n                    0xFFFFFFFF to retrieve capabilities common across all\n           "
    "         namespaces\n  Type            : The namespace identifier type\n                    0 = Active, 1 = "
    "Allocated. Must be 0 when NSID is 0xFFFFFFFF\n  CtrlID          : Optional parameter to select the controller "
    "that processes\n                    the request. Controller Identifier must be in Hex format.\n  Raw          "
    "   : Optional parameter to specify output data in raw(hex)\n                    format if feature returns a "
    "structure\n\n";

constexpr uint8_t kNvmeFlags = kPortArg | kLocalCommand;

// The third and fourth fields repeat the argument counts that the handlers check, so the two must
// change together. nvme-list has no upper limit here and refuses a third argument itself.
constexpr CommandEntry kNvmeCommands[] = {
    {"nvme-id-ctrl", 9, 3, 5, kNvmeFlags, NvmeIdCtrl, kIdCtrlHelp},
    {"nvme-id-ns", 9, 5, 7, kNvmeFlags, NvmeIdNs, kIdNsHelp},
    {"nvme-list", 9, 1, kNoLimit, kNvmeFlags, NvmeList, kListHelp},
    {"nvme-list-ctrl", 11, 3, 4, kNvmeFlags, NvmeListCtrl, kListCtrlHelp},
    {"nvme-list-ns", 11, 3, 5, kNvmeFlags, NvmeListNs, kListNsHelp},
};

}  // namespace

// The span points at a constant table that lives as long as the program, so callers may keep it.
std::span<const CommandEntry> NvmeCommands() { return kNvmeCommands; }

}  // namespace portcmd::commands
