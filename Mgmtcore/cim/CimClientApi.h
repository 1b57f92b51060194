// One CIM session with one CIM host: its address, port, user, password and
// namespace, and the CIM client that carries the connection.
//
// A session is made for one management call (usually from the host's
// CIMCredentials record), lives on that call's stack and belongs to its
// thread. It never stays connected between operations: every operation
// below connects, does one CIM call, disconnects and returns a management
// status, so one call may open several connections in a row. Every wait
// runs on the platform clock.
//
// Connecting: port 5989 is HTTPS with the platform's trusted CAs plus the
// CaBundle setting (a TLS failure is never retried over HTTP); every other
// port is plain HTTP, unless the setting CimRefusePlainHttp is 1 (then 406
// before any byte is sent). Plain HTTP carries the Basic credentials
// unencrypted: a process's first plain connect to a host writes one RM.LOG
// line naming host and port, whatever LOG_MODE says.
//
// Failures (one pattern for every operation; Mgmtcore/cim/README.md has
// the table): a failed connect returns its status at once; a CIMException
// gives MapCimStatusToRmStatus of its code; another CIM client exception
// ConvertCIMExceptionToRMStatus of it; anything else is thrown on as
// CIMException(CIM_ERR_FAILED) or gives 1, as each operation says. The
// instance enumeration differs: CIM_ERR_INVALID_CLASS gives 411, any other
// CIMException is thrown on, another client exception gives 1. The CIM
// operation wrappers catch what is thrown.
//
// Cache flags (the enumeration cache, cim/CimInstanceCache.h):
//   kCimCacheRead (1)        enumeration: serve a good cached result
//   kCimCacheStore (2)       enumeration: store the fresh result
//   kCimCacheInvalidate (4)  invoke: drop the host's entries after success;
//                            modify, delete: drop the class's entries, also
//                            on failure; create: the class, after success
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/ServiceSeam.h"
#include "cim/CimTimeouts.h"
#include "cimclient/Cim.h"
#include "mgmtcore/rm_api.h"  // CIMCredentials

namespace cim {

inline constexpr uint32_t kCimCacheRead = 0x1;
inline constexpr uint32_t kCimCacheStore = 0x2;
inline constexpr uint32_t kCimCacheInvalidate = 0x4;
// What nearly every instance lookup passes.
inline constexpr uint32_t kCimCacheReadStore = kCimCacheRead | kCimCacheStore;

// getPortInstance: which ports may answer.
inline constexpr uint32_t kCimPortFc = 0x1;
inline constexpr uint32_t kCimPortEthernet = 0x2;

// The port that is always HTTPS.
inline constexpr uint32_t kCimHttpsPort = 5989;

// Where tests reach into a session. makeClient: the CIM client a new
// session gets (null: a session without a client, as when its creation
// failed). duringCall: run inside the guarded region of every operation
// that connects, after the connect and the operation's time-out, with its
// place name and client (a test reads the time-out, or throws to show what
// a foreign exception becomes).
struct CimSessionHooks {
  std::function<std::unique_ptr<kvtcim::CIMClient>()> makeClient;
  std::function<void(const char* place, const kvtcim::CIMClient& client)> duringCall;
};
CimSessionHooks DefaultCimSessionHooks();
using CimSessionSeam =
    core::ServiceSeam<CimSessionHooks, &CimSessionHooks::makeClient, &CimSessionHooks::duringCall>;
CimSessionSeam& CimSessionHooksSeam();

class CimClientApi {
 public:
  CimClientApi(const kvtcim::String& user, const kvtcim::String& password, const kvtcim::String& host, uint32_t port,
               const kvtcim::String& nameSpace);
  // From a host record: IpAddress, PortNumber, UserName, Password, NameSpace
  // (HostName is not used).
  explicit CimClientApi(const CIMCredentials& record);
  // Wipes the password; the client is deleted without a disconnect (every
  // operation has disconnected).
  virtual ~CimClientApi();
  CimClientApi(const CimClientApi&) = delete;
  CimClientApi& operator=(const CimClientApi&) = delete;

  // ---- Connection -------------------------------------------------------
  // 0 connected (also when already connected: nothing changes); 1 no
  // client; 403 bad address, 404 no socket, 405 cannot connect, 407 time-out
  // (each after a disconnect); 406 any other failure (TLS included) or
  // plain HTTP refused by CimRefusePlainHttp. Throws only what Disconnect
  // throws inside its handlers.
  uint32_t Connect(uint32_t timeoutMs = kCimConnectTimeoutMs);
  // 0, or 1 without a client; a failure is thrown on as a CIMException.
  uint32_t Disconnect();

