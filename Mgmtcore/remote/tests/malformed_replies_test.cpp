// Every client operation of ClientOperations.def against a scripted agent
// that answers malformed replies: nothing or a few bytes, a header alone,
// accepts and rejects of both block forms whose words all hold 0, 1, small
// counts, counts far beyond the caller's room or all ones, at lengths from
// just past the header to a full frame, and random bytes. Each operation
// must come back with a status, and write nothing outside the records its
// caller gave: each record is a heap block of exactly its size followed by
// guard bytes (the sanitizer build catches what lands farther away).
//
// The operations are split into shards, each its own test; a failure names
// the operation and the reply.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "remote/address/AddressTable.h"
#include "remote/exchange/ClientOperations.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/exchange/Exchange.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

constexpr uint32_t kShards = 8;
constexpr uint32_t kGuardBytes = 64;
constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kRoom = 2;  // entries of room in every caller's list

// The caller's side of one call: records of exactly their size, each
// followed by guard bytes, and the agent's address.
class GuardedCall {
 public:
  GuardedCall(RM_HostAddr host, RM_HostAddrV2 address) : host(host), address_(address) {}

  // 'bytes' zeroed bytes.
  uint8_t* Rec(size_t bytes) {
    auto block = std::make_unique<uint8_t[]>(bytes + kGuardBytes);
    std::memset(block.get(), 0, bytes);
    std::memset(block.get() + bytes, kGuard, kGuardBytes);
    uint8_t* p = block.get();
    blocks_.push_back({std::move(block), bytes});
    return p;
  }
  template <class T>
  T* Out() {
    return reinterpret_cast<T*>(Rec(sizeof(T)));
  }
  // A list of kRoom entries after 'head' bytes, its room in the word at 'countAt'.
  uint8_t* List(uint32_t head, uint32_t entry, uint32_t countAt = 0) {
    uint8_t* p = Rec(head + size_t{kRoom} * entry);
    plat::StoreU32(p, countAt, kRoom);
    return p;
  }
  // The same for a list type with a one-entry array at its end.
  template <class ListT, class EntryT>
  ListT* ListOf(uint32_t countAt = 0) {
    return reinterpret_cast<ListT*>(List(sizeof(ListT) - sizeof(EntryT), sizeof(EntryT), countAt));
  }
  uint32_t* Word(uint32_t value) {
    auto* p = Out<uint32_t>();
    *p = value;
    return p;
  }
  const uint8_t* Wwn(uint8_t last = 0x55) {
    uint8_t* p = Rec(8);
    std::memcpy(p, kWwn, 8);
    p[7] = last;
    return p;
  }
  const char* Text(const std::string& text) {
    auto* p = reinterpret_cast<char*>(Rec(text.size() + 1));
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
  }
  const char16_t* Text16(const std::u16string& text) {
    auto* p = reinterpret_cast<char16_t*>(Rec(2 * (text.size() + 1)));
    std::memcpy(p, text.c_str(), 2 * (text.size() + 1));
    return p;
  }
  const RM_HostAddrV2* Address() {
    auto* p = Out<RM_HostAddrV2>();
    *p = address_;
    return p;
  }

  // The record whose guard bytes changed, or -1.
  int BrokenGuard() const {
    for (size_t i = 0; i < blocks_.size(); ++i)
      for (uint32_t g = 0; g < kGuardBytes; ++g)
        if (blocks_[i].bytes[blocks_[i].size + g] != kGuard) return static_cast<int>(i);
    return -1;
  }

  RM_HostAddr host;

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
  };
  RM_HostAddrV2 address_;
  std::vector<Block> blocks_;
};

using Invoke = uint32_t (*)(GuardedCall&);
struct OpRow {
  const char* name;
  Invoke invoke;
};

// How each operation is called: its caller's records as the operation's
// comment in RemoteOps.h describes them, lists with kRoom entries of room.
#define ROW(op, ...) {#op, [](GuardedCall& c) -> uint32_t { return op(__VA_ARGS__); }}
#define H c.host
#define W c.Wwn()
#define T c.Wwn(0x77)

