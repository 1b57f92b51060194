// The RM_ operations of the DH-CHAP and diagnostic families: one row each
// (variant and argument checks), the legs beside it. The only steps of
// their own: the version-2 PCI record is cleared before it is routed, and a
// run-forever flag turns the count passed on into -1 (all bits set: a test
// that runs until it is cancelled); the zero-count check sees the caller's
// count.
#include <cstdint>
#include <cstring>

#include "api/Branches.h"
#include "api/FrontTable.h"
#include "api/Status.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

namespace {

constexpr CheckStep kOutNull4{ArgumentCheck::NullOut, kStatusInvalidArgument};
constexpr CheckStep kOutNull186{ArgumentCheck::NullOut, kStatusNullBuffer};
constexpr CheckStep kCountZero4{ArgumentCheck::ZeroCount, kStatusInvalidArgument};
constexpr CheckStep kDestinationZero4{ArgumentCheck::ZeroDestination, kStatusInvalidArgument};

// The two authentication reads reach another host through the remote
// authentication request; the settings change only on this host's ports.
constexpr uint32_t kAuthGetConfiguration = 496;
constexpr uint32_t kAuthGetState = 502;

constexpr FrontRow kRows[] = {
    {"RM_GetAuthenticationConfig", Variant::WithoutCim},
    {"RM_SetAuthenticationConfig", Variant::LocalOnly, {}, kStatusLocalOnly},
    {"RM_DeleteAuthenticationConfig", Variant::LocalOnly, {}, kStatusLocalOnly},
    {"RM_InitiateAuthentication", Variant::LocalOnly, {}, kStatusLocalOnly},
    {"RM_GetAuthenticationPassWord", Variant::LocalOnly, {}, kStatusLocalOnly},
    {"RM_SetAuthenticationPassWord", Variant::LocalOnly, {}, kStatusLocalOnly},
    {"RM_GetAuthenticationState", Variant::WithoutCim},
    {"RM_GetAuthConfigList", Variant::LocalOnly, {}, kStatusLocalOnly},

    {"RM_DiagReadPCIRegisters", Variant::CimRefused, {kOutNull4}},
    {"RM_DiagReadPCIRegistersV2", Variant::Full, {kOutNull186}},
    {"RM_DiagGetLoadListParams", Variant::Full, {kOutNull4}},
    {"RM_DiagGetWakeupParams", Variant::WithoutCim, {kOutNull4}},
    {"RM_DiagGetLoopMap", Variant::CimRefused, {kOutNull4}},
    {"RM_DiagBeacon", Variant::Full},
    {"RM_DiagBeaconState", Variant::Full, {kOutNull4}},
    {"RM_DiagRunPOST", Variant::Full, {kOutNull4}},
    {"RM_DiagLoopBackTest", Variant::WithoutCim, {kOutNull4, kCountZero4}},
    {"RM_DiagLoopBackTestV2", Variant::WithoutCim, {kOutNull4, kCountZero4}},
    {"RM_DiagLoopBackTestV3", Variant::Full, {kOutNull4, kCountZero4}},
    {"RM_DiagPciLoopBackTest", Variant::WithoutCim, {kOutNull4, kCountZero4}},
    {"RM_DiagPciLoopBackTestV2", Variant::Full, {kOutNull4, kCountZero4}},
    {"RM_DiagEchoTest", Variant::CimRefused, {kOutNull4, kCountZero4, kDestinationZero4}},
    {"RM_DiagEchoTestV2", Variant::Full, {kOutNull4, kCountZero4, kDestinationZero4}},
    {"RM_DiagGetResults", Variant::Full, {kOutNull4}},
    {"RM_DiagCancelDiagnostic", Variant::Full},
    {"RM_DiagMDIOSelfTest", Variant::WithoutCim, {kOutNull4}},
    {"RM_DiagRunTDR", Variant::WithoutCim, {kOutNull4}},
    {"RM_DiagSetNVP", Variant::WithoutCim},
    {"RM_DiagDPortTest", Variant::Full},
    {"RM_DiagGetResultsDPort", Variant::Full},
};

consteval const FrontRow& Row(std::string_view name) { return FindRow(kRows, name); }

constexpr uint32_t kRunForeverCount = 0xFFFFFFFFu;
// The PCI loopback is test type 10 of the CIM loopback route.
constexpr uint32_t kCimPciLoopbackType = 10;

uint32_t CountToPass(uint32_t count, uint8_t runForever) { return runForever != 0 ? kRunForeverCount : count; }

int32_t* AsTestId(uint32_t* result) { return reinterpret_cast<int32_t*>(result); }
int32_t AsInt(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace

// ---- DH-CHAP -----------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_GetAuthenticationConfig(RM_HostAddr host, HBA_WWN wwn, void* config) {
  return RouteRow(Row("RM_GetAuthenticationConfig"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetAuthenticationConfig(wwn, config); },
                   .remote = [&] { return Remote().dhchapAuthentication(host, wwn, kAuthGetConfiguration, config); }});
}

