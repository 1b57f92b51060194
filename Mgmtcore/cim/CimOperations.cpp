// The generic CIM operations of a session: each connects, does one CIM
// client call inside one set of handlers, disconnects and returns a
// status; the instance enumeration reads and fills the cache.
#include <functional>

#include "cim/CimClientApi.h"
#include "cim/CimFailure.h"
#include "cim/CimInstanceCache.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMException;
using kvtcim::CIMInstance;
using kvtcim::String;

namespace {

// Time-outs of the operations that set their own after the connect.
constexpr uint32_t kEnumerateTimeoutMs = 20000;
constexpr uint32_t kAssociatorsTimeoutMs = 10000;
constexpr uint32_t kChangeTimeoutFactor = 5;

constexpr const char* kFcPortClass = "REDIVU_FCPort";
constexpr const char* kEthernetPortClass = "VIVOVUZ_EthernetPort";

}  // namespace

// How an operation's handlers differ from the common pattern.
struct CimClientApi::Failure {
  // The instance enumeration: CIM_ERR_INVALID_CLASS gives 411 and any other
  // CIMException is thrown on; a time-out gives 407, another client
  // exception 1. 'nameSpace' closes its CIMException line.
  bool enumeration = false;
  std::string nameSpace;
  // The changing operations add the code and message of a CIMException.
  bool changing = false;
  // Anything that is no client exception: thrown on as CIM_ERR_FAILED, or 1.
  bool foreignGivesOne = false;
  // Runs first in every handler (modify and delete: the class invalidation).
  std::function<void()> first;
};

template <class Work>
uint32_t CimClientApi::Guarded(const char* place, const Failure& failure, Work&& work) {
  const std::string host = Text(host_), user = Text(user_), context = TraceContext();
  try {
    return work();
  } catch (const CIMException& e) {
    if (failure.first) failure.first();
    Disconnect();
    if (failure.enumeration) {
      CimDebugTracef(place, __LINE__, "CIMException for '%s': %s '%u' as '%s' in namespace '%s'", host.c_str(),
                     Text(e.getMessage()).c_str(), port_, user.c_str(), failure.nameSpace.c_str());
    } else {
      CimDebugTrace(place, __LINE__, "CIMException");
      if (failure.changing)
        CimDebugTracef(place, __LINE__, "StatusCode=%d, Message=%s", static_cast<int>(e.getCode()),
                       Text(e.getMessage()).c_str());
    }
    TraceCimException(e, context, place);
    if (failure.enumeration) {
      if (e.getCode() == kvtcim::CIM_ERR_INVALID_CLASS) return kStatusCimInvalidClass;
      throw;
    }
    return MapCimStatusToRmStatus(static_cast<uint32_t>(e.getCode()));
  } catch (const kvtcim::Exception& e) {
    if (failure.first) failure.first();
    Disconnect();
    CimDebugTracef(place, __LINE__, "Exception for '%s': %s '%u' as '%s'", host.c_str(), Text(e.getMessage()).c_str(),
                   port_, user.c_str());
    TraceException(e, context, place);
    // A host that stopped answering says so (407) rather than the
    // enumeration's 1, which a caller cannot tell from a failure of its own.
    if (failure.enumeration)
      return dynamic_cast<const kvtcim::ConnectionTimeoutException*>(&e) ? kStatusCimConnectionTimeout : kStatusError;
    return ConvertCIMExceptionToRMStatus(e);
  } catch (...) {
    if (failure.first) failure.first();
    Disconnect();
    CimDebugTrace(place, __LINE__, "Exception");
    const CIMException failed(kvtcim::CIM_ERR_FAILED);
    TraceCimException(failed, context, place);
    if (failure.foreignGivesOne) return kStatusError;
    throw failed;
  }
}