const OpRow kRows[] = {
    // Attributes, statistics, reset, firmware upgrade.
    ROW(RRM_GetHbaAttributes, H, W, c.Rec(256), c.Word(256)),
    ROW(RRM_GetDiscoveryAttributes, H, W, c.Rec(256), c.Word(256)),
    ROW(RRM_GetPortAttributes, H, W, c.Rec(256), c.Word(256)),
    ROW(RRM_GetServerAttributes, H, W, c.Rec(256), c.Word(256)),
    ROW(RRM_GetLunAttributes, H, W, T, 0, c.Rec(256), c.Word(256)),
    ROW(RRM_GetOriginalPortStatistics, H, W, c.Rec(256), c.Word(256)),
    ROW(RRM_GetPortStatistics, H, W, c.Rec(256), c.Word(256)),
    ROW(RRM_GetHbaAttributes2, W, c.Rec(256), c.Word(256)),
    ROW(RRM_GetPortAttributes2, W, c.Rec(256), c.Word(256)),
    ROW(RRM_GetPortStatistics2, W, c.Rec(256), c.Word(256)),
    ROW(RRM_Clear10GBaseTCounter, H, W),
    ROW(RRM_ResetHBA, H, W, 1),
    ROW(RRM_UpgradeFirmware, H, c.Rec(8), W, c.Text("fw.all"), 1),
    // Host and adapter queries.
    ROW(RRM_GetStatus, H, W, 1),
    ROW(RRM_GetDriverType, H, W, c.Word(0)),
    ROW(RRM_GetAllNodeAddr, H, reinterpret_cast<ops::NodeAddrList*>(c.List(8, 8))),
    ROW(RRM_getZdlLibraryVersion, H, W, c.Word(0), c.Word(0)),
    ROW(RRM_mplGetAdapterDriverDeviceInstance, H, W, c.Word(0)),
    ROW(RRM_mplGetAdapterWWN, H, W, 1, c.Rec(8)),
    // Driver and firmware parameters.
    ROW(RRM_GetDriverParams, H, W, c.Out<RM_DriverParamEntry[kRoom]>()[0], c.Word(kRoom)),
    ROW(RRM_GetDriverParamsGlobal, H, W, c.Out<RM_DriverParamEntry[kRoom]>()[0], c.Word(kRoom)),
    ROW(RRM_SetDriverParam, H, W, c.Text("log-verbose=1"), 0),
    ROW(RRM_GetFwParams, H, W, c.Out<RM_FwParamEntry[kRoom]>()[0], c.Word(kRoom)),
    ROW(RRM_SetFwParam, H, W, c.Out<RM_FwParamEntry>()),
    // Management-host registration.
    ROW(RRM_RegisterWithManagementHost, c.Address(), c.Text("HOSTA"), 0),
    ROW(RRM_GetHostIpAddrs, c.Address(), c.Word(kRoom), c.Out<RM_HostAddrV2[kRoom]>()[0]),
    // SCSI commands.
    ROW(RRM_ScsiInquiry, H, W, T, 0, c.Rec(252), 252, c.Rec(24), 24),
    ROW(RRM_VpScsiInquiry, H, W, c.Wwn(0x66), T, 0, c.Rec(252), 252, c.Rec(24), 24),
    ROW(RRM_ScsiReadCapacity, H, W, T, 0, c.Rec(16), 16, c.Rec(24), 24),
    ROW(RRM_VpScsiReadCapacity, H, W, c.Wwn(0x66), T, 0, c.Rec(16), 16, c.Rec(24), 24),
    ROW(RRM_ScsiReportLUNs, H, W, T, c.Rec(64), 64, c.Rec(24), 24),
    ROW(RRM_VpScsiReportLUNs, H, W, c.Wwn(0x66), T, c.Rec(64), 64, c.Rec(24), 24),
    // LUN lists, masking, mappings, node lists, transceiver.
    ROW(RRM_GetLunList, H, W, T, 0, c.ListOf<RM_LunList, RM_LunEntry>()),
    ROW(RRM_GetFcpTargetMapping, H, W, c.ListOf<RM_TargetMappingList, RM_TargetMappingEntry>()),
    ROW(RRM_GetAllNodeInfo, H, W, c.ListOf<RM_NodeInfoList, RM_NodeInfoEntry>()),
    ROW(RRM_GetAllNodeInfoV2, H, W, 3, c.ListOf<RM_NodeInfoList, RM_NodeInfoEntry>()),
    ROW(RRM_GetPersistentBinding, H, W, 0, c.ListOf<RM_NodeInfoList, RM_NodeInfoEntry>()),
    ROW(RRM_GetSffData, H, W, c.Rec(948), 948),
    ROW(RRM_SetLunMask, H, W, T, 0, 0, 1, 1),
    ROW(RRM_GetLunUnMaskByHba, H, W, 0, c.Word(0)),
    ROW(RRM_GetLunUnMaskByTarget, H, W, T, 0, c.Word(0)),
    ROW(RRM_RescanLuns, H, W, T),
    ROW(RRM_SetOASLunState, H, W, c.Wwn(0x66), T, 0, 1, 0),
    ROW(RRM_SetOASLunInfo, H, W, c.Wwn(0x66), T, 0, c.Out<RM_OASLunInfo>()),
    ROW(RRM_GetOASLunList, H, W, c.Wwn(0x66), T, 0, c.ListOf<RM_OASLunList, RM_OASLunEntry>()),
    ROW(RRM_GetOASLunListV2, H, W, c.Wwn(0x66), T, 0, c.ListOf<RM_OASLunListV2, RM_OASLunEntryV2>(4)),
    // Virtual ports, virtual machines, the LUN mount.
    ROW(RRM_VPCreate, H, W, c.Out<RM_VPortAttributes>(), c.Text("vport")),
    ROW(RRM_VPDelete, H, W, c.Wwn(0x66)),
    ROW(RRM_VPList, H, W, c.ListOf<RM_VirtualPortList, RM_VirtualPortEntry>()),
    ROW(RRM_VPListTargets, H, W, c.Wwn(0x66), c.ListOf<RM_TargetMappingList, RM_TargetMappingEntry>()),
    ROW(RRM_VPAutoGenGetNext, H, W, c.Rec(8), c.Rec(8)),
    ROW(RRM_VPAutoGenCreate, H, W, c.Out<RM_VPortAttributes>(), c.Text("vport")),
    ROW(RRM_VPGetAttributes, H, W, c.Wwn(0x66), c.Out<RM_VPortAttributes>()),
    ROW(RRM_VPReadyStatus, H, W, c.Word(0), c.Word(0)),
    ROW(RRM_VMGetHostInfo, H, W, c.Rec(772)),
    ROW(RRM_ListVM, H, W, c.List(4, 512)),
    ROW(RRM_GetVMInfo, H, W, c.Text16(u"vm-1"), c.Rec(1296)),
    ROW(RRM_GetVMFromVPort, H, W, c.Rec(16), c.Rec(512)),
    ROW(RRM_GetVPortFromVM, H, W, c.Text("vm-1"), c.List(4, 24)),
    ROW(RRM_MountRemoteLun, H, c.Rec(64), 64, reinterpret_cast<char16_t*>(c.Rec(512)), 1),
    // DCB, CEE and FCoE; the older chip's records.
    ROW(RRM_CEE_GetAddlParams, H, W, c.Rec(12)),
    ROW(RRM_GetEtsPgInfo, H, W, c.Rec(72)),
    ROW(RRM_SetEtsPgInfo, H, W, c.Rec(20)),
    ROW(RRM_GetFcoeFipParams, H, W, c.Rec(32)),
    ROW(RRM_SetFcoeFipParams, H, W, c.Rec(32)),
    ROW(RRM_GetFcfList, H, W, c.List(8, 40)),
    ROW(RRM_CNA_FCOE_GetFIPParams, H, W, c.Rec(12)),
    ROW(RRM_CNA_FCOE_SetFIPParams, H, W, c.Rec(12)),
    ROW(RRM_CNA_GetLLDP, H, W, c.Rec(40)),
    ROW(RRM_CNA_SetLLDP, H, W, c.Rec(40)),
    ROW(RRM_CNA_GetDCBX, H, W, c.Rec(24)),
    ROW(RRM_CNA_SetDCBX, H, W, c.Rec(24)),
    ROW(RRM_CNA_GetPGBandwidth, H, W, c.Rec(32), 0),
    ROW(RRM_CNA_SetPGBandwidth, H, W, c.Rec(32)),
    ROW(RRM_CNA_GetPGSetting, H, W, c.Rec(124), 0),
    ROW(RRM_CNA_SetPGSetting, H, W, c.Rec(124)),
    ROW(RRM_CNA_FCOE_GetFCFConnectList, H, W, c.Rec(32)),
    ROW(RRM_CNA_GetTLV, H, W, c.Rec(296), 0),
    ROW(RRM_CNA_SetTLV, H, W, c.Rec(296)),
    ROW(RRM_CNA_GetCEE_Params, H, W, c.Rec(1520)),
    ROW(RRM_CNA_SetCEE, H, W, c.Rec(1520)),
    ROW(RRM_CNA_FCOE_SetFCFConnectList, H, W, [&c] { uint8_t* l = c.Rec(32); l[1] = 1; return l; }()),
    ROW(RRM_CNA_FCOE_GetFcfList, H, W, c.List(8, 552)),
    ROW(RRM_CNA_GetPFC, H, W, c.Rec(60), 0),
    ROW(RRM_CNA_SetPFC, H, W, c.Rec(60)),
    ROW(RRM_CNA_GetPGPriorityBitmaps, H, W, c.Rec(32), 0),
    ROW(RRM_CNA_SetPGPriorityBitmaps, H, W, c.Rec(36)),
    ROW(RRM_CNA_GetQCN, H, W, c.Rec(228)),
    ROW(RRM_CNA_SetQCN, H, W, c.Rec(228)),
    // File transfer and firmware download (the local file is in the install folder).
    ROW(RRM_SendSoftwareResource, H, W, c.Text("fw.all"), c.Text("fw.all"), c.Text(kInstallFolder)),
    ROW(RRM_DownloadFirmware, H, W, c.Text("fw.all"), 0),
    ROW(RRM_DiagDownloadFirmware, H, W, c.Text("fw.all"), 0, c.Word(0)),
    ROW(RRM_QueryHBA, H, W),
    ROW(RRM_OstrelDownload, H, W, c.Text("fw.all"), 0),
    // Diagnostics.
    ROW(RRM_DiagRunPOST, H, W, c.Word(0)),
    ROW(RRM_DiagLoopBackTest, H, W, 1, 1, 0, c.Word(0)),
    ROW(RRM_DiagLoopBackTestV2, H, W, 1, 1, 0, c.Word(0), 0, c.Text("A5A5A5A5")),
    ROW(RRM_DiagLoopBackTestV3, H, W, 1, 1, 0, c.Word(0), 0, c.Text("A5A5A5A5")),
    ROW(RRM_DiagPciLoopBackTest, H, W, 1, 0, c.Word(0)),
    ROW(RRM_DiagPciLoopBackTestV2, H, W, 1, 0, c.Word(0), 0, c.Text("A5A5A5A5")),
    ROW(RRM_DiagEchoTest, H, W, T, 1, 0, c.Word(0)),
    ROW(RRM_DiagEchoTestV2, H, W, T, 1, 0, c.Word(0), 0, c.Text("A5A5A5A5")),
    ROW(RRM_DiagGetResults, H, W, 1, c.Out<RM_DiagResults>()),
    ROW(RRM_DiagCancelDiagnostic, H, W, 1),
    ROW(RRM_DiagReadPCIRegisters, H, W, c.Rec(256)),
    ROW(RRM_DiagReadPCIRegistersV2, H, W, c.Out<RM_PciRegistersV2>(),
        ops::PciClassProbe{[](ops::PciPortFacts& facts) {
                             facts.level = 2;
                             facts.deviceId = 0xF100;
                             return 0u;
                           },
                           [](uint32_t, uint32_t* value) {
                             *value = 0;
                             return 0u;
                           },
                           [](const ops::PciPortFacts&) { return 5u; }}),
    ROW(RRM_DiagGetWakeupParams, H, W, c.Rec(64)),
    ROW(RRM_DiagGetLoadListParams, H, W, c.Rec(6404)),
    ROW(RRM_DiagGetLoopMap, H, W, c.Rec(516)),
    ROW(RRM_DiagBeaconState, H, W, c.Word(0)),
    ROW(RRM_DiagBeacon, H, W, 1),
    // WWNs, VPD, features, dumps.
    ROW(RRM_GetWWNCapability, H, W, c.Word(0)),
    ROW(RRM_ReadWWN, H, W, 0, c.Rec(8), c.Rec(8), c.Word(0)),
    ROW(RRM_ChangeWWN, H, W, c.Wwn(0x11), c.Wwn(0x12), 0, c.Word(0)),
    ROW(RRM_RestoreWWN, H, W, 0, c.Word(0)),
    ROW(RRM_GetVPD, H, W, c.Rec(256), c.Word(256)),
    ROW(RRM_GetVPDV2, H, W, 0, c.Rec(256), c.Word(256)),
    ROW(RRM_GetHBAFeature, H, W, 1, c.Word(0)),
    ROW(RRM_GetHBAFeatureList, H, W, 64, c.Rec(64)),
    ROW(RRM_DeleteDumpFiles, H, W),
    ROW(RRM_GenerateDump, H, W),
    ROW(RRM_GenerateEfdDump, H, W, 1),
    ROW(RRM_GetDumpRetentionCount, H, W, c.Word(0)),
    ROW(RRM_SetDumpRetentionCount, H, W, 5),
    ROW(RRM_GetDumpDirectoryW, H, W, reinterpret_cast<char16_t*>(c.Rec(128)), 64),
    ROW(RRM_GetDumpDirectoryA, H, W, reinterpret_cast<char*>(c.Rec(64)), 64),
    ROW(RRM_SetDumpDirectory, H, W, c.Text("C:\\Dump")),
    ROW(RRM_GetDumpFileNames, H, W, reinterpret_cast<RM_DumpFileList*>(c.List(8, RM_DUMP_NAME_BYTES))),
    ROW(RRM_GetDumpFile, H, W, c.Text("a.dmp")),
    // The iSCSI initiator.
    ROW(RRM_iSCSI_GetTargets, H, W, 0, c.List(8, 516)),
    ROW(RRM_iSCSI_GetInitiatorProperties, H, W, c.Rec(2316), c.Rec(36)),
    ROW(RRM_iSCSI_GetSessions, H, W, c.Text("iqn.target"), c.List(8, 32)),
    ROW(RRM_iSCSI_GetSessionInfo, H, W, c.Text("iqn.target"), c.Rec(32), c.Rec(672)),
    ROW(RRM_iSCSI_GetLuns, H, W, c.Text("iqn.target"), c.List(8, 8)),
    ROW(RRM_iSCSI_GetLunProperties, H, W, c.Text("iqn.target"), 0, c.Rec(1516)),
    ROW(RRM_iSCSI_GetSendTargetPortalProperties, H, W, c.Rec(20), c.Rec(1572)),
    ROW(RRM_iSCSI_GetSendTargetPortals, H, W, c.List(8, 20)),
    ROW(RRM_iSCSI_GetTargetProperties, H, W, c.Text("iqn.target"), c.Rec(524)),
    ROW(RRM_iSCSI_GetTargetLoginAuthProperties, H, W, c.Text("iqn.target"), c.Rec(1544), c.Rec(4)),
    ROW(RRM_iSCSI_GetTargetPortals, H, W, c.Text("iqn.target"), c.List(8, 24)),
    ROW(RRM_iSCSI_SetSendTargetPortalProperties, H, W, c.Rec(20), c.Rec(1572)),
    ROW(RRM_iSCSI_SetTargetProperties, H, W, c.Text("iqn.target"), c.Rec(524)),
    ROW(RRM_iSCSI_SetTargetLoginAuthProperties, H, W, c.Text("iqn.target"), c.Rec(1544), c.Rec(4)),
    ROW(RRM_Ini_SetNetworkProperties, H, W, c.Rec(164)),
    ROW(RRM_iSCSI_AddSendTargetPortal, H, W, c.Rec(20), 0, c.Rec(4), c.Rec(1544)),
    ROW(RRM_iSCSI_AddTarget, H, W, 0, c.Text("iqn.target"), c.Rec(20), c.Rec(4), c.Rec(1544)),
    ROW(RRM_iSCSI_RemoveSendTargetPortal, H, W, c.Rec(20)),
    ROW(RRM_iSCSI_RemoveTarget, H, W, c.Text("iqn.target")),
    ROW(RRM_iSCSI_TargetLogin, H, W, c.Text("iqn.target"), 0, c.Rec(20), c.Rec(4), c.Rec(1544)),
    ROW(RRM_iSCSI_TargetLogout, H, W, c.Text("iqn.target"), c.Rec(32)),
    ROW(RRM_iSCSI_SetInitiatorProperties, H, W, c.Rec(2316)),
    ROW(RRM_iSCSI_GetPortStatistics, H, W, c.Rec(1308)),
    ROW(RRM_GetQoS, H, W, c.Rec(12)),
    ROW(RRM_SetQoS, H, W, c.Rec(12)),
    ROW(RRM_iSCSI_GetiSNSServers, H, W, c.List(8, 20)),
    ROW(RRM_iSCSI_AddiSNSServer, H, W, c.Rec(20)),
    ROW(RRM_iSCSI_RemoveiSNSServer, H, W, c.Rec(20)),
    ROW(RRM_iSCSI_SetiSNSState, H, W, 1),
    ROW(RRM_iSCSI_GetiSNSState, H, W, c.Rec(1)),
    ROW(RRM_iSCSI_DiscoveriSNSServersViaDHCP, H, W),
    ROW(RRM_Ini_GetARPTable, H, W, c.List(8, 28)),
    ROW(RRM_Ini_AddARPTableEntry, H, W, c.Rec(28)),
    ROW(RRM_Ini_DeleteARPTableEntry, H, W, c.Rec(28)),
    ROW(RRM_Ini_GetRouteTable, H, W, c.List(8, 52)),
    ROW(RRM_Ini_AddRouteTableEntry, H, W, c.Rec(52)),
    ROW(RRM_Ini_DeleteRouteTableEntry, H, W, c.Rec(52)),
    ROW(RRM_Ping, H, W, c.Rec(20), c.Rec(1)),
    ROW(RRM_Ini_GetNetworkProperties, H, W, c.Rec(164)),
    ROW(RRM_SetPortEnabled, H, W, 1, c.Word(0)),
    // DH-CHAP queries.
    ROW(RRM_GetAuthenticationConfig, H, W, c.Rec(40)),
    ROW(RRM_GetAuthenticationState, H, W, c.Rec(40)),
    // Event logs and target-mode statistics.
    ROW(RRM_CNA_GetEventLog, H, W, c.List(4, 524)),
    ROW(RRM_CNA_ClearEventLog, H, W),
    ROW(RRM_Get_VK_EventLogConfigDataAll, H, W, c.Rec(7220)),
    ROW(RRM_Set_VK_EventLogConfigDataModule, H, W, c.Rec(112)),
    ROW(RRM_Set_VK_EventLogTraceLevel, H, W, reinterpret_cast<const uint32_t*>(c.Rec(20))),
    ROW(RRM_Set_VK_DefaultLoggingConfig, H, W),
    ROW(RRM_GetComstarPortStatistics, H, W, c.Rec(384)),
    // PHY settings, cable tests, D_Port, the path test.
    ROW(RRM_SetPhyPortSpeedSettings, H, W, c.Text("10G"), 0, 0),
    ROW(RRM_DiagRunTDR, H, W, c.Word(0)),
    ROW(RRM_DiagSetNVP, H, W, 1),
    ROW(RRM_DiagDPortTest, H, W, c.Word(0)),
    ROW(RRM_DiagGetResultsDPort, H, W, 1, c.Out<RM_DiagResultsDPort>()),
    ROW(RRM_Test, H, W, [&c] {
      uint8_t* t = c.Rec(20);
      plat::StoreU32(t, 0, 64);
      plat::StoreU32(t, 4, 64);
      return t;
    }()),
    // Persistent bindings, boot, the older chip.
    ROW(RRM_SetPersistentBinding, H, W, 1, c.ListOf<RM_NodeInfoList, RM_NodeInfoEntry>()),
    ROW(RRM_RemovePersistentBinding, H, W, c.ListOf<RM_NodeInfoList, RM_NodeInfoEntry>()),
    ROW(RRM_RemoveAllPersistentBindings, H, W),
    ROW(RRM_GetBindingCapability, H, W, c.Word(0)),
    ROW(RRM_GetBindingSupport, H, W, 0, c.Word(0)),
    ROW(RRM_SetBindingSupport, H, W, 1),
    ROW(RRM_AutoPBState, H, W, c.Word(0)),
    ROW(RRM_AutoPBConfigure, H, W, 1),
    ROW(RRM_GetRangeValue, H, W, c.Rec(28)),
    ROW(RRM_SetBootBiosState, H, W, 1),
    ROW(RRM_SetNetbootParams, H, W, 1, c.Text("PXE")),
    ROW(RRM_GetBootParams, H, W, c.Out<BootParamsX86>(), 1),
    ROW(RRM_SetBootParams, H, W, c.Out<BootParamsX86>(), 1),
    ROW(RRM_GetOstrelParams, H, W, c.Rec(RM_OSTREL_PARAMS_SIZE)),
    ROW(RRM_SetOstrelParam, H, W, 1, 1),
    ROW(RRM_OstrelTest, H, W, 1),
    // Converged adapter configuration.
    ROW(RRM_SetPortProtocols, H, W, c.Rec(1092), 0),
    ROW(RRM_GetProtocolInfo, H, W, c.Rec(2456)),
    ROW(RRM_GetAdapterPersonalityInfo, H, W, c.List(16, 64), c.Word(0)),
    ROW(RRM_ChangeAdapterPersonality, H, W, c.Text("NIC")),
    ROW(RRM_SetAdapterAttribute, H, W, 1, c.Rec(4), 4),
    ROW(RRM_SetVNTagConfigInfo, H, W,
        [&c] {
          uint8_t* r = c.Rec(516);
          r[0] = 1;
          std::memcpy(r + 4, "C:\\vntag.cfg", 13);
          return r;
        }(),
        ops::RepositoryTransfer{[](std::string&) { return 0u; },
                                [&c](const std::string& name) {
                                  return RRM_SendSoftwareResource(c.host, c.Wwn(), name.c_str(), name.c_str(), "C:\\");
                                }}),
    ROW(RRM_GetVirtualFunctionList, H, W, c.List(4, 8)),
    ROW(RRM_GetVirtualFunctionProperties, H, W, 1, c.Rec(48)),
    ROW(RRM_StartDiscoveryDaemon, H, W),
    ROW(RRM_GetPriorityLevelList, H, W, c.Rec(24)),
    ROW(RRM_GetChannelMgmtCNAInfo, H, W, c.Rec(32)),
    ROW(RRM_SetChannelMgmtCNAInfo, H, W, c.Rec(32)),
    ROW(RRM_GetChannelMgmtPortInfo, H, W, c.Rec(2112)),
    ROW(RRM_SetChannelMgmtPortInfo, H, W, c.Rec(2112)),
    ROW(RRM_GetAdapterPortConfig, H, W, c.Rec(10932)),
    ROW(RRM_SetAdapterPortConfig, H, W, c.Rec(10932)),
    ROW(RRM_SetAdapterPortConfigDefaults, H, W),
    ROW(RRM_ListProfiles, H, W, c.List(12, 72, 8)),
    ROW(RRM_GetPortLinkReConfigInfo, H, W, c.Rec(1164)),
    ROW(RRM_SetPortLinkReConfigInfo, H, W, 1, 0),
    ROW(RRM_SetAriFuncs, H, W, 1),
    ROW(RRM_iSCSI_SetBootSession, H, W, c.Text("iqn.target"), c.Rec(32), 1),
};

