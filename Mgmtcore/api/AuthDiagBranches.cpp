// The members of the branches for the DH-CHAP, diagnostic and
// virtual-port operations, and the CIM branch's WWN members. Neither the
// remote client nor the CIM client offers them yet: each answers as a host
// that cannot be reached.
#include "api/Branches.h"

namespace api {

uint32_t RemoteBranch::dhchapAuthentication(RM_HostAddr host, HBA_WWN, uint32_t, void*) { return Unreachable(host); }
uint32_t RemoteBranch::DiagReadPCIRegisters(RM_HostAddr host, HBA_WWN, void*) { return Unreachable(host); }
uint32_t RemoteBranch::DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN, RM_PciRegistersV2*) {
  return Unreachable(host);
}
uint32_t RemoteBranch::DiagGetLoadListParams(RM_HostAddr host, HBA_WWN, void*) { return Unreachable(host); }
uint32_t RemoteBranch::DiagGetWakeupParams(RM_HostAddr host, HBA_WWN, void*) { return Unreachable(host); }
uint32_t RemoteBranch::DiagGetLoopMap(RM_HostAddr host, HBA_WWN, void*) { return Unreachable(host); }
uint32_t RemoteBranch::DiagBeacon(RM_HostAddr host, HBA_WWN, uint32_t) { return Unreachable(host); }
uint32_t RemoteBranch::DiagBeaconState(RM_HostAddr host, HBA_WWN, uint32_t*) { return Unreachable(host); }
uint32_t RemoteBranch::DiagRunPOST(RM_HostAddr host, HBA_WWN, uint32_t*) { return Unreachable(host); }
uint32_t RemoteBranch::DiagLoopBackTest(RM_HostAddr host, HBA_WWN, uint8_t, uint32_t, uint8_t, uint32_t*) {
  return Unreachable(host);
}
uint32_t RemoteBranch::DiagLoopBackTestV2(RM_HostAddr host, HBA_WWN, uint8_t, uint32_t, uint8_t, uint32_t*, uint8_t,
                                          const char*) {
  return Unreachable(host);
}
uint32_t RemoteBranch::DiagLoopBackTestV3(RM_HostAddr host, HBA_WWN, uint32_t, uint32_t, uint8_t, uint32_t*, uint8_t,
                                          const char*) {
  return Unreachable(host);
}
uint32_t RemoteBranch::DiagPciLoopBackTest(RM_HostAddr host, HBA_WWN, uint32_t, uint8_t, uint32_t*) {
  return Unreachable(host);
}
uint32_t RemoteBranch::DiagPciLoopBackTestV2(RM_HostAddr host, HBA_WWN, uint32_t, uint8_t, uint32_t*, uint8_t,
                                             const char*) {
  return Unreachable(host);
}
uint32_t RemoteBranch::DiagEchoTest(RM_HostAddr host, HBA_WWN, HBA_WWN, uint32_t, uint8_t, uint32_t*) {
  return Unreachable(host);
}
uint32_t RemoteBranch::DiagEchoTestV2(RM_HostAddr host, HBA_WWN, HBA_WWN, uint32_t, uint8_t, uint32_t*, uint8_t,
                                      const char*) {
  return Unreachable(host);
}
uint32_t RemoteBranch::DiagGetResults(RM_HostAddr host, HBA_WWN, uint32_t, RM_DiagResults*) {
  return Unreachable(host);
}
uint32_t RemoteBranch::DiagCancelDiagnostic(RM_HostAddr host, HBA_WWN, uint32_t) { return Unreachable(host); }
uint32_t RemoteBranch::DiagMDIOSelfTest(RM_HostAddr host, HBA_WWN, uint32_t*) { return Unreachable(host); }
uint32_t RemoteBranch::DiagRunTDR(RM_HostAddr host, HBA_WWN, uint32_t*, void*) { return Unreachable(host); }
uint32_t RemoteBranch::DiagSetNVP(RM_HostAddr host, HBA_WWN, uint32_t) { return Unreachable(host); }
uint32_t RemoteBranch::DiagDPortTest(RM_HostAddr host, HBA_WWN, uint32_t, uint32_t*) { return Unreachable(host); }
uint32_t RemoteBranch::DiagGetResultsDPort(RM_HostAddr host, HBA_WWN, uint32_t, RM_DiagResultsDPort*) {
  return Unreachable(host);
}
uint32_t RemoteBranch::GetSymbolicNodeName(RM_HostAddr host, HBA_WWN, char*) { return Unreachable(host); }
uint32_t RemoteBranch::VPCreate(RM_HostAddr host, HBA_WWN, void*, const char*) { return Unreachable(host); }
uint32_t RemoteBranch::VPDelete(RM_HostAddr host, HBA_WWN, HBA_WWN) { return Unreachable(host); }
uint32_t RemoteBranch::VPList(RM_HostAddr host, HBA_WWN, void*) { return Unreachable(host); }
uint32_t RemoteBranch::VPListTargets(RM_HostAddr host, HBA_WWN, HBA_WWN, void*) { return Unreachable(host); }
uint32_t RemoteBranch::VPAutoGenGetNext(RM_HostAddr host, HBA_WWN, char*, void*) { return Unreachable(host); }
uint32_t RemoteBranch::VPAutoGenCreate(RM_HostAddr host, HBA_WWN, void*, const char*) { return Unreachable(host); }
uint32_t RemoteBranch::VPGetAttributes(RM_HostAddr host, HBA_WWN, HBA_WWN, void*) { return Unreachable(host); }
uint32_t RemoteBranch::VPReadyStatus(RM_HostAddr host, HBA_WWN, uint32_t*, uint32_t*) { return Unreachable(host); }
uint32_t RemoteBranch::VMGetHostInfo(RM_HostAddr host, HBA_WWN, void*) { return Unreachable(host); }
uint32_t RemoteBranch::ListVM(RM_HostAddr host, HBA_WWN, void*) { return Unreachable(host); }
uint32_t RemoteBranch::GetVMInfo(RM_HostAddr host, HBA_WWN, const char*, void*) { return Unreachable(host); }
uint32_t RemoteBranch::GetVMFromVPort(RM_HostAddr host, HBA_WWN, const void*, char*) { return Unreachable(host); }
uint32_t RemoteBranch::GetVPortFromVM(RM_HostAddr host, HBA_WWN, const char*, void*) { return Unreachable(host); }

