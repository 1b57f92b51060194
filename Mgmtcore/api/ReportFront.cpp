// The SAN report's exports and the management operations it calls: the
// report (Mgmtcore/report) reaches the RM_ operations through one table,
// installed at the library's start with this library's own operations.
#include "api/ReportFront.h"

#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "plat/export.h"
#include "report/Generation.h"
#include "report/RmCalls.h"

namespace api {

void InstallReportRoutines() {
  report::RmCalls calls;
#define KVT_REPORT_RM_OWN(name) calls.name = &::RM_##name;
  KVT_REPORT_RM_CALLS(KVT_REPORT_RM_OWN)
#undef KVT_REPORT_RM_OWN
  report::InstallRmCalls(calls);
}

}  // namespace api

KVT_EXPORT RM_STATUS RM_GenerateSANReport(const char* fileName, uint8_t format) {
  return report::GenerateSANReportFile(fileName, format);
}

KVT_EXPORT RM_STATUS RM_GetReportHostCount(uint8_t* count) {
  if (count != nullptr) *count = report::GetReportHostCount();
  return kStatusOk;
}