KVT_EXPORT RM_STATUS RM_SetAuthenticationConfig(RM_HostAddr host, HBA_WWN wwn, void* config, void* password) {
  return RouteRow(Row("RM_SetAuthenticationConfig"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_SetAuthenticationConfig(wwn, config, password); }});
}

KVT_EXPORT RM_STATUS RM_DeleteAuthenticationConfig(RM_HostAddr host, HBA_WWN wwn, HBA_WWN remoteWwn, void* password) {
  return RouteRow(Row("RM_DeleteAuthenticationConfig"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_DeleteAuthenticationConfig(wwn, remoteWwn, password); }});
}

KVT_EXPORT RM_STATUS RM_InitiateAuthentication(RM_HostAddr host, HBA_WWN wwn, HBA_WWN remoteWwn) {
  return RouteRow(Row("RM_InitiateAuthentication"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_InitiateAuthentication(wwn, remoteWwn); }});
}

KVT_EXPORT RM_STATUS RM_GetAuthenticationPassWord(RM_HostAddr host, HBA_WWN wwn, void* password) {
  return RouteRow(Row("RM_GetAuthenticationPassWord"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetAuthenticationPassWord(wwn, password); }});
}

KVT_EXPORT RM_STATUS RM_SetAuthenticationPassWord(RM_HostAddr host, HBA_WWN wwn, void* password) {
  return RouteRow(Row("RM_SetAuthenticationPassWord"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_SetAuthenticationPassWord(wwn, password); }});
}

KVT_EXPORT RM_STATUS RM_GetAuthenticationState(RM_HostAddr host, HBA_WWN wwn, void* state) {
  return RouteRow(Row("RM_GetAuthenticationState"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetAuthenticationState(wwn, state); },
                   .remote = [&] { return Remote().dhchapAuthentication(host, wwn, kAuthGetState, state); }});
}

KVT_EXPORT RM_STATUS RM_GetAuthConfigList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(Row("RM_GetAuthConfigList"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetAuthConfigList(wwn, list); }});
}

// ---- Diagnostics ---------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_DiagReadPCIRegisters(RM_HostAddr host, HBA_WWN wwn, void* registers) {
  return RouteRow(Row("RM_DiagReadPCIRegisters"), host, wwn.wwn, {.out = registers},
                  {.local = [&] { return LRM_DiagReadPCIRegisters(wwn, registers); },
                   .remote = [&] { return Remote().DiagReadPCIRegisters(host, wwn, registers); }});
}

