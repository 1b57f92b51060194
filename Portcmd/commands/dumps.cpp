// The dump commands: a dump of the adapter behind a port (standard, EFD
// from RAM or flash, FAT, or a core dump with options), the deletion of a
// port's dump files, and the host-wide dump settings and files (folder,
// retention count, the file list, one file fetched from another host).
// The optional port of the host-wide commands is ignored. Also the hidden
// command xyzzy, which has the library print an adapter's memory or
// configuration.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "cli/Usage.h"
#include "base/FileNames.h"
#include "base/Settings.h"
#include "commands/Commands.h"
#include "commands/AttributeValues.h"
#include "commands/ListRoom.h"
#include "mgmtcore/rm_cna.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kReadConfiguredWwn = 4;
constexpr int32_t kEfdFromRam = 1;
constexpr int32_t kEfdFromFlash = 0;
constexpr size_t kKindWordChars = 64;
constexpr size_t kMaxCoreOptions = 255;
constexpr uint32_t kFolderChars = 256;
constexpr uint32_t kFirstNameSlots = 4;
// The counts the command takes; the library and its hosts take any count
// from 1, but the command's users are offered at most 20.
constexpr uint32_t kMinRetention = 1;
constexpr uint32_t kMaxRetention = 20;

constexpr const char* kIncorrectCount = "\nERROR: Incorrect number of parameters\n\n";
constexpr const char* kDirectoryNotSet =
    "\nERROR: The Dump Directory is not set. Use 'SetDumpDirectory' command to set the Dump Directory.";
constexpr const char* kDumpDirectoryNotSet =
    "\nERROR: The dump directory is not set. Use 'SetDumpDirectory' command to set the dump directory.\n";
constexpr const char* kNoCapabilities = "\nERROR: Unable to obtain dump capabilities of this adapter.";
constexpr const char* kNotOnLocalHost =
    "\nERROR: GetDumpFile is not supported on the local host. You must use the 'h=' option to specify a remote "
    "host.\n";
// Extensions of the files getdumpfilenames lists (compared exactly).
constexpr const char* kListedExtensions[] = {".fat", ".core", ".efd", ".txt", ".dmp", ".cee", ".bin"};