uint32_t CimBranch::DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN, RM_PciRegistersV2*) { return Unreachable(host); }
uint32_t CimBranch::DiagGetLoadListParams(RM_HostAddr host, HBA_WWN, void*) { return Unreachable(host); }
uint32_t CimBranch::DiagBeacon(RM_HostAddr host, HBA_WWN, uint32_t) { return Unreachable(host); }
uint32_t CimBranch::DiagBeaconState(RM_HostAddr host, HBA_WWN, uint32_t*) { return Unreachable(host); }
uint32_t CimBranch::DiagRunPOST(RM_HostAddr host, HBA_WWN, uint32_t*) { return Unreachable(host); }
uint32_t CimBranch::StartCimLoopbackTest(RM_HostAddr host, HBA_WWN, uint32_t, uint32_t, uint8_t, uint32_t*, uint8_t,
                                         const char*) {
  return Unreachable(host);
}
uint32_t CimBranch::DiagEchoTestV2(RM_HostAddr host, HBA_WWN, HBA_WWN, uint32_t, uint8_t, uint32_t*, uint8_t,
                                   const char*) {
  return Unreachable(host);
}
uint32_t CimBranch::DiagGetResults(RM_HostAddr host, HBA_WWN, uint32_t, RM_DiagResults*) { return Unreachable(host); }
uint32_t CimBranch::DiagCancelDiagnostic(RM_HostAddr host) { return Unreachable(host); }
uint32_t CimBranch::DiagDPortTest(RM_HostAddr host, HBA_WWN, uint32_t*) { return Unreachable(host); }
uint32_t CimBranch::DiagGetResultsDPort(RM_HostAddr host, HBA_WWN, uint32_t, RM_DiagResultsDPort*) {
  return Unreachable(host);
}
uint32_t CimBranch::GetWWNCapability(RM_HostAddr host, HBA_WWN, uint32_t*) { return Unreachable(host); }
uint32_t CimBranch::ReadWWN(RM_HostAddr host, HBA_WWN, uint32_t, HBA_WWN*, HBA_WWN*, uint32_t*) {
  return Unreachable(host);
}
uint32_t CimBranch::ChangeWWN(RM_HostAddr host, HBA_WWN, HBA_WWN, HBA_WWN, uint32_t, uint32_t*) {
  return Unreachable(host);
}
uint32_t CimBranch::RestoreWWN(RM_HostAddr host, HBA_WWN, uint32_t, uint32_t*) { return Unreachable(host); }
uint32_t CimBranch::VPList(RM_HostAddr host, HBA_WWN, void*) { return Unreachable(host); }
uint32_t CimBranch::VPListTargets(RM_HostAddr host, HBA_WWN, HBA_WWN, void*) { return Unreachable(host); }
uint32_t CimBranch::VPGetAttributes(RM_HostAddr host, HBA_WWN, HBA_WWN, void*) { return Unreachable(host); }

}  // namespace api
