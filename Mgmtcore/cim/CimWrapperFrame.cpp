#include "cim/CimWrapperFrame.h"

#include <optional>

#include "cim/CimFailure.h"
#include "cim/CimWrapperHelpers.h"

namespace cim {

namespace {

using enum CimSessionScope;
using enum CimPortTextKind;
using enum CimAttemptRule;
using enum CimExceptionScope;

constexpr CimWrapperVariant kVariants[] = {
#define KVT_CIM_WRAPPER(name, session, port, rule, exceptions) {#name, session, port, rule, exceptions},
#include "cim/CimWrappers.def"
#undef KVT_CIM_WRAPPER
};

uint32_t MappedException(const CimWrapperVariant& v, std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const kvtcim::CIMException& e) {
    if (v.exceptions == EveryExceptionIs1) return kStatusError;
    return MapCimStatusToRmStatus(static_cast<uint32_t>(e.getCode()));
  } catch (...) {
    return kStatusError;
  }
}

}  // namespace

const CimWrapperVariant& CimWrapperVariantOf(CimWrapperId id) { return kVariants[static_cast<size_t>(id)]; }

uint32_t MaxAttempts(CimAttemptRule rule) {
  switch (rule) {
    case ThreeAttempts: return 3;
    case Single: return 1;
    default: return 2;
  }
}

bool IsFinalStatus(CimAttemptRule rule, uint32_t status, bool attemptThrew) {
  switch (rule) {
    case UnlessMoreData: return status == kStatusOk || status == kStatusMoreData;
    case UnlessInsufficientBuffer: return status == kStatusOk || status == kStatusInsufficientBuffer;
    case UnlessClassMissing: return status == kStatusOk || status == kStatusCimInvalidClass;
    case UnlessUnsupported: return status == kStatusOk || status == kStatusHardwareOrFirmwareNotSupported;
    case Unless247: return status == kStatusOk || status == kStatusRebootRequired;
    case ExceptionOnly: return !attemptThrew;
    case Single: return true;
    default: return status == kStatusOk;
  }
}

std::optional<uint32_t> NewerProviderGate(CimClientApi& session) {
  uint16_t major = 0, minor = 0, revision = 0, build = 0;
  if (session.GetProviderVersionNumbers(major, minor, revision, build) != kStatusOk) return kStatusError;
  if (major < 2) return kStatusNotSupported;
  return std::nullopt;
}

uint32_t RunCimFrame(const CimWrapperVariant& v, const CIMCredentials& entry, const uint8_t* portId,
                     const CimWrapperSteps& steps) {
  try {
    CIMCredentials host;
    CopyCimHostEntry(&host, &entry);
    char text[kCimPortTextBytes] = {};
    if (portId != nullptr) {
      if (v.port == Wwn) WwnToHexString(portId, text, sizeof text);
      if (v.port == Mac) MacToHexString(portId, text, sizeof text);
      if (v.port == DashedMac) MacToDashedHexString(portId, text, sizeof text);
    }
    const kvtcim::String port(text);
    std::optional<CimClientApi> callSession;
    if (v.session == SessionPerCall) callSession.emplace(host);
    auto inSession = [&](auto&& step) {
      if (callSession) return step(*callSession);
      CimClientApi own(host);
      return step(own);
    };
    if (steps.gate) {
      const std::optional<uint32_t> refused = inSession([&](CimClientApi& s) { return steps.gate(s, port); });
      if (refused) return *refused;
    }
    uint32_t status = kStatusError;
    for (uint32_t left = MaxAttempts(v.rule);;) {
      bool threw = false;
      if (v.exceptions == PerAttempt) {
        try {
          status = inSession([&](CimClientApi& s) { return steps.attempt(s, port); });
        } catch (const CimWrapperEnds&) {
          throw;
        } catch (...) {
          status = MappedException(v, std::current_exception());
          threw = true;
        }
      } else {
        status = inSession([&](CimClientApi& s) { return steps.attempt(s, port); });
      }
      if (--left == 0 || IsFinalStatus(v.rule, status, threw)) break;
    }
    if (status == kStatusOk && steps.convert) status = steps.convert();
    return status;
  } catch (const CimWrapperEnds& ends) {
    return ends.status;
  } catch (...) {
    return MappedException(v, std::current_exception());
  }
}

}  // namespace cim
