// Commands that read a port's hardware-level state and print it: the PCI
// configuration registers (pcidata), the flash load list (loadlist), the
// wakeup parameters (wakeup), the arbitrated-loop map (loopmap), the
// locator beacon (getbeacon, setbeacon), the transceiver data
// (getxcvrdata), the board temperature (getboardtemp) and a monitor that
// prints the port's events until the user quits (testevents).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "cli/TextLines.h"
#include "commands/ArgForms.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "commands/NumberArgs.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

// The program's own answers: a usage error, and no arguments at all.
constexpr int32_t kUsageError = 1;
constexpr int32_t kNoArguments = 4;

constexpr const char* kPciDataUsage = "PciData <WWPN | MAC address>\n\n";
constexpr const char* kLoadListUsage = "LoadList <WWPN>\n\n";
constexpr const char* kWakeupUsage = "WakeUp <WWPN>\n\n";
constexpr const char* kLoopMapUsage = "LoopMap <WWPN>\n\n";
constexpr const char* kGetBeaconUsage = "GetBeacon <WWPN | MAC address>\n\n";
constexpr const char* kSetBeaconUsage =
    "SetBeacon <WWPN | MAC address> <BeaconState>\n  BeaconState: {0, 1}\n    0:  Beacon Off\n    1:  Beacon On\n\n";
constexpr const char* kXcvrUsage =
    "GetXcvrData <WWPN | MAC Address> [Type]\n  WWPN: Desired HBA adapter WWPN\n"
    "  MAC:  Desired HBA adapter MAC Address\n  Type: {1, 2} (Optional - 1 is default)\n"
    "    1:  Formatted SFS data\n    2:  Raw SFS data\n\n";

// One argument, the port; else the refusal and its usage.
bool RefuseArgumentCount(const CommandArgs& args, const char* usage) {
  if (args.count == 1) return false;
  Out("\nERROR: Incorrect number of parameters\n\n");
  Out("%s\n", usage);
  return true;
}

// A failed diagnostic read: 63 says diagnostics are not available.
int32_t ReportReadFailure(int32_t status, const char* notAvailable = "Diagnostics not available. Error %d\n") {
  if (status == kStatusDiagUnavailable) {
    Out(notAvailable, status);
  } else {
    PrintRmError(status);
  }
  return status;
}
constexpr const char* kBeaconReadFailure = "Diagnostics not available, error %d.\n";

// ---- pcidata -------------------------------------------------------------------

// The PCI configuration header: fields by offset and width.
struct HeaderField {
  std::string_view label;
  uint16_t offset;
  uint8_t bytes;
};
struct HeaderLine {
  HeaderField left, right;
};
constexpr HeaderLine kHeaderLines[] = {
    {{"Vendor ID:", 0, 2}, {"Device ID:", 2, 2}},
    {{"Command:", 4, 2}, {"Status:", 6, 2}},
    {{"Revision ID:", 8, 1}, {"Prog If:", 9, 1}},
    {{"Subclass:", 10, 1}, {"Base Class:", 11, 1}},
    {{"Cache Line Size:", 12, 1}, {"Latency Timer:", 13, 1}},
    {{"Header Type:", 14, 1}, {"Built In Self Test:", 15, 1}},
    {{"Base Address 0:", 16, 4}, {"Base Address 1:", 20, 4}},
    {{"Base Address 2:", 24, 4}, {"Base Address 3:", 28, 4}},
    {{"Base Address 4:", 32, 4}, {"Base Address 5:", 36, 4}},
    {{"CIS:", 40, 4}, {"SubVendor ID:", 44, 2}},
    {{"SubSystem ID:", 46, 2}, {"ROM Base Address:", 48, 4}},
    {{"Interrupt Line:", 60, 1}, {"Interrupt Pin:", 61, 1}},
    {{"Minimum Grant:", 62, 1}, {"Maximum Latency:", 63, 1}},
};
constexpr HeaderField kCapabilitiesPointer = {"Capabilities Ptr:", 52, 1};

// A register of the dump: where its digits stand in the layout's text and
// which bytes of the configuration space give them.
struct RegisterField {
  uint32_t at;
  uint16_t offset;
  uint8_t bytes;
};

