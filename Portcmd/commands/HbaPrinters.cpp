// Printers of the HBA and server attribute lists.
#include <string>

#include "commands/AttributeValues.h"
#include "commands/Printers.h"
#include "base/AttributeCatalog.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"

namespace portcmd::commands {

// A value of the list that could not be read.
constexpr const char* kUnreadServerAttribute =
    "\nERROR: RM_GetServerAttributes: RM_GetAttributeValue call failed for Attribute ID %x (%d)\n";

namespace {

using core::AttrList;

constexpr int kHbaLabelWidth = 30;
constexpr int kHba2LabelWidth = 15;
constexpr int kServerLabelWidth = 28;

// How a row's value is shown and, for several rules, whether the row appears at all: a rule may
// print nothing for some function types or values.
enum class HbaRule {
  Text,
  TextIfNotEmpty,
  Model,
  HexBytes,
  OptionRom,
  VendorSpecId,
  Decimal,
  Hex4,
  HbaType,
  IeeeAddress,
  Boot,
  BootVersion,
  Temperature,
  FunctionType,
  CnaPortNumber,
  VnTag,
  FirmwareStatus,
  IplFilename,
  ConvergedText,
  ConvergedVersion,
  ConvergedVersionOrNA,
  SecureFirmware,
};

struct HbaRow {
  uint16_t id;
  HbaRule rule;
  const char* label = nullptr;  // null: the catalogue's label of the id
};

// Rows print in this order, which is not the order of the ids, and some depend on an earlier one.
// 0x209 has to come before the converged version rows, which print the boot code it saves, and
// 0x214 before 0x216, whose line it can suppress.
constexpr HbaRow kHbaRows[] = {
    {0x201, HbaRule::Text},
    {0x202, HbaRule::Text},
    {0x203, HbaRule::Text},
    {0x204, HbaRule::Model},
    {0x205, HbaRule::Text},
    {0x206, HbaRule::HexBytes},
    {0x207, HbaRule::Text},
    {0x208, HbaRule::Text},
    {0x209, HbaRule::OptionRom},
    {0x20A, HbaRule::Text},
    {0x20B, HbaRule::VendorSpecId},
    {0x20C, HbaRule::Decimal},
    {0x20D, HbaRule::Text},
    {0x215, HbaRule::Text},
    {0x20E, HbaRule::Hex4},
    {0x20F, HbaRule::HbaType},
    {0x210, HbaRule::Text},
    {0x211, HbaRule::TextIfNotEmpty},
    {0x212, HbaRule::Text},
    {0x224, HbaRule::TextIfNotEmpty},
    {0x213, HbaRule::IeeeAddress},
    {0x214, HbaRule::Boot},
    {0x250, HbaRule::Text},
    {0x216, HbaRule::BootVersion},
    {0x222, HbaRule::Text},
    {0x227, HbaRule::Temperature},
    {0x22C, HbaRule::FunctionType},
    {0x22D, HbaRule::Hex4},
    {0x22F, HbaRule::CnaPortNumber, "Port Number"},
    {0x22B, HbaRule::Decimal},
    {0x230, HbaRule::Decimal},
    {0x231, HbaRule::Hex4},
    {0x248, HbaRule::VnTag},
    {0x232, HbaRule::FirmwareStatus},
    {0x23C, HbaRule::IplFilename},
    {0x234, HbaRule::TextIfNotEmpty},
    {0x236, HbaRule::TextIfNotEmpty},
    {0x23D, HbaRule::ConvergedText},
    {0x23E, HbaRule::ConvergedVersion},
    {0x23F, HbaRule::ConvergedVersion},
    {0x240, HbaRule::ConvergedVersion},
    {0x241, HbaRule::ConvergedVersion},
    {0x243, HbaRule::ConvergedVersion},
    {0x244, HbaRule::ConvergedVersion},
    {0x245, HbaRule::ConvergedVersion},
    {0x246, HbaRule::ConvergedVersionOrNA},
    {0x247, HbaRule::ConvergedVersionOrNA},
    {0x24B, HbaRule::Text},
    {0x24C, HbaRule::Text},
    {0x24D, HbaRule::Text},
    {0x24E, HbaRule::Text},
    {0x24F, HbaRule::Text},
    {0x256, HbaRule::SecureFirmware},
};

constexpr const char* kAdapterStoppedText = "Exceeded operational range - Adapter stopped\nSee the product documentation.\n";

// The width only pads: a longer label is printed whole and pushes its value to the right.
void Label(const char* label, int width) { Out("%-*s: ", width, label); }

bool InRange(uint16_t id, uint16_t low, uint16_t high) { return id >= low && id <= high; }

// The library's name of an adapter type, or "Unknown".
std::string AdapterTypeName(uint32_t type) {
  char name[256] = {};
  bool known = RMCALL(RM_GetAdapterType)(type, name) == 0;
  // Ends the text even if the library filled the whole buffer.
  name[sizeof name - 1] = '\0';
  return known ? name : "Unknown";
}

// The HBA lists' own form of an unread value (no list call, "status =").
void ReportUnreadHbaAttribute(uint16_t id, uint32_t status) {
  Out("\nERROR: RM_GetAttributeValue call failed for Attribute ID %x status = (%d)\n", id, static_cast<int>(status));
  PrintRmError(static_cast<int32_t>(status));
}

// State of one walk over the HBA rows.
struct HbaWalk {
  // Kept so that a rule can read attributes beyond its own row, as printBoot does.
  RM_AttributeList* list = nullptr;
  // Decoded before the walk starts, because rows ahead of 0x22C in the table already depend on it.
  uint32_t functionType = 0;
  bool functionTypeKnown = false;
  std::string modelOverride;
  bool hasModelOverride = false;
  // Saved by the OptionRom rule and emptied by the first converged version row that prints it, so
  // it appears at most once.
  std::string startupBootCode;  // at most 31 characters
  // Cleared by printBoot when the boot code is absent or its state unknown; the later BootVersion
  // row then prints nothing.
  bool showBootVersion = true;

