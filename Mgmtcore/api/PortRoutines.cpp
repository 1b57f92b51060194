#include "api/PortRoutines.h"

#include "api/NotSupportedSeam.h"
#include "api/PortCore.h"
#include "cna/config/ConfigOperations.h"
#include "maint/diag/DiagOperations.h"
#include "vports/VirtualPorts.h"
#include "wwn/WwnManager.h"

namespace api {
namespace {

uint32_t* Id(int32_t* testId) { return reinterpret_cast<uint32_t*>(testId); }
uint32_t Count(int32_t value) { return static_cast<uint32_t>(value); }

// The diagnostics manager's bodies behind the local operations.
void InstallDiagnostics(PortRoutines& c) {
  c.readPciRegisters = diag::_IntDiagReadPCIRegisters;
  c.readPciRegistersV2 = diag::_IntDiagReadPCIRegistersV2;
  c.getLoopMap = diag::_IntDiagGetLoopMap;
  c.beacon = [](const uint8_t* wwn, int32_t on) { return diag::_IntDiagBeacon(wwn, Count(on)); };
  c.beaconState = diag::_IntDiagBeaconState;
  c.getWakeupParams = diag::_IntDiagGetWakeupParams;
  c.getLoadListParams = diag::_IntDiagGetLoadListParams;
  c.runPost = [](const uint8_t* wwn, int32_t* id) { return diag::_IntDiagRunPOST(wwn, Id(id)); };
  c.loopBackTest = [](const uint8_t* wwn, int32_t internal, int32_t count, int32_t stop, int32_t* id, int32_t,
                      const char*) {
    return diag::_IntDiagLoopBackTest(wwn, Count(internal), Count(count), Count(stop), Id(id));
  };
  c.loopBackTestV2 = [](const uint8_t* wwn, int32_t internal, int32_t count, int32_t stop, int32_t* id,
                        int32_t infinite, const char* pattern) {
    return diag::_IntDiagLoopBackTestV2(wwn, Count(internal), Count(count), Count(stop), Id(id), Count(infinite),
                                        pattern);
  };
  c.loopBackTestV3 = [](const uint8_t* wwn, int32_t kind, int32_t count, int32_t stop, int32_t* id, int32_t infinite,
                        const char* pattern) {
    return diag::_IntDiagLoopBackTestV3(wwn, Count(kind), Count(count), Count(stop), Id(id), Count(infinite),
                                        pattern);
  };
  c.pciLoopBackTest = [](const uint8_t* wwn, int32_t count, int32_t stop, int32_t* id, int32_t, const char*) {
    return diag::_IntDiagPciLoopBackTest(wwn, Count(count), Count(stop), Id(id));
  };
  c.pciLoopBackTestV2 = [](const uint8_t* wwn, int32_t count, int32_t stop, int32_t* id, int32_t infinite,
                           const char* pattern) {
    return diag::_IntDiagPciLoopBackTestV2(wwn, Count(count), Count(stop), Id(id), Count(infinite), pattern);
  };
  c.echoTest = [](const uint8_t* wwn, const uint8_t* to, int32_t count, int32_t stop, int32_t* id, int32_t,
                  const char*) { return diag::_IntDiagEchoTest(wwn, to, Count(count), Count(stop), Id(id)); };
  c.echoTestV2 = [](const uint8_t* wwn, const uint8_t* to, int32_t count, int32_t stop, int32_t* id,
                    int32_t infinite, const char* pattern) {
    return diag::_IntDiagEchoTestV2(wwn, to, Count(count), Count(stop), Id(id), Count(infinite), pattern);
  };
  c.getResults = [](const uint8_t* wwn, int32_t id, RM_DiagResults* results) {
    return diag::_IntDiagGetResults(wwn, Count(id), results);
  };
  c.cancelDiagnostic = [](const uint8_t* wwn, int32_t id) { return diag::_IntDiagCancelDiagnostic(wwn, Count(id)); };
  c.mdioSelfTest = [](const uint8_t* wwn, int32_t* id) { return diag::_IntDiagMDIOSelfTest(wwn, Id(id)); };
  c.runTdr = [](const uint8_t* wwn, int32_t* id) { return diag::_IntDiagRunTDR(wwn, Id(id)); };
  c.dportTest = [](const uint8_t* wwn, int32_t* id) { return diag::_IntDiagDPortTest(wwn, Id(id)); };
  c.dportGetResults = [](const uint8_t* wwn, int32_t id, RM_DiagResultsDPort* results) {
    return diag::_IntDPortGetResults(wwn, Count(id), results);
  };
}

// The NPIV routines of the storage features; the mounted check of a delete
// asks its inquiries through the local layer's SCSI routines.
void InstallVirtualPorts(PortRoutines& c) {
  c.vpCreate = storage::VPCreate;
  c.vpDelete = [](const uint8_t* wwn, const uint8_t* vport) {
    return storage::VPDelete(wwn, vport, [](const uint8_t* port, const uint8_t* vp, const uint8_t* target,
                                            uint64_t lun, uint8_t* response, uint32_t size) {
      uint8_t sense[32] = {};
      return Core().scsiInquiry(port, vp, target, lun, response, size, sense, sizeof sense);
    });
  };
  c.vpList = storage::VPList;
  c.vpListTargets = storage::VPListTargets;
  c.vpAutoGenGetNext = [](const uint8_t* wwn, char* wwpn, void* wwnn) {
    return storage::VPAutoGenGetNext(wwn, reinterpret_cast<uint8_t*>(wwpn), static_cast<uint8_t*>(wwnn));
  };
  c.vpAutoGenCreate = storage::VPAutoGenCreate;
  c.vpGetAttributes = storage::VPGetAttributes;
  c.vpReadyStatus = [](const uint8_t* wwn, uint32_t* checklist, int32_t* featureList) {
    return storage::VPReadyStatus(wwn, checklist, reinterpret_cast<uint32_t*>(featureList));
  };
}

// The WWN manager's operations.
void InstallWwnManagement(PortRoutines& c) {
  c.getWwnCapability = [](const uint8_t* wwn, int32_t* capability) {
    return wwn::_IntGetWWNCapability(wwn, reinterpret_cast<uint32_t*>(capability));
  };
  c.readWwn = [](const uint8_t* wwn, int32_t kind, uint8_t* wwpn, uint8_t* wwnn, int32_t* status) {
    return wwn::_IntReadWWN(wwn, Count(kind), wwpn, wwnn, status);
  };
  c.changeWwn = [](const uint8_t* wwn, const uint8_t* wwpn, const uint8_t* wwnn, int32_t flags, int32_t* status) {
    return wwn::_IntChangeWWN(wwn, wwpn, wwnn, Count(flags), status);
  };
  c.restoreWwn = [](const uint8_t* wwn, int32_t kind, int32_t* status) {
    return wwn::_IntRestoreWWN(wwn, kind, status);
  };
}

// Every routine, listed once: the seam's members and its defaults (the
// diagnostics manager's bodies, the WWN manager, NPIV and the converged
// layer's cable setting).
template <auto... Members>
struct RoutineSet {
  using Seam = core::ServiceSeam<PortRoutines, Members...>;
  static PortRoutines Defaults() {
    PortRoutines c = NotSupportedSeam<PortRoutines, Members...>::Defaults();
    InstallDiagnostics(c);
    InstallWwnManagement(c);
    InstallVirtualPorts(c);
    c.setNvp = cnaconfig::CRM_DiagSetNVP;
    return c;
  }
};

using Set =
    RoutineSet<&PortRoutines::readPciRegisters, &PortRoutines::readPciRegistersV2, &PortRoutines::getLoadListParams,
               &PortRoutines::getWakeupParams, &PortRoutines::getLoopMap, &PortRoutines::beacon,
               &PortRoutines::beaconState, &PortRoutines::runPost, &PortRoutines::loopBackTest,
               &PortRoutines::loopBackTestV2, &PortRoutines::loopBackTestV3, &PortRoutines::pciLoopBackTest,
               &PortRoutines::pciLoopBackTestV2, &PortRoutines::echoTest, &PortRoutines::echoTestV2,
               &PortRoutines::getResults, &PortRoutines::cancelDiagnostic, &PortRoutines::mdioSelfTest,
               &PortRoutines::runTdr, &PortRoutines::dportTest, &PortRoutines::dportGetResults, &PortRoutines::setNvp,
               &PortRoutines::getWwnCapability, &PortRoutines::readWwn, &PortRoutines::changeWwn,
               &PortRoutines::restoreWwn, &PortRoutines::vpCreate, &PortRoutines::vpDelete, &PortRoutines::vpList,
               &PortRoutines::vpListTargets, &PortRoutines::vpAutoGenGetNext, &PortRoutines::vpAutoGenCreate,
               &PortRoutines::vpGetAttributes, &PortRoutines::vpReadyStatus>;

Set::Seam& Seam() {
  static Set::Seam seam(Set::Defaults);
  return seam;
}

}  // namespace

void InstallPortRoutines(const PortRoutines& routines) { Seam().Install(routines); }

void ResetPortRoutines() { Seam().Reset(); }

const PortRoutines& Routines() { return Seam().Get(); }

}  // namespace api