// One layout's dump, dozens of lines of a label and a hexadecimal number:
// its text is laid out once with room for the digits, and each dump copies
// it and writes the registers' digits in place (a formatted print per line
// would cost more than reading the registers).
struct DumpLayout {
  std::string text;
  std::vector<RegisterField> fields;
};

class LayoutBuilder {
 public:
  // "<label padded to 'column'>0x" and the register's digits.
  void Cell(std::string_view label, size_t column, uint16_t offset, uint8_t bytes) {
    text_.Label(label, column);
    text_.Text("0x");
    Digits(offset, bytes);
  }
  // The digits alone, straight after the text before them.
  void Digits(uint16_t offset, uint8_t bytes) {
    layout_.fields.push_back({static_cast<uint32_t>(text_.size()), offset, bytes});
    text_.HexDigits(0, bytes * 2);
  }
  void PadTo(size_t column) { text_.PadTo(column); }
  void EndLine() { text_.EndLine(); }
  DumpLayout Done() {
    layout_.text = std::string(text_.View());
    return std::move(layout_);
  }

 private:
  TextLines text_;
  DumpLayout layout_;
};

// "<label padded to 22>0x<value>" in the field's width.
void HeaderCell(LayoutBuilder& dump, const HeaderField& field, size_t lineColumn) {
  dump.Cell(field.label, lineColumn + 22, field.offset, field.bytes);
}

// Capability words: word n at byte 64 + 4n, each with its label.
struct WordLine {
  std::string_view label;
  uint8_t word;
};
constexpr uint16_t kCapabilityWords = 64;
constexpr size_t kPciXColumn = 32;
constexpr size_t kPcieColumn = 34;

constexpr WordLine kPciXHead[] = {{"Feature Enable:", 0}, {"PCI-X Command/Nxt/ID:", 1}, {"PCI-X Status:", 2}};
constexpr WordLine kPciXEccWords[] = {{"ECC Control and Status:", 3}, {"ECC First Address:", 4},
                                 {"ECC Second Address:", 5}, {"ECC Attribute:", 6}};
// Power management, MSI and VPD words; 'first' is the word of the first.
constexpr std::string_view kPciXCapabilities[] = {"PwrMgt Caps/Nxt/ID:", "PwrMgt Ctl/Stat:", "MSI Ctl/Nxt/ID:",
                                             "MSI Lo Address:",     "MSI Hi Address:",  "MSI Data:",
                                             "VPD Address/Nxt/ID",  "VPD Data:"};
constexpr std::string_view kHotSwap = "CompactPCI Hot Swap Ctl/Status:";

constexpr WordLine kFirstPcie[] = {
    {"PCIE Capabilities/Nxt/ID:", 1}, {"PCIE Device Cap. Reg:", 2}, {"PCIE Device Status & Control:", 3},
    {"PCIE Link Capabilities:", 4},   {"PCIE Link Status & Control:", 5}, {"PwrMgt Caps/Nxt/ID:", 6},
    {"PwrMgt Ctl/Stat:", 7},          {"MSI Ctl/Nxt/ID:", 8},     {"MSI Lo Address:", 9},
    {"MSI High Address:", 10},        {"MSI Data:", 11},          {"VPD Address/Nxt/ID:", 12},
    {"VPD Data:", 13}};
constexpr WordLine kSecondPcieMsi[] = {
    {"PwrMgt Caps/Nxt/ID:", 6},  {"PwrMgt Ctl/Stat:", 7},     {"MSI Ctl/Nxt/ID:", 8},    {"MSI Lo Address:", 9},
    {"MSI High Address:", 10},   {"MSI Data:", 11},           {"MSI Mask Bits:", 12},    {"MSI Pending Bits:", 13},
    {"MSI-X Ctl/Nxt/ID:", 14},   {"MSI-X Table Offset:", 15}, {"MSI-X PBA Offset:", 16}, {"VPD Address/Nxt/ID:", 17}};
