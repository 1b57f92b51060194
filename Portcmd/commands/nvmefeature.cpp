// nvme-get-feature: one NVMe feature of a controller behind a local port
// (Get Features), decoded: one chosen value, or the supported capabilities
// with the current, saved and default values side by side.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/ArgForms.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "commands/NvmeArgs.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

using namespace nvme;

// Reads one controller feature by sending the library a header followed by one entry per kind of
// value wanted. NvmeGetFeature parses the options, asks the controller whether it can return more
// than current values, builds and sends the request, then copies the entries back. Short answers
// sit in an entry's dword 0 and are printed through a table of bit fields; longer ones land in a
// buffer the entry points to and are decoded separately or dumped raw. The order of the entries
// matters: the printing code finds current, saved and default values by position.
enum Select : uint8_t { kCurrent = 0, kDefault = 1, kSaved = 2, kCapabilities = 3 };
// The first two features cannot be asked for without an extra selector argument, and the third has
// a note printed under its values.
constexpr uint8_t kTemperatureThreshold = 0x04, kInterruptVector = 0x09, kQueues = 0x07;
// Entries start right after these 16 bytes. Two 32-bit words of them are filled in, and the rest
// stays zero.
constexpr size_t kRequestHeader = 16;

// One entry of the request as it lies in memory, sent and returned in place, so field order and
// sizes must not change.
struct Entry {
  uint8_t featureId;
  uint8_t select;
  uint16_t parameter;
  // Set to 0 when sent and read after the call: the feature's value, or the capability bits when
  // those were selected.
  uint32_t dword0;
  // Borrowed, not owned: it points into a buffer held by NvmeGetFeature, or is null for a feature
  // whose answer fits dword 0.
  void* data;
  uint32_t status;
  uint32_t reserved;
};
// 1 + 1 + 2 + 4 bytes, an 8-byte pointer and two 4-byte words make 24. A build with 4-byte
// pointers would come to 20 and stops here instead of sending entries of the wrong size.
static_assert(sizeof(Entry) == 24, "feature entry");

// Size of the extra buffer for each entry, with 0 for a feature that has none. PrintAdditionalData
// reads fixed offsets within these sizes, up to byte 47 for 0x03, so a smaller size here needs a
// look there.
size_t DataBytes(uint8_t feature) {
  switch (feature) {
    case 0x03:
      return 64;
    case 0x0C:
      return 8;
    case 0x0D:
      return 4096;
    case 0x81:
      return 16;
    default:
      return 0;
  }
}

// The names bring their own line ends because the caller prints them without one. An id not in the
// list gives an empty name, and the request for it is still made.
const char* FeatureName(uint8_t feature) {
  switch (feature) {
    case 0x01: return "Arbitration\n\n";
    case 0x02: return "Power Management\n\n";
    case 0x03: return "LBA Range Type\n\n";
    case 0x04: return "Temperature Threshold\n\n";
    case 0x05: return "Error Recovery\n\n";
    case 0x06: return "Volatile Write Cache\n\n";
    case 0x07: return "Queues\n\n";
    case 0x08: return "Interrupt Coalescing\n\n";
    case 0x09: return "Interrupt Vector Configuration\n\n";
    case 0x0A: return "Write Atomicity Normal\n\n";
    case 0x0B: return "Asnchronous Event Configuration\n\n";
    case 0x0C: return "Autonomous power State Transition\n\n";
    case 0x0D: return "Host Memory Buffer\n\n";
    case 0x0F: return "Keep Alive Timer\n\n";
    case 0x80: return "Software Progress Marker\n\n";
    case 0x81: return "Host Identifier\n\n";
    case 0x82: return "Reservation Notification Mask\n\n";
    case 0x83: return "Reservation Persistence\n\n";
    default: return "";
  }
}

// Has no name for kCapabilities: NvmeGetFeature returns or skips such an entry before it asks for
// a name.
const char* SelectName(uint8_t select) {
  switch (select) {
    case kCurrent: return "Current";
    case kDefault: return "Default";
    default: return "Saved";
  }
}

