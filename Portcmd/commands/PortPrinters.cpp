// Printers of the port attribute lists.
#include <string>

#include "commands/AttributeValues.h"
#include "commands/Printers.h"
#include "base/AttributeCatalog.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"

namespace portcmd::commands {

// A value of the list that could not be read.
constexpr const char* kUnreadPortAttribute =
    "\nERROR: RM_GetPortAttributes: RM_GetAttributeValue call failed for Attribute ID %x (%d)\n";

namespace {

using core::AttrList;

constexpr int kPortLabelWidth = 26;
constexpr int kPort2LabelWidth = 20;

enum class PortRule {
  Text,
  TextOrNA,
  HexBytes,
  PortWwn,
  Fcid,
  PortType,
  PortState,
  Decimal,
  SupportedSpeed,
  InterfaceType,
  SpeedList,
  ConfiguredSpeed,
  SpeedMode,
  DacLength,
  PortSpeed,
  DiscoveredPorts,
  FabricName,
  NumberOrNA,
  FunctionType,
  FunctionPortState,
  OnOffNA,
  PfcThrottle,
  AutoNeg,
  AutoNegComplete,
  LineRate,
  Seconds64,
  Meters,
  PhyTemperature,
  SignalToNoise,
  CableNvp,
  Counter64,
  EnabledDisabledNA,
  LinkDownReason,
};

struct PortRow {
  uint16_t id;
  PortRule rule;
};

constexpr PortRow kPortRows[] = {
    {0x331, PortRule::TextOrNA},       {0x324, PortRule::Text},
    {0x301, PortRule::HexBytes},       {0x302, PortRule::PortWwn},
    {0x303, PortRule::Text},           {0x304, PortRule::Fcid},
    {0x305, PortRule::PortType},       {0x322, PortRule::PortState},
    {0x307, PortRule::Decimal},        {0x308, PortRule::HexBytes},
    {0x309, PortRule::HexBytes},       {0x30A, PortRule::SupportedSpeed},
    {0x354, PortRule::InterfaceType},  {0x34F, PortRule::SpeedList},
    {0x350, PortRule::SpeedList},      {0x351, PortRule::ConfiguredSpeed},
    {0x352, PortRule::SpeedMode},      {0x353, PortRule::DacLength},
    {0x30B, PortRule::PortSpeed},      {0x30C, PortRule::Decimal},
    {0x30D, PortRule::Text},           {0x30E, PortRule::DiscoveredPorts},
    {0x30F, PortRule::FabricName},     {0x310, PortRule::NumberOrNA},
    {0x325, PortRule::NumberOrNA},     {0x311, PortRule::NumberOrNA},
    {0x312, PortRule::NumberOrNA},     {0x320, PortRule::FunctionType},
    {0x306, PortRule::FunctionPortState}, {0x32F, PortRule::TextOrNA},
    {0x321, PortRule::NumberOrNA},     {0x356, PortRule::OnOffNA},
    {0x323, PortRule::TextOrNA},       {0x358, PortRule::TextOrNA},
    {0x330, PortRule::TextOrNA},       {0x32C, PortRule::TextOrNA},
    {0x32D, PortRule::TextOrNA},       {0x34B, PortRule::TextOrNA},
    {0x34C, PortRule::TextOrNA},       {0x359, PortRule::TextOrNA},
    {0x32E, PortRule::TextOrNA},       {0x337, PortRule::PfcThrottle},
    {0x348, PortRule::AutoNeg},        {0x349, PortRule::AutoNeg},
    {0x339, PortRule::LineRate},       {0x338, PortRule::AutoNegComplete},
    {0x340, PortRule::Seconds64},      {0x33A, PortRule::Meters},
    {0x33B, PortRule::PhyTemperature}, {0x33C, PortRule::SignalToNoise},
    {0x33D, PortRule::SignalToNoise},  {0x33E, PortRule::SignalToNoise},
    {0x33F, PortRule::SignalToNoise},  {0x341, PortRule::Decimal},
    {0x342, PortRule::Decimal},        {0x343, PortRule::Decimal},
    {0x344, PortRule::Decimal},        {0x347, PortRule::CableNvp},
    {0x345, PortRule::Counter64},      {0x346, PortRule::Counter64},
    {0x34D, PortRule::TextOrNA},       {0x34E, PortRule::TextOrNA},
    {0x355, PortRule::EnabledDisabledNA}, {0x357, PortRule::LinkDownReason},
    {0x360, PortRule::OnOffNA},        {0x361, PortRule::EnabledDisabledNA},
};
static_assert(std::size(kPortRows) == 66, "portattributes walks 66 rows");

constexpr uint16_t kPortStateId = 0x322;
constexpr uint16_t kFunctionPortStateId = 0x306;
constexpr uint16_t kPortSpeedId = 0x30B;
constexpr uint16_t kPortSpeedTextId = 0x34A;

// Speed bits in print order.
constexpr struct {
  uint32_t bit;
  const char* text;
} kSpeedBits[] = {{0x1, "1 "},   {0x2, "2 "},   {0x8, "4 "},   {0x10, "8 "},
                  {0x4, "10 "},  {0x20, "16 "}, {0x80, "20 "}, {0x40, "32 "}};
constexpr uint32_t kSpeedNotEstablished = 0x8000;

bool InRange(uint16_t id, uint16_t low, uint16_t high) { return id >= low && id <= high; }
void Label(const char* label, int width) { Out("%-*s: ", width, label); }

const char* PortTypeName(uint32_t type) {
  switch (type) {
    case 2: return "Other\n";
    case 3: return "Not Present\n";
    case 5: return "Fabric\n";
    case 6:
    case 7: return "Public Loop\n";
    case 8: return "Fabric Port\n";
    case 9: return "Fabric Expansion Port\n";
    case 10: return "Generic Fabric Port\n";
    case 20: return "Private Loop\n";
    case 21: return "Point to Point\n";
    default: return "Unknown\n";
  }
}

// States 1-8 are the HBA API's; 20-22 are this system's own.
const char* PortStateName(uint32_t state, bool withOwnStates) {
  switch (state) {
    case 2: return "Operational\n";
    case 3: return "User Offline\n";
    case 4: return "Bypassed\n";
    case 5: return "In Diagnostic Mode\n";
    case 6: return "Link Down\n";
    case 7: return "Port Error\n";
    case 8: return "Loopback\n";
    default: break;
  }
  if (withOwnStates) {
    switch (state) {
      case 20: return "Operational. Need Adapter Port Reset\n";
      case 21: return "Link Down. Need Adapter Port Reset\n";
      case 22: return "Disabled\n";
      default: break;
    }
  }
  return "Unknown\n";
}

const char* InterfaceName(uint32_t type) {
  static constexpr const char* kNames[] = {"10GB CX4\n",   "10GB XFP\n",   "1GB SFP\n",    "10GB SFP Plus\n",
                                           "10GB KR\n",    "10GB KX4\n",   "10GB BaseT\n", "1000 BaseT\n",
                                           "1000 BaseX\n", "SGMII\n",      "QSFP\n"};
  return type >= 1 && type <= std::size(kNames) ? kNames[type - 1] : "Unknown type\n";
}

const char* OnOffNA(uint32_t value) { return value == 0xFFFFFFFF ? "n/a\n" : value == 0 ? "Disabled\n" : "Enabled\n"; }
const char* EnabledDisabledNA(uint32_t value) { return value == 1 ? "Enabled\n" : value == 0 ? "Disabled\n" : "N/A\n"; }

bool ConvergedSpeedFunction(uint32_t type) {
  return type == kFunctionIscsi || type == kFunctionFcoe || type == kFunctionNic || type == kFunctionNicRoce;
}
bool NonFcFunction(uint32_t type) { return type == kFunctionIscsi || type == kFunctionNic || type == kFunctionNicRoce; }

struct PortWalk {
  RM_AttributeList* list;
  const PortFeatures& features;
  uint32_t functionType = 0;
  bool functionTypeKnown = false;
  bool discoveredUnavailable = false;
  uint32_t lastSpeedMask = 0;
  bool configuredSpeedValid = true;