#undef ROW
#undef H
#undef W
#undef T

// Operations of the table that another operation sends as part of its
// work: the row that reaches them.
const std::map<std::string, std::string> kReachedThrough = {
    {"RRM_Ini_GetNetworkPropertiesBasic", "RRM_Ini_GetNetworkProperties"},  // the older agents' record
};

// The exchange's own request of secure management: a 4-byte key.
uint32_t CallKeyRequest(GuardedCall& c) { return RequestAntiReplayKeyFromServer(c.host, c.Wwn(), 2, c.Rec(4)); }

// A reply block as it travels: the header of either form, the code and
// the reject codes, then every word from byte 16 on holding 'fill' (in the
// byte order given), 'size' bytes in all.
std::vector<uint8_t> Block(bool gs4, uint16_t code, uint8_t reason, uint8_t vendor, uint32_t fill, bool networkOrder,
                           uint32_t size) {
  std::vector<uint8_t> b(size, 0);
  const uint32_t word = networkOrder ? htonl(fill) : fill;
  for (uint32_t at = 16; at + 4 <= size; at += 4) std::memcpy(&b[at], &word, 4);
  const uint8_t header[16] = {static_cast<uint8_t>(gs4 ? 3 : 2), 0, 0, 0, 0x0A, 0x10,
                              static_cast<uint8_t>(gs4 ? 0x24 : 0x20), 0, static_cast<uint8_t>(code >> 8),
                              static_cast<uint8_t>(code), 0, 0, 0, reason, 0, vendor};
  std::memcpy(b.data(), header, std::min<uint32_t>(size, 16));
  return b;
}