// One value row: a field of dword 0.
enum class Form { Number, OnOff, Wide };
// Describes where a value sits in dword 0 and how it is shown. Shift and mask cut it out, then it
// is scaled, and the form picks the column layout.
struct ValueRow {
  uint8_t feature;
  const char* label;
  Form form;
  uint8_t shift;
  uint32_t mask;
  // Factor for fields counted in larger units: the two "(ms)" rows that use 100 hold tenths of a
  // second.
  uint32_t times = 1;
  // When set, the field is an exponent and times is not applied.
  bool powerOfTwo = false;
};
// Rows of a feature are printed in table order. A feature may have several rows or none; 0x81 has
// none, as its answer is in the buffer alone.
constexpr ValueRow kValueRows[] = {
    {0x01, "Arbitration Burst", Form::Number, 0, 0x7, 1, true},
    {0x01, "Low Priority Weight", Form::Number, 8, 0xFF},
    {0x01, "Medium Priority Weight", Form::Number, 16, 0xFF},
    {0x01, "High Priority Weight", Form::Number, 24, 0xFF},
    {0x02, "Power State", Form::Number, 0, 0x1F},
    {0x02, "Workload Hint", Form::Number, 5, 0x7},
    {0x03, "LBA Range Count", Form::Number, 0, 0x3F},
    {0x04, "Temperature Threshold", Form::Number, 0, 0xFFFF},
    {0x05, "Time Limited Error Recovery (ms)", Form::Number, 0, 0xFFFF, 100},
    {0x05, "Dealloc Logical Blk Err Enable", Form::OnOff, 16, 0x1},
    {0x06, "Volatile Write Cache Enable", Form::OnOff, 0, 0x1},
    {0x07, "Allocated I/O Submission Queues", Form::Number, 0, 0xFFFF},
    {0x07, "Allocated I/O Completion Queues", Form::Number, 16, 0xFFFF},
    {0x08, "Aggregation Threshold", Form::Number, 0, 0xFF},
    {0x08, "Aggregation Time (ms)", Form::Number, 8, 0xFF, 100},
    {0x09, "Interrupt Vector", Form::Number, 0, 0xFFFF},
    {0x09, "Coalescing Disable", Form::OnOff, 16, 0x1},
    {0x0A, "Disable Normal", Form::OnOff, 0, 0x1},
    {0x0B, "Space Below Threshold Warnings", Form::OnOff, 0, 0x1},
    {0x0B, "Over Temp Threshold Warnings", Form::OnOff, 1, 0x1},
    {0x0B, "Subsystem Reliability Warnings", Form::OnOff, 2, 0x1},
    {0x0B, "Read Only Mode Warnings", Form::OnOff, 3, 0x1},
    {0x0B, "Volatile Mem Fail Warnings", Form::OnOff, 4, 0x1},
    {0x0B, "Namespace Attribute Notices", Form::OnOff, 8, 0x1},
    {0x0B, "Firmware Activation Notices", Form::OnOff, 9, 0x1},
    {0x0B, "Telemetry Log Notices", Form::OnOff, 10, 0x1},
    {0x0C, "Auto Pwr State Trans Enable", Form::OnOff, 0, 0x1},
    {0x0D, "Enable Host Memory", Form::OnOff, 0, 0x1},
    {0x0D, "Memory Return", Form::OnOff, 1, 0x1},
    {0x0F, "Keep Alive Timeout (ms)", Form::Wide, 0, 0xFFFFFFFFu},
    {0x80, "Pre-boot SW Progress Marker", Form::Number, 0, 0xFF},
    {0x82, "Mask Reg Preempted Notify", Form::OnOff, 1, 0x1},
    {0x82, "Mask Rsrv Released Notify", Form::OnOff, 2, 0x1},
    {0x82, "Mask Rsrv Preempted Notify", Form::OnOff, 3, 0x1},
    {0x83, "Persist Through Power Loss", Form::OnOff, 0, 0x1},
};

// Cuts out and scales one value. Arbitration burst 3 becomes 1 << 3 = 8, and an error recovery
// time of 50 becomes 50 * 100 = 5000 ms.
uint32_t FieldOf(const ValueRow& row, uint32_t dword0) {
  const uint32_t field = dword0 >> row.shift & row.mask;
  // The results stay within 32 bits: the one exponent row has a mask of 0x7, so at most 128, and
  // the largest product is 65535 * 100.
  return row.powerOfTwo ? 1u << field : field * row.times;
}

