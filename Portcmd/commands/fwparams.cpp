// Firmware parameter commands: the table of a port in hexadecimal, and the
// change of one parameter after the adapter's feature and the value's
// range are checked, with the step that makes the new value active.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/AdapterQueries.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/NumberArgs.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kFirstRoom = 3;
constexpr size_t kSentNameLength = 14;
constexpr uint32_t kWwnConfigured = 4;
constexpr uint32_t kWwnCurrent = 3;

constexpr const char* kSetUsage =
    "SetFwParam <WWPN> <Param> <Value>\n  Valid parameters and values are:\n    WWPN : World Wide Port Name\n"
    "    Param: Name of firmware parameter whose value is to be set\n"
    "    Value: New value for the specified parameter\n\n";

// True when the adapter answers the feature query with 0 ("not supported").
bool FeatureOff(RM_HostAddr host, const HBA_WWN& port, uint32_t feature) {
  uint32_t value = 0;
  return RMCALL(RM_GetHBAFeature)(host, port, feature, &value) == 0 && value == 0;
}

// The table, or the status of its failed read with its lines printed.
int32_t ReadTable(RM_HostAddr host, const HBA_WWN& port, std::vector<RM_FwParamEntry>& table) {
  const int32_t status = ReadFwParamTable(host, port, kFirstRoom, table).status;
  if (status == kStatusBufferAllocation) {
    PrintRmError(status);
  } else if (status != 0) {
    Out("\nERROR: PORTCMD_GetFwParams: RM_GetFwParams call failed (%d)\n", status);
    PrintRmError(status);
  }
  return status;
}

// The activation word the library writes back (bytes 32-35 of the entry).
uint32_t ActivationWord(const RM_FwParamEntry& entry) {
  return plat::LoadU32(&entry, offsetof(RM_FwParamEntry, Activation));
}

int32_t PORTCMD_GetFwParams(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  if (FeatureOff(host, args.port, kFeatureFwParams)) {
    PrintRmError(kStatusHardwareOrFirmwareNotSupported);
    return kStatusHardwareOrFirmwareNotSupported;
  }
  Out("\nFW Params for %s. Values in HEX format.\n", args.args[0]);
  std::vector<RM_FwParamEntry> table;
  if (const int32_t status = ReadTable(host, args.port, table); status != 0) return status;
  Out("\nDX                 Param      Low     High      Def      Cur      Dyn");
  for (size_t i = 0; i < table.size(); ++i) {
    const RM_FwParamEntry& e = table[i];
    Out("\n%02x: %20.20s ", static_cast<unsigned>(i), ShownField(e.Name).c_str());
    Out("%8x %8x %8x %8x %8x", e.LowLimit, e.HighLimit, e.DefaultValue, e.CurrentValue, ActivationWord(e));
  }
  Out("\n");
  return 0;
}

// A switch parameter the program knows by name: its feature and values 0, 1.
struct SwitchParameter {
  const char* prefix;
  uint32_t feature;
};
constexpr SwitchParameter kSwitches[] = {
    {"fa-pwwn", kFeatureFaPwwn},
    {"fec", kFeatureFecEnable},
    {"dynamic-dport", kFeatureDynamicDPort},
};

// WWN management that blocks a fabric-assigned name: a pending name
// change, or volatile names in use (their lines printed).
bool WwnManagementBlocksFaPwwn(RM_HostAddr host, const HBA_WWN& port) {
  HBA_WWN wwpn{}, wwnn{};
  uint32_t state = 0;
  if (RMCALL(RM_ReadWWN)(host, port, kWwnConfigured, &wwpn, &wwnn, &state) == 0 && (state == 5 || state == 6)) {
    Out("\nERROR: WWN Management detected a new name change that requires a sytem reboot.\n");
    Out("Please reboot the system. FA-PWWN configuration is not allowed at this time.\n\n");
    return true;
  }
  state = 0;
  if (RMCALL(RM_ReadWWN)(host, port, kWwnCurrent, &wwpn, &wwnn, &state) == 0 && state == 3) {
    Out("\nERROR: FA-PWWN configuration is not allowed at this time. If current WWPN is\n");
    Out("fabric-assigned, reset the port and execute the command again. Otherwise, use\n");
    Out("the ChangeWWN command to restore the non-volatile WWNs. FA-PWWN configuration\n");
    Out("is not allowed while volatile WWNs are active.\n\n");
    return true;
  }
  return false;
}