  bool fcKind() const { return functionType == kFunctionFc || functionType == kFunctionFcOfCna; }

  // The id a row reads in this walk.
  uint16_t idToRead(const PortRow& row) const {
    if (row.id == kPortStateId && !functionTypeKnown) return kFunctionPortStateId;
    if (row.id == kPortSpeedId && ConvergedSpeedFunction(functionType)) return kPortSpeedTextId;
    return row.id;
  }

  void reportFailure(uint16_t id, const char* label, uint32_t status) {
    if (!functionTypeKnown && (InRange(id, 0x310, 0x312) || InRange(id, 0x320, 0x325) || InRange(id, 0x32C, 0x331) ||
                               id == 0x34B || id == 0x34C || id == 0x358 || id == 0x359)) {
      return;
    }
    if (functionTypeKnown && functionType == kFunctionIscsi && (id == 0x323 || id == 0x325)) return;
    if ((id == kPortSpeedTextId || id == 0x32F) && ConvergedSpeedFunction(functionType)) {
      Label(label, kPortLabelWidth);
      Out(" Not Available\n");
      return;
    }
    if (!fcKind()) return;
    if (InRange(id, 0x310, 0x312) || id == 0x321 || InRange(id, 0x323, 0x325) || InRange(id, 0x32C, 0x331) ||
        id == 0x337 || InRange(id, 0x338, 0x347) || id == 0x349 || InRange(id, 0x34B, 0x360)) {
      return;
    }
    if (id == 0x348 && !features.linkSpeedAutoNeg) return;
    if (id == 0x361 && !features.vepa) return;
    ReportUnreadAttribute(kUnreadPortAttribute, id, status);
  }