  // ---- Generic operations (each: connect, one call, disconnect) ---------
  // Instances of a class (deep, all properties), through the cache as the
  // flags say. 411 for a class the host does not know.
  uint32_t EnumerateInstances(const kvtcim::CIMName& className, kvtcim::Array<kvtcim::CIMInstance>& out,
                              const kvtcim::CIMNamespaceName& nameSpace, uint32_t flags);
  // The same in the session's namespace.
  uint32_t EnumerateInstancesDefaultNs(const kvtcim::CIMName& className, kvtcim::Array<kvtcim::CIMInstance>& out,
                                       uint32_t flags);
  // Object paths of a class; no cache.
  uint32_t EnumerateInstanceNames(const kvtcim::CIMNamespaceName& nameSpace, const kvtcim::CIMName& className,
                                  kvtcim::Array<kvtcim::CIMObjectPath>& out);
  // The first instance, in enumeration order, whose property's text
  // contains 'value' without regard to case (a WWN matches a DeviceID that
  // holds it in a longer text). 412 when none matches, or when 'value' is
  // empty (without enumerating). 'out' is a deep copy.
  uint32_t GetCimInstanceByProperty(const char* className, const char* propertyName, const char* value,
                                    kvtcim::CIMInstance& out, uint32_t flags);
  // Any one port of the host, Fibre Channel first (REDIVU_FCPort, then
  // VIVOVUZ_EthernetPort), as 'kinds' allows; 412 when none.
  uint32_t getPortInstance(kvtcim::CIMInstance& out, uint32_t kinds);
  // Associated objects of a path through an association class.
  uint32_t CIMGetAssociators(const kvtcim::CIMObjectPath& path, kvtcim::Array<kvtcim::CIMObject>& out,
                             const kvtcim::CIMName& associationClass);
  // A provider method of an instance or class; its return value goes to
  // 'returnValue' uninterpreted (callers apply MapProviderReturn).
  uint32_t CIMInvokeMethod(const kvtcim::CIMObjectPath& path, const kvtcim::CIMName& method,
                           const kvtcim::Array<kvtcim::CIMParamValue>& in, kvtcim::Array<kvtcim::CIMParamValue>& out,
                           kvtcim::CIMValue& returnValue, uint32_t timeoutMs, uint32_t flags);
  // Changes of an instance, each with five times the connect time-out.
  uint32_t CIMModifyInstance(const kvtcim::CIMInstance& instance, uint32_t flags);
  uint32_t CIMDeleteInstance(const kvtcim::CIMInstance& instance, uint32_t flags);
  uint32_t CIMCreateInstance(const kvtcim::CIMInstance& instance, uint32_t flags);

  // ---- Cache invalidation -----------------------------------------------
  // Drops every cached enumeration whose key contains the host text (so
  // 10.1.1.1 also drops 10.1.1.10's): 0, or 1 on a failure in the cache.
  uint32_t InvalidateCimCacheForHost();
  // Drops every entry whose key contains "<host>:<class>" (and so every
  // class whose name begins with it).
  void InvalidateCimCacheForClass(const kvtcim::String& className);

  // ---- What methods read --------------------------------------------------
  const kvtcim::String& Host() const { return host_; }
  const kvtcim::String& User() const { return user_; }
  const kvtcim::CIMNamespaceName& NameSpace() const { return nameSpace_; }
  uint32_t Port() const { return port_; }
  bool HasClient() const { return client_ != nullptr; }
  // The text of the exception traces: host "," user (never the password).
  std::string TraceContext() const;

 protected:
  // The client of a connected session, for methods of the later areas that
  // need a call the generic operations do not offer.
  kvtcim::CIMClient* Client() { return client_.get(); }

 private:
  struct Failure;
  template <class Work>
  uint32_t Guarded(const char* place, const Failure& failure, Work&& work);
  template <class Call>
  uint32_t ModifyOrDelete(const char* place, const kvtcim::CIMInstance& instance, uint32_t flags, Call&& call);
  void DuringCall(const char* place);

  std::unique_ptr<kvtcim::CIMClient> client_;
  kvtcim::String user_;
  kvtcim::String password_;
  kvtcim::String host_;
  kvtcim::CIMNamespaceName nameSpace_;
  uint32_t port_;
};

}  // namespace cim