std::string Lower(const char* text, size_t most = std::string::npos) {
  std::string out(text);
  if (out.size() > most) out.resize(most);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

int32_t RefuseArguments(const CommandArgs& args, const char* message = kIncorrectCount) {
  Out("%s", message);
  PrintCommandHelp(0, args.entry->name, nullptr);
  return kExitUsage;
}

int32_t Failed(const char* format, int32_t status) {
  Out(format, static_cast<int>(status));
  PrintRmError(status);
  return status;
}

// ---- dump ------------------------------------------------------------------------

enum class DumpKind { Standard, Efd, Fat, Core };

struct DumpPlan {
  DumpKind kind = DumpKind::Standard;
  int32_t efdSource = kEfdFromRam;
  std::string coreOptions;
};

// The arguments after "core", lower-cased and joined by single blanks;
// "down" becomes "dead" (the adapter's word for a link that is down).
std::string CoreOptions(const CommandArgs& args) {
  std::string options;
  for (int32_t i = 2; i < args.count; ++i) {
    std::string word = Lower(args.args[i]);
    if (const size_t at = word.find("down"); at != std::string::npos) word.replace(at, 4, "dead");
    if (!options.empty()) options += ' ';
    options += word;
  }
  return options;
}

// A feature value; 'failed' tells a query that did not answer.
uint32_t Feature(RM_HostAddr host, const HBA_WWN& port, uint32_t tag, int32_t* status) {
  uint32_t value = 0;
  *status = static_cast<int32_t>(RMCALL(RM_GetHBAFeature)(host, port, tag, &value));
  return value;
}

int32_t ReportDump(const DumpPlan& plan, int32_t status) {
  switch (status) {
    case 0: Out("\nDump successful.\n"); return status;
    case kStatusDumpFolderNotSet: Out("%s", kDumpDirectoryNotSet); return status;
    case kStatusRebootRequired:
      Out("\nDump successful. The specified adapter has been stopped.\nPlease reboot your system to restart the "
          "adapter.\n");
      return status;
    case kStatusNoFatData: Out("\nThe specified adapter does not have valid FAT data.\n"); return status;
    default: break;
  }
  if (status == kStatusNoSuchEntity && plan.kind == DumpKind::Efd) {
    Out("\nNo ExtFat log entries exist; no EFD file was produced.\n");
  } else if (status == kStatusInvalidArgument && plan.kind == DumpKind::Core) {
    Out("\nERROR: Bad Options argument(s).\n");
  } else {
    Out("\nERROR: Unable to produce dump file(s).\n");
    PrintRmError(status);
  }
  return status;
}

int32_t RunDump(RM_HostAddr host, const HBA_WWN& port, const DumpPlan& plan) {
  int32_t status = 0;
  switch (plan.kind) {
    case DumpKind::Standard: status = static_cast<int32_t>(RMCALL(RM_GenerateDump)(host, port)); break;
    case DumpKind::Fat: status = static_cast<int32_t>(RMCALL(RM_RetrieveFATDump2)(host, port)); break;
    case DumpKind::Core: {
      int32_t query = 0;
      const uint32_t supported = Feature(host, port, kFeatureCoreDump, &query);
      status = query != 0 || supported == 1
                   ? static_cast<int32_t>(RMCALL(RM_GenerateCoreDump)(host, port, plan.coreOptions.c_str()))
                   : kStatusHardwareOrFirmwareNotSupported;
      break;
    }
    case DumpKind::Efd: {
      int32_t query = 0;
      const uint32_t supported = Feature(host, port, kFeatureExtFatDump, &query);
      if (query != 0) {
        Out("%s", kNoCapabilities);
        PrintRmError(query);
        return query;
      }
      status = supported == 1 ? static_cast<int32_t>(RMCALL(RM_GenerateEfdDump)(host, port, plan.efdSource, 0))
                              : kStatusHardwareOrFirmwareNotSupported;
      break;
    }
  }
  return ReportDump(plan, status);
}

// A pending WWN change forbids the dump: 0 to go on, else the status.
int32_t CheckWwnChange(RM_HostAddr host, const HBA_WWN& port) {
  HBA_WWN wwpn{}, wwnn{};
  uint32_t state = 0;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_ReadWWN)(host, port, kReadConfiguredWwn, &wwpn, &wwnn, &state));
  if (state == 5 || state == 6) {
    Out("\nERROR: WWN Management detected a new name change that requires a system reboot.\n");
    Out("Reboot the system. Dump is not allowed at this time.\n\n");
    return kStatusInvalidWwn;
  }
  if (status != 0 && status != kStatusWwnMgmtNotAvailable && status != kStatusHardwareOrFirmwareNotSupported) {
    Out("\nERROR: Unable to read adapter information to perform dump\n");
    PrintRmError(status);
    return status;
  }
  return 0;
}

int32_t PORTCMD_Dump(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  const HBA_WWN port = args.port;
  const std::string kind = args.count >= 2 ? Lower(args.args[1], kKindWordChars) : "";
  const bool core = StartsWith(kind, "core");
  bool extended = false;

  // Without an answer about the dump kinds, only a core dump goes on (the
  // adapter may have stopped answering).
  const auto capabilityFailed = [&](int32_t status) {
    if (core) {
      extended = true;
      return false;
    }
    Out("%s", kNoCapabilities);
    PrintRmError(status);
    return true;
  };
  int32_t status = 0;
  if (Feature(host, port, kFeatureCnaFunction, &status) == 1 && status == 0) extended = true;
  if (status != 0 && capabilityFailed(status)) return status;
  const uint32_t coreAllowed = Feature(host, port, kFeatureCoreDumpAllowed, &status);
  if (status == 0 && coreAllowed != 1 && core) {
    PrintRmError(kStatusHardwareOrFirmwareNotSupported);
    return kStatusHardwareOrFirmwareNotSupported;
  }
  const uint32_t standard = Feature(host, port, kFeatureKorsitCna, &status);
  if (status != 0 && capabilityFailed(status)) return status;
  const bool standardSelected = status == 0 && standard == 1;
  if (standardSelected) extended = true;

  if (const int32_t guard = CheckWwnChange(host, port); guard != 0) return guard;

  if (!extended) {
    if (args.count == 1) {
      Out("\nPerforming dump on %s.\n", args.args[0]);
      status = static_cast<int32_t>(RMCALL(RM_GenerateDump)(host, port));
      if (status == 0) {
        Out("\nDump successful.\n");
      } else if (status == kStatusDumpFolderNotSet) {
        Out("%s", kDumpDirectoryNotSet);
      } else {
        Out("\nERROR: Unable to produce dump files.\n.");
        PrintRmError(status);
        return kExitUsage;
      }
      return status;
    }
    if (!core) return RefuseArguments(args);
    PrintRmError(kStatusHardwareOrFirmwareNotSupported);
    return kStatusHardwareOrFirmwareNotSupported;
  }

  Out("\nPerforming dump on %s.\n", args.args[0]);
  DumpPlan plan;
  if (args.count == 1) {
    plan.kind = standardSelected ? DumpKind::Standard : DumpKind::Efd;
  } else if (core) {
    plan.kind = DumpKind::Core;
    plan.coreOptions = CoreOptions(args);
    if (plan.coreOptions.size() > kMaxCoreOptions) {
      Out("\nERROR: The core dump Options exceed the maximum length of %d characters.\n\n",
          static_cast<int>(kMaxCoreOptions));
      return kStatusInvalidArgument;
    }
  } else if (StartsWith(kind, "fat")) {
    plan.kind = DumpKind::Fat;
  } else if (StartsWith(kind, "ram")) {
    plan.kind = DumpKind::Efd;
  } else if (StartsWith(kind, "flash")) {
    plan.kind = DumpKind::Efd;
    plan.efdSource = kEfdFromFlash;
  } else {
    Out("\nERROR: Invalid parameter value = %s.\n\n", kind.c_str());
    PrintCommandHelp(0, args.entry->name, nullptr);
    return kStatusInvalidArgument;
  }
  return RunDump(host, port, plan);
}

