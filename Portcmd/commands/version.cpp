// Version, SAN report, node report and management-host registration.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "commands/Commands.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kVersionBytes = 512;
constexpr const char* kNotAvailable = "Not Available";

std::string VersionText(const char* versions, int index) {
  const char* text = versions + index * RM_VERSION_TEXT_BYTES;
  return std::string(text, strnlen(text, RM_VERSION_TEXT_BYTES));
}

int32_t GetAllVersions(CommandArgs& args) {
  if (args.count > 0) return 4;
  RunState& run = Run();
  if (!run.cimMode && HasTargetHost() && !TargetIsImpliedLocalAgent()) {
    Out("\nERROR: This request is supported for local HBA's only.\n");
    return 2;
  }
  RM_HostAddr host = GetCurrentHostHandle();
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

constexpr CommandEntry kVersionCommands[] = {
    {"version", 3, 0, kNoLimit, 0, GetAllVersions, "Version\n"},
    {"revision", 3, 0, kNoLimit, 0, GetAllVersions, nullptr},
    // The SAN report, the node report and the registration come with the
    // report, converged-adapter and registration features.
    {"exportsaninfo", 13, 0, kNoLimit, 0, PendingCommand, kExportSanInfoHelp},
    {"nodareport", 10, 0, kNoLimit, 0, PendingCommand, "NodaReport [Selector]\n"},
    {"nodarpt", 7, 0, kNoLimit, 0, PendingCommand, "NodaReport [Selector]\n"},
    {"regmgmthost", 11, 0, kNoLimit, kChangesState, PendingCommand, "RegMgmtHost host_addr [unreg]\n"},
};

}  // namespace

std::span<const CommandEntry> VersionCommands() { return kVersionCommands; }

}  // namespace portcmd::commands