CimSharedInstances CimClientApi::Cached(const kvtcim::CIMName& className, uint32_t flags) {
  if (!(flags & kCimCacheRead)) return nullptr;
  CimSharedInstances hit = GetCimInstanceCache().Shared(host_, className.getString(), CacheIdentity());
  if (hit)
    CimDebugTracef("CimClientApi::EnumerateInstances", __LINE__, "CIMCache: Using cached enumeration host=%s class=%s",
                   Text(host_).c_str(), Text(className.getString()).c_str());
  return hit;
}

uint32_t CimClientApi::EnumerateInstances(const kvtcim::CIMName& className, Array<CIMInstance>& out,
                                          const kvtcim::CIMNamespaceName& nameSpace, uint32_t flags) {
  static constexpr const char* kPlace = "CimClientApi::EnumerateInstances";
  if (!client_) return kStatusError;
  if (const CimSharedInstances hit = Cached(className, flags)) {
    out = *hit;
    return kStatusOk;
  }
  const uint32_t status = Connect();
  if (status != kStatusOk) return status;
  Failure failure;
  failure.enumeration = true;
  failure.nameSpace = Text(nameSpace.getString());
  return Guarded(kPlace, failure, [&] {
    client_->setTimeout(kEnumerateTimeoutMs);
    CimDebugTrace(kPlace, __LINE__, "Init");
    CimDebugTracef(kPlace, __LINE__, "Enumerating class=%s with namespace=%s", Text(className.getString()).c_str(),
                   failure.nameSpace.c_str());
    DuringCall(kPlace);
    out = client_->enumerateInstances(nameSpace, className, true, true, false, false, kvtcim::CIMPropertyList());
    CimDebugTrace(kPlace, __LINE__, "Exit");
    if (flags & kCimCacheStore) GetCimInstanceCache().Store(host_, className.getString(), CacheIdentity(), out);
    Disconnect();
    CimDebugTrace(kPlace, __LINE__, "Exit");
    return kStatusOk;
  });
}

uint32_t CimClientApi::EnumerateInstancesDefaultNs(const kvtcim::CIMName& className, Array<CIMInstance>& out,
                                                   uint32_t flags) {
  return EnumerateInstances(className, out, nameSpace_, flags);
}

uint32_t CimClientApi::EnumerateInstancesShared(const kvtcim::CIMName& className, CimSharedInstances& out,
                                                uint32_t flags) {
  if (!client_) return kStatusError;
  if (CimSharedInstances hit = Cached(className, flags)) {
    out = std::move(hit);
    return kStatusOk;
  }
  Array<CIMInstance> fresh;
  const uint32_t status = EnumerateInstances(className, fresh, nameSpace_, flags & ~kCimCacheRead);
  if (status == kStatusOk) out = std::make_shared<const Array<CIMInstance>>(std::move(fresh));
  return status;
}

uint32_t CimClientApi::EnumerateInstanceNames(const kvtcim::CIMNamespaceName& nameSpace,
                                              const kvtcim::CIMName& className,
                                              Array<kvtcim::CIMObjectPath>& out) {
  static constexpr const char* kPlace = "CimClientApi::EnumerateInstanceNames";
  const uint32_t status = Connect();
  if (status != kStatusOk) return status;
  return Guarded(kPlace, Failure{}, [&] {
    CimDebugTrace(kPlace, __LINE__, "Init");
    CimDebugTracef(kPlace, __LINE__, "Enumerating class=%s with namespace=%s", Text(className.getString()).c_str(),
                   Text(nameSpace.getString()).c_str());
    DuringCall(kPlace);
    out = client_->enumerateInstanceNames(nameSpace, className);
    Disconnect();
    CimDebugTrace(kPlace, __LINE__, "Exit");
    return kStatusOk;
  });
}