constexpr WordLine kSecondPcieExpress[] = {
    {"PCIE Capabilities/Nxt/ID:", 21},        {"PCIE Device Cap. Reg:", 22},
    {"PCIE Device Status & Control:", 23},    {"PCIE Link Capabilities:", 24},
    {"PCIE Link Status & Control:", 25},      {"Slot Capabilities Register:", 26},
    {"Slot Status & Control Register:", 27},  {"Root Capabilities & Ctl Register:", 28},
    {"Root Status Register:", 29},            {"Device Capabilities 2 Register:", 30},
    {"Device StatusControl 2 Register:", 31}, {"Link Capabilities 2 Register:", 32},
    {"Link Status 2 & Ctl 2 Register:", 33},  {"Slot Capabilities 2 Register:", 34},
    {"Slot Status Control 2 Register:", 35}};
constexpr WordLine kPcieErrors[] = {
    {"Enhanced Cap Header AER:", 48},   {"Uncorrectable Error Status:", 49}, {"Uncorrectable Error Mask:", 50},
    {"Uncorrectable Error Severity:", 51}, {"Correctable Error Status:", 52}, {"Correctable Error Mask:", 53},
    {"Adv. Error Cap & Control:", 54},  {"Header Log 0x0:", 55},             {"Header Log 0x4:", 56},
    {"Header Log 0x8:", 57},            {"Header Log 0xC:", 58},             {"Enhanced Cap Header PBUDG:", 59},
    {"Data Select Reg:", 60},           {"Data Register:", 61},              {"Power Budget:", 62}};

// The register kinds; every kind past the first PCIe layout is the second.
enum BusLayout : uint32_t {
  kNoLayout = 0,
  kPciX = 1,
  kPciXHotSwap = 2,
  kPciXEcc = 3,
  kFirstPcieLayout = 4,
  kSecondPcieLayout = 5
};

class WordPrinter {
 public:
  WordPrinter(LayoutBuilder& dump, size_t column) : dump_(dump), column_(column) {}
  static uint16_t WordAt(uint32_t n) { return static_cast<uint16_t>(kCapabilityWords + 4 * n); }
  void Line(std::string_view label, uint32_t n) const {
    dump_.Cell(label, column_, WordAt(n), 4);
    dump_.EndLine();
  }
  template <size_t N>
  void Lines(const WordLine (&lines)[N]) const {
    for (const WordLine& line : lines) Line(line.label, line.word);
  }
  // One label and three words in a row: "0x%08X%08X%08X".
  void Triple(std::string_view label, uint32_t first) const {
    dump_.Cell(label, column_, WordAt(first), 4);
    dump_.Digits(WordAt(first + 1), 4);
    dump_.Digits(WordAt(first + 2), 4);
    dump_.EndLine();
  }

 private:
  LayoutBuilder& dump_;
  size_t column_;
};

DumpLayout BuildDumpLayout(uint32_t layout) {
  LayoutBuilder dump;
  for (const HeaderLine& line : kHeaderLines) {
    HeaderCell(dump, line.left, 0);
    dump.PadTo(36);
    HeaderCell(dump, line.right, 36);
    dump.EndLine();
  }
  HeaderCell(dump, kCapabilitiesPointer, 0);
  dump.EndLine();
  if (layout != kNoLayout) {
    dump.EndLine();
    if (layout <= kPciXEcc) {
      const WordPrinter words(dump, kPciXColumn);
      words.Lines(kPciXHead);
      uint32_t next = 3;
      if (layout == kPciXEcc) {
        words.Lines(kPciXEccWords);
        next = 7;
      }
      for (std::string_view label : kPciXCapabilities) words.Line(label, next++);
      if (layout != kPciX) words.Line(kHotSwap, next);
    } else {
      const WordPrinter words(dump, kPcieColumn);
      words.Line("FeatureEnable:", 0);
      if (layout == kFirstPcieLayout) {
        words.Lines(kFirstPcie);
      } else {
        words.Lines(kSecondPcieMsi);
        words.Triple("VPD Data:", 18);
        words.Lines(kSecondPcieExpress);
      }
      words.Lines(kPcieErrors);
    }
  }
  return dump.Done();
}