  // The exact opposite of fcKind, so an FCoE function counts as converged here.
  bool converged() const { return functionType != kFunctionFc && functionType != kFunctionFcOfCna; }
  bool fcKind() const { return functionType == kFunctionFc || functionType == kFunctionFcOfCna; }

  // A failed read is reported unless the row may be missing on this kind
  // of function.
  bool reportsFailure(uint16_t id) const {
    // A known function type other than plain FC silences every failed read, since the table also
    // holds rows that do not apply to it.
    if (functionTypeKnown && functionType != kFunctionFc) return false;
    if (id == 0x22B || id == 0x22F || id == 0x232 || id == 0x234 || id == 0x236 || InRange(id, 0x23C, 0x248) ||
        InRange(id, 0x24B, 0x250) || id == 0x256) {
      return false;
    }
    // Without a function type the walk assumes plain FC, but the type itself and these related ids
    // may be missing without a message. A failed 0x201 is still reported in that case.
    if (!functionTypeKnown && (id == 0x22C || id == 0x22D || id == 0x230 || id == 0x231)) return false;
    return true;
  }

  // Expects a value that was read and has data; PrintHbaAttributes filters out the others. Rules
  // may change the walk's state for later rows, so the rows have to be printed one by one in table
  // order.
  void printRow(const HbaRow& row, const AttributeValue& value) {
    const char* label = row.label ? row.label : core::AttributeLabel(AttrList::Hba, row.id);
    // Prints label and value together. A rule that may stay silent decides first and calls this
    // afterwards, so no label is left without a value.
    auto line = [&](const char* format, auto... args) {
      Label(label, kHbaLabelWidth);
      Out(format, args...);
    };
    uint32_t number = value.number();
    switch (row.rule) {
      case HbaRule::Text:
        line("%s\n", value.shown().c_str());
        break;
      case HbaRule::TextIfNotEmpty:
        if (const std::string shown = value.shown(); !shown.empty()) line("%s\n", shown.c_str());
        break;
      case HbaRule::Model:
        // The text of 0x219, if the list has one, replaces the adapter's own model here and in the
        // HbaType row.
        line("%s\n", hasModelOverride ? modelOverride.c_str() : value.shown().c_str());
        break;
      case HbaRule::HexBytes:
        Label(label, kHbaLabelWidth);
        PrintHexBytes(value.data, value.length);
        break;
      case HbaRule::OptionRom:
        // Plain FC shows the value in place. For other types it is held back, to be printed under
        // another label ahead of the converged versions.
        if (functionType == kFunctionFc) {
          line("%s\n", value.shown().c_str());
        } else {
          startupBootCode = value.shown().substr(0, 31);
        }
        break;
      case HbaRule::VendorSpecId:
        if (number == 0xFFFFFFFF) {
          line("Not Available\n");
        } else {
          line("%04X\n", number);
        }
        break;
      case HbaRule::Decimal:
        line("%d\n", static_cast<int>(number));
        break;
      case HbaRule::Hex4:
        line("%04X\n", number);
        break;
      case HbaRule::HbaType:
        // Function types outside these three get no adapter type line.
        if (functionType == kFunctionFc || functionType == kFunctionFcoe || functionType == kFunctionFcOfCna) {
          if (hasModelOverride) {
            line("%s\n", modelOverride.c_str());
          } else {
            line("%s\n", AdapterTypeName(number).c_str());
          }
        }
        break;
      case HbaRule::IeeeAddress:
        Label(label, kHbaLabelWidth);
        // A first byte of 0xFF marks an address that is not set; the length test comes first so
        // that an empty value is not read.
        if (value.length > 0 && value.data[0] == 0xFF) {
          Out("Not Available\n");
        } else {
          // Shows at most six bytes, and fewer if the value is shorter, so the print never runs
          // past the data.
          PrintHexBytes(value.data, std::min<uint16_t>(6, value.length));
        }
        break;
      case HbaRule::Boot:
        printBoot(number);
        break;
      case HbaRule::BootVersion:
        if (showBootVersion) line("%s\n", value.shown().c_str());
        break;
      case HbaRule::Temperature:
        Label(label, kHbaLabelWidth);
        printTemperature(number);
        break;
      case HbaRule::FunctionType:
        // Uses the type decoded before the walk, not this row's number, so that the line agrees
        // with the rules that depended on it and the two-byte form is covered.
        line("%s", FunctionTypeLine(functionType));
        break;
      case HbaRule::CnaPortNumber:
        if (number == 0xFFFFFFFF) {
          line("Not Available\n");
        } else if (number <= 64) {
          line("%d\n", static_cast<int>(number));
        } else {
          line("%c\n", static_cast<int>(number));
        }
        break;
      case HbaRule::VnTag:
        line("%s\n", number != 0 ? "Enabled" : "Disabled");
        break;
      case HbaRule::FirmwareStatus: {
        // Stays in place for numbers without a case, such as 0 or 2.
        const char* state = "Unknown\n";
        switch (number) {
          case 1:
            state = "Ready\n";
            break;
          case 3:
            state = "Working\n";
            break;
          case 4:
            state = "Degraded\n";
            break;
          case 5:
            state = "Critical\n";
            break;
          case 6:
            state = "Failed\n";
            break;
          default: break;
        }
        line("%s", state);
        break;
      }
      case HbaRule::IplFilename:
        if (functionType != kFunctionFc) line("%s\n", value.shown().c_str());
        break;
      case HbaRule::ConvergedText:
        if (converged()) line("%s\n", value.shown().c_str());
        break;
      case HbaRule::ConvergedVersion:
      case HbaRule::ConvergedVersionOrNA: {
        if (!converged()) break;
        // The first converged version row that was read carries the saved boot code line ahead of
        // its own. Clearing the text keeps the following rows from repeating it.
        if (!startupBootCode.empty()) {
          Label("Start-up Boot Code Version", kHbaLabelWidth);
          Out("%s\n", startupBootCode.c_str());
          startupBootCode.clear();
        }
        std::string text = value.shown();
        // A text of one character or none counts as no version for these rows; the plain
        // ConvergedVersion rule prints it as it is.
        if (row.rule == HbaRule::ConvergedVersionOrNA && text.size() <= 1) text = "N/A";
        line("%s\n", text.c_str());
        break;
      }
      case HbaRule::SecureFirmware:
        // Other values print no row, so a missing line can mean either that the read failed or
        // that the number was not 1.
        if (number == 1) line("Enabled\n");
        break;
    }
  }

