#include "commands/Commands.h"

namespace portcmd::commands {

std::vector<std::span<const CommandEntry>> AllCommandGroups() {
  return {ProgramCommands(),    ListingCommands(), HostListCommands(), AttributeCommands(),     PortAttributeCommands(),
          StatisticsCommands(), VersionCommands(), CimCredentialCommands(), DcbCommands(), PgCommands(), FcoeCommands(),
          TargetMappingCommands(), BindingCommands(), BootCommands(), LunMaskingCommands(), EncryptionCommands(),
          FirmwareCommands(), HiddenTestCommands(), FwParamCommands(), DriverParamCommands(), DriverConfigCommands(),
          WwnCommands(), VpdCommands(), AuthCommands(), DumpCommands(), AdvancedDumpCommands(), PortSettingCommands(),
          DiagTestCommands(), InspectionCommands(), ConvergedCommands(), VportCommands(), VmCommands(),
          LunPriorityCommands(), NvmeCommands(), NvmeFeatureCommands(),
          NvmeNamespaceCommands()};
}

}  // namespace portcmd::commands
