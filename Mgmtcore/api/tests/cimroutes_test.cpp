// The CIM routes of the library's own CIM branch, through the RM_ exports,
// over doubles of the CIM operation wrappers: every routed operation
// reaches its wrapper with the route's copy of the host entry and the
// arguments its route gives, and answers the wrapper's status; a host the
// CIM host table does not know is never called.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"
#include "api/Branches.h"
#include "cim/CimHostTable.h"
#include "cim/tests/CimWrapperDoubles.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "plat/paths.h"
#include "remote/address/AddressTable.h"

namespace {

// The same address appears as text in the fixture's host entry and as the first argument that
// Line() writes, so the three have to change together.
constexpr RM_HostAddr kRouteHost{0xFE, 0, 5988, {10, 0, 0, 9}};
// The port, virtual port and target names all differ, so a route that swaps two of them produces a
// different log line. Their hexadecimal text is repeated by hand in Rows() and must follow any
// change made here.
constexpr HBA_WWN kRoutePort{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x63, 0x63, 0x01}};
constexpr HBA_WWN kRouteVport{{0x20, 0x00, 0x00, 0x1f, 0x2b, 0x63, 0x63, 0x02}};
constexpr HBA_WWN kRouteTarget{{0x50, 0x00, 0x00, 0x1f, 0x2b, 0x63, 0x63, 0x03}};
// An arbitrary status that the tests can recognise: getting 77 back shows that the double's answer
// came through the route unchanged.
constexpr uint32_t kWrapperAnswer = 77;
// The host entry and the log both take the password from this constant, so the value stored and
// the value the log is told to expect cannot drift apart.
constexpr char kRoutePassword[] = "Cim-pw-63";

// The doubled wrappers' answer, unless a row expects the route's own.
constexpr uint32_t kSame = 0xFFFFFFFF;

// One export call with what it should cause. The call takes no arguments because everything it
// needs is captured, which lets exports with quite different signatures share one table.
struct RouteRow {
  const char* operation;
  std::function<uint32_t()> call;
  // The expected log lines in call order. The whole list is compared, so a missing, additional or
  // reordered wrapper call fails the row just as a wrong argument does.
  std::vector<std::string> wrappers;
  // Left at kSame the row expects 77; a row whose route replaces the wrapper's answer would give
  // its own status here. None of the rows in Rows() does so at present.
  uint32_t status = kSame;
};

// Holds the host entry, the log and the buffers that the rows pass to the exports. The log knows
// the buffers by address and the rows keep pointers to them, so none of them may move or be
// reallocated during a test.
class CimRoutes : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    apitest::StartedLibrary::SetUp();
    std::strcpy(entry_.IpAddress, "10.0.0.9");
    entry_.PortNumber = 5988;
    std::strcpy(entry_.UserName, "ridu");
    std::strcpy(entry_.Password, kRoutePassword);
    // A fatal failure in SetUp makes googletest skip the test body, so no route runs against a
    // host that was not added.
    ASSERT_EQ(HandleCimHostEntry(&entry_, RM_CIM_ENTRY_ADD), 0u);
    log_.password = kRoutePassword;
    // The wrapper's name is ignored, so each double gives the same failing status. Routes that
    // call two wrappers therefore meet 77 from the first one too.
    log_.answer = [](const std::string&) { return kWrapperAnswer; };
    // Addresses change from run to run, so the log is given a fixed name for each buffer. In the
    // expected lines "&record" means that the caller's own pointer was handed on, while "?" marks
    // a pointer that is none of the named ones, as when a route passes a buffer of its own.
    log_.Name(record_.data(), "&record");
    log_.Name(&value_, "&value");
    log_.Name(&size_, "&size");
    log_.Name(text_, "&text");
    // The two names get separate labels, so a route that exchanges the port name and node name
    // outputs of RM_ReadWWN is caught.
    log_.Name(&wwpn_, "&wwpn");
    log_.Name(&wwnn_, "&wwnn");
  }

  // Needs the fixture because many calls use its members through this. The returned rows are valid
  // only as long as the fixture object that made them.
  std::vector<RouteRow> Rows();

  // Kept as a member because the same entry that SetUp adds is used again by the tests to remove
  // the host.
  CIMCredentials entry_{};
  cimtest::WrapperLog log_;
  // One buffer stands in for every record type, so it is far larger than a single small record
  // needs. The parentheses matter: braces would be read as a list of elements, not as 16384 zero
  // bytes.
  std::vector<uint8_t> record_ = std::vector<uint8_t>(16384, 0);
  uint32_t value_ = 0;
  // Passed by address to the attribute and VPD exports and not set again between rows, so a row
  // that came to depend on 256 would have to set it itself.
  uint32_t size_ = 256;
  // Used both as a text output and as the extra buffer of the SCSI rows, where it goes in with
  // length 32. Neither that pointer nor the 32 appears in the expected SCSI lines, so those two
  // arguments stop at the route.
  char text_[512] = {};
  // Has no name in the log on purpose of its one row: RM_GetDumpDirectoryW is expected to reach
  // the narrow wrapper with an empty text and the length 100, not with this buffer.
  char16_t wide_[256] = {};
  HBA_WWN wwpn_{}, wwnn_{};
};

std::string Line(const char* wrapper, const std::string& arguments) {
  // The conditional needs its parentheses, because + binds tighter than ?: and the joined text
  // would otherwise become the condition.
  return std::string(wrapper) + "(10.0.0.9" + (arguments.empty() ? "" : ", " + arguments) + ")";
}

