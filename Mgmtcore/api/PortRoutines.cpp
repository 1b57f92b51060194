#include "api/PortRoutines.h"

#include "api/NotSupportedSeam.h"
#include "core/DiagPciRegisters.h"

namespace api {
namespace {

// Every routine, listed once: the seam's members and its defaults (a
// routine of a layer not built yet answers 2 and writes nothing; the PCI
// register reads are built).
template <auto... Members>
struct RoutineSet {
  using Seam = core::ServiceSeam<PortRoutines, Members...>;
  static PortRoutines Defaults() {
    PortRoutines c = NotSupportedSeam<PortRoutines, Members...>::Defaults();
    c.readPciRegisters = core::_IntDiagReadPCIRegisters;
    c.readPciRegistersV2 = core::_IntDiagReadPCIRegistersV2;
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
