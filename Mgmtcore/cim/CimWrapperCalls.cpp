#include "cim/CimWrapperCalls.h"

namespace cim {

CimWrapperCalls DefaultCimWrapperCalls() {
  CimWrapperCalls calls;
#define KVT_CIM_CALL(name) calls.name = &cim::name;
#include "cim/CimWrapperCalls.def"
#undef KVT_CIM_CALL
  return calls;
}

CimWrapperCallsSeam& WrapperCallsSeam() {
  static CimWrapperCallsSeam seam(&DefaultCimWrapperCalls);
  return seam;
}

}  // namespace cim
