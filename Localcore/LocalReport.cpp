// The local-only library's SAN report: the management library's report
// over this host's LRM_ operations (the report host's address dropped, and
// the port WWN too where the local operation takes none), with the
// local-only host rules: the host files' dotted IPv4 and CIM lines are
// listed without adapters, no CIM host is registered, and the local boards'
// ports seen in band are not added.
#include "LocalReport.h"

#include <cstddef>
#include <type_traits>

#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "plat/export.h"
#include "report/Generation.h"
#include "report/RmCalls.h"

namespace {

// An argument of the report's call as the local operation takes it: the
// same value, or a pointer to the signed counterpart of its integer (the
// local WWN read reports its source as a signed word).
template <typename To, typename From>
To Pass(From value) {
  if constexpr (std::is_convertible_v<From, To>) {
    return value;
  } else {
    static_assert(std::is_pointer_v<From> && std::is_pointer_v<To> &&
                  sizeof(std::remove_pointer_t<From>) == sizeof(std::remove_pointer_t<To>));
    return reinterpret_cast<To>(value);
  }
}

template <auto Local, typename = decltype(Local)>
struct LocalCall;
template <auto Local, typename... L>
struct LocalCall<Local, RM_STATUS (*)(L...)> {
  static constexpr size_t kParameters = sizeof...(L);
  template <typename... A>
  static RM_STATUS With(A... a) {
    return Local(Pass<L>(a)...);
  }
};

// The report's routed call as the local operation of the same name: the
// host address dropped, and the port WWN too where the local one has none.
template <auto Local, typename Routed>
struct Unrouted;
template <auto Local, typename... A>
struct Unrouted<Local, RM_STATUS (*)(RM_HostAddr, A...)> {
  static RM_STATUS Call(RM_HostAddr /*host*/, A... a) {
    if constexpr (LocalCall<Local>::kParameters == sizeof...(A))
      return LocalCall<Local>::With(a...);
    else
      return WithoutWwn(a...);
  }
  template <typename... R>
  static RM_STATUS WithoutWwn(HBA_WWN /*wwn*/, R... r) {
    return LocalCall<Local>::With(r...);
  }
};

}  // namespace

namespace localcore {

void InstallLocalReport() {
  report::RmCalls calls;
#define KVT_LOCAL_REPORT_OWN(name) calls.name = &::RM_##name;
  KVT_REPORT_RM_THIS_HOST_CALLS(KVT_LOCAL_REPORT_OWN)
#undef KVT_LOCAL_REPORT_OWN
#define KVT_LOCAL_REPORT_UNROUTED(name) calls.name = &Unrouted<&::LRM_##name, decltype(&::RM_##name)>::Call;
  KVT_REPORT_RM_ROUTED_CALLS(KVT_LOCAL_REPORT_UNROUTED)
#undef KVT_LOCAL_REPORT_UNROUTED
  // The calls that reach other hosts stay unset (2).
  calls.reach = report::ReportReach::ThisHostOnly;
  report::InstallRmCalls(calls);
}

}  // namespace localcore

KVT_EXPORT RM_STATUS RM_GenerateSANReport(const char* fileName, uint8_t format) {
  return report::GenerateSANReportFile(fileName, format);
}