void PrintPciRegisters(const RM_PciRegistersV2& registers) {
  static const std::array<DumpLayout, kSecondPcieLayout + 1> kLayouts = [] {
    std::array<DumpLayout, kSecondPcieLayout + 1> all;
    for (uint32_t layout = 0; layout < all.size(); ++layout) all[layout] = BuildDumpLayout(layout);
    return all;
  }();
  const DumpLayout& layout = kLayouts[std::min<uint32_t>(registers.Kind, kSecondPcieLayout)];
  const uint8_t* data = registers.Data;
  // The longest layout is about 3,000 characters.
  char room[4096];
  std::string larger;
  char* text = room;
  if (layout.text.size() > sizeof room) {
    larger.resize(layout.text.size());
    text = larger.data();
  }
  std::memcpy(text, layout.text.data(), layout.text.size());
  for (const RegisterField& field : layout.fields) {
    uint32_t value = data[field.offset];
    if (field.bytes == 2) value = plat::LoadU16(data, field.offset);
    if (field.bytes == 4) value = plat::LoadU32(data, field.offset);
    TextLines::WriteHexDigits(text + field.at, value, field.bytes * 2);
  }
  OutText(std::string_view(text, layout.text.size()));
}

int32_t PciData(CommandArgs& args) {
  if (RefuseArgumentCount(args, kPciDataUsage)) return kUsageError;
  RM_PciRegistersV2 registers{};
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_DiagReadPCIRegistersV2)(GetHostHandle(), args.port, &registers));
  if (status != 0) return ReportReadFailure(status);
  PrintPciRegisters(registers);
  return 0;
}

// ---- loadlist --------------------------------------------------------------------

constexpr uint32_t kLoadListEntries = 64;
constexpr uint32_t kLoadEntryBytes = 100;
constexpr uint32_t kNoProgramId = 0xFFFFFFFFu;

// A text field of 'bytes' bytes, up to its NUL.
std::string Field(const uint8_t* data, size_t offset, size_t bytes) {
  return ShownField(reinterpret_cast<const char*>(data + offset), bytes);
}

void PrintLoadEntry(uint32_t index, const uint8_t* entry) {
  Out("  Entry %d\n", static_cast<int>(index));
  Out("    Program Type:     %s\n", Field(entry, 52, 24).c_str());
  Out("    Revision:         %s\n", Field(entry, 76, 24).c_str());
  Out("    Description:      %s\n", Field(entry, 24, 24).c_str());
  const uint32_t id0 = plat::LoadU32(entry, 16), id1 = plat::LoadU32(entry, 20);
  if (id0 == kNoProgramId)
    Out("    Program ID:       Not Available\n");
  else
    Out("    Program ID:       %08X %08X\n", id0, id1);
  Out("    Start Address:    0x%08X \n", plat::LoadU32(entry, 8));
  Out("    Length:           %d\n", static_cast<int>(plat::LoadU32(entry, 12)));
  Out("    Next:             0x%08X \n", plat::LoadU32(entry, 0));
  Out("    Previous:         0x%08X \n", plat::LoadU32(entry, 4));
  Out("    Wakeup Parameter: %s\n", plat::LoadU32(entry, 48) != 0 ? "YES" : "NO");
  Out("\n");
}

int32_t LoadList(CommandArgs& args) {
  if (RefuseArgumentCount(args, kLoadListUsage)) return kUsageError;
  std::vector<uint8_t> record(4 + kLoadListEntries * kLoadEntryBytes, 0);
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_DiagGetLoadListParams)(GetHostHandle(), args.port, record.data()));
  if (status != 0) return ReportReadFailure(status);
  Out("Flash Load List:\n");
  const uint32_t count = plat::LoadU32(record.data(), 0);
  // The last entry is not shown.
  const uint32_t shown = count == 0 ? 0 : std::min(count - 1, kLoadListEntries);
  for (uint32_t i = 0; i < shown; ++i) PrintLoadEntry(i, record.data() + 4 + i * kLoadEntryBytes);
  return 0;
}

// ---- wakeup ----------------------------------------------------------------------

