// Version, SAN report, node report and management-host registration.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "commands/Commands.h"
#include "commands/AttributeValues.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "plat/text.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kVersionBytes = 512;
constexpr const char* kNotAvailable = "Not Available";

std::string VersionText(const char* versions, int index) {
  return ShownField(versions + index * RM_VERSION_TEXT_BYTES, RM_VERSION_TEXT_BYTES);
}

int32_t PORTCMD_GetAllVersions(CommandArgs& args) {
  if (args.count > 0) return 4;
  RunState& run = Run();
  if (!run.cimMode && HasTargetHost() && !TargetIsImpliedLocalAgent()) {
    Out("%s", kLocalOnlyRequest);
    return 2;
  }
  RM_HostAddr host = GetHostHandle();
  std::unique_ptr<char[]> versions(new (std::nothrow) char[kVersionBytes]());
  if (!versions) {
    Out("\nERROR: PORTCMD_GetAllVersions: Unable to allocate buffer\n");
    return 1;
  }
  int32_t status = RMCALL(RM_GetAllVersions)(host, versions.get());
  if (status != 0) {
    Out("\nERROR: RM_GetAllVersions call failed (%d)\n", status);
    return status;
  }
  std::string cli = VersionText(versions.get(), RM_VERSION_CLI);
  std::string suffix;
  if (!run.cimMode && cli != kNotAvailable) {
    if (run.localOnly) suffix += " (Local-only mode)";
    if (run.readOnly) suffix += " (Read-only mode)";
  }
  Out("\nSolvanta Manager Library Versions:\n\n");
  Out("%-30s: %s%s\n", "Command Line Interface", cli.c_str(), suffix.c_str());
  static constexpr struct {
    const char* label;
    int index;
  } kRows[] = {{"MGMTCORE", RM_VERSION_MGMTCORE},
               {"Discovery", RM_VERSION_DISCOVERY},
               {"ZDL Library", RM_VERSION_ZDL},
               {"NODA Library", RM_VERSION_NODA},
               {"Remote Management Agent", RM_VERSION_AGENT}};
  for (const auto& row : kRows) Out("%-30s: %s\n", row.label, VersionText(versions.get(), row.index).c_str());
  return 0;
}

constexpr const char* kExportSanInfoHelp =
    "ExportSANInfo [format]\n    format: CSV for CSV format\n          : XML for XML format\n          : blank for XML "
    "format\nNote: The output may be redirected to a file with the '>' operator, else its output to the screen\n\n";
constexpr const char* kRegMgmtHostHelp = "RegMgmtHost host_addr [unreg]\n";

constexpr uint8_t kFlatTableFormat = 0;
constexpr uint8_t kXmlFormat = 1;

// The report is made from this host only; its format is chosen by the
// first three characters of the argument.
int32_t PORTCMD_ExportSANInfo(CommandArgs& args) {
  std::optional<uint8_t> format = kXmlFormat;
  if (HasTargetHost()) {
    format.reset();
  } else if (args.count > 0) {
    const std::string word = args.args[0];
    const auto starts = [&](const char* prefix) { return word.size() >= 3 && plat::iequals(word.substr(0, 3), prefix); };
    format = starts("csv") ? std::optional<uint8_t>(kFlatTableFormat)
             : starts("xml") ? std::optional<uint8_t>(kXmlFormat)
                             : std::nullopt;
  }
  if (!format) {
    Out("%s\n", kExportSanInfoHelp);
    return 4;
  }
  return RMCALL(RM_GenerateSANReport)(nullptr, *format);
}

// The report prints itself; its status is the exit status. The node tree
// is this host's: another host named with h= is refused.
int32_t PORTCMD_NodaReport(CommandArgs& args) {
  if (RefuseOtherHost()) return kStatusNotSupported;
  const uint32_t selector = args.count > 0 ? static_cast<uint32_t>(std::strtoul(args.args[0], nullptr, 10)) : 0;
  return RMCALL(RM_NodaReport)(selector, nullptr);
}

int32_t PORTCMD_RegMgmtHost(CommandArgs& args) {
  if (args.count < 1) {
    Out("Error: must specify management host address.\n\n");
    Out("%s\n", "RegMgmtHost host_addr [unreg]\n\n");
    return 1;
  }
  const bool unregister =
      args.count > 1 && (std::strncmp(args.args[1], "unreg", 5) == 0 || std::strncmp(args.args[1], "UNREG", 5) == 0);
  const int32_t status = RMCALL(RM_RegisterMgmtHost)(args.args[0], 0, unregister ? 1 : 0);
  if (status != 0) {
    Out("Error: RM_RegisterMgmtHost returned %d\n", status);
    PrintRmError(status);
    return status;
  }
  Out("Successfully %s this host with management host\n", unregister ? "unregistered" : "registered");
  return 0;
}

constexpr CommandEntry kVersionCommands[] = {
    {"version", 3, 0, kNoLimit, 0, PORTCMD_GetAllVersions, "Version\n"},
    {"revision", 3, 0, kNoLimit, 0, PORTCMD_GetAllVersions, nullptr},
    {"exportsaninfo", 13, 0, kNoLimit, 0, PORTCMD_ExportSANInfo, kExportSanInfoHelp},
    {"nodareport", 10, 0, kNoLimit, 0, PORTCMD_NodaReport, "NodaReport [Selector]\n"},
    {"nodarpt", 7, 0, kNoLimit, 0, PORTCMD_NodaReport, "NodaReport [Selector]\n"},
    {"regmgmthost", 11, 0, kNoLimit, kChangesState, PORTCMD_RegMgmtHost, kRegMgmtHostHelp},
};

}  // namespace

std::span<const CommandEntry> VersionCommands() { return kVersionCommands; }

}  // namespace portcmd::commands
