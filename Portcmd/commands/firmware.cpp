// Reset and firmware download of the adapter behind a port (reset,
// download), and the three switch-side queries the library answers as
// not supported (issesprocess, isdefaultsespassword,
// getswitchconfigparams). reset and download refuse to run while a WWN
// change waits for a reboot.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/AdapterQueries.h"
#include "base/FileNames.h"
#include "cli/Files.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/Commands.h"
#include "plat/bytes.h"
#include "plat/paths.h"

namespace portcmd::commands {

namespace {

constexpr size_t kAttributeBuffer = 4096;
constexpr size_t kMaxPathChars = 255;
// The import writes the repository name back into a buffer of this size.
constexpr size_t kImportPathBuffer = 260;

constexpr uint32_t kEventDownloadFailed = 0xC0000A07;
constexpr uint16_t kEventError = 1;

constexpr const char* kDownloadUsage =
    "Download <WWPN|MAC> <Filename>\n  WWPN     : World Wide Port Name of FC/FCoE port\n"
    "  MAC      : MAC address of iSCSI or NIC Port\n  Filename : Firmware pathname\n\n";
constexpr const char* kWwnChangeWarning =
    "\nWARNING: WWN Management detected a new name change that requires a sytem reboot.\n";

bool FeatureOn(RM_HostAddr host, const HBA_WWN& port, uint32_t feature, int32_t* status = nullptr) {
  uint32_t value = 0;
  const int32_t s = static_cast<int32_t>(RMCALL(RM_GetHBAFeature)(host, port, feature, &value));
  if (status != nullptr) *status = s;
  return s == 0 && value == 1;
}

std::string StatusText(int32_t status) {
  char text[256] = {};
  return RMCALL(RM_StatusString)(status, text, sizeof text) == 0 ? std::string(text) : std::string();
}

int32_t ResetCommand(CommandArgs& args) {
  if (args.count < 1) return kStatusInvalidArgument;
  const RM_HostAddr host = GetHostHandle();
  Out("\nReset HBA %s\n\n", args.args[0]);
  if (WwnChangePending(host, args.port)) {
    Out("%s", kWwnChangeWarning);
    Out("Please reboot the system. Reset is not allowed at this time.\n\n");
    return kStatusInvalidWwn;
  }
  if (const int32_t status = static_cast<int32_t>(RMCALL(RM_ResetHBA)(host, args.port)); status != 0) {
    Out("\nERROR: RM_ResetHBA call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  // An adapter that stopped beyond its operating range says so on its next read.
  std::vector<uint8_t> buffer(kAttributeBuffer, 0);
  uint32_t size = kAttributeBuffer;
  if (RMCALL(RM_GetHBAAttributes)(host, args.port, reinterpret_cast<RM_AttributeList*>(buffer.data()), &size) ==
      kStatusOverheat) {
    Out("\nERROR: RM_ResetHBA call failed (%d)\n", kStatusOverheat);
    PrintRmError(kStatusOverheat);
    return kStatusOverheat;
  }
  return 0;
}

// The file goes to the host of the port first (unless the port takes the
// caller's path itself): imported, verified and sent.
int32_t BringFileToTarget(RM_HostAddr host, const CommandArgs& args, std::string& path, bool signedDownload) {
  const std::string secureNote =
      signedDownload && FeatureOn(host, args.port, kFeatureSecureFw) ? "Secure Firmware is disabled." : "";
  static_assert(kStatusFileNotFound == 178, "the event's third text");
  const std::string code = "178";
  const std::string codeText = StatusText(kStatusFileNotFound);
  const char* texts[] = {args.args[0], path.c_str(), code.c_str(), codeText.c_str(), secureNote.c_str()};
  std::error_code ec;
  const std::filesystem::file_status file = std::filesystem::status(plat::hostPath(path), ec);
  if (!std::filesystem::exists(file) || ec) {
    if (!std::filesystem::exists(file))
      Out("\nERROR: Firmware file \"%s\" not found\n", path.c_str());
    else
      Out("\nERROR: Can't stat firmware file \"%s\"\n", path.c_str());
    RMCALL(RM_SystemLog)(host, args.port, kEventError, kEventDownloadFailed, texts, 5);
    return 1;
  }
  std::vector<char> imported(kImportPathBuffer, '\0');
  path.copy(imported.data(), kMaxPathChars);
  if (const int32_t status = static_cast<int32_t>(RMCALL(RM_ImportHBAFileA)(imported.data())); status != 0) {
    Out("\nERROR: RM_ImportHBAFile: status=%d\n", status);
    PrintRmError(status);
    return status;
  }
  path = imported.data();
  if (const int32_t status = static_cast<int32_t>(RMCALL(RM_VerifyFirmwareA)(host, args.port, path.c_str()));
      status != 0) {
    PrintRmError(status);
    return status;
  }
  if (const int32_t status =
          static_cast<int32_t>(RMCALL(RM_SendHBAFileA)(host, args.port, path.c_str(), path.c_str()));
      status != 0) {
    Out("\nERROR: RM_SendHBAFile: status=%d\n", status);
    PrintRmError(status);
    return status;
  }
  return 0;
}

// A failed download of a port without secure-download features.
int32_t ReportPlainFailure(int32_t status) {
  switch (status) {
    case 148: Out("\nERROR: RM_DownloadFirmware: Mailbox failed; Internal Driver Error.\n"); break;
    case 149: Out("\nERROR: RM_DownloadFirmware: Mailbox timed out.\n"); break;
    case 150: Out("\nERROR: RM_DownloadFirmware: Mailbox busy; retry.\n"); break;
    default: Out("\nERROR: RM_DownloadFirmware: status=%d\n", status); break;
  }
  PrintRmError(status);
  if (status == 203)
    Out("\nPlease verify the firmware image and try again. If the adapter port is reset or system rebooted, the "
        "adapter port will be unusable.\n");
  return status;
}

// The outcome of a port with secure-download features.
int32_t ReportSecureOutcome(int32_t status, bool secureDownload) {
  constexpr const char* kSupport = "\nPlease contact customer support for additional help.\n";
  switch (status) {
    case 0: Out("\nDownload Complete.\n"); return 0;
    case kStatusRebootRequired:
      Out("\nDownload Complete. Please reboot system to activate new firmware.\n");
      return secureDownload ? 0 : status;
    case 169: {
      const std::string text = StatusText(169);
      if (!text.empty())
        Out("%s\n", text.c_str());
      else
        Out("\nERROR: <%d>\n", status);
      return status;
    }
    case 203:
      Out("\nERROR: Download failed due to invalid firmware digital signature.");
      Out("%s", kSupport);
      break;
    case 209:
      Out("\nERROR: Download failed due to missing digital signature in firmware file.");
      Out("%s", kSupport);
      break;
    case 24: break;
    default: Out("\nERROR: RM_DownloadFirmware: status=%d\n", status); break;
  }
  PrintRmError(status);
  return status;
}

int32_t DownloadCommand(CommandArgs& args) {
  if (args.count < 2) {
    Out("\nERROR: Incorrect number of parameters\n\n");
    Out("%s\n", kDownloadUsage);
    return -1;
  }
  std::string path(args.args[1]);
  if (path.size() > kMaxPathChars) path.resize(kMaxPathChars);
  const RM_HostAddr host = GetHostHandle();
  Out("\nDownloading %s to hba %s\n\n", path.c_str(), args.args[0]);
  if (WwnChangePending(host, args.port)) {
    Out("%s", kWwnChangeWarning);
    Out("Please reboot the system. Firmware Download is not allowed at this time.\n\n");
    return kStatusInvalidWwn;
  }
  int32_t featureStatus = 0;
  const bool secureDownload = FeatureOn(host, args.port, kFeatureCnaFunction, &featureStatus);
  if (featureStatus == kStatusNotKorvatPort) {
    PrintRmError(kStatusNotKorvatPort);
    return kStatusNotKorvatPort;
  }
  const bool signed200 = FeatureOn(host, args.port, kFeatureKorsitFc);
  const bool signed201 = FeatureOn(host, args.port, kFeatureKorsitCna);
  if (!FeatureOn(host, args.port, kFeatureCallerPath)) {
    if (const int32_t status = BringFileToTarget(host, args, path, signed200 || signed201); status != 0) return status;
  }
  const int32_t status = static_cast<int32_t>(RMCALL(RM_DownloadFirmwareA)(host, args.port, path.c_str(), 0));
  const bool anyFeature = secureDownload || signed200 || signed201;
  if (status != 0 && !anyFeature) return ReportPlainFailure(status);
  Out("\n");
  if (!anyFeature) {
    Out("\nDownload Complete.\n");
    return status;
  }
  return ReportSecureOutcome(status, secureDownload);
}

// The library answers the switch-side queries with 2: they report FALSE.
template <auto Query>
int32_t SwitchQueryCommand(CommandArgs& args, const char* name, const char* trueLine, const char* falseLine) {
  if (args.count < 1) return kStatusInvalidArgument;
  uint32_t value = 0;
  const uint32_t answer = mgmt::ResolveAs<decltype(Query)>(name)(GetHostHandle(), args.port, &value);
  Out("%s", answer == 1 ? trueLine : falseLine);
  Out("\n");
  return 0;
}

int32_t IsSesProcessCommand(CommandArgs& args) {
  return SwitchQueryCommand<&RM_IsSesProcess>(args, "RM_IsSesProcess", "\nRM_IsSesProcess: status=TRUE",
                                              "\nRM_IsSesProcess: status=FALSE");
}
int32_t IsDefaultSesPasswordCommand(CommandArgs& args) {
  return SwitchQueryCommand<&RM_IsDefaultSesPassword>(args, "RM_IsDefaultSesPassword",
                                                      "\nRM_IsDefaultSesPassword: status=TRUE",
                                                      "\nRM_IsDefaultSesPassword: status=FALSE");
}

int32_t GetSwitchConfigParamsCommand(CommandArgs& args) {
  if (args.count < 1) return kStatusInvalidArgument;
  std::vector<uint8_t> buffer(1536, 0);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_GetSwitchConfigParams)(GetHostHandle(), args.port, buffer.data(), &size));
  if (status != 0) {
    Out("RM_GetSwitchConfigParams call failed (%d)\n", status);
    return status;
  }
  Out("\n\nAPP: After call: &nGscpBufLen=%08x, nGscpBufLen=%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&size)),
      size);
  // The entries: a 16-bit type, a 16-bit length and the value text.
  const uint32_t count = plat::LoadU32(buffer.data(), 0);
  Out("\nEntryCount=%d.", static_cast<int>(count));
  size_t at = 4;
  for (uint32_t i = 0; i < count && at + 4 <= buffer.size(); ++i) {
    const uint16_t type = plat::LoadU16(buffer.data(), at);
    const uint16_t length = plat::LoadU16(buffer.data(), at + 2);
    const size_t shown = std::min<size_t>(length, buffer.size() - at - 4);
    const std::string value = core::LoggableName(std::string_view(reinterpret_cast<const char*>(buffer.data() + at + 4), shown));
    Out("\ni=%d., type=%04x, length=%04x, value=\"%s\"", static_cast<int>(i), type, length, value.c_str());
    at += 4 + length;
  }
  Out("\n");
  return 0;
}

constexpr CommandEntry kFirmwareCommands[] = {
    {"download", 4, 1, 2, kPortArg | kChangesState, DownloadCommand, kDownloadUsage},
    {"getswitchconfigparams", 5, 1, kNoLimit, kPortArg, GetSwitchConfigParamsCommand, nullptr},
    {"isdefaultsespassword", 5, 1, kNoLimit, kPortArg, IsDefaultSesPasswordCommand, nullptr},
    {"issesprocess", 5, 1, kNoLimit, kPortArg, IsSesProcessCommand, nullptr},
    {"reset", 5, 1, kNoLimit, kPortArg | kChangesState, ResetCommand, "Reset <WWPN>\n"},
};

}  // namespace

std::span<const CommandEntry> FirmwareCommands() { return kFirmwareCommands; }

}  // namespace portcmd::commands