int32_t PORTCMD_DeleteDumpFiles(CommandArgs& args) {
  if (args.count != 1) return RefuseArguments(args);
  const int32_t status = static_cast<int32_t>(RMCALL(RM_DeleteDumpFiles)(GetHostHandle(), args.port));
  if (status == 0) {
    Out("\nPORTCMD_DeleteDumpFiles: Success\n");
  } else if (status == kStatusDumpFolderNotSet) {
    Out("%s", kDirectoryNotSet);
  } else {
    Failed("\nERROR: PORTCMD_DeleteDumpFiles: RM_DeleteDumpFiles call failed (%d)\n", status);
  }
  return status;
}

// ---- the host-wide commands ------------------------------------------------------

int32_t PORTCMD_GetDumpDirectory(CommandArgs& args) {
  if (args.count > 1) return RefuseArguments(args);
  char folder[kFolderChars] = {};
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_GetDumpDirectoryA)(GetHostHandle(), args.port, folder, kFolderChars));
  if (status == 0) {
    folder[kFolderChars - 1] = '\0';
    Out("\nPORTCMD_GetDumpDirectory: Success\n");
    Out("\n Dump Directory = %s\n", ShownField(folder).c_str());
  } else if (status == kStatusDumpFolderNotSet) {
    Out("%s", kDirectoryNotSet);
  } else {
    Failed("\nERROR: PORTCMD_GetDumpDirectory: RM_GetDumpDirectory call failed (%d)\n", status);
  }
  return status;
}

int32_t PORTCMD_SetDumpDirectory(CommandArgs& args) {
  if (args.count < 1 || args.count > 2) return RefuseArguments(args);
  std::string folder = args.args[args.count - 1];
  if (folder.size() > kFolderChars - 1) folder.resize(kFolderChars - 1);
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_SetDumpDirectory)(GetHostHandle(), args.port, folder.c_str()));
  switch (status) {
    case 0: Out("\nPORTCMD_SetDumpDirectory: Success\n"); break;
    case 27:
      Out("\nERROR: PORTCMD_SetDumpDirectory: RM_SetDumpDirectory call failed. The specified directory "
          "['/vmfs/volumes/%s'] cannot be opened.\n",
          folder.c_str());
      break;
    case 160:
    case kStatusFileNotFound:
      Out("\nERROR: PORTCMD_SetDumpDirectory: RM_SetDumpDirectory call failed. The configuration file could not "
          "be opened.\n");
      break;
    case kStatusNotSupported: Out("The 'SetDumpDirectory' command is not supported on this operating system.\n"); break;
    default: Failed("\nERROR: PORTCMD_SetDumpDirectory: RM_SetDumpDirectory call failed (%d)\n", status); break;
  }
  return status;
}