KVT_EXPORT RM_STATUS RM_DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN wwn, RM_PciRegistersV2* registers) {
  const FrontRow& row = Row("RM_DiagReadPCIRegistersV2");
  if (const uint32_t refused = CheckArguments(row, {.out = registers}); refused != 0) return refused;
  std::memset(registers, 0, sizeof *registers);
  return RouteRow(row, host, wwn.wwn, {.out = registers},
                  {.cim = [&] { return Cim().DiagReadPCIRegistersV2(host, wwn, registers); },
                   .local = [&] { return LRM_DiagReadPCIRegistersV2(wwn, registers); },
                   .remote = [&] { return Remote().DiagReadPCIRegistersV2(host, wwn, registers); }});
}

KVT_EXPORT RM_STATUS RM_DiagGetLoadListParams(RM_HostAddr host, HBA_WWN wwn, void* loadList) {
  return RouteRow(Row("RM_DiagGetLoadListParams"), host, wwn.wwn, {.out = loadList},
                  {.cim = [&] { return Cim().DiagGetLoadListParams(host, wwn, loadList); },
                   .local = [&] { return LRM_DiagGetLoadListParams(wwn, loadList); },
                   .remote = [&] { return Remote().DiagGetLoadListParams(host, wwn, loadList); }});
}

KVT_EXPORT RM_STATUS RM_DiagGetWakeupParams(RM_HostAddr host, HBA_WWN wwn, void* wakeup) {
  return RouteRow(Row("RM_DiagGetWakeupParams"), host, wwn.wwn, {.out = wakeup},
                  {.local = [&] { return LRM_DiagGetWakeupParams(wwn, wakeup); },
                   .remote = [&] { return Remote().DiagGetWakeupParams(host, wwn, wakeup); }});
}

KVT_EXPORT RM_STATUS RM_DiagGetLoopMap(RM_HostAddr host, HBA_WWN wwn, void* loopMap) {
  return RouteRow(Row("RM_DiagGetLoopMap"), host, wwn.wwn, {.out = loopMap},
                  {.local = [&] { return LRM_DiagGetLoopMap(wwn, loopMap); },
                   .remote = [&] { return Remote().DiagGetLoopMap(host, wwn, loopMap); }});
}

KVT_EXPORT RM_STATUS RM_DiagBeacon(RM_HostAddr host, HBA_WWN wwn, uint32_t state) {
  return RouteRow(Row("RM_DiagBeacon"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().DiagBeacon(host, wwn, state); },
                   .local = [&] { return LRM_DiagBeacon(wwn, AsInt(state)); },
                   .remote = [&] { return Remote().DiagBeacon(host, wwn, state); }});
}

KVT_EXPORT RM_STATUS RM_DiagBeaconState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state) {
  return RouteRow(Row("RM_DiagBeaconState"), host, wwn.wwn, {.out = state},
                  {.cim = [&] { return Cim().DiagBeaconState(host, wwn, state); },
                   .local = [&] { return LRM_DiagBeaconState(wwn, state); },
                   .remote = [&] { return Remote().DiagBeaconState(host, wwn, state); }});
}

KVT_EXPORT RM_STATUS RM_DiagRunPOST(RM_HostAddr host, HBA_WWN wwn, uint32_t* result) {
  return RouteRow(Row("RM_DiagRunPOST"), host, wwn.wwn, {.out = result},
                  {.cim = [&] { return Cim().DiagRunPOST(host, wwn, result); },
                   .local = [&] { return LRM_DiagRunPOST(wwn, AsTestId(result)); },
                   .remote = [&] { return Remote().DiagRunPOST(host, wwn, result); }});
}

KVT_EXPORT RM_STATUS RM_DiagLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count,
                                         uint8_t stopOnError, uint32_t* result) {
  return RouteRow(
      Row("RM_DiagLoopBackTest"), host, wwn.wwn, {.out = result, .count = count},
      {.local = [&] { return LRM_DiagLoopBackTest(wwn, type, AsInt(count), stopOnError, AsTestId(result)); },
       .remote = [&] { return Remote().DiagLoopBackTest(host, wwn, type, count, stopOnError, result); }});
}

