// The CIM branch: every member is the CIM route of its operation. The
// routes of the pattern are generated from CimRoutes.def; the ones below it
// check arguments of their own, share one route, or build the caller's
// records from their wrappers' answers (cim/CimRouteLists.h, the feature
// list cim/CimFeatureList.h, the diagnostics cim/CimDiagnostics.h).
#include <cctype>
#include <cstring>

#include "api/Branches.h"
#include "cim/CimDiagnostics.h"
#include "cim/CimFeatureList.h"
#include "cim/CimRoute.h"
#include "cim/CimRouteLists.h"
#include "cim/CimWrapperCalls.h"

namespace api {
namespace {

using cim::RouteToCim;
using cim::Wrappers;

// The provider takes part in a firmware verification from major version 2;
// the converged adapters' provider never does.
constexpr uint16_t kVerifyingProviderMajor = 2;

// The dump type a CIM host takes a core dump of.
constexpr char kCoreDumpType[] = "down";

// RM_GetDriverParams and RM_GetDriverParamsGlobal: one route, the global
// flag after the WWN.
uint32_t RouteCimGetDriverParams(RM_HostAddr host, HBA_WWN wwn, uint8_t global, RM_DriverParamEntry* entries,
                                 uint32_t* count) {
  const uint8_t flag = global != 0 ? 1 : 0;
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    return Wrappers().CimGetDriverParams(entry, wwn, flag, entries, count);
  });
}

}  // namespace

#define KVT_CIM_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__
#define KVT_CIM_ROUTE(member, wrapper, parameters, arguments)                                      \
  uint32_t CimBranch::member parameters {                                                           \
    return RouteToCim(host, [&](const CIMCredentials& entry) {                                      \
      return Wrappers().wrapper(entry KVT_CIM_ARGUMENTS arguments);                                 \
    });                                                                                             \
  }
#include "api/CimRoutes.def"
#undef KVT_CIM_ROUTE
#undef KVT_CIM_ARGUMENTS

// ---- records built from the wrappers' answers --------------------------------

uint32_t CimBranch::GetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return cim::RouteCimGetHBAAttributes(host, wwn, list, size);
}
uint32_t CimBranch::GetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return cim::RouteCimGetPortAttributes(host, wwn, list, size);
}
uint32_t CimBranch::GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return cim::RouteCimGetPortStatistics(host, wwn, list, size);
}
uint32_t CimBranch::GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return cim::RouteCimGetServerAttributes(host, wwn, list, size);
}
uint32_t CimBranch::GetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun,
                                     RM_AttributeList* list, uint32_t* size) {
  return cim::RouteCimGetLunAttributes(host, wwn, target, lun, list, size);
}
uint32_t CimBranch::GetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size) {
  return cim::RouteCimGetVPD(host, wwn, vpd, size);
}
uint32_t CimBranch::GetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size) {
  return cim::RouteCimGetVPDV2(host, wwn, kind, vpd, size);
}
uint32_t CimBranch::GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value) {
  return cim::RouteCimGetHBAFeature(host, wwn, feature, value);
}
uint32_t CimBranch::GetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t size, uint8_t* features) {
  return cim::RouteCimGetHBAFeatureList(host, wwn, size, features);
}

// ---- diagnostics ---------------------------------------------------------------

uint32_t CimBranch::DiagRunPOST(RM_HostAddr host, HBA_WWN wwn, uint32_t* result) {
  return cim::RouteCimDiagRunPOST(host, wwn, result);
}
uint32_t CimBranch::StartCimLoopbackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count,
                                         uint8_t stopOnError, uint32_t* result, uint8_t runForever,
                                         const char* pattern) {
  return cim::StartCimLoopbackTest(host, wwn, type, count, stopOnError, result, runForever, pattern);
}
uint32_t CimBranch::DiagEchoTestV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                   uint8_t stopOnError, uint32_t* result, uint8_t runForever, const char* pattern) {
  return cim::RouteCimDiagEchoTestV2(host, wwn, destination, count, stopOnError, result, runForever, pattern);
}
uint32_t CimBranch::DiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t testId, RM_DiagResults* results) {
  return cim::RouteCimDiagGetResults(host, wwn, testId, results);
}
uint32_t CimBranch::DiagCancelDiagnostic(RM_HostAddr host) { return cim::RouteCimDiagCancelDiagnostic(host); }
uint32_t CimBranch::DiagDPortTest(RM_HostAddr host, HBA_WWN wwn, uint32_t* result) {
  return cim::RouteCimDiagDPortTest(host, wwn, result);
}
uint32_t CimBranch::DiagGetResultsDPort(RM_HostAddr host, HBA_WWN wwn, uint32_t testId,
                                        RM_DiagResultsDPort* results) {
  return cim::RouteCimDiagGetResultsDPort(host, wwn, testId, results);
}

// ---- routes with checks or arguments of their own -------------------------------

uint32_t CimBranch::GetDriverParams(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count) {
  return RouteCimGetDriverParams(host, wwn, 0, entries, count);
}
uint32_t CimBranch::GetDriverParamsGlobal(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries,
                                          uint32_t* count) {
  return RouteCimGetDriverParams(host, wwn, 1, entries, count);
}

// The provider answers one byte; the caller's word gets it widened.
uint32_t CimBranch::SetPortEnabled(RM_HostAddr host, HBA_WWN wwn, uint8_t enable, uint32_t* detail) {
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    uint8_t answer = 0;
    const uint32_t status = Wrappers().CimSetPortEnabled(entry, wwn, enable, &answer);
    if (detail != nullptr) *detail = answer;
    return status;
  });
}

uint32_t CimBranch::GetPriorityLevelList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  if (list == nullptr) return kStatusInvalidArgument;
  return RouteToCim(host, [&](const CIMCredentials& entry) {
    return Wrappers().CimGetPriorityLevelList(entry, wwn, static_cast<RM_PriorityLevelList*>(list));
  });
}

// The caller's text is lower-cased where it stands; only the characters
// that change are written, so a caller's constant "down" is never touched.
uint32_t CimBranch::GenerateCoreDump(RM_HostAddr host, HBA_WWN wwn, const char* fileName) {
  if (fileName == nullptr) return kStatusNotSupported;
  char* text = const_cast<char*>(fileName);
  for (char* c = text; *c != '\0'; ++c) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (lower != *c) *c = lower;
  }
  if (std::strcmp(text, kCoreDumpType) != 0) return kStatusNotSupported;
  return RouteToCim(host,
                    [&](const CIMCredentials& entry) { return Wrappers().CimGenerateCoreDump(entry, wwn, text); });
}

uint32_t CimBranch::RouteCimVerifyFirmwareA(RM_HostAddr host, HBA_WWN) {
  return RouteToCim(host, [](const CIMCredentials& entry) {
    cim::CimProviderVersion version{};
    const uint32_t status = Wrappers().CimGetProviderVersion(entry, &version);
    if (status != kStatusOk) return status;
    return version.isDovaProvider == 1 || version.major < kVerifyingProviderMajor ? kStatusHardwareNotSupported
                                                                                   : kStatusOk;
  });
}

}  // namespace api
