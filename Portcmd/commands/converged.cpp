// Commands that change or probe the converged adapters: SR-IOV on or off
// (sriovenable), erasing the stored configuration (eraseconfig), forward
// error correction (fecenable, Fibre Channel ports too), the trace level
// of the interface library or of the CIM provider (setdebugtraces), any
// property or action of this host's interface-library node tree by path
// (getnodaprop, setnodaprop, nodaaction), and a debug command passed to
// the adapter firmware (fwcli).
//
// The node-tree commands work on this host's tree: another host named
// with h= is refused rather than answered from here. fwcli's answer file
// is written in a folder of its own, readable by this user only, and
// removed with the folder on every path.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/MgmtLib.h"
#include "base/FileNames.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "commands/Commands.h"
#include "commands/NumberArgs.h"
#include "mgmtcore/rm_cna.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

// The program's own answer to a usage error.
constexpr int32_t kUsageError = 1;

constexpr const char* kSriovUsage =
    "SRIOVEnable <MAC address> <0|1>\n  MAC     : MAC Address of port\n  0       : Disable SRIOV on port\n"
    "  1       : Enable SRIOV on port\n\n";
constexpr const char* kEraseUsage = "Please contact technical support for help with this command\n\n";
constexpr const char* kFecUsage =
    "FecEnable <WWPN | MAC address> <0|1>\n  WWPN     : World Wide Port Name of FC Port\n"
    "  0        : Disable FEC on port\n  1        : Enable FEC on port\n\n";
constexpr const char* kDebugTracesUsage =
    "SetDebugTraces  <Component ID> <Debug Level>\n\n   Component ID: \n           Noda     - 106\n"
    "           Provider - 107\n    Debug Level: \n           Noda     - 0 to 6\n\n           Provider - 0 to 6\n\n";
constexpr const char* kGetNodaPropUsage =
    "GetNodaProp <NODA_Path>\n   NODA_Path: Path to NODA property (e.g. /Vandrel0/FATData/FatDataValid)\n\n";
constexpr const char* kSetNodaPropUsage =
    "SetNodaProp <NODA_Path> <Value>\n   NODA_Path: Path to NODA property (e.g. /Vandrel0/FATData/FatDataValid)\n"
    "   Value    : Value to set property to\n\n";
constexpr const char* kNodaActionUsage =
    "NodaAction <NODA_Path> <parm=value .. param6=value>\n"
    "   NODA_Path  : Path to NODA action (e.g. /Vandrel0/FATData/ClearFATData)\n"
    "   param=value: Paramter for action in form of parameter_name=parameter_value\n"
    "   Note: Maximum of 6 param=value arguments can be specified\n\n";
constexpr const char* kFwCliUsage =
    "fwcli <MAC | WWPN> <command string>\n  MAC  : MAC Address of any NIC or iSCSI function on the physical port\n"
    "  WWPN : WWPN of any FCoE function on the physical port\n  command string : firmware debug command string\n\n";

// ---- sriovenable -----------------------------------------------------------------

constexpr uint16_t kAttrSriovState = 0x355;
constexpr uint16_t kAttrFec = 0x360;

// The profile list: u32, the current profile's id, the count (capacity in),
// then 72-byte entries {u32 id, name text}.
constexpr uint32_t kProfileCapacity = 32;
constexpr size_t kProfileEntries = 12, kProfileBytes = 72, kProfileNameBytes = 68;
constexpr const char* kEtsDisabledProfile = "NIC - ETS Disabled";

// The adapter port configuration: u32 port count at 5616, 332-byte port
// records from 5620 {channel mode, function count, 16 functions of 20
// bytes {protocol, flags, ...}, one word}.
constexpr uint32_t kPortConfigBytes = 10932;
constexpr size_t kPortCountAt = 5616, kPortsAt = 5620, kPortBytes = 332, kFunctionsAt = 8, kFunctionBytes = 20;
constexpr uint32_t kMaxFunctions = 16;
constexpr uint32_t kMaxPorts = (kPortConfigBytes - kPortsAt) / kPortBytes;
constexpr uint32_t kProtocolNic = 1, kProtocolNicRoce = 4;
constexpr uint32_t kFlagSriov = 1u << 5;

