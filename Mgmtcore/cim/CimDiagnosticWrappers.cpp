// A port's diagnostics on a CIM host: the power-on self test and a loopback
// batch (each starts a provider job and hands back its name), a job's
// results by that name, and the port beacon. One method call each; the
// method fills the caller's buffer, record or variable itself.
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrappers.h"

namespace cim {

using kvtcim::String;
using W = CimWrapperId;

uint32_t CimDiagRunPOST(CIMCredentials entry, RM_HostAddr, HBA_WWN wwn, char* jobName) {
  return RunCimWrapper(W::CimDiagRunPOST, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.DiagRunPOST(port, jobName);
                       }});
}

uint32_t CimDiagLoopBackTest(CIMCredentials entry, RM_HostAddr, HBA_WWN wwn, uint32_t kind, uint32_t frames,
                             uint8_t haltOnError, char* jobName, uint8_t runUntilCancelled, const char* pattern) {
  return RunCimWrapper(W::CimDiagLoopBackTest, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.DiagLoopBackTest(port, static_cast<int32_t>(kind), frames, haltOnError, jobName,
                                                   runUntilCancelled, pattern);
                       }});
}

uint32_t CimDiagGetResults(CIMCredentials entry, const char* jobName, RM_DiagResults* results) {
  return RunCimWrapper(W::CimDiagGetResults, entry, nullptr, {.attempt = [&](CimClientApi& s, const String&) {
                         return s.DiagGetResults(jobName, *results);
                       }});
}

uint32_t CimDiagBeaconState(CIMCredentials entry, HBA_WWN wwn, uint32_t* state) {
  return RunCimWrapper(W::CimDiagBeaconState, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.DiagGetBeaconState(port, *state);
                       }});
}

uint32_t CimDiagBeacon(CIMCredentials entry, HBA_WWN wwn, int32_t state) {
  return RunCimWrapper(W::CimDiagBeacon, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         return s.DiagSetBeaconState(port, static_cast<uint32_t>(state));
                       }});
}

}  // namespace cim