int32_t Wakeup(CommandArgs& args) {
  if (RefuseArgumentCount(args, kWakeupUsage)) return kUsageError;
  uint32_t w[16] = {};
  const int32_t status = static_cast<int32_t>(RMCALL(RM_DiagGetWakeupParams)(GetHostHandle(), args.port, w));
  if (status != 0) return ReportReadFailure(status);
  Out("Wakeup Parameters:\n");
  Out("   Initial Load:      0x%08X 0x%08X \n", w[0], w[1]);
  Out("   Flags:             0x%08X\n", w[2]);
  Out("   Boot Code:         0x%08X 0x%08X\n", w[3], w[4]);
  Out("   SLI-1:             0x%08X 0x%08X\n", w[5], w[6]);
  Out("   SLI-2:             0x%08X 0x%08X\n", w[7], w[8]);
  Out("   Has Expansion Rom: %d\n", static_cast<int>(w[15]));
  if (w[15] != 0) {
    Out("   SLI-3:             0x%08X 0x%08X\n", w[9], w[10]);
    Out("   SLI-4:             0x%08X 0x%08X\n", w[11], w[12]);
    Out("   Expansion Rom:     0x%08X 0x%08X\n", w[13], w[14]);
  }
  return 0;
}

// ---- loopmap ---------------------------------------------------------------------

constexpr uint32_t kLoopMapBytes = 536;
constexpr uint32_t kLoopMapEntries = (kLoopMapBytes - 4) / 4;

int32_t LoopMap(CommandArgs& args) {
  if (RefuseArgumentCount(args, kLoopMapUsage)) return kUsageError;
  std::vector<uint8_t> map(kLoopMapBytes, 0);
  const int32_t status = static_cast<int32_t>(RMCALL(RM_DiagGetLoopMap)(GetHostHandle(), args.port, map.data()));
  if (status != 0) return ReportReadFailure(status);
  const uint32_t count = std::min(plat::LoadU32(map.data(), 0), kLoopMapEntries);
  if (count == 0) {
    Out("No loop map entries for this adapter; \nplease verify adapter topology is FC-AL and adapter link is up.\n");
    return 0;
  }
  Out("AL_PA:\n");
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t kind = map[4 + 4 * i], alpa = map[5 + 4 * i];
    Out("    %02X    %s\n", alpa, kind == 2 ? "Local Adapter" : kind == 1 ? "Not Local Adapter" : "Unknown!");
  }
  return 0;
}

// ---- getbeacon and setbeacon -----------------------------------------------------

enum BeaconState : uint32_t { kBeaconNotAvailable = 1, kBeaconOff = 2, kBeaconOn = 3 };

int32_t GetBeacon(CommandArgs& args) {
  if (RefuseArgumentCount(args, kGetBeaconUsage)) return kUsageError;
  uint32_t state = 0;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_DiagBeaconState)(GetHostHandle(), args.port, &state));
  if (status == kStatusNotSupported) {
    Out("Beaconing not supported on host or adapter.\n");
    return status;
  }
  if (status != 0) return ReportReadFailure(status, kBeaconReadFailure);
  const char* text = state == kBeaconNotAvailable ? "Not available"
                     : state == kBeaconOff        ? "Off"
                     : state == kBeaconOn         ? "On"
                                                  : "Unknown";
  Out("Beacon state = '%s'\n", text);
  return 0;
}

int32_t SetBeacon(CommandArgs& args) {
  if (args.count != 2) {
    Out("error: wrong number of arguments used with 'set beacon state' diagnostic command.\n");
    Out("%s\n", kSetBeaconUsage);
    return kUsageError;
  }
  const DecimalArg on = ReadDecimalArg(args.args[1]);
  if (!on.valid || on.value > 1) {
    Out("error: beacon state must be either a '0' (Off) or a '1' (On).\n");
    Out("%s\n", kSetBeaconUsage);
    return kUsageError;
  }
  const RM_HostAddr host = GetHostHandle();
  uint32_t state = 0;
  if (RMCALL(RM_DiagBeaconState)(host, args.port, &state) == 0 && state == kBeaconNotAvailable) {
    Out("Beacon state 'Not Available'. Beaconing not set.\n");
    return 0;
  }
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_DiagBeacon)(host, args.port, on.value == 1 ? kBeaconOn : kBeaconOff));
  if (status == kStatusNotSupported) {
    Out("Beaconing not supported on host or adapter.\n");
    return status;
  }
  if (status != 0) return ReportReadFailure(status, kBeaconReadFailure);
  Out("%s", on.value == 1 ? "Beacon state successfully set to ON.\n" : "Beacon state successfully set to OFF.\n");
  return 0;
}