bool SingleChannel(uint32_t mode) { return mode == 0 || mode == 5; }

// 0 when the feature's query succeeded (its value in *value); else its
// refusal lines and status.
int32_t QueryFeature(RM_HostAddr host, HBA_WWN port, uint32_t feature, const char* failure, uint32_t* value) {
  *value = 0;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_GetHBAFeature)(host, port, feature, value));
  if (status != 0) {
    Out("%s", failure);
    PrintRmError(status);
  }
  return status;
}

// The current profile is the ETS-disabled NIC profile (any letter case).
int32_t CurrentProfileIsEtsDisabled(RM_HostAddr host, HBA_WWN port, bool* found) {
  std::vector<uint8_t> list(kProfileEntries + kProfileCapacity * kProfileBytes, 0);
  plat::StoreU32(list.data(), 8, kProfileCapacity);
  const int32_t status = static_cast<int32_t>(RMCALL(RM_ListProfiles)(host, port, list.data()));
  if (status != 0) return status;
  const uint32_t current = plat::LoadU32(list.data(), 4);
  const uint32_t count = std::min(plat::LoadU32(list.data(), 8), kProfileCapacity);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = list.data() + kProfileEntries + i * kProfileBytes;
    const char* name = reinterpret_cast<const char*>(entry + 4);
    if (plat::LoadU32(entry, 0) == current &&
        KeywordEquals(std::string(name, strnlen(name, kProfileNameBytes)), kEtsDisabledProfile))
      *found = true;
  }
  return 0;
}

int32_t SetSriovOfAllPorts(RM_HostAddr host, HBA_WWN port, uint32_t on) {
  std::vector<uint8_t> config(kPortConfigBytes, 0);
  if (const int32_t status = static_cast<int32_t>(RMCALL(RM_GetAdapterPortConfig)(host, port, config.data()));
      status != 0)
    return status;
  const uint32_t ports = std::min(plat::LoadU32(config.data(), kPortCountAt), kMaxPorts);
  auto record = [&](uint32_t p) { return kPortsAt + p * kPortBytes; };
  auto function = [&](uint32_t p, uint32_t f) { return record(p) + kFunctionsAt + f * kFunctionBytes; };
  if (!SingleChannel(plat::LoadU32(config.data(), record(0)))) {
    Out("\nError: SRIOV cannot cannot be configured if multichannel is enabled.\n");
    return kStatusInvalidArgument;
  }
  for (uint32_t p = 0; p < ports; ++p) {
    const uint32_t functions = std::min(plat::LoadU32(config.data(), record(p) + 4), kMaxFunctions);
    for (uint32_t f = 0; f < functions; ++f) {
      if (plat::LoadU32(config.data(), function(p, f)) == kProtocolNicRoce) {
        Out("\nError: If NIC+RoCE is configured, SR-IOV cannot be set.\n");
        return kStatusInvalidArgument;
      }
    }
  }
  std::vector<uint8_t> changed = config;
  for (uint32_t p = 0; p < ports; ++p) {
    if (!SingleChannel(plat::LoadU32(changed.data(), record(p))) ||
        plat::LoadU32(changed.data(), function(p, 0)) != kProtocolNic)
      continue;
    const size_t flags = function(p, 0) + 4;
    uint32_t value = plat::LoadU32(changed.data(), flags);
    value = on ? (value | kFlagSriov) : (value & ~kFlagSriov);
    plat::StoreU32(changed.data(), flags, value);
  }
  const int32_t status = static_cast<int32_t>(RMCALL(RM_SetAdapterPortConfig)(host, port, changed.data()));
  if (status != 0) {
    PrintRmError(status);
  } else {
    Out("\nSR-IOV successfully %s in all ports. A system reboot is required.\n", on ? "enabled" : "disabled");
  }
  return status;
}