void PrintValueRows(uint8_t feature, const std::vector<Entry>& entries) {
  // Four entries mean the full request, where entry 0 holds capabilities and the values are 1, 2
  // and 3. Otherwise there is a single entry and its value is at index 0.
  const bool four = entries.size() == 4;
  bool printed = false;
  for (const ValueRow& row : kValueRows) {
    if (row.feature != feature) continue;
    // Remembers that the feature had at least one row, which the note at the end depends on.
    printed = true;
    auto value = [&](size_t i) { return FieldOf(row, entries[i].dword0); };
    // Nonzero is "Enabled" as the field is stored. For labels that name a disabling or masking
    // bit, the word describes that bit and not the function behind it.
    auto onOff = [&](size_t i) { return value(i) != 0 ? "Enabled" : "Disabled"; };
    if (four) {
      // Current, saved, default.
      if (row.form == Form::OnOff)
        Out("%-32s   %8s   %10s   %10s\n", row.label, onOff(1), onOff(2), onOff(3));
      else if (row.form == Form::Wide)
        Out("%-32s   %10d   %10d   %10d\n", row.label, static_cast<int>(value(1)), static_cast<int>(value(2)),
            static_cast<int>(value(3)));
      else
        Out("%-32s   %8d   %10d   %10d\n", row.label, static_cast<int>(value(1)), static_cast<int>(value(2)),
            static_cast<int>(value(3)));
    } else if (row.form == Form::OnOff) {
      Out("%-32s  %8s\n", row.label, onOff(0));
    } else if (row.form == Form::Wide) {
      // Wide differs from Number in its column only, leaving room for a full 32-bit value.
      Out("%-32s  %10d\n", row.label, static_cast<int>(value(0)));
    } else {
      Out("%-32s  %8d\n", row.label, static_cast<int>(value(0)));
    }
  }
  // A zero-based 7 means 8 queues; the numbers are left as the controller gives them and the note
  // explains it.
  if (printed && feature == kQueues) Out("\n\nNote: The above values are zero based\n");
}

// The data pointer must hold at least DataBytes of this feature; nothing is checked here.
void PrintAdditionalData(uint8_t feature, const uint8_t* data) {
  switch (feature) {
    case 0x03: {
      static constexpr const char* kTypes[] = {"Unknown", "Filesystem", "RAID", "Cache", "Page/Swap File"};
      // The comparison guards the table: types 0 to 4 have names, and 5 or above must not index
      // it.
      Out("  %-13s : %s\n", "Type", data[0] < 5 ? kTypes[data[0]] : "Vendor Specific");
      // Two flags share byte 1: bit 0 for overwritable, bit 1 for hidden. A value of 3 prints Yes
      // for both.
      Out("  %-13s : %s\n", "Overwritable", (data[1] & 1) != 0 ? "Yes" : "No");
      Out("  %-13s : %s\n", "Hidden", (data[1] & 2) != 0 ? "Yes" : "No");
      Out("  %-13s : %016llx\n", "Address", static_cast<unsigned long long>(plat::LoadU64(data, 16)));
      Out("  %-13s : %016llx\n", "Blocks", static_cast<unsigned long long>(plat::LoadU64(data, 24)));
      Out("  %-13s : ", "Unique ID");
      // The identifier is 16 separate bytes, 32 to 47, printed in stored order and not as a
      // number.
      for (int i = 0; i < 16; ++i) Out("%02x ", data[32 + i]);
      Out("\n");
      break;
    }
    case 0x0C: {
      // One word holds both values, the power state in bits 3 to 7 and the idle time above bit 7.
      // 0x6420 gives time 0x64 and state 4.
      const uint32_t word = plat::LoadU32(data, 0);
      Out("  %-30s : 0x%x\n", "Idle Time Prior to Transition", word >> 8);
      Out("  %-30s : 0x%x\n", "Idle Transition Power State", word >> 3 & 0x1F);
      break;
    }
    case 0x0D:
      Out("  %-35s : %d\n", "Host Memory Buffer Size", static_cast<int>(plat::LoadU32(data, 0)));
      // The descriptor list address is 64 bits wide and is shown as two halves, the lower one
      // first.
      Out("  %-35s : 0x%08x\n", "Host Memory Desc List Addr (lower)", plat::LoadU32(data, 4));
      Out("  %-35s : 0x%08x\n", "Host Memory Desc List Addr (upper)", plat::LoadU32(data, 8));
      Out("  %-35s : %d\n", "Host Memory Desc List Entry Count", static_cast<int>(plat::LoadU32(data, 12)));
      break;
    case 0x81:
      Out("  Host Identifier : ");
      for (int i = 0; i < 16; ++i) Out("%02x ", data[i]);
      Out("\n");
      break;
    default:
      break;
  }
}

