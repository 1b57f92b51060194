/*
 * Implements the client's CIM operations as CIM-XML requests posted over HTTP, with or without
 * TLS. Both connect forms go through open, which builds one Connection holding the transport, the
 * reply limits and the encoded credentials; it lasts until disconnect. Each operation first checks
 * for that connection, then builds a RequestXml, passes the finished body to Connection::call and
 * turns the parsed reply into values. HTTP failures become CIMException in call, and traced
 * reports a failed operation to the trace sink before passing the exception on.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "ReplyXml.h"
#include "RequestXml.h"
#include "Transport.h"
#include "cimclient/Client.h"
#include "cimclient/Settings.h"
#include "plat/paths.h"

namespace kvtcim {

namespace {

// Overwrites a buffer that held a secret before it is freed.
void wipe(std::string& s) {
  // A plain memset on a buffer about to be freed may be optimized away; OPENSSL_cleanse is made
  // not to be. It must run before clear, which sets the size to 0 and would leave nothing to
  // overwrite.
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

std::string basicCredentials(const String& user, const String& password) {
  // Built in one buffer of its final size, so that no reallocation leaves a
  // copy of the password behind that is not wiped.
  std::string name = user.getCString();
  std::string secret = password.getCString();
  std::string plain;
  plain.reserve(name.size() + 1 + secret.size());
  plain += name;
  plain += ':';
  plain += secret;
  wipe(secret);
  // Base64 turns every 3 bytes, or a started group of 3, into 4 characters, and EVP_EncodeBlock
  // adds a NUL, hence the extra 1. For "ab:c", 4 bytes, that is 4 * ((4 + 2) / 3) + 1 = 9; the
  // call returns 8, and the resize below cuts the NUL off so that it cannot end up in the header.
  std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  wipe(plain);
  encoded.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return encoded;
}

// An empty setting stays empty, meaning no extra CA file, instead of being mapped to some host
// path.
std::string caBundlePath(const String& configured) {
  std::string text = configured.getCString();
  if (text.empty()) return text;
  return plat::hostPath(text).string();
}

}  // namespace

// Without an explicit bundle the configured one is read when the context is constructed, so a
// later change of the setting does not reach an existing context.
SSLContext::SSLContext() : caBundle_(readClientSettings().caBundle) {}
SSLContext::SSLContext(const String& caBundle) : caBundle_(caBundle) {}

class CIMClient::Connection {
 public:
  // Settings are read once here, so the reply limits stay the same until the next connect. The
  // timeout given here goes to the transport only; call takes its own for each exchange.
  Connection(const Transport::Target& target, uint32_t timeoutMs, const String& user, const String& password,
             const TraceSink& trace)
      : settings_(readClientSettings()), transport_(target, timeoutMs, trace), trace_(trace),
        credentials_(basicCredentials(user, password)) {}
  ~Connection() { wipe(credentials_); }

  // One CIM-XML exchange: the reply's body parsed, with its HTTP and CIM
  // failures thrown.
  // 'resendable': the request only reads, so it may go out again on a new
  // connection when the kept one turns out closed.
  std::unique_ptr<ReplyXml> call(const std::string& method, const std::string& object, std::string body,
                                 uint32_t timeoutMs, bool resendable) {
    // The head is built up to the credentials first, and the body stays a separate buffer.
    // Content-Length counts the body's UTF-8 bytes, not characters.
    std::string head = "POST /cimom HTTP/1.1\r\nHost: " + transport_.hostHeader() +
                       "\r\nContent-Type: application/xml; charset=\"utf-8\"\r\nContent-Length: " +
                       std::to_string(body.size()) +
                       "\r\nCIMProtocolVersion: 1.0\r\nCIMOperation: MethodCall\r\nCIMMethod: " + percentEncode(method) +
                       "\r\nCIMObject: " + percentEncode(object) + "\r\nAuthorization: Basic ";
    if (trace_) trace_("request " + method + " " + object + " " + std::to_string(body.size()) + " bytes");
    // The 4 covers the closing blank line, so both appends below fit. An outgrown buffer would be
    // freed with the credentials still in it, out of reach of the wipe.
    head.reserve(head.size() + credentials_.size() + 4);  // no reallocation past the credentials
    head += credentials_;
    head += "\r\n\r\n";
    HttpReply reply;
    try {
      reply = transport_.exchange(head, body, timeoutMs, settings_.replyLimitBytes, resendable);
    } catch (...) {
      // The head holds the credentials, so it is wiped on failure as well as on success; the bare
      // throw passes on the same exception object.
      wipe(head);
      throw;
    }
    wipe(head);
    if (trace_) trace_("reply " + std::to_string(reply.status) + " " + std::to_string(reply.body.size()) + " bytes");
    // Tested before the general check, which would otherwise report refused credentials as
    // CIM_ERR_FAILED and hide from callers that access was denied.
    if (reply.status == 401)
      throw CIMException(CIM_ERR_ACCESS_DENIED, String("HTTP 401 " + reply.reason));
    auto cimError = reply.headers.find("cimerror");
    // A CIMError header fails the call even when the status is 200. A status of 400 with reason
    // "Bad Request" and the header value "request-not-valid" gives "HTTP 400 Bad Request
    // (CIMError: request-not-valid)".
    if (reply.status != 200 || cimError != reply.headers.end()) {
      std::string why = "HTTP " + std::to_string(reply.status) + " " + reply.reason;
      if (cimError != reply.headers.end()) why += " (CIMError: " + cimError->second + ")";
      throw CIMException(CIM_ERR_FAILED, String(why));
    }
    return std::make_unique<ReplyXml>(reply.body, settings_.replyDepthLimit);
  }

 private:
  ClientSettings settings_;
  Transport transport_;
  // A reference to the sink passed in by the client, not a copy: a sink set after connect takes
  // effect at once, and the connection must not outlive that client.
  const TraceSink& trace_;
  std::string credentials_;
};

CIMClient::CIMClient() = default;
// Defined here because Connection is a complete type only in this file, and destroying the client
// destroys its connection.
CIMClient::~CIMClient() = default;

void CIMClient::setTraceSink(TraceSink sink) { trace_ = std::move(sink); }

void CIMClient::connect(const String& host, Uint32 port, const String& user, const String& password) {
  open(host, port, nullptr, user, password);
}

void CIMClient::connect(const String& host, Uint32 port, const SSLContext& tls, const String& user,
                        const String& password) {
  open(host, port, &tls, user, password);
}

void CIMClient::open(const String& host, Uint32 port, const SSLContext* tls, const String& user,
                     const String& password) {
  // A second connect does not replace the open connection; the caller must disconnect first. This
  // is thrown ahead of the try block, so it is not traced as a failed connect.
  if (connection_) throw AlreadyConnectedException(host);
  Transport::Target target;
  target.host = host.getCString();
  target.port = port;
  target.tls = tls != nullptr;
  if (tls) target.caBundle = caBundlePath(tls->caBundle());
  try {
    // The member is assigned only once construction has succeeded. After a failure it is still
    // null, so isConnected answers false and connect may be tried again.
    connection_ = std::make_unique<Connection>(target, timeoutMs_, user, password, trace_);
  } catch (const Exception& e) {
    if (trace_) trace_("connect failed: " + e.getMessage().getCString());
    throw;
  }
}

void CIMClient::disconnect() {
  if (connection_ && trace_) trace_("disconnect");
  // Destroying the connection also wipes its credentials. With no connection this does nothing, so
  // repeated calls are harmless.
  connection_.reset();
}

bool CIMClient::isConnected() const { return connection_ != nullptr; }

namespace {

// Returns whatever the work returns, void included. The bare throw keeps the exception's
// most-derived class, which callers dispatch on; throwing the caught reference would slice it to
// Exception. Exceptions not derived from Exception pass through untraced.
template <typename F>
auto traced(const TraceSink& trace, F&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const Exception& e) {
    if (trace) trace("failed: " + e.getMessage().getCString());
    throw;
  }
}

}  // namespace

// Used ahead of traced in each operation, because the work dereferences the connection without a
// test of its own. A missing connection is therefore thrown without a trace line.
#define KVTCIM_NEED_CONNECTION \
  if (!connection_) throw NotConnectedException(String("not connected"))

Array<CIMInstance> CIMClient::enumerateInstances(const CIMNamespaceName& ns, const CIMName& className,
                                                 Boolean deepInheritance, Boolean localOnly,
                                                 Boolean includeQualifiers, Boolean includeClassOrigin,
                                                 const CIMPropertyList& propertyList) {
  KVTCIM_NEED_CONNECTION;
  return traced(trace_, [&] {
    RequestXml req("EnumerateInstances", ns);
    req.className("ClassName", className)
        .boolean("DeepInheritance", deepInheritance)
        .boolean("LocalOnly", localOnly)
        .boolean("IncludeQualifiers", includeQualifiers)
        .boolean("IncludeClassOrigin", includeClassOrigin)
        .propertyList(propertyList);
    // The final true marks a request that only reads, so sending it a second time changes nothing
    // on the server.
    auto reply = connection_->call("EnumerateInstances", ns.getString().getCString(), req.finish(), timeoutMs_, true);
    return readNamedInstances(reply->returnValue("EnumerateInstances"));
  });
}

Array<CIMObjectPath> CIMClient::enumerateInstanceNames(const CIMNamespaceName& ns, const CIMName& className) {
  KVTCIM_NEED_CONNECTION;
  return traced(trace_, [&] {
    RequestXml req("EnumerateInstanceNames", ns);
    req.className("ClassName", className);
    auto reply = connection_->call("EnumerateInstanceNames", ns.getString().getCString(), req.finish(), timeoutMs_, true);
    return readInstanceNames(reply->returnValue("EnumerateInstanceNames"));
  });
}

CIMInstance CIMClient::getInstance(const CIMNamespaceName& ns, const CIMObjectPath& instanceName, Boolean localOnly,
                                   Boolean includeQualifiers, Boolean includeClassOrigin,
                                   const CIMPropertyList& propertyList) {
  KVTCIM_NEED_CONNECTION;
  return traced(trace_, [&] {
    RequestXml req("GetInstance", ns);
    req.instanceName("InstanceName", instanceName)
        .boolean("LocalOnly", localOnly)
        .boolean("IncludeQualifiers", includeQualifiers)
        .boolean("IncludeClassOrigin", includeClassOrigin)
        .propertyList(propertyList);
    auto reply = connection_->call("GetInstance", ns.getString().getCString(), req.finish(), timeoutMs_, true);
    CIMInstance inst = readInstance(reply->returnValue("GetInstance"));
    // A GetInstance reply carries the instance without its path, so it gets the one the caller
    // asked with, host and namespace included if given.
    inst.setPath(instanceName);
    return inst;
  });
}

Array<CIMObject> CIMClient::associators(const CIMNamespaceName& ns, const CIMObjectPath& objectName,
                                        const CIMName& assocClass, const CIMName& resultClass, const String& role,
                                        const String& resultRole, Boolean includeQualifiers,
                                        Boolean includeClassOrigin, const CIMPropertyList& propertyList) {
  KVTCIM_NEED_CONNECTION;
  return traced(trace_, [&] {
    RequestXml req("Associators", ns);
    // Key bindings decide what is sent: a path such as Disk.Id="1" goes out as an instance name,
    // plain Disk as a class name. The instance form drops host and namespace, since ns already
    // names the target.
    if (objectName.getKeyBindings().size() > 0) {
      CIMObjectPath local(String(), CIMNamespaceName(), objectName.getClassName(), objectName.getKeyBindings());
      req.instanceName("ObjectName", local);
    } else {
      req.className("ObjectName", objectName.getClassName());
    }
    // An unset filter is left out of the request rather than sent empty; an absent one places no
    // restriction on the result.
    if (!assocClass.isNull()) req.className("AssocClass", assocClass);
    if (!resultClass.isNull()) req.className("ResultClass", resultClass);
    if (!role.empty()) req.text("Role", role);
    if (!resultRole.empty()) req.text("ResultRole", resultRole);
    req.boolean("IncludeQualifiers", includeQualifiers)
        .boolean("IncludeClassOrigin", includeClassOrigin)
        .propertyList(propertyList);
    auto reply = connection_->call("Associators", ns.getString().getCString(), req.finish(), timeoutMs_, true);
    return readObjectsWithPath(reply->returnValue("Associators"));
  });
}

CIMValue CIMClient::invokeMethod(const CIMNamespaceName& ns, const CIMObjectPath& instanceName,
                                 const CIMName& methodName, const Array<CIMParamValue>& inParameters,
                                 Array<CIMParamValue>& outParameters) {
  KVTCIM_NEED_CONNECTION;
  return traced(trace_, [&] {
    CIMObjectPath local(String(), CIMNamespaceName(), instanceName.getClassName(), instanceName.getKeyBindings());
    std::string method = methodName.getString().getCString();
    RequestXml req(ns, local, method);
    for (const CIMParamValue& p : inParameters) req.paramValue(p);
    // The local path has no host or namespace, so the namespace appears just once: root/korvat and
    // Disk.Id="1" give root/korvat:Disk.Id="1".
    std::string object = ns.getString().getCString() + ":" + local.toString().getCString();
    // Not resendable: a method may have effects, and if the connection closed after the server
    // took the request, a second sending could run it twice. The caller gets the failure and
    // decides.
    auto reply = connection_->call(method, object, req.finish(), timeoutMs_, false);
    return readMethodResult(reply->methodResponse(method), outParameters);
  });
}

void CIMClient::modifyInstance(const CIMNamespaceName& ns, const CIMInstance& modifiedInstance,
                               Boolean includeQualifiers, const CIMPropertyList& propertyList) {
  KVTCIM_NEED_CONNECTION;
  traced(trace_, [&] {
    RequestXml req("ModifyInstance", ns);
    req.namedInstance("ModifiedInstance", modifiedInstance)
        .boolean("IncludeQualifiers", includeQualifiers)
        .propertyList(propertyList);
    auto reply = connection_->call("ModifyInstance", ns.getString().getCString(), req.finish(), timeoutMs_, false);
    // The operation answers no data, so the result is dropped; without this line nothing would
    // look at the reply beyond the checks and parsing in call.
    reply->returnValue("ModifyInstance");
  });
}

CIMObjectPath CIMClient::createInstance(const CIMNamespaceName& ns, const CIMInstance& newInstance) {
  KVTCIM_NEED_CONNECTION;
  return traced(trace_, [&] {
    RequestXml req("CreateInstance", ns);
    req.instance("NewInstance", newInstance);
    // Not resendable either, since a repeat could create a second instance or fail on the first
    // one.
    auto reply = connection_->call("CreateInstance", ns.getString().getCString(), req.finish(), timeoutMs_, false);
    return readInstanceName(reply->returnValue("CreateInstance"));
  });
}

void CIMClient::deleteInstance(const CIMNamespaceName& ns, const CIMObjectPath& instanceName) {
  KVTCIM_NEED_CONNECTION;
  traced(trace_, [&] {
    RequestXml req("DeleteInstance", ns);
    // Only class and keys are kept, so ns alone decides where the instance is deleted, whatever
    // namespace the caller's path carries.
    CIMObjectPath local(String(), CIMNamespaceName(), instanceName.getClassName(), instanceName.getKeyBindings());
    req.instanceName("InstanceName", local);
    auto reply = connection_->call("DeleteInstance", ns.getString().getCString(), req.finish(), timeoutMs_, false);
    reply->returnValue("DeleteInstance");
  });
}

}  // namespace kvtcim