// ---- getxcvrdata -----------------------------------------------------------------

// The transceiver record (948 bytes).
namespace sff {
constexpr uint32_t kBytes = 948;
constexpr size_t kVersion = 0, kPageA0 = 8, kPageA2 = 296, kPageBytes = 256;
constexpr size_t kA0Valid = 584, kA2Valid = 585, kVendorValid = 586, kNoTxPower = 587;
constexpr size_t kIdentifier = 588, kExtIdentifier = 589, kConnector = 590, kSpeed = 591, kWavelength = 592;
constexpr size_t kTemperature = 596, kVcc = 600, kTxBias = 604, kTxPower = 608, kRxPower = 612;
constexpr size_t kOui = 616, kVendorName = 620, kPartNumber = 638, kRevision = 656, kSerial = 662, kDateCode = 680;
}  // namespace sff

float FloatAt(const uint8_t* record, size_t offset) {
  float value = 0;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

void PrintSpeeds(uint8_t bits) {
  Out("\n Speed:         ");
  if (bits == 0) {
    Out("N/A");
    return;
  }
  struct Speed {
    uint8_t bit;
    const char* text;
  };
  static constexpr Speed kSpeeds[] = {{0x01, "1 "},  {0x04, "2 "},  {0x10, "4 "}, {0x40, "8 "},
                                      {0x80, "10 "}, {0x20, "16 "}, {0x08, "32 "}};
  for (const Speed& speed : kSpeeds)
    if (bits & speed.bit) Out("%s", speed.text);
  Out("Gbit/sec");
}

void PrintFormattedSff(const uint8_t* r) {
  using namespace sff;
  if (r[kVendorValid]) {
    Out("\n VendorName:    %s", Field(r, kVendorName, 18).c_str());
    Out("\n VendorOui:     %02x-%02x-%02x", r[kOui], r[kOui + 1], r[kOui + 2]);
    Out("\n VendorPN:      %s", Field(r, kPartNumber, 18).c_str());
    Out("\n VendorRev:     %s", Field(r, kRevision, 6).c_str());
    Out("\n VendorSN:      %s", Field(r, kSerial, 18).c_str());
    Out("\n DateCode:      %s", Field(r, kDateCode, 9).c_str());
  }
  if (r[kA0Valid]) {
    Out("\n Identifier:    %xh", r[kIdentifier]);
    Out("\n ExtIdentifier: %xh", r[kExtIdentifier]);
    Out("\n Connector:     %xh", r[kConnector]);
    Out("\n Wavelength:    %d nm", plat::LoadU16(r, kWavelength));
    if (plat::LoadU32(r, kVersion) >= 2) PrintSpeeds(r[kSpeed]);
  }
  if (r[kA2Valid]) {
    Out("\n Temperature:   %-6.2f C", FloatAt(r, kTemperature));
    Out("\n Vcc:           %-6.2f V", FloatAt(r, kVcc));
    Out("\n TxBiasCurrent: %-6.2f mA", FloatAt(r, kTxBias));
    if (r[kNoTxPower])
      Out("\n TxPower:       n/a");
    else
      Out("\n TxPower:       %-6.2f mW", FloatAt(r, kTxPower));
    Out("\n RxPower:       %-6.2f mW", FloatAt(r, kRxPower));
  } else {
    Out("\n Temperature:   n/a\n Vcc:           n/a\n TxBiasCurrent: n/a\n TxPower:       n/a\n RxPower:       n/a");
  }
}

void PrintRawSff(const uint8_t* r) {
  using namespace sff;
  if (r[kA0Valid]) {
    Out("\n\nRaw SFP Diagnostic Data for Page 0xA0:\n");
    PrintByteDump(r + kPageA0, kPageBytes);
  }
  if (r[kA2Valid]) {
    Out("\n\nRaw SFP Diagnostic Data for Page 0xA2:\n");
    PrintByteDump(r + kPageA2, kPageBytes);
  }
}

int32_t GetXcvrData(CommandArgs& args) {
  if (args.count < 1 || args.count > 2) {
    Out("\nERROR: Incorrect number of parameters\n\n");
    Out("%s\n", kXcvrUsage);
    return kUsageError;
  }
  const uint32_t type = args.count == 2 ? LeadingUnsigned32(args.args[1]) : 1;
  if ((type != 1 && type != 2) || (args.count == 2 && !WholeDecimal(args.args[1]))) {
    Out("\nERROR: Data type parameter must = '1' (formatted) or '2' (raw).\n");
    return kUsageError;
  }
  std::vector<uint8_t> record;
  if (!MakeZeroedRoom(record, sff::kBytes, 0, 1)) {
    Out("\nERROR: PORTCMD_GetDigitalDiagnosticsData: Error - Unable to allocate buffer.\n");
    return kUsageError;
  }
  uint32_t size = sff::kBytes;
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_GetSffData)(GetHostHandle(), args.port, record.data(), &size));
  if (status == kStatusNotSupported) {
    Out("\nERROR: Not Supported\n");
    return status;
  }
  if (status != 0) {
    PrintRmError(status);
    Out("\nportcmd: Unable to obtain transceiver data for this host bus adapter.\n");
    return status;
  }
  if (type == 1)
    PrintFormattedSff(record.data());
  else
    PrintRawSff(record.data());
  return 0;
}