  void printSpeedMask(const char* label, uint32_t mask, bool supportedRow) {
    Label(label, kPortLabelWidth);
    if (mask == 0) {
      Out("Not Available\n");
      return;
    }
    if (mask & kSpeedNotEstablished) {
      Out(supportedRow && features.configuredSpeed ? "Unsupported optics installed\n" : "Speed not established\n");
      return;
    }
    bool any = false;
    for (const auto& speed : kSpeedBits) {
      if (mask & speed.bit) {
        Out("%s", speed.text);
        any = true;
      }
    }
    if (!any) {
      Out("Unknown\n");
      return;
    }
    Out("Gbit/sec\n");
    lastSpeedMask = mask;
  }

  void printRow(const PortRow& row, uint16_t id, const AttributeValue& value) {
    const char* label = core::AttributeLabel(AttrList::Port, row.id);
    auto line = [&](const char* format, auto... args) {
      Label(label, kPortLabelWidth);
      Out(format, args...);
    };
    uint32_t number = value.number();
    std::string text = value.shown();
    const char* textOrNA = text.empty() ? "n/a" : text.c_str();
    uint8_t firstByte = value.length > 0 ? value.data[0] : 0;
    // The Port State row shown by the rule of the function's port state.
    PortRule rule = (row.id == kPortStateId && id == kFunctionPortStateId) ? PortRule::FunctionPortState : row.rule;
    if (row.id == kPortSpeedId && id == kPortSpeedTextId) rule = PortRule::TextOrNA;
    switch (rule) {
      case PortRule::Text: line("%s\n", text.c_str()); break;
      case PortRule::TextOrNA: line("%s\n", textOrNA); break;
      case PortRule::HexBytes:
        Label(label, kPortLabelWidth);
        PrintHexBytes(value.data, value.length);
        break;
      case PortRule::PortWwn:
        if (!NonFcFunction(functionType)) {
          Label(label, kPortLabelWidth);
          PrintHexBytes(value.data, value.length);
        }
        break;
      case PortRule::Fcid:
        if (number == 0xFFFFFFFF) {
          line("Not Available\n");
        } else {
          line("%04X\n", number);
        }
        break;
      case PortRule::PortType: line("%s", PortTypeName(number)); break;
      case PortRule::PortState: line("%s", PortStateName(number, true)); break;
      case PortRule::Decimal: line("%d\n", static_cast<int>(number)); break;
      case PortRule::SupportedSpeed:
        if (!NonFcFunction(functionType)) printSpeedMask(label, number, true);
        break;
      case PortRule::InterfaceType: line("%s", InterfaceName(number)); break;
      case PortRule::SpeedList:
        line("%s\n", text.empty() ? "n/a" : text[0] == '0' ? "Not Supported" : text.c_str());
        break;
      case PortRule::ConfiguredSpeed:
        if (features.configuredSpeed) {
          configuredSpeedValid = IsSpeedInMask(text, lastSpeedMask);
          line("%s\n", configuredSpeedValid ? text.c_str() : "Invalid");
        } else {
          line("%s\n", textOrNA);
        }
        break;
      case PortRule::SpeedMode:
        line("%s", number == 1 ? "Default\n" : number == 2 ? "Auto-negotiated\n" : number == 3 ? "Force\n" : "Unknown\n");
        break;
      case PortRule::DacLength:
        if (number != 0xFFFFFFFF) line("%d meters\n", static_cast<int>(number));
        break;
      case PortRule::PortSpeed: printSpeedMask(label, number, false); break;
      case PortRule::DiscoveredPorts:
        if (number == 0xFFFFFFFF) {
          discoveredUnavailable = true;
          line("Not Available\n");
        } else {
          line("%d\n", static_cast<int>(number));
        }
        break;
      case PortRule::FabricName:
        Label(label, kPortLabelWidth);
        if (discoveredUnavailable && Run().cimMode) {
          Out("Not Available\n");
        } else {
          PrintHexBytes(value.data, value.length);
        }
        break;
      case PortRule::NumberOrNA:
        if (number == 0xFFFFFFFF) {
          line("Not Available\n");
        } else {
          line("%d\n", static_cast<int>(number));
        }
        break;
      case PortRule::FunctionType: line("%s", FunctionTypeLine(functionType)); break;
      case PortRule::FunctionPortState:
        if (!fcKind()) {
          line("%s", number == 2 ? "Up\n" : number == 6 ? "Down\n" : number == 22 ? "Disabled\n" : number == 23 ? "n/a\n" : "Unknown\n");
        }
        break;
      case PortRule::OnOffNA: line("%s", OnOffNA(number)); break;
      case PortRule::PfcThrottle: line("%s\n", number == 2 ? "Enabled" : "Disabled"); break;
      case PortRule::AutoNeg:
        line("%s", firstByte == 1 ? "Enabled\n" : firstByte == 0 ? "Disabled\n" : "Unknown\n");
        break;
      case PortRule::AutoNegComplete:
        line("%s", firstByte == 0 ? "Not complete\n" : firstByte == 1 ? "Complete\n" : "Unknown\n");
        break;
      case PortRule::LineRate:
        Label(label, kPortLabelWidth);
        if (number & 0x4) Out(" 10 Gbit/sec%s", (number & 0x3) ? "," : "");
        if (number & 0x2) Out(" 1 Gbit/sec%s", (number & 0x1) ? "," : "");
        if (number & 0x1) Out(" 100 Mbit/sec ");
        if (firstByte == 0) Out(" None");
        Out("\n");
        break;
      case PortRule::Seconds64: line("%lld s\n", static_cast<long long>(value.number64())); break;
      case PortRule::Meters: line("%d m\n", static_cast<int>(number)); break;
      case PortRule::PhyTemperature: {
        Temperature t = SplitTemperatureWord(number);
        line("%s", t.current == 0         ? "n/a\n"
                   : t.current < t.warning ? "Normal\n"
                   : t.current < t.alarm   ? "Warning - See the product documentation.\n"
                                           : "Exceeded operational range - See the product documentation.\n");
        break;
      }
      case PortRule::SignalToNoise:
        // Offset binary in tenths of a dB around 0x8000.
        if (number & 0x8000) {
          line("%.1f dB\n", static_cast<double>(number ^ 0x8000) / 10.0);
        } else {
          line("-%.1f dB\n", static_cast<double>((number ^ 0x7FFF) + 1) / 10.0);
        }
        break;
      case PortRule::CableNvp: line("%d %%\n", static_cast<int>(number)); break;
      case PortRule::Counter64: line("%lld\n", static_cast<long long>(value.number64())); break;
      case PortRule::EnabledDisabledNA: line("%s", EnabledDisabledNA(number)); break;
      case PortRule::LinkDownReason: {
        static constexpr const char* kReasons[] = {"None\n", "DCC\n", "FIP\n", "VNIC\n", "Pause_Flood\n", "Thermal\n"};
        line("%s", number < std::size(kReasons) ? kReasons[number] : "Unknown\n");
        break;
      }
    }
  }
};

}  // namespace

void PrintPortAttributes(RM_AttributeList* list, const PortFeatures& features) {
  PortWalk walk{list, features};
  AttributeValue type = ReadAttribute(list, 0x320);
  walk.functionTypeKnown = type.ok();
  walk.functionType = type.ok() ? type.number() : kFunctionFc;
  for (const PortRow& row : kPortRows) {
    uint16_t id = walk.idToRead(row);
    AttributeValue value = ReadAttribute(list, id);
    if (!value.ok()) {
      walk.reportFailure(id, core::AttributeLabel(AttrList::Port, row.id), value.status);
      continue;
    }
    if (!value.data) continue;
    walk.printRow(row, id, value);
  }
  if (!walk.configuredSpeedValid && walk.lastSpeedMask != 0) {
    Out("\nWARNING: An unsupported configured port speed has been detected on this port.");
    Out("\nUse the SetPortSpeed command to configure a supported port speed.\n");
  }
}

void PrintPortAttributes2(RM_AttributeList* list) {
  static constexpr uint16_t kRows[] = {0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007, 1,
                                       0x1008, 2,      3,      4,      5,      0x1009, 0x100A};
  for (uint16_t id : kRows) {
    AttributeValue value = ReadAttribute(list, id);
    if (!value.ok()) {
      ReportUnreadAttribute(kUnreadPortAttribute, id, value.status);
      continue;
    }
    Label(core::AttributeLabel(AttrList::OldPort, id), kPort2LabelWidth);
    uint32_t number = value.number();
    switch (id) {
      case 0x1001:
      case 0x1002:
      case 1:
      case 0x1008:
      case 0x100A: PrintHexBytes(value.data, value.length); break;
      case 0x1003:
      case 5: Out("%s\n", value.shown().c_str()); break;
      case 0x1004: Out("%04X\n", number); break;
      case 0x1005: Out("%s", PortTypeName(number)); break;
      case 0x1006: Out("%s", PortStateName(number, false)); break;
      case 2:
      case 3: {
        // The version-2 list has no 20 Gbit/s speed.
        static constexpr uint32_t kVersion2Speeds = 0x1 | 0x2 | 0x8 | 0x10 | 0x4 | 0x20 | 0x40;
        if (number == 0) {
          Out("Not being reported\n");
        } else if (number & kSpeedNotEstablished) {
          Out("Speed not established\n");
        } else if (number & kVersion2Speeds) {
          for (const auto& speed : kSpeedBits) {
            if (speed.bit != 0x80 && (number & speed.bit)) Out("%s", speed.text);
          }
          Out("Gbit/sec.\n");
        } else {
          Out("Unknown\n");
        }
        break;
      }
      default: Out("%d\n", static_cast<int>(number)); break;
    }
  }
}

}  // namespace portcmd::commands