// A value as the Select and vector arguments give it: the digits of the
// integer form, else hexadecimal ("0x" optional).
uint64_t ValueOf(const NameValue& named) {
  // The parser has already turned the integer form into a number; text such as "0x18" is read here
  // as hexadecimal and gives 24.
  if (named.type == ValueType::Integer) return named.integer;
  return ReadWideNumber(named.value, true);
}

// The optional fields keep "not given" apart from a given 0, which is a valid select, vector,
// sensor choice and controller id.
struct FeatureOptions {
  bool raw = false;
  // Left empty, it asks for capabilities and all three values, provided the controller can select
  // them.
  std::optional<uint8_t> select;
  // 0 when no namespace is named, and passed to the library like that.
  uint32_t nsid = 0;
  std::optional<uint16_t> vector;
  std::optional<uint8_t> tempSelect;
  std::optional<uint16_t> controller;
};

// nullopt after a refusal (its status in *refusal).
std::optional<FeatureOptions> ReadFeatureOptions(const CommandArgs& args, uint8_t feature, int32_t* refusal) {
  FeatureOptions o;
  *refusal = 1;
  // The first four arguments are port, target, qualified name and feature id; options follow in
  // free order, the last of a repeated one counting.
  for (int32_t i = 4; i < args.count; ++i) {
    char* text = args.args[i];
    // Changes the argument itself, so that the option names below can be compared in lower case.
    LowerInPlace(text);
    if (IsRawArgument(text)) {
      o.raw = true;
      continue;
    }
    const std::optional<NameValue> named = ParseNameValue(text);
    if (!named) {
      *refusal = Refuse(args, kBadParameterName, 1);
      return std::nullopt;
    }
    if (NameIs(named->name, "select")) {
      o.select = static_cast<uint8_t>(ValueOf(*named));
    } else if (NameIs(named->name, "nsid")) {
      const std::optional<uint32_t> nsid = ReadNamespaceId(named->type == ValueType::Integer ? "" : named->value.c_str());
      if (!nsid) {
        *refusal = kBadIdentifier;
        return std::nullopt;
      }
      o.nsid = *nsid;
    } else if (NameIs(named->name, "vector")) {
      // An option that belongs to another feature is refused, not ignored. That is why the feature
      // id must be read before the options.
      if (feature != kInterruptVector) {
        *refusal = Refuse(args, "\nERROR: vector argument not applicable to this feature ID\n\n", 1);
        return std::nullopt;
      }
      o.vector = static_cast<uint16_t>(ValueOf(*named));
    } else if (NameIs(named->name, "tempselect")) {
      if (feature != kTemperatureThreshold) {
        *refusal = Refuse(args, "\nERROR: tempselect argument not applicable to this feature ID\n\n", 1);
        return std::nullopt;
      }
      // Checked as typed: 0x110 is no selector.
      const uint64_t value = ValueOf(*named);
      // Valid are 0 to 8 and 16 to 24: bit 4 chooses the under-temperature threshold and the low
      // four bits a sensor from 1 to 8, or 0 for the composite. 0x12 is 18, under temperature,
      // sensor 2; 9 to 15 would name sensors beyond 8.
      if ((value >= 9 && value <= 15) || value > 24) {
        *refusal = Refuse(args, "\nERROR: tempselect argument not valid\n\n", 1);
        return std::nullopt;
      }
      // After the check the value is at most 24, so narrowing it to a byte loses nothing.
      o.tempSelect = static_cast<uint8_t>(value);
    } else if (NameIs(named->name, "ctrlid")) {
      o.controller = ReadControllerId(named->type == ValueType::Integer ? "" : named->value, refusal);
      if (!o.controller) return std::nullopt;
    } else {
      *refusal = Refuse(args, kBadParameterName, 1);
      return std::nullopt;
    }
  }
  return o;
}

