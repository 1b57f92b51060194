// One call of a provider method, as the CIM methods make it: the path it
// goes to (a service's or an instance's), its typed in-parameters in their
// order, its wait and its cache flag; and the reply: the return value,
// mapped to a management status, and the out-parameters by name.
// CimClientApi::InvokeProviderMethod runs it (Mgmtcore/cim/README.md).
#pragma once
#include <cstdint>

#include "cim/CimFailure.h"
#include "cimclient/Cim.h"

namespace cim {

// What most provider methods are given to answer.
inline constexpr uint32_t kCimProviderCallTimeoutMs = 20000;

struct CimProviderCall {
  kvtcim::CIMObjectPath on;
  kvtcim::CIMName method;
  kvtcim::Array<kvtcim::CIMParamValue> in;
  // A computed wait of a long call goes through CapMethodTimeout.
  uint32_t timeoutMs = kCimProviderCallTimeoutMs;
  // kCimCacheInvalidate for every method that changes the host.
  uint32_t flags = 0;

  CimProviderCall(const kvtcim::CIMObjectPath& path, const kvtcim::CIMName& name) : on(path), method(name) {}
  // The next in-parameter, sent typed.
  CimProviderCall& With(const char* name, const kvtcim::CIMValue& value) {
    in.append(kvtcim::CIMParamValue(name, value));
    return *this;
  }
  // The reference to the instance the method works on.
  CimProviderCall& Target(const kvtcim::CIMObjectPath& path) { return With("Target", kvtcim::CIMValue(path)); }
  CimProviderCall& Timeout(uint32_t ms) {
    timeoutMs = ms;
    return *this;
  }
  CimProviderCall& Flags(uint32_t f) {
    flags = f;
    return *this;
  }
};

struct CimProviderReply {
  kvtcim::CIMValue returnValue;
  kvtcim::Array<kvtcim::CIMParamValue> out;

  bool ReturnIsUint32() const {
    return !returnValue.isNull() && returnValue.getType() == kvtcim::CIMTYPE_UINT32 && !returnValue.isArray();
  }
  // MapProviderReturn of a uint32 return value; 'notUint32' for any other.
  uint32_t Status(uint32_t notUint32) const {
    if (!ReturnIsUint32()) return notUint32;
    kvtcim::Uint32 value = 0;
    returnValue.get(value);
    return MapProviderReturn(value);
  }
  // The last out-parameter named exactly 'name' (case counts) read into
  // 'value'; false when there is none. One of another type throws the
  // client's TypeMismatchException, which the method frame reports.
  template <class T>
  bool Out(const char* name, T& value) const {
    bool found = false;
    for (const kvtcim::CIMParamValue& p : out) {
      if (p.getParameterName() != kvtcim::String(name)) continue;
      p.getValue().get(value);
      found = true;
    }
    return found;
  }
};

}  // namespace cim
