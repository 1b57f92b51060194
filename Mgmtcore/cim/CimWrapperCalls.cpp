#include "cim/CimWrapperCalls.h"

#include "mgmtcore/rm_api.h"

namespace cim {
namespace {

// The answer of a wrapper this build does not have: the operation is not
// offered for the host, and no session is opened.
template <class... Args>
uint32_t NotAvailable(Args...) {
  return kStatusNotSupported;
}

template <class Signature>
struct PendingOf;
template <class... Args>
struct PendingOf<uint32_t(Args...)> {
  static constexpr auto function = &NotAvailable<Args...>;
};

}  // namespace

CimWrapperCalls DefaultCimWrapperCalls() {
  CimWrapperCalls calls;
#define KVT_CIM_BUILT(name) calls.name = &cim::name;
#define KVT_CIM_PENDING(name, parameters) calls.name = PendingOf<uint32_t parameters>::function;
#include "cim/CimWrapperCalls.def"
#undef KVT_CIM_BUILT
#undef KVT_CIM_PENDING
  return calls;
}

CimWrapperCallsSeam& WrapperCallsSeam() {
  static CimWrapperCallsSeam seam(&DefaultCimWrapperCalls);
  return seam;
}

}  // namespace cim