uint32_t CimClientApi::GetCimInstanceByProperty(const char* className, const char* propertyName, const char* value,
                                                CIMInstance& out, uint32_t flags) {
  static constexpr const char* kPlace = "CimClientApi::GetCimInstanceByProperty";
  // An empty text is contained in every text: it would pick an arbitrary
  // port or card.
  if (className == nullptr || propertyName == nullptr || value == nullptr || *value == '\0') {
    CimDebugTracef(kPlace, __LINE__, "No value to look for in %s.%s", className ? className : "",
                   propertyName ? propertyName : "");
    return kStatusCimNotFound;
  }
  try {
    CimDebugTracef(kPlace, __LINE__, "Enumerating %s", className);
    Array<CIMInstance> instances;
    const uint32_t status = EnumerateInstancesDefaultNs(className, instances, flags);
    if (status != kStatusOk) {
      CimDebugTrace(kPlace, __LINE__, "EnumerateInstances returned error");
      return status;
    }
    CimDebugTracef(kPlace, __LINE__, "Enumeration returned %u instances", instances.size());
    String needle(value);
    needle.toLower();
    for (const CIMInstance& instance : instances) {
      const kvtcim::Uint32 at = instance.findProperty(propertyName);
      if (at == kvtcim::CIM_NOT_FOUND) continue;
      String text = instance.getProperty(at).getValue().toString();
      text.toLower();
      CimDebugTracef(kPlace, __LINE__, "Comparing '%s' as '%s'", Text(text).c_str(), value);
      if (text.find(needle) == kvtcim::CIM_NOT_FOUND) continue;
      CimDebugTracef(kPlace, __LINE__, "Found instance with '%s' as '%s'", propertyName, value);
      out = instance.clone();
      return kStatusOk;
    }
    return kStatusCimNotFound;
  } catch (const CIMException& e) {
    CimDebugTracef(kPlace, __LINE__, "Exception %s while enumerating class %s with instance ID %s",
                   Text(e.getMessage()).c_str(), className, value);
    return ConvertCIMExceptionToRMStatus(e);
  } catch (...) {
    CimDebugTrace(kPlace, __LINE__, "Unhandled exception while executing GetCimInstanceByProperty()");
    return kStatusError;
  }
}

uint32_t CimClientApi::getPortInstance(CIMInstance& out, uint32_t kinds) {
  static constexpr const char* kPlace = "CimClientApi::getPortInstance";
  struct PortClass {
    const char* name;
    uint32_t kind;
    const char* enumerating;
    const char* unhandled;
  };
  // Fibre Channel first, then Ethernet, as the kinds allow.
  static constexpr PortClass kClasses[] = {
      {kFcPortClass, kCimPortFc, "Enumerating REDIVU_FCPort", "Unhandled exception while Enumerating REDIVU_FCPort"},
      {kEthernetPortClass, kCimPortEthernet, "Enumerating VIVOVUZ_EthernetPort",
       "Unhandled exception while Enumerating VIVOVUZ_EthernetPort"}};
  const PortClass* current = &kClasses[0];
  try {
    for (const PortClass& cls : kClasses) {
      current = &cls;
      if (!(kinds & cls.kind)) continue;
      CimDebugTrace(kPlace, __LINE__, cls.enumerating);
      Array<CIMInstance> ports;
      const uint32_t status = EnumerateInstancesDefaultNs(cls.name, ports, kCimCacheReadStore);
      if (status != kStatusOk) {
        CimDebugTrace(kPlace, __LINE__, "EnumerateInstances returned error");
        return status;
      }
      if (ports.size() > 0) {
        out = ports[0].clone();
        return kStatusOk;
      }
    }
    return kStatusCimNotFound;
  } catch (...) {
    CimDebugTrace(kPlace, __LINE__, current->unhandled);
    return kStatusError;
  }
}

uint32_t CimClientApi::CIMGetAssociators(const kvtcim::CIMObjectPath& path, Array<kvtcim::CIMObject>& out,
                                         const kvtcim::CIMName& associationClass) {
  static constexpr const char* kPlace = "CimClientApi::CIMGetAssociators";
  const uint32_t status = Connect();
  if (status != kStatusOk) return status;
  Failure failure;
  failure.foreignGivesOne = true;
  return Guarded(kPlace, failure, [&] {
    CimDebugTrace(kPlace, __LINE__, "Init");
    client_->setTimeout(kAssociatorsTimeoutMs);
    DuringCall(kPlace);
    out = client_->associators(nameSpace_, path, associationClass, kvtcim::CIMName(), String(), String(), false,
                               false, kvtcim::CIMPropertyList());
    Disconnect();
    CimDebugTrace(kPlace, __LINE__, "Exit");
    return kStatusOk;
  });
}

