// One setting of a port: setportenabled (enable or disable the port),
// setportspeed (the forced link speed of a Fibre Channel port, or Auto
// Detect) and setpfcthrottle (PFC throttling of an FCoE port).
#include <string>

#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "commands/ArgForms.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "mgmtcore/rm_cna.h"

namespace portcmd::commands {

namespace {

// Each of the three setters checks its arguments, makes one write through the library and reports
// the outcome. Enabling a port has its own library call, while speed and throttle are written as
// adapter attributes, the first as text and the second as a binary word. The speed command first
// reads the port's attribute list to learn whether the speed can be forced and which speeds are
// supported. It uses the port already in args.port; the other two parse the first argument
// themselves.
constexpr uint32_t kActivationNeedsReset = 5;

constexpr uint16_t kAttrSupportedSpeed = 778;
constexpr uint16_t kAttrConfiguredSpeed = 849;
constexpr uint16_t kAttrPfcThrottle = 823;
constexpr uint32_t kPortListBytes = 2048;
constexpr uint32_t kSpeedSettingBytes = 256;
constexpr size_t kMaxSpeedText = 255;

const char* const kSetPortEnabledUsage =
    "SetPortEnabled <MAC | WWPN> <PortEnable>\n  MAC        : MAC Address of CNA port\n"
    "  WWPN       : World Wide Port Name of FC/FCoE port\n"
    "  PortEnable : \"0\" for Disable or \"1\" for Enable. Ensure that all I/O on the\n"
    "               port is stopped before disabling the port.\nNote: May require RESET to activate the new setting\n\n";
const char* const kSetPortSpeedUsage =
    "SetPortSpeed <WWPN> <LinkSpeed>\n  WWPN       : World Wide Port Name of FC port\n"
    "  LinkSpeed  : Numeric value representing a supported link speed (use\n"
    "               PortAttributes command to get accurate list of supported\n"
    "               speed values). Specify a value of 0 to configure Auto\n"
    "               Detect mode.\nNote: Requires a port RESET to activate the new setting\n\n";
const char* const kSetPfcThrottleUsage =
    "\nSetPfcThrottle <WWPN> <0|1>\n  WWPN : World Wide Port Name of FCoE Port\n  0    : disable PFC throttle\n"
    "  1    : enable PFC throttle\n\n";

void PrintInvalidPort() {
  Out("\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n");
  Out("%s", kValidPortFormatsText);
}

// The speeds a port can be forced to, with their bits in the supported mask.
struct FcSpeed {
  uint32_t gbits;
  uint32_t maskBit;
};
// The mask bits do not follow from the position in the list, because 0x4 is not used between 2 and
// 4 Gbit. A new speed therefore needs its bit looked up rather than shifted: 8 is tested with 0x10
// and 16 with 0x20.
constexpr FcSpeed kFcSpeeds[] = {{1, 0x1}, {2, 0x2}, {4, 0x8}, {8, 0x10}, {16, 0x20}, {32, 0x40}};

bool SpeedSupported(unsigned long gbits, uint32_t mask) {
  for (const FcSpeed& speed : kFcSpeeds)
    if (speed.gbits == gbits) return (mask & speed.maskBit) != 0;
  // A number that is not in the table is refused whatever the mask says, so 3 or 99 ends here.
  return false;
}

// Exactly the port and a state of 0 or 1; else the refusal and its usage, 1.
int32_t CheckSetPortEnabledArgs(const CommandArgs& args) {
  // The table row sets no upper limit for this command, so the exact count is enforced here. It
  // also comes before the first use of args.args[1].
  if (args.count != 2) {
    Out("\nERROR: Incorrect number of parameters\n\n%s", kSetPortEnabledUsage);
    return kExitUsage;
  }
  if (ParseDecimalInRange(args.args[1], 0, 1) != 0) {
    Out("\nInvalid value for \"state\" specified: %s\n", args.args[1]);
    Out("\n%s\n", kSetPortEnabledUsage);
    return kExitUsage;
  }
  return 0;
}

int32_t PORTCMD_SetPortEnabled(CommandArgs& args) {
  if (const int32_t refused = CheckSetPortEnabledArgs(args); refused != 0) return refused;
  const std::string state = args.args[1];
  HBA_WWN port{};
  if (!ParsePortId(args.args[0], &port)) {
    PrintInvalidPort();
    return kStatusInvalidWwn;
  }
  // The conversion relies on the argument check above, which has already limited the text to a
  // value of 0 or 1.
  const uint8_t enable = std::stoul(state) == 1 ? 1 : 0;  // "01" is 1 too
  uint32_t activation = 0;
  const int32_t status = RMCALL(RM_SetPortEnabled)(GetHostHandle(), port, enable, &activation);
  if (status == 0) {
    Out("\nPORTCMD_SetPortEnabled:Success\n");
    // The library reports through this second value that the change waits for a reset, so success
    // alone does not mean the new state is active.
    if (activation == kActivationNeedsReset) Out("Please reset the HBA to activate the new setting\n");
    return 0;
  }
  Out("\nERROR: PORTCMD_SetPortEnabled: ");
  if (status == kStatusBootCodeEnabled)
    Out("One or more Port Functions have Boot Code enabled. Please disable Boot Code and try again.\n");
  else
    Out("RM_SetPortEnabled() Failed.\n");
  PrintRmError(status);
  return status;
}

int32_t PORTCMD_SetPortSpeed(CommandArgs& args) {
  if (args.count != 2) {
    Out("\nERROR: Incorrect number of parameters\n\n%s", kSetPortSpeedUsage);
    return kStatusInvalidArgument;
  }
  const RM_HostAddr host = GetHostHandle();
  uint32_t feature = 0;
  // A failed feature read does not stop the command.
  if (RMCALL(RM_GetHBAFeature)(host, args.port, kFeatureKorsitFc, &feature) == 0 && feature == 0) {
    PrintRmError(kStatusHardwareNotSupported);
    return kStatusHardwareNotSupported;
  }
  const std::string speed = args.args[1];
  // The digits-only test keeps signs, spaces and units out, which the later conversion and the
  // zero test depend on.
  if (speed.empty() || speed.size() > kMaxSpeedText || !IsDecimalText(speed)) {
    Out("\nERROR: Invalid link speed value specified (must be a number)\n\n%s", kSetPortSpeedUsage);
    return kStatusInvalidArgument;
  }
  AttributeBuffer buffer = AttributeBuffer::Allocate(kPortListBytes);
  if (!buffer) {
    Out("\nERROR: PORTCMD_SetPortSpeed: Unable to allocate buffer.\n");
    return kStatusBufferAllocation;
  }
  uint32_t size = buffer.capacity();
  if (int32_t status = RMCALL(RM_GetPortAttributes)(host, args.port, buffer.list(), &size); status != 0) {
    Out("\nERROR: PORTCMD_SetPortSpeed: RM_GetPortAttributes call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  // The presence of this attribute in the port's list serves as the test for forced speeds. It
  // comes before the zero test, so even Auto Detect is refused when the attribute cannot be read.
  if (!ReadAttribute(buffer.list(), kAttrConfiguredSpeed).ok()) {
    Out("\nERROR: Forced Link Speed not supported by driver or firmware.\n");
    PrintRmError(kStatusNotSupported);
    return kStatusNotSupported;
  }
  // Text made up entirely of zeros, such as "0" or "000", selects Auto Detect and skips the check
  // against the supported speeds. Otherwise a non-zero digit exists, so the substr below has a
  // valid start.
  const bool autoDetect = speed.find_first_not_of('0') == std::string::npos;
  std::string setting = "Auto Detect";
  if (!autoDetect) {
    const AttributeValue mask = ReadAttribute(buffer.list(), kAttrSupportedSpeed);
    if (!mask.ok()) {
      Out("\nERROR: PORTCMD_SetPortSpeed: RM_GetAttributeValue call failed for Attribute ID %x status = (%d)\n",
          kAttrSupportedSpeed, static_cast<int>(mask.status));
      PrintRmError(static_cast<int32_t>(mask.status));
      return static_cast<int32_t>(mask.status);
    }
    // Leading zeros are the number's own ("016" is 16); more than two
    // digits after them name no speed (and would not fit a number).
    const std::string digits = speed.substr(speed.find_first_not_of('0'));
    // The length is tested first, so stoul sees two digits at most and cannot overflow. For "016"
    // the digits are "16", and the speed passes if 0x20 is set in the mask.
    if (digits.size() > 2 || !SpeedSupported(std::stoul(digits), mask.number())) {
      Out("\nERROR: Invalid link speed value specified. Use PortAttributes\n");
      Out("command to see list of supported speed values\n");
      PrintRmError(kStatusInvalidArgument);
      return kStatusInvalidArgument;
    }
    setting = speed + " Gbit/sec";
  }
  // The attribute is sent as the whole fixed-size array, not just the text. Filling it with zeros
  // and copying at most 255 characters keeps a terminator at the end.
  char value[kSpeedSettingBytes] = {};
  setting.copy(value, sizeof value - 1);
  if (int32_t status = RMCALL(RM_SetAdapterAttribute)(host, args.port, kAttrConfiguredSpeed, value, sizeof value);
      status != 0) {
    PrintRmError(status);
    return status;
  }
  Out("\nLink Speed configuration successfully changed. A port reset\n");
  Out("is required to activate the new configuration.\n");
  return 0;
}

int32_t PORTCMD_SetPfcThrottle(CommandArgs& args) {
  HBA_WWN port{};
  if (!ParsePortId(args.args[0], &port)) {
    PrintInvalidPort();
    return kStatusInvalidWwn;
  }
  // The throttle's values: 1 disabled, 2 enabled.
  uint32_t value = 0;
  switch (args.args[1][0]) {
    case '0':
      value = 1;
      break;
    case '1':
      value = 2;
      break;
    default:
      Out("\nERROR: Bad value for PFC Throttle!\n");
      Out("%s\n", kSetPfcThrottleUsage);
      return kExitUsage;
  }
  // Unlike the speed, this attribute is passed as the four bytes of the number itself. The 0 that
  // the variable starts with is not sent, because each path that reaches this call has set 1 or 2.
  if (int32_t status = RMCALL(RM_SetAdapterAttribute)(GetHostHandle(), port, kAttrPfcThrottle, &value,
                                                       sizeof value);
      status != 0) {
    Out("\nERROR: Failed to set PFC throttle.");
    PrintRmError(status);
    return status;
  }
  Out("PFC throttle has been %s.\n", value == 2 ? "enabled" : "disabled");
  return 0;
}

// All three rows carry kChangesState, the flag that the read-only commands in the other tables
// lack.
constexpr CommandEntry kPortSettingCommands[] = {
    {"setpfcthrottle", 14, 2, 2, kPortArg | kChangesState, PORTCMD_SetPfcThrottle, kSetPfcThrottleUsage},
    {"setportenabled", 9, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetPortEnabled, kSetPortEnabledUsage},
    {"setportspeed", 12, 2, 2, kPortArg | kChangesState, PORTCMD_SetPortSpeed, kSetPortSpeedUsage},
};

}  // namespace

std::span<const CommandEntry> PortSettingCommands() { return kPortSettingCommands; }

}  // namespace portcmd::commands