  // Shows the boot state under a label that depends on the function type. For non-NIC functions it
  // also decides whether the BootVersion row prints: states 0 and 1 keep it, all others hide it.
  void printBoot(uint32_t state) {
    if (functionType != kFunctionNic && functionType != kFunctionNicRoce) {
      Label("Boot Code", kHbaLabelWidth);
      switch (state) {
        case 0: Out("Disabled\n"); break;
        case 1: Out("Enabled\n"); break;
        case 2: Out("Not Present\n"); showBootVersion = false; break;
        default: Out("Unknown\n"); showBootVersion = false; break;
      }
      return;
    }
    // NIC functions boot from the network.
    if (ReadAttribute(list, 0x250).ok()) {
      Label("Network Boot", kHbaLabelWidth);
      if (state == 1) {
        AttributeValue method = ReadAttribute(list, 0x251);
        Out("%s\n", method.ok() ? method.shown().c_str() : "Not Available");
      } else if (state == 0) {
        Out("None\n");
      } else {
        Out("Not Available\n");
      }
    } else {
      Label("PXE Boot", kHbaLabelWidth);
      Out("%s", state == 0 ? "Disabled\n" : state == 1 ? "Enabled\n" : "Not Available\n");
    }
  }

  void printTemperature(uint32_t word) {
    // The two special words have to be tested before the split, since 0 and 0xFFFFFF carry no real
    // readings. The second means a stopped adapter on FC kinds but merely no reading on the
    // others.
    if (word == 0) {
      Out("Not Available\n");
      return;
    }
    if (word == 0xFFFFFF) {
      Out("%s", fcKind() ? kAdapterStoppedText : "Not Available\n");
      return;
    }
    Temperature t = SplitTemperatureWord(word);
    // Reaching a threshold already counts as exceeding it. With a warning at 90 and an alarm at
    // 100, 89 is normal, 90 to 99 a warning, and 100 falls through to the texts for the exceeded
    // range.
    if (t.current < t.warning) {
      Out("Normal\n");
    } else if (t.current < t.alarm) {
      Out("Warning - See the product documentation.\n");
    } else if (fcKind()) {
      Out("%s", kAdapterStoppedText);
    } else {
      Out("Exceeding operational range - Adapter should be stopped\nSee the product documentation.\n");
    }
  }
};

}  // namespace

// Reads the function type and the model override first, since early rows such as 0x204 and 0x209
// need them, and then walks the table. A row that fails is reported or passed over and never ends
// the walk.
void PrintHbaAttributes(RM_AttributeList* list) {
  HbaWalk walk;
  walk.list = list;
  AttributeValue type = ReadAttribute(list, 0x22C);
  walk.functionTypeKnown = type.ok();
  // An adapter whose list lacks 0x22C is treated as plain FC.
  walk.functionType = type.ok() ? type.number() : kFunctionFc;
  // 0x22C may be 2 or 4 bytes long.
  if (type.ok() && type.length == 2) walk.functionType = static_cast<uint32_t>(type.data[0] | type.data[1] << 8);
  AttributeValue model = ReadAttribute(list, 0x219);
  if (model.hasValue()) {
    walk.hasModelOverride = true;
    walk.modelOverride = model.shown();
  }
  for (const HbaRow& row : kHbaRows) {
    AttributeValue value = ReadAttribute(list, row.id);
    if (!value.ok()) {
      if (walk.reportsFailure(row.id)) {
        ReportUnreadHbaAttribute(row.id, value.status);
      }
      continue;
    }
    // A read can succeed without data; such a row is dropped silently, because the rules hand the
    // data pointer on.
    if (!value.data) continue;
    walk.printRow(row, value);
  }
}

// Prints the list that uses the older attribute ids. Unlike the walk above it reports every row
// that cannot be read, so this printer expects each of them to be present.
void PrintHbaAttributes2(RM_AttributeList* list) {
  // The print order. 0x100B has to stay directly before 0x100D, because together they form one
  // output line.
  static constexpr uint16_t kRows[] = {0x1001, 2,      3,      4,      5,      1,      0x1002, 6,
                                       8,      9,      0x1003, 0x1004, 7,      0x1005, 0x1006, 0x1007,
                                       0x1008, 0x1009, 0x100A, 0x100B, 0x100D, 0x100C, 0x1013};
  // Fetched ahead of the rows, as it replaces the value in both row 4 and row 0x1006.
  AttributeValue model = ReadAttribute(list, 0x1010);
  std::string modelOverride = model.hasValue() ? model.shown() : std::string();
  bool bootEnabled = false;
  for (uint16_t id : kRows) {
    AttributeValue value = ReadAttribute(list, id);
    if (!value.ok()) {
      ReportUnreadHbaAttribute(id, value.status);
      continue;
    }
    const char* label = core::AttributeLabel(AttrList::OldHba, id);
    uint32_t number = value.number();
    switch (id) {
      case 1:
        Label(label, kHba2LabelWidth);
        PrintHexBytes(value.data, value.length);
        break;
      case 4:
        Label(label, kHba2LabelWidth);
        Out("%s\n", model.hasValue() ? modelOverride.c_str() : value.shown().c_str());
        break;
      case 0x1003:
      case 0x1005:
        Label(label, kHba2LabelWidth);
        Out("%04X\n", number);
        break;
      case 0x1004:
        Label(label, kHba2LabelWidth);
        Out("%d\n", static_cast<int>(number));
        break;
      case 0x1006: {
        Label(label, kHba2LabelWidth);
        if (model.hasValue()) {
          Out("%s\n", modelOverride.c_str());
        } else {
          Out("%s\n", AdapterTypeName(number).c_str());
        }
        break;
      }
      case 0x100A:
        Label(label, kHba2LabelWidth);
        PrintHexBytes(value.data, std::min<uint16_t>(6, value.length));
        break;
      case 0x100B:
        // The boot version row completes an enabled line.
        Label(label, kHba2LabelWidth);
        bootEnabled = number == 1;
        if (number == 0) Out("Disabled\n");
        if (number == 2) Out("Not Present\n");
        break;
      case 0x100D:
        if (bootEnabled) Out("%s\n", value.shown().c_str());
        break;
      default:
        Label(label, kHba2LabelWidth);
        Out("%s\n", value.shown().c_str());
        break;
    }
  }
}

void PrintServerAttributes(RM_AttributeList* list) {
  static constexpr uint16_t kRows[] = {0x101, 0x102, 0x103, 0x104, 0x108};
  Out("\n");
  for (uint16_t id : kRows) {
    // Each row stands alone: a failed read prints its message and the remaining rows still follow.
    AttributeValue value = ReadAttribute(list, id);
    if (!value.ok()) {
      ReportUnreadAttribute(kUnreadServerAttribute, id, value.status);
      continue;
    }
    Label(core::AttributeLabel(AttrList::Server, id), kServerLabelWidth);
    Out("%s\n", value.shown().c_str());
  }
}

}  // namespace portcmd::commands