uint32_t CimClientApi::CIMInvokeMethod(const kvtcim::CIMObjectPath& path, const kvtcim::CIMName& method,
                                       const Array<kvtcim::CIMParamValue>& in, Array<kvtcim::CIMParamValue>& out,
                                       kvtcim::CIMValue& returnValue, uint32_t timeoutMs, uint32_t flags) {
  static constexpr const char* kPlace = "CimClientApi::CIMInvokeMethod";
  const uint32_t status = Connect();
  if (status != kStatusOk) return status;
  return Guarded(kPlace, Failure{}, [&] {
    CimDebugTrace(kPlace, __LINE__, "Init");
    client_->setTimeout(timeoutMs);
    DuringCall(kPlace);
    returnValue = client_->invokeMethod(nameSpace_, path, method, in, out);
    Disconnect();
    if (flags & kCimCacheInvalidate) InvalidateCimCacheForHost();
    CimDebugTrace(kPlace, __LINE__, "Exit");
    return kStatusOk;
  });
}

template <class Call>
uint32_t CimClientApi::ModifyOrDelete(const char* place, const CIMInstance& instance, uint32_t flags, Call&& call) {
  const uint32_t status = Connect();
  if (status != kStatusOk) {
    CimDebugTrace(place, __LINE__, "Connect failed");
    return status;
  }
  // On success and on every failure alike: what the host holds of the
  // class may have changed either way.
  auto invalidate = [&] {
    if (!(flags & kCimCacheInvalidate)) return;
    try {
      InvalidateCimCacheForClass(instance.getClassName().getString());
    } catch (...) {
    }
  };
  Failure failure;
  failure.changing = true;
  failure.first = invalidate;
  return Guarded(place, failure, [&] {
    client_->setTimeout(kChangeTimeoutFactor * client_->getTimeout());
    CimDebugTrace(place, __LINE__, "Init");
    DuringCall(place);
    call();
    invalidate();
    Disconnect();
    CimDebugTrace(place, __LINE__, "Exit");
    return kStatusOk;
  });
}

uint32_t CimClientApi::CIMModifyInstance(const CIMInstance& instance, uint32_t flags) {
  return ModifyOrDelete("CimClientApi::CIMModifyInstance", instance, flags,
                        [&] { client_->modifyInstance(nameSpace_, instance, true, kvtcim::CIMPropertyList()); });
}

uint32_t CimClientApi::CIMDeleteInstance(const CIMInstance& instance, uint32_t flags) {
  return ModifyOrDelete("CimClientApi::CIMDeleteInstance", instance, flags,
                        [&] { client_->deleteInstance(nameSpace_, instance.getPath()); });
}

uint32_t CimClientApi::CIMCreateInstance(const CIMInstance& instance, uint32_t flags) {
  static constexpr const char* kPlace = "CimClientApi::CIMCreateInstance";
  const uint32_t status = Connect();
  if (status != kStatusOk) {
    CimDebugTrace(kPlace, __LINE__, "Connect failed");
    return status;
  }
  Failure failure;
  failure.changing = true;
  failure.foreignGivesOne = true;
  return Guarded(kPlace, failure, [&] {
    client_->setTimeout(kChangeTimeoutFactor * client_->getTimeout());
    CimDebugTrace(kPlace, __LINE__, "Init");
    DuringCall(kPlace);
    client_->createInstance(nameSpace_, instance);  // the new path is not needed
    Disconnect();
    if (flags & kCimCacheInvalidate) InvalidateCimCacheForClass(instance.getClassName().getString());
    CimDebugTrace(kPlace, __LINE__, "Exit");
    return kStatusOk;
  });
}

}  // namespace cim