// Pairs each export with the log lines it should cause. Numbers are expected in decimal and
// unsigned, so the attribute 0x248 shows as 584 and the -1 given to RM_SetDebugTraces as
// 4294967295. Texts are expected in quotes unless their buffer has a name. Building the rows calls
// nothing; an export runs only when a test invokes the row's call.
std::vector<RouteRow> CimRoutes::Rows() {
  // The lambdas copy this pointer, not the buffer, so they stay valid after Rows() returns as long
  // as record_ is not resized.
  void* r = record_.data();
  // The same address under another type, so a route that handed it on would also be logged as
  // "&record".
  auto* list = static_cast<RM_AttributeList*>(r);
  // The eight bytes of kRoutePort in order, as lowercase hexadecimal without separators, which is
  // how the log lines are expected to show a WWN.
  const std::string p = "1000001f2b636301";
  // Besides the virtual port rows, this name and the target's serve RM_ChangeWWN as the two new
  // names, where their order is checked as well.
  const std::string v = "2000001f2b636302";
  const std::string t = "5000001f2b636303";
  // The quotes belong to the expected text, as this argument is logged as a string. Taking the
  // folder from the platform constant keeps the row correct wherever the default install folder
  // differs; "Dump" is appended directly, with no separator added here.
  const std::string dumpFolder = std::string("\"") + plat::kDefaultInstallFolder + "Dump\"";
  // A local copy that each lambda captures by value, so no row depends on this function's frame
  // once it has returned.
  const RM_HostAddr h = kRouteHost;
  // The buffers are shared and not reset between rows, so a row that needs a certain input writes
  // it inside its own lambda. Where an argument of the export is absent from the expected line,
  // the route is meant to drop it, as with the 0 of RM_GetAllNodeInfoV2. Where a row lists two
  // wrappers, as RM_DiagRunPOST does, the route must go on to the second although the first
  // answered 77.
  return {
      // Pattern routes.
      {"RM_GetAllVersions", [=, this] { return RM_GetAllVersions(h, text_); }, {Line("CimGetAllVersions", "&text")}},
      {"RM_GetDriverType", [=, this] { return RM_GetDriverType(h, kRoutePort, &value_); },
       {Line("CimGetDriverType", p + ", &value")}},
      {"RM_SetAdapterAttribute", [=, this] { return RM_SetAdapterAttribute(h, kRoutePort, 0x248, r, 4); },
       {Line("CimSetAdapterAttribute", p + ", 584, &record")}},
      {"RM_GetSffData", [=, this] { return RM_GetSffData(h, kRoutePort, r, &size_); },
       {Line("CimGetSffData", p + ", &record, &size")}},
      {"RM_GetAllNodeAddr", [=] { return RM_GetAllNodeAddr(h, static_cast<RM_NodeAddrList*>(r)); },
       {Line("CimGetAllNodeAddr", "&record")}},
      {"RM_ListAllDeadNicPorts",
       [=, this] { return RM_ListAllDeadNicPorts(h, static_cast<DeadNicPortEntry*>(r), &value_); },
       {Line("CimListAllDeadNicPorts", "&record, &value")}},
      {"RM_IsCIMServerRunning", [=] { return RM_IsCIMServerRunning(h); }, {Line("CimIsCIMServerRunning", "")}},
      {"RM_GetRemoteCimServerHostName", [=, this] { return RM_GetRemoteCimServerHostName(h, text_); },
       {Line("CimGetRemoteCimServerHostName", "&text")}},
      {"RM_DiagReadPCIRegistersV2",
       [=] { return RM_DiagReadPCIRegistersV2(h, kRoutePort, static_cast<RM_PciRegistersV2*>(r)); },
       {Line("CimDiagReadPCIRegistersV2", p + ", &record")}},
      {"RM_DiagGetLoadListParams", [=] { return RM_DiagGetLoadListParams(h, kRoutePort, r); },
       {Line("CimDiagGetLoadListParams", p + ", &record")}},
      {"RM_DiagBeacon", [=] { return RM_DiagBeacon(h, kRoutePort, 3); }, {Line("CimDiagBeacon", p + ", 3")}},
      {"RM_DiagBeaconState", [=, this] { return RM_DiagBeaconState(h, kRoutePort, &value_); },
       {Line("CimDiagBeaconState", p + ", &value")}},
      {"RM_GetWWNCapability", [=, this] { return RM_GetWWNCapability(h, kRoutePort, &value_); },
       {Line("CimGetWWNCapability", p + ", &value")}},
      {"RM_ReadWWN", [=, this] { return RM_ReadWWN(h, kRoutePort, 1, &wwpn_, &wwnn_, &value_); },
       {Line("CimReadWWN", p + ", 1, &wwpn, &wwnn, &value")}},
      {"RM_ChangeWWN", [=, this] { return RM_ChangeWWN(h, kRoutePort, kRouteVport, kRouteTarget, 2, &value_); },
       {Line("CimChangeWWN", p + ", " + v + ", " + t + ", 2, &value")}},
      {"RM_RestoreWWN", [=, this] { return RM_RestoreWWN(h, kRoutePort, 1, &value_); },
       {Line("CimRestoreWWN", p + ", 1, &value")}},
      {"RM_VPList", [=] { return RM_VPList(h, kRoutePort, r); }, {Line("CimVPList", p + ", &record")}},
      {"RM_VPListTargets", [=] { return RM_VPListTargets(h, kRoutePort, kRouteVport, r); },
       {Line("CimVPListTargets", p + ", " + v + ", &record")}},
      {"RM_VPGetAttributes", [=] { return RM_VPGetAttributes(h, kRoutePort, kRouteVport, r); },
       {Line("CimVPGetAttributes", p + ", " + v + ", &record")}},
      {"RM_GetFcpTargetMapping",
       [=] { return RM_GetFcpTargetMapping(h, kRoutePort, static_cast<RM_TargetMappingList*>(r)); },
       {Line("CimGetFcpTargetMapping", p + ", &record")}},
      {"RM_ScsiInquiry", [=, this] { return RM_ScsiInquiry(h, kRoutePort, kRouteTarget, 5, r, 96, text_, 32); },
       {Line("CimScsiInquiry", p + ", " + t + ", 5, &record, 96")}},
      {"RM_ScsiReportLUNs", [=, this] { return RM_ScsiReportLUNs(h, kRoutePort, kRouteTarget, r, 96, text_, 32); },
       {Line("CimScsiReportLUNs", p + ", " + t + ", &record, 96")}},
      {"RM_VpScsiInquiry", [=, this] { return RM_VpScsiInquiry(h, kRoutePort, kRouteVport, kRouteTarget, 5, r, 96, text_, 32); },
       {Line("CimVpScsiInquiry", p + ", " + v + ", " + t + ", 5, &record, 96")}},
      {"RM_VpScsiReadCapacity",
       [=, this] { return RM_VpScsiReadCapacity(h, kRoutePort, kRouteVport, kRouteTarget, 5, r, 96, text_, 32); },
       {Line("CimVpScsiReadCapacity", p + ", " + v + ", " + t + ", 5, &record, 96")}},
      // The target in the virtual port's place and the reverse.
      {"RM_VpScsiReportLUNs", [=, this] { return RM_VpScsiReportLUNs(h, kRoutePort, kRouteVport, kRouteTarget, r, 96, text_, 32); },
       {Line("CimVpScsiReportLUNs", p + ", " + t + ", " + v + ", &record, 96")}},
      {"RM_SetDriverParam", [=] { return RM_SetDriverParam(h, kRoutePort, "lun-queue-depth=30", 1); },
       {Line("CimSetDriverParam", p + ", \"lun-queue-depth=30\", 1")}},
      {"RM_GetAllNodeInfo", [=] { return RM_GetAllNodeInfo(h, kRoutePort, static_cast<RM_NodeInfoList*>(r)); },
       {Line("CimGetAllNodeInfo", p + ", &record")}},
      {"RM_GetAllNodeInfoV2", [=] { return RM_GetAllNodeInfoV2(h, kRoutePort, 0, static_cast<RM_NodeInfoList*>(r)); },
       {Line("CimGetAllNodeInfo", p + ", &record")}},
      {"RM_SetBootBiosState", [=] { return RM_SetBootBiosState(h, kRoutePort, 1); },
       {Line("CimSetBootBiosState", p + ", 1")}},
      {"RM_SetNetbootParams", [=] { return RM_SetNetbootParams(h, kRoutePort, 2, "PXE"); },
       {Line("CimSetNetbootParams", p + ", 2, \"PXE\"")}},
      {"RM_ResetHBA", [=] { return RM_ResetHBA(h, kRoutePort); }, {Line("CimResetHBA", p)}},
      {"RM_DownloadFirmwareA", [=] { return RM_DownloadFirmwareA(h, kRoutePort, "fw.grp", 0); },
       {Line("CimDownloadFirmware", "\"fw.grp\", " + p)}},
      {"RM_OstrelDownloadA", [=] { return RM_OstrelDownloadA(h, kRoutePort, "chip.bin", 1); },
       {Line("CimOstrelDownload", "\"chip.bin\", " + p)}},
      // A list with room for LUNs.
      {"RM_GetLunList",
       [=] {
         *static_cast<uint32_t*>(r) = 16;
         // The 16 is written when the row runs, not when the table is built, because earlier rows
         // use the same record. The 1 passed here is not expected at the wrapper, which gets just
         // the port, the target and the record.
         return RM_GetLunList(h, kRoutePort, kRouteTarget, 1, r);
       },
       {Line("CimGetLunList", p + ", " + t + ", &record")}},
      {"RM_SetOASLunState", [=] { return RM_SetOASLunState(h, kRoutePort, kRouteVport, kRouteTarget, 4, 1, 2); },
       {Line("CimSetOASLunState", p + ", " + v + ", " + t + ", 4, 1, 2")}},
      {"RM_SetOASLunInfo", [=] { return RM_SetOASLunInfo(h, kRoutePort, kRouteVport, kRouteTarget, 4, r); },
       {Line("CimSetOASLunInfo", p + ", " + v + ", " + t + ", 4, &record")}},
      {"RM_GetOASLunList", [=] { return RM_GetOASLunList(h, kRoutePort, kRouteVport, kRouteTarget, 1, r); },
       {Line("CimGetOASLunList", p + ", " + v + ", " + t + ", 1, &record")}},
      {"RM_GetOASLunListV2", [=] { return RM_GetOASLunListV2(h, kRoutePort, kRouteVport, kRouteTarget, 1, r); },
       {Line("CimGetOASLunListV2", p + ", " + v + ", " + t + ", 1, &record")}},
      {"RM_GetPriorityLevelList", [=] { return RM_GetPriorityLevelList(h, kRoutePort, r); },
       {Line("CimGetPriorityLevelList", p + ", &record")}},
      {"RM_GetDumpRetentionCount", [=, this] { return RM_GetDumpRetentionCount(h, kRoutePort, &value_); },
       {Line("CimGetDumpRetentionCount", p + ", &value")}},
      {"RM_SetDumpRetentionCount", [=] { return RM_SetDumpRetentionCount(h, kRoutePort, 9); },
       {Line("CimSetDumpRetentionCount", p + ", 9")}},
      {"RM_GetDumpDirectoryA", [=, this] { return RM_GetDumpDirectoryA(h, kRoutePort, text_, 200); },
       {Line("CimGetDumpDirectory", p + ", &text, 200")}},
      {"RM_SetDumpDirectory", [=] { return RM_SetDumpDirectory(h, kRoutePort, "/var/dumps"); },
       {Line("CimSetDumpDirectory", p + ", \"/var/dumps\"")}},
      {"RM_GetDumpFileNames", [=] { return RM_GetDumpFileNames(h, kRoutePort, static_cast<RM_DumpFileList*>(r)); },
       {Line("CimGetDumpFileNames", p + ", &record")}},
      {"RM_DeleteDumpFiles", [=] { return RM_DeleteDumpFiles(h, kRoutePort); }, {Line("CimDeleteDumpFiles", p)}},
      {"RM_GenerateDump", [=] { return RM_GenerateDump(h, kRoutePort); }, {Line("CimGenerateDump", p)}},
      // The local Dump folder before the file name.
      {"RM_GetDumpFile", [=] { return RM_GetDumpFile(h, kRoutePort, "a.dmp"); },
       {Line("DownloadDumpFileFromCimHost", p + ", " + dumpFolder + ", \"a.dmp\"")}},
      {"RM_GenerateEfdDump", [=] { return RM_GenerateEfdDump(h, kRoutePort, 1, 7); },
       {Line("CimGenerateEfdDump", p + ", 1, 7")}},
      {"RM_RetrieveFATDump", [=] { return RM_RetrieveFATDump(h); },
       {Line("CimRetrieveFATDump", "0000000000000000")}},
      {"RM_RetrieveFATDump2", [=] { return RM_RetrieveFATDump2(h, kRoutePort); }, {Line("CimRetrieveFATDump", p)}},
      {"RM_GetOstrelParams", [=] { return RM_GetOstrelParams(h, kRoutePort, r); },
       {Line("CimGetOstrelParams", p + ", &record")}},
      {"RM_SetOstrelParam", [=] { return RM_SetOstrelParam(h, kRoutePort, 7, 2); },
       {Line("CimSetOstrelParam", p + ", 7, 2")}},
      {"RM_CNA_GetLldp", [=] { return RM_CNA_GetLldp(h, kRoutePort, r); }, {Line("CimCNA_GetLldp", p + ", &record")}},
      {"RM_CNA_SetLldp", [=] { return RM_CNA_SetLldp(h, kRoutePort, r); }, {Line("CimCNA_SetLldp", p + ", &record")}},
      {"RM_CNA_GetDcbxPortVars", [=] { return RM_CNA_GetDcbxPortVars(h, kRoutePort, r); },
       {Line("CimCNA_GetDcbxPortVars", p + ", &record")}},
      {"RM_CNA_SetDcbxPortVars", [=] { return RM_CNA_SetDcbxPortVars(h, kRoutePort, r); },
       {Line("CimCNA_SetDcbxPortVars", p + ", &record")}},
      {"RM_CNA_GetPFC", [=] { return RM_CNA_GetPFC(h, kRoutePort, r, 1); }, {Line("CimCNA_GetPFC", p + ", &record, 1")}},
      {"RM_CNA_SetPFC", [=] { return RM_CNA_SetPFC(h, kRoutePort, r); }, {Line("CimCNA_SetPFC", p + ", &record")}},
      {"RM_CNA_GetPGPriorityBitmaps", [=] { return RM_CNA_GetPGPriorityBitmaps(h, kRoutePort, r, 1); },
       {Line("CimCNA_GetPGPriorityBitmaps", p + ", &record, 1")}},
      {"RM_CNA_SetPGPriorityBitmaps",
       [=] { return RM_CNA_SetPGPriorityBitmaps(h, kRoutePort, static_cast<uint8_t*>(r)); },
       {Line("CimCNA_SetPGPriorityBitmaps", p + ", &record")}},
      // The extended bitmaps to the extended wrapper.
      {"RM_CNA_SetPGPriorityBitmapsExt", [=] { return RM_CNA_SetPGPriorityBitmapsExt(h, kRoutePort, r); },
       {Line("CimCNA_SetPGPriorityBitmapsExt", p + ", &record")}},
      {"RM_CNA_GetPGBandwidth", [=] { return RM_CNA_GetPGBandwidth(h, kRoutePort, r, 0); },
       {Line("CimCNA_GetPGBandwidth", p + ", &record, 0")}},
      {"RM_CNA_SetPGBandwidth", [=] { return RM_CNA_SetPGBandwidth(h, kRoutePort, r); },
       {Line("CimCNA_SetPGBandwidth", p + ", &record")}},
      {"RM_CNA_GetPGSetting", [=] { return RM_CNA_GetPGSetting(h, kRoutePort, r, 1); },
       {Line("CimCNA_GetPGSetting", p + ", &record, 1")}},
      {"RM_CNA_SetPGSetting", [=] { return RM_CNA_SetPGSetting(h, kRoutePort, r); },
       {Line("CimCNA_SetPGSetting", p + ", &record")}},
      {"RM_CNA_GetTLV", [=] { return RM_CNA_GetTLV(h, kRoutePort, r, 1); }, {Line("CimCNA_GetTLV", p + ", &record, 1")}},
      {"RM_CNA_SetTLV", [=] { return RM_CNA_SetTLV(h, kRoutePort, r); }, {Line("CimCNA_SetTLV", p + ", &record")}},
      {"RM_CNA_GetCEE_Params", [=] { return RM_CNA_GetCEE_Params(h, kRoutePort, r); },
       {Line("CimCNA_GetCEE_Params", p + ", &record")}},
      {"RM_CNA_SetCEE_Params", [=] { return RM_CNA_SetCEE_Params(h, kRoutePort, r); },
       {Line("CimCNA_SetCEE_Params", p + ", &record")}},
      {"RM_CNA_FCOE_GetFIPParams", [=] { return RM_CNA_FCOE_GetFIPParams(h, kRoutePort, r); },
       {Line("CimCNA_FCOE_GetFIPParams", p + ", &record")}},
      {"RM_CNA_FCOE_SetFIPParams", [=] { return RM_CNA_FCOE_SetFIPParams(h, kRoutePort, r); },
       {Line("CimCNA_FCOE_SetFIPParams", p + ", &record")}},
      {"RM_CNA_FCOE_GetFCFConnectList", [=] { return RM_CNA_FCOE_GetFCFConnectList(h, kRoutePort, r); },
       {Line("CimCNA_FCOE_GetFCFConnectList", p + ", &record")}},
      {"RM_CNA_FCOE_SetFCFConnectList", [=] { return RM_CNA_FCOE_SetFCFConnectList(h, kRoutePort, r); },
       {Line("CimCNA_FCOE_SetFCFConnectList", p + ", &record")}},
      {"RM_CNA_FCOE_GetFcfList", [=] { return RM_CNA_FCOE_GetFcfList(h, kRoutePort, r); },
       {Line("CimCNA_FCOE_GetFcfList", p + ", &record")}},
      {"RM_SetPortEnabled", [=, this] { return RM_SetPortEnabled(h, kRoutePort, 1, &value_); },
       {Line("CimSetPortEnabled", p + ", 1, ?")}},
      {"RM_GetQoS", [=] { return RM_GetQoS(h, kRoutePort, r); }, {Line("CimGetQoS", p + ", &record")}},
      {"RM_ListProfiles", [=] { return RM_ListProfiles(h, kRoutePort, r); }, {Line("CimListProfiles", p + ", &record")}},
      {"RM_GetAdapterPersonalityInfo", [=] { return RM_GetAdapterPersonalityInfo(h, kRoutePort, r); },
       {Line("CimGetAdapterPersonalityInfo", p + ", &record")}},
      {"RM_ChangeAdapterPersonality", [=] { return RM_ChangeAdapterPersonality(h, kRoutePort, "FCoE"); },
       {Line("CimChangeAdapterPersonality", p + ", \"FCoE\"")}},
      {"RM_SetVNTagConfigInfo", [=] { return RM_SetVNTagConfigInfo(h, kRoutePort, r); },
       {Line("CimSetVNTagConfigInfo", p + ", &record")}},
      {"RM_Get_VK_EventLogConfigDataAll", [=] { return RM_Get_VK_EventLogConfigDataAll(h, kRoutePort, r); },
       {Line("CimGet_VK_EventLogConfigDataAll", p + ", &record")}},
      {"RM_Set_VK_EventLogConfigDataModule", [=] { return RM_Set_VK_EventLogConfigDataModule(h, kRoutePort, r); },
       {Line("CimSet_VK_EventLogConfigDataModule", p + ", &record")}},
      // The last logging target does not reach the host.
      {"RM_Set_VK_EventLogTraceLevel", [=] { return RM_Set_VK_EventLogTraceLevel(h, kRoutePort, 4, 3, 2, 1, 9); },
       {Line("CimSet_VK_EventLogTraceLevel", p + ", 4, 3, 2, 1")}},
      {"RM_Set_VK_DefaultLoggingConfig", [=] { return RM_Set_VK_DefaultLoggingConfig(h, kRoutePort); },
       {Line("CimSet_VK_DefaultLoggingConfig", p)}},
      {"RM_SetPhyPortSpeedSettings", [=] { return RM_SetPhyPortSpeedSettings(h, kRoutePort, "10G", 1, 3); },
       {Line("CimSetPhyPortSpeedSettings", p + ", \"10G\", 1, 3")}},
      {"RM_GetVirtualFunctionList", [=] { return RM_GetVirtualFunctionList(h, kRoutePort, r); },
       {Line("CimGetVirtualFunctionList", p + ", &record")}},
      {"RM_GetVirtualFunctionProperties", [=] { return RM_GetVirtualFunctionProperties(h, kRoutePort, 6, r); },
       {Line("CimGetVirtualFunctionProperties", p + ", 6, &record")}},
      {"RM_SetAriFuncs", [=] { return RM_SetAriFuncs(h, kRoutePort, 1); }, {Line("CimSetAriFuncs", p + ", 1")}},
      {"RM_GetChannelMgmtCNAInfo", [=] { return RM_GetChannelMgmtCNAInfo(h, kRoutePort, r); },
       {Line("CimGetChannelMgmtCNAInfo", p + ", &record")}},
      {"RM_SetChannelMgmtCNAInfo", [=] { return RM_SetChannelMgmtCNAInfo(h, kRoutePort, r); },
       {Line("CimSetChannelMgmtCNAInfo", p + ", &record")}},
      {"RM_GetChannelMgmtPortInfo", [=] { return RM_GetChannelMgmtPortInfo(h, kRoutePort, r); },
       {Line("CimGetChannelMgmtPortInfo", p + ", &record")}},
      {"RM_SetChannelMgmtPortInfo", [=] { return RM_SetChannelMgmtPortInfo(h, kRoutePort, r); },
       {Line("CimSetChannelMgmtPortInfo", p + ", &record")}},
      {"RM_GetAdapterPortConfig", [=] { return RM_GetAdapterPortConfig(h, kRoutePort, r); },
       {Line("CimGetAdapterPortConfig", p + ", &record")}},
      {"RM_SetAdapterPortConfig", [=] { return RM_SetAdapterPortConfig(h, kRoutePort, r); },
       {Line("CimSetAdapterPortConfig", p + ", &record")}},
      {"RM_SetAdapterPortConfigDefaults", [=] { return RM_SetAdapterPortConfigDefaults(h, kRoutePort); },
       {Line("CimSetAdapterPortConfigDefaults", p)}},
      {"RM_GetPortLinkReConfigInfo", [=] { return RM_GetPortLinkReConfigInfo(h, kRoutePort, r); },
       {Line("CimGetPortLinkReConfigInfo", p + ", &record")}},
      {"RM_SetPortLinkReConfigInfo", [=] { return RM_SetPortLinkReConfigInfo(h, kRoutePort, 3, 1); },
       {Line("CimSetPortLinkReConfigInfo", p + ", 3, 1")}},
      {"RM_SetDebugTraces", [=] { return RM_SetDebugTraces(h, -1, 5); }, {Line("CimSetDebugTraces", "4294967295, 5")}},

      // The global flag 0 and 1 through one route.
      {"RM_GetDriverParams",
       [=, this] { return RM_GetDriverParams(h, kRoutePort, static_cast<RM_DriverParamEntry*>(r), &value_); },
       {Line("CimGetDriverParams", p + ", 0, &record, &value")}},
      {"RM_GetDriverParamsGlobal",
       [=, this] { return RM_GetDriverParamsGlobal(h, kRoutePort, static_cast<RM_DriverParamEntry*>(r), &value_); },
       {Line("CimGetDriverParams", p + ", 1, &record, &value")}},
      {"RM_GetDumpDirectoryW", [=, this] { return RM_GetDumpDirectoryW(h, kRoutePort, wide_, 100); },
       {Line("CimGetDumpDirectory", p + ", \"\", 100")}},
      {"RM_GenerateCoreDump",
       [=, this] {
         // Written at call time because earlier rows share text_. Upper case shows that the
         // route's check does not depend on case, and the expected "&text" shows that the caller's
         // own buffer is passed on after the check.
         std::strcpy(text_, "DOWN");
         return RM_GenerateCoreDump(h, kRoutePort, text_);
       },
       {Line("CimGenerateCoreDump", p + ", &text")}},
      // The provider's version decides; the image is not sent.
      {"RM_VerifyFirmwareA", [=] { return RM_VerifyFirmwareA(h, kRoutePort, "fw.grp"); },
       {Line("CimGetProviderVersion", "?")}},

      // Records built from the wrappers' answers: a failing wrapper is the
      // answer, nothing built.
      {"RM_GetHBAAttributes", [=, this] { return RM_GetHBAAttributes(h, kRoutePort, list, &size_); },
       {Line("CimGetHBAAttributes", p + ", ?")}},
      {"RM_GetPortAttributes", [=, this] { return RM_GetPortAttributes(h, kRoutePort, list, &size_); },
       {Line("CimGetPortType", p + ", ?")}},
      {"RM_GetPortStatistics", [=, this] { return RM_GetPortStatistics(h, kRoutePort, list, &size_); },
       {Line("CimGetPortStatistics", p + ", ?")}},
      {"RM_GetServerAttributes", [=, this] { return RM_GetServerAttributes(h, kRoutePort, list, &size_); },
       {Line("CimGetServerAttributes", p + ", ?")}},
      {"RM_GetVPD", [=, this] { return RM_GetVPD(h, kRoutePort, r, &size_); }, {Line("CimGetVPD", p + ", ?")}},
      {"RM_GetVPDV2", [=, this] { return RM_GetVPDV2(h, kRoutePort, 0, r, &size_); }, {Line("CimGetVPD", p + ", ?")}},
      {"RM_GetVPDV2 FRU", [=, this] { return RM_GetVPDV2(h, kRoutePort, 1, r, &size_); },
       {Line("CimGetFRUVPD", p + ", ?")}},
      {"RM_GetHBAFeature", [=, this] { return RM_GetHBAFeature(h, kRoutePort, 13, &value_); },
       {Line("CimGetHBAFeatureList", p + ", ?"), Line("CimGetProviderVersion", "?")}},
      {"RM_GetHBAFeatureList", [=] { return RM_GetHBAFeatureList(h, kRoutePort, 512, static_cast<uint8_t*>(r)); },
       {Line("CimGetHBAFeatureList", p + ", &record"), Line("CimGetProviderVersion", "?")}},
      {"RM_GetLunAttributes", [=, this] { return RM_GetLunAttributes(h, kRoutePort, kRouteTarget, 5, list, &size_); },
       {Line("CimGetLunAttributes", p + ", " + t + ", 5, ?")}},

      // Diagnostics: the job starts (the loopbacks run in the background,
      // their own tests).
      {"RM_DiagRunPOST", [=, this] { return RM_DiagRunPOST(h, kRoutePort, &value_); },
       {Line("CimGetPortType", p + ", ?"), Line("CimDiagRunPOST", "host, " + p + ", \"\"")}},
      {"RM_DiagEchoTestV2", [=, this] { return RM_DiagEchoTestV2(h, kRoutePort, kRouteTarget, 10, 1, &value_, 0, "A5"); },
       {Line("CimGetPortType", p + ", ?"), Line("CimDiagEchoTestV2", p + ", " + t + ", 10, 1, \"\", 0, \"A5\"")}},
      {"RM_DiagDPortTest", [=, this] { return RM_DiagDPortTest(h, kRoutePort, 0, &value_); },
       {Line("CimDiagDPortTest", p + ", \"\"")}},
      {"RM_DiagGetResultsDPort",
       [=] { return RM_DiagGetResultsDPort(h, kRoutePort, 0, static_cast<RM_DiagResultsDPort*>(r)); },
       {Line("CimDiagGetResultsDPort", p + ", \"\", &record")}},
  };
}

