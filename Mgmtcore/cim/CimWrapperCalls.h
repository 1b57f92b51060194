// The operation wrappers as the CIM routes reach them: one member per row of
// CimWrapperCalls.def, the built wrapper by default, "not available" (2)
// for a wrapper not built yet. Tests install doubles (a route's arguments,
// failures, answers of a provider that no stand-in host gives) and reset.
#pragma once
#include <cstdint>
#include <functional>

#include "base/ServiceSeam.h"
#include "cim/CimWrappers.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

namespace cim {

struct CimWrapperCalls {
#define KVT_CIM_BUILT(name) std::function<decltype(::cim::name)> name;
#define KVT_CIM_PENDING(name, parameters) std::function<uint32_t parameters> name;
#include "cim/CimWrapperCalls.def"
#undef KVT_CIM_BUILT
#undef KVT_CIM_PENDING
};

CimWrapperCalls DefaultCimWrapperCalls();

#define KVT_CIM_BUILT(name) , &CimWrapperCalls::name
#define KVT_CIM_PENDING(name, parameters) , &CimWrapperCalls::name
using CimWrapperCallsSeam = core::ServiceSeam<CimWrapperCalls
#include "cim/CimWrapperCalls.def"
                                              >;
#undef KVT_CIM_BUILT
#undef KVT_CIM_PENDING

CimWrapperCallsSeam& WrapperCallsSeam();
inline const CimWrapperCalls& Wrappers() { return WrapperCallsSeam().Get(); }

}  // namespace cim
