// The CIM client: one connection to one CIM server, CIM-XML over HTTP or
// HTTPS (POST /cimom, DSP0200 headers, HTTP Basic authentication).
//
// connect() reaches the server for real: a refused, stalled or malformed
// address fails there (it sends no request). Each operation then sends one
// request on that connection and waits at most the client's time-out for
// the whole reply. Failures (one table in the transport):
//   bad address or unresolvable name     InvalidLocatorException
//   no socket                            CannotCreateSocketException
//   refused or unreachable               CannotConnectException
//   no connection or reply in time       ConnectionTimeoutException
//   TLS handshake or certificate check   SSLException
//   HTTP 401                             CIMException CIM_ERR_ACCESS_DENIED
//   <ERROR CODE="n"> in the reply        CIMException n
//   unreadable or oversized reply        CIMException CIM_ERR_FAILED
//   operation while not connected        NotConnectedException
//   connect while connected              AlreadyConnectedException
// Redirects are never followed and the credentials go only to the host
// connected to. The password and the Authorization header never reach the
// trace sink.
//
// A client belongs to the thread that uses it; several clients may run on
// several threads at once.
#pragma once
#include <functional>
#include <memory>

#include "cimclient/Exceptions.h"
#include "cimclient/Instance.h"

namespace kvtcim {

// Trust for HTTPS: the platform's default trusted certificates plus a CA
// bundle file (the CaBundle setting unless one is given here). The peer's
// certificate and host name are always checked.
class KVTCIM_API SSLContext {
 public:
  SSLContext();
  explicit SSLContext(const String& caBundle);
  const String& caBundle() const { return caBundle_; }

 private:
  String caBundle_;
};

// What a client reports of its work, one line at a time (connects, request
// names and sizes, reply status, failures). Never credentials.
using TraceSink = std::function<void(const std::string& line)>;

class KVTCIM_API CIMClient {
 public:
  // Time-out of a new client, in milliseconds.
  static constexpr Uint32 kDefaultTimeoutMs = 20000;

  CIMClient();
  ~CIMClient();
  CIMClient(const CIMClient&) = delete;
  CIMClient& operator=(const CIMClient&) = delete;

  // Milliseconds every later connect and operation may take; kept exactly.
  void setTimeout(Uint32 timeoutMs) { timeoutMs_ = timeoutMs; }
  Uint32 getTimeout() const { return timeoutMs_; }
  void setTraceSink(TraceSink sink);

  // Plain HTTP.
  void connect(const String& host, Uint32 portNumber, const String& userName, const String& password);
  // HTTPS with the context's trust.
  void connect(const String& host, Uint32 portNumber, const SSLContext& sslContext, const String& userName,
               const String& password);
  // Closes the connection; nothing happens when there is none.
  void disconnect();
  bool isConnected() const;

  Array<CIMInstance> enumerateInstances(const CIMNamespaceName& nameSpace, const CIMName& className,
                                        Boolean deepInheritance = true, Boolean localOnly = true,
                                        Boolean includeQualifiers = false, Boolean includeClassOrigin = false,
                                        const CIMPropertyList& propertyList = CIMPropertyList());
  Array<CIMObjectPath> enumerateInstanceNames(const CIMNamespaceName& nameSpace, const CIMName& className);
  CIMInstance getInstance(const CIMNamespaceName& nameSpace, const CIMObjectPath& instanceName,
                          Boolean localOnly = true, Boolean includeQualifiers = false,
                          Boolean includeClassOrigin = false,
                          const CIMPropertyList& propertyList = CIMPropertyList());
  // Null names and empty roles are left out of the request.
  Array<CIMObject> associators(const CIMNamespaceName& nameSpace, const CIMObjectPath& objectName,
                               const CIMName& assocClass = CIMName(), const CIMName& resultClass = CIMName(),
                               const String& role = String(), const String& resultRole = String(),
                               Boolean includeQualifiers = false, Boolean includeClassOrigin = false,
                               const CIMPropertyList& propertyList = CIMPropertyList());
  // In-parameters are sent typed and in their order; the out-parameters
  // the server returns replace 'outParameters'.
  CIMValue invokeMethod(const CIMNamespaceName& nameSpace, const CIMObjectPath& instanceName,
                        const CIMName& methodName, const Array<CIMParamValue>& inParameters,
                        Array<CIMParamValue>& outParameters);
  void modifyInstance(const CIMNamespaceName& nameSpace, const CIMInstance& modifiedInstance,
                      Boolean includeQualifiers = true, const CIMPropertyList& propertyList = CIMPropertyList());
  CIMObjectPath createInstance(const CIMNamespaceName& nameSpace, const CIMInstance& newInstance);
  void deleteInstance(const CIMNamespaceName& nameSpace, const CIMObjectPath& instanceName);

 private:
  class Connection;
  void open(const String& host, Uint32 port, const SSLContext* tls, const String& user, const String& password);
  std::unique_ptr<Connection> connection_;
  Uint32 timeoutMs_ = kDefaultTimeoutMs;
  TraceSink trace_;
};

}  // namespace kvtcim