// Runs the whole table with the host present. It checks two things for each row: the status that
// came back, and exactly which wrappers were called with which arguments.
TEST_F(CimRoutes, EveryOperationReachesItsWrapperWithTheEntryCopyAndItsArguments) {
  // This has to be a named object. An unnamed temporary would be destroyed at the end of the
  // statement, before the first row runs.
  cimtest::ScopedWrapperDoubles doubles(log_);
  // The vector that Rows() returns is kept alive by the loop itself, so the references to its rows
  // stay valid throughout.
  for (const RouteRow& row : Rows()) {
    // Without this the log would still hold the previous rows' calls, and the comparison of the
    // whole list would fail from the second row on.
    log_.calls.clear();
    const uint32_t expected = row.status == kSame ? kWrapperAnswer : row.status;
    // EXPECT rather than ASSERT, so one wrong route does not hide the results of the rows after
    // it; the operation's name in the message tells them apart.
    EXPECT_EQ(row.call(), expected) << row.operation;
    EXPECT_EQ(log_.calls, row.wrappers) << row.operation;
  }
}

// Runs the same rows without the host entry. Getting kStatusError is not enough by itself: the log
// must stay empty too, which shows that the route stopped before reaching a wrapper.
TEST_F(CimRoutes, AHostTheTableDoesNotHoldIsNeverCalled) {
  cimtest::ScopedWrapperDoubles doubles(log_);
  // Building the rows before the entry is removed makes no difference to the result, since each
  // host lookup takes place when a row's call runs.
  const std::vector<RouteRow> rows = Rows();
  // A handle that names its host by a key instead of an address. The key 636363 is not added to
  // the address table by this test, so there is nothing for it to resolve to.
  RM_HostAddr removedKey{0xFE, RM_HOSTADDR_TABLE_FORM, 0, {}};
  RM_SetHostAddrKey(removedKey, 636363);
  // Takes out the entry that SetUp added. The ASSERT matters, because with the entry still there
  // the rows would reach the doubles and answer 77.
  ASSERT_EQ(HandleCimHostEntry(&entry_, RM_CIM_ENTRY_REMOVE), 0u);
  for (const RouteRow& row : rows) {
    // A row that expects no wrapper call could not show any difference here, so it would be passed
    // over.
    if (row.wrappers.empty()) continue;
    log_.calls.clear();
    EXPECT_EQ(row.call(), kStatusError) << row.operation << ": never added";
    EXPECT_TRUE(log_.calls.empty()) << row.operation;
  }
  // A table-form handle whose key is not in the address table.
  log_.calls.clear();
  // The host table has no entry at this point either, yet the status differs from the kStatusError
  // above, so an unknown key has to be told apart from an unknown host. One route with a port name
  // and one without are tried.
  EXPECT_EQ(RM_GetDriverType(removedKey, kRoutePort, &value_), kStatusHostNotFound);
  EXPECT_EQ(RM_IsCIMServerRunning(removedKey), kStatusHostNotFound);
  EXPECT_TRUE(log_.calls.empty());
}