int32_t PORTCMD_GetRetentionCount(CommandArgs& args) {
  if (args.count > 1) return RefuseArguments(args);
  uint32_t count = 0;
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_GetDumpRetentionCount)(GetHostHandle(), args.port, &count));
  if (status != 0) return Failed("\nERROR: PORTCMD_GetRetentionCount: RM_GetDumpRetentionCount call failed (%d)\n", status);
  Out("\nPORTCMD_GetRetentionCount: Success\n");
  Out("RetentionCount = %d.\n", static_cast<int>(count));
  return status;
}

int32_t PORTCMD_SetRetentionCount(CommandArgs& args) {
  if (args.count < 1 || args.count > 2) return RefuseArguments(args);
  const char* text = args.args[args.count - 1];
  // A port alone: the count was left out (the WWN's first digits are no count).
  HBA_WWN port;
  if (args.count == 1 && ParsePortId(text, &port)) return RefuseArguments(args);
  // Checked at full width: a count past 32 bits must not wrap into the range.
  char* end = nullptr;
  const unsigned long long count = std::strtoull(text, &end, 10);
  const bool number = *text >= '0' && *text <= '9' && *end == '\0';
  if (!number || count < kMinRetention || count > kMaxRetention) {
    Out("\nERROR: PORTCMD_SetRetentionCount: value must be between %d and %d.", static_cast<int>(kMinRetention),
        static_cast<int>(kMaxRetention));
    return kExitUsage;
  }
  const int32_t status = static_cast<int32_t>(
      RMCALL(RM_SetDumpRetentionCount)(GetHostHandle(), args.port, static_cast<int32_t>(count)));
  if (status != 0) return Failed("\nERROR: PORTCMD_SetRetentionCount: RM_SetDumpRetentionCount call failed (%d)\n", status);
  Out("\nPORTCMD_SetRetentionCount: Success\n");
  return status;
}

bool Listed(const char* name) {
  const char* point = std::strrchr(name, '.');
  if (point == nullptr) return false;
  for (const char* extension : kListedExtensions)
    if (std::strcmp(point, extension) == 0) return true;
  return false;
}

int32_t PORTCMD_GetDumpFileNames(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  const std::optional<int32_t> listed =
      ReadReportedList(list, 8, RM_DUMP_NAME_BYTES, kFirstNameSlots, {kStatusInsufficientBuffer}, [&](uint8_t* l) {
        return static_cast<int32_t>(RMCALL(RM_GetDumpFileNames)(host, args.port, reinterpret_cast<RM_DumpFileList*>(l)));
      });
  if (!listed) {
    Out("\nERROR: PORTCMD_GetDumpFileNames: Unable to allocate buffer\n");
    return 1;
  }
  const int32_t status = *listed;
  if (status == kStatusDumpFolderNotSet) {
    Out("%s", kDirectoryNotSet);
    return status;
  }
  if (status == kStatusFileNotFound) {
    Out("\nERROR: PORTCMD_GetDumpFileNames: Unable to open the Dump directory.");
    return status;
  }
  if (status != 0) return Failed("\nERROR: PORTCMD_GetDumpFileNames: RM_GetDumpFileNames call failed (%d)\n", status);
  Out("\nPORTCMD_GetDumpFileNames: Success\n");
  const uint32_t slots = static_cast<uint32_t>((list.size() - 8) / RM_DUMP_NAME_BYTES);
  const uint32_t names = std::min(plat::LoadU32(list.data(), 0), slots);
  int printed = 0;
  for (uint32_t i = 0; i < names; ++i) {
    char* name = reinterpret_cast<char*>(&list[8 + size_t{i} * RM_DUMP_NAME_BYTES]);
    name[RM_DUMP_NAME_BYTES - 1] = '\0';
    if (Listed(name)) Out("\n%d.   %s", ++printed, core::LoggableName(name).c_str());
  }
  Out("\n\nNo of Dump Files:   %d\n", printed);
  return status;
}

