// Driver parameter commands: the parameter table of a port's driver (per
// adapter, or host-wide), the set of one parameter with its checks and the
// hint how it becomes active, and the return of every parameter to its
// default.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/AdapterQueries.h"
#include "base/FileNames.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/DriverParamTables.h"
#include "commands/NumberArgs.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kAttributeBytes = 2048;
constexpr uint16_t kAttrSupportedSpeed = 0x30A;
constexpr uint16_t kAttrFunctionType = 0x320;
constexpr uint16_t kAttrOsKind = 0x106;
constexpr uint32_t kOsKindLinux8x = 0x40000;
constexpr size_t kTextLimit = 255;

constexpr const char* kSetUsage =
    "SetDriverParam <WWPN> <Flag1> <Flag2> <Param> <Value>\n"
    "  Flag1: {L G}\n    L: Local  (i.e. this adapter only)\n    G: Global (i.e. all adapters on this host)\n"
    "  Flag2: {P T}\n    P: Permanent (i.e. Persists across reboot)\n    T: Temporary\n"
    "  Param: Name of parameter whose value is to be set\n"
    "  Value: Input as decimal, prefix with 0x to input as hex\n\n";
constexpr const char* kDefaultsUsage =
    "SetDriverParamDefaults <WWPN> <Flag1> <Flag2>\n"
    "  Flag1: {L G}\n    L: Local  (i.e. this adapter only)\n    G: Global (i.e. all adapters on this host)\n"
    "  Flag2: {P T}\n    P: Permanent (i.e. Persists across reboot)\n    T: Temporary\n\n";