// ---- getboardtemp ----------------------------------------------------------------

constexpr uint32_t kBoardTempListBytes = 2864;
constexpr uint16_t kAttrBoardTemperature = 0x227;
constexpr uint32_t kOverheated = 0xFFFFFF;

int32_t GetBoardTemp(CommandArgs& args) {
  if (args.count < 1) return kNoArguments;
  AttributeBuffer buffer = AttributeBuffer::Allocate(kBoardTempListBytes);
  if (!buffer) {
    Out("\nERROR: PORTCMD_GetBoardTemp: Unable to allocate buffer\n");
    return kUsageError;
  }
  uint32_t size = buffer.capacity();
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_GetHBAAttributes)(GetHostHandle(), args.port, buffer.list(), &size));
  if (status != 0) {
    Out("\nERROR: PORTCMD_GetBoardTemp: RM_GetHBAAttributes call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  const AttributeValue word = ReadAttribute(buffer.list(), kAttrBoardTemperature);
  if (!word.hasValue()) {
    Out("\nERROR: PORTCMD_GetBoardTemp: RM_GetHBAAttributes call failed to get board temperature; status = (%d)\n",
        static_cast<int>(word.status));
    PrintRmError(kStatusBadData);
    return kStatusBadData;
  }
  if (word.number() == kOverheated) {
    Out("Warning - TEMPERATURE VALUE INDICATING BOARD OVERHEATING!!.\n");
    return 0;
  }
  const Temperature t = SplitTemperatureWord(word.number());
  Out("\n Adapter %s current temperature is %d degrees.\n\n", args.args[0], t.current);
  Out(" Additional board temperature data :\n");
  Out(" 'Critical' temperature value for this adapter is %d degrees.\n", t.alarm);
  Out(" 'Warning'  temperature value for this adapter is %d degrees.\n", t.warning);
  return 0;
}

// ---- testevents ------------------------------------------------------------------

// Each event type with the line its registration prints (with the handle).
struct EventKind {
  uint32_t type;
  const char* registered;
};
constexpr EventKind kEventKinds[] = {
    {0, "\n Registered successfully for Link State events 0x%lx\n"},
    {3, "\n Registered successfully for driver dump events 0x%lx\n"},
    {4, "\n Registered successfully for temperature events 0x%lx\n"},
    {5, "\n Registered successfully for RSCN events 0x%lx\n"}};
constexpr uint32_t kEventRscn = 5;
constexpr uint32_t kRscnEntryBytes = 8;
constexpr uint32_t kEventNameOffset = 16;

const char* QualifierText(uint32_t qualifier) {
  static constexpr const char* kTexts[] = {"Event not Specified\n",         "Changed Name Server Object\n",
                                           "Changed Port Attribute\n",      "Changed Service Object\n",
                                           "Changed Switch configuration\n", "Removed Object\n",
                                           "Changed Fabric Name\n"};
  return qualifier < 7 ? kTexts[qualifier] : "Unknown event\n";
}

const char* AddressFormatText(uint8_t format) {
  static constexpr const char* kTexts[] = {"Port Address\n", "Area Address Group\n", "Domain Address Group\n",
                                           "Fabric Address Group\n"};
  return format < 4 ? kTexts[format] : "Unknown\n";
}

// The callback of testevents: runs on the library's event thread.
void PrintAdapterEvent(HBA_WWN, uint32_t type, void* data, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr) return;
  if (type == kEventRscn) {
    Out("\n num of nodes = %d, datasize = %d, rscn size = %d", static_cast<int>(size / kRscnEntryBytes),
        static_cast<int>(size), static_cast<int>(kRscnEntryBytes));
    for (uint32_t at = 0; at + kRscnEntryBytes <= size; at += kRscnEntryBytes) {
      const uint8_t* entry = bytes + at;
      Out("\n\n RSCN Event..");
      Out("\n port ID = 0x%02x%02x%02x", entry[0], entry[1], entry[2]);
      Out("\n Event Qualifier = %s", QualifierText(plat::LoadU32(entry, 4)));
      Out(" Address Format = %s", AddressFormatText(entry[3]));
    }
  } else if (size >= kEventNameOffset) {
    Out("\n %s generated on port %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n",
        Field(bytes, kEventNameOffset, size - kEventNameOffset).c_str(), bytes[0], bytes[1], bytes[2], bytes[3],
        bytes[4], bytes[5], bytes[6], bytes[7]);
  }
  std::fflush(Con().out);
}

