// The method frame's handlers and traces, and the helpers every method
// uses for a provider method and a service instance.
#include "cim/CimMethodFrame.h"

#include <cstdarg>
#include <cstdio>

#include "cim/CimTrace.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;

void CimMethodFrame::Trace(int line, const char* text) const { CimDebugTrace(method_.place, line, text); }

void CimMethodFrame::Tracef(int line, const char* format, ...) const {
  if (!CimDebugOn()) return;
  char text[kTextBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CimDebugTrace(method_.place, line, text);
}

void CimMethodFrame::DisconnectFirst() const {
  if (!method_.disconnectFirst) return;
  try {
    session_.Disconnect();
  } catch (...) {
    // The failure being reported is the method's, not the disconnect's.
  }
}

uint32_t CimMethodFrame::CatchAll(int line) const {
  DisconnectFirst();
  if (method_.exceptionTrace) Trace(line, method_.exceptionTrace);
  if (method_.exceptionExit) Trace(line, method_.exceptionExit);
  const kvtcim::CIMException failed(kvtcim::CIM_ERR_FAILED);
  TraceCimException(failed, session_.TraceContext(), method_.place);
  if (method_.absorbs) return method_.absorbedStatus;
  throw failed;
}

void CimMethodFrame::PassOn(int line, const kvtcim::CIMException& e) const {
  DisconnectFirst();
  Trace(line, "CIMException");
  TraceCimException(e, session_.TraceContext(), method_.place);
  throw e;
}

uint32_t CimMethodFrame::TimedOut(int line) const {
  if (method_.timeoutTrace) Trace(line, method_.timeoutTrace);
  return kStatusRemoteNotResponding;
}

uint32_t CimClientApi::InvokeProviderMethod(const CimProviderCall& call, CimProviderReply& reply) {
  static constexpr const char* kPlace = "CimClientApi::InvokeProviderMethod";
  CimDebugTracef(kPlace, __LINE__, "Invoking %s on %s (%u ms)", call.method.getString().getCString().c_str(),
                 call.on.toString().getCString().c_str(), call.timeoutMs);
  const uint32_t status =
      CIMInvokeMethod(call.on, call.method, call.in, reply.out, reply.returnValue, call.timeoutMs, call.flags);
  if (status != kStatusOk) {
    CimDebugTracef(kPlace, __LINE__, "%s failed with status %u", call.method.getString().getCString().c_str(), status);
    return status;
  }
  CimDebugTracef(kPlace, __LINE__, "Provider returns %s", reply.returnValue.toString().getCString().c_str());
  return kStatusOk;
}

uint32_t CimClientApi::InvokeLongProviderMethod(CimProviderCall call, CimLongCall kind, uint32_t factor,
                                               CimProviderReply& reply) {
  const uint32_t before = client_ ? client_->getTimeout() : kCimConnectTimeoutMs;
  call.timeoutMs = factor ? LongCallTimeout(kind, factor) : CapMethodTimeout(kind, call.timeoutMs);
  struct PutBack {
    kvtcim::CIMClient* client;
    uint32_t ms;
    ~PutBack() {
      if (client) client->setTimeout(ms);
    }
  } putBack{client_.get(), before};
  return InvokeProviderMethod(call, reply);
}

uint32_t CimClientApi::CallProviderMethod(const CimProviderCall& call, uint32_t notUint32) {
  CimProviderReply reply;
  const uint32_t status = InvokeProviderMethod(call, reply);
  return status != kStatusOk ? status : reply.Status(notUint32);
}

uint32_t CimClientApi::FirstInstanceOf(const kvtcim::CIMName& className, CIMInstance& out, uint32_t flags) {
  Array<CIMInstance> instances;
  const uint32_t status = EnumerateInstancesDefaultNs(className, instances, flags);
  if (status != kStatusOk) return status;
  if (instances.size() == 0) {
    CimDebugTracef("CimClientApi::FirstInstanceOf", __LINE__, "%s returned 0 instances",
                   className.getString().getCString().c_str());
    return kStatusCimNoInstance;
  }
  out = instances[0];
  return kStatusOk;
}

const char* CimByPortType::For(uint32_t portType) const {
  if (portType == kCimPortTypeFcoe) return fcoe;
  if (portType == kCimPortTypeNic) return nic;
  return fc;
}

}  // namespace cim