// Covers refusals that the table cannot express, where a route judges its arguments before it
// calls a wrapper, and then the rule by which the firmware verification chooses its status.
TEST_F(CimRoutes, RoutesWithChecksOfTheirOwn) {
  cimtest::ScopedWrapperDoubles doubles(log_);
  // The dump type lower-cased in the caller's text; only "down" is taken.
  char type[8] = "Up";
  // The text is a writable array because the route changes it in place, even when it then refuses
  // the type: "Up" comes back as "up".
  EXPECT_EQ(RM_GenerateCoreDump(kRouteHost, kRoutePort, type), kStatusNotSupported);
  EXPECT_STREQ(type, "up");
  // A null priority list and a null name buffer: nothing resolved.
  EXPECT_EQ(RM_GetPriorityLevelList(kRouteHost, kRoutePort, nullptr), kStatusInvalidArgument);
  // A null output does not have one common status. This route gives kStatusError, the priority
  // list and the version block give kStatusInvalidArgument, and the driver type gives
  // kStatusNullBuffer.
  EXPECT_EQ(RM_GetRemoteCimServerHostName(kRouteHost, nullptr), kStatusError);
  // No version block, no driver type output: refused as on the other routes.
  EXPECT_EQ(RM_GetAllVersions(kRouteHost, nullptr), kStatusInvalidArgument);
  EXPECT_EQ(RM_GetDriverType(kRouteHost, kRoutePort, nullptr), kStatusNullBuffer);
  // Covers all five calls above. The doubles would have answered 77 and left a line here if a
  // route had gone on in spite of its check.
  EXPECT_TRUE(log_.calls.empty());

  // The firmware verification: the converged adapters' provider and those
  // before major version 2 cannot take part, and the image counts as
  // suitable unopened; a failed query is the answer.
  const struct {
    // Any value other than zero counts as converged, whatever the major version is.
    int16_t converged;
    uint16_t major;
    // The query value is what the replaced double returns, so 406 plays a version query that
    // failed.
    uint32_t query, status;
  } versions[] = {{0, 1, 0, 0}, {1, 3, 0, 0}, {0, 2, 0, 0}, {0, 2, 406, 406}};
  for (const auto& v : versions) {
    // Only the version query is replaced; the other doubles stay as they were. The lambda holds
    // references to this pass's case, so each pass has to install its own before it calls the
    // route.
    cimtest::ScopedWrapperDoubles::Replace(
        &cim::CimWrapperCalls::CimGetProviderVersion,
        std::function<uint32_t(CIMCredentials, cim::CimProviderVersion*)>([&](CIMCredentials, cim::CimProviderVersion* out) {
          // The version is filled in even when the query is to fail, so the 406 case also shows
          // that a failed query outranks a version that would have been acceptable.
          out->isDovaProvider = v.converged;
          out->major = v.major;
          return v.query;
        }));
    // The condition reads as (major < 2 or converged) ? 248 : query. The four cases give 248 for
    // major 1, 248 for the converged provider despite its major 3, then 0 and 406 for major 2. The
    // branch is called directly, and this route is not given an image name at all.
    EXPECT_EQ(api::Cim().RouteCimVerifyFirmwareA(kRouteHost, kRoutePort), v.major < 2 || v.converged ? 248u : v.query)
        << v.major;
  }
}

