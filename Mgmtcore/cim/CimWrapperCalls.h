// The operation wrappers as the CIM routes reach them: one member per row of
// CimWrapperCalls.def, the wrapper itself by default. Tests install doubles
// (a route's arguments, failures, answers of a provider that no stand-in
// host gives) and reset.
#pragma once
#include <cstdint>
#include <functional>

#include "base/ServiceSeam.h"
#include "cim/CimFileTransfer.h"
#include "cim/CimWrappers.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

namespace cim {

struct CimWrapperCalls {
#define KVT_CIM_CALL(name) std::function<decltype(::cim::name)> name;
#include "cim/CimWrapperCalls.def"
#undef KVT_CIM_CALL
};

CimWrapperCalls DefaultCimWrapperCalls();

#define KVT_CIM_CALL(name) , &CimWrapperCalls::name
using CimWrapperCallsSeam = core::ServiceSeam<CimWrapperCalls
#include "cim/CimWrapperCalls.def"
                                              >;
#undef KVT_CIM_CALL

CimWrapperCallsSeam& WrapperCallsSeam();
inline const CimWrapperCalls& Wrappers() { return WrapperCallsSeam().Get(); }

}  // namespace cim