// The checks of a switch parameter: 0 to go on, else the status to end with.
int32_t CheckSwitch(RM_HostAddr host, const HBA_WWN& port, const SwitchParameter& p, const std::string& name,
                    uint32_t value) {
  if (FeatureOff(host, port, p.feature)) {
    Out("\nERROR: PORTCMD_SetFwParam: %s is not supported on specified adapter\n", name.c_str());
    return kStatusHardwareOrFirmwareNotSupported;
  }
  if (p.feature == kFeatureFaPwwn && WwnManagementBlocksFaPwwn(host, port)) return kStatusError;
  if (value > 1) {
    Out("\nERROR: PORTCMD_SetFwParam: Invalid parameter value.  Valid %s settings are %d, %d.\n", name.c_str(), 0, 1);
    return kStatusInvalidArgument;
  }
  return 0;
}

// The checks of a parameter of the adapter's table: its name and range.
int32_t CheckTableParameter(RM_HostAddr host, const HBA_WWN& port, const std::string& name, uint32_t value) {
  if (FeatureOff(host, port, kFeatureFwParams)) {
    PrintRmError(kStatusHardwareOrFirmwareNotSupported);
    return kStatusHardwareOrFirmwareNotSupported;
  }
  std::vector<RM_FwParamEntry> table;
  if (const int32_t status = ReadTable(host, port, table); status != 0) return status;
  for (const RM_FwParamEntry& e : table) {
    const std::string entryName(e.Name, strnlen(e.Name, sizeof e.Name));
    if (entryName.size() != name.size() || strcasecmp(entryName.c_str(), name.c_str()) != 0) continue;
    if (value >= e.LowLimit && value <= e.HighLimit) return 0;
    Out("\nERROR: PORTCMD_SetFwParam: Invalid parameter value.  Valid %s settings are [%d-%d].\n", name.c_str(),
        static_cast<int>(e.LowLimit), static_cast<int>(e.HighLimit));
    PrintRmError(kStatusInvalidArgument);
    return kStatusInvalidArgument;
  }
  Out("\nERROR: PORTCMD_SetFwParam: Invalid parameter.\n");
  PrintRmError(kStatusInvalidArgument);
  return kStatusInvalidArgument;
}

void PrintFwActivation(uint32_t activation) {
  switch (activation) {
    case 0:
    case 3: Out("\nReboot system to activate new firmware parameter setting.\n"); break;
    case 1: Out("\nNew firmware parameter setting has been activated.\n"); break;
    case 4: Out("\nReload the gnfc driver to activate new firmware parameter setting.\n"); break;
    case 5: Out("\nReset adapter port to activate new firmware parameter setting.\n"); break;
    default: break;
  }
}

int32_t PORTCMD_SetFwParam(CommandArgs& args) {
  if (args.count < 3) {
    Out("\nERROR: Incorrect number of parameters\n\n");
    Out("%s\n", kSetUsage);
    return kStatusInvalidArgument;
  }
  const RM_HostAddr host = GetHostHandle();
  Out("\nSet FW Parameter %s=%s for %s\n\n", args.args[1], args.args[2], args.args[0]);
  std::string name = args.args[1];
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only the leading number counts ("1abc" is 1).
  const uint32_t value = static_cast<uint32_t>(LeadingSigned32(args.args[2]));

  const SwitchParameter* known = nullptr;
  for (const SwitchParameter& p : kSwitches)
    if (name.rfind(p.prefix, 0) == 0) known = &p;
  const int32_t refused =
      known ? CheckSwitch(host, args.port, *known, name, value) : CheckTableParameter(host, args.port, name, value);
  if (refused != 0) return refused;

  RM_FwParamEntry entry{};
  std::memcpy(entry.Name, name.c_str(), std::min(name.size(), kSentNameLength));
  entry.CurrentValue = value;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_SetFwParam)(host, args.port, &entry));
  if (status != 0) {
    Out("\nERROR: PORTCMD_SetFwParam: RM_SetFwParam call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  PrintFwActivation(ActivationWord(entry));
  if (known != nullptr && known->feature == kFeatureFaPwwn) {
    Out("\nWarning: The SVM Discovery service must be restarted after a new WWPN has been\n");
    Out("assigned and the adpater has been reset.\n");
  }
  return 0;
}

constexpr CommandEntry kFwParamCommands[] = {
    {"getfwparams", 6, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_GetFwParams, "GetFwParam <WWPN>\n"},
    {"setfwparam", 5, 2, kNoLimit, kPortArg | kChangesState, PORTCMD_SetFwParam, "SetFwParam <WWPN> <Param> <Value>\n"},
};

}  // namespace

std::span<const CommandEntry> FwParamCommands() { return kFwParamCommands; }

}  // namespace portcmd::commands