// Removes the host in the middle of a call. The route must work on its own copy of the entry,
// because a reference into the table would no longer have an entry behind it when the wrapper uses
// it.
TEST_F(CimRoutes, ACallKeepsItsCopyWhenTheHostIsRemovedMeanwhile) {
  cimtest::ScopedWrapperDoubles doubles(log_);
  // The hook runs once the route has resolved the host and reached the wrapper. The removal is
  // made from inside that call, so it must be able to finish while a route is still under way.
  log_.before = [&](const std::string&, const CIMCredentials&) {
    EXPECT_EQ(HandleCimHostEntry(&entry_, RM_CIM_ENTRY_REMOVE), 0u);
  };
  EXPECT_EQ(RM_GetDriverType(kRouteHost, kRoutePort, &value_), kWrapperAnswer);
  EXPECT_EQ(log_.calls, (std::vector<std::string>{Line("CimGetDriverType", "1000001f2b636301, &value")}));
  // The hook is taken off so that it cannot try to remove the host a second time during the next
  // call.
  log_.before = nullptr;
  log_.calls.clear();
  // The same call now fails, which proves that the removal did take effect and that the first call
  // succeeded only through its copy.
  EXPECT_EQ(RM_GetDriverType(kRouteHost, kRoutePort, &value_), kStatusError);
  EXPECT_TRUE(log_.calls.empty());
}

}  // namespace

