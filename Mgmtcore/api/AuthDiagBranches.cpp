// The remote branch's members for the DH-CHAP, diagnostic and virtual-port
// operations: the remote client's diagnostics, virtual ports and
// virtual-machine queries, and of the DH-CHAP commands its two queries
// (any other command code answers as a host that cannot be reached).
#include <cstring>
#include <vector>

#include "api/AuthDiagBranches.h"
#include "api/Branches.h"
#include "core/LocalAdapterTable.h"
#include "remote/fabric/FabricQueries.h"
#include "remote/ops/RemoteOps.h"

namespace api {
namespace {

constexpr uint16_t kAttributeDiagLevel = 0x0220;
constexpr uint16_t kAttributePciDeviceId = 0x020E;
constexpr uint16_t kAttributeModelName = 0x0219;
constexpr uint32_t kAttributeBufferBytes = 2864;

// The remote port's diagnostics level, PCI device id and model name, from
// its HBA attributes.
uint32_t RemotePciAttributes(RM_HostAddr host, HBA_WWN wwn, remote::ops::PciPortFacts& facts) {
  std::vector<uint8_t> buffer(kAttributeBufferBytes);
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  uint32_t size = kAttributeBufferBytes;
  if (uint32_t status = RM_GetHBAAttributes(host, wwn, list, &size); status != 0) return status;
  auto value = [&](uint16_t id, uint16_t& length) {
    uint32_t status = 0;
    const void* v = RM_GetAttributeValue(list, id, &length, &status);
    return status == 0 ? static_cast<const char*>(v) : nullptr;
  };
  uint16_t length = 0;
  if (const char* v = value(kAttributeDiagLevel, length); v != nullptr && length >= 4) std::memcpy(&facts.level, v, 4);
  if (const char* v = value(kAttributePciDeviceId, length); v != nullptr && length >= 4)
    std::memcpy(&facts.deviceId, v, 4);
  if (const char* v = value(kAttributeModelName, length); v != nullptr) facts.model.assign(v, strnlen(v, length));
  return 0;
}


}  // namespace

uint32_t RemoteAdapterClass(const remote::ops::PciPortFacts& facts) {
  for (const char* dual : core::kDualChannelModels)
    if (facts.model == dual) return 4;
  return facts.deviceId != 0 ? static_cast<uint32_t>(core::GetBoardClassFromFamily(facts.deviceId)) : 0;
}

// The two DH-CHAP queries the remote client sends, by their command code.
uint32_t RemoteBranch::dhchapAuthentication(RM_HostAddr host, HBA_WWN wwn, uint32_t code, void* record) {
  constexpr uint32_t kGetConfiguration = 0x01F0, kGetState = 0x01F6;
  if (code == kGetConfiguration) return RRM_GetAuthenticationConfig(host, wwn.wwn, record);
  if (code == kGetState) return RRM_GetAuthenticationState(host, wwn.wwn, record);
  return Unreachable(host);
}
uint32_t RemoteBranch::DiagReadPCIRegisters(RM_HostAddr host, HBA_WWN wwn, void* registers) {
  return RRM_DiagReadPCIRegisters(host, wwn.wwn, registers);
}
uint32_t RemoteBranch::DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN wwn, RM_PciRegistersV2* registers) {
  remote::ops::PciClassProbe probe;
  probe.attributes = [&](remote::ops::PciPortFacts& facts) { return RemotePciAttributes(host, wwn, facts); };
  probe.feature = [&](uint32_t feature, uint32_t* value) { return RM_GetHBAFeature(host, wwn, feature, value); };
  probe.deviceClass = RemoteAdapterClass;
  return RRM_DiagReadPCIRegistersV2(host, wwn.wwn, registers, probe);
}
uint32_t RemoteBranch::DiagGetLoadListParams(RM_HostAddr host, HBA_WWN wwn, void* loadList) {
  return RRM_DiagGetLoadListParams(host, wwn.wwn, loadList);
}
uint32_t RemoteBranch::DiagGetWakeupParams(RM_HostAddr host, HBA_WWN wwn, void* wakeup) {
  return RRM_DiagGetWakeupParams(host, wwn.wwn, wakeup);
}
uint32_t RemoteBranch::DiagGetLoopMap(RM_HostAddr host, HBA_WWN wwn, void* loopMap) {
  return RRM_DiagGetLoopMap(host, wwn.wwn, loopMap);
}
uint32_t RemoteBranch::DiagBeacon(RM_HostAddr host, HBA_WWN wwn, uint32_t state) {
  return RRM_DiagBeacon(host, wwn.wwn, state);
}
uint32_t RemoteBranch::DiagBeaconState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state) {
  return RRM_DiagBeaconState(host, wwn.wwn, state);
}
uint32_t RemoteBranch::DiagRunPOST(RM_HostAddr host, HBA_WWN wwn, uint32_t* result) {
  return RRM_DiagRunPOST(host, wwn.wwn, result);
}
uint32_t RemoteBranch::DiagLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count,
                                        uint8_t stopOnError, uint32_t* result) {
  return RRM_DiagLoopBackTest(host, wwn.wwn, type, count, stopOnError, result);
}
uint32_t RemoteBranch::DiagLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count,
                                          uint8_t stopOnError, uint32_t* result, uint8_t runForever,
                                          const char* pattern) {
  return RRM_DiagLoopBackTestV2(host, wwn.wwn, type, count, stopOnError, result, runForever, pattern);
}
uint32_t RemoteBranch::DiagLoopBackTestV3(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count,
                                          uint8_t stopOnError, uint32_t* result, uint8_t runForever,
                                          const char* pattern) {
  return RRM_DiagLoopBackTestV3(host, wwn.wwn, type, count, stopOnError, result, runForever, pattern);
}
uint32_t RemoteBranch::DiagPciLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                           uint32_t* result) {
  return RRM_DiagPciLoopBackTest(host, wwn.wwn, count, stopOnError, result);
}
uint32_t RemoteBranch::DiagPciLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                             uint32_t* result, uint8_t runForever, const char* pattern) {
  return RRM_DiagPciLoopBackTestV2(host, wwn.wwn, count, stopOnError, result, runForever, pattern);
}
uint32_t RemoteBranch::DiagEchoTest(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                    uint8_t stopOnError, uint32_t* result) {
  return RRM_DiagEchoTest(host, wwn.wwn, destination.wwn, count, stopOnError, result);
}
uint32_t RemoteBranch::DiagEchoTestV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                      uint8_t stopOnError, uint32_t* result, uint8_t runForever, const char* pattern) {
  return RRM_DiagEchoTestV2(host, wwn.wwn, destination.wwn, count, stopOnError, result, runForever, pattern);
}
uint32_t RemoteBranch::DiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t testId, RM_DiagResults* results) {
  return RRM_DiagGetResults(host, wwn.wwn, testId, results);
}
uint32_t RemoteBranch::DiagCancelDiagnostic(RM_HostAddr host, HBA_WWN wwn, uint32_t testId) {
  return RRM_DiagCancelDiagnostic(host, wwn.wwn, testId);
}
uint32_t RemoteBranch::DiagMDIOSelfTest(RM_HostAddr host, HBA_WWN wwn, uint32_t* result) {
  return RRM_DiagMDIOSelfTest(host, wwn.wwn, result);
}
// The remote test keeps its data on the remote host.
uint32_t RemoteBranch::DiagRunTDR(RM_HostAddr host, HBA_WWN wwn, uint32_t* result, void*) {
  return RRM_DiagRunTDR(host, wwn.wwn, result);
}
uint32_t RemoteBranch::DiagSetNVP(RM_HostAddr host, HBA_WWN wwn, uint32_t nvp) {
  return RRM_DiagSetNVP(host, wwn.wwn, nvp);
}
// The mode is not sent: the remote host chooses it.
uint32_t RemoteBranch::DiagDPortTest(RM_HostAddr host, HBA_WWN wwn, uint32_t, uint32_t* result) {
  return RRM_DiagDPortTest(host, wwn.wwn, result);
}
uint32_t RemoteBranch::DiagGetResultsDPort(RM_HostAddr host, HBA_WWN wwn, uint32_t testId,
                                           RM_DiagResultsDPort* results) {
  return RRM_DiagGetResultsDPort(host, wwn.wwn, testId, results);
}
uint32_t RemoteBranch::GetSymbolicNodeName(RM_HostAddr host, HBA_WWN nodeWwn, char* name) {
  return remote::fabric::GetSymbolicNodeName(host, nodeWwn.wwn, name);
}
uint32_t RemoteBranch::VPCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name) {
  return RRM_VPCreate(host, wwn.wwn, vport, name);
}
uint32_t RemoteBranch::VPDelete(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn) {
  return RRM_VPDelete(host, wwn.wwn, vportWwn.wwn);
}
uint32_t RemoteBranch::VPList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_VPList(host, wwn.wwn, list);
}
uint32_t RemoteBranch::VPListTargets(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* list) {
  return RRM_VPListTargets(host, wwn.wwn, vportWwn.wwn, list);
}
uint32_t RemoteBranch::VPAutoGenGetNext(RM_HostAddr host, HBA_WWN wwn, char* wwpn, void* wwnn) {
  return RRM_VPAutoGenGetNext(host, wwn.wwn, reinterpret_cast<uint8_t*>(wwpn), static_cast<uint8_t*>(wwnn));
}
uint32_t RemoteBranch::VPAutoGenCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name) {
  return RRM_VPAutoGenCreate(host, wwn.wwn, vport, name);
}
uint32_t RemoteBranch::VPGetAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* attributes) {
  return RRM_VPGetAttributes(host, wwn.wwn, vportWwn.wwn, attributes);
}
uint32_t RemoteBranch::VPReadyStatus(RM_HostAddr host, HBA_WWN wwn, uint32_t* checklist, uint32_t* ready) {
  return RRM_VPReadyStatus(host, wwn.wwn, checklist, ready);
}
uint32_t RemoteBranch::VMGetHostInfo(RM_HostAddr host, HBA_WWN wwn, void* info) {
  return RRM_VMGetHostInfo(host, wwn.wwn, info);
}
uint32_t RemoteBranch::ListVM(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_ListVM(host, wwn.wwn, list);
}
// The identifier is a UTF-16 text, as the list gives it.
uint32_t RemoteBranch::GetVMInfo(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* info) {
  return RRM_GetVMInfo(host, wwn.wwn, reinterpret_cast<const char16_t*>(vmName), info);
}
uint32_t RemoteBranch::GetVMFromVPort(RM_HostAddr host, HBA_WWN wwn, const void* vport, char* vmName) {
  return RRM_GetVMFromVPort(host, wwn.wwn, vport, vmName);
}
uint32_t RemoteBranch::GetVPortFromVM(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* vport) {
  return RRM_GetVPortFromVM(host, wwn.wwn, vmName, vport);
}

}  // namespace api