int32_t SriovEnable(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  if (args.count < 2) {
    Out("\nERROR: Missing argument.\n%s", kSriovUsage);
    return kStatusInvalidArgument;
  }
  const std::string value = args.args[1];
  if (value != "0" && value != "1") {
    Out("\nERROR: Bad argument.\n%s", kSriovUsage);
    return kStatusInvalidArgument;
  }
  uint32_t on = value == "1" ? 1 : 0;
  uint32_t feature = 0;
  if (const int32_t s = QueryFeature(host, args.port, kFeatureOsSupportSriov,
                                     "\nError: unable to determine if operating system supports SR-IOV.\n", &feature))
    return s;
  if (feature == 0) {
    Out("\nSR-IOV not supported on this operating system. Operation disallowed.\n");
    return 0;
  }
  if (const int32_t s = QueryFeature(host, args.port, kFeatureSriovSettable,
                                     "\nError: unable to determine if SR-IOV state is settable.\n", &feature))
    return s;
  if (feature == 0) {
    Out("\nSR-IOV not settable on this adapter or current adapter configuration.\n");
    return 0;
  }
  if (const int32_t s = QueryFeature(host, args.port, kFeatureProfileChannels,
                                     "\nError: unable to determine if adapter supports Profile Management.\n",
                                     &feature))
    return s;
  if (feature == 0) {
    const int32_t status = static_cast<int32_t>(RMCALL(RM_SetAdapterAttribute)(host, args.port, kAttrSriovState, &on,
                                                                               sizeof on));
    if (status != 0) {
      PrintRmError(status);
    } else {
      Out("\nSR-IOV successfully %s. A system reboot is required.\n", on ? "enabled" : "disabled");
    }
    return status;
  }
  if (!on) {
    bool etsDisabled = false;
    if (const int32_t status = CurrentProfileIsEtsDisabled(host, args.port, &etsDisabled); status != 0) return status;
    if (etsDisabled) {
      Out("\nNIC ETS Disabled profile must be deconfigured before SR-IOV can be disabled.\n");
      return kStatusNotSupported;
    }
  }
  return SetSriovOfAllPorts(host, args.port, on);
}

// ---- eraseconfig and fecenable -----------------------------------------------------

int32_t EraseConfig(CommandArgs& args) {
  const std::string kind = Lower(args.args[1]);
  uint32_t scope = 0;
  if (kind == "all") scope = RM_ERASE_ADAPTER;
  if (kind == "port") scope = RM_ERASE_PORT;
  if (kind == "function") scope = RM_ERASE_FUNCTION;
  if (scope == 0) {
    Out("\nInvalid erase config. type!\n");
    return kStatusInvalidArgument;
  }
  const RM_HostAddr thisHost{};
  const int32_t status = static_cast<int32_t>(RMCALL(RM_EraseAdapterConfig)(thisHost, args.port, scope, 0));
  if (status == 0) {
    Out("\nErase configuration complete.\n");
  } else if (status == kStatusRebootRequired) {
    Out("\nErase configuration complete. Reboot required for changes to take effect.\n");
  } else if (status == kStatusHardwareOrFirmwareNotSupported) {
    Out("\nErase '%s' configuration not supported for the specified address.\n", kind.c_str());
  } else {
    Out("\nERROR: Failed to erase configuration.");
    PrintRmError(status);
  }
  return status;
}

int32_t FecEnable(CommandArgs& args) {
  const char first = args.args[1][0];
  if (first != '0' && first != '1') {
    Out("\nERROR: Bad value for FEC enable!\n");
    Out("%s\n", kFecUsage);
    return kUsageError;
  }
  uint32_t on = first == '1' ? 1 : 0;
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_SetAdapterAttribute)(GetHostHandle(), args.port, kAttrFec, &on, sizeof on));
  if (status != 0) {
    Out("\nERROR: Failed to set FEC.");
    PrintRmError(status);
    return status;
  }
  Out("FEC has been %s.\n", on ? "enabled" : "disabled");
  return 0;
}

// ---- setdebugtraces --------------------------------------------------------------

constexpr uint32_t kComponentInterfaceLibrary = 106;
constexpr uint32_t kComponentCimProvider = 107;
constexpr uint32_t kMaxTraceLevel = 6;