unsigned long HandleBits(RM_EventHandle handle) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle) & 0xFFFFFFFFu);
}

int32_t TestEvents(CommandArgs& args) {
  if (args.count < 1) {
    Out("\nInvalid arguments\n");
    return kNoArguments;
  }
  HBA_WWN port{};
  ParsePortId(args.args[0], &port);
  int32_t status = 0;
  std::vector<RM_EventHandle> handles;
  for (const EventKind& kind : kEventKinds) {
    uint32_t type = kind.type;
    RM_EventHandle handle = nullptr;
    status = static_cast<int32_t>(RMCALL(RM_RegisterForAdapterPortEvents)(PrintAdapterEvent, port, &type, &handle));
    if (status != 0) continue;
    handles.push_back(handle);
    Out(kind.registered, HandleBits(handle));
  }
  // The end of the input ends the wait as 'q' does.
  for (;;) {
    Out("Press 'q <enter>' to quit\n");
    std::fflush(Con().out);
    const int c = std::fgetc(Con().in);
    if (c == 'q' || c == EOF) break;
  }
  Out("Stopping!\n");
  for (RM_EventHandle handle : handles) {
    status = static_cast<int32_t>(RMCALL(RM_UnRegisterForAdapterPortEvents)(handle));
    if (status == 0) Out("\nSuccessfully unregistered 0x%lx\n", HandleBits(handle));
  }
  return status;
}

constexpr CommandEntry kInspectionCommands[] = {
    {"getbeacon", 9, 1, kNoLimit, kPortArg, GetBeacon, kGetBeaconUsage},
    {"getboardtemp", 10, 1, kNoLimit, kPortArg, GetBoardTemp, "GetBoardTemp <WWPN | MAC>\n"},
    {"getxcvrdata", 6, 1, kNoLimit, kPortArg, GetXcvrData, kXcvrUsage},
    {"loadlist", 6, 1, kNoLimit, kPortArg, LoadList, kLoadListUsage},
    {"loopmap", 7, 1, kNoLimit, kPortArg, LoopMap, kLoopMapUsage},
    {"pcidata", 7, 1, kNoLimit, kPortArg, PciData, kPciDataUsage},
    {"setbeacon", 9, 1, kNoLimit, kPortArg | kChangesState, SetBeacon, kSetBeaconUsage},
    {"testevents", 10, 1, kNoLimit, kPortArg, TestEvents, "TestEvents <WWPN>\n"},
    {"wakeup", 6, 1, kNoLimit, kPortArg, Wakeup, kWakeupUsage},
};

}  // namespace

std::span<const CommandEntry> InspectionCommands() { return kInspectionCommands; }

}  // namespace portcmd::commands