struct ReplyCase {
  std::string name;
  std::vector<uint8_t> wire;
};

std::vector<ReplyCase> ReplyCases() {
  std::vector<ReplyCase> cases;
  std::mt19937 rng(41);
  auto random = [&](uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
  };
  for (uint32_t n : {0u, 3u, 8u, 15u}) cases.push_back({"raw " + std::to_string(n), random(n)});
  cases.push_back({"header only", Block(false, CT_RESPONSE_ACC, 0, 0, 0, true, 16)});
  const uint32_t fills[] = {0, 1, 3, 33, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
  for (bool gs4 : {false, true}) {
    for (uint32_t size : {112u, 252u, 1300u, 9216u}) {
      for (uint32_t fill : fills) {
        for (bool network : {true, false}) {
          if (!network && (fill == 0 || fill == 0xFFFFFFFF)) continue;
          const std::string what = std::string(gs4 ? "gs4 " : "gs3 ") + std::to_string(size) + " bytes of " +
                                   std::to_string(fill) + (network ? "" : " (host order)");
          cases.push_back({"accept " + what, Block(gs4, CT_RESPONSE_ACC, 0, 0, fill, network, size)});
          if (size <= 252) {
            cases.push_back({"reject 7 " + what, Block(gs4, CT_RESPONSE_RJT, kCtRejectVendor, 7, fill, network, size)});
            cases.push_back({"accept 0xFF/7 " + what, Block(gs4, CT_RESPONSE_ACC, kCtRejectVendor, 7, fill, network, size)});
          }
        }
      }
    }
  }
  for (int i = 0; i < 12; ++i) {
    const uint32_t size = i % 3 == 0 ? static_cast<uint32_t>(rng() % 9217) : static_cast<uint32_t>(16 + rng() % 600);
    std::vector<uint8_t> b = random(size);
    if (size >= 16 && i % 2 == 0) {
      const std::vector<uint8_t> head = Block(i % 4 == 0, CT_RESPONSE_ACC, 0, 0, 0, true, 16);
      std::copy(head.begin(), head.end(), b.begin());
    }
    cases.push_back({"random " + std::to_string(i), b});
  }
  return cases;
}

class ScriptedReplies : public RemoteFixture {
 protected:
  void SetUp() override {
    RemoteFixture::SetUp();
    // The local file the transfers send.
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstallFolder);
    const std::filesystem::path folder = plat::hostPath(kInstallFolder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "fw.all", std::ios::binary) << std::string(3000, 'x');
    agent.setHandler([this](const AgentRequest&) {
      std::lock_guard<std::mutex> lock(mu_);
      return AgentReply::raw(reply_);
    });
    ASSERT_EQ(agent.start(), 0u);
  }
  void TearDown() override {
    agent.stop();
    RemoteFixture::TearDown();
  }

  void Answer(const std::vector<uint8_t>& wire) {
    std::lock_guard<std::mutex> lock(mu_);
    reply_ = wire;
  }

  // Runs 'invoke' against every reply case.
  void RunOperation(const std::string& name, Invoke invoke) {
    for (const ReplyCase& reply : replies_) {
      Answer(reply.wire);
      GuardedCall call(agent.handle(), agent.address());
      invoke(call);
      const int broken = call.BrokenGuard();
      EXPECT_EQ(broken, -1) << name << " wrote past its record " << broken << " on reply \"" << reply.name << "\"";
      if (broken != -1) return;
    }
  }

  kvttest::TempRoot root_{"malformed-replies"};
  plat::FakeClock clock_{plat::FakeClock::Mode::AutoAdvance};
  plat::ScopedClock scoped_{clock_};
  ScriptedAgent agent;
  std::mutex mu_;
  std::vector<uint8_t> reply_;
  const std::vector<ReplyCase> replies_ = ReplyCases();
};