std::string Lower(const char* text) {
  std::string s = text;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string NameOf(const RM_DriverParamEntry& e) { return std::string(e.Name, strnlen(e.Name, sizeof e.Name)); }

int32_t TooFewArguments(const char* usage) {
  Out("\nERROR: Incorrect number of parameters\n\n");
  Out("%s\n", usage);
  return kExitArgumentError;
}

// The scope word of "L|G" and "P|T" (first characters, either case), or
// the command's refusal line (a format of the two characters).
std::optional<uint32_t> ScopeOf(const char* refusalLine, const char* flag1, const char* flag2) {
  const char f1 = static_cast<char>(std::tolower(static_cast<unsigned char>(flag1[0])));
  const char f2 = static_cast<char>(std::tolower(static_cast<unsigned char>(flag2[0])));
  if ((f1 != 'l' && f1 != 'g') || (f2 != 'p' && f2 != 't')) {
    Out(refusalLine, f1, f2);
    return std::nullopt;
  }
  return (f1 == 'g' ? kScopeGlobal : 0u) | (f2 == 'p' ? kScopePermanent : 0u);
}

// The per-adapter table of a port, or the status of its failed read with
// its lines printed (the two global failures say which call failed).
int32_t ReadTable(RM_HostAddr host, const HBA_WWN& port, bool global, std::vector<RM_DriverParamEntry>& table) {
  const TableRead read = ReadDriverParamTable(host, port, global, kFirstTableRoom, table);
  if (read.status == 0) return 0;
  if (read.status == kStatusBufferAllocation) {
    Out("%s", global ? "\nERROR: PORTCMD_GetDriverParamsGlobal: Unable to allocate buffer\n"
                     : "\nERROR: PORTCMD_GetDriverParams: Unable to allocate buffer\n");
    return kStatusError;
  }
  if (global && read.grown)
    Out("\nERROR: PORTCMD_GetDriverParamsGlobal: RM_GetDriverParamsGlobal call failed (a) (%d)\n", read.status);
  else if (global)
    Out("\nERROR: PORTCMD_GetDriverParamsGlobal: RM_GetDriverParamsGlobal call failed (b) (%d)\n", read.status);
  else
    Out("\nERROR: PORTCMD_GetDriverParams: RM_GetDriverParams call failed (%d)\n", read.status);
  PrintRmError(read.status);
  return read.status;
}

int32_t PrintTable(CommandArgs& args, bool global) {
  const RM_HostAddr host = GetHostHandle();
  Out(global ? "\nDriver Params (Global) for %s. Values in HEX format.\n" : "\nDriver Params for %s. Values in HEX format.\n",
      args.args[0]);
  std::vector<RM_DriverParamEntry> table;
  if (const int32_t status = ReadTable(host, args.port, global, table); status != 0) return status;
  Out(global ? "\nDX                     string      Low     High     Glbl      Cur  Exp  Dyn"
             : "\nDX                     string      Low     High      Def      Cur  Exp  Dyn");
  for (size_t i = 0; i < table.size(); ++i) {
    const RM_DriverParamEntry& e = table[i];
    // The host-wide table names no activation step beyond a reboot.
    const unsigned dyn = global && e.Activation > 3 ? 2u : e.Activation;
    Out("\n%02x: %25.25s ", static_cast<unsigned>(i), ShownField(e.Name).c_str());
    Out("%8x %8x %8x %8x %4x %4x", e.LowLimit, e.HighLimit, e.DefaultValue, e.CurrentValue,
        static_cast<unsigned>(e.Flags), dyn);
  }
  Out("\n");
  return 0;
}

int32_t PORTCMD_GetDriverParams(CommandArgs& args) { return PrintTable(args, false); }
int32_t PORTCMD_GetDriverParamsGlobal(CommandArgs& args) { return PrintTable(args, true); }

// An attribute list of the port or the server, or the status of its read.
struct ListRead {
  int32_t status;
  AttributeBuffer buffer;
};
ListRead ReadPortList(RM_HostAddr host, const HBA_WWN& port) {
  ListRead r{
      0, AttributeBuffer::AllocateFor("\nERROR: PORTCMD_SetDriverParam: Unable to allocate buffer\n", kAttributeBytes)};
  if (!r.buffer) return {kStatusError, std::move(r.buffer)};
  uint32_t size = r.buffer.capacity();
  r.status = static_cast<int32_t>(RMCALL(RM_GetPortAttributes)(host, port, r.buffer.list(), &size));
  return r;
}

// The driver name of the port's adapter (HBA attribute 0x20D); empty when
// it cannot be read.
std::string PortDriverName(RM_HostAddr host, const HBA_WWN& port) {
  AttributeBuffer buffer = AttributeBuffer::Allocate(kAttributeBytes);
  if (!buffer) return {};
  uint32_t size = buffer.capacity();
  if (RMCALL(RM_GetHBAAttributes)(host, port, buffer.list(), &size) != 0) return {};
  return ReadAttribute(buffer.list(), kAttrDriverName).text();
}

bool OnLinux8xDriverHost(RM_HostAddr host, const HBA_WWN& port) {
  AttributeBuffer buffer = AttributeBuffer::AllocateFor(
      "\nERROR: PORTCMD_GetServerAttributes: Unable to allocate buffer\n", kAttributeBytes);
  if (!buffer) return false;
  uint32_t size = buffer.capacity();
  if (RMCALL(RM_GetServerAttributes)(host, port, buffer.list(), &size) != 0) return false;
  const AttributeValue kind = ReadAttribute(buffer.list(), kAttrOsKind);
  return kind.hasValue() && kind.number() == kOsKindLinux8x;
}

// A set the library refused: its lines, and the status to end with.
int32_t ReportFailedSet(RM_HostAddr host, const HBA_WWN& port, int32_t status) {
  if (status == kStatusNotSupported && OnLinux8xDriverHost(host, port)) {
    Out("\nERROR: PORTCMD_SetDriverParam: Linux 8.x driver does not support 'hba-specific' permanent parameter "
        "setting.\nPermanent Linux driver parameter changes must be done using 'G' (Make changeglobal) option.\n");
    return status;
  }
  Out("\nERROR: PORTCMD_SetDriverParam: RM_SetDriverParam call failed (%d)\n", status);
  PrintRmError(status);
  return status;
}

void WarnOfRamDiskRebuild(RM_HostAddr host, const HBA_WWN& port, uint32_t scope) {
  if (scope != (kScopeGlobal | kScopePermanent)) return;
  uint32_t type = 0;
  if (RMCALL(RM_GetDriverType)(host, port, &type) != 0 || type != kDriverTypeLinux8x) return;
  Out("\nWarning: The changes you have made require that the RAM disk be rebuilt. The RAM\n"
      "disk rebuild task has been automatically started in the background, and may\n"
      "take several minutes to complete. Rebooting while the RAM disk is being rebuilt\n"
      "may result in your driver parameter changes not being activated when the machine\n"
      "comes back up. If you must reboot, please wait 5 minutes before doing so.\n");
}

// A link speed text of at most four characters: 0 (automatic), a decimal
// speed, or hexadecimal after "0x"; nothing for a text that is none of these.
std::optional<uint32_t> LinkSpeedOf(const char* text) {
  if (text[0] != '0') {
    const uint32_t value = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    if (value == 0 || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    return value;
  }
  if (text[1] == 'x' || text[1] == 'X') {
    if (std::strcmp(text + 2, "0") == 0) return 0u;
    const uint32_t value = static_cast<uint32_t>(std::strtoul(text + 2, nullptr, 16));
    if (value == 0) return std::nullopt;
    return value;
  }
  if (std::strcmp(text, "0") == 0) return 0u;
  return std::nullopt;
}

// The HBA API speed bit of a speed in Gbit/s (0 for one the program does not know).
uint32_t SpeedBit(uint32_t gbits) {
  switch (gbits) {
    case 1: return 0x1;
    case 2: return 0x2;
    case 4: return 0x8;
    case 8: return 0x10;
    case 16: return 0x20;
    case 32: return 0x40;
    default: return 0;
  }
}

int32_t InvalidLinkSpeed(const char* value) {
  Out("\nERROR: PORTCMD_SetDriverParam: Invalid link speed %s\n", value);
  return kStatusError;
}

// The link speed's checks: 0 to go on, else the status to end with.
int32_t CheckLinkSpeed(RM_HostAddr host, const HBA_WWN& port, uint32_t scope, const std::string& lowerName,
                       const char* value) {
  // A text too long to be a speed is refused before the adapter is asked.
  if (std::strlen(value) > 4) return InvalidLinkSpeed(value);
  ListRead attributes = ReadPortList(host, port);
  if (!attributes.buffer) return kStatusError;
  if (attributes.status != 0) {
    Out("PORTCMD_SetDriverParam:RM_GetPortAttributes call failed (%d)\n", attributes.status);
    return attributes.status;
  }
  if ((scope & kScopeGlobal) == 0 && ReadAttribute(attributes.buffer.list(), kAttrConfiguredPortSpeed).ok()) {
    Out("\nERROR: %s driver parameter not supported by this adapter. Use the", lowerName.c_str());
    Out("\n       SetPortSpeed command to configure link speed on this specific adapter\n");
    return kStatusNotSupported;
  }
  const std::optional<uint32_t> speed = LinkSpeedOf(value);
  if (!speed) return InvalidLinkSpeed(value);
  const AttributeValue supported = ReadAttribute(attributes.buffer.list(), kAttrSupportedSpeed);
  if (!supported.ok()) {
    Out("\nERROR: PORTCMD_SetDriverParam: RM_GetAttributeValue call failed for Port Supported Speed (%d)\n",
        static_cast<int32_t>(supported.status));
    return static_cast<int32_t>(supported.status);
  }
  if (*speed != 0 && (SpeedBit(*speed) & supported.number()) == 0) return InvalidLinkSpeed(value);
  return 0;
}

int32_t CheckTopology(RM_HostAddr host, const HBA_WWN& port, const char* value) {
  uint32_t fixed = 0;
  if (RMCALL(RM_GetHBAFeature)(host, port, kFeatureKorsitG6, &fixed) == 0 && fixed == 1) {
    Out("\nERROR: PORTCMD_SetDriverParam: Topology cannot be modified on specified adapter\n");
    return kStatusError;
  }
  const int32_t topology = LeadingSigned32(value);
  if (Run().cimMode) {
    if (topology == 0 || topology == 2 || topology == 4 || topology == 6) return 0;
    Out("\nERROR: PORTCMD_SetDriverParam: Invalid parameter value.  Valid topology settings are {0, 2, 4, 6}.\n");
    return kStatusDriverParamOutOfRange;
  }
  if (topology >= 0 && topology <= 3) return 0;
  Out("\nERROR: PORTCMD_SetDriverParam: Invalid parameter value.  Valid topology settings are {0, 1, 2, 3}.\n");
  return kStatusDriverParamOutOfRange;
}

// The value as the driver reads it: decimal (a sign allowed: -1 is
// 0xFFFFFFFF) or hexadecimal after "0x", whose prefix is sent in lower case
// (the driver reads "0X" as a decimal 0). Nothing for a text with anything
// after its number: the driver would set the number it begins with ("12abc"
// sets 12), so such a value is refused before the set is sent.
std::optional<std::string> DriverValueText(const char* value) {
  if (WholeDecimal(value)) return std::string(value);
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return std::nullopt;
  const std::string_view digits = value + 2;
  if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
    return std::nullopt;
  return "0x" + std::string(digits);
}

int32_t ReportSetDone(RM_HostAddr host, const HBA_WWN& port, uint32_t scope, const char* name, const char* value) {
  if ((scope & kScopeGlobal) == 0) {
    Out("Driver Parameter '%s' successfully set to '%s' for this adapter.\n", name, value);
    return 0;
  }
  ListRead attributes = ReadPortList(host, port);
  if (!attributes.buffer) return kStatusError;
  if (attributes.status != 0) {
    Out("RM_GetPortAttributes call failed (%d)\n", attributes.status);
    PrintRmError(attributes.status);
    return attributes.status;
  }
  const AttributeValue type = ReadAttribute(attributes.buffer.list(), kAttrFunctionType);
  // The function type is 2 or 4 bytes long.
  const uint32_t function = type.hasValue() && type.length >= 2 ? plat::LoadU16(type.data, 0) : uint32_t{kFunctionFc};
  Out(function == kFunctionFcoe ? "Driver parameter '%s' successfully set to '%s' for FCoE korvat adapters on this host.\n"
                                : "Driver parameter '%s' successfully set to '%s' for FC korvat adapters on this host.\n",
      name, value);
  // A global set reaches the adapters of the port's driver only: the line
  // above alone would promise it to every adapter of the kind.
  const std::string driver = PortDriverName(host, port);
  if (!driver.empty()) Out("Only adapters that run the %s driver take it.\n", core::LoggableName(driver).c_str());
  return 0;
}

void PrintDriverActivation(uint16_t activation) {
  switch (activation) {
    case 0:
    case 3: Out("\nReboot system to activate new driver parameter setting.\n"); break;
    case 1: Out("\nNew parameter setting has been activated.\n"); break;
    case 4: Out("\nReload the gnfc driver to activate new driver parameter setting.\n"); break;
    case 5: Out("\nReset adapter to activate new driver parameter setting.\n"); break;
    default: break;
  }
}

// How the new value becomes active, from the port's table read again.
void ReportActivation(RM_HostAddr host, const HBA_WWN& port, uint32_t scope, const std::string& lowerName) {
  std::vector<RM_DriverParamEntry> table;
  if (ReadDriverParamTable(host, port, false, kFirstTableRoom, table).status != 0) return;
  for (const RM_DriverParamEntry& e : table) {
    if (strcasecmp(NameOf(e).c_str(), lowerName.c_str()) != 0) continue;
    PrintDriverActivation(e.Activation);
    WarnOfRamDiskRebuild(host, port, scope);
    uint32_t lunPriority = 0;
    if (StartsWith(lowerName, "bwaypriority") &&
        RMCALL(RM_GetHBAFeature)(host, port, kFeatureTidemark, &lunPriority) == 0 && lunPriority == 1) {
      Out("\nWarning: LUN level frame prioritization is supported and will take precedence over\n");
      Out("BwayPriority settings. It is recommended that you use the SetLunBwayConfig\n");
      Out("command to configure LUN level frame prioritization.\n");
    }
    return;
  }
}

int32_t PORTCMD_SetDriverParam(CommandArgs& args) {
  if (args.count < 5) return TooFewArguments(kSetUsage);
  const char* param = args.args[3];
  const char* value = args.args[4];
  Out("\nSet Driver Parameter %s=%s (%c %c) for %s\n\n", param, value, args.args[1][0], args.args[2][0], args.args[0]);
  const RM_HostAddr host = GetHostHandle();
  const std::optional<uint32_t> scope =
      ScopeOf("\nERROR: PORTCMD_SetDriverParam: Invalid control words <%c %c>\n", args.args[1], args.args[2]);
  if (!scope) return kStatusError;
  const std::string request = std::string(param) + "=" + value;
  if (std::strlen(param) > kTextLimit || request.size() > kTextLimit) {
    Out("\nERROR: PORTCMD_SetDriverParam: Parameter name or value too long (at most %d characters)\n",
        static_cast<int>(kTextLimit));
    return kStatusError;
  }
  const std::string lowerName = Lower(param);

  if (StartsWith(lowerName, "enable-auth") || StartsWith(lowerName, "enableauth")) {
    uint32_t isLocal = 0;
    if (RMCALL(RM_IsLocalHBA)(args.port, &isLocal) != 0 || isLocal == 0) {
      Out("\nAdapter WWPN supplied is not a local HBA. Remote configuration of\n"
          "this authentication driver parameter is not allowed at this time.\n"
          "This authentication driver parameter can only be changed locally.\n\n");
      return kStatusNotSupported;
    }
  }
  if (StartsWith(lowerName, "linkspeed") || StartsWith(lowerName, "link-speed")) {
    if (const int32_t refused = CheckLinkSpeed(host, args.port, *scope, lowerName, value); refused != 0)
      return refused;
  }
  if (StartsWith(lowerName, "topology")) {
    if (const int32_t refused = CheckTopology(host, args.port, value); refused != 0) return refused;
  }

  const std::optional<std::string> sent = DriverValueText(value);
  if (!sent) {
    Out("\nERROR: PORTCMD_SetDriverParam: Invalid parameter value %s.  Input as decimal, prefix with 0x to input as "
        "hex.\n",
        value);
    return kStatusParameterInvalid;
  }
  const std::string setting = std::string(param) + "=" + *sent;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_SetDriverParam)(host, args.port, setting.c_str(), *scope));
  if (status != 0) return ReportFailedSet(host, args.port, status);
  if (const int32_t s = ReportSetDone(host, args.port, *scope, param, value); s != 0) return s;
  ReportActivation(host, args.port, *scope, lowerName);
  return 0;
}

