// The local-only library's exports that take a pointer, each given none,
// on a port of every kind of the lab and on a port of no host: none follows
// a null pointer, and where the answer does not hang on the port it is
// fixed (for the diagnostic starters and results, the versions, the board
// identity reads and the converged lists and records the refusal their
// routed forms give: 4 and 186; a session named without its id too). The
// counted lists of the iSCSI initiator are also given a list head with no
// room: nothing is written past it. In the sanitizer build a byte read or
// written outside what a call was given fails the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LocalcoreTestSupport.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "plat/clock.h"
#include "testsupport/Blocks.h"

namespace {

// One row of the null table. The operations differ in their parameters, so each row wraps its call
// in a lambda that takes the port alone and fixes the other arguments. The lambdas capture
// nothing, which lets them convert to a plain function pointer; one that captured a variable, or
// returned another type than uint32_t, would not compile here.
struct NullCall {
  // Used in the failure text only, never to look up a function. A row may therefore add words to
  // it, as the two "without a session" rows do to tell themselves from the row of the same
  // operation with all pointers null.
  const char* name;
  // The port under test goes in for the WWN parameters, also where an operation takes several:
  // LRM_VpScsiInquiry gets the same WWN three times. Operations without a WWN, such as
  // LRM_GetAllVersions, leave the parameter unnamed and are simply called again for the next port,
  // where they must give the same answer.
  uint32_t (*call)(HBA_WWN);
  // The answer whatever the port; none where the port decides first.
  std::optional<uint32_t> refused;
};

// This constant and the next hold the same empty value, and the test treats them alike: the call
// is made and its status is not compared. The two names only tell the reader why no status is
// fixed. Here the port may be judged before the pointer; with the other, the null is a meaningful
// argument. Such rows still show that the call returns when it is handed a null.
constexpr std::optional<uint32_t> kAnyAnswer = std::nullopt;
// A null the operation takes as "none" (the default boot regions, no boot
// method, no outcome wanted, no dump options): the port decides.
constexpr std::optional<uint32_t> kNoneMeant = std::nullopt;

// A fixed status means that the pointer is judged before the port. LRM_OstrelDownload shows the
// order: its null file name is refused with 4 before the board of the WWN is looked up, so the
// port of no host also gives 4 and not 190. Take a new row's status from the operation itself and
// not from its neighbours: LRM_CNA_GetQCN_Params answers 186 and LRM_CNA_SetQCN_Params 4. The
// table is not compared with the export list, so a new export that takes a pointer needs its row
// added by hand.
const NullCall kNullCalls[] = {
    {"LRM_GetHBAAttributes", [](HBA_WWN w) { return LRM_GetHBAAttributes(w, nullptr, nullptr); }, 4},
    {"LRM_GetDiscoveryAttributes", [](HBA_WWN w) { return LRM_GetDiscoveryAttributes(w, nullptr, nullptr); }, 4},
    {"LRM_GetPortAttributes", [](HBA_WWN w) { return LRM_GetPortAttributes(w, nullptr, nullptr); }, 4},
    {"LRM_GetPortStatistics", [](HBA_WWN w) { return LRM_GetPortStatistics(w, nullptr, nullptr); }, 4},
    {"LRM_GetServerAttributes", [](HBA_WWN w) { return LRM_GetServerAttributes(w, nullptr, nullptr); }, 4},
    {"LRM_GetLunAttributes", [](HBA_WWN w) { return LRM_GetLunAttributes(w, w, 0, nullptr, nullptr); }, 4},
    {"LRM_GetAllVersions", [](HBA_WWN) { return LRM_GetAllVersions(nullptr); }, 4},
    {"LRM_GetHBAFeature", [](HBA_WWN w) { return LRM_GetHBAFeature(w, 0, nullptr); }, 186},
    {"LRM_GetHBAFeatureList", [](HBA_WWN w) { return LRM_GetHBAFeatureList(w, 0, nullptr); }, 186},
    {"LRM_GetBoardNumber", [](HBA_WWN w) { return LRM_GetBoardNumber(w, nullptr); }, 186},
    {"LRM_mplGetAdapterDriverDeviceInstance",
     [](HBA_WWN w) { return LRM_mplGetAdapterDriverDeviceInstance(w, nullptr); },
     186},
    {"LRM_mplGetAdapterWwn", [](HBA_WWN w) { return LRM_mplGetAdapterWwn(w, 0, nullptr); }, 186},
    {"LRM_GetDriverType", [](HBA_WWN w) { return LRM_GetDriverType(w, nullptr); }, 186},
    {"LRM_GetPortState", [](HBA_WWN w) { return LRM_GetPortState(w, nullptr, 0); }, 4},
    {"LRM_SetAdapterAttribute", [](HBA_WWN w) { return LRM_SetAdapterAttribute(w, 0, nullptr, 0); }, 4},
    {"LRM_GetVPD", [](HBA_WWN w) { return LRM_GetVPD(w, nullptr, nullptr); }, kAnyAnswer},
    {"LRM_GetVPDV2", [](HBA_WWN w) { return LRM_GetVPDV2(w, 0, nullptr, nullptr); }, kAnyAnswer},
    {"LRM_GetSffData", [](HBA_WWN w) { return LRM_GetSffData(w, nullptr, nullptr); }, 4},
    {"LRM_RegisterForAdapterPortEvents",
     [](HBA_WWN w) { return LRM_RegisterForAdapterPortEvents(0, w, nullptr, nullptr); },
     4},
    // No texts: the entry is the event id alone.
    {"LRM_SystemLog", [](HBA_WWN) { return LRM_SystemLog(0, 0, nullptr, 0); }, 0},
    {"LRM_getZdlLibraryVersion", [](HBA_WWN w) { return LRM_getZdlLibraryVersion(w, nullptr, nullptr); }, 1},
    {"LRM_IsHostSorvennaEnabled", [](HBA_WWN w) { return LRM_IsHostSorvennaEnabled(w, nullptr, 0); }, 2},
    {"LRM_GetAllNodeAddr", [](HBA_WWN) { return LRM_GetAllNodeAddr(nullptr); }, 186},
    {"LRM_MalTest",
     [](HBA_WWN w) { return LRM_MalTest(w, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
     4},
    {"LRM_DownloadFirmware", [](HBA_WWN w) { return LRM_DownloadFirmware(w, nullptr, 0); }, 4},
    {"LRM_DownloadFirmwareW", [](HBA_WWN w) { return LRM_DownloadFirmwareW(w, nullptr, 0); }, 4},
    {"LRM_GetFwParams", [](HBA_WWN w) { return LRM_GetFwParams(w, nullptr, nullptr); }, 4},
    {"LRM_SetFwParam", [](HBA_WWN w) { return LRM_SetFwParam(w, nullptr); }, 4},
    {"LRM_GetDriverParams", [](HBA_WWN w) { return LRM_GetDriverParams(w, nullptr, nullptr); }, 4},
    {"LRM_GetDriverParamsGlobal", [](HBA_WWN w) { return LRM_GetDriverParamsGlobal(w, nullptr, nullptr); }, 4},
    {"LRM_SetDriverParam", [](HBA_WWN w) { return LRM_SetDriverParam(w, nullptr, 0); }, 4},
    {"LRM_GetBootParamsX86", [](HBA_WWN w) { return LRM_GetBootParamsX86(w, nullptr); }, kAnyAnswer},
    {"LRM_GetBootParamsEFI", [](HBA_WWN w) { return LRM_GetBootParamsEFI(w, nullptr); }, kAnyAnswer},
    {"LRM_GetBootParamsOB", [](HBA_WWN w) { return LRM_GetBootParamsOB(w, nullptr); }, kAnyAnswer},
    {"LRM_SetBootParamsX86", [](HBA_WWN w) { return LRM_SetBootParamsX86(w, nullptr); }, kNoneMeant},
    {"LRM_SetBootParamsEFI", [](HBA_WWN w) { return LRM_SetBootParamsEFI(w, nullptr); }, kNoneMeant},
    {"LRM_SetBootParamsOB", [](HBA_WWN w) { return LRM_SetBootParamsOB(w, nullptr); }, kNoneMeant},
    {"LRM_SetNetbootParams", [](HBA_WWN w) { return LRM_SetNetbootParams(w, 0, nullptr); }, kNoneMeant},
    {"LRM_GetOstrelParams", [](HBA_WWN w) { return LRM_GetOstrelParams(w, nullptr); }, kAnyAnswer},
    {"LRM_OstrelDownload", [](HBA_WWN w) { return LRM_OstrelDownload(w, nullptr, 0); }, 4},
    {"LRM_OstrelDownloadW", [](HBA_WWN w) { return LRM_OstrelDownloadW(w, nullptr, 0); }, 4},
    {"LRM_CEE_GetAddlParams", [](HBA_WWN w) { return LRM_CEE_GetAddlParams(w, nullptr); }, 4},
    {"LRM_GetEtsPgInfo", [](HBA_WWN w) { return LRM_GetEtsPgInfo(w, nullptr); }, 4},
    {"LRM_SetEtsPgInfo", [](HBA_WWN w) { return LRM_SetEtsPgInfo(w, nullptr); }, 4},
    {"LRM_GetFcoeFipParams", [](HBA_WWN w) { return LRM_GetFcoeFipParams(w, nullptr); }, 4},
    {"LRM_SetFcoeFipParams", [](HBA_WWN w) { return LRM_SetFcoeFipParams(w, nullptr); }, 4},
    {"LRM_GetFcfList", [](HBA_WWN w) { return LRM_GetFcfList(w, nullptr); }, 4},
    {"LRM_GetComstarPortStatistics", [](HBA_WWN w) { return LRM_GetComstarPortStatistics(w, nullptr); }, 4},
    {"LRM_KorsitTest",
     [](HBA_WWN w) { return LRM_KorsitTest(w, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
     kAnyAnswer},
    {"LRM_GetPersistentBinding", [](HBA_WWN w) { return LRM_GetPersistentBinding(w, 0, nullptr); }, 186},
    {"LRM_SetPersistentBinding", [](HBA_WWN w) { return LRM_SetPersistentBinding(w, 0, nullptr); }, 186},
    {"LRM_RemovePersistentBinding", [](HBA_WWN w) { return LRM_RemovePersistentBinding(w, nullptr); }, 186},
    {"LRM_GetBindingCapability", [](HBA_WWN w) { return LRM_GetBindingCapability(w, nullptr); }, kAnyAnswer},
    {"LRM_GetBindingSupport", [](HBA_WWN w) { return LRM_GetBindingSupport(w, 0, nullptr); }, kAnyAnswer},
    {"LRM_GetRangeValue", [](HBA_WWN w) { return LRM_GetRangeValue(w, nullptr); }, kAnyAnswer},
    {"LRM_AutoPBState", [](HBA_WWN w) { return LRM_AutoPBState(w, nullptr); }, 186},
    {"LRM_GetAllNodeInfo", [](HBA_WWN w) { return LRM_GetAllNodeInfo(w, nullptr); }, 186},
    {"LRM_GetAllNodeInfoV2", [](HBA_WWN w) { return LRM_GetAllNodeInfoV2(w, 0, nullptr); }, 186},
    {"LRM_GetAllFCTargetPorts", [](HBA_WWN w) { return LRM_GetAllFCTargetPorts(w, 0, nullptr); }, 186},
    {"LRM_GetFcpTargetMapping", [](HBA_WWN w) { return LRM_GetFcpTargetMapping(w, nullptr); }, 186},
    {"LRM_ScsiInquiry", [](HBA_WWN w) { return LRM_ScsiInquiry(w, w, 0, nullptr, 0, nullptr, 0); }, 186},
    {"LRM_ScsiReadCapacity", [](HBA_WWN w) { return LRM_ScsiReadCapacity(w, w, 0, nullptr, 0, nullptr, 0); }, 186},
    {"LRM_ScsiReportLUNs", [](HBA_WWN w) { return LRM_ScsiReportLUNs(w, w, nullptr, 0, nullptr, 0); }, 186},
    {"LRM_VpScsiInquiry", [](HBA_WWN w) { return LRM_VpScsiInquiry(w, w, w, 0, nullptr, 0, nullptr, 0); }, 186},
    {"LRM_VpScsiReadCapacity",
     [](HBA_WWN w) { return LRM_VpScsiReadCapacity(w, w, w, 0, nullptr, 0, nullptr, 0); },
     186},
    {"LRM_VpScsiReportLUNs", [](HBA_WWN w) { return LRM_VpScsiReportLUNs(w, w, w, nullptr, 0, nullptr, 0); }, 186},
    {"LRM_GetAuthenticationConfig", [](HBA_WWN w) { return LRM_GetAuthenticationConfig(w, nullptr); }, kAnyAnswer},
    {"LRM_SetAuthenticationConfig",
     [](HBA_WWN w) { return LRM_SetAuthenticationConfig(w, nullptr, nullptr); },
     kAnyAnswer},
    {"LRM_DeleteAuthenticationConfig",
     [](HBA_WWN w) { return LRM_DeleteAuthenticationConfig(w, w, nullptr); },
     kAnyAnswer},
    {"LRM_GetAuthenticationPassWord", [](HBA_WWN w) { return LRM_GetAuthenticationPassWord(w, nullptr); }, kAnyAnswer},
    {"LRM_SetAuthenticationPassWord", [](HBA_WWN w) { return LRM_SetAuthenticationPassWord(w, nullptr); }, kAnyAnswer},
    {"LRM_GetAuthenticationState", [](HBA_WWN w) { return LRM_GetAuthenticationState(w, nullptr); }, kAnyAnswer},
    {"LRM_GetAuthConfigList", [](HBA_WWN w) { return LRM_GetAuthConfigList(w, nullptr); }, kAnyAnswer},
    {"LRM_DiagReadPCIRegisters", [](HBA_WWN w) { return LRM_DiagReadPCIRegisters(w, nullptr); }, 4},
    {"LRM_DiagReadPCIRegistersV2", [](HBA_WWN w) { return LRM_DiagReadPCIRegistersV2(w, nullptr); }, 4},
    {"LRM_DiagGetLoadListParams", [](HBA_WWN w) { return LRM_DiagGetLoadListParams(w, nullptr); }, 4},
    {"LRM_DiagGetWakeupParams", [](HBA_WWN w) { return LRM_DiagGetWakeupParams(w, nullptr); }, 4},
    {"LRM_DiagGetLoopMap", [](HBA_WWN w) { return LRM_DiagGetLoopMap(w, nullptr); }, 4},
    {"LRM_DiagBeaconState", [](HBA_WWN w) { return LRM_DiagBeaconState(w, nullptr); }, 4},
    {"LRM_DiagRunPOST", [](HBA_WWN w) { return LRM_DiagRunPOST(w, nullptr); }, 4},
    {"LRM_DiagLoopBackTest", [](HBA_WWN w) { return LRM_DiagLoopBackTest(w, 0, 0, 0, nullptr); }, 4},
    {"LRM_DiagLoopBackTestV2", [](HBA_WWN w) { return LRM_DiagLoopBackTestV2(w, 0, 0, 0, nullptr, 0, nullptr); }, 4},
    {"LRM_DiagLoopBackTestV3", [](HBA_WWN w) { return LRM_DiagLoopBackTestV3(w, 0, 0, 0, nullptr, 0, nullptr); }, 4},
    {"LRM_DiagPciLoopBackTest", [](HBA_WWN w) { return LRM_DiagPciLoopBackTest(w, 0, 0, nullptr); }, 4},
    {"LRM_DiagPciLoopBackTestV2", [](HBA_WWN w) { return LRM_DiagPciLoopBackTestV2(w, 0, 0, nullptr, 0, nullptr); }, 4},
    {"LRM_DiagEchoTest", [](HBA_WWN w) { return LRM_DiagEchoTest(w, w, 0, 0, nullptr); }, 4},
    {"LRM_DiagEchoTestV2", [](HBA_WWN w) { return LRM_DiagEchoTestV2(w, w, 0, 0, nullptr, 0, nullptr); }, 4},
    {"LRM_DiagGetResults", [](HBA_WWN w) { return LRM_DiagGetResults(w, 0, nullptr); }, 4},
    {"LRM_DiagMDIOSelfTest", [](HBA_WWN w) { return LRM_DiagMDIOSelfTest(w, nullptr); }, 4},
    {"LRM_DiagRunTDR", [](HBA_WWN w) { return LRM_DiagRunTDR(w, nullptr, 0); }, 4},
    {"LRM_DiagDPortTest", [](HBA_WWN w) { return LRM_DiagDPortTest(w, 0, nullptr); }, 4},
    {"LRM_DiagGetResultsDPort", [](HBA_WWN w) { return LRM_DiagGetResultsDPort(w, 0, nullptr); }, 4},
    {"LRM_GetWWNCapability", [](HBA_WWN w) { return LRM_GetWWNCapability(w, nullptr); }, kAnyAnswer},
    {"LRM_ReadWWN", [](HBA_WWN w) { return LRM_ReadWWN(w, 0, nullptr, nullptr, nullptr); }, kAnyAnswer},
    {"LRM_ChangeWWN", [](HBA_WWN w) { return LRM_ChangeWWN(w, w, w, 0, nullptr); }, kAnyAnswer},
    {"LRM_RestoreWWN", [](HBA_WWN w) { return LRM_RestoreWWN(w, 0, nullptr); }, kAnyAnswer},
    {"LRM_VPCreate", [](HBA_WWN w) { return LRM_VPCreate(w, nullptr, nullptr); }, 186},
    {"LRM_VPList", [](HBA_WWN w) { return LRM_VPList(w, nullptr); }, 186},
    {"LRM_VPListTargets", [](HBA_WWN w) { return LRM_VPListTargets(w, w, nullptr); }, 186},
    {"LRM_VPAutoGenGetNext", [](HBA_WWN w) { return LRM_VPAutoGenGetNext(w, nullptr, nullptr); }, 186},
    {"LRM_VPAutoGenCreate", [](HBA_WWN w) { return LRM_VPAutoGenCreate(w, nullptr, nullptr); }, 186},
    {"LRM_VPGetAttributes", [](HBA_WWN w) { return LRM_VPGetAttributes(w, w, nullptr); }, 186},
    {"LRM_VPReadyStatus", [](HBA_WWN w) { return LRM_VPReadyStatus(w, nullptr, nullptr); }, 186},
    {"LRM_VMGetHostInfo", [](HBA_WWN) { return LRM_VMGetHostInfo(nullptr); }, 2},
    {"LRM_ListVM", [](HBA_WWN) { return LRM_ListVM(nullptr); }, 2},
    {"LRM_GetVMInfo", [](HBA_WWN) { return LRM_GetVMInfo(nullptr, nullptr); }, 2},
    {"LRM_GetVMFromVPort", [](HBA_WWN) { return LRM_GetVMFromVPort(nullptr, nullptr); }, 2},
    {"LRM_GetVPortFromVM", [](HBA_WWN) { return LRM_GetVPortFromVM(nullptr, nullptr); }, 2},
    {"LRM_GetLunList", [](HBA_WWN w) { return LRM_GetLunList(w, w, 0, nullptr); }, 4},
    {"LRM_GetOASLunList", [](HBA_WWN w) { return LRM_GetOASLunList(w, w, w, 0, nullptr); }, 4},
    {"LRM_GetOASLunListV2", [](HBA_WWN w) { return LRM_GetOASLunListV2(w, w, w, 0, nullptr); }, 4},
    {"LRM_GetLunUnMaskByHba", [](HBA_WWN w) { return LRM_GetLunUnMaskByHba(w, 0, nullptr); }, kAnyAnswer},
    {"LRM_GetLunUnMaskByTarget", [](HBA_WWN w) { return LRM_GetLunUnMaskByTarget(w, w, 0, nullptr); }, kAnyAnswer},
    {"LRM_SetOASLunInfo", [](HBA_WWN w) { return LRM_SetOASLunInfo(w, w, w, 0, nullptr); }, 4},
    {"LRM_SetNvmeSubystemTable", [](HBA_WWN w) { return LRM_SetNvmeSubystemTable(w, 0, nullptr); }, 4},
    {"LRM_GetNvmeSubsystemList", [](HBA_WWN w) { return LRM_GetNvmeSubsystemList(w, w, nullptr, 0, 0); }, 4},
    {"LRM_GetNvmeControllerList", [](HBA_WWN w) { return LRM_GetNvmeControllerList(w, w, nullptr, 0, nullptr); }, 4},
    {"LRM_GetNvmeFeatures", [](HBA_WWN w) { return LRM_GetNvmeFeatures(w, w, nullptr, 0, 0, nullptr, 0); }, 4},
    {"LRM_GetNvmeControllerAttributes",
     [](HBA_WWN w) { return LRM_GetNvmeControllerAttributes(w, w, nullptr, 0, nullptr, 0, 0); },
     kAnyAnswer},
    {"LRM_GetNvmeNamespaceAttributes",
     [](HBA_WWN w) { return LRM_GetNvmeNamespaceAttributes(w, w, nullptr, 0, 0, 0, nullptr, 0, 0); },
     kAnyAnswer},
    {"LRM_GetNvmeNamespaceList",
     [](HBA_WWN w) { return LRM_GetNvmeNamespaceList(w, w, nullptr, 0, 0, nullptr, 0); },
     4},
    {"LRM_DeleteNamespace", [](HBA_WWN w) { return LRM_DeleteNamespace(w, w, nullptr, 0, 0, 0); }, kAnyAnswer},
    {"LRM_CreateNamespace", [](HBA_WWN w) { return LRM_CreateNamespace(w, w, nullptr, 0, 0, nullptr, 0); }, 4},
    {"LRM_AttachNamespace", [](HBA_WWN w) { return LRM_AttachNamespace(w, w, nullptr, 0, 0); }, kAnyAnswer},
    {"LRM_DetachNamespace", [](HBA_WWN w) { return LRM_DetachNamespace(w, w, nullptr, 0, 0); }, kAnyAnswer},
    {"LRM_GetPriorityLevelList", [](HBA_WWN w) { return LRM_GetPriorityLevelList(w, nullptr); }, 186},
    {"LRM_GetQFPAPriorityList", [](HBA_WWN w) { return LRM_GetQFPAPriorityList(w, nullptr); }, 2},
    {"LRM_GetVMIDMapping", [](HBA_WWN w) { return LRM_GetVMIDMapping(w, nullptr); }, 2},
    {"LRM_UpdateVMIDMapping", [](HBA_WWN w) { return LRM_UpdateVMIDMapping(w, nullptr); }, 2},
    {"LRM_GetDumpRetentionCount", [](HBA_WWN w) { return LRM_GetDumpRetentionCount(w, nullptr); }, 4},
    {"LRM_GetDumpFileNames", [](HBA_WWN w) { return LRM_GetDumpFileNames(w, nullptr); }, 4},
    {"LRM_GetDumpDirectoryA", [](HBA_WWN w) { return LRM_GetDumpDirectoryA(w, nullptr, 0); }, 4},
    {"LRM_GetDumpDirectoryW", [](HBA_WWN w) { return LRM_GetDumpDirectoryW(w, nullptr, 0); }, 4},
    {"LRM_SetDumpDirectory", [](HBA_WWN w) { return LRM_SetDumpDirectory(w, nullptr); }, 2},
    {"LRM_GenerateCoreDump", [](HBA_WWN w) { return LRM_GenerateCoreDump(w, nullptr); }, kNoneMeant},
    {"LRM_Get_VK_EventLogConfigDataAll", [](HBA_WWN w) { return LRM_Get_VK_EventLogConfigDataAll(w, nullptr); }, 4},
    {"LRM_Set_VK_EventLogConfigDataModule",
     [](HBA_WWN w) { return LRM_Set_VK_EventLogConfigDataModule(w, nullptr); },
     4},
    {"LRM_ListEAdapters", [](HBA_WWN) { return LRM_ListEAdapters(nullptr, nullptr); }, 501},
    {"LRM_SetSoftwareEncryption", [](HBA_WWN) { return LRM_SetSoftwareEncryption(nullptr, 0); }, 501},
    {"LRM_AssociateELun", [](HBA_WWN) { return LRM_AssociateELun(nullptr, nullptr); }, 501},
    {"LRM_ExportELunAssociation", [](HBA_WWN) { return LRM_ExportELunAssociation(nullptr, nullptr); }, 501},
    {"LRM_GetELunInformation", [](HBA_WWN) { return LRM_GetELunInformation(nullptr, nullptr); }, 501},
    {"LRM_ListELuns", [](HBA_WWN) { return LRM_ListELuns(nullptr, nullptr); }, 501},
    {"LRM_ListCryptoParams", [](HBA_WWN) { return LRM_ListCryptoParams(nullptr, nullptr); }, 501},
    {"LRM_ProvisionELun", [](HBA_WWN) { return LRM_ProvisionELun(nullptr); }, 501},
    {"LRM_GetCryptoParams", [](HBA_WWN) { return LRM_GetCryptoParams(nullptr); }, 501},
    {"LRM_ShredELun", [](HBA_WWN) { return LRM_ShredELun(nullptr); }, 501},
    {"LRM_UnprovisionELun", [](HBA_WWN) { return LRM_UnprovisionELun(nullptr); }, 501},
    {"LRM_ConfigureKeyManagerClient", [](HBA_WWN) { return LRM_ConfigureKeyManagerClient(nullptr); }, 501},
    {"LRM_GetKeyManagerClientParamsFile", [](HBA_WWN) { return LRM_GetKeyManagerClientParamsFile(nullptr); }, 501},
    {"LRM_GetKeyManagerVersion", [](HBA_WWN) { return LRM_GetKeyManagerVersion(nullptr); }, 501},
    {"LRM_GetSelectedKeyManagerClient", [](HBA_WWN) { return LRM_GetSelectedKeyManagerClient(nullptr); }, 501},
    {"LRM_ListKeyManagerClients", [](HBA_WWN) { return LRM_ListKeyManagerClients(nullptr, nullptr); }, 501},
    {"LRM_SelectKeyManagerClient", [](HBA_WWN) { return LRM_SelectKeyManagerClient(nullptr); }, 501},
    {"LRM_GetKvtSecInfo", [](HBA_WWN) { return LRM_GetKvtSecInfo(nullptr, nullptr); }, 501},
    {"LRM_ApplyPolicy", [](HBA_WWN) { return LRM_ApplyPolicy(nullptr); }, 501},
    {"LRM_GetPolicyFile", [](HBA_WWN) { return LRM_GetPolicyFile(nullptr); }, 501},
    {"LRM_CreateServerKey", [](HBA_WWN) { return LRM_CreateServerKey(0, nullptr); }, 501},
    {"LRM_InstallServerKeys", [](HBA_WWN) { return LRM_InstallServerKeys(nullptr); }, 501},
    {"LRM_ListServerKeys", [](HBA_WWN) { return LRM_ListServerKeys(nullptr, nullptr); }, 501},
    {"LRM_ListServerKeyAttributes",
     [](HBA_WWN) { return LRM_ListServerKeyAttributes(nullptr, nullptr, nullptr); },
     501},
    {"LRM_GetELunMigrationStatus", [](HBA_WWN) { return LRM_GetELunMigrationStatus(nullptr, nullptr, nullptr); }, 501},
    {"LRM_PauseELunMigration", [](HBA_WWN) { return LRM_PauseELunMigration(nullptr); }, 501},
    {"LRM_ResumeELunMigration", [](HBA_WWN) { return LRM_ResumeELunMigration(nullptr); }, 501},
    {"LRM_StartELunMigration", [](HBA_WWN) { return LRM_StartELunMigration(nullptr); }, 501},
    {"LRM_StopELunMigration", [](HBA_WWN) { return LRM_StopELunMigration(nullptr); }, 501},
    {"LRM_iSCSI_GetSendTargetPortals", [](HBA_WWN w) { return LRM_iSCSI_GetSendTargetPortals(w, nullptr); }, 186},
    {"LRM_iSCSI_GetSendTargetPortalProperties",
     [](HBA_WWN w) { return LRM_iSCSI_GetSendTargetPortalProperties(w, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_SetSendTargetPortalProperties",
     [](HBA_WWN w) { return LRM_iSCSI_SetSendTargetPortalProperties(w, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_AddSendTargetPortal",
     [](HBA_WWN w) { return LRM_iSCSI_AddSendTargetPortal(w, nullptr, 0, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_RemoveSendTargetPortal",
     [](HBA_WWN w) { return LRM_iSCSI_RemoveSendTargetPortal(w, nullptr); },
     186},
    {"LRM_iSCSI_GetTargets", [](HBA_WWN w) { return LRM_iSCSI_GetTargets(w, 0, nullptr); }, 186},
    {"LRM_iSCSI_GetTargetProperties",
     [](HBA_WWN w) { return LRM_iSCSI_GetTargetProperties(w, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_SetTargetProperties",
     [](HBA_WWN w) { return LRM_iSCSI_SetTargetProperties(w, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_GetTargetLoginAuthProperties",
     [](HBA_WWN w) { return LRM_iSCSI_GetTargetLoginAuthProperties(w, nullptr, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_SetTargetLoginAuthProperties",
     [](HBA_WWN w) { return LRM_iSCSI_SetTargetLoginAuthProperties(w, nullptr, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_AddTarget",
     [](HBA_WWN w) { return LRM_iSCSI_AddTarget(w, 0, nullptr, nullptr, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_AddBootTarget",
     [](HBA_WWN w) { return LRM_iSCSI_AddBootTarget(w, 0, nullptr, nullptr, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_RemoveTarget", [](HBA_WWN w) { return LRM_iSCSI_RemoveTarget(w, nullptr); }, 186},
    {"LRM_iSCSI_TargetLogin",
     [](HBA_WWN w) { return LRM_iSCSI_TargetLogin(w, nullptr, 0, nullptr, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_TargetLogout", [](HBA_WWN w) { return LRM_iSCSI_TargetLogout(w, nullptr, nullptr); }, 186},
    {"LRM_iSCSI_TargetLogout without a session",
     [](HBA_WWN w) { return LRM_iSCSI_TargetLogout(w, "iqn.2024-01.com.korvat:target", nullptr); },
     186},
    {"LRM_iSCSI_GetTargetPortals", [](HBA_WWN w) { return LRM_iSCSI_GetTargetPortals(w, nullptr, nullptr); }, 186},
    {"LRM_iSCSI_SetTargetPortalProperties",
     [](HBA_WWN w) { return LRM_iSCSI_SetTargetPortalProperties(w, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_GetSessions", [](HBA_WWN w) { return LRM_iSCSI_GetSessions(w, nullptr, nullptr); }, 186},
    {"LRM_iSCSI_GetSessionInfo",
     [](HBA_WWN w) { return LRM_iSCSI_GetSessionInfo(w, nullptr, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_GetSessionInfo without a session",
     [](HBA_WWN w) {
       // A real output buffer, so that the session id is the only null among the arguments. The
       // row before passes three nulls, and its 186 cannot tell which of them was refused; this
       // one ties the 186 to the session id. The buffer is local to the lambda, so each port
       // starts with a zeroed record and nothing carries over from the port before.
       uint8_t record[672] = {};
       // The target name is an ordinary text here for the same reason as the record: were it null
       // too, the refusal could come from the name, and a session id that is followed without a
       // check would go unseen.
       return LRM_iSCSI_GetSessionInfo(w, "iqn.2024-01.com.korvat:target", nullptr, record);
     },
     186},
    {"LRM_iSCSI_SetBootSession", [](HBA_WWN w) { return LRM_iSCSI_SetBootSession(w, nullptr, nullptr, 0); }, 4},
    {"LRM_iSCSI_GetLuns", [](HBA_WWN w) { return LRM_iSCSI_GetLuns(w, nullptr, nullptr); }, 186},
    {"LRM_iSCSI_GetLunProperties",
     [](HBA_WWN w) { return LRM_iSCSI_GetLunProperties(w, nullptr, 0, nullptr); },
     186},
    {"LRM_iSCSI_GetInitiatorProperties",
     [](HBA_WWN w) { return LRM_iSCSI_GetInitiatorProperties(w, nullptr, nullptr); },
     186},
    {"LRM_iSCSI_SetInitiatorProperties", [](HBA_WWN w) { return LRM_iSCSI_SetInitiatorProperties(w, nullptr); }, 186},
    {"LRM_iSCSI_GetPortStatistics", [](HBA_WWN w) { return LRM_iSCSI_GetPortStatistics(w, nullptr); }, 186},
    {"LRM_iSCSI_GetiSNSServers", [](HBA_WWN w) { return LRM_iSCSI_GetiSNSServers(w, nullptr); }, 186},
    {"LRM_iSCSI_AddiSNSServer", [](HBA_WWN w) { return LRM_iSCSI_AddiSNSServer(w, nullptr); }, 186},
    {"LRM_iSCSI_RemoveiSNSServer", [](HBA_WWN w) { return LRM_iSCSI_RemoveiSNSServer(w, nullptr); }, 186},
    {"LRM_iSCSI_GetiSNSState", [](HBA_WWN w) { return LRM_iSCSI_GetiSNSState(w, nullptr); }, 4},
    {"LRM_Ping", [](HBA_WWN w) { return LRM_Ping(w, nullptr, nullptr); }, 186},
    {"LRM_GetQoS", [](HBA_WWN w) { return LRM_GetQoS(w, nullptr); }, 186},
    {"LRM_SetQoS", [](HBA_WWN w) { return LRM_SetQoS(w, nullptr); }, 186},
    {"LRM_Ini_GetNetworkProperties", [](HBA_WWN w) { return LRM_Ini_GetNetworkProperties(w, nullptr); }, 186},
    {"LRM_Ini_SetNetworkProperties", [](HBA_WWN w) { return LRM_Ini_SetNetworkProperties(w, nullptr); }, 186},
    {"LRM_Ini_GetARPTable", [](HBA_WWN w) { return LRM_Ini_GetARPTable(w, nullptr); }, 186},
    {"LRM_Ini_AddARPTableEntry", [](HBA_WWN w) { return LRM_Ini_AddARPTableEntry(w, nullptr); }, 186},
    {"LRM_Ini_DeleteARPTableEntry", [](HBA_WWN w) { return LRM_Ini_DeleteARPTableEntry(w, nullptr); }, 186},
    {"LRM_Ini_GetRouteTable", [](HBA_WWN w) { return LRM_Ini_GetRouteTable(w, nullptr); }, 186},
    {"LRM_Ini_AddRouteTableEntry", [](HBA_WWN w) { return LRM_Ini_AddRouteTableEntry(w, nullptr); }, 186},
    {"LRM_Ini_DeleteRouteTableEntry", [](HBA_WWN w) { return LRM_Ini_DeleteRouteTableEntry(w, nullptr); }, 186},
    {"LRM_SetPortEnabled", [](HBA_WWN w) { return LRM_SetPortEnabled(w, 0, nullptr); }, kNoneMeant},
    {"LRM_CNA_GetDcbxPortVars", [](HBA_WWN w) { return LRM_CNA_GetDcbxPortVars(w, nullptr); }, 186},
    {"LRM_CNA_SetDcbxPortVars", [](HBA_WWN w) { return LRM_CNA_SetDcbxPortVars(w, nullptr); }, 186},
    {"LRM_CNA_GetLldp", [](HBA_WWN w) { return LRM_CNA_GetLldp(w, nullptr); }, 186},
    {"LRM_CNA_SetLldp", [](HBA_WWN w) { return LRM_CNA_SetLldp(w, nullptr); }, 186},
    {"LRM_CNA_GetPFC", [](HBA_WWN w) { return LRM_CNA_GetPFC(w, nullptr, 0); }, 186},
    {"LRM_CNA_SetPFC", [](HBA_WWN w) { return LRM_CNA_SetPFC(w, nullptr); }, 186},
    {"LRM_CNA_GetPGPriorityBitmaps", [](HBA_WWN w) { return LRM_CNA_GetPGPriorityBitmaps(w, nullptr, 0); }, 186},
    {"LRM_CNA_SetPGPriorityBitmaps", [](HBA_WWN w) { return LRM_CNA_SetPGPriorityBitmaps(w, nullptr); }, 186},
    {"LRM_CNA_SetPGPriorityBitmapsExt", [](HBA_WWN w) { return LRM_CNA_SetPGPriorityBitmapsExt(w, nullptr); }, 186},
    {"LRM_CNA_GetPGBandwidth", [](HBA_WWN w) { return LRM_CNA_GetPGBandwidth(w, nullptr, 0); }, 186},
    {"LRM_CNA_SetPGBandwidth", [](HBA_WWN w) { return LRM_CNA_SetPGBandwidth(w, nullptr); }, 186},
    {"LRM_CNA_GetPGSetting", [](HBA_WWN w) { return LRM_CNA_GetPGSetting(w, nullptr, 0); }, 186},
    {"LRM_CNA_SetPGSetting", [](HBA_WWN w) { return LRM_CNA_SetPGSetting(w, nullptr); }, 186},
    {"LRM_CNA_GetTLV", [](HBA_WWN w) { return LRM_CNA_GetTLV(w, nullptr, 0); }, 186},
    {"LRM_CNA_SetTLV", [](HBA_WWN w) { return LRM_CNA_SetTLV(w, nullptr); }, 186},
    {"LRM_CNA_GetCEE_Params", [](HBA_WWN w) { return LRM_CNA_GetCEE_Params(w, nullptr); }, 186},
    {"LRM_CNA_SetCEE_Params", [](HBA_WWN w) { return LRM_CNA_SetCEE_Params(w, nullptr); }, 186},
    {"LRM_CNA_GetQCN_Params", [](HBA_WWN w) { return LRM_CNA_GetQCN_Params(w, nullptr); }, 186},
    {"LRM_CNA_SetQCN_Params", [](HBA_WWN w) { return LRM_CNA_SetQCN_Params(w, nullptr); }, 4},
    {"LRM_CNA_FCOE_GetFIPParams", [](HBA_WWN w) { return LRM_CNA_FCOE_GetFIPParams(w, nullptr); }, 186},
    {"LRM_CNA_FCOE_SetFIPParams", [](HBA_WWN w) { return LRM_CNA_FCOE_SetFIPParams(w, nullptr); }, 186},
    {"LRM_CNA_FCOE_GetFCFConnectList", [](HBA_WWN w) { return LRM_CNA_FCOE_GetFCFConnectList(w, nullptr); }, 186},
    {"LRM_CNA_FCOE_SetFCFConnectList", [](HBA_WWN w) { return LRM_CNA_FCOE_SetFCFConnectList(w, nullptr); }, 186},
    {"LRM_CNA_FCOE_GetFcfList", [](HBA_WWN w) { return LRM_CNA_FCOE_GetFcfList(w, nullptr); }, kAnyAnswer},
    {"LRM_CNA_GetEventLog", [](HBA_WWN w) { return LRM_CNA_GetEventLog(w, nullptr); }, 1},
    {"LRM_SetVNTagConfigInfo", [](HBA_WWN w) { return LRM_SetVNTagConfigInfo(w, nullptr); }, 4},
    {"LRM_SetPhyPortSpeedSettings", [](HBA_WWN w) { return LRM_SetPhyPortSpeedSettings(w, nullptr, 0, 0); }, 4},
    {"LRM_GetVirtualFunctionList", [](HBA_WWN w) { return LRM_GetVirtualFunctionList(w, nullptr); }, 4},
    {"LRM_GetVirtualFunctionProperties", [](HBA_WWN w) { return LRM_GetVirtualFunctionProperties(w, 0, nullptr); }, 4},
    {"LRM_GetChannelMgmtCNAInfo", [](HBA_WWN w) { return LRM_GetChannelMgmtCNAInfo(w, nullptr); }, 4},
    {"LRM_SetChannelMgmtCNAInfo", [](HBA_WWN w) { return LRM_SetChannelMgmtCNAInfo(w, nullptr); }, 4},
    {"LRM_GetChannelMgmtPortInfo", [](HBA_WWN w) { return LRM_GetChannelMgmtPortInfo(w, nullptr); }, 4},
    {"LRM_SetChannelMgmtPortInfo", [](HBA_WWN w) { return LRM_SetChannelMgmtPortInfo(w, nullptr); }, 4},
    {"LRM_GetAdapterPersonalityInfo", [](HBA_WWN w) { return LRM_GetAdapterPersonalityInfo(w, nullptr); }, 4},
    {"LRM_ChangeAdapterPersonality", [](HBA_WWN w) { return LRM_ChangeAdapterPersonality(w, nullptr); }, 4},
    {"LRM_ListProfiles", [](HBA_WWN w) { return LRM_ListProfiles(w, nullptr); }, 8},
    {"LRM_SetPortProtocols", [](HBA_WWN w) { return LRM_SetPortProtocols(w, nullptr, 0); }, kAnyAnswer},
    {"LRM_GetAdapterPortConfig", [](HBA_WWN w) { return LRM_GetAdapterPortConfig(w, nullptr); }, 4},
    {"LRM_SetAdapterPortConfig", [](HBA_WWN w) { return LRM_SetAdapterPortConfig(w, nullptr); }, 4},
    {"LRM_GetPortLinkReConfigInfo", [](HBA_WWN w) { return LRM_GetPortLinkReConfigInfo(w, nullptr); }, 4},
    {"LRM_RunFwCli", [](HBA_WWN w) { return LRM_RunFwCli(w, nullptr, nullptr); }, kAnyAnswer},

};

// A port as the tests use it: the text that names it in a failure, and the eight bytes handed to
// the operations. It holds copies and keeps no reference to the lab, which may be gone by the time
// the tests run.
struct NamedPort {
  // The function kind and the adapter's id with a blank between them, or a fixed text for the port
  // of no host. Nothing is looked up by it.
  std::string name;
  // Zeroed at first, because not every source fills it: a MAC address has six bytes, so it lands
  // in bytes 0 to 5 and leaves bytes 6 and 7 at 0. Without the braces those two would be
  // indeterminate, and the port might not be found.
  HBA_WWN wwn{};
};

// One port of each kind and adapter model of the lab (Fibre Channel and
// FCoE functions by their WWPN, the others by their MAC), and one of no host.
std::vector<NamedPort> PortsOfEveryKind(const simhw::Lab& lab) {
  // The ports stand in the order of the lab, adapter by adapter, with the port of no host at the
  // end. The caller gets at least that one entry, even from a lab without adapters.
  std::vector<NamedPort> ports;
  // The pairs of function kind and device id that already have a port. Both parts matter: an
  // adapter that offers two kinds of function gives a port for each kind, and two models of the
  // same kind give one each. Two Fibre Channel functions of device 0xF100 give a single port,
  // while one of device 0xFE05 beside them gives another.
  std::set<std::pair<int, uint16_t>> seen;
  // The walk goes down to the functions, because the kind, the device id and the address belong to
  // the function and not to the physical port. One physical port can therefore add several
  // entries.
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions) {
        // insert both tests and records: its second member is false when the pair was there
        // already. The first function of a pair therefore stands for its model, and later ones are
        // skipped. This keeps the number of calls down, since the whole table runs once for each
        // port in the list.
        if (!seen.insert({static_cast<int>(f.kind), f.ids.deviceId}).second) continue;
        NamedPort port;
        // The blank is made a std::string so that the + signs join strings and do not add to a
        // pointer. The adapter's id tells apart ports of the same kind on different models, which
        // the kind alone would not.
        port.name = simhw::functionKindName(f.kind) + std::string(" ") + a.id;
        // The kind decides which address the library knows the function by. Fibre Channel and FCoE
        // functions carry a WWPN in their fc part and fill all eight bytes; the other kinds are
        // found by their MAC. A new kind of function that has a WWPN must be added to this
        // condition, or its MAC is passed and the calls no longer reach it as intended.
        if (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe)
          std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), port.wwn.wwn);
        else
          std::copy(f.mac.begin(), f.mac.end(), port.wwn.wwn);
        ports.push_back(port);
      }
  // This port takes the path on which no board is found. An operation that looks at the port first
  // refuses it there and never comes to the pointer; one with a fixed status must give that same
  // status here as on a port of the lab. It is added outside the loops, so it does not depend on
  // what the lab holds.
  ports.push_back({"no host's port", localtest::kForeignPort});
  return ports;
}

// Both tests need the same ground: a prepared host, a started library and the list of ports.
// GoogleTest makes a new object of this class for each test, so the host, the clock and the start
// are set up afresh and one test's calls do not change the other's ports.
class NullBuffers : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so the fake clock is already in place while the host
  // is prepared and the library starts.
  void SetUp() override {
    // Preparing the host must come before the start, which refuses a root that is not set up or a
    // caller without administrator rights and takes its boards from the host as it is at that
    // moment. The lab returned here is a temporary that ends with this statement; the list keeps
    // what it needs by value.
    ports_ = PortsOfEveryKind(localtest::PrepareHost());
    // A failed assertion in SetUp keeps the test body from running, so no table row is called on a
    // library that did not start. TearDown still runs after it.
    ASSERT_EQ(LRM_InitLib(), 0u);
  }
  // Brings the start count from 1 back to 0, which stops diagnostics that the calls may have left
  // running and releases the boards, so that the next test's start finds its own host. After a
  // refused start the count is 0 already and the exit changes nothing, so no condition is needed.
  void TearDown() override { LRM_ExitLib(); }
  // The D_Port start's pause, and any other wait, passes at once.
  plat::FakeClock clock_;
  // Refers to clock_ and must be declared after it: members are constructed in the order of
  // declaration and destroyed in reverse, so the clock exists before this object and outlasts it.
  // Swapping the two would hand over a clock that is not yet constructed.
  plat::ScopedClock scope_{clock_};
  // Filled by SetUp and only read by the tests.
  std::vector<NamedPort> ports_;
};

// Runs the whole table on each port, in one process. A wrong status is recorded and the loop goes
// on, so one run lists all the rows that differ. A null that is followed is another matter: it
// normally ends the process at that call, and the rows after it do not run.
TEST_F(NullBuffers, NoExportFollowsAMissingBuffer) {
  // The ports form the outer loop, so the table runs through on one port before the next begins.
  // The library is not restarted between rows, and the rows in which null means "none" may carry
  // out their operation on the port. A fixed status must therefore hold whatever state the earlier
  // rows left behind.
  for (const NamedPort& port : ports_)
    for (const NullCall& row : kNullCalls) {
      // The call is made for each row, with or without a fixed status, because returning from it
      // is already part of what is tested.
      const uint32_t status = row.call(port.wwn);
      // This asks whether a status is given, not whether it is nonzero. LRM_SystemLog expects 0,
      // and an optional that holds 0 still counts as true, so that row is compared like the
      // others. Only the two empty constants skip the comparison.
      if (row.refused) {
        // The row and the port are both in the message, since the line number alone would be the
        // same for each failure of the table.
        EXPECT_EQ(status, *row.refused) << row.name << " on " << port.name;
      }
    }
}

// The counted lists with a head that holds no entry: the head alone is
// written, and an answer of 0 lists nothing.
TEST_F(NullBuffers, ListsWithoutRoomWriteOnlyTheirHead) {
  using ListRead = uint32_t (*)(HBA_WWN, void*);
  // The same operations refuse a null list with 186 in the table above, so their handling of a
  // list that is there but too small needs a test of its own. The lambdas bring them to one form:
  // LRM_iSCSI_GetTargets has an additional argument, given as 0. A further counted list belongs
  // here only if its head is eight bytes and begins with a 32-bit count, as the checks below
  // assume.
  const std::vector<std::pair<const char*, ListRead>> reads = {
      {"LRM_iSCSI_GetSendTargetPortals", [](HBA_WWN w, void* l) { return LRM_iSCSI_GetSendTargetPortals(w, l); }},
      {"LRM_iSCSI_GetTargets", [](HBA_WWN w, void* l) { return LRM_iSCSI_GetTargets(w, 0, l); }},
      {"LRM_iSCSI_GetiSNSServers", [](HBA_WWN w, void* l) { return LRM_iSCSI_GetiSNSServers(w, l); }},
      {"LRM_Ini_GetARPTable", [](HBA_WWN w, void* l) { return LRM_Ini_GetARPTable(w, l); }},
      {"LRM_Ini_GetRouteTable", [](HBA_WWN w, void* l) { return LRM_Ini_GetRouteTable(w, l); }},
  };
  // All the ports take part, not just those an initiator could run on, as the rule about memory
  // holds for a refused call too.
  for (const NamedPort& port : ports_)
    for (const auto& [name, read] : reads) {
      // Eight bytes are all that the call is given, the head without space for a single entry. The
      // block is made anew for each read, so a count written by one operation cannot be taken for
      // the answer of the next.
      kvttest::ExactBlock head(8, 0);
      const uint32_t status = read(port.wwn, head.data());
      // The status itself is not judged: a port that has no such list may refuse, and so may an
      // operation that finds the room too small. The count means something only after success, so
      // it is looked at only then.
      if (status == 0) {
        // The count is the first 32-bit word of the head. It must be 0 because a caller walks as
        // many entries as it states: an answer of 0 with a count of 3 would send the caller past
        // the end of the eight bytes, to entries that were never written.
        EXPECT_EQ(head.as<uint32_t>()[0], 0u) << name << " on " << port.name;
      }
    }
}

}  // namespace