KVT_EXPORT RM_STATUS RM_DiagLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count,
                                           uint8_t stopOnError, uint32_t* result, uint8_t runForever,
                                           const char* pattern) {
  const uint32_t passed = CountToPass(count, runForever);
  return RouteRow(Row("RM_DiagLoopBackTestV2"), host, wwn.wwn, {.out = result, .count = count},
                  {.local =
                       [&] {
                         return LRM_DiagLoopBackTestV2(wwn, type, AsInt(passed), stopOnError, AsTestId(result),
                                                       runForever, pattern);
                       },
                   .remote =
                       [&] {
                         return Remote().DiagLoopBackTestV2(host, wwn, type, passed, stopOnError, result, runForever,
                                                            pattern);
                       }});
}

// A CIM host gets the caller's count: its route runs the test itself.
KVT_EXPORT RM_STATUS RM_DiagLoopBackTestV3(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count,
                                           uint8_t stopOnError, uint32_t* result, uint8_t runForever,
                                           const char* pattern) {
  const uint32_t passed = CountToPass(count, runForever);
  return RouteRow(
      Row("RM_DiagLoopBackTestV3"), host, wwn.wwn, {.out = result, .count = count},
      {.cim =
           [&] { return Cim().StartCimLoopbackTest(host, wwn, type, count, stopOnError, result, runForever, pattern); },
       .local =
           [&] {
             return LRM_DiagLoopBackTestV3(wwn, AsInt(type), AsInt(passed), stopOnError, AsTestId(result), runForever,
                                           pattern);
           },
       .remote =
           [&] {
             return Remote().DiagLoopBackTestV3(host, wwn, type, passed, stopOnError, result, runForever, pattern);
           }});
}

KVT_EXPORT RM_STATUS RM_DiagPciLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                            uint32_t* result) {
  return RouteRow(Row("RM_DiagPciLoopBackTest"), host, wwn.wwn, {.out = result, .count = count},
                  {.local = [&] { return LRM_DiagPciLoopBackTest(wwn, AsInt(count), stopOnError, AsTestId(result)); },
                   .remote = [&] { return Remote().DiagPciLoopBackTest(host, wwn, count, stopOnError, result); }});
}

KVT_EXPORT RM_STATUS RM_DiagPciLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                              uint32_t* result, uint8_t runForever, const char* pattern) {
  const uint32_t passed = CountToPass(count, runForever);
  return RouteRow(
      Row("RM_DiagPciLoopBackTestV2"), host, wwn.wwn, {.out = result, .count = count},
      {.cim =
           [&] {
             return Cim().StartCimLoopbackTest(host, wwn, kCimPciLoopbackType, passed, stopOnError, result, runForever,
                                               pattern);
           },
       .local =
           [&] {
             return LRM_DiagPciLoopBackTestV2(wwn, AsInt(passed), stopOnError, AsTestId(result), runForever, pattern);
           },
       .remote =
           [&] {
             return Remote().DiagPciLoopBackTestV2(host, wwn, passed, stopOnError, result, runForever, pattern);
           }});
}

KVT_EXPORT RM_STATUS RM_DiagEchoTest(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                     uint8_t stopOnError, uint32_t* result) {
  return RouteRow(
      Row("RM_DiagEchoTest"), host, wwn.wwn, {.out = result, .count = count, .destination = destination.wwn},
      {.local = [&] { return LRM_DiagEchoTest(wwn, destination, AsInt(count), stopOnError, AsTestId(result)); },
       .remote = [&] { return Remote().DiagEchoTest(host, wwn, destination, count, stopOnError, result); }});
}

