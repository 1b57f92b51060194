#include "cli/Usage.h"

#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/MgmtLib.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"

namespace portcmd {

const char* const kUsageSyntaxText =
    "Usage: portcmd version\n"
    "   or  portcmd { h=IPv4 Address{:port} | Hostname{:port} } <Command>\n"
    "   or  portcmd { h={[}IPv6 Address{]:port} <Command>\n"
    "       Note: When specifying IPv6 address with port option, it must be\n"
    "             enclosed in []. Example: [fe80::6445:80e9:9878:a527]:9876\n"
    "\n"
    "Use the following syntax for issuing CIM based commands (IPv4 only):\n"
    "  A> portcmd <h=IPv4 {:port}> <m=CIM> [u=userid][p=password][n=namespace] <cmd>\n"
    "  B> portcmd <h=IPv4 {:port}> <m=CIM> <cmd>\n"
    "  Before specifying syntax B, the user should do one of the following:\n"
    "  1. Add the host IP with CIM credentials using the AddHost command.\n"
    "     e.g. portcmd <m=CIM> [u=userid] [p=password] [n=namespace] AddHost <ip>\n"
    "  2. Set the default CIM credentials using the SetCimCred command.\n"
    "     e.g. portcmd SetCimCred <u=userid> <p=password> <n=namespace> <o=port>\n"
    "\n"
    "\n"
    "Use the following syntax to specify Secure Management credentials:\n"
    "  portcmd [h=IP Address[:port]] <m=sec> <u=username> <p=password> <Command>\n"
    "\n";

const char* const kCommandSummaryText =
    "Command Summary\n"
    "  Help Commands\n"
    "    Help <Group>\n"
    "      Group: {Attributes, Authentication, Boot, DCB,\n"
    "              Diagnostics, DriverParams, Dump, FCoE, FirmwareParams,\n"
    "              LUNMasking, Miscellaneous, NVMe, PersistentBinding,\n"
    "              Vport, WWN}\n"
    "\n"
    "  Attributes Commands\n"
    "    HbaAttributes, PortAttributes, PortStatistics, ServerAttributes,\n"
    "    SetPortEnabled, SetPortSpeed\n"
    "\n"
    "  Authentication Commands\n"
    "    AuthConfigList, DeleteAuthConfig, GetAuthConfig, GetAuthStatus,\n"
    "    InitiateAuth, SetAuthConfig, SetPassword\n"
    "\n"
    "  Boot Commands\n"
    "    EnableBootCode, GetBootParams, SetBootParam\n"
    "\n"
    "  DCB Commands\n"
    "    GetDCBParams, SetDCBParam, GetPGInfo, SetDCBPriority, SetCnaPGBW\n"
    "\n"
    "  Diagnostic Commands\n"
    "    DPortTest, EchoTest, GetBeacon, GetXcvrData, LoadList, LoopBackTest,\n"
    "    LoopMap, PciData, PostTest, SetBeacon, Wakeup\n"
    "\n"
    "  Driver Parameter Commands\n"
    "    DriverConfig, GetDriverParams, GetDriverParamsGlobal, SaveConfig,\n"
    "    SetDriverParam, SetDriverParamDefaults\n"
    "\n"
    "  Dump Commands\n"
    "    DeleteDumpFiles, Dump, GetDumpDirectory, SetDumpDirectory, \n"
    "    GetRetentionCount, SetRetentionCount, GetDumpFileNames, GetDumpFile\n"
    "\n"
    "  FCoE Commands\n"
    "    GetFIPParams, SetFIPParam, GetFCFInfo\n"
    "\n"
    "  Firmware Parameter Commands\n"
    "    GetFwParams, SetFwParam\n"
    "\n"
    "  LUN Masking Commands\n"
    "    GetLunList, GetLunUnmaskByHba, GetLunUnmaskByTarget, RescanLuns,\n"
    "    SetLunMask\n"
    "\n"
    "  Brightway Commands\n"
    "    GetBrightwayLunList, SetBrightwayLunState, GetLunBwayConfig\n"
    "    SetLunBwayConfig\n"
    "\n"
    "  Miscellaneous Commands\n"
    "    AddHost, Download, ExportSANInfo,FecEnable, GetCimCred, GetVPD,\n"
    "    ListHBAs, RemoveHost, Reset, SetCimCred, TargetMapping \n"
    "\n"
    "  NVMe Commands\n"
    "    nvme-attach-ns, nvme-create-ns, nvme-delete-ns, nvme-detach-ns,\n"
    "    nvme-get-feature, nvme-get-sstable, nvme-id-ctrl, nvme-id-ns,\n"
    "    nvme-list, nvme-list-ctrl, nvme-list-ns, nvme-set-sstable\n"
    "\n"
    "  Persistent Binding Commands\n"
    "    AllNodeInfo, BindingCapabilities, BindingSupport, PersistentBinding,\n"
    "    RemoveAllPersistentBinding, RemovePersistentBinding, SetBindingSupport,\n"
    "    SetPersistentBinding\n"
    "\n"
    "  VPort Commands\n"
    "    CreateVPort, DeleteVPort, ListVPorts, VPortTargets\n"
    "\n"
    "  WWN Management Commands\n"
    "    ChangeWWN, GetWWNCap, ReadWWN, RestoreWWN\n"
    "\n"
    "Note:- Please refer to the Solvanta Manager Application user guide for\n"
    "       the list of commands supported via the CIM interface.\n"
    "\n";

const char* const kShellCommandsText =
    "  Shell Commands\n"
    "    exit                          (exit shell)\n"
    "    setport {WWPN | MAC address}  (specify port for commands, blank=clear)\n"
    "    timer <on | off>              (show command execution time)\n";

void PrintUsage() {
  const RunState& run = Run();
  Out("\n");
  if (!run.shellMode) Out("%s", kUsageSyntaxText);
  Out("%s", kCommandSummaryText);
  if (run.shellMode) Out("%s", kShellCommandsText);
  if (run.localOnly) Out("\n***Local-only mode active: Commands can be run on local adapters only.\n");
  if (run.readOnly) Out("\n***Read-only mode active: Commands that affect adapter operation are not allowed.\n");
}

int32_t PrintCommandHelp(int32_t words, const char* word, const char* /*next*/) {
  if (words > 1 || word == nullptr) return -1;
  const CommandEntry* row = FindCommand(Lower(word, 255));
  if (!row || !row->help) return -1;
  Out("\n%s", row->help);
  return 0;
}

namespace {

// A help group: its name, how many of its first characters a word must
// match, the line before its commands, and the commands whose help texts
// it prints (the boot parameter list stands in their place for one group).
struct HelpGroup {
  const char* name;
  size_t matchLength;
  const char* head;
  std::vector<const char*> commands;
};

constexpr const char* kBootParameterList = PORTCMD_BOOT_PARAMETER_LIST;

// "bootparams" stands before "boot" so that a word beginning with "bootp"
// reaches it first.
const std::vector<HelpGroup>& HelpGroups() {
  static const std::vector<HelpGroup> groups = {
      {"attributes", 4, "\n",
       {"hbaattributes", "portattributes", "portstatistics", "serverattributes", "setportenabled", "setportspeed"}},
      {"authentication", 4, "\n",
       {"authconfiglist", "deleteauthconfig", "getauthconfig", "getauthstatus", "initiateauth", "setauthconfig",
        "setpassword"}},
      {"bootparams", 5, "\n", {}},
      {"boot", 4, "\nHelp BootParams [Param]\n\n", {"enablebootcode", "getbootparams", "setbootparams"}},
      {"diagnostics", 4, "\n",
       {"dporttest", "echotest", "getbeacon", "getxcvrdata", "loadlist", "loopbacktest", "loopmap", "pcidata",
        "posttest", "setbeacon", "wakeup"}},
      {"dcb", 3, "", {"getdcbparams", "setdcbparam", "getpginfo", "setdcbpriority", "setcnapgbw"}},
      {"driverparams", 6, "\n",
       {"driverconfig", "getdriverparams", "getdriverparamsglobal", "saveconfig", "setdriverparam",
        "setdriverparamdefaults"}},
      {"dump", 4, "\n",
       {"deletedumpfiles", "dump", "getdumpdirectory", "setdumpdirectory", "getretentioncount",
        "setretentioncount", "getdumpfilenames", "getdumpfile"}},
      {"fcoe", 4, "\n", {"getfipparams", "setfipparam", "getfcfinfo"}},
      {"firmwareparams", 14, "\n", {"getfwparams", "setfwparam"}},
      {"lunmasking", 4, "\n", {"getlunlist", "getlununmaskbyhba", "getlununmaskbytarget", "rescanluns", "setlunmask"}},
      {"miscellaneous", 4, "\n",
       {"addhost", "download", "exportsaninfo", "fecenable", "getcimcred", "getvpd", "listhbas", "removehost", "reset",
        "setcimcred", "targetmapping"}},
      {"nvme", 4, "\n",
       {"nvme-attach-ns", "nvme-create-ns", "nvme-delete-ns", "nvme-detach-ns", "nvme-get-feature",
        "nvme-get-sstable", "nvme-id-ctrl", "nvme-id-ns", "nvme-list", "nvme-list-ctrl", "nvme-list-ns",
        "nvme-set-sstable"}},
      {"persistentbinding", 7, "\n",
       {"allnodeinfo", "bindingcapabilities", "bindingsupport", "persistentbinding", "removeallpersistentbinding",
        "removepersistentbinding", "setbindingsupport", "setpersistentbinding"}},
      {"vport", 4, "\n", {"createvport", "deletevport", "listvports", "vporttargets"}},
      {"wwn", 3, "\n", {"changewwn", "readwwn", "restorewwn"}},
  };
  return groups;
}

// The boot parameters with details, each selected by its first character.
struct BootParameterDetail {
  const char* name;
  const char* text;
};
constexpr BootParameterDetail kBootParameterDetails[] = {
    {"autoscan",
     "AutoScan                X86     { 0, 1, 2, 3 }\n    0: Disable\n    1: First Device\n"
     "    2: First LUN0 Device\n    3: First non-LUN0 Device\n\n"},
    {"boottargetscan",
     "BootTargetScan          EFI     { 0, 1, 2 }\n    0: None\n    1: NRVAM Targets\n    2: Discovered Targets\n\n"},
    {"devicepathselection", "DevicePathSelection     EFI     { 0, 1 }\n    0: FC\n    1: SCSI\n\n"},
    {"linkspeed",
     "LinkSpeed               All     { 0, 1, 2, 4, 8 }\n    0: Auto\n    1: 1 Gbs\n    2: 2 Gbs\n    4: 4 Gbs\n"
     "    8: 8 Gbs\n\n"},
    {"plogiretrytimer",
     "PlogiRetryTimer         All     { 0, 1, 2, 3 }\n    0: None\n    1: 50 ms\n    2: 100 ms\n    3: 200 ms\n\n"},
    {"topology",
     "Topology                All     { 0, 1, 2, 3 }\n    0: Auto, Loop First\n    1: Auto, PTP First\n    2: Loop\n"
     "    3: PTP\n\n"},
};

void PrintGroup(const HelpGroup& group) {
  Out("%s", group.head);
  if (group.commands.empty()) {
    Out("%s", kBootParameterList);
    return;
  }
  for (const char* name : group.commands) {
    const CommandEntry* row = FindCommand(name);
    if (row && row->help) Out("%s", row->help);
  }
}

}  // namespace

int32_t PrintHelpTopic(int32_t words, const char* first, const char* second) {
  if (words < 1 || first == nullptr) return 4;
  const std::string_view word = first;
  if (words == 1) {
    for (const HelpGroup& group : HelpGroups()) {
      const std::string_view name = group.name;
      if (word.size() >= group.matchLength && word.substr(0, group.matchLength) == name.substr(0, group.matchLength)) {
        PrintGroup(group);
        return 0;
      }
    }
    return -1;
  }
  if (words == 2 && word.rfind("bootp", 0) == 0) {
    const char wanted = second ? second[0] : '\0';
    for (const BootParameterDetail& detail : kBootParameterDetails) {
      if (detail.name[0] != wanted) continue;
      Out("\n%s", detail.text);
      RMCALL(RM_ExitLib)();
      throw ProgramExit{0};
    }
    return 0;
  }
  return -1;
}

}  // namespace portcmd
