// The feature files' command arrays. The table is assembled from the
// explicit list in AllCommandGroups (no self-registration).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "cli/CommandTable.h"
#include "mgmtcore/rm_api.h"

namespace portcmd::commands {

std::span<const CommandEntry> ProgramCommands();        // help, ?, shell
std::span<const CommandEntry> ListingCommands();        // listhbas
std::span<const CommandEntry> HostListCommands();       // addhost, removehost
std::span<const CommandEntry> AttributeCommands();      // hbaattributes, serverattributes, 2hbaattributes
std::span<const CommandEntry> PortAttributeCommands();  // portattributes, 2portattributes
std::span<const CommandEntry> StatisticsCommands();     // portstatistics, resetportstatistics, 2portstat
std::span<const CommandEntry> VersionCommands();        // version, revision, exportsaninfo, nodareport, regmgmthost
std::span<const CommandEntry> CimCredentialCommands();  // setcimcred, getcimcred
std::span<const CommandEntry> EncryptionCommands();     // the disk-encryption commands
std::span<const CommandEntry> TargetMappingCommands();  // targetmapping and the binding support commands
std::span<const CommandEntry> BindingCommands();        // persistentbinding and its setters, allnodeinfo
std::span<const CommandEntry> BootCommands();           // enablebootcode, setbootbios, getbootparams, setbootparams
std::span<const CommandEntry> LunMaskingCommands();     // getlunlist, setlunmask, ..., the Brightway LUN commands
std::span<const CommandEntry> DcbCommands();           // getdcbparams, setdcbparam
std::span<const CommandEntry> PgCommands();            // getpginfo, setdcbpriority, setcnapgbw
std::span<const CommandEntry> FcoeCommands();          // getfipparams, setfipparam, getfcfinfo
std::span<const CommandEntry> FirmwareCommands();       // reset, download, the three switch queries
std::span<const CommandEntry> HiddenTestCommands();     // maltest, korsittest
std::span<const CommandEntry> FwParamCommands();       // getfwparams, setfwparam
std::span<const CommandEntry> DriverParamCommands();    // getdriverparams(global), setdriverparam(defaults)
std::span<const CommandEntry> DriverConfigCommands();   // saveconfig, driverconfig
std::span<const CommandEntry> WwnCommands();           // readwwn, getwwncap, changewwn, restorewwn
std::span<const CommandEntry> VpdCommands();           // getvpd
std::span<const CommandEntry> AuthCommands();          // the DH-CHAP commands
std::span<const CommandEntry> DumpCommands();          // dump, the dump folder and file commands, xyzzy
std::span<const CommandEntry> AdvancedDumpCommands();  // the firmware event-log (advanced dump) settings
std::span<const CommandEntry> PortSettingCommands();   // setportenabled, setportspeed, setpfcthrottle
std::span<const CommandEntry> DiagTestCommands();      // posttest, dporttest, echotest, loopbacktest
std::span<const CommandEntry> InspectionCommands();    // pcidata, loadlist, wakeup, loopmap, the beacon, ...
std::span<const CommandEntry> ConvergedCommands();     // sriovenable, eraseconfig, fecenable, the node tree, fwcli
std::span<const CommandEntry> VportCommands();        // createvport, deletevport, listvports, vporttargets
std::span<const CommandEntry> VmCommands();           // the virtual-machine queries, listvms
std::span<const CommandEntry> LunPriorityCommands();  // getlunbwayconfig, setlunbwayconfig, the VMID tables
std::span<const CommandEntry> NvmeCommands();         // the NVMe listing and identify commands
std::span<const CommandEntry> NvmeFeatureCommands();  // nvme-get-feature
std::span<const CommandEntry> NvmeNamespaceCommands();  // namespace management, the subsystem table

std::vector<std::span<const CommandEntry>> AllCommandGroups();

}  // namespace portcmd::commands