int32_t PORTCMD_SetDriverParamDefaults(CommandArgs& args) {
  if (args.count < 3) return TooFewArguments(kDefaultsUsage);
  const RM_HostAddr host = GetHostHandle();
  Out("\nSet Driver Parameter Defaults on %s (%c %c)\n\n", args.args[0], args.args[1][0], args.args[2][0]);
  const std::optional<uint32_t> scope =
      ScopeOf("\nERROR: PORTCMD_SetDriverParamDefaults: Invalid control words <%c %c>\n", args.args[1], args.args[2]);
  if (!scope) return kStatusError;
  std::vector<RM_DriverParamEntry> table;
  if (const int32_t status = ReadTable(host, args.port, false, table); status != 0) return status;
  Out("Setting all parameters to their default value:\n");
  const bool temporary = (*scope & kScopePermanent) == 0;
  uint32_t changed = 0;
  for (RM_DriverParamEntry& e : table) {
    // A temporary change reaches only the values the driver takes at once.
    if (temporary && e.Activation != 1) continue;
    if (e.CurrentValue == e.DefaultValue) continue;
    const std::string request = NameOf(e) + "=" + std::to_string(static_cast<int32_t>(e.DefaultValue));
    const int32_t status = static_cast<int32_t>(RMCALL(RM_SetDriverParam)(host, args.port, request.c_str(), *scope));
    if (status != 0) return ReportFailedSet(host, args.port, status);
    ++changed;
    e.CurrentValue = e.DefaultValue;
  }
  if (changed == 0)
    Out("No parameter values were changed.\n");
  else
    WarnOfRamDiskRebuild(host, args.port, *scope);
  return 0;
}

constexpr CommandEntry kDriverParamCommands[] = {
    {"getdriverparams", 16, 1, 1, kPortArg, PORTCMD_GetDriverParams, "GetDriverParams <WWPN>\n"},
    {"getdriverparamsglobal", 16, 1, 1, kPortArg, PORTCMD_GetDriverParamsGlobal, "GetDriverParamsGlobal <WWPN>\n"},
    {"setdriverparam", 15, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetDriverParam,
     "SetDriverParam <WWPN> <Flag1> <Flag2> <Param> <Value>\n"},
    {"setdriverparamdefaults", 15, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetDriverParamDefaults,
     "SetDriverParamDefaults <WWPN> <Flag1> <Flag2>\n"},
};

}  // namespace

std::span<const CommandEntry> DriverParamCommands() { return kDriverParamCommands; }

}  // namespace portcmd::commands