namespace {

// A loopback of a CIM host runs on the library's worker: the last exit
// cancels it and waits for it.
TEST_F(CimRoutes, TheLastExitEndsARunningLoopback) {
  // Declared before the loopback starts and destroyed after the test's last line, so the doubles
  // are still in place for whatever the worker calls until RM_ExitLib() has waited for it.
  cimtest::ScopedWrapperDoubles doubles(log_);
  // The 0 means that the test was started. It is not the wrapper's 77, because the wrapper's
  // answer belongs to the background run and not to this call.
  EXPECT_EQ(RM_DiagLoopBackTestV3(kRouteHost, kRoutePort, 1, 100, 0, &value_, 1, nullptr), 0u);
  RM_ExitLib();
  // The library has to be started again before results can be asked for, and this also leaves it
  // started when the test ends.
  EXPECT_EQ(RM_InitLib(), 0u);
  RM_DiagResults results{};
  // A nonzero mark, so the 0 checked below must have been written by the call and cannot be left
  // over from the initialisation.
  results.State = 9;
  // Asking for results succeeds even though no test is known any more; the state alone tells that
  // nothing is running or finished.
  EXPECT_EQ(RM_DiagGetResults(kRouteHost, kRoutePort, 0, &results), 0u);
  EXPECT_EQ(results.State, 0u) << "the test is forgotten";
}

}  // namespace