// Only from another host: the file lands in this host's dump folder.
int32_t PORTCMD_GetDumpFile(CommandArgs& args) {
  if (args.count > 2) return RefuseArguments(args, "\n\nERROR: Incorrect number of parameters\n\n");
  const RunState& run = Run();
  if (!run.cimMode && (!run.targetHost || IsLocalHostName(run.targetHost->c_str()))) {
    Out("%s", kNotOnLocalHost);
    return kStatusNotSupported;
  }
  const char* name = args.args[args.count - 1];
  const int32_t status = static_cast<int32_t>(RMCALL(RM_GetDumpFile)(GetHostHandle(), args.port, name));
  switch (status) {
    case 0: Out("\nPORTCMD_GetDumpFile: Success\n"); break;
    case kStatusNotSupported: Out("%s", kNotOnLocalHost); break;
    case kStatusDumpFolderNotSet: Out("%s", kDirectoryNotSet); break;
    default: Failed("\nERROR: PORTCMD_GetDumpFile: RM_GetDumpFile call failed (%d)\n", status); break;
  }
  // A CIM host's file comes over HTTPS on a port of its own, whatever the
  // CIM port h= names: say so, or the failed transfer reads as a local file
  // that cannot be made.
  if (run.cimMode && status == static_cast<int32_t>(kStatusFileCreateError))
    Out("The file transfer with a CIM host runs over HTTPS on port %u (CimFilePort), not on the CIM port.\n",
        static_cast<unsigned>(core::ReadDword(core::Setting::CimFilePort).value));
  return status;
}

// ---- xyzzy -----------------------------------------------------------------------

// The library's secret-command operations.
enum XyzzyOperation : int32_t { XyzzyDump = 1, XyzzyDumpCfg = 2 };

// Hexadecimal when the text holds "0x", else decimal; 0 when unreadable.
int32_t ParameterValue(const char* text) {
  unsigned int hex = 0;
  int decimal = 0;
  if (std::strstr(text, "0x") != nullptr) return std::sscanf(text, "%x", &hex) == 1 ? static_cast<int32_t>(hex) : 0;
  return std::sscanf(text, "%d", &decimal) == 1 ? decimal : 0;
}

int32_t PORTCMD_Xyzzy(CommandArgs& args) {
  if (args.count != 3 && args.count != 5) return RefuseArguments(args);
  const RM_HostAddr host = GetHostHandle();
  const std::string operation = Lower(args.args[1]);
  if (StartsWith(operation, "dumpcfg"))
    return static_cast<int32_t>(RMCALL(RM_SecretCommand)(host, args.port, XyzzyDumpCfg, 0, 0, 0));
  if (!StartsWith(operation, "dump")) {
    Out("\n Bad Command Token");
    return kExitUsage;
  }
  if (args.count != 5) return RefuseArguments(args);
  const int32_t type = ParameterValue(args.args[2]);
  const int32_t address = ParameterValue(args.args[3]);
  const int32_t words = ParameterValue(args.args[4]);
  if (words <= 0) return RefuseArguments(args, "\nERROR: Bad Parameter Value\n\n");
  return static_cast<int32_t>(RMCALL(RM_SecretCommand)(host, args.port, XyzzyDump, type, address, words));
}

constexpr CommandEntry kDumpCommands[] = {
    {"deletedumpfiles", 7, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_DeleteDumpFiles,
     "DeleteDumpFiles <WWPN|MAC>\n"},
    {"dump", 4, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_Dump, "Dump <WWPN|MAC> [core [Options]]\n"},
    {"getdumpdirectory", 10, 0, kNoLimit, 0, PORTCMD_GetDumpDirectory, "GetDumpDirectory [WWPN|MAC]\n"},
    {"getdumpfile", 12, 1, kNoLimit, 0, PORTCMD_GetDumpFile, "GetDumpFile [WWPN|MAC] <FileName>\n"},
    {"getdumpfilenames", 13, 0, kNoLimit, 0, PORTCMD_GetDumpFileNames, "GetDumpFileNames [WWPN|MAC]\n"},
    {"getretentioncount", 6, 0, kNoLimit, 0, PORTCMD_GetRetentionCount, "GetRetentionCount [WWPN|MAC]\n"},
    {"setdumpdirectory", 10, 1, kNoLimit, 0, PORTCMD_SetDumpDirectory, "SetDumpDirectory [WWPN|MAC] <DumpDirectory>\n"},
    {"setretentioncount", 6, 1, kNoLimit, kChangesState, PORTCMD_SetRetentionCount,
     "SetRetentionCount [WWPN|MAC] <Count>\n"},
    {"xyzzy", 5, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_Xyzzy,
     "xyzzy <WWPN> <Cmd> <P1> <P2> <P3>\n    WWPN: World Wide Port Name of Object HBA\n    Cmd:  {Dump, DumpCfg}\n"
     "      Dump    Params: P1=Type, P2=ID/addr, P3=WordCount\n      DumpCfg Params: none\n\n"},
};

}  // namespace

std::span<const CommandEntry> DumpCommands() { return kDumpCommands; }

}  // namespace portcmd::commands