class MalformedReplies : public ScriptedReplies, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MalformedReplies, EveryOperationKeepsToItsCallersRecords) {
  std::map<std::string, Invoke> rows;
  for (const OpRow& row : kRows) rows[row.name] = row.invoke;
  rows["RequestAntiReplayKeyFromServer"] = CallKeyRequest;
  const std::span<const ClientOperation> operations = ClientOperations();
  for (size_t i = GetParam(); i < operations.size(); i += kShards) {
    std::string name = operations[i].name;
    if (auto through = kReachedThrough.find(name); through != kReachedThrough.end()) name = through->second;
    const auto row = rows.find(name);
    if (row == rows.end()) {
      ADD_FAILURE() << operations[i].name << " has no row: add how it is called";
      continue;
    }
    RunOperation(operations[i].name, row->second);
  }
  // Rows of operations that send no command of their own (they refuse
  // before sending, or send another operation's) run in the first shard.
  if (GetParam() != 0) return;
  std::set<std::string> listed;
  for (const ClientOperation& op : operations) listed.insert(op.name);
  for (const OpRow& row : kRows)
    if (!listed.count(row.name)) RunOperation(row.name, row.invoke);
}

// Each operation sends the command of the row that lists it: an operation
// that builds its request with another operation's entry (a copied call
// left unchanged) sends another code, which the tables alone cannot show.
TEST_F(ScriptedReplies, EveryOperationSendsTheCodeOfItsRow) {
  std::map<std::string, Invoke> rows;
  for (const OpRow& row : kRows) rows[row.name] = row.invoke;
  rows["RequestAntiReplayKeyFromServer"] = CallKeyRequest;
  // The version-2 requests are given no host, so no agent sees them; an
  // operation reached through another is sent only when the agent refuses
  // the other's request.
  const std::set<std::string> unseen = {"RRM_GetHbaAttributes2", "RRM_GetPortAttributes2", "RRM_GetPortStatistics2"};
  // The file the VN tag operation sends first.
  std::ofstream(plat::hostPath("C:\\vntag.cfg"), std::ios::binary) << std::string(200, 'v');
  // The management-host requests reach the agent through the process's
  // address table, which keeps the port of an earlier agent of this address.
  RemoveOOBAddressFromTable(agent.address());
  Answer(Block(false, CT_RESPONSE_ACC, 0, 0, 0, true, 1300));
  for (const ClientOperation& op : ClientOperations()) {
    if (unseen.count(op.name) || kReachedThrough.count(op.name)) continue;
    const auto row = rows.find(op.name);
    if (row == rows.end()) continue;  // EveryOperationKeepsToItsCallersRecords names it
    const size_t before = agent.requests().size();
    GuardedCall call(agent.handle(), agent.address());
    row->second(call);
    const std::vector<AgentRequest> sent = agent.requests();
    std::set<uint16_t> codes;
    for (size_t i = before; i < sent.size(); ++i) codes.insert(sent[i].commandCode);
    EXPECT_EQ(codes.count(op.code()), 1u) << op.name << " did not send " << std::hex << op.code() << "; sent "
                                          << codes.size() << " codes";
  }
}

// A profile list longer than the caller's room is its count and 7, as
// this host's own list answers; one that fits is copied.
TEST_F(ScriptedReplies, ProfilesBeyondTheRoomAnswerTheirCount) {
  constexpr uint32_t kListAt = 248, kEntryBytes = 72;
  std::vector<uint8_t> reply = Block(true, CT_RESPONSE_ACC, 0, 0, 0, true, kListAt + 12 + 3 * kEntryBytes);
  plat::StoreU32(reply.data(), kListAt + 8, htonl(3));
  Answer(reply);
  for (const uint32_t room : {2u, 3u}) {
    GuardedCall call(agent.handle(), agent.address());
    uint8_t* list = call.Rec(12 + room * kEntryBytes);
    plat::StoreU32(list, 8, room);
    EXPECT_EQ(RRM_ListProfiles(call.host, kWwn, list), room < 3 ? 7u : 0u) << room;
    EXPECT_EQ(plat::LoadU32(list, 8), 3u) << room;
    EXPECT_EQ(call.BrokenGuard(), -1) << room;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, MalformedReplies, ::testing::Range<uint32_t>(0, kShards));

}  // namespace
}  // namespace remote::testing