KVT_EXPORT RM_STATUS RM_DiagEchoTestV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                       uint8_t stopOnError, uint32_t* result, uint8_t runForever, const char* pattern) {
  const uint32_t passed = CountToPass(count, runForever);
  return RouteRow(
      Row("RM_DiagEchoTestV2"), host, wwn.wwn, {.out = result, .count = count, .destination = destination.wwn},
      {.cim =
           [&] {
             return Cim().DiagEchoTestV2(host, wwn, destination, passed, stopOnError, result, runForever, pattern);
           },
       .local =
           [&] {
             return LRM_DiagEchoTestV2(wwn, destination, AsInt(passed), stopOnError, AsTestId(result), runForever,
                                       pattern);
           },
       .remote =
           [&] {
             return Remote().DiagEchoTestV2(host, wwn, destination, passed, stopOnError, result, runForever, pattern);
           }});
}

KVT_EXPORT RM_STATUS RM_DiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t testId, RM_DiagResults* results) {
  return RouteRow(Row("RM_DiagGetResults"), host, wwn.wwn, {.out = results},
                  {.cim = [&] { return Cim().DiagGetResults(host, wwn, testId, results); },
                   .local = [&] { return LRM_DiagGetResults(wwn, AsInt(testId), results); },
                   .remote = [&] { return Remote().DiagGetResults(host, wwn, testId, results); }});
}

KVT_EXPORT RM_STATUS RM_DiagCancelDiagnostic(RM_HostAddr host, HBA_WWN wwn, uint32_t testId) {
  return RouteRow(Row("RM_DiagCancelDiagnostic"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().DiagCancelDiagnostic(host); },
                   .local = [&] { return LRM_DiagCancelDiagnostic(wwn, AsInt(testId)); },
                   .remote = [&] { return Remote().DiagCancelDiagnostic(host, wwn, testId); }});
}

KVT_EXPORT RM_STATUS RM_DiagMDIOSelfTest(RM_HostAddr host, HBA_WWN wwn, uint32_t* result) {
  return RouteRow(Row("RM_DiagMDIOSelfTest"), host, wwn.wwn, {.out = result},
                  {.local = [&] { return LRM_DiagMDIOSelfTest(wwn, AsTestId(result)); },
                   .remote = [&] { return Remote().DiagMDIOSelfTest(host, wwn, result); }});
}

KVT_EXPORT RM_STATUS RM_DiagRunTDR(RM_HostAddr host, HBA_WWN wwn, uint32_t* result, void* tdrData) {
  return RouteRow(Row("RM_DiagRunTDR"), host, wwn.wwn, {.out = result},
                  {.local = [&] { return LRM_DiagRunTDR(wwn, AsTestId(result), reinterpret_cast<uintptr_t>(tdrData)); },
                   .remote = [&] { return Remote().DiagRunTDR(host, wwn, result, tdrData); }});
}

KVT_EXPORT RM_STATUS RM_DiagSetNVP(RM_HostAddr host, HBA_WWN wwn, uint32_t nvp) {
  return RouteRow(Row("RM_DiagSetNVP"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_DiagSetNVP(wwn, AsInt(nvp)); },
                   .remote = [&] { return Remote().DiagSetNVP(host, wwn, nvp); }});
}

// The CIM route takes no test mode.
KVT_EXPORT RM_STATUS RM_DiagDPortTest(RM_HostAddr host, HBA_WWN wwn, uint32_t mode, uint32_t* result) {
  return RouteRow(Row("RM_DiagDPortTest"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().DiagDPortTest(host, wwn, result); },
                   .local = [&] { return LRM_DiagDPortTest(wwn, AsInt(mode), AsTestId(result)); },
                   .remote = [&] { return Remote().DiagDPortTest(host, wwn, mode, result); }});
}

KVT_EXPORT RM_STATUS RM_DiagGetResultsDPort(RM_HostAddr host, HBA_WWN wwn, uint32_t testId,
                                            RM_DiagResultsDPort* results) {
  return RouteRow(Row("RM_DiagGetResultsDPort"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().DiagGetResultsDPort(host, wwn, testId, results); },
                   .local = [&] { return LRM_DiagGetResultsDPort(wwn, AsInt(testId), results); },
                   .remote = [&] { return Remote().DiagGetResultsDPort(host, wwn, testId, results); }});
}