int32_t NvmeGetFeature(CommandArgs& args) {
  if (args.count < 4 || args.count > 9) return Refuse(args, kIncorrectCount, 1);
  const std::optional<HBA_WWN> target = ReadTargetName(args, args.args[1]);
  if (!target) return 1;
  const std::string nqn = ReadNqn(args.args[2]);
  const auto feature = static_cast<uint8_t>(ReadWideNumber(args.args[3], true));
  int32_t refusal = 1;
  std::optional<FeatureOptions> o = ReadFeatureOptions(args, feature, &refusal);
  if (!o) return refusal;
  // Tells the library whether the controller id beside it was given (0) or is a filler (1); both
  // calls below pass the same pair.
  const uint8_t useDefault = o->controller ? 0 : 1;
  const uint16_t controller = o->controller.value_or(0);
  const RM_HostAddr host = GetHostHandle();

  // An empty optional also compares unequal to kCurrent, so the controller is asked both for an
  // explicit other select and for none at all. Only Select=0 skips this extra call.
  if (o->select != kCurrent) {
    std::vector<uint8_t> identify;
    if (!MakeZeroedRoom(identify, 0, 1, kIdentifyBytes)) {
      Out("%s", kNoBuffer);
      return 1;
    }
    const int32_t status =
        RMCALL(RM_GetNvmeControllerAttributes)(host, args.port, *target, nqn.c_str(), controller, identify.data(),
                                               static_cast<uint32_t>(kIdentifyBytes), useDefault);
    if (status != 0) {
      Out("\nERROR: PORTCMD_NvmeGetFeatures: RM_GetNvmeControllerAttributes call failed (%d)\n", status);
      PrintRmError(status);
      return status;
    }
    // Bit 4 of the word at byte 520 says the controller accepts a nonzero Select in Get Features.
    if ((plat::LoadU16(identify.data(), 520) & 0x10) == 0) {
      // A select the user typed is refused, but an omitted one falls back to the current value, so
      // the plain command still works on such a controller with one column instead of three.
      if (o->select) {
        Out("\nERROR: Invalid Select parameter value. Controller only supports Select=0.\n\n");
        PrintRmError(4);
        return 4;
      }
      o->select = kCurrent;
    }
  }
  if (feature == kInterruptVector && !o->vector)
    return Refuse(args, "\nERROR: vector argument must be specified\n\n", 1);
  if (feature == kTemperatureThreshold && !o->tempSelect)
    return Refuse(args, "\nERROR: tempSelect argument must be specified\n\n", 1);

  // PrintValueRows relies on this order: capabilities at 0, then current, saved and default as its
  // columns. It is not the numeric order of the selects.
  const std::vector<uint8_t> selects =
      o->select ? std::vector<uint8_t>{*o->select} : std::vector<uint8_t>{kCapabilities, kCurrent, kSaved, kDefault};
  // The same 16-bit field carries the temperature selector or the interrupt vector. The checks
  // above have made sure the one needed is present, so the fallback 0 is not reached for those
  // features.
  const uint16_t parameter = feature == kTemperatureThreshold ? o->tempSelect.value_or(0)
                             : feature == kInterruptVector    ? o->vector.value_or(0)
                                                              : 0;
  const size_t dataBytes = DataBytes(feature);
  // One buffer per entry, at the same index. The outer vector is not resized after this, and it
  // must outlive the call because the entries hold pointers into it.
  std::vector<std::vector<uint8_t>> buffers(selects.size());
  std::vector<uint8_t> request;
  // Header and entries in one zeroed block: four entries take 16 + 4 * 24 = 112 bytes, a single
  // one 40.
  if (!MakeZeroedRoom(request, kRequestHeader, selects.size(), sizeof(Entry))) {
    Out("%s", kNoBuffer);
    return 1;
  }
  plat::StoreU32(request.data(), 0, 1);
  // The number of entries, which must match those copied in below.
  plat::StoreU32(request.data(), 4, static_cast<uint32_t>(selects.size()));
  for (size_t i = 0; i < selects.size(); ++i) {
    Entry e{feature, selects[i], parameter, 0, nullptr, 0, 0};
    if (dataBytes != 0) {
      if (!MakeZeroedRoom(buffers[i], 0, 1, dataBytes)) {
        Out("%s", kNoBuffer);
        return 1;
      }
      e.data = buffers[i].data();
    }
    // Copied as bytes, since the request is a plain byte vector and not an array of Entry.
    std::memcpy(request.data() + kRequestHeader + i * sizeof e, &e, sizeof e);
  }
  const int32_t status = RMCALL(RM_GetNvmeFeatures)(host, args.port, *target, nqn.c_str(), controller, o->nsid,
                                                    request.data(), useDefault);
  if (status != 0) {
    Out("\nERROR: PORTCMD_NvmeGetFeatures: RM_GetNvmeFeatures call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  std::vector<Entry> entries(selects.size());
  // The library answers inside the request, so the entries are taken back out. Their data pointers
  // still lead to the same buffers.
  std::memcpy(entries.data(), request.data() + kRequestHeader, entries.size() * sizeof(Entry));

  Out("\nFeature: %s", FeatureName(feature));
  // True for the full request and for Select=3 alone, as capabilities come first in both.
  if (entries[0].select == kCapabilities) {
    const uint32_t caps = entries[0].dword0;
    Out("Supported Capabilities:\n\n");
    // Bit 0 is saveable, bit 1 namespace specific and bit 2 changeable, printed in the order 0, 2,
    // 1. A value of 5 gives Yes, Yes, No.
    Out("    %-18s : %-3s\n", "Saveable", (caps & 0x1) != 0 ? "Yes" : "No");
    Out("    %-18s : %-3s\n", "Changeable", (caps & 0x4) != 0 ? "Yes" : "No");
    Out("    %-18s : %-3s\n", "Namespace Specific", (caps & 0x2) != 0 ? "Yes" : "No");
    Out("\n");
  }
  if (feature == kTemperatureThreshold) {
    // Decodes the selector that was sent, not something returned: bit 4 is the threshold type and
    // the low four bits the sensor.
    Out("Threshold Type     : %s Temperature\n", (parameter & 0x10) != 0 ? "Under" : "Over");
    Out("Temperature Sensor : ");
    if ((parameter & 0xF) != 0)
      Out("%d\n\n", parameter & 0xF);
    else
      Out("Composite\n\n");
  }
  // Capabilities alone have no value columns and no extra data, so the output ends here.
  if (entries.size() == 1 && entries[0].select == kCapabilities) return 0;
  if (entries.size() == 1) {
    Out("Attribute Name                  Value (%s)\n", SelectName(entries[0].select));
    Out("--------------                  ---------------\n");
  } else {
    Out("\n\nAttribute Name                      Current       Saved       Default\n");
    Out("--------------                     ----------   ----------   ----------\n");
  }
  PrintValueRows(feature, entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    // A capabilities entry gets a buffer too when the feature has data, but it carries no value to
    // show.
    if (entries[i].select == kCapabilities || dataBytes == 0) continue;
    // Raw applies to these buffers only; the dword 0 rows above are decoded either way.
    if (o->raw) {
      Out("\n\nAdditional Data (%s) in Raw Format:\n", SelectName(entries[i].select));
      PrintByteDumpAt(buffers[i].data(), static_cast<int32_t>(dataBytes), 0);
    } else {
      Out("\n\nAdditional Data (%s):\n", SelectName(entries[i].select));
      PrintAdditionalData(feature, buffers[i].data());
    }
  }
  return status;
}

constexpr const char* kGetFeatureHelp =
    "nvme-get-feature <WWPN> <target WWPN> <NQN> <FeatureID> [CtrlID=<ctrlid>]\n                 [Select=<value>] "
    "[NSID=<value>] [vector=<value>]\n                 [tempSelect=<value>] [raw]\n\n  WWPN       : World Wide Port "
    "Name of any FC function on the adapter\n  Target WWPN: WWPN of an FC port on an NVMe capable device\n  NQN     "
    "   : The NVME target qualified name\n  FeatureID  : Feature identifier (Feature support ruled by target "
    "device)\n               0x01 = Arbitration\n               0x02 = Power Management\n               0x03 = LBA "
    "Range Type\n               0x04 = Temperature Threshold\n               0x05 = Error Recovery\n               "
    "0x06 = Volatile Write Cache\n               0x07 = Number of Queues\n               0x08 = Interrupt "
    "Coalescing\n               0x09 = Interrupt Vector Configuration\n               0x0A = Write Atomicity "
    "Normal\n               0x0B = Asynchronous Event Configuration\n               0x0C = Autonomous Power State "
    "Transition\n               0x0D = Host Memory Buffer\n               0x0F = Keep Alive Timer\n               "
    "0x80 = Software Progress Marker\n               0x81 = Host Identifier\n               0x82 = Reservation "
    "Notification Mask\n               0x83 = Reservation Persistance\n  CtrlID     : Optional parameter to select "
    "the controller that processes\n               the request. Controller Identifier must be in Hex format.\n  "
    "Select     : Optional parameter to select attribute value to be returned\n               All values are "
    "returned if this parameter is omitted\n               0 = Current\n               1 = Default\n               "
    "2 = Saved\n               3 = Supported Capabilities\n  NSID       : Namespace identifier. Optional parameter "
    "to retrieve feature\n               for a given namespace (must be a hex value)\n  Vector     : Parameter "
    "applicable to the Interrupt Vector Configuration\n               feature only. Specifies the interrupt vector "
    "(hex value) for\n               which the the confiuration settings are to be retrieved. Valid\n               "
    "range 0x0 - 0xffff.\n  tempSelect : Parameter applicable to the Temperature Threshold feature only.\n         "
    "      Used to select the temperature threshold value to be retrieved\n               0x00 = Over temperature "
    "threshold value - Compsite Temperature\n               0x01 = Over temperature threshold value - Temperature "
    "Sensor 1\n               0x02 = Over temperature threshold value - Temperature Sensor 2\n               0x03 = "
    "Over temperature threshold value - Temperature Sensor 3\n               0x04 = Over temperature threshold "
    "value - Temperature Sensor 4\n               0x05 = Over temperature threshold value - Temperature Sensor 5\n "
    "              0x06 = Over temperature threshold value - Temperature Sensor 6\n               0x07 = Over "
    "temperature threshold value - Temperature Sensor 7\n               0x08 = Over temperature threshold value - "
    "Temperature Sensor 8\n               0x10 = Under temperature threshold value - Composite Temperature\n       "
    "        0x11 = Under temperature threshold value - Temperature Sensor 1\n               0x12 = Under "
    "temperature threshold value - Temperature Sensor 2\n               0x13 = Under temperature threshold value - "
    "Temperature Sensor 3\n               0x14 = Under temperature threshold value - Temperature Sensor 4\n        "
    "       0x15 = Under temperature threshold value - Temperature Sensor 5\n               0x16 = Under "
    "temperature threshold value - Temperature Sensor 6\n               0x17 = Under temperature threshold value - "
    "Temperature Sensor 7\n               0x18 = Under temperature threshold value - Temperature Sensor 8\n  Raw    "
    "    : Optional parameter to specify output data in raw (hex) format\n               if feature returns a "
    "structure (ignored if no data structure is\n               returned\n\n";

// No upper limit is set in the table, so the handler's own check refuses more than nine arguments.
constexpr CommandEntry kNvmeFeatureCommands[] = {
    {"nvme-get-feature", 10, 4, kNoLimit, kPortArg | kLocalCommand, NvmeGetFeature, kGetFeatureHelp},
};

}  // namespace

// The one name here visible to the rest of the program; the constant table behind the span stays
// valid throughout.
std::span<const CommandEntry> NvmeFeatureCommands() { return kNvmeFeatureCommands; }

}  // namespace portcmd::commands
