// The CIM server stand-in: one host's Store served as CIM-XML over HTTP and
// HTTPS on real sockets (POST /cimom, Basic authentication, 401 on bad
// credentials), with the host's HTTPS file service (PUT /tmp/<name> or
// /folder/<path>?dsName=<store>, GET /folder/<path>?dsName=<store>).
//
// Operations: EnumerateInstances (deep, all properties whatever LocalOnly
// says), EnumerateInstanceNames, GetInstance, Associators, ModifyInstance,
// CreateInstance, DeleteInstance, GetClass and scripted extrinsic methods.
// Changes persist for the server's life. Unknown namespace 3, class 5,
// instance 6, method 17, operation 7.
//
// Request log: one JSON object per request (operation, namespace, class or
// path, method, typed parameters in order, connection id, HTTP status); never
// credentials. Every wait (a delay fault) runs on the platform clock
// without moving it, so a client's time-out on a fake clock passes first.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cimsim/Model.h"

namespace cimsim {

// A fault knob: the requests it matches (empty fields match anything) and
// what it does to them.
struct Fault {
  std::string operation;  // EnumerateInstances, ..., InvokeMethod, PUT, GET
  std::string className;  // the class the request names (or the target's)
  std::string method;     // the extrinsic method
  // delay (ms), drop (close without a reply), http401, malformed (cut XML),
  // entity (a reply whose DOCTYPE names the external entity 'entityFile'),
  // wrongType ('property' declared as 'type' in the reply), cimError (code),
  // reply (HTTP 200 with 'body' as it stands); silent: a connection is
  // accepted and hears nothing for 'ms' (0: until the server stops) on the
  // platform clock, like delay, then is closed: a TLS handshake stalls.
  // fileStatus: a file request (PUT, GET) answered with the HTTP status
  // 'code' and 'body', nothing stored.
  // A silent fault matches connections (its operation, class and method are
  // not looked at), every other kind requests.
  std::string kind;
  uint32_t ms = 0;
  uint32_t code = 1;
  std::string property;
  std::string type = "string";
  std::string entityFile;
  std::string body;
  std::string when = "always";  // always, once, nth, from (the nth and every later one)
  uint32_t nth = 1;

  static Fault fromJson(const nlohmann::json& j);
};

// A certificate and its key, PEM.
struct TlsIdentity {
  std::string certPem;
  std::string keyPem;
};

// A loopback address 127.0.0.x (x from 2 to 254, tried in an order of this
// process's own) on which every one of 'ports' can be listened on now;
// throws when there is none.
std::string freeLoopbackAddress(const std::vector<uint16_t>& ports);

class Server {
 public:
  explicit Server(Store store, std::string address = "127.0.0.1");
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Start listening; port 0 takes a free port. Returns the port.
  uint16_t listenHttp(uint16_t port = 0);
  uint16_t listenHttps(const TlsIdentity& identity, uint16_t port = 0);
  void stop();
  const std::string& address() const;

  // While refusing, the listeners are closed: connects are refused.
  void setRefusing(bool refusing);
  void addFault(const Fault& fault);
  void clearFaults();

  std::vector<nlohmann::json> requests() const;
  void clearRequests();
  // While set, each CIM request's log entry also holds its body as it came
  // ("body"), for benchmarks that send the same requests bare.
  void setKeepBodies(bool keep);
  // Every request is also appended to this file (JSON lines), when set.
  void setRequestLogFile(const std::string& hostPath);
  // Connections accepted so far.
  uint32_t connections() const;

  std::optional<std::string> file(const std::string& hostPath) const;
  void putFile(const std::string& hostPath, std::string bytes);
  // A copy of the host's data as it stands.
  Store store() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cimsim