int32_t SetDebugTraces(CommandArgs& args) {
  if (args.count != 2) {
    Out("\nERROR: Incorrect number of parameters\n\n%s", kDebugTracesUsage);
    return kUsageError;
  }
  const uint32_t component = LeadingUnsigned32(args.args[0]);
  const uint32_t level = LeadingUnsigned32(args.args[1]);
  if (!Run().cimMode && HasTargetHost()) {
    Out("%s", kLocalOnlyRequest);
    return kStatusNotSupported;
  }
  // "106x" names no component: only whole numbers count.
  const bool numbers = WholeDecimal(args.args[0]) && WholeDecimal(args.args[1]);
  if (!numbers || (component != kComponentInterfaceLibrary && component != kComponentCimProvider) ||
      level > kMaxTraceLevel) {
    Out("\nERROR: Bad Parameter Value\n\n%s", kDebugTracesUsage);
    return kUsageError;
  }
  const int32_t status = static_cast<int32_t>(
      RMCALL(RM_SetDebugTraces)(GetHostHandle(), static_cast<int32_t>(component), level));
  if (status != 0) {
    Out("\nSet debug traces failed.\n");
    PrintRmError(status);
    return status;
  }
  Out("\nSet debug Traces successfully.\n");
  return 0;
}

// ---- the node tree ---------------------------------------------------------------

constexpr uint32_t kNodaValueBytes = 2048;
constexpr int32_t kMaxActionArguments = 7;  // the path and six parameters

int32_t GetNodaProp(CommandArgs& args) {
  if (args.count < 1) {
    Out("ERROR: Missing NODA path!\n\n%s", kGetNodaPropUsage);
    return kStatusInvalidArgument;
  }
  if (RefuseOtherHost()) return kStatusNotSupported;
  std::vector<char> value(kNodaValueBytes + 1, '\0');
  uint32_t size = kNodaValueBytes;
  int32_t nodaStatus = 0;
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_GetNodaPropValFromPath)(args.args[0], value.data(), &size, &nodaStatus));
  if (status == 0) {
    Out("%s\n", core::LoggableName(value.data()).c_str());
  } else if (status == kStatusTargetNotFound) {
    Out("ERROR: Property not found in NODA.\n");
  } else {
    Out("ERROR: RM_GetNodaPropValFromPath returned error %d (NodaStatus=%d).\n", status, nodaStatus);
  }
  return status;
}

int32_t SetNodaProp(CommandArgs& args) {
  if (args.count < 2) {
    Out("ERROR: Missing NODA path or value!\n\n%s", kSetNodaPropUsage);
    return kStatusInvalidArgument;
  }
  if (RefuseOtherHost()) return kStatusNotSupported;
  int32_t nodaStatus = 0;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_SetNodaPropValFromPath)(
      args.args[0], args.args[1], static_cast<int32_t>(std::strlen(args.args[1])), &nodaStatus));
  if (status == 0) {
    Out("NODA property value successfully set.\n");
  } else if (status == kStatusTargetNotFound) {
    Out("ERROR: Property not found in NODA.\n");
  } else {
    Out("ERROR: RM_SetNodaPropValFromPath returned %d (NodaStatus=%d).\n", status, nodaStatus);
  }
  return status;
}

int32_t NodaAction(CommandArgs& args) {
  if (args.count < 1 || args.count > kMaxActionArguments) {
    Out(args.count < 1 ? "ERROR: Missing NODA action path!\n\n" : "ERROR: Too many parameters for action!\n\n");
    Out("%s", kNodaActionUsage);
    return kStatusInvalidArgument;
  }
  if (RefuseOtherHost()) return kStatusNotSupported;
  Out("Performing NODA action...");
  std::fflush(Con().out);
  int32_t nodaStatus = 0;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_DoNodaActionFromPath)(
      args.args[0], static_cast<uint32_t>(args.count - 1), args.args + 1, &nodaStatus));
  if (status == 0) {
    Out("\nNODA action successfully completed.\n");
  } else if (status == kStatusTargetNotFound) {
    Out("\nERROR: Action not found in NODA.\n");
  } else if (status == kStatusInvalidArgument) {
    Out("\nERROR: Action parameters are formatted incorrectly or missing.\n\nCommand syntax:\n%s", kNodaActionUsage);
  } else {
    Out("\nERROR: RM_DoNodaActionFromPath returned %d (NodaStatus=%d).\n", status, nodaStatus);
  }
  return status;
}

// ---- fwcli -----------------------------------------------------------------------

constexpr size_t kMaxFirstWord = 255;
constexpr size_t kMaxCommandText = 254;
constexpr size_t kOutputChunk = 4095;
constexpr const char* kOutputFileName = "_fwcli_output";

