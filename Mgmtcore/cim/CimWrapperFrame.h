// The frame every CIM operation wrapper runs in: a copy of the host entry,
// a session (one per call or one per attempt), the port text, the attempts
// under the wrapper's rule, and the exception handling, so that no
// exception ever leaves a wrapper. Each wrapper's variant is its row in
// CimWrappers.def; the wrapper supplies its steps:
//
//   return RunCimWrapper(CimWrapperId::CimGetPortType, entry, wwn.wwn, {
//       .attempt = [&](CimClientApi& s, const kvtcim::String& port) { return s.GetPortType(port, *type); }});
//
// gate:    before the attempts (in the call's session, or a session of its
//          own); an answer ends the wrapper with it, std::nullopt passes.
// attempt: one attempt; its return value is the attempt's status.
// convert: after the attempts, only on 0, inside the wrapper's exception
//          handling; its return value is the wrapper's status.
// Wrappers write no trace line; the frame writes none either.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "cim/CimClientApi.h"
#include "mgmtcore/rm_api.h"

namespace cim {

enum class CimSessionScope : uint8_t { SessionPerCall, SessionPerAttempt };
enum class CimPortTextKind : uint8_t { Wwn, Mac, DashedMac, None };
enum class CimAttemptRule : uint8_t {
  AnyFailure,                // two attempts; 0 is final
  UnlessMoreData,            // two; 0 and 7
  UnlessInsufficientBuffer,  // two; 0 and 191
  UnlessClassMissing,        // two; 0 and 411
  UnlessUnsupported,         // two; 0 and 251
  Unless247,                 // two; 0 and 247
  ExceptionOnly,             // two; only an attempt that threw is repeated
  ThreeAttempts,             // three; 0 is final
  Single,                    // one
};
enum class CimExceptionScope : uint8_t {
  PerAttempt,         // CIM exception mapped, any other 1; the rule decides
  WholeBody,          // an exception ends the wrapper at once (mapped, or 1)
  EveryExceptionIs1,  // as WholeBody, every exception answers 1
};

struct CimWrapperVariant {
  const char* name;
  CimSessionScope session;
  CimPortTextKind port;
  CimAttemptRule rule;
  CimExceptionScope exceptions;
};

enum class CimWrapperId : uint16_t {
#define KVT_CIM_WRAPPER(name, session, port, rule, exceptions) name,
#include "cim/CimWrappers.def"
#undef KVT_CIM_WRAPPER
};
const CimWrapperVariant& CimWrapperVariantOf(CimWrapperId id);

// The rule's most attempts, and whether a status ends the attempts.
uint32_t MaxAttempts(CimAttemptRule rule);
bool IsFinalStatus(CimAttemptRule rule, uint32_t status, bool attemptThrew);

// Thrown by a step to end the wrapper at once with this status, whatever
// the rule (a port-type query a wrapper cannot go on without).
struct CimWrapperEnds {
  uint32_t status;
};

using CimWrapperStep = std::function<uint32_t(CimClientApi& session, const kvtcim::String& port)>;
struct CimWrapperSteps {
  std::function<std::optional<uint32_t>(CimClientApi& session, const kvtcim::String& port)> gate = {};
  CimWrapperStep attempt = {};
  std::function<uint32_t()> convert = {};
};

// The gate of the operations older providers do not serve, in the call's
// session: 1 when the provider's version cannot be read, 2 below major 2
// (the converged-adapter provider, major 3, always passes); std::nullopt
// passes.
std::optional<uint32_t> NewerProviderGate(CimClientApi& session);

// 'portId': the 8-byte WWN or MAC (bytes 0-5) the port text is made of;
// null with CimPortTextKind::None.
uint32_t RunCimFrame(const CimWrapperVariant& variant, const CIMCredentials& entry, const uint8_t* portId,
                     const CimWrapperSteps& steps);
inline uint32_t RunCimWrapper(CimWrapperId id, const CIMCredentials& entry, const uint8_t* portId,
                              const CimWrapperSteps& steps) {
  return RunCimFrame(CimWrapperVariantOf(id), entry, portId, steps);
}

}  // namespace cim