// A folder of its own for the firmware's answer, readable by this user
// only; it goes with its file when the command ends, whatever the path.
class AnswerFolder {
 public:
  AnswerFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "portcmd-fwcli-XXXXXX").string();
    if (ec) pattern = "/tmp/portcmd-fwcli-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  ~AnswerFolder() {
    if (folder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  AnswerFolder(const AnswerFolder&) = delete;
  AnswerFolder& operator=(const AnswerFolder&) = delete;
  bool ok() const { return !folder_.empty(); }
  std::string file() const { return (folder_ / kOutputFileName).string(); }

 private:
  std::filesystem::path folder_;
};

// The command words as one text: 0, or 255 when it grows too long.
int32_t BuildFirmwareCommand(const CommandArgs& args, std::string* text) {
  *text = args.args[1];
  bool tooLong = text->size() > kMaxFirstWord;
  for (int32_t i = 2; i < args.count && !tooLong; ++i) {
    const size_t length = std::strlen(args.args[i]);
    if (length + text->size() > kMaxCommandText) {
      tooLong = true;
    } else {
      *text += ' ';
      *text += args.args[i];
    }
  }
  if (!tooLong) return 0;
  Out("\nERROR: Command is too long! Maximum is 255 characters.\n");
  return kStatusBufferOverflow;
}

int32_t FwCli(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  if (host.kind != 0) {
    Out("\nERROR: This command only runs on local adapters.\n");
    return kStatusLocalOnly;
  }
  std::string command;
  if (const int32_t status = BuildFirmwareCommand(args, &command); status != 0) return status;
  AnswerFolder folder;
  if (!folder.ok()) {
    Out("\nERROR: Unable to open output file\n");
    return kStatusFileNotFound;
  }
  std::string file = folder.file();
  const int32_t status = static_cast<int32_t>(RMCALL(RM_RunFwCli)(host, args.port, command.c_str(), file.data()));
  if (status != 0) {
    PrintRmError(status);
    Out("\nUnable to execute fwcli command.\n");
    return status;
  }
  FILE* answer = std::fopen(file.c_str(), "r");
  if (answer == nullptr) {
    Out("\nERROR: Unable to open output file\n");
    return kStatusFileNotFound;
  }
  std::vector<char> chunk(kOutputChunk + 1, '\0');
  size_t got = std::fread(chunk.data(), 1, kOutputChunk, answer);
  if (got == 0) {
    Out("\nERROR: Command output file is empty\n");
  } else {
    Out("\n");
    // The firmware's lines as it wrote them, each shown escaped: the
    // adapter's text drives no terminal (a CR before a line end ends the
    // line with it).
    std::string line;
    while (got > 0) {
      for (size_t i = 0; i < got; ++i) {
        if (chunk[i] != '\n') {
          line += chunk[i];
          continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Out("%s\n", core::LoggableName(line).c_str());
        line.clear();
      }
      got = std::fread(chunk.data(), 1, kOutputChunk, answer);
    }
    if (!line.empty()) Out("%s", core::LoggableName(line).c_str());
  }
  std::fclose(answer);
  return 0;
}

constexpr CommandEntry kConvergedCommands[] = {
    {"eraseconfig", 11, 2, 2, kPortArg | kChangesState | kLocalCommand, EraseConfig, kEraseUsage},
    {"fecenable", 5, 2, kNoLimit, kPortArg | kChangesState, FecEnable, kFecUsage},
    {"fwcli", 6, 2, kNoLimit, kPortArg | kChangesState, FwCli, kFwCliUsage},
    {"getnodaprop", 11, 0, kNoLimit, 0, GetNodaProp, kGetNodaPropUsage},
    {"nodaaction", 10, 0, kNoLimit, kChangesState, NodaAction, kNodaActionUsage},
    {"setdebugtraces", 14, 2, 2, 0, SetDebugTraces, kDebugTracesUsage},
    {"setnodaprop", 11, 0, kNoLimit, kChangesState, SetNodaProp, kSetNodaPropUsage},
    {"sriovenable", 11, 2, 2, kPortArg | kChangesState, SriovEnable, kSriovUsage},
};

}  // namespace

std::span<const CommandEntry> ConvergedCommands() { return kConvergedCommands; }

}  // namespace portcmd::commands
